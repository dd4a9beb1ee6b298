// The keypad's Run click to its RUN lamp against vqsim on a pseudo-terminal at the program's own
// timings (1 s poll, 1.5 s lamp tick), median of 20, split into the write transaction (the click
// until Download1 has its echo), the poll (until the telemetry reports the running state) and the
// lamp tick (until the lamp is red).
#include "LinkBench.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/CommSettingsWindow.h"
#include "link/PeerProcess.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"
#include "tools/keypad/KeypadWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <cstdio>

using namespace velmont;

namespace {

// Writes a row mapping port 1 to the simulator's device into the copied catalogue. The inner scope
// ends the database and query objects before their named connection is removed, so removeDatabase
// finds it unused.
bool mapPort(const QString& catalogue, const QString& device) {
    bool ok = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-keypad"));
        db.setDatabaseName(catalogue);
        QSqlQuery insert(db);
        ok = db.open() &&
             insert.prepare(QStringLiteral("INSERT INTO tblComPorts (Port, Device) VALUES (1, ?)"));
        insert.addBindValue(device);
        ok = ok && insert.exec();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-keypad"));
    return ok;
}

bool lampIs(const KeypadWindow& k, int index, keypad::Lamp lamp) {
    // Reads the lamp's "lamp" property as an int and compares it as a keypad::Lamp value.
    return static_cast<keypad::Lamp>(k.lamps()[index]->property("lamp").toInt()) == lamp;
}

void print(const char* what, const std::vector<double>& samples) {
    const bench::Figures f = bench::summarise(samples);
    std::printf("%-28s median %7.1f ms   p90 %7.1f ms   max %7.1f ms\n", what, f.medianMs, f.p90Ms, f.maxMs);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    test::PeerProcess sim;
    const QString device = sim.startDrive(QStringLiteral(VQSIM_PROGRAM),
                                          {"--series", "02", "--model", "05", "--rev", "107", "--mode", "rtu",
                                           "--serial-control", "--set", "P1.01=0.5", "--set", "P1.02=0.5",
                                           "--set", "P9.26=30.0"});
    test::TestFolder folder;
    const QString catalogue = folder.cataloguePath();
    // The shipped catalogue is copied into the test folder and given owner read and write
    // permission, so mapPort's INSERT can write to the copy.
    if (device.isEmpty() || !QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) ||
        !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner) ||
        !mapPort(catalogue, device)) {
        std::fprintf(stderr, "bench_keypad: cannot start vqsim or prepare the catalogue\n");
        return 1;
    }
    test::ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{1.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    MainWindow main(ctx);
    main.setEndProgram([] {});
    main.runCommand(QStringLiteral("mnuConnect"));
    CommSettingsWindow* w = connectionWindow(main);
    // Setting the index alone does not emit activated, so each combo's activated signal is emitted
    // by hand to make the window act on the choice, as a user's pick would.
    w->cmbPort()->setCurrentIndex(0);
    emit w->cmbPort()->activated(0);
    w->cmbProtocol()->setCurrentIndex(3);
    emit w->cmbProtocol()->activated(3);
    w->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    w->cmdClose_Click();
    // Waits up to 8 s for the status panel to show the stopped drive, which proves the connection
    // is up.
    if (!QTest::qWaitFor(
            [&] { return main.panel(2)->text().startsWith(QLatin1String("Drive Status - STOP")); }, 8000)) {
        std::fprintf(stderr, "bench_keypad: no connection\n");
        return 1;
    }
    main.runCommand(QStringLiteral("mnuKeypad"));
    KeypadWindow* k = keypadWindow(main);
    // The knob sends 30 Hz when it is let go; the drive already holds it.
    constexpr int kRun = 0;
    constexpr int kStop = 1;
    std::vector<double> write;
    std::vector<double> poll;
    std::vector<double> tick;
    std::vector<double> total;
    for (int i = 0; i < 20; ++i) {
        // Every round starts from a stopped drive: the first round from the drive's initial state,
        // later ones from the previous round's Stop click.
        if (!QTest::qWaitFor([&] { return lampIs(*k, kStop, keypad::Lamp::On); }, 10000)) {
            std::fprintf(stderr, "bench_keypad: the drive did not stop\n");
            return 1;
        }
        // Start somewhere in the poll's and the lamp's cycles, as a user's click does.
        QTest::qWait(137 * i % 1500);
        qint64 reported = -1;
        QElapsedTimer clockTimer;
        // Records only the first status change that reports RUN, while reported is still negative,
        // so the poll's share ends at that report.
        const QMetaObject::Connection c =
            QObject::connect(&ctx.telemetry, &DriveTelemetry::statusChanged, k, [&] {
                if (reported < 0 && ctx.drive.RunStateText == QLatin1String("RUN")) {
                    reported = clockTimer.nsecsElapsed();
                }
            });
        clockTimer.start();
        k->button(QStringLiteral("cmdRun"))->click();
        // Taken as soon as click() returns. The printout counts this as the write transaction.
        const qint64 written = clockTimer.nsecsElapsed();
        // The round fails if the lamp does not light within 10 s, or if it lit without the
        // telemetry ever reporting RUN.
        if (!QTest::qWaitFor([&] { return lampIs(*k, kRun, keypad::Lamp::On); }, 10000) || reported < 0) {
            std::fprintf(stderr, "bench_keypad: no RUN lamp\n");
            return 1;
        }
        const qint64 lit = clockTimer.nsecsElapsed();
        // Disconnecting stops this round's handler, which refers to this round's locals, from
        // running in later rounds.
        QObject::disconnect(c);
        const auto ms = [](qint64 ns) {
            return static_cast<double>(ns) / 1e6;
        };
        write.push_back(ms(written));
        // The three parts add up to the total: write, then poll (reported − written), then tick
        // (lit − reported).
        poll.push_back(ms(reported - written));
        tick.push_back(ms(lit - reported));
        total.push_back(ms(lit));
        k->button(QStringLiteral("cmdStop"))->click();
    }
    std::printf("Run click to RUN lamp, VQ2 under vqsim, RTU 19200, 20 runs\n");
    print("write transaction (P9.27)", write);
    print("poll until RUN reported", poll);
    print("lamp tick until RUN red", tick);
    print("click to RUN lamp", total);
    sim.stop();
    return 0;
}
