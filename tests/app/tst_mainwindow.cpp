/*
 * Drives MainWindow through its public surface: menu and toolbar layout, routing of entries to
 * named commands, status bar panels and timers, and the quick-screen preference stored in the
 * catalogue. It also covers the quit and save prompts, caption updates, and enabling of entries by
 * the command table's needs. Each test builds a Fixture that writes a small catalogue, creates a
 * MainWindow over an AppContext with a fixed clock and a scripted prompter, and counts calls to
 * the end-program hook instead of quitting. Commands the window does not provide are registered
 * through recordCommands, which appends each triggered name to a list. Many checks poll or wait
 * for the one-second and two-second timers, because the window re-evaluates its entries on their
 * ticks.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/CommandTable.h"
#include "app/MainWindow.h"
#include "app/Navigator.h"
#include "app/Pacer.h"
#include "catalogue/CatalogueConnection.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "files/ConfigFile.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"
#include "tools/StatusListWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestCatalogue;
using velmont::test::TestFolder;

namespace {

struct Fixture {
    // Passing false leaves no catalogue at the catalogue path, so a test can copy a different one
    // there before connecting.
    explicit Fixture(bool withCatalogue = true) {
        if (withCatalogue) {
            TestCatalogue::writeSmall(folder.cataloguePath(), true);
        }
        // The window is created in the constructor body rather than as a member initialiser, so
        // the catalogue file is already in place.
        main = std::make_unique<MainWindow>(ctx);
        // Replaces the real program end with a counter, so the ending tests can see whether the
        // window asked to end without the process quitting.
        main->setEndProgram([this] { ++ended; });
    }
    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
    int ended = 0;

    // Registers a recorder for commands that later parts of the program provide.
    QStringList* recordCommands(const QStringList& names) {
        for (const QString& name : names) {
            // Each lambda captures its name by value, so every registered command appends its own
            // name when run.
            main->setCommand(name, [this, name] { commands << name; });
        }
        return &commands;
    }
    QStringList commands;

    // Reads QuickScreen from the first custInfo row straight from the catalogue file, to check
    // what the preference toggle stored.
    bool storedQuickScreen() {
        CatalogueConnection db(folder.cataloguePath());
        Recordset row = db.custInfo();
        row.moveFirst();
        return row.value(QStringLiteral("QuickScreen")).toBool();
    }
};

// "Caption|name" per entry, "-" per separator, "Caption>" then the sub-menu's entries then "<".
void describe(const QMenu* menu, QStringList& out) {
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            out << QStringLiteral("-");
        } else if (action->menu() != nullptr) {
            out << action->text() + QStringLiteral(">");
            describe(action->menu(), out);
            out << QStringLiteral("<");
        } else {
            out << action->text() + QLatin1Char('|') + action->objectName();
        }
    }
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // A command name that nothing answers to is a fault of its caller.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("unknown command"))); }

    // Top-level titles are compared in order, then each menu is flattened by describe, so
    // captions, object names, separators and sub-menus are checked together.
    void menusHaveTheirCaptionsNamesAndSeparators() {
        Fixture f;
        QStringList titles;
        for (QAction* a : f.main->menuBar()->actions()) {
            titles << a->text();
        }
        QCOMPARE(titles, QStringList({"&File", "&Drive", "&View", "&Utilities", "&Window", "&Help"}));
        const QList<std::pair<QString, QStringList>> expected = {
            {"&File",
             {"New>", "Detailed Configuration|mnuNewDetailed", "Quick Start Configuration|mnuNewWizard",
              "Schematic Configuration|mnuSchematicConfig", "<", "Open Configuration|mnuOpenDetailed", "-",
              "Save|mnuSave", "Save As|mnuSaveAs", "-", "Close Configuration|mnuClose", "-",
              "E&xit|mnuExit"}},
            {"&Drive",
             {"Auto Detect|mnuAutoDetect", "Connect|mnuConnect", "Disconnect|mnuDisconnect", "-",
              "Upload|mnuUpload", "Download|mnuDownload"}},
            {"&View", {"Detailed|mnuDetail", "Schematic|mnuSchematic"}},
            {"&Utilities",
             {"Trend|mnuTrend", "PID Tuning|mnuPID", "Maintenance Keypad|mnuKeypad", "-", "Current Config>",
              "Display Config Information|mnuStats", "Compare Current Config -> Defaults|mnuCompare",
              "Print Current Config|mnuPrintConfig", "<", "Display Drive Faults|mnuFaults",
              "Show Status List Viewer|mnuStatusList", "Change Drive Rating|mnuUpdate", "-",
              "Open Project Navigator|mnuQuickInfo", "Show Project Navigator At Program Start|mnuStartMenu"}},
            {"&Window", {"Cascade|mnuCascade"}},
            {"&Help", {"Contents|mnuContents", "Index|mnuIndex", "Search|mnuSearch", "-", "About|mnuAbout"}},
        };
        for (const auto& [title, entries] : expected) {
            QStringList actual;
            describe(f.main->menuOf(title), actual);
            QCOMPARE(actual, entries);
        }
        // The start-menu preference must be checkable, because its check mark shows the stored
        // setting.
        QVERIFY(f.main->menuEntry("mnuStartMenu")->isCheckable());
    }

    // The table lists all 18 toolbar slots by one-based index. Rows with an empty caption are
    // separators, and rows with a null command have nothing to trigger.
    void toolbarButtonsAreRoutedByIndexLikeTheirMenuEntries() {
        Fixture f;
        const QStringList routed = {"mnuOpenDetailed", "mnuSave",      "mnuTrend",      "mnuDetail",
                                    "mnuSchematic",    "mnuNewWizard", "mnuAutoDetect", "mnuConnect",
                                    "mnuDisconnect",   "mnuUpload",    "mnuDownload",   "mnuContents",
                                    "mnuNewDetailed"};
        // Registering the routed names lets each button's trigger be observed as exactly one
        // recorded command.
        f.recordCommands(routed);
        struct Expected {
            int index;
            const char* key;
            const char* caption;
            const char* tip;
            const char* command;
        };
        const Expected table[] = {
            {1, "", "New", "Start a new configuration.", nullptr},
            {2, "", "Open", "Loads an existing config file into memory.", "mnuOpenDetailed"},
            {3, "", "Save", "Saves info in memory to file.", "mnuSave"},
            {4, "", "", "", nullptr},
            {5, "Trend", "Trends", "Trends", "mnuTrend"},
            {6, "", "", "", nullptr},
            {7, "Detail", "Detailed Config", "Detailed Config", "mnuDetail"},
            {8, "Schematic", "Schematic", "Schematic View", "mnuSchematic"},
            {9, "Wizard", "Wizard", "Quick Start Configuration", "mnuNewWizard"},
            {10, "", "", "", nullptr},
            {11, "AutoDetect", "Auto Detect", "Auto Detect Drive", "mnuAutoDetect"},
            {12, "Connect", "Go Online", "Go Online", "mnuConnect"},
            {13, "Disconnect", "Go Offline", "Go Offline", "mnuDisconnect"},
            {14, "", "", "", nullptr},
            {15, "Upload", "Upload", "Upload", "mnuUpload"},
            {16, "Download", "Download", "Download", "mnuDownload"},
            {17, "", "", "", nullptr},
            {18, "Help", "Help", "F1 for Context Sensitive Help", "mnuContents"},
        };
        const auto& buttons = f.main->toolbarButtons();
        QCOMPARE(buttons.size(), 18);
        for (const Expected& e : table) {
            // Buttons are stored zero-based while the table is one-based, so index 5 reads
            // buttons[4], and that element must itself report index 5.
            const MainWindow::ToolbarButton& b = buttons[e.index - 1];
            QCOMPARE(b.index, e.index);
            QCOMPARE(b.key, QString::fromLatin1(e.key));
            QCOMPARE(b.caption, QString::fromLatin1(e.caption));
            QCOMPARE(b.toolTip, QString::fromLatin1(e.tip));
            // An empty caption marks a separator slot; for example, slot 4 has no caption and must
            // be a separator action.
            QCOMPARE(b.action->isSeparator(), QString::fromLatin1(e.caption).isEmpty());
            f.commands.clear();
            // Slot 1 is the New button with a drop-down. A click on its face near the top-left
            // corner must run nothing, and its two menu items are checked after the loop.
            if (e.index == 1) {
                QTest::mouseClick(f.main->newButton(), Qt::LeftButton, {}, QPoint(4, 4));
                QVERIFY2(f.commands.isEmpty(), "the New button's face does nothing");
            } else if (e.command != nullptr) {
                b.action->trigger();
                QCOMPARE(f.commands, QStringList({QString::fromLatin1(e.command)}));
            }
        }
        const QList<QAction*> dropDown = f.main->newButton()->menu()->actions();
        QCOMPARE(dropDown.size(), 2);
        QCOMPARE(dropDown[0]->text(), QStringLiteral("Configuration"));
        QCOMPARE(dropDown[1]->text(), QStringLiteral("Quick Start"));
        f.commands.clear();
        // The drop-down items route to the same commands as the Detailed and Quick Start entries
        // under File > New.
        dropDown[0]->trigger();
        dropDown[1]->trigger();
        QCOMPARE(f.commands, QStringList({"mnuNewDetailed", "mnuNewWizard"}));
    }

    void statusBarPanelsAndCaptionAfterLoading() {
        Fixture f;
        // With no configuration loaded, the caption ends with an empty file name and the panels
        // show the offline state.
        QCOMPARE(f.main->windowTitle(), QStringLiteral("  Velmont - Current Config File:  "));
        QCOMPARE(f.main->panel(1)->text(), QString());
        QCOMPARE(f.main->panel(2)->text(), QStringLiteral("Drive Status - Offline"));
        QCOMPARE(f.main->panel(4)->text(), QStringLiteral("Off-Line "));
        f.recordCommands({"mnuStats"});
        // All four panels carry the same tip and open config info, so four clicks record mnuStats
        // four times.
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(f.main->panel(i)->toolTip(), QStringLiteral("Click to open Current Config Info"));
            QTest::mouseClick(f.main->panel(i), Qt::LeftButton);
        }
        QCOMPARE(f.commands.size(), 4);
        // tmrMain ticks every second and tmrMain2Sec every two seconds, and the one-second timer
        // is already running after construction.
        QCOMPARE(f.main->tmrMain()->interval(), 1000);
        QCOMPARE(f.main->tmrMain2Sec()->interval(), 2000);
        QVERIFY(f.main->tmrMain()->isActive());
    }

    // Triggering the checkable entry flips its mark, and the handler writes the new state to
    // custInfo's QuickScreen. Two toggles therefore return both the mark and the stored value to
    // true, with nothing logged.
    void thePreferenceToggledTwiceIsAsBefore() {
        Fixture f;
        QAction* entry = f.main->menuEntry("mnuStartMenu");
        QVERIFY(entry->isChecked());
        entry->trigger();
        QVERIFY(!entry->isChecked());
        QVERIFY(!f.storedQuickScreen());
        entry->trigger();
        QVERIFY(entry->isChecked());
        QVERIFY(f.storedQuickScreen());
        QVERIFY(f.folder.logLines().isEmpty());
    }

    // With the catalogue file deleted, the toggle's write cannot connect. The connect attempt and
    // the click handler each log a line, and the mark returns to checked, matching what is still
    // stored.
    void thePreferenceKeepsItsMarkWhenTheCatalogueFails() {
        Fixture f;
        QVERIFY(QFile::remove(f.folder.cataloguePath()));
        QAction* entry = f.main->menuEntry("mnuStartMenu");
        entry->trigger();
        QVERIFY(entry->isChecked());
        const QStringList lines = f.folder.logLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains(QStringLiteral("basMain, ConnectDB()")));
        QVERIFY(lines[1].contains(QStringLiteral("frmMain, mnuStartMenu_Click, Program, 91, ")));
    }

    // Rows cover both Exit and the close box. A No to the quit question keeps the window open. An
    // unchanged document, or mode "0" with no configuration, skips the save question; otherwise
    // the second answer decides whether the file is written.
    void endingPaths_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("ends");
        const int yes = int(PromptAnswer::Yes), no = int(PromptAnswer::No);
        for (bool closeBox : {false, true}) {
            // The two ways of quitting ask the same question under different titles.
            const QString quit =
                closeBox ? QStringLiteral("Closing Velmont") : QStringLiteral("Velmont Closing");
            const QString save = QStringLiteral("Unsaved Drive Config Data Exists");
            const char* how = closeBox ? "close box" : "Exit";
            QTest::addRow("%s: No stays", how)
                << closeBox << true << "1" << QList<int>{no} << QStringList{quit} << false << false;
            QTest::addRow("%s: nothing unsaved", how)
                << closeBox << false << "1" << QList<int>{yes} << QStringList{quit} << false << true;
            QTest::addRow("%s: save", how)
                << closeBox << true << "1" << QList<int>{yes, yes} << QStringList{quit, save} << true << true;
            QTest::addRow("%s: don't save", how)
                << closeBox << true << "2" << QList<int>{yes, no} << QStringList{quit, save} << false << true;
            QTest::addRow("%s: no configuration", how)
                << closeBox << true << "0" << QList<int>{yes} << QStringList{quit} << false << true;
        }
    }
    void endingPaths() {
        QFETCH(bool, closeBox);
        QFETCH(bool, changed);
        QFETCH(QString, mode);
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, titles);
        QFETCH(bool, saved);
        QFETCH(bool, ends);
        Fixture f;
        f.main->show();
        // The file does not exist beforehand, so its existence afterwards shows whether the save
        // ran.
        const QString file = f.folder.path(QStringLiteral("Configs/pump.vqc"));
        f.ctx.document.ConfigPath = file;
        f.ctx.document.ConfigChanged = changed;
        f.ctx.document.ConfigMode = mode;
        for (int a : answers) {
            f.prompter.answer(PromptAnswer(a));
        }
        if (closeBox) {
            // close() sends a close event that the window may refuse; the No rows check that it
            // stays visible.
            f.main->close();
        } else {
            f.main->menuEntry("mnuExit")->trigger();
        }
        QCOMPARE(f.prompter.titles(), titles);
        const Prompt& quit = f.prompter.prompts().first();
        QCOMPARE(quit.text, QStringLiteral("Are your sure you want to quit?"));
        QCOMPARE(quit.icon, PromptIcon::Question);
        QCOMPARE(quit.buttons, PromptButtons::YesNo);
        // The menu's Exit defaults to Yes, the close box to No.
        QCOMPARE(quit.defaultButton, closeBox ? PromptAnswer::No : PromptAnswer::Yes);
        // Only rows that reach the save question have a second prompt to inspect.
        if (titles.size() > 1) {
            const Prompt& save = f.prompter.prompts()[1];
            QCOMPARE(save.text,
                     QStringLiteral(
                         "Unsaved drive configuration data exists. Would you like to save your changes?"));
            QCOMPARE(save.icon, PromptIcon::Question);
            QCOMPARE(save.buttons, PromptButtons::YesNo);
        }
        QCOMPARE(QFile::exists(file), saved);
        // ended counts calls to the end-program hook, so it must be exactly one on every ending
        // path and zero when the user stays.
        QCOMPARE(f.ended, ends ? 1 : 0);
        if (!ends) {
            QVERIFY(f.main->isVisible());
        }
    }

    // Disables the window, pushes the wait cursor twice and stops the timer, as a long operation
    // would. ErrHandler must undo all of it, including every stacked override cursor, since none
    // may remain afterwards.
    void aReportedFailureRestoresTheMainWindow() {
        Fixture f;
        f.main->show();
        f.main->setEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        f.main->tmrMain()->stop();
        f.ctx.errors.ErrHandler(6, QStringLiteral("Overflow"), QStringLiteral("basComm, Upload()"));
        QVERIFY(f.main->isEnabled());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(f.main->tmrMain()->isActive());
    }

    void documentIndicatorsFollowTheConfiguration() {
        Fixture f;
        f.main->show();
        // Comparison and rating change come with their own parts; stand-ins make them available.
        f.recordCommands({"mnuCompare", "mnuUpdate"});
        const QStringList fileEntries{"mnuSave", "mnuClose", "mnuCompare", "mnuUpdate"};
        auto fileEntriesEnabled = [&] {
            // Toolbar index 2 is the Save button, which must be enabled together with the
            // file-dependent menu entries.
            bool all = f.main->toolbarButtons()[2].action->isEnabled();
            for (const QString& name : fileEntries) {
                all = all && f.main->menuEntry(name)->isEnabled();
            }
            return all;
        };
        // Enabling happens on timer ticks, so each check polls for up to 1.5 s instead of reading
        // the state at once.
        QTRY_VERIFY_WITH_TIMEOUT(!fileEntriesEnabled(), 1500);
        ConfigDocument& doc = f.ctx.document;
        doc.ConfigPath = f.folder.path("Configs/pump.vqc");
        doc.ConfigFileName = "pump.vqc";
        doc.ConfigMode = "1";
        doc.ConfigChanged = false;
        // updateCaption applies the file name at once, while the entries still wait for a tick.
        f.main->updateCaption();
        QTRY_VERIFY_WITH_TIMEOUT(fileEntriesEnabled(), 1500);
        QCOMPARE(f.main->windowTitle(), QStringLiteral("  Velmont - Current Config File: pump.vqc"));
        // Editing a value marks the document changed; the caption gains its trailing asterisk on a
        // later tick, hence the 2.5 s limit.
        doc.setText(1, "5");
        QTRY_COMPARE_WITH_TIMEOUT(f.main->windowTitle(),
                                  QStringLiteral("  Velmont - Current Config File: pump.vqc *"), 2500);
        // Waiting past another two-second tick shows that the refresh keeps the asterisk rather
        // than clearing it.
        QTest::qWait(2200);
        QCOMPARE(f.main->windowTitle(), QStringLiteral("  Velmont - Current Config File: pump.vqc *"));
    }

    // Every menu entry and toolbar button is a row of the command table, so nothing escapes the
    // one place that enables them; those whose command is not built stay disabled whatever
    // the timers decide.
    void everyEntryAndButtonIsACommandOfTheTable() {
        Fixture f;
        f.main->show();
        QStringList problems;
        // walk can be rerun after the state changes. It appends to problems and returns the leaf
        // entry names in menu order.
        const auto walk = [&f, &problems] {
            QStringList entries;
            std::function<void(const QMenu*)> visit = [&](const QMenu* menu) {
                for (QAction* action : menu->actions()) {
                    // Separators and the Window menu's child-window entries are not commands, so
                    // they are skipped.
                    if (action->isSeparator() || action->property("windowListEntry").toBool()) {
                        continue;
                    }
                    if (action->menu() != nullptr) {
                        visit(action->menu());
                        continue;
                    }
                    const QString name = action->objectName();
                    entries << name;
                    // A null row means the entry's name is missing from the command table.
                    if (commandRow(name.toLatin1().constData()) == nullptr) {
                        problems << QStringLiteral("menu entry outside the table: ") + name;
                    }
                    if (!f.main->hasCommand(name) && action->isEnabled()) {
                        problems << QStringLiteral("enabled, but nothing runs: ") + name;
                    }
                }
            };
            for (QAction* top : f.main->menuBar()->actions()) {
                visit(top->menu());
            }
            for (const MainWindow::ToolbarButton& button : f.main->toolbarButtons()) {
                // Buttons without a command name, such as separators, are skipped.
                if (button.command.isEmpty()) {
                    continue;
                }
                // Each button must share its command with some menu entry, so the entry names
                // collected above are the reference.
                if (!entries.contains(button.command)) {
                    problems << QStringLiteral("button outside the table: ") + button.command;
                }
                if (!f.main->hasCommand(button.command) && button.action->isEnabled()) {
                    problems << QStringLiteral("button enabled, but nothing runs: ") + button.command;
                }
            }
            return entries;
        };
        const QStringList entries = walk();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        // Table rows with a null name are not entries, so the count of named rows must equal the
        // number of menu entries found.
        QCOMPARE(entries.size(), static_cast<qsizetype>(std::count_if(
                                     commandTable().begin(), commandTable().end(),
                                     [](const CommandRow& row) { return row.name != nullptr; })));
        // With a detailed configuration in a file, every need but the link's is met.
        f.ctx.document.ConfigPath = f.folder.path("Configs/pump.vqc");
        f.ctx.document.ConfigMode = "1";
        // Waiting for a two-second tick makes sure the new document state has been applied before
        // the second walk.
        QSignalSpy slowTick(f.main->tmrMain2Sec(), SIGNAL(timeout()));
        QVERIFY(slowTick.wait(3000));
        walk();
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        QVERIFY(f.main->menuEntry("mnuSave")->isEnabled());
        // The link is down, so Disconnect stays disabled while Connect is enabled.
        QVERIFY(!f.main->menuEntry("mnuDisconnect")->isEnabled());
        QVERIFY(f.main->menuEntry("mnuConnect")->isEnabled());
    }

    // Each row gives a needs mask, the context fields (link up, drive series, file open, config
    // mode) and whether needsMet accepts. Combined needs must all hold: PID with the link is
    // accepted only for series 2, while series 0 and 1 are refused even online. NeedsDetailed
    // accepts mode 1 and refuses mode 2.
    void commandNeeds_data() {
        QTest::addColumn<unsigned>("needs");
        QTest::addColumn<bool>("linkUp");
        QTest::addColumn<int>("series");
        QTest::addColumn<bool>("fileOpen");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("met");
        QTest::newRow("nothing") << unsigned{NeedsNothing} << false << 0 << false << 0 << true;
        QTest::newRow("link, offline") << unsigned{NeedsLink} << false << 2 << true << 1 << false;
        QTest::newRow("link, online") << unsigned{NeedsLink} << true << 0 << false << 0 << true;
        QTest::newRow("no link, online") << unsigned{NeedsNoLink} << true << 2 << true << 1 << false;
        QTest::newRow("PID, series unknown")
            << unsigned{NeedsLink | NeedsPidSeries} << true << 0 << false << 0 << false;
        QTest::newRow("PID, VQ1") << unsigned{NeedsLink | NeedsPidSeries} << true << 1 << false << 0 << false;
        QTest::newRow("PID, VQ2") << unsigned{NeedsLink | NeedsPidSeries} << true << 2 << false << 0 << true;
        QTest::newRow("file, none") << unsigned{NeedsFile} << true << 2 << false << 1 << false;
        QTest::newRow("detailed, quick start") << unsigned{NeedsDetailed} << false << 0 << true << 2 << false;
        QTest::newRow("detailed") << unsigned{NeedsDetailed} << false << 0 << true << 1 << true;
    }

    void commandNeeds() {
        QFETCH(unsigned, needs);
        QFETCH(bool, linkUp);
        QFETCH(int, series);
        QFETCH(bool, fileOpen);
        QFETCH(int, mode);
        QFETCH(bool, met);
        // Checks the needs function on its own, with no window involved.
        QCOMPARE(needsMet(needs, CommandContext{linkUp, series, fileOpen, mode}), met);
    }

    // The caption names a file only while that file holds what the editor shows: after Close
    // it is the program's title alone, and a configuration no file holds (an upload, the part
    // of a damaged file that could be read) is marked unsaved.
    void theCaptionNamesOnlyAFileThatHoldsTheConfiguration() {
        Fixture f;
        ConfigDocument& doc = f.ctx.document;
        doc.ConfigPath = f.folder.path("Configs/pump.vqc");
        doc.ConfigFileName = "pump.vqc";
        doc.ConfigMode = "1";
        f.main->updateCaption();
        QCOMPARE(f.main->windowTitle(), QStringLiteral("  Velmont - Current Config File: pump.vqc"));
        // A path and file name of a single space mean no file holds the configuration, which the
        // caption shows as "(unsaved)" plus the changed mark.
        doc.ConfigPath = " ";
        doc.ConfigFileName = " ";
        doc.ConfigChanged = true;
        f.main->updateCaption();
        QCOMPARE(f.main->windowTitle(), QStringLiteral("  Velmont - Current Config File: (unsaved) *"));
        f.prompter.answer(PromptAnswer::No); // do not save the changes
        // The entry is enabled by hand because otherwise its enabling would wait for a timer tick.
        f.main->menuEntry("mnuClose")->setEnabled(true);
        f.main->menuEntry("mnuClose")->trigger();
        QCOMPARE(f.main->windowTitle(), QStringLiteral("  Velmont"));
        // Closing resets the mode to "0", the value the ending tests use for no configuration.
        QCOMPARE(doc.ConfigMode, QStringLiteral("0"));
    }

    // As the user goes: a good file opened from the toolbar and edited, then a damaged file
    // opened over it. The caption stops naming the good file and the toolbar's Save asks for a
    // name, so the damaged file's model and values never land in the good file.
    void aFailedOpenFromTheWindowLeavesNoSaveOverThePreviousFile() {
        // Starts without the small catalogue and copies the shipped one in, then connects and
        // loads parameters so that SaveFile has a detailed configuration to write.
        Fixture f(false);
        QVERIFY(QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), f.folder.cataloguePath()));
        f.ctx.ConnectDB();
        getParamData(f.ctx, QStringLiteral("qryTabParams"), QStringLiteral("02"), QStringLiteral("03"),
                     QStringLiteral("107"));
        f.ctx.document.ConfigMode = QStringLiteral("1");
        const QString good = f.folder.path(QStringLiteral("Configs/pump.vqc"));
        QVERIFY(SaveFile(f.ctx, good));
        QFile goodFile(good);
        QVERIFY(goodFile.open(QIODevice::ReadOnly));
        // Keeps the good file's bytes, to show at the end that nothing was written over them.
        const QByteArray original = goodFile.readAll();
        goodFile.close();
        const QString damaged = f.folder.path(QStringLiteral("Configs/fan.vqc"));
        QFile damagedFile(damaged);
        QVERIFY(damagedFile.open(QIODevice::WriteOnly));
        // Written by hand so that opening this file reports an error instead of loading cleanly.
        damagedFile.write("#0205107\r\n#p\r\n#d\r\n#c\r\n#c\r\n0012.5\r\n999123\r\n");
        damagedFile.close();

        f.main->show();
        QAction* open = f.main->toolbarButtons()[1].action;
        QAction* save = f.main->toolbarButtons()[2].action;
        QCOMPARE(f.main->toolbarButtons()[1].command, QStringLiteral("mnuOpenDetailed"));
        QCOMPARE(f.main->toolbarButtons()[2].command, QStringLiteral("mnuSave"));
        // Open depends on timer-driven enabling, so the test waits for it first.
        QTRY_VERIFY_WITH_TIMEOUT(open->isEnabled(), 2500);
        f.prompter.chooseFile(good);
        open->trigger();
        QCOMPARE(f.main->windowTitle(), QStringLiteral("  Velmont - Current Config File: pump.vqc"));
        // The edit marks the document changed, so the next Open first asks whether to save
        // pump.vqc; the scripted No answers that question.
        f.ctx.document.setText(3, QStringLiteral("8100"));

        f.prompter.answer(PromptAnswer::No); // keep pump.vqc as it is on disk
        f.prompter.chooseFile(damaged);
        f.prompter.clear();
        open->trigger();
        // The failed read is reported through the prompt titled Generating Error, the title of
        // ErrHandler's tell-the-user prompt.
        QCOMPARE(f.prompter.titles().last(), QStringLiteral("Generating Error"));
        QTRY_COMPARE_WITH_TIMEOUT(f.main->windowTitle(),
                                  QStringLiteral("  Velmont - Current Config File: (unsaved) *"), 2500);
        QTRY_VERIFY_WITH_TIMEOUT(save->isEnabled(), 2500); // what was read may still be saved, by name
        f.prompter.clear();
        save->trigger(); // the save dialog is cancelled
        // Only the Save As prompt appears, which shows that Save did not reuse pump.vqc's path.
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Save Configuration As")});
        QVERIFY(goodFile.open(QIODevice::ReadOnly));
        QCOMPARE(goodFile.readAll(), original);
    }

    // An entry whose command is not there yet is disabled and stays so whatever the timers
    // decide; once registered it follows them. A name that no entry and no command carries is
    // a caller's fault: warned about and logged, never silently dropped.
    void commandsThatDoNotExistAreNeitherEnabledNorSilent() {
        Fixture f;
        f.main->show();
        f.ctx.document.ConfigPath = f.folder.path("Configs/pump.vqc");
        f.ctx.document.ConfigMode = "1";
        // One one-second tick is enough for Save to become enabled once a file and detailed mode
        // are set.
        QSignalSpy tick(f.main->tmrMain(), SIGNAL(timeout()));
        QVERIFY(tick.wait(1500));
        QVERIFY(f.main->menuEntry("mnuSave")->isEnabled());
        // A registered command follows its needs (View > Schematic: a configuration in the
        // detailed editor) at each refresh of the two-second timer.
        QSignalSpy editorTick(f.main->tmrMain2Sec(), SIGNAL(timeout()));
        QVERIFY(editorTick.wait(2500));
        QVERIFY(f.main->menuEntry("mnuSchematic")->isEnabled());
        // Mode "3" is not the detailed editor, so the next two-second refresh disables Schematic,
        // and restoring "1" enables it again.
        f.ctx.document.ConfigMode = "3";
        QVERIFY(editorTick.wait(2500));
        QVERIFY(!f.main->menuEntry("mnuSchematic")->isEnabled());
        f.ctx.document.ConfigMode = "1";
        QVERIFY(editorTick.wait(2500));
        QVERIFY(f.main->menuEntry("mnuSchematic")->isEnabled());
        // Registering the command now makes triggering the enabled entry record its name.
        f.recordCommands({"mnuSchematic"});
        f.main->menuEntry("mnuSchematic")->trigger();
        QCOMPARE(f.commands, QStringList{"mnuSchematic"});

        // The expected warning is declared first so init's fail-on-warning does not end the test.
        // The call must still log a line with the kind Command and the number 0.
        QTest::ignoreMessage(QtWarningMsg, "velmont: unknown command \"tmrMain9Sec_Timer\"");
        f.main->runCommand("tmrMain9Sec_Timer");
        QVERIFY(f.folder.logLines().last().endsWith(
            QLatin1String("Unknown command tmrMain9Sec_Timer, Command, 0, frmMain, runCommand")));
    }

    // disableMainWindow locks the menu bar, toolbar and navigator but leaves the status list
    // usable during a transfer, and ErrHandler's restore re-enables all three locked parts.
    void aTransferLocksTheFrameButNotTheStatusList() {
        Fixture f;
        f.main->show();
        f.main->showNavigator();
        f.main->showStatusList();
        f.main->disableMainWindow();
        QVERIFY(!f.main->menuBar()->isEnabled());
        QVERIFY(!f.main->findChild<QToolBar*>("tbrMain")->isEnabled());
        QVERIFY(!f.main->navigator().isEnabled());
        QVERIFY(f.main->statusListWindow().isEnabled());
        f.ctx.errors.ErrHandler(1, "x", "basComm, DownloadAll()");
        QVERIFY(f.main->menuBar()->isEnabled());
        QVERIFY(f.main->findChild<QToolBar*>("tbrMain")->isEnabled());
        QVERIFY(f.main->navigator().isEnabled());
    }

    void theWindowMenuListsOpenChildWindows() {
        Fixture f;
        f.main->show();
        f.main->showNavigator();
        QMenu* window = f.main->menuOf("&Window");
        // The menu is rebuilt on aboutToShow, with the child-window list after Cascade. Emitting
        // it a second time must replace the list rather than add to it, so the count stays at two.
        emit window->aboutToShow();
        QStringList entries;
        for (QAction* a : window->actions()) {
            entries << a->text();
        }
        QCOMPARE(entries, QStringList({"Cascade", "&1 Project Navigator"}));
        emit window->aboutToShow();
        QCOMPARE(window->actions().size(), 2);
    }
};

// Builds a full GUI application because these tests create, show and click widgets.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
