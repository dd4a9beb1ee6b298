// The fault viewer: the code table on its own, then the window through the program's menu against
// the simulated drive on a pseudo-terminal (a trip through the external-fault command, a drive
// that goes silent or refuses at the program's own time-out), a pymodbus peer serving records the
// table does not know, and the OPC UA test server in front of the simulated drive.
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/DriveRoute.h"
#include "link/PeerProcess.h"
#include "opcua/NodeServer.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"
#include "tools/faults/FaultCodes.h"
#include "tools/faults/FaultsWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

const QString kNoFaults = QStringLiteral("No Faults Occurred");
const QString kNotRead = QStringLiteral("Could Not Be Read");
const QString kNA = QStringLiteral("N/A");
const QString kOpcServer = QStringLiteral("Orlenda.PelorumServer");

// A VQ2-05 behind the OPC server, its last trip an auto-adjust failure (cFA, 19) in P6.31.
bool startGatewayWithATrip(test::DriveGateway& gateway, QString* reason) {
    return gateway.start(
        QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"), reason,
        {QStringLiteral("--serial-control"), QStringLiteral("--set"), QStringLiteral("P6.31=19")});
}

// P9.29, the drive's external-fault command: 1 trips the drive with code 7.
constexpr int kExternalFaultCommand = 9 * 256 + 29 + 1;

QStringList vq2(const QStringList& more = {}) {
    return QStringList{QStringLiteral("--series"), QStringLiteral("02"),    QStringLiteral("--model"),
                       QStringLiteral("05"),       QStringLiteral("--rev"), QStringLiteral("107"),
                       QStringLiteral("--mode"),   QStringLiteral("rtu")} +
           more;
}

// Runs one statement with bound values on a catalogue file.
bool execOn(const QString& catalogue, const QString& sql, const QVariantList& values) {
    const QString name = QStringLiteral("tst-faults-catalogue");
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(catalogue);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.prepare(sql);
        for (const QVariant& value : values) {
            query.addBindValue(value);
        }
        ok = ok && query.exec();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The program with the shipped catalogue, a drive device behind Com 1 and, when given, the OPC
// server of the catalogue at an endpoint.
struct Fixture {
    explicit Fixture(const QString& device = {}, const QString& opcEndpoint = {}) {
        const QString catalogue = folder.cataloguePath();
        bool ok = QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) &&
                  QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner);
        if (ok && !device.isEmpty()) {
            ok = execOn(catalogue, QStringLiteral("INSERT INTO tblComPorts (Port, Device) VALUES (?, ?)"),
                        {1, device});
        }
        if (ok && !opcEndpoint.isEmpty()) {
            ok = execOn(catalogue, QStringLiteral("UPDATE tblOPCSevers SET EndpointUrl = ? WHERE ProgID = ?"),
                        {opcEndpoint, kOpcServer});
        }
        if (!ok) {
            qFatal("cannot prepare the test catalogue");
        }
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([] {});
    }

    CommSettingsWindow& connectionSettings() {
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

    // Com 1, node 1, RTU 8N2 at 19200, with the program's own 3000 ms time-out.
    bool connectSerial() {
        CommSettingsWindow& w = connectionSettings();
        choose(w.cmbPort(), 0);
        choose(w.cmbSpeed(), w.cmbSpeed()->findText(QStringLiteral("19200")));
        choose(w.cmbProtocol(), 3);
        w.txtAddress()->setText(QStringLiteral("1"));
        w.findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
        return main->driveLink().linkUp() && main->driveLink().OpcLinkActive() == QLatin1String("False");
    }

    bool connectOpc() {
        CommSettingsWindow& w = connectionSettings();
        choose(w.cmbOPCVer(), w.cmbOPCVer()->findText(kOpcServer));
        choose(w.cmbPort(), w.cmbPort()->findText(QStringLiteral("Channel1.Device1")));
        w.findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
        return main->driveLink().OpcLinkActive() == QLatin1String("True") &&
               QTest::qWaitFor([this] { return ctx.drive.MonitorValues[16] == 1.0F; }, 8000);
    }

    // Utilities > Display Drive Faults, as the menu entry runs it.
    FaultsWindow* openViewer() {
        QAction* entry = main->menuEntry(QStringLiteral("mnuFaults"));
        if (entry == nullptr || !entry->isEnabled()) {
            return nullptr;
        }
        entry->trigger();
        return main->mdiArea()->findChild<FaultsWindow*>(QStringLiteral("frmFaults"));
    }

    static QStringList texts(const FaultsWindow& w) {
        QStringList shown;
        for (int i = 0; i < faults::kRecordCount; ++i) {
            shown << w.lblFaults(FaultsWindow::kFirstTextLabel + i)->text();
        }
        return shown;
    }

    QStringList logLinesAfterTime() const {
        QStringList lines;
        for (const QString& line : folder.logLines()) {
            lines << line.section(QStringLiteral(" - "), 1);
        }
        return lines;
    }

    // Log lines of failed reads, the link's and the viewer's (opening the connection window logs
    // its own lines about OPC servers).
    QStringList readFailures() const {
        QStringList lines;
        for (const QString& line : folder.logLines()) {
            if (line.contains(QLatin1String(" retuned ")) ||
                line.contains(QLatin1String("could not be read"))) {
                lines << line;
            }
        }
        return lines;
    }

    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{1.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
};

QStringList recordTexts(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromLatin1(text);
    }
    return list;
}

} // namespace

class TstFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY(QApplication::overrideCursor() == nullptr); }

    void faultText_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "No Faults Occurred";
        QTest::newRow("1") << 1 << "Over-Current (oc)";
        QTest::newRow("2") << 2 << "Over-Voltage (ov)";
        QTest::newRow("3") << 3 << "Overheat (oH)";
        QTest::newRow("4") << 4 << "Overload (oL)";
        QTest::newRow("5") << 5 << "Overload 1 (oL1)";
        QTest::newRow("6") << 6 << "Overload 2 (oL2)";
        QTest::newRow("7") << 7 << "External Fault (EF)";
        QTest::newRow("8") << 8 << "CPU Failure 1 (CF1)";
        QTest::newRow("9") << 9 << "CPU Failure 2 (CF2)";
        QTest::newRow("10") << 10 << "CPU Failure 3 (CF3)";
        QTest::newRow("11") << 11 << "Hardware Protection Fault (HPF)";
        QTest::newRow("12") << 12 << "Over-Current During Accel (OCA)";
        QTest::newRow("13") << 13 << "Over-Current During Decel (OCd)";
        QTest::newRow("14") << 14 << "Over-Current During Steady State (OCn)";
        QTest::newRow("15") << 15 << "Ground Fault or Fuse Failure (GFF)";
        QTest::newRow("16") << 16 << "Reserved";
        QTest::newRow("17") << 17 << "Input Power 3 Phase Loss";
        QTest::newRow("18") << 18 << "External Base Block (bb)";
        QTest::newRow("19") << 19 << "Auto Adjust Accel/Decel Failure (cFA)";
        QTest::newRow("20") << 20 << "Software Protection Fault";
        QTest::newRow("just above the table") << 21 << "Unknown Fault Code (21)";
        QTest::newRow("negative") << -1 << "Unknown Fault Code (-1)";
        QTest::newRow("lowest 16-bit") << -32768 << "Unknown Fault Code (-32768)";
        QTest::newRow("the upload error value") << 32766 << "Unknown Fault Code (32766)";
    }

    void faultText() {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(faults::faultText(code), text);
    }

    // Each record's register (g x 256 + nn + 1), the code naming its OPC item, and its caption.
    void recordAddressing_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("reg");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("caption");
        QTest::newRow("P6.31") << 0 << 1568 << "631"
                               << "P6.31 - Present Fault Record:";
        QTest::newRow("P6.32") << 1 << 1569 << "632"
                               << "P6.32 - 2nd Most Recent Fault Record:";
        QTest::newRow("P6.33") << 2 << 1570 << "633"
                               << "P6.33 - 3rd Most Recent Fault Record:";
        QTest::newRow("P6.34") << 3 << 1571 << "634"
                               << "P6.34 - 4th Most Recent Fault Record:";
        QTest::newRow("P6.35") << 4 << 1572 << "635"
                               << "P6.35 - 5th Most Recent Fault Record:";
        QTest::newRow("P6.36") << 5 << 1573 << "636"
                               << "P6.36 - 6th Most Recent Fault Record:";
    }

    void recordAddressing() {
        QFETCH(int, index);
        QFETCH(int, reg);
        QFETCH(QString, code);
        QFETCH(QString, caption);
        QCOMPARE(faults::recordRegister(index), reg);
        QCOMPARE(faults::recordCode(index), code);
        QCOMPARE(faults::recordCaption(index), caption);
    }

    // Not connected: the question, nothing read; Yes opens the connection settings.
    void offlineAsksToConnectAndReadsNothing() {
        Fixture f;
        f.prompter.answer(PromptAnswer::No);
        FaultsWindow* w = f.openViewer();
        QVERIFY(w != nullptr);
        QCOMPARE(w->windowTitle(), QStringLiteral("  Fault Viewer"));
        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& asked = f.prompter.prompts().first();
        QCOMPARE(asked.title, QStringLiteral("No Connection Present"));
        QCOMPARE(asked.text, QStringLiteral("You don't appear to be connected to a drive.\rWould you like to "
                                            "connect now?"));
        QCOMPARE(asked.icon, PromptIcon::Critical);
        QCOMPARE(asked.buttons, PromptButtons::YesNo);
        QCOMPARE(Fixture::texts(*w), QStringList(faults::kRecordCount, kNA));
        QVERIFY(connectionWindow(*f.main) == nullptr || connectionWindow(*f.main)->isHidden());
        QVERIFY(f.folder.logLines().filter(QStringLiteral("frmFaults")).isEmpty());

        f.prompter.answer(PromptAnswer::Yes);
        w->cmdRead()->click();
        QCOMPARE(f.prompter.titles(), QStringList(2, QStringLiteral("No Connection Present")));
        QVERIFY(connectionWindow(*f.main) != nullptr && !connectionWindow(*f.main)->isHidden());
        QCOMPARE(Fixture::texts(*w), QStringList(faults::kRecordCount, kNA));
    }

    // A trip through the external-fault command puts "External Fault (EF)" on top and shifts the
    // older records down; the menu while the viewer is open only brings it forward; Close and the
    // menu start again from "N/A" and read afresh.
    void aTripShowsOnTopAndShiftsTheHistory() {
        test::PeerProcess sim;
        const QString device = sim.startDrive(
            QStringLiteral(VQSIM_PROGRAM),
            vq2({QStringLiteral("--serial-control"), QStringLiteral("--set"), QStringLiteral("P6.31=3"),
                 QStringLiteral("--set"), QStringLiteral("P6.32=16")}));
        QVERIFY(device.startsWith(QLatin1String("/dev/")));
        Fixture f(device);
        QVERIFY(f.connectSerial());
        f.prompter.clear();

        FaultsWindow* w = f.openViewer();
        QVERIFY(w != nullptr);
        QCOMPARE(Fixture::texts(*w),
                 recordTexts({"Overheat (oH)", "Reserved", "No Faults Occurred", "No Faults Occurred",
                              "No Faults Occurred", "No Faults Occurred"}));
        QVERIFY(f.main->tmrMain()->isActive());

        f.main->driveLink().Download1(kExternalFaultCommand, 1);
        // Another window in front; the menu brings the viewer back without reading.
        f.main->runCommand(QStringLiteral("mnuStatusList"));
        QVERIFY(f.main->mdiArea()->activeSubWindow()->widget() != w);
        QSignalSpy reads(&f.main->driveLink().route(), &DriveRoute::finished);
        QVERIFY(f.openViewer() == w);
        QCOMPARE(reads.count(), 0);
        QCOMPARE(f.main->mdiArea()->activeSubWindow()->widget(), w);
        QCOMPARE(Fixture::texts(*w).first(), QStringLiteral("Overheat (oH)"));

        w->cmdRead()->click();
        const QStringList tripped =
            recordTexts({"External Fault (EF)", "Overheat (oH)", "Reserved", "No Faults Occurred",
                         "No Faults Occurred", "No Faults Occurred"});
        QCOMPARE(Fixture::texts(*w), tripped);
        QCOMPARE(f.prompter.prompts().size(), 0);
        QVERIFY(f.main->tmrMain()->isActive());

        // Closed, nothing is kept: the next opening reads again.
        w->cmdClose()->click();
        QVERIFY(w->parentWidget()->isHidden());
        QVERIFY(!w->loaded());
        w->lblFaults(FaultsWindow::kFirstTextLabel)->setText(QStringLiteral("left over"));
        QVERIFY(f.openViewer() == w);
        QVERIFY(!w->parentWidget()->isHidden());
        QCOMPARE(Fixture::texts(*w), tripped);
        QCOMPARE(f.readFailures(), QStringList());
    }

    // A read that fails shows no earlier history as the drive's, says so and logs it; the poll
    // runs again at once, so that a drive that stopped answering is found as a lost link. The
    // silent drive is waited for at the program's own time-out.
    void aFailedReadKeepsNoStaleText_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("atLeastMs");
        QTest::newRow("silent drive") << "silent on" << -1 << 2900;
        QTest::newRow("refused read") << "exception 4" << 4 << 0;
        QTest::newRow("damaged replies") << "badcheck on" << -2 << 0;
    }

    void aFailedReadKeepsNoStaleText() {
        QFETCH(QString, fault);
        QFETCH(int, status);
        QFETCH(int, atLeastMs);
        test::PeerProcess sim;
        const QString device = sim.startDrive(QStringLiteral(VQSIM_PROGRAM),
                                              vq2({QStringLiteral("--set"), QStringLiteral("P6.31=3")}));
        QVERIFY(device.startsWith(QLatin1String("/dev/")));
        Fixture f(device);
        QVERIFY(f.connectSerial());
        f.prompter.clear();
        FaultsWindow* w = f.openViewer();
        QVERIFY(w != nullptr);
        QCOMPARE(Fixture::texts(*w).first(), QStringLiteral("Overheat (oH)"));

        QVERIFY(sim.command(fault));
        QElapsedTimer clock;
        clock.start();
        w->cmdRead()->click();
        QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(Fixture::texts(*w), QStringList(faults::kRecordCount, kNotRead));
        QCOMPARE(f.prompter.prompts().size(), 0);
        const QStringList log = f.logLinesAfterTime();
        QVERIFY2(
            log.contains(
                QStringLiteral("Mod1 retuned , status code , %1,  in basCom_UploadWhile().").arg(status)),
            qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY2(
            log.contains(QStringLiteral("Fault records from P6.31 could not be read, Communication, %1,  in "
                                        "frmFaults, cmdRead_Click().")
                             .arg(status)),
            qPrintable(log.join(QLatin1Char('\n'))));
        QVERIFY(f.main->tmrMain()->isActive());

        // The next poll finds the drive gone and tells the user once.
        QVERIFY(QTest::qWaitFor([&f] { return !f.prompter.prompts().isEmpty(); }, 10000));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Communication Error")});
        QVERIFY(!f.main->driveLink().linkUp());
        QCOMPARE(Fixture::texts(*w), QStringList(faults::kRecordCount, kNotRead));
    }

    // Records the table does not know show their number, a record holding the upload error value
    // included: on the serial route a good read is told by its status, not by its value.
    void unknownCodesShowTheirNumber() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile image(dir.filePath(QStringLiteral("image.txt")));
        QVERIFY(image.open(QIODevice::WriteOnly));
        // The proving read, the poll's status block and identity, and the six records.
        image.write("1 0\n");
        for (int reg = 0x2101; reg <= 0x2111; ++reg) {
            image.write(QByteArray::number(reg) + (reg == 0x2111 ? " 107\n" : " 0\n"));
        }
        image.write("2346 2\n2347 5\n");
        const int values[faults::kRecordCount] = {21, -1, 32766, 16, 7, 0};
        for (int i = 0; i < faults::kRecordCount; ++i) {
            image.write(QByteArray::number(faults::recordRegister(i)) + ' ' + QByteArray::number(values[i]) +
                        '\n');
        }
        image.close();
        test::ModbusPeer peer;
        QString reason;
        QVERIFY2(peer.start(QStringLiteral("rtu"), 1, &reason, {QStringLiteral("--image"), image.fileName()}),
                 qPrintable(reason));
        Fixture f(peer.masterDevice());
        QVERIFY(f.connectSerial());
        FaultsWindow* w = f.openViewer();
        QVERIFY(w != nullptr);
        QCOMPARE(Fixture::texts(*w), recordTexts({"Unknown Fault Code (21)", "Unknown Fault Code (-1)",
                                                  "Unknown Fault Code (32766)", "Reserved",
                                                  "External Fault (EF)", "No Faults Occurred"}));
        QCOMPARE(f.readFailures(), QStringList());
    }

    // Over the OPC server, each record from its own item "P06.3n@Word".
    void overTheOpcRoute() {
        test::DriveGateway gateway;
        QString reason;
        QVERIFY2(startGatewayWithATrip(gateway, &reason), qPrintable(reason));
        Fixture f({}, gateway.server.url());
        QVERIFY(f.connectOpc());
        f.prompter.clear();
        FaultsWindow* w = f.openViewer();
        QVERIFY(w != nullptr);
        QCOMPARE(
            Fixture::texts(*w),
            recordTexts({"Auto Adjust Accel/Decel Failure (cFA)", "No Faults Occurred", "No Faults Occurred",
                         "No Faults Occurred", "No Faults Occurred", "No Faults Occurred"}));

        f.main->driveLink().Download1(kExternalFaultCommand, 1);
        w->cmdRead()->click();
        QCOMPARE(
            Fixture::texts(*w),
            recordTexts({"External Fault (EF)", "Auto Adjust Accel/Decel Failure (cFA)", "No Faults Occurred",
                         "No Faults Occurred", "No Faults Occurred", "No Faults Occurred"}));
        QCOMPARE(f.prompter.prompts().size(), 0);
        QCOMPARE(f.readFailures(), QStringList());
    }

    // The drive behind the server stops answering between two reads: no record is shown as the
    // drive's, the viewer logs the failure once, and the reads stop at the first record instead of
    // waiting out a time-out for each of the six.
    void overTheOpcRouteADriveThatStopsAnswering() {
        test::DriveGateway gateway;
        QString reason;
        QVERIFY2(startGatewayWithATrip(gateway, &reason), qPrintable(reason));
        Fixture f({}, gateway.server.url());
        QVERIFY(f.connectOpc());
        FaultsWindow* w = f.openViewer();
        QVERIFY(w != nullptr);
        QCOMPARE(Fixture::texts(*w).first(), QStringLiteral("Auto Adjust Accel/Decel Failure (cFA)"));

        QVERIFY(gateway.drive.command(QStringLiteral("silent on")));
        f.prompter.clear();
        w->cmdRead()->click();
        QCOMPARE(Fixture::texts(*w), QStringList(faults::kRecordCount, kNotRead));
        QCOMPARE(f.prompter.prompts().size(), 0); // the server answered, with a bad quality
        // One failed item and the viewer's line: the reads stopped at the first record.
        QStringList failures = f.readFailures();
        for (QString& line : failures) {
            line = line.section(QStringLiteral(" - "), 1);
        }
        QCOMPARE(failures,
                 (QStringList{QStringLiteral("OPCData1 retuned state , 0, 9999,  in basCom_UploadWhile()."),
                              QStringLiteral("Fault records from P6.31 could not be read, OPC, 9999,  in "
                                             "frmFaults, cmdRead_Click().")}));
    }
};

QTEST_MAIN(TstFaults)
#include "tst_faults.moc"
