// The OPC route through the program's own windows against node-opcua, a server nobody here wrote,
// at the program's own timings: the server list and its devices, Connect and the status it
// brings, Disconnect, a server that dies or freezes, a server that does not answer at all, and a
// long session whose secure channel is renewed.
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/OpcDevices.h"
#include "link/OpcUaRoute.h"
#include "opcua/NodeServer.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace velmont;
using velmont::test::NodeServer;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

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

// The program with the shipped catalogue whose first OPC server is the given one; the second
// server of the catalogue is reached nowhere.
struct Fixture {
    explicit Fixture(const QString& endpoint) {
        const QString catalogue = folder.cataloguePath();
        if (!QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) ||
            !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner) ||
            !setEndpoints(catalogue, endpoint, deadEndpoint())) {
            qFatal("cannot prepare the test catalogue");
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
        struct Row {
            int control;
            const char* item;
            int value;
            std::function<float()> stored;
        };
        const QList<Row> rows = {
            {1, "ST00.00@WORD", 12,
             [&d] {
                 return static_cast<float>(d.DriveFaultCode);
             }},
            {1, "P09.41@WORD", 3,
             [&d] {
                 return d.DriveSeries.toFloat();
             }},
            {1, "P09.42@WORD", 8,
             [&d] {
                 return d.DriveModel.toFloat();
             }},
            {1, "ST00.16@WORD", 108,
             [&d] {
                 return d.DriveRev.toFloat();
             }},
            {1, "ST00.12@WORD", 55,
             [&d] {
                 return d.MonitorValues[10];
             }},
            {2, "ST00.09@WORD", 77,
             [&d] {
                 return d.MonitorValues[7];
             }},
            {2, "ST00.11@WORD", 78,
             [&d] {
                 return d.MonitorValues[9];
             }},
            {3, "ST0.13@WORD", 41,
             [&d] {
                 return d.PidValues[11];
             }},
            {3, "P07.10@WORD", 42,
             [&d] {
                 return d.PidValues[10];
             }},
            {3, "P07.21@WORD", 9,
             [&d] {
                 return d.PidPresetValues[1];
             }},
            {4, "ST0.07@WORD", 33,
             [&d] {
                 return d.MonitorValues[5];
             }},
            {4, "ST0.13@WORD", 34,
             [&d] {
                 return d.MonitorValues[11];
             }},
        };
        for (const Row& row : rows) {
            f.link().OPCDataValueChanged(row.control, f.link().OpcDevicePrefix() + QLatin1String(row.item),
                                         row.value);
            QVERIFY2(row.stored() == static_cast<float>(row.value), row.item);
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
        // The subscription's read waits twice its rate for an answer; then one tick.
        QVERIFY2(took.elapsed() < 6000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(f.logLinesWith(QStringLiteral("OPC server not answering, OPC, 0, ")), 1);
        // Nothing more is said on the ticks that follow.
        QCOMPARE(f.nextTick(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.prompter.titles(), QStringList{kLostTitle});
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
