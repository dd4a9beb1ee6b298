// Connecting through the connection window, and the status poll of the main window, against
// vqsim on a pseudo-terminal and pymodbus peers: the lists and the port table, the protocol
// table, every refusal of Connect with its message, Disconnect and Close; then the poll's panel
// texts as the drive runs, stops and turns, the menus and buttons per link state, and a drive
// that goes away.
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/ConfigDocument.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/ModbusControl.h"
#include "link/PeerProcess.h"
#include "link/PortMap.h"
#include "link/QtSerialTransport.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// Short enough to keep the tests quick, long enough for a loaded machine.
constexpr int kTimeOutMs = 300;

const QString kStopForward = QStringLiteral("Drive Status - STOP, FWD     ");

// vqsim with the given options; the pseudo-terminal's path, or empty.
QString startDrive(test::PeerProcess& sim, const QStringList& options) {
    return sim.startDrive(QStringLiteral(VQSIM_PROGRAM), options);
}

QStringList vq2(const QString& mode = QStringLiteral("rtu")) {
    return {
        QStringLiteral("--series"), QStringLiteral("02"),  QStringLiteral("--model"), QStringLiteral("05"),
        QStringLiteral("--rev"),    QStringLiteral("107"), QStringLiteral("--mode"),  mode};
}

// A pymodbus script on one end of a socat pair; the other end is where the program connects.
struct PythonPeer {
    test::PtyPair pair;
    test::PeerProcess peer;

    QString start(const QString& script, const QStringList& arguments) {
        QString reason;
        if (!pair.start(&reason)) {
            qWarning("%s", qPrintable(reason));
            return {};
        }
        if (!peer.start(test::pythonProgram(),
                        QStringList{script, QStringLiteral("--device"), pair.endB()} + arguments, &reason)) {
            qWarning("%s", qPrintable(reason));
            return {};
        }
        if (peer.waitForLine(QStringLiteral("ready"), 20000).isEmpty()) {
            qWarning("the pymodbus peer did not come up: %s", qPrintable(peer.errorOutput()));
            return {};
        }
        return pair.endA();
    }
    ~PythonPeer() {
        peer.stop();
        pair.stop();
    }
};

// Puts devices behind ports in a catalogue's port table.
bool mapPorts(const QString& catalogue, const QMap<int, QString>& ports) {
    const QString name = QStringLiteral("tst-connect-ports");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogue);
        ok = db.open();
        for (auto it = ports.cbegin(); ok && it != ports.cend(); ++it) {
            QSqlQuery insert(db);
            ok = insert.prepare(QStringLiteral("INSERT INTO tblComPorts (Port, Device) VALUES (?, ?)"));
            insert.addBindValue(it.key());
            insert.addBindValue(it.value());
            ok = ok && insert.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The program with the shipped catalogue, its port table as given ("Com n" -> device), and the
// connection window routed from the Drive menu.
struct Fixture {
    explicit Fixture(const QMap<int, QString>& ports = {}, CommSettingsWindow::DeviceBrowser browser = {}) {
        const QString catalogue = folder.cataloguePath();
        if (!QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) ||
            !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner) ||
            !mapPorts(catalogue, ports)) {
            qFatal("cannot prepare the test catalogue");
        }
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([] {});
        installConnectionWindow(*main, ctx, std::move(browser));
        // The online tools come with their own parts; stand-ins make their entries available,
        // so that what is seen here is how they follow the link.
        for (const char* name : {"mnuTrend", "mnuKeypad", "mnuPID"}) {
            main->setCommand(QString::fromLatin1(name), [] {});
        }
    }

    // With productionTimings the window keeps the program's own 3000 ms time-out.
    CommSettingsWindow& open(bool productionTimings = false) {
        main->runCommand(QStringLiteral("mnuConnect"));
        CommSettingsWindow* window = connectionWindow(*main);
        if (window == nullptr) {
            qFatal("Drive > Connect showed no connection window");
        }
        if (!productionTimings) {
            window->setProvingTimeOut(kTimeOutMs);
        }
        return *window;
    }

    int logLinesWith(const QString& text) const {
        int count = 0;
        for (const QString& line : folder.logLines()) {
            count += line.contains(text) ? 1 : 0;
        }
        return count;
    }

    // Chooses the entries as a user would, then presses Connect. At the first message the
    // poll timer's state and the port's are noted.
    void connectWith(CommSettingsWindow& window, int com, const QString& address, int protocol = 3,
                     const QString& speed = QStringLiteral("19200")) {
        choose(window.cmbPort(), com - 1);
        choose(window.cmbSpeed(), window.cmbSpeed()->findText(speed));
        choose(window.cmbProtocol(), protocol);
        window.txtAddress()->setText(address);
        noteAtPrompt();
        window.findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    }

    void noteAtPrompt() {
        pollTimerAtPrompt.reset();
        portOpenAtPrompt.reset();
        prompter.onNextPrompt([this](const Prompt&) {
            pollTimerAtPrompt = main->tmrMain()->isActive();
            portOpenAtPrompt = main->mod1().PortOpen();
        });
    }

    static void choose(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // Waits for the next tick of the poll timer to finish; the drive status panel it left.
    QString nextTick(int timeoutMs = 6000) {
        QSignalSpy tick(main->tmrMain(), SIGNAL(timeout()));
        return tick.wait(timeoutMs) ? main->panel(2)->text() : QStringLiteral("(no tick)");
    }

    // The drive status texts of the following ticks, each once, up to and including `last`.
    QStringList ticksUntil(const QString& last, int maxTicks = 8) {
        QStringList seen;
        for (int i = 0; i < maxTicks && (seen.isEmpty() || seen.last() != last); ++i) {
            const QString text = nextTick();
            if (seen.isEmpty() || seen.last() != text) {
                seen << text;
            }
        }
        return seen;
    }

    QAction* button(int index) const {
        for (const MainWindow::ToolbarButton& b : main->toolbarButtons()) {
            if (b.index == index) {
                return b.action;
            }
        }
        return nullptr;
    }

    // Which commands of the frame are enabled, as "name=0/1", for a readable comparison.
    QStringList linkCommands() const {
        QStringList state;
        for (const char* name : {"mnuAutoDetect", "mnuConnect", "mnuDisconnect", "mnuUpload", "mnuDownload",
                                 "mnuTrend", "mnuKeypad", "mnuPID"}) {
            state << QStringLiteral("%1=%2")
                         .arg(QLatin1String(name))
                         .arg(main->menuEntry(QString::fromLatin1(name))->isEnabled() ? 1 : 0);
        }
        for (const int index : {11, 12, 13, 15, 16, 5}) {
            state << QStringLiteral("button%1=%2").arg(index).arg(button(index)->isEnabled() ? 1 : 0);
        }
        return state;
    }

    static QStringList expectedCommands(bool up, bool pid) {
        const int u = up ? 1 : 0;
        const int d = up ? 0 : 1;
        return {QStringLiteral("mnuAutoDetect=%1").arg(d), QStringLiteral("mnuConnect=%1").arg(d),
                QStringLiteral("mnuDisconnect=%1").arg(u), QStringLiteral("mnuUpload=%1").arg(u),
                QStringLiteral("mnuDownload=%1").arg(u),   QStringLiteral("mnuTrend=%1").arg(u),
                QStringLiteral("mnuKeypad=%1").arg(u),     QStringLiteral("mnuPID=%1").arg(pid ? 1 : 0),
                QStringLiteral("button11=%1").arg(d),      QStringLiteral("button12=%1").arg(d),
                QStringLiteral("button13=%1").arg(u),      QStringLiteral("button15=%1").arg(u),
                QStringLiteral("button16=%1").arg(u),      QStringLiteral("button5=%1").arg(u)};
    }

    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{1.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
    std::optional<bool> pollTimerAtPrompt;
    std::optional<bool> portOpenAtPrompt;
};

QStringList items(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        texts << list->itemText(i);
    }
    return texts;
}

const QStringList kProtocolTexts = {
    QStringLiteral("7 Data Bits, No Parity, 2 Stop Bits, Modbus ASCII"),
    QStringLiteral("7 Data Bits, Even Parity, 1 Stop Bit, Modbus ASCII"),
    QStringLiteral("7 Data Bits, Odd Parity, 1 Stop Bit, Modbus ASCII"),
    QStringLiteral("8 Data Bits, No Parity, 2 Stop Bits, Modbus RTU"),
    QStringLiteral("8 Data Bits, Even Parity, 1 Stop Bit, Modbus RTU"),
    QStringLiteral("8 Data Bits, Odd Parity, 1 Stop Bit, Modbus RTU"),
};

// Who answers, or fails to, a proving read that finds no drive.
enum NotFoundPeer { OtherNode, WrongMode, Refusing, DamagedReply };

} // namespace

class TstConnect : public QObject {
    Q_OBJECT

    // Drives that the connection tests share: a VQ2 at node 1 in each mode.
    test::PeerProcess rtuSim_;
    test::PeerProcess asciiSim_;
    QString rtuDevice_;
    QString asciiDevice_;
    QTemporaryDir links_;

private slots:
    // A command name that nothing answers to is a fault of its caller.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("unknown command"))); }

    void initTestCase() {
        // The RTU drive is reached through a fixed name, as the manual has a new user do.
        QVERIFY(links_.isValid());
        const QString link = links_.filePath(QStringLiteral("vqdrive"));
        QVERIFY(startDrive(rtuSim_, vq2() + QStringList{QStringLiteral("--link"), link})
                    .startsWith(QLatin1String("/dev/")));
        rtuDevice_ = link;
        asciiDevice_ = startDrive(asciiSim_, vq2(QStringLiteral("ascii")));
        QVERIFY(asciiDevice_.startsWith(QLatin1String("/dev/")));
    }

    void cleanupTestCase() {
        rtuSim_.stop();
        asciiSim_.stop();
    }

    void cleanup() { QVERIFY(QApplication::overrideCursor() == nullptr); }

    // The lists come from the catalogue with its defaults chosen; the port table decides the
    // device shown, and an unmapped port shows the built-in one.
    void opensWithTheCatalogueChoicesAndThePortTable() {
        const QString missing = QDir::tempPath() + QStringLiteral("/velmont-no-such-adapter");
        Fixture f({{1, rtuDevice_}, {256, missing}});
        CommSettingsWindow& w = f.open();

        QCOMPARE(w.windowTitle(), QStringLiteral("  Connection Settings"));
        QCOMPARE(items(w.cmbOPCVer()), QStringList{QStringLiteral("None")});
        QCOMPARE(w.cmbPort()->count(), 256);
        QCOMPARE(w.cmbPort()->itemText(0), QStringLiteral("Com 1"));
        QCOMPARE(w.cmbPort()->itemText(255), QStringLiteral("Com 256"));
        QCOMPARE(w.cmbPort()->currentIndex(), 0);
        QCOMPARE(items(w.cmbSpeed()), QStringList({"4800", "9600", "19200", "38400"}));
        QCOMPARE(w.cmbSpeed()->currentText(), QStringLiteral("19200"));
        QCOMPARE(items(w.cmbProtocol()), kProtocolTexts);
        QCOMPARE(w.cmbProtocol()->currentIndex(), 3);
        QCOMPARE(w.txtAddress()->text(), QStringLiteral("1"));
        QCOMPARE(w.lblCom()->text(), QStringLiteral("Com Port:"));
        QCOMPARE(items(w.cmbEthernet()), QStringList{QStringLiteral("Ethernet")});
        QVERIFY(w.cmbEthernet()->isHidden());
        QVERIFY(!w.cmbProtocol()->isHidden());
        // The hidden boxes mirror the chosen entries.
        QCOMPARE(w.txtPort()->text(), QStringLiteral("Com 1"));
        QCOMPARE(w.txtSpeed()->text(), QStringLiteral("19200"));
        QCOMPARE(w.txtProtocol()->text(), kProtocolTexts[3]);
        QVERIFY(w.txtPort()->isHidden() && w.txtSpeed()->isHidden() && w.txtProtocol()->isHidden());

        QCOMPARE(w.lblDevice()->text(), QStringLiteral("Device: ") + rtuDevice_);
        Fixture::choose(w.cmbPort(), 1);
        QCOMPARE(w.txtPort()->text(), QStringLiteral("Com 2"));
        QCOMPARE(w.opcDevicePrefix(), QStringLiteral("Com 2."));
        const QString builtIn = QStringLiteral("/dev/ttyUSB1");
        QCOMPARE(w.lblDevice()->text(),
                 QStringLiteral("Device: ") + builtIn +
                     (QFile::exists(builtIn) ? QString() : QStringLiteral(" (not present)")));
        Fixture::choose(w.cmbPort(), 150);
        QVERIFY(w.lblDevice()->text().startsWith(QLatin1String("Device: /dev/ttyS50")));
        Fixture::choose(w.cmbPort(), 255);
        QCOMPARE(w.lblDevice()->text(),
                 QStringLiteral("Device: ") + missing + QStringLiteral(" (not present)"));

        // No OPC server answers: the one log line of the server choice "None".
        QCOMPARE(f.folder.logLines().size(), 1);
        QVERIFY2(f.folder.logLines().first().endsWith(
                     QLatin1String(" - OPC Server Not Present, OPC, 0, No OPC route is available")),
                 qPrintable(f.folder.logLines().first()));
        QCOMPARE(f.prompter.prompts().size(), 0);
    }

    // Position in the protocol list -> mode and framing; the panel and the message name them.
    void connectsWithEachProtocol_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<bool>("ascii");
        QTest::addColumn<QString>("settings");
        QTest::newRow("ASCII 7N2") << 0 << "19200" << true << "19200,N,7,2";
        QTest::newRow("ASCII 7E1") << 1 << "4800" << true << "4800,E,7,1";
        QTest::newRow("ASCII 7O1") << 2 << "38400" << true << "38400,O,7,1";
        QTest::newRow("RTU 8N2 at 9600") << 3 << "9600" << false << "9600,N,8,2";
        QTest::newRow("RTU 8N2 at 19200") << 3 << "19200" << false << "19200,N,8,2";
        QTest::newRow("RTU 8E1") << 4 << "19200" << false << "19200,E,8,1";
        QTest::newRow("RTU 8O1") << 5 << "38400" << false << "38400,O,8,1";
    }

    void connectsWithEachProtocol() {
        QFETCH(int, position);
        QFETCH(QString, speed);
        QFETCH(bool, ascii);
        QFETCH(QString, settings);
        Fixture f({{1, rtuDevice_}, {2, asciiDevice_}});
        CommSettingsWindow& w = f.open();
        f.connectWith(w, ascii ? 2 : 1, QStringLiteral("1"), position, speed);

        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& shown = f.prompter.prompts().first();
        QCOMPARE(shown.title, QStringLiteral("Serial Connection Established"));
        QCOMPARE(shown.text,
                 QStringLiteral("Connected to Node 1 using protocol settings:\r") + kProtocolTexts[position]);
        QCOMPARE(shown.icon, PromptIcon::Information);
        QCOMPARE(f.pollTimerAtPrompt, std::optional<bool>(false));

        link::ModbusControl& mod1 = f.main->mod1();
        QVERIFY(mod1.PortOpen());
        QCOMPARE(mod1.Settings(), settings);
        QCOMPARE(mod1.PLCMode(), ascii ? 1 : 0);
        QCOMPARE(mod1.NodeAddr(), 1);
        QCOMPARE(mod1.ComPort(), ascii ? 1 : 0);
        QCOMPARE(mod1.devicePath(), ascii ? asciiDevice_ : rtuDevice_);
        QCOMPARE(f.main->panel(4)->text(),
                 QStringLiteral("Node 1 - ") +
                     (ascii ? QStringLiteral("ASCII MODE") : QStringLiteral("RTU MODE")) + QLatin1Char('-') +
                     settings + QStringLiteral("  "));
        QCOMPARE(f.main->connectionPicture()->property("connected").toBool(), true);
        QCOMPARE(f.main->driveLink().OpcLinkActive(), QStringLiteral("False"));
        QVERIFY(f.main->tmrMain()->isActive());

        w.findChild<QPushButton*>(QStringLiteral("cmdDisconnect"))->click();
        QVERIFY(!mod1.PortOpen());
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Off-Line "));
        QCOMPARE(f.main->connectionPicture()->property("connected").toBool(), false);
        QCOMPARE(f.main->driveLink().OpcLinkActive(), QStringLiteral("False"));
        QCOMPARE(f.prompter.prompts().size(), 1);
    }

    // The exact panel text of the common case, node 1 RTU at 19200 8N2.
    void panelOfTheFactorySettings() {
        Fixture f({{1, rtuDevice_}});
        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, QStringLiteral("1"));
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Node 1 - RTU MODE-19200,N,8,2  "));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Serial Connection Established")});
    }

    void refusesAnAddressThatIsNoNodeNumber_data() {
        QTest::addColumn<QString>("address");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << " ";
        QTest::newRow("letters") << "one";
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("broadcast address 0") << "0";
        QTest::newRow("above 247") << "248";
        QTest::newRow("negative") << "-1";
    }

    void refusesAnAddressThatIsNoNodeNumber() {
        QFETCH(QString, address);
        Fixture f({{1, rtuDevice_}});
        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, address);

        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& shown = f.prompter.prompts().first();
        QCOMPARE(shown.title, QStringLiteral("Information Missing Or Incorrect Format"));
        QCOMPARE(shown.text, QStringLiteral(" Please enter a node address. Address must be numeric."));
        QCOMPARE(shown.icon, PromptIcon::Exclamation);
        QCOMPARE(f.portOpenAtPrompt, std::optional<bool>(false));
        QCOMPARE(f.pollTimerAtPrompt, std::optional<bool>(false));
        QVERIFY(!f.main->mod1().PortOpen());
        QVERIFY(f.main->tmrMain()->isActive());
        // Nothing was opened: the port is free for another program.
        link::ModbusControl other;
        link::PortMap ports;
        ports.setDevice(0, rtuDevice_);
        other.setPortMap(ports);
        try {
            other.setPortOpen(true);
        } catch (const Failure& failure) {
            QFAIL(qPrintable(failure.description));
        }
    }

    // Anything but a good answer to the proving read: the message, and the port closed again.
    void driveNotFoundClosesThePortAgain_data() {
        QTest::addColumn<int>("peer");
        QTest::addColumn<int>("status");
        QTest::newRow("no drive at the node (time-out)") << int(OtherNode) << -1;
        QTest::newRow("drive in the other mode (time-out)") << int(WrongMode) << -1;
        QTest::newRow("exception reply") << int(Refusing) << 2;
        QTest::newRow("damaged reply") << int(DamagedReply) << -2;
    }

    void driveNotFoundClosesThePortAgain() {
        QFETCH(int, peer);
        QFETCH(int, status);
        PythonPeer python;
        QString device = rtuDevice_;
        QString address = QStringLiteral("1");
        if (peer == OtherNode) {
            address = QStringLiteral("2");
        } else if (peer == WrongMode) {
            device = asciiDevice_;
        } else if (peer == Refusing) {
            device = python.start(QStringLiteral(VELMONT_REFUSING_PEER_SCRIPT), {});
        } else {
            device = python.start(test::modbusPeerScript(),
                                  {QStringLiteral("--mode"), QStringLiteral("rtu"),
                                   QStringLiteral("--corrupt-register"), QStringLiteral("0")});
        }
        QVERIFY(!device.isEmpty());
        Fixture f({{1, device}});
        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, address);

        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& shown = f.prompter.prompts().first();
        QCOMPARE(shown.title, QStringLiteral("Drive Not Found."));
        QCOMPARE(shown.text, QStringLiteral("Drive not found. Please check your settings."));
        QCOMPARE(shown.icon, PromptIcon::Exclamation);
        QCOMPARE(f.main->mod1().Status(), status);
        QCOMPARE(f.portOpenAtPrompt, std::optional<bool>(true));
        QCOMPARE(f.pollTimerAtPrompt, std::optional<bool>(false));
        QVERIFY(!f.main->mod1().PortOpen());
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Off-Line "));
        QVERIFY(f.main->tmrMain()->isActive());
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
    }

    void comErrorForAMissingOrHeldPort_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("missing device") << false;
        QTest::newRow("held by another program") << true;
    }

    void comErrorForAMissingOrHeldPort() {
        QFETCH(bool, held);
        link::ModbusControl holder;
        const QString device =
            held ? rtuDevice_ : QDir::tempPath() + QStringLiteral("/velmont-no-such-adapter");
        if (held) {
            link::PortMap ports;
            ports.setDevice(0, device);
            holder.setPortMap(ports);
            holder.setPortOpen(true);
        }
        Fixture f({{1, device}});
        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, QStringLiteral("1"));

        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& shown = f.prompter.prompts().first();
        QCOMPARE(shown.title, QStringLiteral("Com Error"));
        QCOMPARE(shown.text,
                 QStringLiteral("Selected Com port does not exist or is in use by another application."));
        QCOMPARE(shown.icon, PromptIcon::Critical);
        QCOMPARE(f.pollTimerAtPrompt, std::optional<bool>(false));
        QVERIFY(!f.main->mod1().PortOpen());
        QVERIFY(f.main->tmrMain()->isActive());
        QCOMPARE(holder.PortOpen(), held);
        // Only the OPC server line of opening the window: a refused port is the user's to fix.
        QCOMPARE(f.folder.logLines().size(), 1);
    }

    // A second Connect while connected is refused and the poll carries on.
    void portInUseWhileConnected() {
        Fixture f({{1, rtuDevice_}, {2, asciiDevice_}});
        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, QStringLiteral("1"));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Serial Connection Established")});
        QCOMPARE(f.nextTick(), kStopForward);
        f.prompter.clear();

        f.connectWith(w, 2, QStringLiteral("1"), 0);
        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& shown = f.prompter.prompts().first();
        QCOMPARE(shown.title, QStringLiteral("Port In Use"));
        QCOMPARE(shown.text,
                 QStringLiteral("Velmont is currently communicating with a device.\rTo connect to "
                                "another device, first disconnect the current connection."));
        QCOMPARE(shown.icon, PromptIcon::Exclamation);
        QCOMPARE(f.pollTimerAtPrompt, std::optional<bool>(false));
        QVERIFY(f.main->tmrMain()->isActive());
        QVERIFY(f.main->mod1().PortOpen());
        QCOMPARE(f.main->mod1().devicePath(), rtuDevice_);
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Node 1 - RTU MODE-19200,N,8,2  "));
        QCOMPARE(f.nextTick(), kStopForward);
        QCOMPARE(f.nextTick(), kStopForward);
        QCOMPARE(f.prompter.prompts().size(), 1);
    }

    // Connect again shows the same window as it was; Close unloads it (the link stays) and the
    // next Connect loads it afresh from the catalogue.
    void closeUnloadsAndConnectReloads() {
        Fixture f({{1, rtuDevice_}});
        CommSettingsWindow* first = &f.open();
        f.connectWith(*first, 1, QStringLiteral("1"));
        first->txtAddress()->setText(QStringLiteral("7"));
        QCOMPARE(&f.open(), first);
        QCOMPARE(first->txtAddress()->text(), QStringLiteral("7"));

        QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(first->parentWidget());
        QVERIFY(sub);
        first->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        QVERIFY(connectionWindow(*f.main) == nullptr);
        QTRY_VERIFY(sub.isNull());
        QVERIFY(f.main->mod1().PortOpen());

        // Go Online on the toolbar is the same command.
        f.main->tbrMain_ButtonClick(12);
        CommSettingsWindow* second = connectionWindow(*f.main);
        QVERIFY(second != nullptr && second != first);
        QCOMPARE(second->txtAddress()->text(), QStringLiteral("1"));
        QCOMPARE(second->cmbProtocol()->currentIndex(), 3);
        QCOMPARE(f.main->mdiArea()->activeSubWindow(), second->parentWidget());
    }

    // While the proving read waits, the window cannot be closed from under it; afterwards it can.
    void closeWaitsForTheProvingRead() {
        Fixture f({{1, rtuDevice_}});
        CommSettingsWindow& w = f.open();
        QPointer<QMdiSubWindow> sub = qobject_cast<QMdiSubWindow*>(w.parentWidget());
        QVERIFY(sub);
        bool enabledDuringRead = true;
        QTimer::singleShot(kTimeOutMs / 3, sub, [&] {
            enabledDuringRead = w.isEnabled();
            sub->close();
        });
        f.connectWith(w, 1, QStringLiteral("2")); // nobody at node 2: the read runs its time-out

        QVERIFY(!enabledDuringRead);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Drive Not Found.")});
        QCOMPARE(connectionWindow(*f.main), &w);
        QVERIFY(w.isEnabled());
        QVERIFY(!f.main->mod1().PortOpen());
        sub->close();
        QVERIFY(connectionWindow(*f.main) == nullptr);
        QTRY_VERIFY(sub.isNull());
    }

    // A catalogue fault while loading is logged with the window's location.
    void loadFailureIsLoggedWithTheWindowsLocation() {
        Fixture f({{1, rtuDevice_}});
        {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tst-connect-break"));
            db.setDatabaseName(f.folder.cataloguePath());
            QVERIFY(db.open());
            QSqlQuery remove(db);
            QVERIFY(remove.exec(QStringLiteral("DELETE FROM tblComSet WHERE Code = 99")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tst-connect-break"));
        CommSettingsWindow& w = f.open();
        const QStringList log = f.folder.logLines();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().contains(QLatin1String(" - frmCommSettings, Form_Load, Program, 3021, ")),
                 qPrintable(log.first()));
        QCOMPARE(w.txtAddress()->text(), QString());
        QCOMPARE(f.prompter.prompts().size(), 0);
        QVERIFY(f.main->tmrMain()->isActive());
    }

    // With an OPC server that lists its devices, a device swaps the serial choices for
    // "Ethernet", and a serial port brings them back.
    void opcDeviceSwapsTheLists() {
        const auto browser = [](const QString& progId, const QString&,
                                QString* reason) -> std::optional<QStringList> {
            if (progId == QLatin1String("Orlenda.PelorumServer")) {
                return QStringList{QStringLiteral("Channel1.Device1")};
            }
            *reason = QStringLiteral("no server ") + progId;
            return std::nullopt;
        };
        Fixture f({}, browser);
        CommSettingsWindow& w = f.open();
        QCOMPARE(items(w.cmbOPCVer()), QStringList({"None", "Orlenda.PelorumServer"}));
        QCOMPARE(w.cmbPort()->count(), 256);
        QVERIFY(f.folder.logLines().last().endsWith(
            QLatin1String("OPC Server Not Present, OPC, 0, no server None")));

        Fixture::choose(w.cmbOPCVer(), 1);
        QCOMPARE(w.cmbPort()->count(), 257);
        QCOMPARE(w.cmbPort()->itemText(256), QStringLiteral("Channel1.Device1"));
        QCOMPARE(w.lblCom()->text(), QStringLiteral("Com Port / OPC Device:"));
        QCOMPARE(w.cmbSpeed()->currentText(), QStringLiteral("19200"));

        Fixture::choose(w.cmbPort(), 256);
        QCOMPARE(w.txtPort()->text(), QStringLiteral("Channel1.Device1"));
        QCOMPARE(w.opcDevicePrefix(), QStringLiteral("Channel1.Device1."));
        QVERIFY(w.cmbProtocol()->isHidden());
        QVERIFY(!w.cmbEthernet()->isHidden());
        QCOMPARE(w.cmbEthernet()->currentText(), QStringLiteral("Ethernet"));
        QVERIFY(!w.cmbSpeed()->isEnabled());
        QVERIFY(!w.txtAddress()->isEnabled());
        QVERIFY(!w.chkFast()->isEnabled()); // fast transfers are a serial line's
        QVERIFY(w.lblDevice()->isHidden());

        Fixture::choose(w.cmbPort(), 4);
        QVERIFY(!w.cmbProtocol()->isHidden());
        QVERIFY(w.cmbEthernet()->isHidden());
        QVERIFY(w.cmbSpeed()->isEnabled());
        QVERIFY(w.txtAddress()->isEnabled());
        QVERIFY(w.chkFast()->isEnabled());
        QVERIFY(!w.lblDevice()->isHidden());
        QCOMPARE(w.opcDevicePrefix(), QStringLiteral("Com 5."));
    }

    // The status poll while connected: panel texts as the drive runs, turns and stops, and the
    // menus and buttons before and after connecting.
    void pollShowsTheDriveStateAndTheMenusFollow() {
        test::PeerProcess sim;
        // Commands from the serial port; 1 s to accelerate and 6 s to decelerate over the base
        // frequency of 60 Hz: 30 Hz is reached within half a second, and slowing down from it
        // takes 3 s, which the next tick cannot miss.
        const QString device =
            startDrive(sim, vq2() + QStringList{QStringLiteral("--serial-control"), QStringLiteral("--set"),
                                                QStringLiteral("P1.01=1.0"), QStringLiteral("--set"),
                                                QStringLiteral("P1.02=6.0")});
        QVERIFY(!device.isEmpty());
        Fixture f({{1, device}});
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.linkCommands(), Fixture::expectedCommands(false, false));
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("Not Connected"));
        QCOMPARE(f.main->driveLink().OpcLinkActive(), QStringLiteral("False"));

        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, QStringLiteral("1"));
        // The identity read ends after the tick that starts it: the second tick shows it.
        QCOMPARE(f.nextTick(), kStopForward);
        QCOMPARE(f.nextTick(), kStopForward);
        QCOMPARE(f.linkCommands(), Fixture::expectedCommands(true, true));
        QCOMPARE(f.main->connectionPicture()->property("connected").toBool(), true);
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("2"));
        QCOMPARE(f.ctx.drive.DriveModel, QStringLiteral("5"));
        QCOMPARE(f.ctx.drive.DriveRev, QStringLiteral("107"));

        DriveLink& link = f.main->driveLink();
        link.Download1(0x091B, 300); // P9.26: 30.0 Hz
        link.Download1(0x091C, 1);   // P9.27: run
        QCOMPARE(f.ticksUntil(QStringLiteral("Drive Status - RUN, FWD     ")),
                 QStringList{QStringLiteral("Drive Status - RUN, FWD     ")});
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - RUN, FWD     ")); // at 30 Hz now
        link.Download1(0x091D, 1);                                              // P9.28: reverse
        QCOMPARE(f.ticksUntil(QStringLiteral("Drive Status - RUN, REV     ")),
                 QStringList({QStringLiteral("Drive Status - RUN, Fwd To Rev Transition     "),
                              QStringLiteral("Drive Status - RUN, REV     ")}));
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - RUN, REV     ")); // at 30 Hz now
        link.Download1(0x091C, 0);                                              // stop
        QCOMPARE(f.ticksUntil(QStringLiteral("Drive Status - STOP, REV     ")),
                 QStringList({QStringLiteral("Drive Status - Run To Stop Transition, REV     "),
                              QStringLiteral("Drive Status - STOP, REV     ")}));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Serial Connection Established")});

        f.main->runCommand(QStringLiteral("mnuDisconnect"));
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.linkCommands(), Fixture::expectedCommands(false, false));
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("Not Connected"));
    }

    // PID Tuning follows the connected drive's series: a VQ1 has no PID loop.
    void pidTuningFollowsTheSeries_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<bool>("pid");
        QTest::newRow("VQ1") << "01"
                             << "04"
                             << "109" << false;
        QTest::newRow("VQ3") << "03"
                             << "05"
                             << "104" << true;
    }

    void pidTuningFollowsTheSeries() {
        QFETCH(QString, series);
        QFETCH(QString, model);
        QFETCH(QString, rev);
        QFETCH(bool, pid);
        test::PeerProcess sim;
        const QString device = startDrive(sim, {QStringLiteral("--series"), series, QStringLiteral("--model"),
                                                model, QStringLiteral("--rev"), rev});
        QVERIFY(!device.isEmpty());
        Fixture f({{1, device}});
        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, QStringLiteral("1"));
        // The identity read ends after the tick that starts it: the second tick shows it.
        QCOMPARE(f.nextTick(), kStopForward);
        QCOMPARE(f.nextTick(), kStopForward);
        QCOMPARE(f.ctx.drive.DriveSeries, QString::number(series.toInt()));
        QCOMPARE(f.ctx.drive.DriveRev, rev);
        QCOMPARE(f.linkCommands(), Fixture::expectedCommands(true, pid));
    }

    // The drive goes away: the next tick finds it, closes the port and tells the user once.
    void lostLinkIsFoundOnTheNextTick() {
        test::PeerProcess sim;
        const QString device = startDrive(sim, vq2());
        QVERIFY(!device.isEmpty());
        Fixture f({{1, device}});
        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, QStringLiteral("1"));
        QCOMPARE(f.nextTick(), kStopForward);
        f.prompter.clear();

        sim.stop();
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Communication Error"));
        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& shown = f.prompter.prompts().first();
        QCOMPARE(shown.title, QStringLiteral("Communication Error"));
        QCOMPARE(
            shown.text,
            QStringLiteral(
                "Communication with the drive has been lost.\rPlease correct the problem and try again."));
        QCOMPARE(shown.icon, PromptIcon::Critical);
        QVERIFY(!f.main->mod1().PortOpen());
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Off-Line "));
        QCOMPARE(f.main->connectionPicture()->property("connected").toBool(), false);
        // The identity read of the tick that found the loss ends before the identity is cleared,
        // so nothing stale is left behind.
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("Not Connected"));
        QCOMPARE(f.ctx.drive.DriveModel, QStringLiteral("Not Connected"));
        QCOMPARE(f.ctx.drive.DriveRev, QStringLiteral("Not Connected"));
        QCOMPARE(f.linkCommands(), Fixture::expectedCommands(false, false));

        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("Not Connected"));
        QCOMPARE(f.ctx.drive.DriveModel, QStringLiteral("Not Connected"));
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.prompter.prompts().size(), 1);
    }

    // At the program's own timings (3000 ms time-out, 1 s tick), a drive that falls silent
    // while its port stays present is found within one poll cycle and one time-out: one
    // message, the port closed, the panels reset, one log line, and no stale state shown while
    // the reads wait (ticks inside a poll's wait poll nothing).
    void silentDriveIsFoundAtTheProgramsOwnTimings() {
        test::PeerProcess sim;
        const QString device = startDrive(sim, vq2());
        QVERIFY(!device.isEmpty());
        Fixture f({{1, device}});
        CommSettingsWindow& w = f.open(true);
        f.connectWith(w, 1, QStringLiteral("1"));
        QCOMPARE(f.main->mod1().MsgTimeOut(), 3000);
        QCOMPARE(f.main->tmrMain()->interval(), 1000);
        QCOMPARE(f.nextTick(), kStopForward);
        const qint64 picture = f.main->connectionPicture()->pixmap().cacheKey();
        QCOMPARE(f.nextTick(), kStopForward);
        // The connection picture is drawn once, not on every tick.
        QCOMPARE(f.main->connectionPicture()->pixmap().cacheKey(), picture);
        f.prompter.clear();
        QStringList shownWhileSilent;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString text = f.main->panel(2)->text();
            if (!shownWhileSilent.contains(text)) {
                shownWhileSilent << text;
            }
        });

        QVERIFY(sim.command(QStringLiteral("silent on")));
        QElapsedTimer sinceSilent;
        sinceSilent.start();
        watch.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(!f.prompter.prompts().isEmpty(), 9000);
        const qint64 foundAfter = sinceSilent.elapsed();
        QVERIFY2(foundAfter <= 1000 + 3000 + 700, qPrintable(QString::number(foundAfter)));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Communication Error")});
        QVERIFY(!f.main->mod1().PortOpen());
        QCOMPARE(f.main->panel(2)->text(), QStringLiteral("Drive Status - Communication Error"));
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Off-Line "));
        QCOMPARE(f.main->connectionPicture()->property("connected").toBool(), false);
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("Not Connected"));

        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        watch.stop();
        // While the reads waited, nothing stale was shown (an old value read back as the status
        // word once showed "Standby"). The error text itself may last less than one look of the
        // watch when the next tick follows at once; it was checked at the message above.
        const QStringList allowed{kStopForward, QStringLiteral("Drive Status - Communication Error"),
                                  QStringLiteral("Drive Status - Offline")};
        for (const QString& shown : shownWhileSilent) {
            QVERIFY2(allowed.contains(shown), qPrintable(shown));
        }
        QCOMPARE(shownWhileSilent.first(), kStopForward);
        QCOMPARE(shownWhileSilent.last(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.logLinesWith(QStringLiteral("Mod1 retuned , status code , -1,")), 1);
        QCOMPARE(f.logLinesWith(QStringLiteral("Mod1 retuned ")), 1);
        // Going offline afterwards tells nothing more.
        f.main->runCommand(QStringLiteral("mnuDisconnect"));
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.prompter.prompts().size(), 1);
    }

    // Go Offline clicked while the poll waits for the drive (a drive that answers 400 ms late)
    // closes the port under the poll: that is the user's wish, not a lost link.
    void goOfflineDuringAPollIsNotALostLink() {
        test::PeerProcess sim;
        const QString device =
            startDrive(sim, vq2() + QStringList{QStringLiteral("--fault"), QStringLiteral("late 400")});
        QVERIFY(!device.isEmpty());
        Fixture f({{1, device}});
        DriveLink& link = f.main->driveLink();
        for (int round = 0; round < 2; ++round) {
            CommSettingsWindow& w = f.open(true);
            f.connectWith(w, 1, QStringLiteral("1"));
            QCOMPARE(f.prompter.titles().last(), QStringLiteral("Serial Connection Established"));
            QCOMPARE(f.nextTick(), kStopForward);
            // The click lands inside the wait of the poll's second read (round 0) or third (1).
            const int after = round == 0 ? DriveLink::kFaultRegister : DriveLink::kStatusBlock;
            bool clicked = false;
            const QMetaObject::Connection armed =
                QObject::connect(&f.main->mod1(), &link::ModbusControl::Done, f.main.get(), [&] {
                    if (!clicked && link.polling() && f.main->mod1().TransactionAddr() == after) {
                        clicked = true;
                        QTimer::singleShot(150, f.main.get(), [&] {
                            f.main->menuEntry(QStringLiteral("mnuDisconnect"))->trigger();
                        });
                    }
                });
            QTRY_VERIFY_WITH_TIMEOUT(clicked && !f.main->mod1().PortOpen(), 5000);
            QObject::disconnect(armed);
            QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
            QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
            QVERIFY(!f.prompter.titles().contains(QStringLiteral("Communication Error")));
            QCOMPARE(f.logLinesWith(QStringLiteral("Mod1 retuned ")), 0);
            QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Off-Line "));
        }
    }

    // Panel 1 compares the connected drive with the open configuration every two seconds.
    void identityPanelComparesDriveAndConfiguration() {
        test::PeerProcess sim;
        const QString device = startDrive(sim, vq2());
        QVERIFY(!device.isEmpty());
        Fixture f({{1, device}});
        ConfigDocument& doc = f.ctx.document;
        doc.ConfigMode = QStringLiteral("1");
        doc.CurrentSeries = QStringLiteral("02");
        doc.CurrentModel = QStringLiteral("05");
        doc.CurrentRev = QStringLiteral("107");
        QSignalSpy slowTick(f.main->tmrMain2Sec(), SIGNAL(timeout()));
        QVERIFY(slowTick.wait(3000));
        QCOMPARE(f.main->panel(1)->text(), QStringLiteral(" ")); // offline

        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, QStringLiteral("1"));
        QCOMPARE(f.nextTick(), kStopForward);
        QVERIFY(slowTick.wait(3000));
        QCOMPARE(f.main->panel(1)->text(), QStringLiteral("Drive Series/Model/Rev Equal "));
        doc.CurrentRev = QStringLiteral("105");
        QVERIFY(slowTick.wait(3000));
        QCOMPARE(f.main->panel(1)->text(), QStringLiteral("Drive Series/Model/Rev Not Equal "));
        doc.ConfigMode = QStringLiteral("0");
        QVERIFY(slowTick.wait(3000));
        QCOMPARE(f.main->panel(1)->text(), QStringLiteral(" "));
        doc.ConfigMode = QStringLiteral("1");
        doc.CurrentRev = QStringLiteral("107");
        f.main->runCommand(QStringLiteral("mnuDisconnect"));
        QVERIFY(slowTick.wait(3000));
        QCOMPARE(f.main->panel(1)->text(), QStringLiteral(" "));
    }

    // A line that hands back our own requests (an adapter with local echo) or puts a stray byte
    // before the replies still connects, polls and writes, at the program's own time-out.
    void echoAndNoiseOnTheLine_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("fault");
        QTest::newRow("RTU echo") << "rtu"
                                  << "echo on";
        QTest::newRow("ASCII echo") << "ascii"
                                    << "echo on";
        QTest::newRow("RTU stray byte") << "rtu"
                                        << "noise 1";
        QTest::newRow("RTU echo and stray bytes") << "rtu"
                                                  << "echo on|noise 2 ff";
    }

    void echoAndNoiseOnTheLine() {
        QFETCH(QString, mode);
        QFETCH(QString, fault);
        test::PeerProcess sim;
        QStringList options = vq2(mode) + QStringList{QStringLiteral("--serial-control")};
        for (const QString& one : fault.split(QLatin1Char('|'))) {
            options << QStringLiteral("--fault") << one;
        }
        const QString device = startDrive(sim, options);
        QVERIFY(!device.isEmpty());
        Fixture f({{1, device}});
        CommSettingsWindow& w = f.open(true);
        f.connectWith(w, 1, QStringLiteral("1"), mode == QLatin1String("rtu") ? 3 : 0);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Serial Connection Established")});
        QCOMPARE(f.nextTick(), kStopForward);
        QCOMPARE(f.nextTick(), kStopForward);
        QCOMPARE(f.ctx.drive.DriveModel, QStringLiteral("5"));
        DriveLink& link = f.main->driveLink();
        link.Download1(0x091B, 300); // P9.26: 30.0 Hz
        QCOMPARE(f.main->mod1().Status(), 0);
        QCOMPARE(link.UploadWhile(0x091B, 1), 300);
        QCOMPARE(f.logLinesWith(QStringLiteral("Mod1 retuned ")), 0);
        QCOMPARE(f.prompter.prompts().size(), 1);
    }

    // The drive answers 30 ms after the time-out: that reply must not be taken as the answer
    // to the next request, which here reads another register of the same size.
    void lateReplyIsNotTakenAsTheNextAnswer() {
        test::PeerProcess sim;
        const QString device = startDrive(sim, vq2());
        QVERIFY(!device.isEmpty());
        link::PortMap ports;
        ports.setDevice(0, device);
        link::ModbusControl control(std::make_unique<link::QtSerialTransport>(), ports);
        control.setSettings(QStringLiteral("19200,N,8,2"));
        control.setPortOpen(true);
        QCOMPARE(control.MsgTimeOut(), 3000);
        const auto read = [&control](int reg) {
            control.setDataQty(1);
            control.setDataAddr(reg);
            control.setFunction(link::ModbusControl::ReadHoldingRegisters);
            control.setAction(1);
            Pacer().waitUntil([&control] { return !control.Busy(); }, 5.0);
            return control.Status();
        };
        QVERIFY(sim.command(QStringLiteral("late 3030 1")));
        QCOMPARE(read(DriveLink::kIdentity), link::ModbusControl::StatusTimeOut); // P9.41, series 2
        QCOMPARE(read(DriveLink::kIdentity + 1), 0);                              // P9.42, model 5
        QCOMPARE(control.Data(0), qint16(5));
    }

    // A port held by another program with an advisory lock (a serial tool opened exclusively)
    // is refused as in use; and while we hold it, such a program cannot take it.
    void aPortIsNeverSharedWithAnotherProgram() {
        test::PeerProcess sim;
        const QString device = startDrive(sim, vq2());
        QVERIFY(!device.isEmpty());
        const QString holdScript = QStringLiteral("import serial, sys, time\n"
                                                  "try:\n"
                                                  "    port = serial.Serial(sys.argv[1], exclusive=True)\n"
                                                  "except Exception as e:\n"
                                                  "    print('refused', e, flush=True)\n"
                                                  "    sys.exit(3)\n"
                                                  "print('held', flush=True)\n"
                                                  "time.sleep(60)\n");
        Fixture f({{1, device}});
        {
            test::PeerProcess holder;
            QString reason;
            QVERIFY2(holder.start(test::pythonProgram(), {QStringLiteral("-c"), holdScript, device}, &reason),
                     qPrintable(reason));
            QVERIFY(!holder.waitForLine(QStringLiteral("held"), 10000).isEmpty());
            CommSettingsWindow& w = f.open();
            f.connectWith(w, 1, QStringLiteral("1"));
            QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Com Error")});
            QVERIFY(!f.main->mod1().PortOpen());
        }
        f.prompter.clear();
        CommSettingsWindow& w = f.open();
        f.connectWith(w, 1, QStringLiteral("1"));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Serial Connection Established")});
        test::PeerProcess intruder;
        QString reason;
        QVERIFY(intruder.start(test::pythonProgram(), {QStringLiteral("-c"), holdScript, device}, &reason));
        QString output;
        QCOMPARE(intruder.waitForExit(10000, &output), 3);
        QVERIFY2(output.startsWith(QLatin1String("refused")), qPrintable(output));
        QCOMPARE(f.nextTick(), kStopForward);
    }
};

QTEST_MAIN(TstConnect)
#include "tst_connect.moc"
