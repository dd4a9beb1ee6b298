// The maintenance keypad over the OPC route: the node-opcua test server in front of vqsim. Its
// item table on the second data control per series, its 100 ms timers, and the same knob, lamps
// and display as over serial.
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/OpcUaRoute.h"
#include "opcua/NodeServer.h"
#include "support/ProgramOnDrive.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"
#include "tools/keypad/KeypadWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <memory>

using namespace velmont;
using velmont::keypad::Lamp;

namespace {

// The server name handed to the catalogue and the connect helper, and the device path that
// prefixes every item name expected in the item table.
const QString kServer = QStringLiteral("Orlenda.PelorumServer");
const QString kDevice = QStringLiteral("Channel1.Device1");

using velmont::test::writesTo;

// The program whose catalogue names the test server, connected to its device through the
// connection window.
struct Fixture {
    // The shipped catalogue is copied into the test folder and made owner-writable so pointAt can
    // rewrite its server entry for this run's endpoint; the || stops at the first failure and
    // qFatal aborts the run, since no test can go on without it.
    explicit Fixture(const QString& endpoint) {
        const QString catalogue = folder.cataloguePath();
        if (!QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) ||
            !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner) ||
            !pointAt(catalogue, endpoint)) {
            qFatal("cannot prepare the test catalogue");
        }
        // The window is built only once the catalogue is in place.
        main = std::make_unique<MainWindow>(ctx);
        // An empty end action, so ending the program from inside a test does nothing.
        main->setEndProgram([] {});
    }

    static bool pointAt(const QString& catalogue, const QString& endpoint) {
        return test::pointOpcServerAt(catalogue, kServer, endpoint);
    }

    // Reports whether the connection window reached the device; callers QVERIFY the result.
    bool connectDevice() { return test::connectOpcDevice(*main, kServer, kDevice); }

    // The menu command may open nothing, so the lookup can return null and callers check it.
    KeypadWindow* openKeypad() {
        main->runCommand(QStringLiteral("mnuKeypad"));
        return keypadWindow(*main);
    }

    // Members are built in declaration order, so folder, prompter, clock and pacer exist before
    // ctx is built from them; main is declared last and so destroyed first, before the context it
    // was given.
    test::TestFolder folder;
    test::ScriptedPrompter prompter;
    // A fixed clock keeps the program's time the same on every run.
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{1.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
};

// Reads the lamp state each lamp widget keeps in its "lamp" property. In these tests index 0
// lights after Run and index 1 is lit while the drive is stopped.
Lamp lampOf(const KeypadWindow& k, int index) {
    return static_cast<Lamp>(k.lamps()[index]->property("lamp").toInt());
}

} // namespace

class TstKeypadOpc : public QObject {
    Q_OBJECT

private slots:
    // 13 rows on the second data control for a VQ2 or VQ3; a VQ1 leaves the three PID rows empty.
    // Closing releases them.
    void itemTablePerSeries_data() {
        // Series, model and rev start the drive; pid says whether the three extra ST00 rows are
        // expected.
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<bool>("pid");
        QTest::newRow("VQ1") << "01"
                             << "04"
                             << "109" << false;
        QTest::newRow("VQ2") << "02"
                             << "05"
                             << "107" << true;
        QTest::newRow("VQ3") << "03"
                             << "05"
                             << "104" << true;
    }
    // Expects 9 base rows, plus 3 when pid is set, plus P08.01: 13 items for VQ2 and VQ3, 10 for
    // VQ1.
    void itemTablePerSeries() {
        QFETCH(QString, series);
        QFETCH(QString, model);
        QFETCH(QString, rev);
        QFETCH(bool, pid);
        test::DriveGateway gateway;
        QString reason;
        // QVERIFY2 prints the gateway's reason if it fails to start.
        QVERIFY2(gateway.start(series, model, rev, &reason), qPrintable(reason));
        Fixture f(gateway.server.url());
        QVERIFY(f.connectDevice());
        KeypadWindow* k = f.openKeypad();
        QVERIFY(k != nullptr);
        // Both keypad timers run at 100 ms.
        QCOMPARE(k->tmrKeyDisplay()->interval(), 100);
        QCOMPARE(k->tmrKeypad()->interval(), 100);
        QStringList expected;
        for (const char* item : {"ST00.02", "ST00.03", "ST00.04", "ST00.05", "ST00.06", "ST00.07", "ST00.08",
                                 "ST00.09", "ST00.11"}) {
            // For example "Channel1.Device1.ST00.02@WORD".
            expected << kDevice + QStringLiteral(".") + QLatin1String(item) + QStringLiteral("@WORD");
        }
        if (pid) {
            for (const char* item : {"ST00.10", "ST00.12", "ST00.13"}) {
                expected << kDevice + QStringLiteral(".") + QLatin1String(item) + QStringLiteral("@WORD");
            }
        }
        expected << kDevice + QStringLiteral(".P08.01@WORD");
        QStringList items = f.main->driveLink().opc().data(2).items();
        // Both lists are sorted so the comparison ignores the order the table holds its rows in.
        items.sort();
        expected.sort();
        QCOMPARE(items, expected);
        // The display cycle follows the series.
        for (int i = 0; i < 7; ++i) {
            // Seven steps right; which label the seventh step lands on depends on the series.
            k->button(QStringLiteral("cmdDisplayR"))->click();
        }
        QCOMPARE(k->lblDisplay()->text(),
                 pid ? QStringLiteral("PID Setpoint") : QStringLiteral("Setpoint Frequency in Hz"));

        // A QPointer turns null when the window is deleted, so the wait proves deletion and not
        // just hiding.
        QPointer<KeypadWindow> gone(k);
        k->button(QStringLiteral("cmdClose"))->click();
        QVERIFY(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
        // Closing the keypad leaves data control 2 unsubscribed.
        QVERIFY(!f.main->driveLink().opc().data(2).subscribed());
    }

    // The knob's release reaches the drive as 123; Run lights RUN within a lamp tick of the status
    // item; the display follows the keypad's own items; Stop runs the lamp through yellow.
    void knobLampsAndDisplay() {
        test::DriveGateway gateway;
        QString reason;
        // Verbose is what makes vqsim print the request trace that writesTo reads.
        QVERIFY2(gateway.start(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"), &reason,
                               {QStringLiteral("--serial-control"), QStringLiteral("--verbose"),
                                QStringLiteral("--set"), QStringLiteral("P1.01=2.0"), QStringLiteral("--set"),
                                QStringLiteral("P1.02=20.0")}),
                 qPrintable(reason));
        Fixture f(gateway.server.url());
        QVERIFY(f.connectDevice());
        KeypadWindow* k = f.openKeypad();
        QVERIFY(k != nullptr);
        // Wait until the keypad has read the drive's status and lit lamp 1 before touching the
        // knob.
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, 1) == Lamp::On; }, 3000));

        QString trace;
        // The value is set while the slider is held and is sent only on release: 1234 arrives at
        // register 0x091B as 123, and the output later settles at 12.3.
        k->knob()->setSliderDown(true);
        k->knob()->setValue(1234);
        k->knob()->setSliderDown(false);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // Output is gathered into trace on every poll, and the same trace is read again at
                // the end for the Run and Stop writes.
                trace += gateway.drive.errorOutput();
                // Exactly one write of 123, not several intermediate ones.
                return writesTo(trace, 0x091B) == QList<int>{123};
            },
            5000));

        k->button(QStringLiteral("cmdRun"))->click();
        bool reported = false;
        // The flag latches: once any status change shows RUN it stays true. Using k as the context
        // drops the connection when the window goes.
        QObject::connect(&f.ctx.telemetry, &DriveTelemetry::statusChanged, k,
                         [&] { reported = reported || f.ctx.drive.RunStateText == QLatin1String("RUN"); });
        QVERIFY(QTest::qWaitFor([&] { return reported; }, 5000));
        // After the status report, lamp 0 must follow within one 100 ms keypad tick plus 400 ms
        // slack.
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, 0) == Lamp::On; }, 100 + 400));
        QCOMPARE(lampOf(*k, 1), Lamp::Off);
        // Output frequency from the keypad's own ST00.03 item, up to the 12.3 Hz reference.
        QVERIFY(QTest::qWaitFor([&] { return k->displayedValue() == 12.3; }, 8000));

        k->button(QStringLiteral("cmdStop"))->click();
        // Stop first shows the transition state, then off within 15 s, and lamp 1 is lit again.
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, 0) == Lamp::Transition; }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, 0) == Lamp::Off; }, 15000));
        QCOMPARE(lampOf(*k, 1), Lamp::On);
        trace += gateway.drive.errorOutput();
        // A final read of the trace: register 0x091C received 1 from Run, then 0 from Stop, in
        // that order.
        QCOMPARE(writesTo(trace, 0x091C), QList<int>({1, 0}));
    }
};

// QTEST_MAIN provides a full application object, which the windows need.
QTEST_MAIN(TstKeypadOpc)
#include "tst_keypad_opc.moc"
