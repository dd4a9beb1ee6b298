// PID tuning in the program against vqsim on a pseudo-terminal in PID mode, at the program's own
// timings (1 s poll, 3 s time-out): the checks before the window, the settings read at load, the
// gain updates with their refusals and marks (what reaches the wire, and what the drive then holds),
// the setpoint knob, RUN / STOP and the close check.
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
#include "tools/pid/PidWindow.h"
#include "tools/trend/StripChart.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;
using velmont::test::writesTo;

namespace {

// The single-register writes the drive received, as (register, value), from vqsim's trace of RTU
// requests (the wire carries the register number minus one).
QList<QPair<int, int>> writesIn(const QString& trace) {
    QList<QPair<int, int>> writes;
    for (const QString& line : trace.split(QLatin1Char('\n'))) {
        const qsizetype arrow = line.indexOf(QLatin1String(" -> "));
        const QByteArray r = QByteArray::fromHex(line.left(arrow).toLatin1().replace(' ', ""));
        if (arrow < 0 || r.size() != 8 || r.at(1) != 0x06) {
            continue;
        }
        const auto at = [&r](int i) {
            return static_cast<quint8>(r.at(i));
        };
        writes.append({(at(2) << 8 | at(3)) + 1, static_cast<qint16>(at(4) << 8 | at(5))});
    }
    return writes;
}

// The program connected to a VQ2 model 05 under vqsim, in PID mode with the setpoint from the line
// unless the options say otherwise.
struct Fixture {
    explicit Fixture(const QStringList& driveOptions) {
        device = sim.startDrive(QStringLiteral(VQSIM_PROGRAM),
                                QStringList{"--series", "02", "--model", "05", "--rev", "107", "--mode",
                                            "rtu", "--serial-control", "--verbose", "--set", "P1.01=2.0",
                                            "--set", "P1.02=2.0"} +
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
        main->setEndProgram([] {});
    }
    ~Fixture() { sim.stop(); }

    bool connectDrive() { return test::connectSerialDrive(*main); }

    PidWindow* openPid() {
        prompter.clear();
        main->runCommand(QStringLiteral("mnuPID"));
        return pidWindow(*main);
    }

    QString wire() {
        trace += sim.errorOutput();
        return trace;
    }

    // A gain typed into its box and sent, the run-time question answered with the given answer.
    void update(PidWindow* w, int index, const QString& text, PromptAnswer answer = PromptAnswer::Yes) {
        prompter.clear();
        w->txtPID(index)->setText(text);
        prompter.answer(answer);
        w->cmdPID(index)->click();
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
};

const QStringList kPidMode = {"--set", "P7.00=1", "--set", "P7.02=1"};

} // namespace

class TstPid : public QObject {
    Q_OBJECT

private slots:
    // P7.00 = 0: the menu refuses before any window, with nothing but the read on the wire.
    void pidOffIsRefusedBeforeTheWindow() {
        Fixture f({"--set", "P7.02=1"});
        QVERIFY(f.connectDrive());
        QVERIFY(f.openPid() == nullptr);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Incorrect Settings")});
        QCOMPARE(f.prompter.prompts().constFirst().text,
                 QStringLiteral("P7.00 must be > 00 prior to PID operations."));
        QCOMPARE(f.prompter.prompts().constFirst().icon, PromptIcon::Exclamation);
        QVERIFY(!f.main->driveLink().opc().data(3).subscribed());
    }

    // P7.02 = 2 (setpoint not from the line): the settings message, then the load's message, and
    // no window stays.
    void wrongSetpointSourceClosesWithTheMessage() {
        Fixture f({"--set", "P7.00=1", "--set", "P7.02=2"});
        QVERIFY(f.connectDrive());
        QVERIFY(f.openPid() == nullptr);
        QCOMPARE(f.prompter.titles(), QStringList({QStringLiteral("Proper Settings Required"),
                                                   QStringLiteral("PID Setpoint Functionality Disabled!")}));
        const Prompt& message = f.prompter.prompts().constLast();
        QCOMPARE(
            message.text,
            QStringLiteral("Either P7.00 or P7.02 is not set properly. Please check the following settings:"
                           "\r\rP7.00 > 00 (PID Operation NOT inhibited)\rP7.02 = 01 (Serial "
                           "Communications)\r\rUntil these settings are correct, PID tuning functionality "
                           "will be unavailable."));
        QCOMPARE(message.icon, PromptIcon::Exclamation);
        QVERIFY(f.main->findChild<PidWindow*>() == nullptr);
        QVERIFY(!f.main->driveLink().opc().data(3).subscribed());
        // Cancel at the settings message opens nothing either, and reads no more.
        f.prompter.clear();
        f.prompter.answer(PromptAnswer::Cancel);
        f.main->runCommand(QStringLiteral("mnuPID"));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Proper Settings Required")});
        QVERIFY(pidWindow(*f.main) == nullptr);
    }

    // Loading reads the drive's settings into the boxes, the knob and the plot's span, takes the
    // drive's own limits and leaves the open configuration's limits alone.
    void loadsTheDrivesSettingsAndLeavesTheDocumentAlone() {
        Fixture f(kPidMode + QStringList{"--set", "P7.01=80.0", "--set", "P7.10=42.5", "--set", "P7.20=1.5",
                                         "--set", "P7.21=0.57", "--set", "P7.22=0.1"});
        QVERIFY(f.connectDrive());
        // A configuration of a VQ3 model 07 is open, with limits of its own at P7.20 to P7.22.
        ConfigDocument& doc = f.ctx.document;
        doc.CurrentSeries = QStringLiteral("03");
        doc.CurrentModel = QStringLiteral("07");
        doc.CurrentRev = QStringLiteral("104");
        for (int slot = 720; slot <= 722; ++slot) {
            doc.min[slot] = QVariant(0.5);
            doc.max[slot] = QVariant(5.0);
            doc.defaultValue[slot] = QVariant(2.0);
        }
        PidWindow* w = f.openPid();
        QVERIFY(w != nullptr);
        const Prompt& settings = f.prompter.prompts().constFirst();
        QCOMPARE(settings.title, QStringLiteral("Proper Settings Required"));
        QCOMPARE(settings.text,
                 QStringLiteral(
                     "Warning: This function is intended for maintenance purposes only.\rThe drive must "
                     "be stopped to change to the proper settings\rand to exit the PID tuning "
                     "function.\r\rFor proper operation, please ensure the following settings are "
                     "correct:\r\rP3.00 = 03 or 04 (RS-485 Interface)\rP4.00 = 05 (RS-485 "
                     "Interface)\rP7.00 > 00 (PID Operation NOT inhibited)\rP7.02 = 01 (Serial "
                     "Communications)"));
        QCOMPARE(settings.buttons, PromptButtons::OkCancel);
        QCOMPARE(f.prompter.prompts().size(), 1);

        QCOMPARE(w->windowTitle(), QStringLiteral("  PID Tuning"));
        QCOMPARE(w->parentWidget()->pos(), QPoint(20, 20));
        QCOMPARE(w->txtPID(0)->text(), QStringLiteral("1.5"));
        QCOMPARE(w->txtPID(1)->text(), QStringLiteral("0.57"));
        QCOMPARE(w->txtPID(2)->text(), QStringLiteral("0.1"));
        QCOMPARE(w->knob()->maximumHz(), 80.0);
        QCOMPARE(w->knob()->hz(), 42.5);
        QCOMPARE(w->chart()->ySpan(0), 80.0);
        QVERIFY(w->tmrPID()->isActive());
        QCOMPARE(w->tmrPID()->interval(), 100);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(w->gainLimit(i), std::optional<double>(i == 0 ? 10.0 : i == 1 ? 100.0 : 1.0));
        }
        for (int slot = 720; slot <= 722; ++slot) {
            QCOMPARE(doc.min[slot], QVariant(0.5));
            QCOMPARE(doc.max[slot], QVariant(5.0));
            QCOMPARE(doc.defaultValue[slot], QVariant(2.0));
        }
        // The drive's limit, not the configuration's, decides: 7 is taken, 10.5 refused naming 10.
        f.update(w, 0, QStringLiteral("7"));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Confirm Action")});
        QTRY_COMPARE_WITH_TIMEOUT(writesTo(f.wire(), 0x0715), QList<int>{70}, 3000);
        f.update(w, 0, QStringLiteral("10.5"));
        QCOMPARE(f.prompter.titles(),
                 QStringList({QStringLiteral("Confirm Action"), QStringLiteral("Value Too High!")}));
        QCOMPARE(f.prompter.prompts().constLast().text,
                 QStringLiteral("Value entered is greater than the parameter's high range of 10."));
        QCOMPARE(w->txtPID(0)->text(), QStringLiteral("7"));

        // Sampling: the setpoint and the drive state text come every 100 ms.
        const int before = w->ring(0).size();
        QTest::qWait(1000);
        QVERIFY2(w->ring(0).size() >= before + 7, qPrintable(QString::number(w->ring(0).size() - before)));
        QCOMPARE(w->ring(0).value(w->ring(0).size() - 1), 42.5);
        QCOMPARE(w->lblDriveStat()->text(), f.main->panel(2)->text());
        // The cursor button shows the cursor, and its value beside the plot at the next sample.
        QVERIFY(w->lblCursorVal()->isHidden());
        w->button(QStringLiteral("cmdCursor"))->click();
        QVERIFY(w->chart()->cursorVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!w->lblCursorVal()->isHidden(), 500);
        QCOMPARE(w->lblCursorVal()->text(), QStringLiteral("42.50"));
    }

    // Gain updates: what the drive accepted is written, read back from the drive and marked;
    // refusals restore the drive's setting and write nothing.
    void gainUpdatesWriteAndMarkOnlyWhatTheDriveTook() {
        Fixture f(kPidMode + QStringList{"--set", "P7.20=1.0", "--set", "P7.22=0.3"});
        QVERIFY(f.connectDrive());
        PidWindow* w = f.openPid();
        QVERIFY(w != nullptr);
        const auto writes = [&f] {
            return writesIn(f.wire()).size();
        };

        // P = 2.5: 25 on the wire, the drive holds it, one red mark at 2.5.
        f.update(w, 0, QStringLiteral("2.5"));
        QCOMPARE(writesTo(f.wire(), 0x0715), QList<int>{25});
        QCOMPARE(f.main->driveLink().UploadWhile(0x0715, 1), 25);
        QCOMPARE(w->ring(2).size(), 1);
        QCOMPARE(w->ring(2).value(0), 2.5);
        QCOMPARE(w->txtPID(0)->text(), QStringLiteral("2.5"));
        QVERIFY(w->tmrPID()->isActive());

        // "abc" for I: refused as too low, the box gets the drive's I back, nothing on the wire.
        QTest::qWait(300);
        const qsizetype count = writes();
        f.update(w, 1, QStringLiteral("abc"));
        QCOMPARE(f.prompter.titles(),
                 QStringList({QStringLiteral("Confirm Action"), QStringLiteral("Value Too Low!")}));
        QCOMPARE(f.prompter.prompts().constLast().text, QStringLiteral("Value must be 0 or greater."));
        QCOMPARE(f.prompter.prompts().constLast().icon, PromptIcon::Exclamation);
        QCOMPARE(w->txtPID(1)->text(), QStringLiteral("1"));
        QTest::qWait(1500);
        QCOMPARE(writes(), count);
        QCOMPARE(w->ring(3).size(), 0);

        // -1 for D: the same, and the plot keeps sampling.
        f.update(w, 2, QStringLiteral("-1"));
        QCOMPARE(f.prompter.titles(),
                 QStringList({QStringLiteral("Confirm Action"), QStringLiteral("Value Too Low!")}));
        QCOMPARE(w->txtPID(2)->text(), QStringLiteral("0.3"));
        const int sampled = w->ring(1).size();
        QTest::qWait(500);
        QVERIFY(w->ring(1).size() > sampled);

        // No to the run-time question: the box stays as typed, nothing written.
        f.update(w, 2, QStringLiteral("0.5"), PromptAnswer::No);
        QCOMPARE(w->txtPID(2)->text(), QStringLiteral("0.5"));
        QTest::qWait(1200);
        QCOMPARE(writes(), count);
        QCOMPARE(w->ring(4).size(), 0);

        // D = 0.75: written and marked in blue's channel.
        f.update(w, 2, QStringLiteral("0.75"));
        QCOMPARE(writesTo(f.wire(), 0x0717), QList<int>{75});
        QCOMPARE(w->ring(4).size(), 1);
        QCOMPARE(w->ring(4).value(0), 0.75);

        // The drive refuses the next write (exception 03): no mark, the box back at the drive's P.
        f.main->tmrMain()->stop();
        QTest::qWait(300);
        QVERIFY(f.sim.command(QStringLiteral("exception 3 1")));
        f.update(w, 0, QStringLiteral("4"));
        QCOMPARE(w->ring(2).size(), 1);
        QCOMPARE(w->txtPID(0)->text(), QStringLiteral("2.5"));
        QCOMPARE(f.main->driveLink().UploadWhile(0x0715, 1), 25);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Confirm Action")});
        QVERIFY(w->tmrPID()->isActive());
    }

    // The knob: sampling held while it is pressed; let go at 45.67 it writes 457 to P7.10.
    void knobWritesTheSetpoint() {
        Fixture f(kPidMode);
        QVERIFY(f.connectDrive());
        PidWindow* w = f.openPid();
        QVERIFY(w != nullptr);
        QTest::mousePress(w->knob(), Qt::LeftButton, {}, w->knob()->rect().center());
        QVERIFY(!w->tmrPID()->isActive());
        QTest::mouseRelease(w->knob(), Qt::LeftButton, {}, w->knob()->rect().center());
        QVERIFY(w->tmrPID()->isActive());
        // Dragged to 45.67: nothing is sent until the knob is let go.
        const qsizetype sent = writesTo(f.wire(), 0x070B).size();
        w->knob()->setSliderDown(true);
        w->knob()->setValue(4567);
        QTest::qWait(300);
        QCOMPARE(writesTo(f.wire(), 0x070B).size(), sent);
        w->knob()->setSliderDown(false);
        QTRY_COMPARE_WITH_TIMEOUT(writesTo(f.wire(), 0x070B).mid(sent), QList<int>{457}, 3000);
        QCOMPARE(f.main->driveLink().UploadWhile(0x070B, 1), 457);
        // The setpoint channel follows the write.
        QTRY_COMPARE_WITH_TIMEOUT(w->ring(0).value(w->ring(0).size() - 1), 45.7, 2000);
    }

    // RUN while a fault is present is refused; RUN, then every close is refused while the drive
    // runs; STOP, and the window closes and lets its items go.
    void closeIsRefusedWhileRunning() {
        Fixture f(kPidMode + QStringList{"--set", "P7.10=30.0", "--set", "P9.26=20.0"});
        QVERIFY(f.connectDrive());
        PidWindow* w = f.openPid();
        QVERIFY(w != nullptr);

        w->button(QStringLiteral("cmdRun"))->click();
        QCOMPARE(writesTo(f.wire(), 0x091C), QList<int>{1});
        QVERIFY(
            QTest::qWaitFor([&] { return !f.main->panel(2)->text().contains(QLatin1String("STOP")); }, 5000));
        // The feedback follows the setpoint while the drive runs.
        QTRY_VERIFY_WITH_TIMEOUT(w->ring(1).value(w->ring(1).size() - 1) > 15.0, 10000);

        f.prompter.clear();
        f.prompter.answer(PromptAnswer::Ok);
        w->button(QStringLiteral("cmdClose"))->click();
        QCOMPARE(f.prompter.titles(), QStringList({QStringLiteral(" Unsaved Data May Exist"),
                                                   QStringLiteral("Drive Must Be Stopped!")}));
        QCOMPARE(
            f.prompter.prompts().constFirst().text,
            QStringLiteral("Any information collected by this trend will be lost.\rEnsure any needed data "
                           "has been saved before closing."));
        QCOMPARE(f.prompter.prompts().constLast().text,
                 QStringLiteral("Drive must be stopped before exiting PID Tuning."));
        QCOMPARE(pidWindow(*f.main), w);
        // The close box is refused alike.
        f.prompter.clear();
        w->parentWidget()->close();
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Drive Must Be Stopped!")});
        QCOMPARE(pidWindow(*f.main), w);

        w->button(QStringLiteral("cmdStop"))->click();
        QCOMPARE(writesTo(f.wire(), 0x091C), QList<int>({1, 0}));
        QVERIFY(
            QTest::qWaitFor([&] { return f.main->panel(2)->text().contains(QLatin1String("STOP")); }, 15000));
        // Cancel keeps the window.
        f.prompter.clear();
        f.prompter.answer(PromptAnswer::Cancel);
        w->button(QStringLiteral("cmdClose"))->click();
        QCOMPARE(pidWindow(*f.main), w);
        f.prompter.clear();
        f.prompter.answer(PromptAnswer::Ok);
        QPointer<PidWindow> gone(w);
        w->button(QStringLiteral("cmdClose"))->click();
        QVERIFY(QTest::qWaitFor([&] { return gone.isNull(); }, 2000));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral(" Unsaved Data May Exist")});
    }

    // A lost link closes the window without the stopped check.
    void lostLinkClosesTheWindow() {
        Fixture f(kPidMode);
        QVERIFY(f.connectDrive());
        PidWindow* w = f.openPid();
        QVERIFY(w != nullptr);
        w->button(QStringLiteral("cmdRun"))->click();
        QVERIFY(
            QTest::qWaitFor([&] { return !f.main->panel(2)->text().contains(QLatin1String("STOP")); }, 5000));
        QPointer<PidWindow> gone(w);
        QVERIFY(f.sim.command(QStringLiteral("silent on")));
        QVERIFY(QTest::qWaitFor([&] { return gone.isNull(); }, 15000));
        QVERIFY(!f.prompter.titles().contains(QStringLiteral("Drive Must Be Stopped!")));
    }
};

QTEST_MAIN(TstPid)
#include "tst_pid.moc"
