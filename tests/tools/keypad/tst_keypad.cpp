// The maintenance keypad in the program against vqsim on a pseudo-terminal, at the program's own
// timings (1 s poll, 1.5 s lamp tick, 3 s time-out): the settings message, the knob's write on the
// wire, Run to the RUN lamp, Stop through the yellow run-to-stop lamp, Fwd / Rev during a turn,
// PID mode with Up / Down, the close check, and a lost link or the end of the program closing it.
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/PeerProcess.h"
#include "support/ProgramOnDrive.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"
#include "tools/keypad/KeypadWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <memory>

using namespace velmont;
using velmont::keypad::Lamp;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// One write the drive received, read from vqsim's trace of RTU requests.
struct WireWrite {
    int reg = 0; // register number (the wire carries it minus one)
    int value = 0;
};

QList<WireWrite> writesIn(const QString& trace, int reg) {
    QList<WireWrite> writes;
    for (const QString& line : trace.split(QLatin1Char('\n'))) {
        const qsizetype arrow = line.indexOf(QLatin1String(" -> "));
        const QByteArray request = QByteArray::fromHex(line.left(arrow).toLatin1().replace(' ', ""));
        if (arrow < 0 || request.size() != 8 || request.at(1) != 0x06) {
            continue;
        }
        const auto at = [&request](int i) {
            return static_cast<quint8>(request.at(i));
        };
        const WireWrite w{(at(2) << 8 | at(3)) + 1, static_cast<qint16>(at(4) << 8 | at(5))};
        if (w.reg == reg) {
            writes << w;
        }
    }
    return writes;
}

QList<int> valuesOf(const QList<WireWrite>& writes) {
    QList<int> values;
    for (const WireWrite& w : writes) {
        values << w.value;
    }
    return values;
}

// The program connected to a VQ2 under vqsim through the connection window, as a user does it.
struct Fixture {
    explicit Fixture(const QStringList& driveOptions) {
        device = sim.startDrive(QStringLiteral(VQSIM_PROGRAM),
                                QStringList{"--series", "02", "--model", "05", "--rev", "107", "--mode",
                                            "rtu", "--serial-control", "--verbose"} +
                                    driveOptions);
        if (device.isEmpty()) {
            qFatal("vqsim did not start");
        }
        const QString catalogue = folder.cataloguePath();
        if (!QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) ||
            !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner)) {
            qFatal("cannot prepare the test catalogue");
        }
        test::TestCatalogue::mapPort(catalogue, 1, device);
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([this] { ended = true; });
    }
    ~Fixture() { sim.stop(); }

    bool connectDrive() {
        return test::connectSerialDrive(*main) &&
               panelBecomes(QStringLiteral("Drive Status - STOP, FWD     "), 8000);
    }

    bool panelBecomes(const QString& text, int timeoutMs) {
        return QTest::qWaitFor([&] { return main->panel(2)->text() == text; }, timeoutMs);
    }

    KeypadWindow* openKeypad() {
        prompter.clear();
        main->runCommand(QStringLiteral("mnuKeypad"));
        return keypadWindow(*main);
    }

    QString wire() {
        trace += sim.errorOutput();
        return trace;
    }

    test::PeerProcess sim;
    QString device;
    QString trace;
    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{1.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
    bool ended = false;
};

Lamp lampOf(const KeypadWindow& k, int index) {
    return static_cast<Lamp>(k.lamps()[index]->property("lamp").toInt());
}
constexpr int kRun = 0;
constexpr int kStop = 1;
constexpr int kFwd = 3;
constexpr int kRev = 4;

// A lamp tick's time with room for a loaded machine.
constexpr int kLampTickMs = 1500;
constexpr int kSlackMs = 700;

} // namespace

class TstKeypad : public QObject {
    Q_OBJECT

private slots:
    // The message first; Cancel opens nothing, OK opens the keypad in knob mode at item 0.
    void opensAfterTheSettingsMessage() {
        Fixture f({});
        QVERIFY(f.connectDrive());
        f.prompter.answer(PromptAnswer::Cancel);
        QVERIFY(f.openKeypad() == nullptr);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Proper Settings Required")});
        const Prompt& message = f.prompter.prompts().constFirst();
        QCOMPARE(message.text,
                 QStringLiteral(
                     "Warning: This function is intended for maintenance purposes only.\rThe drive must "
                     "be stopped to change to the proper settings\rand to exit the maintenance keypad "
                     "function.\r\rFor proper operation, please ensure the following settings are "
                     "correct:\rP3.00 = 03 or 04 (RS-485 Interface)\rP4.00 = 05 (RS-485 Interface)"));
        QCOMPARE(message.icon, PromptIcon::Information);
        QCOMPARE(message.buttons, PromptButtons::OkCancel);

        KeypadWindow* k = f.openKeypad();
        QVERIFY(k != nullptr);
        QCOMPARE(k->windowTitle(), QStringLiteral("  Maintenance Keypad"));
        QCOMPARE(k->lblDisplay()->text(), QStringLiteral("Output Frequency in Hz"));
        QVERIFY(!k->knob()->isHidden());
        QVERIFY(k->button(QStringLiteral("cmdUp"))->isHidden());
        QCOMPARE(k->button(QStringLiteral("cmdKnob"))->text(), QStringLiteral("Buttons"));
        QCOMPARE(k->tmrKeyDisplay()->interval(), 250);
        QCOMPARE(k->tmrKeypad()->interval(), 1500);
        // The VQ2's motor data (60 Hz, base and maximum speed at their defaults) set the knob's end,
        // not the designed 60 Hz or a failed read.
        QVERIFY2(k->knob()->maximumHz() > 0.0 && k->knob()->maximumHz() < 400.0,
                 qPrintable(QString::number(k->knob()->maximumHz())));
        QCOMPARE(lampOf(*k, kRun), Lamp::White);
    }

    // The knob, Run, Fwd / Rev during the turn, the close check while running, Stop through the
    // yellow lamp, and the close once stopped: what goes on the wire and what the lamps show.
    void runsTurnsAndStopsTheDrive() {
        // 20 s ramps from the 60 Hz base: a turn or a stop from 12.3 Hz lasts about 4 s.
        Fixture f({"--set", "P1.01=2.0", "--set", "P1.02=20.0"});
        QVERIFY(f.connectDrive());
        KeypadWindow* k = f.openKeypad();
        QVERIFY(k != nullptr);
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, kStop) == Lamp::On; }, kLampTickMs + kSlackMs));
        QCOMPARE(lampOf(*k, kRun), Lamp::Off);
        QCOMPARE(lampOf(*k, kFwd), Lamp::On);

        // Pressing the knob shows the setpoint; releasing it at 12.34 Hz sends 123.
        QTest::mousePress(k->knob(), Qt::LeftButton, {}, k->knob()->rect().center());
        QCOMPARE(k->lblDisplay()->text(), QStringLiteral("Setpoint Frequency in Hz"));
        k->knob()->setSliderDown(true);
        k->knob()->setValue(1234);
        QVERIFY(valuesOf(writesIn(f.wire(), 0x091B)).isEmpty());
        k->knob()->setSliderDown(false);
        QTRY_COMPARE_WITH_TIMEOUT(valuesOf(writesIn(f.wire(), 0x091B)), QList<int>{123}, 3000);
        QTRY_COMPARE_WITH_TIMEOUT(k->displayedValue(), 12.3, 3000);
        QCOMPARE(k->lcdValue()->value(), 12.3);

        // Run: the RUN lamp within one lamp tick of the poll that brings the running state.
        QSignalSpy status(&f.ctx.telemetry, &DriveTelemetry::statusChanged);
        QElapsedTimer seen;
        QObject::connect(&f.ctx.telemetry, &DriveTelemetry::statusChanged, k, [&] {
            if (f.ctx.drive.RunStateText == QLatin1String("RUN") && !seen.isValid()) {
                seen.start();
            }
        });
        k->button(QStringLiteral("cmdRun"))->click();
        QCOMPARE(valuesOf(writesIn(f.wire(), 0x091C)), QList<int>{1});
        QVERIFY(QTest::qWaitFor([&] { return seen.isValid(); }, 4000));
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, kRun) == Lamp::On; }, kLampTickMs + kSlackMs));
        QVERIFY2(seen.elapsed() <= kLampTickMs + kSlackMs, qPrintable(QString::number(seen.elapsed())));
        QCOMPARE(lampOf(*k, kStop), Lamp::Off);

        // Close is refused while the drive runs.
        f.prompter.clear();
        k->button(QStringLiteral("cmdClose"))->click();
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Drive Must Be Stopped!")});
        QCOMPARE(f.prompter.prompts().constFirst().text,
                 QStringLiteral("Drive must be stopped before exiting the Maintenance Keypad."));
        QCOMPARE(f.prompter.prompts().constFirst().icon, PromptIcon::Exclamation);
        QVERIFY(keypadWindow(*f.main) == k);

        // Fwd / Rev reverses; pressed again while the drive turns round, it writes nothing.
        k->button(QStringLiteral("cmdFwdRev"))->click();
        QCOMPARE(valuesOf(writesIn(f.wire(), 0x091D)), QList<int>{1});
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, kFwd) == Lamp::Transition; }, 4000));
        QCOMPARE(lampOf(*k, kRev), Lamp::On);
        QCOMPARE(f.ctx.drive.DriveStatusWord & 24, 16);
        k->button(QStringLiteral("cmdFwdRev"))->click();
        QTest::qWait(300);
        QCOMPARE(valuesOf(writesIn(f.wire(), 0x091D)), QList<int>{1});
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, kFwd) == Lamp::Off; }, 10000));
        QCOMPARE(lampOf(*k, kRev), Lamp::On);
        // Settled in reverse, it brings the drive forward again.
        k->button(QStringLiteral("cmdFwdRev"))->click();
        QCOMPARE(valuesOf(writesIn(f.wire(), 0x091D)), QList<int>({1, 0}));

        // Stop: RUN yellow while the motor runs down, then STOP.
        k->button(QStringLiteral("cmdStop"))->click();
        QCOMPARE(valuesOf(writesIn(f.wire(), 0x091C)), QList<int>({1, 0}));
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, kRun) == Lamp::Transition; }, 4000));
        QCOMPARE(lampOf(*k, kStop), Lamp::On);
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, kRun) == Lamp::Off; }, 15000));
        QVERIFY(f.panelBecomes(QStringLiteral("Drive Status - STOP, FWD     "), 3000));

        f.prompter.clear();
        QPointer<KeypadWindow> gone(k);
        k->button(QStringLiteral("cmdClose"))->click();
        QVERIFY(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
        QVERIFY(f.prompter.titles().isEmpty());
        QVERIFY(!f.main->driveLink().opc().data(2).subscribed());
    }

    // P7.00 > 0 at load: Up / Down instead of the knob; the knob is refused; Up on the feedback
    // item steps the setpoint from the value shown.
    void pidModeOpensWithUpAndDown() {
        Fixture f({"--set", "P7.00=1", "--set", "P7.02=1", "--set", "P7.10=42.0"});
        QVERIFY(f.connectDrive());
        KeypadWindow* k = f.openKeypad();
        QVERIFY(k != nullptr);
        QVERIFY(k->pidModeAtLoad());
        QVERIFY(k->knob()->isHidden());
        QVERIFY(!k->button(QStringLiteral("cmdUp"))->isHidden());
        QVERIFY(!k->button(QStringLiteral("cmdDown"))->isHidden());
        QCOMPARE(k->button(QStringLiteral("cmdKnob"))->text(), QStringLiteral("Knob"));

        f.prompter.clear();
        k->button(QStringLiteral("cmdKnob"))->click();
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Feature Not Available")});
        QCOMPARE(f.prompter.prompts().constFirst().text, QStringLiteral("Knob not available in PID mode."));
        QVERIFY(k->knob()->isHidden());

        // To the PID setpoint (item 7), whose value the drive reports as 42.0.
        for (int i = 0; i < 7; ++i) {
            k->button(QStringLiteral("cmdDisplayR"))->click();
        }
        QCOMPARE(k->lblDisplay()->text(), QStringLiteral("PID Setpoint"));
        QTRY_COMPARE_WITH_TIMEOUT(k->displayedValue(), 42.0, 3000);
        QTest::mousePress(k->button(QStringLiteral("cmdUp")), Qt::LeftButton);
        QTest::mouseRelease(k->button(QStringLiteral("cmdUp")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(valuesOf(writesIn(f.wire(), 0x070B)), QList<int>{421}, 3000);
        QTest::mousePress(k->button(QStringLiteral("cmdDown")), Qt::LeftButton);
        QTest::mouseRelease(k->button(QStringLiteral("cmdDown")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(valuesOf(writesIn(f.wire(), 0x070B)), QList<int>({421, 419}), 3000);
        QCOMPARE(k->lblDisplay()->text(), QStringLiteral("PID Setpoint"));
    }

    // A read of the motor data that the drive refuses at load leaves the knob's end at its
    // designed 60 Hz instead of 3276.6 Hz; the refusal is logged.
    void failedReadAtLoadKeepsTheKnobEnd() {
        Fixture f({});
        QVERIFY(f.connectDrive());
        // No poll between the fault and the keypad's first read (P0.04).
        f.main->tmrMain()->stop();
        QTest::qWait(300);
        QVERIFY(f.sim.command(QStringLiteral("exception 2 1")));
        KeypadWindow* k = f.openKeypad();
        QVERIFY(k != nullptr);
        QCOMPARE(k->knob()->maximumHz(), 60.0);
        QCOMPARE(f.folder.logLines().filter(QStringLiteral("in basCom_UploadWhile().")).size(), 1);
        // The later reads worked: the poll runs again and the knob mode stands (P7.00 is 0).
        QVERIFY(f.main->tmrMain()->isActive());
        QVERIFY(!k->knob()->isHidden());
    }

    // Up at the reference's upper limit (400 Hz) sends nothing; Down steps below it.
    void upAndDownStayWithinTheReferenceLimits() {
        Fixture f({"--set", "P9.26=400.0"});
        QVERIFY(f.connectDrive());
        KeypadWindow* k = f.openKeypad();
        QVERIFY(k != nullptr);
        k->button(QStringLiteral("cmdKnob"))->click();
        QVERIFY(!k->button(QStringLiteral("cmdUp"))->isHidden());
        QTest::mousePress(k->button(QStringLiteral("cmdUp")), Qt::LeftButton);
        QTest::mouseRelease(k->button(QStringLiteral("cmdUp")), Qt::LeftButton);
        QCOMPARE(k->lblDisplay()->text(), QStringLiteral("Setpoint Frequency in Hz"));
        QTest::qWait(1500);
        QVERIFY(writesIn(f.wire(), 0x091B).isEmpty());
        QTest::mousePress(k->button(QStringLiteral("cmdDown")), Qt::LeftButton);
        QTest::mouseRelease(k->button(QStringLiteral("cmdDown")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(valuesOf(writesIn(f.wire(), 0x091B)), QList<int>{3999}, 3000);
    }

    // A drive that stops answering takes the keypad with its link, running or not; the end of the
    // program is not held by a running drive either.
    void theEndOfTheProgramIsNotHeld() {
        Fixture f({"--set", "P1.01=2.0"});
        QVERIFY(f.connectDrive());
        KeypadWindow* k = f.openKeypad();
        QVERIFY(k != nullptr);
        k->knob()->setValue(3000);
        k->button(QStringLiteral("cmdRun"))->click();
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, kRun) == Lamp::On; }, 5000));

        // The end of the program while the drive runs.
        f.prompter.clear();
        f.main->runCommand(QStringLiteral("mnuExit"));
        QVERIFY(f.ended);
        QVERIFY(!f.prompter.titles().contains(QStringLiteral("Drive Must Be Stopped!")));
    }

    void lostLinkClosesIt() {
        Fixture f({"--set", "P1.01=2.0"});
        QVERIFY(f.connectDrive());
        KeypadWindow* k = f.openKeypad();
        QVERIFY(k != nullptr);
        k->knob()->setValue(3000);
        k->button(QStringLiteral("cmdRun"))->click();
        QVERIFY(QTest::qWaitFor([&] { return lampOf(*k, kRun) == Lamp::On; }, 5000));
        QPointer<KeypadWindow> gone(k);
        f.prompter.clear();
        QVERIFY(f.sim.command(QStringLiteral("silent on")));
        QVERIFY(QTest::qWaitFor([&] { return gone.isNull(); }, 10000));
        QCOMPARE(f.main->panel(2)->text(), QStringLiteral("Drive Status - Communication Error"));
        QVERIFY(!f.prompter.titles().contains(QStringLiteral("Drive Must Be Stopped!")));
        QVERIFY(f.prompter.titles().contains(QStringLiteral("Communication Error")));
    }
};

QTEST_MAIN(TstKeypad)
#include "tst_keypad.moc"
