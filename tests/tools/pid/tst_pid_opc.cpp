// PID tuning over the OPC route: the node-opcua test server in front of vqsim in PID mode. The PID
// items on the third data control, the same values in the window as the drive holds, a gain
// change and the knob reaching the drive, and the items let go at close.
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
#include "tools/pid/PidWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using namespace velmont;

namespace {

const QString kServer = QStringLiteral("Orlenda.PelorumServer");
const QString kDevice = QStringLiteral("Channel1.Device1");

using velmont::test::writesTo;

// The program whose catalogue names the test server, connected to its device.
struct Fixture {
    explicit Fixture(const QString& endpoint) {
        const QString catalogue = folder.cataloguePath();
        if (!QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) ||
            !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner) ||
            !pointAt(catalogue, endpoint)) {
            qFatal("cannot prepare the test catalogue");
        }
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([] {});
    }

    static bool pointAt(const QString& catalogue, const QString& endpoint) {
        return test::pointOpcServerAt(catalogue, kServer, endpoint);
    }

    bool connectDevice() { return test::connectOpcDevice(*main, kServer, kDevice); }

    test::TestFolder folder;
    test::ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{1.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
};

} // namespace

class TstPidOpc : public QObject {
    Q_OBJECT

private slots:
    void itemsValuesAndWrites() {
        test::DriveGateway gateway;
        QString reason;
        QVERIFY2(gateway.start(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"), &reason,
                               {"--serial-control", "--verbose", "--set", "P7.00=1", "--set", "P7.02=1",
                                "--set", "P7.01=90.0", "--set", "P7.10=33.3", "--set", "P7.20=1.5", "--set",
                                "P7.21=0.25", "--set", "P7.22=0.1"}),
                 qPrintable(reason));
        Fixture f(gateway.server.url());
        QVERIFY(f.connectDevice());
        f.prompter.clear();
        f.main->runCommand(QStringLiteral("mnuPID"));
        PidWindow* w = pidWindow(*f.main);
        QVERIFY(w != nullptr);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Proper Settings Required")});

        // The eight PID items on the third data control.
        QStringList expected;
        for (const char* item :
             {"P07.00", "P07.01", "P07.02", "P07.10", "P07.20", "P07.21", "P07.22", "ST00.13"}) {
            expected << kDevice + QStringLiteral(".") + QLatin1String(item) + QStringLiteral("@WORD");
        }
        QStringList items = f.main->driveLink().opc().data(3).items();
        items.sort();
        expected.sort();
        QCOMPARE(items, expected);

        // The same values as over the line.
        QCOMPARE(w->txtPID(0)->text(), QStringLiteral("1.5"));
        QCOMPARE(w->txtPID(1)->text(), QStringLiteral("0.25"));
        QCOMPARE(w->txtPID(2)->text(), QStringLiteral("0.1"));
        QCOMPARE(w->knob()->maximumHz(), 90.0);
        QCOMPARE(w->knob()->hz(), 33.3);
        QTRY_COMPARE_WITH_TIMEOUT(w->ring(0).value(w->ring(0).size() - 1), 33.3, 2000);

        // A gain change reaches the drive and is marked; the item brings it back.
        QString trace;
        f.prompter.answer(PromptAnswer::Yes);
        w->txtPID(0)->setText(QStringLiteral("2.5"));
        w->cmdPID(0)->click();
        QVERIFY(QTest::qWaitFor(
            [&] {
                trace += gateway.drive.errorOutput();
                return writesTo(trace, 0x0715) == QList<int>{25};
            },
            5000));
        QCOMPARE(w->ring(2).size(), 1);
        QCOMPARE(w->ring(2).value(0), 2.5);
        QTRY_COMPARE_WITH_TIMEOUT(f.ctx.drive.PidPresetValues.value(0), 25.0F, 2000);

        // "abc": refused, and nothing reaches the drive.
        f.prompter.clear();
        f.prompter.answer(PromptAnswer::Yes);
        w->txtPID(1)->setText(QStringLiteral("abc"));
        w->cmdPID(1)->click();
        QCOMPARE(f.prompter.titles(),
                 QStringList({QStringLiteral("Confirm Action"), QStringLiteral("Value Too Low!")}));
        QCOMPARE(w->txtPID(1)->text(), QStringLiteral("0.25"));

        // The knob at 45.67 sends 457; the setpoint item brings it to the plot.
        w->knob()->setSliderDown(true);
        w->knob()->setValue(4567);
        w->knob()->setSliderDown(false);
        QVERIFY(QTest::qWaitFor(
            [&] {
                trace += gateway.drive.errorOutput();
                return writesTo(trace, 0x070B) == QList<int>{457};
            },
            5000));
        QTRY_COMPARE_WITH_TIMEOUT(w->ring(0).value(w->ring(0).size() - 1), 45.7, 3000);
        QTest::qWait(1000);
        trace += gateway.drive.errorOutput();
        QVERIFY(writesTo(trace, 0x0716).isEmpty());

        // Closed while stopped: the items go.
        f.prompter.answer(PromptAnswer::Ok);
        QPointer<PidWindow> gone(w);
        w->button(QStringLiteral("cmdClose"))->click();
        QVERIFY(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
        QVERIFY(!f.main->driveLink().opc().data(3).subscribed());
    }
};

QTEST_MAIN(TstPidOpc)
#include "tst_pid_opc.moc"
