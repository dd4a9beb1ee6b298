// Auto-detect through its window: the order and texts of the trials, a drive found and left
// connected with the settings that worked, Cancel and Close reaching into a running scan, refused
// ports, and the end of the node addresses. The drive is vqsim on a pseudo-terminal.
//
// A pseudo-terminal has no wire, so speed and framing cannot keep a drive from answering there.
// Where a test needs that, the control talks through a Wire: a real pseudo-terminal whose far end
// listens at fixed settings, as a drive on a cable does.
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/AutoDetectWindow.h"
#include "link/DriveLink.h"
#include "link/ModbusControl.h"
#include "link/PeerProcess.h"
#include "link/QtSerialTransport.h"
#include "link/ScriptedLink.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestCatalogue;
using velmont::test::TestFolder;

namespace {

// A cable to a drive that listens at fixed settings: a request sent at other settings reaches
// the drive as garbled characters, which it drops, so it is never answered.
class Wire final : public link::SerialTransport {
public:
    explicit Wire(const link::LineSettings& driveSettings) : drive_(driveSettings) {
        connect(&port_, &SerialTransport::readyRead, this, &SerialTransport::readyRead);
        connect(&port_, &SerialTransport::transmitterEmpty, this, &SerialTransport::transmitterEmpty);
        connect(&port_, &SerialTransport::readFailed, this, &SerialTransport::readFailed);
        connect(&port_, &SerialTransport::writeFailed, this, &SerialTransport::writeFailed);
    }

    int sent = 0;  // requests the control wrote
    int heard = 0; // of those, the ones the drive could read

    bool open(const QString& device, const link::LineSettings& settings, QString* reason) override {
        line_ = settings;
        return port_.open(device, settings, reason);
    }
    void close() override { port_.close(); }
    bool isOpen() const override { return port_.isOpen(); }
    bool applySettings(const link::LineSettings& settings) override {
        line_ = settings;
        return port_.applySettings(settings);
    }
    bool write(const QByteArray& bytes) override {
        ++sent;
        if (line_ != drive_) {
            return true;
        }
        ++heard;
        return port_.write(bytes);
    }
    QByteArray readAll() override { return port_.readAll(); }
    void discardInput() override { port_.discardInput(); }
    bool setRequestToSend(bool raised) override { return port_.setRequestToSend(raised); }

private:
    link::QtSerialTransport port_;
    link::LineSettings drive_;
    link::LineSettings line_;
};

link::LineSettings lineSettings(const QString& text) {
    const std::optional<link::LineSettings> settings = link::parseLineSettings(text);
    return settings ? *settings : link::LineSettings{};
}

// vqsim as a VQ2 model 05, rev 1.07; the pseudo-terminal's path, or empty.
QString startDrive(test::PeerProcess& sim, const QString& mode, int node) {
    const QStringList arguments = {
        QStringLiteral("--series"), QStringLiteral("02"),  QStringLiteral("--model"), QStringLiteral("05"),
        QStringLiteral("--rev"),    QStringLiteral("107"), QStringLiteral("--mode"),  mode,
        QStringLiteral("--node"),   QString::number(node)};
    return sim.startDrive(QStringLiteral(VQSIM_PROGRAM), arguments);
}

QStringList lines(const AutoDetectWindow& window) {
    QStringList result;
    for (int i = 0; i < window.lstStatus()->count(); ++i) {
        result << window.lstStatus()->item(i)->text();
    }
    return result;
}

// The log of a scan that made the first n trials.
QStringList tryingLines(int n) {
    QStringList result;
    for (int i = 0; i < n; ++i) {
        result << QStringLiteral("Trying ") + detectTrial(i).text();
    }
    return result;
}

struct Fixture {
    Fixture() {
        TestCatalogue::writeSmall(folder.cataloguePath(), false);
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([] {});
        installAutoDetectWindow(*main, ctx);
    }
    ~Fixture() {
        while (QApplication::overrideCursor() != nullptr) {
            QApplication::restoreOverrideCursor();
        }
    }

    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;

    // The window of the main window, as Drive > Auto Detect opens it; position 0 of the main
    // control's port table is the given device.
    // The installation's port table puts a device behind Com 1, as the scan reads it.
    void mapComOne(const QString& device) { TestCatalogue::mapPort(folder.cataloguePath(), 1, device); }

    AutoDetectWindow& fromMenu(const QString& device) {
        mapComOne(device);
        main->menuEntry(QStringLiteral("mnuAutoDetect"))->trigger();
        auto* window = main->mdiArea()->findChild<AutoDetectWindow*>(QStringLiteral("frmAutoDetect"));
        Q_ASSERT(window != nullptr);
        return *window;
    }

    // A window of its own on a control over the given line, Com 1 being the given device.
    struct Rig {
        std::unique_ptr<link::ModbusControl> control;
        std::unique_ptr<AutoDetectWindow> window;
    };
    Rig over(std::unique_ptr<link::SerialTransport> line, const QString& device) {
        Rig rig;
        mapComOne(device);
        link::PortMap ports;
        ports.setDevice(0, device);
        rig.control = std::make_unique<link::ModbusControl>(std::move(line), ports);
        auto* driveLink = new DriveLink(ctx, *rig.control); // owned by the control
        rig.window = std::make_unique<AutoDetectWindow>(ctx, *driveLink);
        return rig;
    }
};

// Chooses Com 1, shortens each trial's time-out and clicks Detect; the scan runs inside the
// click. Returns how long it took in milliseconds.
qint64 detect(AutoDetectWindow& window, int trialTimeOutMs) {
    window.cmbPort()->setCurrentIndex(0);
    window.setTrialTimeOut(trialTimeOutMs);
    QElapsedTimer clock;
    clock.start();
    window.cmdTryComPort()->click();
    return clock.elapsed();
}

// Runs once when the log reaches the given number of lines (a trial has just started).
void whenLogReaches(AutoDetectWindow& window, int count, std::function<void()> action) {
    auto* model = window.lstStatus()->model();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(model, &QAbstractItemModel::rowsInserted, model,
                                   [model, count, connection, action = std::move(action)] {
                                       if (model->rowCount() == count) {
                                           QObject::disconnect(*connection);
                                           action();
                                       }
                                   });
}

// An action that runs once, 100 ms after it is armed: armed as a trial starts, it runs while the
// trial waits for its reply.
class Later {
public:
    explicit Later(const std::function<void()>& action) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, action);
    }
    void arm() { timer_.start(100); }

private:
    QTimer timer_;
};

} // namespace

class TstAutoDetect : public QObject {
    Q_OBJECT
private slots:
    // A command name that nothing answers to is a fault of its caller.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("unknown command"))); }

    void trialOrderAndTexts();
    void opensFromMenuAndToolbar();
    void everyTrialLineIsShownWhole();
    void findsTheDrive_data();
    void findsTheDrive();
    void cancelStopsTheScan_data();
    void cancelStopsTheScan();
    void closeStopsTheScanAndUnloads_data();
    void closeStopsTheScanAndUnloads();
    void refusedPort_data();
    void refusedPort();
    void detectWithoutAPort();
    void endsAfterTheLastNodeAddress();
};

void TstAutoDetect::trialOrderAndTexts() {
    // One node address: twelve ASCII trials, then twelve RTU trials, 4800 to 38400 baud.
    const QStringList node1 = {
        "Node Address 1 - ASCII Mode - 4800,N,7,2",  "Node Address 1 - ASCII Mode - 4800,E,7,1",
        "Node Address 1 - ASCII Mode - 4800,O,7,1",  "Node Address 1 - ASCII Mode - 9600,N,7,2",
        "Node Address 1 - ASCII Mode - 9600,E,7,1",  "Node Address 1 - ASCII Mode - 9600,O,7,1",
        "Node Address 1 - ASCII Mode - 19200,N,7,2", "Node Address 1 - ASCII Mode - 19200,E,7,1",
        "Node Address 1 - ASCII Mode - 19200,O,7,1", "Node Address 1 - ASCII Mode - 38400,N,7,2",
        "Node Address 1 - ASCII Mode - 38400,E,7,1", "Node Address 1 - ASCII Mode - 38400,O,7,1",
        "Node Address 1 - RTU Mode - 4800,N,8,2",    "Node Address 1 - RTU Mode - 4800,E,8,1",
        "Node Address 1 - RTU Mode - 4800,O,8,1",    "Node Address 1 - RTU Mode - 9600,N,8,2",
        "Node Address 1 - RTU Mode - 9600,E,8,1",    "Node Address 1 - RTU Mode - 9600,O,8,1",
        "Node Address 1 - RTU Mode - 19200,N,8,2",   "Node Address 1 - RTU Mode - 19200,E,8,1",
        "Node Address 1 - RTU Mode - 19200,O,8,1",   "Node Address 1 - RTU Mode - 38400,N,8,2",
        "Node Address 1 - RTU Mode - 38400,E,8,1",   "Node Address 1 - RTU Mode - 38400,O,8,1",
    };
    QStringList made;
    for (int i = 0; i < 24; ++i) {
        const DetectTrial trial = detectTrial(i);
        made << trial.text();
        QCOMPARE(trial.plcMode, i < 12 ? 1 : 0);
        // Every setting is one the control accepts.
        QVERIFY2(link::parseLineSettings(trial.settings).has_value(), qPrintable(trial.settings));
    }
    QCOMPARE(made, node1);
    QCOMPARE(detectTrial(18).text(), QStringLiteral("Node Address 1 - RTU Mode - 19200,N,8,2"));
    // The next node address starts over with ASCII at 4800 baud.
    QCOMPARE(detectTrial(24).text(), QStringLiteral("Node Address 2 - ASCII Mode - 4800,N,7,2"));
    QCOMPARE(detectTrial(24 * 100 + 15).text(), QStringLiteral("Node Address 101 - RTU Mode - 9600,N,8,2"));
    // The scan ends with the last address the control accepts.
    QCOMPARE(kDetectTrialCount, 247 * 24);
    QCOMPARE(detectTrial(kDetectTrialCount - 1).text(),
             QStringLiteral("Node Address 247 - RTU Mode - 38400,O,8,1"));
}

// The longest lines a scan writes fit the window as it opens, without a scroll to read them.
void TstAutoDetect::everyTrialLineIsShownWhole() {
    Fixture f;
    f.main->show();
    AutoDetectWindow& window = showAutoDetectWindow(*f.main, f.ctx);
    QApplication::processEvents();
    const QString longest = QStringLiteral("Trying ") + detectTrial(kDetectTrialsPerNode * 247 - 13).text();
    QCOMPARE(longest, QStringLiteral("Trying Node Address 247 - ASCII Mode - 38400,O,7,1"));
    window.lstStatus()->addItem(longest);
    QVERIFY2(window.lstStatus()->viewport()->width() >=
                 window.lstStatus()->fontMetrics().horizontalAdvance(longest),
             qPrintable(QString::number(window.lstStatus()->viewport()->width())));
    window.lblState()->setText(QStringLiteral("Connection established to ") + longest.mid(7));
    QApplication::processEvents();
    QVERIFY(window.lblState()->wordWrap());
    QVERIFY(window.lblState()->height() >= window.lblState()->heightForWidth(window.lblState()->width()));
}

void TstAutoDetect::opensFromMenuAndToolbar() {
    Fixture f;
    f.main->menuEntry(QStringLiteral("mnuAutoDetect"))->trigger();
    QMdiArea* area = f.main->mdiArea();
    const QList<AutoDetectWindow*> made = area->findChildren<AutoDetectWindow*>();
    QCOMPARE(made.size(), 1);
    AutoDetectWindow* window = made.first();
    auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    QVERIFY(frame != nullptr);
    QVERIFY(!frame->isHidden());
    QCOMPARE(window->windowTitle(), QStringLiteral("  Auto-Detect Drive"));
    QCOMPARE(frame->windowTitle(), QStringLiteral("  Auto-Detect Drive"));
    QVERIFY(!(frame->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint));

    QComboBox* ports = window->cmbPort();
    QCOMPARE(ports->count(), 256);
    QCOMPARE(ports->itemText(0), QStringLiteral("Com1"));
    QCOMPARE(ports->itemText(9), QStringLiteral("Com10"));
    QCOMPARE(ports->itemText(255), QStringLiteral("Com256"));
    QCOMPARE(ports->currentIndex(), -1);
    QCOMPARE(ports->placeholderText(), QStringLiteral("Select Port"));
    QCOMPARE(window->cmdTryComPort()->text(), QStringLiteral("Detect"));
    QCOMPARE(window->cmdCancel()->text(), QStringLiteral("Cancel"));
    QCOMPARE(window->cmdClose()->text(), QStringLiteral("Close"));
    QCOMPARE(window->lstStatus()->count(), 0);
    // The device behind the chosen entry, as the port table has it.
    ports->setCurrentIndex(2);
    QCOMPARE(ports->toolTip(), f.main->mod1().portMap().devicePath(2));

    // The toolbar button and a second menu click bring up the same window, not another.
    frame->hide();
    f.main->tbrMain_ButtonClick(11);
    QVERIFY(!frame->isHidden());
    f.main->runCommand(QStringLiteral("mnuAutoDetect"));
    QCOMPARE(area->findChildren<AutoDetectWindow*>().size(), 1);
    QCOMPARE(&showAutoDetectWindow(*f.main, f.ctx), window);
    // Hidden and shown again without a Close, it keeps what the user chose.
    QCOMPARE(ports->currentIndex(), 2);
}

void TstAutoDetect::findsTheDrive_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("node");
    QTest::addColumn<QString>("wire"); // the drive's line settings; empty: straight on the pty
    QTest::addColumn<int>("trial");    // the one that finds it, counted from 1
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("panel"); // the main window's connection panel afterwards
    // A drive in RTU at 19200,N,8,2: every ASCII trial fails on it, and the RTU trials at other
    // speeds and framings do not reach it.
    QTest::newRow("RTU 19200,N,8,2 at node 1")
        << "rtu" << 1 << "19200,N,8,2" << 19 << "Node Address 1 - RTU Mode - 19200,N,8,2"
        << "Node 1 - RTU Mode - 19200,N,8,2 ";
    QTest::newRow("RTU 9600,E,8,1 at node 2")
        << "rtu" << 2 << "9600,E,8,1" << 24 + 17 << "Node Address 2 - RTU Mode - 9600,E,8,1"
        << "Node 2 - RTU Mode - 9600,E,8,1 ";
    // Without a wire only the mode and the node address can fail a trial.
    QTest::newRow("RTU on a bare pty") << "rtu" << 1 << "" << 13 << "Node Address 1 - RTU Mode - 4800,N,8,2"
                                       << "Node 1 - RTU Mode - 4800,N,8,2 ";
    QTest::newRow("ASCII on a bare pty")
        << "ascii" << 1 << "" << 1 << "Node Address 1 - ASCII Mode - 4800,N,7,2"
        << "Node 1 - ASCII Mode - 4800,N,7,2 ";
}

void TstAutoDetect::findsTheDrive() {
    QFETCH(QString, mode);
    QFETCH(int, node);
    QFETCH(QString, wire);
    QFETCH(int, trial);
    QFETCH(QString, found);
    QFETCH(QString, panel);
    test::PeerProcess sim;
    const QString device = startDrive(sim, mode, node);
    QVERIFY(!device.isEmpty());
    Fixture f;
    Fixture::Rig rig;
    Wire* line = nullptr;
    AutoDetectWindow* window = nullptr;
    link::ModbusControl* control = nullptr;
    if (wire.isEmpty()) {
        window = &f.fromMenu(device);
        control = &f.main->mod1();
    } else {
        auto made = std::make_unique<Wire>(lineSettings(wire));
        line = made.get();
        rig = f.over(std::move(made), device);
        window = rig.window.get();
        control = rig.control.get();
    }

    // Short enough to keep the failed trials quick, long enough for vqsim on a loaded machine.
    const int timeOutMs = 200;
    const qint64 elapsed = detect(*window, timeOutMs);
    qInfo("found at trial %d after %lld ms: %.1f ms per failed trial with a %d ms time-out", trial, elapsed,
          trial > 1 ? double(elapsed) / (trial - 1) : 0.0, timeOutMs);

    QCOMPARE(lines(*window), tryingLines(trial) << found + " - Succeeded");
    QCOMPARE(lines(*window).at(trial - 1), "Trying " + found);
    QCOMPARE(window->lblState()->text(), "Connection established to " + found);
    QCOMPARE(f.main->panel(4)->text(), panel);
    QVERIFY(f.prompter.prompts().isEmpty());
    // Left open with the settings that worked.
    QVERIFY(control->PortOpen());
    QCOMPARE(control->NodeAddr(), node);
    QCOMPARE(control->PLCMode(), mode == "rtu" ? 0 : 1);
    QCOMPARE(control->Settings(), found.section(" - ", 2));
    QVERIFY(f.main->tmrMain()->isActive());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(window->cmdTryComPort()->isEnabled());
    if (line != nullptr) {
        // Only the trials at the drive's own settings reached it, one per node address.
        QCOMPARE(line->sent, trial);
        QCOMPARE(line->heard, node);
    }
    // The link works: the drive's identity reads back through the open port.
    control->setDataQty(2);
    control->setDataAddr(DriveLink::kIdentity);
    control->setAction(1);
    QVERIFY(Pacer().waitUntil([control] { return !control->Busy(); }, 3.0));
    QCOMPARE(control->Status(), 0);
    QCOMPARE(control->Data(0), qint16(2));
    QCOMPARE(control->Data(1), qint16(5));
    if (wire.isEmpty()) {
        // The main window's next poll takes the drive as connected (at the time-out the program
        // itself uses, not the test's short one).
        control->setMsgTimeOut(AutoDetectWindow::kTrialTimeOutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!f.main->menuEntry(QStringLiteral("mnuAutoDetect"))->isEnabled(), 5000);
        QVERIFY2(f.prompter.prompts().isEmpty(), qPrintable(f.prompter.titles().join(", ")));
        QCOMPARE(f.main->panel(2)->text().left(20), QStringLiteral("Drive Status - STOP,"));
        QVERIFY(f.main->menuEntry(QStringLiteral("mnuDisconnect"))->isEnabled());
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("2"));
        QCOMPARE(f.main->driveLink().OpcLinkActive(), QStringLiteral("False"));
    }
}

void TstAutoDetect::cancelStopsTheScan_data() {
    QTest::addColumn<bool>("insideTrial");
    QTest::addColumn<int>("timeOutMs");
    QTest::addColumn<int>("trials");       // made before the scan stops
    QTest::addColumn<bool>("programEnds"); // the main window's command instead of the button
    // A click while the first trial waits out its full time-out ends that wait.
    QTest::newRow("inside a trial") << true << 3000 << 1 << false;
    // A click that arrives with a trial's result stops the scan before the next trial.
    QTest::newRow("as a trial ends") << false << 100 << 3 << false;
    // The program ending during a scan.
    QTest::newRow("program ends inside a trial") << true << 3000 << 2 << true;
}

void TstAutoDetect::cancelStopsTheScan() {
    QFETCH(bool, insideTrial);
    QFETCH(int, timeOutMs);
    QFETCH(int, trials);
    QFETCH(bool, programEnds);
    // The drive is at node 200: nothing answers the first node addresses.
    test::PeerProcess sim;
    const QString device = startDrive(sim, QStringLiteral("rtu"), 200);
    QVERIFY(!device.isEmpty());
    Fixture f;
    AutoDetectWindow& window = f.fromMenu(device);
    link::ModbusControl& control = f.main->mod1();
    QElapsedTimer sinceClick;
    bool duringTrial = false;
    bool pollStopped = false;
    bool detectDisabled = false;
    bool busyPointer = false;
    const auto cancel = [&] {
        duringTrial = control.Busy();
        pollStopped = !f.main->tmrMain()->isActive();
        detectDisabled = !window.cmdTryComPort()->isEnabled();
        busyPointer = QApplication::overrideCursor() != nullptr &&
                      QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        sinceClick.start();
        if (programEnds) {
            f.main->runCommand(QStringLiteral("cancelAutoDetect"));
        } else {
            window.cmdCancel()->click();
        }
    };
    int done = 0;
    Later later(cancel);
    if (insideTrial) {
        whenLogReaches(window, trials, [&later] { later.arm(); });
    } else {
        connect(&control, &link::ModbusControl::Done, &window, [&] {
            if (++done == trials) {
                cancel();
            }
        });
    }
    const qint64 elapsed = detect(window, timeOutMs);
    const qint64 afterClick = sinceClick.isValid() ? sinceClick.elapsed() : -1;

    QVERIFY(afterClick >= 0);
    QCOMPARE(duringTrial, insideTrial);
    QVERIFY(pollStopped);
    QVERIFY(detectDisabled);
    QVERIFY(busyPointer);
    QCOMPARE(lines(window), tryingLines(trials));
    if (insideTrial) {
        // The trial's wait ended at the click, not at its time-out.
        QVERIFY2(elapsed < trials * timeOutMs, qPrintable(QString::number(elapsed)));
    }
    QVERIFY2(afterClick < 500, qPrintable(QString::number(afterClick)));
    QVERIFY(!control.PortOpen());
    QVERIFY(f.main->tmrMain()->isActive());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(window.cmdTryComPort()->isEnabled());
    QVERIFY(f.prompter.prompts().isEmpty());
    QCOMPARE(window.lblState()->text(), tryingLines(trials).constLast());
}

void TstAutoDetect::closeStopsTheScanAndUnloads_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Close button") << false;
    QTest::newRow("the frame's close box") << true;
}

void TstAutoDetect::closeStopsTheScanAndUnloads() {
    QFETCH(bool, closeBox);
    test::PeerProcess sim;
    const QString device = startDrive(sim, QStringLiteral("rtu"), 200);
    QVERIFY(!device.isEmpty());
    Fixture f;
    AutoDetectWindow& window = f.fromMenu(device);
    auto* frame = qobject_cast<QMdiSubWindow*>(window.parentWidget());
    QVERIFY(frame != nullptr);
    Later later([&] {
        if (closeBox) {
            frame->close();
        } else {
            window.cmdClose()->click();
        }
    });
    whenLogReaches(window, 1, [&later] { later.arm(); });
    const qint64 elapsed = detect(window, 3000);

    QVERIFY2(elapsed < 1500, qPrintable(QString::number(elapsed)));
    QVERIFY(frame->isHidden());
    QVERIFY(!f.main->mod1().PortOpen());
    QVERIFY(f.main->tmrMain()->isActive());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(f.prompter.prompts().isEmpty());

    // Opened again it starts afresh, as a newly loaded window.
    f.main->runCommand(QStringLiteral("mnuAutoDetect"));
    QVERIFY(!frame->isHidden());
    QVERIFY(!window.isHidden());
    QCOMPARE(f.main->mdiArea()->findChildren<AutoDetectWindow*>().size(), 1);
    QCOMPARE(window.cmbPort()->currentIndex(), -1);
    QCOMPARE(window.cmbPort()->count(), 256);
    QCOMPARE(window.lstStatus()->count(), 0);
    QCOMPARE(window.lblState()->text(), QString());
    QVERIFY(window.cmdTryComPort()->isEnabled());
}

void TstAutoDetect::refusedPort_data() {
    QTest::addColumn<bool>("held");
    QTest::newRow("missing device") << false;
    QTest::newRow("held by another program") << true;
}

void TstAutoDetect::refusedPort() {
    QFETCH(bool, held);
    test::PeerProcess sim;
    link::ModbusControl holder;
    QString device = QStringLiteral("/dev/velmont-no-such-port");
    if (held) {
        device = startDrive(sim, QStringLiteral("rtu"), 1);
        QVERIFY(!device.isEmpty());
        link::PortMap ports;
        ports.setDevice(0, device);
        holder.setPortMap(ports);
        holder.setPortOpen(true);
    }
    Fixture f;
    AutoDetectWindow& window = f.fromMenu(device);
    const qint64 elapsed = detect(window, 3000);

    QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
    QCOMPARE(f.prompter.prompts().size(), 1);
    const Prompt& shown = f.prompter.prompts().first();
    QCOMPARE(shown.title, QStringLiteral("Com Error"));
    QCOMPARE(shown.text,
             QStringLiteral("Selected Com port does not exist or is in use by another application."));
    QCOMPARE(shown.icon, PromptIcon::Critical);
    // The port failed before the first trial could ask anything.
    QCOMPARE(lines(window), QStringList());
    QVERIFY(!f.main->mod1().PortOpen());
    QVERIFY(f.main->tmrMain()->isActive());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(window.cmdTryComPort()->isEnabled());
    if (held) {
        QVERIFY(holder.PortOpen());
    }
}

void TstAutoDetect::detectWithoutAPort() {
    Fixture f;
    f.main->show();
    f.main->menuEntry(QStringLiteral("mnuAutoDetect"))->trigger();
    auto* window = f.main->mdiArea()->findChild<AutoDetectWindow*>(QStringLiteral("frmAutoDetect"));
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(f.main.get()));
    window->cmdClose()->setFocus();
    window->cmdTryComPort()->click();

    QCOMPARE(f.prompter.prompts().size(), 1);
    const Prompt& shown = f.prompter.prompts().first();
    QCOMPARE(shown.title, QStringLiteral("Information Needed."));
    QCOMPARE(shown.text, QStringLiteral("Please select a com port from the drop down box."));
    QCOMPARE(shown.icon, PromptIcon::Exclamation);
    QVERIFY(window->cmbPort()->hasFocus());
    QVERIFY(!f.main->mod1().PortOpen());
    QVERIFY(f.main->tmrMain()->isActive());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QCOMPARE(window->lstStatus()->count(), 0);
}

void TstAutoDetect::endsAfterTheLastNodeAddress() {
    // A line on which nothing ever answers.
    Fixture f;
    auto made = std::make_unique<test::ScriptedLink>();
    test::ScriptedLink& line = *made;
    line.hasRts = false;
    Fixture::Rig rig = f.over(std::move(made), QStringLiteral("/dev/ttyUSB0"));
    AutoDetectWindow& window = *rig.window;
    const qint64 elapsed = detect(window, 1);
    qInfo("%d trials with a 1 ms time-out in %lld ms: %.2f ms per trial", kDetectTrialCount, elapsed,
          double(elapsed) / kDetectTrialCount);

    const QStringList log = lines(window);
    QCOMPARE(log.size(), kDetectTrialCount);
    QCOMPARE(log.first(), QStringLiteral("Trying Node Address 1 - ASCII Mode - 4800,N,7,2"));
    QCOMPARE(log.last(), QStringLiteral("Trying Node Address 247 - RTU Mode - 38400,O,8,1"));
    // One proving read of P0.00 per trial, the first in ASCII to node 1, the last in RTU to 247.
    QCOMPARE(line.written.size(), kDetectTrialCount);
    QCOMPARE(line.openedDevices.size(), kDetectTrialCount);
    QCOMPARE(line.written.first(), QByteArray(":010300000001FB\r\n"));
    QCOMPARE(line.written.last().size(), 8);
    QCOMPARE(line.written.last().left(6), QByteArray::fromHex("F70300000001"));
    QCOMPARE(link::formatLineSettings(line.openedSettings), QStringLiteral("38400,O,8,1"));

    QCOMPARE(f.prompter.prompts().size(), 1);
    const Prompt& shown = f.prompter.prompts().first();
    QCOMPARE(shown.title, QStringLiteral("Drive Not Found."));
    QCOMPARE(shown.text, QStringLiteral("Drive not found. Please check your settings."));
    QCOMPARE(shown.icon, PromptIcon::Exclamation);
    QCOMPARE(window.lblState()->text(), QStringLiteral("No drive answered at node addresses 1 to 247."));
    QVERIFY(!rig.control->PortOpen());
    QVERIFY(!line.isOpen());
    QCOMPARE(rig.control->NodeAddr(), 247);
    QVERIFY(f.main->tmrMain()->isActive());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    QVERIFY(window.cmdTryComPort()->isEnabled());
}

QTEST_MAIN(TstAutoDetect)
#include "tst_autodetect.moc"
