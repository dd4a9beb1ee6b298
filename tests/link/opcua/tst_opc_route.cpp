// The OPC route through the program's own windows against node-opcua, a server nobody here wrote,
// at the program's own timings: the server list and its devices, Connect and the status it
// brings, Disconnect, a server that dies or freezes, a server that does not answer at all, and a
// long session whose secure channel is renewed.
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/ConfigDocument.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/OpcDevices.h"
#include "link/OpcUaRoute.h"
#include "link/opcua/OpcUaSync.h"
#include "opcua/NodeServer.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"
#include "tools/StatusList.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace velmont;
using velmont::test::NodeServer;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

QStringList vq2() {
    return {QStringLiteral("--series"), QStringLiteral("02"),    QStringLiteral("--model"),
            QStringLiteral("05"),       QStringLiteral("--rev"), QStringLiteral("107"),
            QStringLiteral("--mode"),   QStringLiteral("rtu")};
}

const QString kServer = QStringLiteral("Orlenda.PelorumServer");
const QString kDevice = QStringLiteral("Channel1.Device1");
const QString kLostTitle = QStringLiteral("Communication Error");

// Points the catalogue's OPC servers at the given addresses.
bool setEndpoints(const QString& catalogue, const QString& first, const QString& second) {
    const QString name = QStringLiteral("tst-opc-route-endpoints");
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogue);
        ok = db.open();
        QSqlQuery update(db);
        ok = ok && update.prepare(QStringLiteral("UPDATE tblOPCSevers SET EndpointUrl = "
                                                 "CASE WHEN ProgID = ? THEN ? ELSE ? END"));
        update.addBindValue(kServer);
        update.addBindValue(first);
        update.addBindValue(second);
        ok = ok && update.exec();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// A port of 127.0.0.1 that nothing listens on.
QString deadEndpoint() {
    return QStringLiteral("opc.tcp://127.0.0.1:9");
}

// The port the serial drive is put behind.
constexpr int kSerialPort = 9;

// The program with the shipped catalogue whose first OPC server is the given one; the second
// server of the catalogue is reached nowhere. A serial device, when given, is behind Com 9.
struct Fixture {
    explicit Fixture(const QString& endpoint, const QString& serialDevice = {}) {
        const QString catalogue = folder.cataloguePath();
        if (!QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) ||
            !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner) ||
            !setEndpoints(catalogue, endpoint, deadEndpoint())) {
            qFatal("cannot prepare the test catalogue");
        }
        if (!serialDevice.isEmpty()) {
            test::TestCatalogue::mapPort(catalogue, kSerialPort, serialDevice);
        }
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([] {});
        for (const char* name : {"mnuTrend", "mnuKeypad", "mnuPID"}) {
            main->setCommand(QString::fromLatin1(name), [] {});
        }
    }

    CommSettingsWindow& open() {
        main->runCommand(QStringLiteral("mnuConnect"));
        CommSettingsWindow* window = connectionWindow(*main);
        if (window == nullptr) {
            qFatal("Drive > Connect showed no connection window");
        }
        return *window;
    }

    static void choose(QComboBox* list, int index) {
        list->setCurrentIndex(index);
        emit list->activated(index);
    }

    // Chooses the server and the device as a user would and presses Connect.
    void connectTo(CommSettingsWindow& w, const QString& device = kDevice) {
        choose(w.cmbOPCVer(), w.cmbOPCVer()->findText(kServer));
        choose(w.cmbPort(), w.cmbPort()->findText(device));
        w.findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    }

    // The serial drive behind Com 9: node 1, RTU 8N2 at 19200 baud.
    void connectSerial(CommSettingsWindow& w) {
        choose(w.cmbOPCVer(), 0);
        choose(w.cmbPort(), kSerialPort - 1);
        choose(w.cmbSpeed(), w.cmbSpeed()->findText(QStringLiteral("19200")));
        choose(w.cmbProtocol(), 3);
        w.txtAddress()->setText(QStringLiteral("1"));
        w.findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    }

    // Waits until the status items or the poll brought the drive's identity and a good link.
    bool waitForDrive() {
        return QTest::qWaitFor(
            [this] {
                return ctx.drive.DriveRev == QLatin1String("107") &&
                       (link().OpcLinkActive() == QLatin1String("False") ||
                        ctx.drive.MonitorValues[16] == 1.0F);
            },
            8000);
    }

    // Drive > Upload, answered Yes and then No to saving: the field texts of every slot.
    QStringList upload() {
        if (ctx.document.ConfigChanged && ctx.document.ConfigMode.trimmed() != QLatin1String("0")) {
            prompter.answer(PromptAnswer::No); // Unsaved Drive Config Data Exists
        }
        prompter.answer(PromptAnswer::Yes); // Verification Required
        prompter.answer(PromptAnswer::No);  // Upload Status
        main->runCommand(QStringLiteral("mnuUpload"));
        QStringList texts;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            texts << (ctx.document.hasField(slot) ? ctx.document.text(slot) : QString());
        }
        return texts;
    }

    // Drive > Download, confirmed, the update from the drive declined: the status list lines of
    // the verification.
    QStringList download() {
        const qsizetype from = ctx.statusList.lines().size();
        prompter.answer(PromptAnswer::Yes); // Confirm Download
        prompter.answer(PromptAnswer::Ok);  // Prepare Drive
        prompter.answer(PromptAnswer::No);  // Discrepencies Found
        main->runCommand(QStringLiteral("mnuDownload"));
        return ctx.statusList.lines().mid(from);
    }

    DriveLink& link() { return main->driveLink(); }

    int logLinesWith(const QString& text) const {
        int count = 0;
        for (const QString& line : folder.logLines()) {
            count += line.contains(text) ? 1 : 0;
        }
        return count;
    }

    // Waits for the poll timer's next tick to finish; panel 2 as it left it.
    QString nextTick(int timeoutMs = 6000) {
        QSignalSpy tick(main->tmrMain(), SIGNAL(timeout()));
        return tick.wait(timeoutMs) ? main->panel(2)->text() : QStringLiteral("(no tick)");
    }

    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{1.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
};

} // namespace

class TstOpcRoute : public QObject {
    Q_OBJECT

    NodeServer server_;

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("unknown command"))); }

    void initTestCase() {
        QString reason;
        QVERIFY2(server_.start(&reason), qPrintable(reason));
    }

    void cleanup() { QVERIFY(QApplication::overrideCursor() == nullptr); }

    // The browse of the server's channels: channel.device pairs, system groups left out unless
    // asked for, and the refusals with their texts.
    void devicesAreChannelDevicePairs() {
        Pacer pacer;
        QStringList devices;
        QString error;
        QCOMPARE(GetDevices(kServer, server_.url(), &devices, &error, true, pacer), 0);
        QCOMPARE(devices,
                 (QStringList{QStringLiteral("Channel1.Device1"), QStringLiteral("Channel1.Device2")}));
        QVERIFY(error.isEmpty());

        QCOMPARE(GetDevices(kServer, server_.url(), &devices, &error, false, pacer), 0);
        QCOMPARE(devices, (QStringList{QStringLiteral("Channel1.Device1"), QStringLiteral("Channel1.Device2"),
                                       QStringLiteral("Channel1._Hidden")}));

        QCOMPARE(GetDevices(QString(), server_.url(), &devices, &error, true, pacer), -1);
        QCOMPARE(error, QStringLiteral("Invalid Parameter 'OPCServer' cannot be zero-length"));
        QVERIFY(devices.isEmpty());

        // A server with nothing but its own system folder.
        NodeServer empty;
        QString reason;
        QVERIFY2(empty.start(&reason, {QStringLiteral("--no-channels")}), qPrintable(reason));
        QCOMPARE(GetDevices(kServer, empty.url(), &devices, &error, true, pacer), -1);
        QCOMPARE(error, QStringLiteral("No Channels Defined"));
        QVERIFY(devices.isEmpty());

        QElapsedTimer took;
        took.start();
        const qint32 refused = GetDevices(kServer, deadEndpoint(), &devices, &error, true, pacer);
        QVERIFY(refused != 0);
        QVERIFY(!error.isEmpty());
        QVERIFY(devices.isEmpty());
        QVERIFY2(took.elapsed() < 3500, qPrintable(QString::number(took.elapsed())));
    }

    // The window offers the server that answers and logs the one that does not, and "None".
    void theWindowOffersOnlyServersThatAnswer() {
        Fixture f(server_.url());
        CommSettingsWindow& w = f.open();
        QCOMPARE(w.cmbOPCVer()->count(), 2);
        QCOMPARE(w.cmbOPCVer()->itemText(1), kServer);
        // The unreachable second server is passed over in silence; "None", chosen, is logged.
        QCOMPARE(f.logLinesWith(QStringLiteral("OPC Server Not Present, OPC, 0, ")), 1);
        Fixture::choose(w.cmbOPCVer(), 1);
        QCOMPARE(w.cmbPort()->count(), 258);
        QCOMPARE(w.cmbPort()->itemText(256), kDevice);
        QCOMPARE(w.lblCom()->text(), QStringLiteral("Com Port / OPC Device:"));
        QCOMPARE(f.link().opc().endpointUrl(), server_.url());
    }

    // Connect proves the device, shows it in panel 4 and subscribes the status items; the poll
    // then shows the drive; Disconnect releases everything and a second Connect works again.
    void connectShowsTheDeviceAndTheDriveStatus() {
        Fixture f(server_.url());
        CommSettingsWindow& w = f.open();
        f.connectTo(w);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Ethernet Connection Established")});
        QCOMPARE(f.prompter.prompts().first().text,
                 QStringLiteral("Connected via Ethernet to Channel1.Device1."));
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("OPC Device Channel1.Device1.  "));
        QCOMPARE(f.link().OpcLinkActive(), QStringLiteral("True"));
        QCOMPARE(f.link().OpcDevicePrefix(), QStringLiteral("Channel1.Device1."));
        const QStringList items = f.link().opc().data(1).items();
        QCOMPARE(items.size(), 11);
        QVERIFY(items.contains(QStringLiteral("Channel1.Device1.ST00.18@WORD")));
        QVERIFY(items.contains(QStringLiteral("Channel1.Device1._System._DeviceId")));
        // The 1.5 s settling pause let the first values arrive.
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("2"));
        QCOMPARE(f.ctx.drive.DriveModel, QStringLiteral("5"));
        QCOMPARE(f.ctx.drive.DriveRev, QStringLiteral("107"));
        QCOMPARE(f.ctx.drive.MonitorValues[16], 1.0F);

        const QString panel = f.nextTick();
        QVERIFY2(panel.startsWith(QLatin1String("Drive Status - ")) &&
                     !panel.contains(QLatin1String("Error")),
                 qPrintable(panel));
        QCOMPARE(f.ctx.telemetry.health(), LinkHealth::Healthy);
        QVERIFY(f.main->menuEntry(QStringLiteral("mnuUpload"))->isEnabled());
        QVERIFY(!f.main->menuEntry(QStringLiteral("mnuConnect"))->isEnabled());

        // Connect again while connected is refused, and the link stays.
        f.prompter.clear();
        w.findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Port In Use")});
        QCOMPARE(f.link().OpcLinkActive(), QStringLiteral("True"));

        f.main->runCommand(QStringLiteral("mnuDisconnect"));
        QCOMPARE(f.link().OpcLinkActive(), QStringLiteral("False"));
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Off-Line "));
        QVERIFY(!f.link().opc().data(1).subscribed());
        // A closed route keeps no health for the next connection to inherit.
        QCOMPARE(f.ctx.drive.MonitorValues[16], 0.0F);
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.prompter.titles().count(kLostTitle), 0);

        f.prompter.clear();
        f.connectTo(w, QStringLiteral("Channel1.Device2"));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Ethernet Connection Established")});
        QCOMPARE(f.link().OpcDevicePrefix(), QStringLiteral("Channel1.Device2."));
        QCOMPARE(f.ctx.drive.MonitorValues[16], 1.0F);
        f.main->runCommand(QStringLiteral("mnuDisconnect"));
    }

    // What each data control's value-changed event stores, matched on the full item name in any
    // of the spellings the tools' tables use; other devices' items and items a control does not
    // carry change nothing.
    void valueChangedEventsStoreByItem() {
        Fixture f(server_.url());
        CommSettingsWindow& w = f.open();
        f.connectTo(w);
        QCOMPARE(f.link().OpcDevicePrefix(), QStringLiteral("Channel1.Device1."));
        const DriveValues& d = f.ctx.drive;
        const auto send = [&f](int control, const char* item, int value) {
            f.link().OPCDataValueChanged(control, f.link().OpcDevicePrefix() + QLatin1String(item), value);
        };
        send(1, "ST00.00@WORD", 12);
        send(1, "P09.41@WORD", 3);
        send(1, "P09.42@WORD", 8);
        send(1, "ST00.16@WORD", 108);
        QCOMPARE(d.DriveFaultCode, 12);
        QCOMPARE(d.DriveSeries, QStringLiteral("3"));
        QCOMPARE(d.DriveModel, QStringLiteral("8"));
        QCOMPARE(d.DriveRev, QStringLiteral("108"));
        struct Row {
            const char* item;
            QVector<float> DriveValues::*values;
            int control;
            int value;
            int index;
        };
        const Row rows[] = {
            {"ST00.12@WORD", &DriveValues::MonitorValues, 1, 55, 10},
            {"ST00.09@WORD", &DriveValues::MonitorValues, 2, 77, 7},
            {"ST00.11@WORD", &DriveValues::MonitorValues, 2, 78, 9},
            {"ST0.13@WORD", &DriveValues::PidValues, 3, 41, 11},
            {"P07.10@WORD", &DriveValues::PidValues, 3, 42, 10},
            {"P07.21@WORD", &DriveValues::PidPresetValues, 3, 9, 1},
            {"ST0.07@WORD", &DriveValues::MonitorValues, 4, 33, 5},
            {"ST0.13@WORD", &DriveValues::MonitorValues, 4, 34, 11},
        };
        for (const Row& row : rows) {
            send(row.control, row.item, row.value);
            QVERIFY2((d.*row.values).at(row.index) == static_cast<float>(row.value), row.item);
        }
        // Not carried by the first control, another device's item, and a negative status word.
        const float before = d.MonitorValues[0];
        f.link().OPCDataValueChanged(1, QStringLiteral("Channel1.Device1.ST00.02@WORD"), 999);
        f.link().OPCDataValueChanged(2, QStringLiteral("Channel1.Device2.ST00.02@WORD"), 999);
        QCOMPARE(d.MonitorValues[0], before);
        f.link().OPCDataValueChanged(1, QStringLiteral("Channel1.Device1.ST00.01@WORD"), 3);
        QCOMPARE(d.RunStateText, QStringLiteral("RUN"));
        f.link().OPCDataValueChanged(1, QStringLiteral("Channel1.Device1.ST00.01@WORD"), -32768);
        QCOMPARE(d.RunStateText, QStringLiteral("RUN"));
        f.main->runCommand(QStringLiteral("mnuDisconnect"));
    }

    // A server that takes the connection and never answers: Connect gives up after its time-out
    // while the window keeps serving events, and says the drive was not found.
    void aServerThatNeverAnswersDoesNotFreezeTheWindow() {
        NodeServer frozen;
        QString reason;
        QVERIFY2(frozen.start(&reason), qPrintable(reason));
        Fixture f(frozen.url());
        CommSettingsWindow& w = f.open();
        Fixture::choose(w.cmbOPCVer(), w.cmbOPCVer()->findText(kServer));
        Fixture::choose(w.cmbPort(), w.cmbPort()->findText(kDevice));
        // The kernel still takes the connection; nobody answers on it.
        frozen.signal(SIGSTOP);
        int served = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&served] { ++served; });
        ticker.start(100);
        QElapsedTimer took;
        took.start();
        w.findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
        const qint64 ms = took.elapsed();
        frozen.signal(SIGCONT);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Drive Not Found.")});
        QCOMPARE(f.link().OpcLinkActive(), QStringLiteral("False"));
        QVERIFY2(ms >= 4500 && ms < 9000, qPrintable(QString::number(ms)));
        // Events were served all along: about ten a second.
        QVERIFY2(served >= static_cast<int>(ms / 100) / 2, qPrintable(QString::number(served)));
        // "None" at opening, then the device that did not answer.
        QCOMPARE(f.logLinesWith(QStringLiteral("OPC Server Not Present, OPC, 0, ")), 2);
        QVERIFY(w.isEnabled());
    }

    void aServerThatGoesAwayIsALostLink_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("killed") << static_cast<int>(SIGKILL);
        QTest::newRow("frozen") << static_cast<int>(SIGSTOP);
    }

    // The server dies, or stops answering, while connected: within a few ticks the poll finds
    // the link lost, closes it and tells the user once.
    void aServerThatGoesAwayIsALostLink() {
        QFETCH(int, sig);
        NodeServer doomed;
        QString reason;
        QVERIFY2(doomed.start(&reason), qPrintable(reason));
        Fixture f(doomed.url());
        CommSettingsWindow& w = f.open();
        f.connectTo(w);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Ethernet Connection Established")});
        QVERIFY(!f.nextTick().contains(QLatin1String("Error")));

        f.prompter.clear();
        QElapsedTimer took;
        took.start();
        doomed.signal(sig);
        QStringList panels;
        for (int i = 0; i < 8 && f.link().OpcLinkActive() == QLatin1String("True"); ++i) {
            panels << f.nextTick();
        }
        if (sig == SIGSTOP) {
            doomed.signal(SIGCONT);
        }
        QCOMPARE(f.link().OpcLinkActive(), QStringLiteral("False"));
        QCOMPARE(panels.last(), QStringLiteral("Drive Status - Communication Error"));
        QCOMPARE(f.prompter.titles(), QStringList{kLostTitle});
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Off-Line "));
        QCOMPARE(f.ctx.drive.DriveSeries, QStringLiteral("Not Connected"));
        // The server's clock is asked every 1.5 s and may take 3 s to answer; then one tick.
        QVERIFY2(took.elapsed() < 6000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(f.logLinesWith(QStringLiteral("OPC server not answering, OPC, 0, ")), 1);
        // Nothing more is said on the ticks that follow.
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.prompter.titles(), QStringList{kLostTitle});
    }

    // One drive type over serial and through the gateway: the upload gives the same configuration,
    // and a download that the drive answers by holding one parameter lower gives the same status
    // list, discrepancy included.
    void transfersGiveTheSameOverBothRoutes() {
        test::PeerProcess serialDrive;
        const QString device = serialDrive.startDrive(QStringLiteral(VQSIM_PROGRAM), vq2());
        QVERIFY(device.startsWith(QLatin1String("/dev/")));
        test::DriveGateway gateway;
        QString reason;
        QVERIFY2(gateway.start(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"), &reason),
                 qPrintable(reason));
        Fixture f(gateway.server.url(), device);
        // The prescribed pauses take no time here; every wait on the drive is real.
        f.pacer.setTimeScale(0.0);
        CommSettingsWindow& w = f.open();

        f.connectSerial(w);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Serial Connection Established")});
        QVERIFY(f.waitForDrive());
        const QStringList serialUpload = f.upload();
        f.main->runCommand(QStringLiteral("mnuDisconnect"));

        f.prompter.clear();
        f.connectTo(w);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Ethernet Connection Established")});
        QVERIFY(f.waitForDrive());
        f.prompter.clear();
        const QStringList opcUpload = f.upload();
        QCOMPARE(f.prompter.titles(),
                 (QStringList{QStringLiteral("Unsaved Drive Config Data Exists"),
                              QStringLiteral("Verification Required"), QStringLiteral("Upload Status")}));
        QCOMPARE(f.ctx.document.ConfigMode, QStringLiteral("1"));
        QCOMPARE(opcUpload.size(), serialUpload.size());
        for (int slot = 0; slot < opcUpload.size(); ++slot) {
            QVERIFY2(opcUpload[slot] == serialUpload[slot],
                     qPrintable(QStringLiteral("slot %1: OPC %2, serial %3")
                                    .arg(slot)
                                    .arg(opcUpload[slot], serialUpload[slot])));
        }
        QCOMPARE(opcUpload[942].isEmpty(), false);

        // P3.17 above P0.01: the drive holds it at P0.01.
        f.ctx.document.setText(1, QStringLiteral("5"));
        f.ctx.document.setText(317, QStringLiteral("8"));
        f.prompter.clear();
        const QStringList overOpc = f.download();
        QCOMPARE(f.prompter.titles(),
                 (QStringList{QStringLiteral("Confirm Download"), QStringLiteral("Prepare Drive"),
                              QStringLiteral("Discrepencies Found")}));
        f.main->runCommand(QStringLiteral("mnuDisconnect"));

        f.prompter.clear();
        f.connectSerial(w);
        QVERIFY(f.waitForDrive());
        const QStringList overSerial = f.download();
        f.main->runCommand(QStringLiteral("mnuDisconnect"));
        QCOMPARE(overOpc, overSerial);
        QVERIFY(overOpc.contains(
            QStringLiteral("Validation indicates P3.17 differs between configuration and drive.")));
        QCOMPARE(overOpc.filter(QStringLiteral("Validation ")).size(), 1);
    }

    // The server refuses a value (beyond the drive's limit): the download ends as a communication
    // problem, closes the OPC connection and verifies nothing; what was written before stays.
    void aWriteTheServerRefusesEndsTheDownload() {
        test::DriveGateway gateway;
        QString reason;
        QVERIFY2(gateway.start(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"), &reason),
                 qPrintable(reason));
        Fixture f(gateway.server.url());
        f.pacer.setTimeScale(0.0);
        CommSettingsWindow& w = f.open();
        f.connectTo(w);
        QVERIFY(f.waitForDrive());
        f.upload();
        f.ctx.document.setText(102, QStringLiteral("7.5"));    // P1.02, group 1
        f.ctx.document.setText(1, QStringLiteral("3.5"));      // P0.01, group 0: written before
        f.ctx.document.setText(101, QStringLiteral("3000.1")); // P1.01: beyond the drive's limit
        f.prompter.clear();
        f.prompter.answer(PromptAnswer::Yes); // Confirm Download
        f.prompter.answer(PromptAnswer::Ok);  // Prepare Drive
        const qsizetype from = f.ctx.statusList.lines().size();
        f.main->runCommand(QStringLiteral("mnuDownload"));
        QCOMPARE(f.prompter.titles(),
                 (QStringList{QStringLiteral("Confirm Download"), QStringLiteral("Prepare Drive"),
                              QStringLiteral("Error")}));
        const QStringList lines = f.ctx.statusList.lines().mid(from);
        QVERIFY(lines.filter(QStringLiteral("Operation aborted due to comm error ")).size() == 1);
        QVERIFY(lines.filter(QStringLiteral("Verification started")).isEmpty());
        QCOMPARE(f.link().OpcLinkActive(), QStringLiteral("False"));
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Off-Line "));
        QVERIFY(f.main->isEnabled());
        QCOMPARE(f.logLinesWith(QStringLiteral("Mod1 retuned , status code , 3,  in basCom_DownloadAll().")),
                 1);

        // P0.01 reached the drive, rounded as the serial download rounds: 3.5 x 10 = 35.
        Pacer pacer;
        opcua::OpcUaClient client;
        opcua::OpcUaSync sync(client, pacer);
        QVERIFY(!opcua::isBad(sync.connectToEndpoint(gateway.server.url(), 5.0)));
        const opcua::WordRead p001 =
            sync.readWord(opcua::NodeId::stringId(1, QStringLiteral("Channel1.Device1.P00.01@WORD")), 3.0);
        QCOMPARE(p001.value, qint16{35});
        const opcua::WordRead p102 =
            sync.readWord(opcua::NodeId::stringId(1, QStringLiteral("Channel1.Device1.P01.02@WORD")), 3.0);
        QVERIFY(p102.value != qint16{75}); // after the refusal: never written
        sync.disconnect(2.0);
    }

    void anUploadLosesItsServer_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("midway"); // a third of the way in, else before the upload
        QTest::addColumn<QStringList>("messages");
        const QString aborted = QStringLiteral("Upload Aborted");
        QTest::newRow("server killed midway") << QStringLiteral("kill") << true << QStringList{aborted};
        QTest::newRow("drive silent midway") << QStringLiteral("silent on") << true << QStringList{aborted};
        QTest::newRow("module already reports the drive lost")
            << QStringLiteral("silent on") << false
            << QStringList{QStringLiteral("Communication Problem"), aborted};
    }

    // The server dies during an upload, the drive behind the module falls silent, or the module
    // already reports it lost: the upload ends with its message once, the fields read so far stay,
    // nothing is saved or offered for saving, and the poll then finds the link lost.
    void anUploadLosesItsServer() {
        QFETCH(QString, fault);
        QFETCH(bool, midway);
        QFETCH(QStringList, messages);
        test::DriveGateway gateway;
        QString reason;
        QVERIFY2(gateway.start(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"), &reason),
                 qPrintable(reason));
        Fixture f(gateway.server.url());
        CommSettingsWindow& w = f.open();
        f.connectTo(w);
        QVERIFY(f.waitForDrive());
        const auto strike = [&] {
            if (fault == QLatin1String("kill")) {
                gateway.server.signal(SIGKILL);
            } else {
                QVERIFY(gateway.drive.command(fault));
            }
        };
        bool struck = false;
        if (midway) {
            // The upload's reads go on in real time; a third of the way in, the line goes.
            QObject::connect(&f.ctx.statusList, &StatusList::progressChanged, [&](int value) {
                if (!struck && value >= 300) {
                    struck = true;
                    strike();
                }
            });
        } else {
            // No tick may find the link lost before the upload starts.
            f.main->tmrMain()->stop();
            strike();
            struck = true;
            // The module answers for the silent drive after its time-out for each status item.
            QVERIFY(QTest::qWaitFor([&f] { return f.ctx.drive.MonitorValues[16] == 0.0F; }, 20000));
        }
        f.prompter.clear();
        f.prompter.answer(PromptAnswer::Yes); // Verification Required
        f.main->runCommand(QStringLiteral("mnuUpload"));
        QVERIFY(struck);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Verification Required")} + messages);
        QCOMPARE(f.ctx.statusList.caption(), StatusList::defaultCaption());
        QVERIFY(!f.ctx.statusList.barVisible());
        QVERIFY(f.main->isEnabled());
        QVERIFY(f.main->tmrMain()->isActive());
        QCOMPARE(f.ctx.document.ConfigPath, QStringLiteral(" "));
        QVERIFY(f.ctx.document.ConfigMode != QLatin1String("1"));
        QCOMPARE(f.logLinesWith(QStringLiteral("frmMain, mnuUpload_Click, uploadWhile returned 32766")), 1);
        QCOMPARE(f.logLinesWith(
                     QStringLiteral("VQ QLNK sending , 1 for ST0.18 , 9999,  in basCom_UploadWhile().")),
                 midway ? 0 : 1);

        // Then the poll: the link is lost, said once (a silent drive shows when the module has
        // answered for each status item after its time-out).
        f.prompter.clear();
        for (int i = 0; i < 20 && f.link().OpcLinkActive() == QLatin1String("True"); ++i) {
            f.nextTick();
        }
        QCOMPARE(f.link().OpcLinkActive(), QStringLiteral("False"));
        QCOMPARE(f.prompter.titles(), QStringList{kLostTitle});
    }

    // The three single-register transactions over OPC against the drive behind the gateway: a read
    // that waits, the read that answers at once, a write, and how each failure is logged.
    void singleRegisterTransactions() {
        test::DriveGateway gateway;
        QString reason;
        QVERIFY2(gateway.start(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"), &reason),
                 qPrintable(reason));
        Fixture f(gateway.server.url());
        CommSettingsWindow& w = f.open();
        f.connectTo(w);
        QVERIFY(f.waitForDrive());
        DriveLink& link = f.link();

        // The code names the item ("102" is P01.02); without one the register does.
        QCOMPARE(link.UploadWhile(0x0103, 1, QStringLiteral("102")), 100);
        QCOMPARE(link.UploadWhile(0x092A, 1), 2);
        QCOMPARE(link.Upload(0x092B, 1), 5);
        link.Download1(0x0103, 75); // P1.02 = 7.5 s
        QCOMPARE(link.UploadWhile(0x0103, 1), 75);
        // -1 travels as its 16-bit pattern and comes back signed: the drive refuses it (P1.02 has
        // no negative values), and the refusal is logged.
        link.Download1(0x0103, -1);
        QCOMPARE(f.logLinesWith(QStringLiteral("Mod1 retuned , status code , 3,  in basCom_Download1().")),
                 1);
        QCOMPARE(link.UploadWhile(0x0103, 1), 75);
        // An item the server does not publish: the read fails with a bad quality, logged.
        QCOMPARE(link.UploadWhile(0x0163, 1), DriveLink::kUploadError);
        QCOMPARE(
            f.logLinesWith(QStringLiteral("OPCData1 retuned state , 0, 9999,  in basCom_UploadWhile().")), 1);
        QCOMPARE(link.Upload(0x0163, 1), 0);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Ethernet Connection Established")});
    }

    // Ending the program releases the status items and closes the session.
    void endingTheProgramReleasesTheServer() {
        Fixture f(server_.url());
        CommSettingsWindow& w = f.open();
        f.connectTo(w);
        QVERIFY(f.link().opc().data(1).subscribed());
        f.prompter.answer(PromptAnswer::Yes); // Are your sure you want to quit?
        f.main->close();
        QVERIFY(!f.link().opc().isOpen());
        QVERIFY(!f.link().opc().data(1).subscribed());
        QVERIFY(QTest::qWaitFor(
            [&f] { return f.link().opc().client().state() == opcua::OpcUaClient::State::Disconnected; },
            3000));
    }

    // Tool windows stay open for hours: the secure channel is renewed before its token expires
    // and the status keeps flowing, with no loss seen on any tick.
    void theSecureChannelIsRenewedDuringALongSession() {
        NodeServer shortLived;
        QString reason;
        QVERIFY2(shortLived.start(&reason, {QStringLiteral("--token-lifetime"), QStringLiteral("2000")}),
                 qPrintable(reason));
        Fixture f(shortLived.url());
        CommSettingsWindow& w = f.open();
        f.connectTo(w);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Ethernet Connection Established")});
        const int readsBefore = f.link().opc().data(1).readsDone();
        QStringList panels;
        for (int i = 0; i < 6; ++i) {
            panels << f.nextTick();
        }
        for (const QString& panel : panels) {
            QVERIFY2(!panel.contains(QLatin1String("Error")), qPrintable(panel));
        }
        QVERIFY2(f.link().opc().client().renewals() >= 2,
                 qPrintable(QString::number(f.link().opc().client().renewals())));
        QVERIFY(f.link().opc().data(1).readsDone() >= readsBefore + 3);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Ethernet Connection Established")});
        f.main->runCommand(QStringLiteral("mnuDisconnect"));
    }
};

QTEST_MAIN(TstOpcRoute)
#include "tst_opc_route.moc"
