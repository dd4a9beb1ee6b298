/*
 * Checks the order and outcome of start-up by running Main against RecordingWindows, which only
 * notes each window step and builds no widgets. With each note it also records whether the
 * settings record was loaded and the catalogue connection open at that moment, so tests can check
 * when Main acquires and releases them. Other slots cover the single-instance lock, refusing to
 * start over the OPC support library, clearing library files out of the config folder, and logging
 * for a missing or incomplete catalogue. A scripted prompter and a fixed clock make prompt texts
 * and log lines exact.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "app/Startup.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QTest>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestCatalogue;
using velmont::test::TestFolder;

namespace {

// Records which windows start-up brings up, and what state the program was in at each.
struct RecordingWindows final : StartupWindows {
    explicit RecordingWindows(AppContext& ctx) : ctx(ctx) {}
    void touchMainWindow() override { record(QStringLiteral("touchMain")); }
    void loadEditorHidden() override { record(QStringLiteral("loadEditor")); }
    void showMainWindow() override { record(QStringLiteral("showMain")); }
    void showNavigator() override { record(QStringLiteral("showNavigator")); }
    void showSplash() override { record(QStringLiteral("showSplash")); }
    void setEditorNormal() override { record(QStringLiteral("editorNormal")); }
    // Appends one entry to each of the three lists, so index i in each list describes the i-th
    // window step.
    void record(const QString& step) {
        calls << step;
        settingsReadAt << ctx.state.CustInfoRecordset.has_value();
        connectionOpenAt << (ctx.state.CatalogueConnection != nullptr);
    }
    AppContext& ctx;
    QStringList calls;
    QList<bool> settingsReadAt;
    QList<bool> connectionOpenAt;
};

// As in the other tests, member order matters: ctx is built from the folder, the prompter, the
// clock and the pacer, and windows and the lock are built after it.
struct Fixture {
    Fixture() {}
    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    RecordingWindows windows{ctx};
    QLockFile lock{folder.environment().instanceLockFile};

    StartupResult run() { return Main(ctx, windows, lock); }
};

// Every library refusal prompt is this text followed by an error code that depends on the case.
const QString kRefusalText =
    QStringLiteral("An issue occured while loading Velmont.\rPlease contact support.\r\r");

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Passing true to writeSmall enables the quick screen, so the navigator step appears between
    // showing the main window and the splash.
    void startsInOrderWithNavigatorAndSplash() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), true);
        QCOMPARE(f.run(), StartupResult::Running);
        QCOMPARE(f.windows.calls, QStringList({"touchMain", "loadEditor", "showMain", "showNavigator",
                                               "showSplash", "editorNormal"}));
        // The settings are read after the main window's first touch and released before the splash.
        QCOMPARE(f.windows.settingsReadAt, QList<bool>({false, true, true, true, false, false}));
        // The connection is open for the same steps as the settings record and is closed again
        // before the splash.
        QCOMPARE(f.windows.connectionOpenAt, QList<bool>({false, true, true, true, false, false}));
        QVERIFY(f.prompter.prompts().isEmpty());
        QVERIFY(f.folder.logLines().isEmpty());
        // With no configuration loaded, mode, path and file name keep these placeholder values.
        QCOMPARE(f.ctx.document.ConfigMode, QStringLiteral("0"));
        QCOMPARE(f.ctx.document.ConfigPath, QStringLiteral(" "));
        QCOMPARE(f.ctx.document.ConfigFileName, QStringLiteral(" "));
        // No route exists before the main window: nothing can be connected, over OPC or not.
        QVERIFY(f.ctx.link == nullptr);
        QCOMPARE(f.ctx.state.HelpFile,
                 QDir::toNativeSeparators(f.folder.path(QStringLiteral("Velmont_Help.md"))));
        // The diagnostics trace is off by default, yet the list still receives the
        // operating-system line.
        QVERIFY(!f.ctx.state.StepDone);
        QVERIFY(!f.ctx.diags.enabled);
        // The diagnostics list begins with the operating system's readable name.
        QVERIFY(!f.ctx.diags.lines().isEmpty());
        QCOMPARE(f.ctx.diags.lines().first(),
                 QStringLiteral("Windows Version ") + QSysInfo::prettyProductName());
        QCOMPARE(f.ctx.state.WindowsVersionText, QSysInfo::prettyProductName());
        // On this platform the program folder holds the catalogue and the log.
        QCOMPARE(f.ctx.cataloguePath(), QDir::toNativeSeparators(f.folder.cataloguePath()));
        QCOMPARE(f.ctx.errorLogPath(), QDir::toNativeSeparators(f.folder.errorLogPath()));
    }

    void withoutQuickScreenTheNavigatorStaysClosedButTheSplashShows() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), false);
        QCOMPARE(f.run(), StartupResult::Running);
        QCOMPARE(f.windows.calls,
                 QStringList({"touchMain", "loadEditor", "showMain", "showSplash", "editorNormal"}));
    }

    // Another QLockFile already holds the lock, so Main refuses before any window step. It shows
    // one plain OK prompt and writes nothing to the diagnostics list.
    void aSecondCopyIsRefusedBeforeAnyWindow() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath());
        QLockFile firstCopy(f.folder.environment().instanceLockFile);
        QVERIFY(firstCopy.tryLock(0));
        QCOMPARE(f.run(), StartupResult::SecondInstance);
        QVERIFY(f.windows.calls.isEmpty());
        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& p = f.prompter.prompts().first();
        QCOMPARE(p.title, QStringLiteral("Velmont"));
        QCOMPARE(p.text,
                 QStringLiteral("Velmont is already running.\rYou may only have one instance of Velmont "
                                "running at a time."));
        QCOMPARE(p.icon, PromptIcon::None);
        QCOMPARE(p.buttons, PromptButtons::Ok);
        // It ended at once: nothing else of start-up ran.
        QVERIFY(f.ctx.diags.lines().isEmpty());
        firstCopy.unlock();
        // Once the first copy is gone, a new copy starts.
        Fixture again;
        TestCatalogue::writeSmall(again.folder.cataloguePath());
        QCOMPARE(again.run(), StartupResult::Running);
    }

    // When both problems are present, the check on the system copy runs first, so its code is the
    // one reported.
    void untrustedOpcSupportLibraryStopsStartUp_data() {
        QTest::addColumn<bool>("systemCopyMissing");
        QTest::addColumn<bool>("copyInWorkingFolder");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("code");
        QTest::newRow("system copy missing")
            << true << false << int(StartupResult::LibraryNotTrusted) << "Error 719286:02";
        QTest::newRow("copy in working folder")
            << false << true << int(StartupResult::LibraryInWorkingFolder) << "Error 719286:03";
        QTest::newRow("both: the system check comes first")
            << true << true << int(StartupResult::LibraryNotTrusted) << "Error 719286:02";
    }
    void untrustedOpcSupportLibraryStopsStartUp() {
        QFETCH(bool, systemCopyMissing);
        QFETCH(bool, copyInWorkingFolder);
        QFETCH(int, result);
        QFETCH(QString, code);
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath());
        if (systemCopyMissing) {
            // Pointing the system library folder at the data folder, where no copy of the library
            // exists, simulates a missing system copy.
            f.ctx.env.systemLibraryFolder = f.folder.path(QStringLiteral("Data"));
        }
        if (copyInWorkingFolder) {
            // A file with the library's name, though not a real library, is placed in the working
            // folder. Its presence alone is enough for a refusal.
            QFile planted(QDir(f.ctx.env.workingFolder).filePath(f.ctx.env.opcSupportLibrary));
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.write("not a library");
        }
        QCOMPARE(int(f.run()), result);
        QVERIFY(f.windows.calls.isEmpty());
        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& p = f.prompter.prompts().first();
        QCOMPARE(p.title, QStringLiteral("Error Loading Program"));
        QCOMPARE(p.icon, PromptIcon::Critical);
        QCOMPARE(p.text, kRefusalText + code);
    }

    void aCopyOfTheLibraryOutsideTheTrustedFolderIsNotTrusted() {
        // Even an identical copy of the library is refused when it is not the file the
        // process runs.
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath());
        const QString copy = f.folder.path(QStringLiteral("Data/") + f.ctx.env.opcSupportLibrary);
        // The real library is copied into the data folder, and that folder is then named as the
        // system library folder.
        QVERIFY(QFile::copy(QDir(f.ctx.env.systemLibraryFolder).filePath(f.ctx.env.opcSupportLibrary), copy));
        f.ctx.env.systemLibraryFolder = f.folder.path(QStringLiteral("Data"));
        QCOMPARE(f.run(), StartupResult::LibraryNotTrusted);
    }

    // Files ending in .dll, .so or a versioned .so are deleted, including one made read-only for
    // its owner, while the .vqc file is kept. One event line covers the whole sweep, however many
    // files were removed.
    void libraryFilesInTheConfigFolderAreSweptWithOneEventLine() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath());
        const QString configs = f.folder.path(QStringLiteral("Configs"));
        for (const char* name :
             {"planted.dll", "READONLY.dll", "libplanted.so", "libplanted.so.1", "pump.vqc"}) {
            QFile file(QDir(configs).filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
            file.close();
        }
        QFile::setPermissions(QDir(configs).filePath(QStringLiteral("READONLY.dll")), QFileDevice::ReadOwner);
        QCOMPARE(f.run(), StartupResult::Running);
        QCOMPARE(QDir(configs).entryList(QDir::Files), QStringList({QStringLiteral("pump.vqc")}));
        QCOMPARE(f.folder.logLines(),
                 QStringList(
                     {QStringLiteral("2026-01-02 03:04:05 - Deleted unauthorized files from Config folder, "
                                     "Event, 6,  ")}));
    }

    // With nothing to sweep, no event line is written, so the error log file is never created.
    void anEmptyConfigFolderAddsNoLine() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath());
        QCOMPARE(f.run(), StartupResult::Running);
        QVERIFY(!QFile::exists(f.folder.errorLogPath()));
    }

    // Each log line carries the clock's time, the module and step, and an error code. Start-up
    // continues as far as showing the main window and asks nothing of the user.
    void aMissingCatalogueLogsThreeLinesAndShowsNoNavigatorOrSplash() {
        Fixture f;
        QCOMPARE(f.run(), StartupResult::Running);
        QCOMPARE(f.windows.calls, QStringList({"touchMain", "loadEditor", "showMain"}));
        const QStringList lines = f.folder.logLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(
                     QStringLiteral("2026-01-02 03:04:05 - basMain, ConnectDB(), Program, -2147467259, ")),
                 qPrintable(lines[0]));
        QVERIFY2(
            lines[1].startsWith(QStringLiteral("2026-01-02 03:04:05 - basMain, Custinfo(), Program, 91, ")),
            qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("2026-01-02 03:04:05 - basMain, Main(), Program, 91, ")),
                 qPrintable(lines[2]));
        QVERIFY(f.prompter.prompts().isEmpty());
        // A missing catalogue must not be created as an empty database.
        QVERIFY(!QFile::exists(f.folder.cataloguePath()));
    }

    // The settings table has only record 2 and no record 1. Start-up stops after showing the main
    // window, logs one line from the main step, and leaves no catalogue connection open.
    void settingsWithoutRowOneEndStartUpWithNoCurrentRecord() {
        Fixture f;
        {
            TestCatalogue c(f.folder.cataloguePath());
            c.exec(QStringLiteral("INSERT INTO tblCustInfo (RecNum, QuickScreen) VALUES (2, 1)"));
        }
        QCOMPARE(f.run(), StartupResult::Running);
        QCOMPARE(f.windows.calls, QStringList({"touchMain", "loadEditor", "showMain"}));
        const QStringList lines = f.folder.logLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines[0].startsWith(QStringLiteral("2026-01-02 03:04:05 - basMain, Main(), Program, 3021, ")),
            qPrintable(lines[0]));
        QVERIFY(f.ctx.state.CatalogueConnection == nullptr);
    }
};

// QTEST_GUILESS_MAIN is enough here because RecordingWindows creates no widgets.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
