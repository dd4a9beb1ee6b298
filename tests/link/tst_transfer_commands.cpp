// The Drive menu's Upload and Download, and their toolbar buttons, reach the transfers, whose
// questions lead on to the auto-detect and configuration information commands.
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/DriveLink.h"
#include "link/DriveRoute.h"
#include "link/TransferCommands.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"

#include <QRegularExpression>
#include <QTest>
#include <QTimer>

using namespace velmont;

namespace {

struct Fixture {
    Fixture() {
        test::TestCatalogue::writeSmall(folder.cataloguePath(), false);
        main = std::make_unique<MainWindow>(ctx);
        installTransferCommands(*main, ctx);
        for (const QString& name : {QStringLiteral("mnuAutoDetect"), QStringLiteral("mnuStats")}) {
            main->setCommand(name, [this, name] { commands << name; });
        }
    }
    test::TestFolder folder;
    test::ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
    QStringList commands;
};

} // namespace

// An OPC server connection that is up, for the commands that only ask whether the link is up and
// which route it takes; no register traffic reaches it in these tests.
class OpcStandIn final : public DriveRoute {
public:
    bool isOpc() const override { return true; }
    bool isOpen() const override { return open; }
    bool busy() const override { return false; }
    int status() const override { return 0; }
    int transactionRegister() const override { return 0; }
    qint16 value(int) const override { return 0; }
    void startRead(int, int) override { ++requests; }
    void startWriteSingle(int, int) override { ++requests; }
    void startWriteBlock(int, const QVector<qint16>&) override { ++requests; }
    void close() override { open = false; }
    bool open = true;
    int requests = 0;
};

class TstTransferCommands : public QObject {
    Q_OBJECT
private slots:
    // A command name that nothing answers to is a fault of its caller.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("unknown command"))); }

    void menuAndToolbarOfferToConnect_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("button");
        QTest::newRow("Drive > Upload") << QStringLiteral("mnuUpload") << 0;
        QTest::newRow("Upload button") << QString() << 15;
        QTest::newRow("Drive > Download") << QStringLiteral("mnuDownload") << 0;
        QTest::newRow("Download button") << QString() << 16;
    }

    // Offline, both transfers ask to connect; Yes opens the auto-detect window's command.
    void menuAndToolbarOfferToConnect() {
        QFETCH(QString, command);
        QFETCH(int, button);
        Fixture f;
        f.prompter.answer(PromptAnswer::Yes);
        if (command.isEmpty()) {
            f.main->tbrMain_ButtonClick(button);
        } else {
            f.main->runCommand(command);
        }
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("No Connection Present")});
        QCOMPARE(f.commands, QStringList{QStringLiteral("mnuAutoDetect")});
    }

    // A drive the catalogue does not know: Yes opens the configuration information, and the frame
    // is left usable with its poll timer running.
    void unknownDriveOpensTheConfigurationInformation() {
        Fixture f;
        // Connected through an OPC server: the link is up on the OPC route.
        OpcStandIn opc;
        f.main->driveLink().useOpcRoute(&opc);
        QCOMPARE(f.main->driveLink().OpcLinkActive(), QStringLiteral("True"));
        f.ctx.telemetry.setIdentity(QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("100"));
        f.main->tmrMain()->stop();
        f.prompter.answer(PromptAnswer::Yes);
        f.prompter.answer(PromptAnswer::Yes);
        f.main->runCommand(QStringLiteral("mnuUpload"));
        QCOMPARE(f.prompter.titles(), (QStringList{QStringLiteral("Verification Required"),
                                                   QStringLiteral("Drive not supported")}));
        QCOMPARE(f.commands, QStringList{QStringLiteral("mnuStats")});
        QVERIFY(f.main->isEnabled());
        QVERIFY(f.main->tmrMain()->isActive());
        QCOMPARE(opc.requests, 0); // an unknown drive is not read
        f.main->driveLink().useOpcRoute(nullptr);
    }
};

QTEST_MAIN(TstTransferCommands)
#include "tst_transfer_commands.moc"
