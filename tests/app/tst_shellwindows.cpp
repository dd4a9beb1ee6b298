/*
 * Runs start-up against the real windows and checks the main window, the navigator, the splash,
 * the about dialog, the diagnostics report and list, and the help viewer. Each slot builds a fresh
 * Fixture and usually writes a small catalogue into its temporary folder. It then calls Main with
 * the fixture's context, windows and lock, so the windows exist before any check. The scripted
 * prompter answers prompts from the test and the fixed clock stamps every log and report line with
 * one known time, so texts can be compared whole. A few slots skip Main and call touchMainWindow
 * directly, to build the main window over a catalogue they swapped in.
 */
#include "app/AboutDialog.h"
#include "app/AppContext.h"
#include "app/AppWindows.h"
#include "app/Clock.h"
#include "app/DiagsWindow.h"
#include "app/HelpViewer.h"
#include "app/MainWindow.h"
#include "app/Navigator.h"
#include "app/Pacer.h"
#include "app/Splash.h"
#include "app/Startup.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestCatalogue;
using velmont::test::TestFolder;

namespace {

// Members are built in declaration order, and the order matters: ctx takes the folder's
// environment, the prompter, the clock and the pacer, and windows takes ctx. Moving a member above
// one it uses would hand it an object that is not yet constructed.
struct Fixture {
    TestFolder folder;
    ScriptedPrompter prompter;
    // Every timestamp in the log, the report and the diagnostics list comes from this clock, which
    // is why the tests can expect exact date and time strings.
    FixedClock clock{QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    AppWindows windows{ctx};
    // The lock uses the environment's instance-lock path, and Main is given it to claim, as the
    // single-instance check in the start-up tests shows.
    QLockFile lock{folder.environment().instanceLockFile};

    MainWindow& main() { return *windows.mainWindow(); }
    // The navigator sits inside an MDI subwindow, so what counts is the visibility of the wrapping
    // subwindow. The loop finds the child whose widget is the navigator and returns false when no
    // such child exists.
    bool navigatorVisible() {
        for (QMdiSubWindow* child : main().mdiArea()->subWindowList()) {
            if (child->widget() == &main().navigator()) {
                return child->isVisible();
            }
        }
        return false;
    }
    // Returns an empty list when the file cannot be opened. Otherwise it splits on CRLF and drops
    // the last piece, which is empty because every line ends with a terminator: "a\r\nb\r\n"
    // splits to "a", "b", "" and comes back as "a", "b".
    QStringList readFile(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QStringLiteral("\r\n"));
        lines.removeLast();
        return lines;
    }
};

} // namespace

class TestShellWindows : public QObject {
    Q_OBJECT
private slots:
    // A command name that nothing answers to is a fault of its caller.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("unknown command"))); }

    // Passing true to writeSmall turns on the quick-screen setting, which brings up the navigator
    // next to the splash. The editor window stays hidden, and the start-menu entry is checked.
    void startUpShowsMainWindowNavigatorAndSplash() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), true);
        QCOMPARE(Main(f.ctx, f.windows, f.lock), StartupResult::Running);
        QVERIFY(f.main().isVisible());
        QCOMPARE(f.main().panel(3)->text(), QStringLiteral(" "));
        QVERIFY(f.navigatorVisible());
        QVERIFY(f.windows.splash() != nullptr && f.windows.splash()->isVisible());
        QVERIFY(!f.main().editorWindow()->isVisible());
        QVERIFY(f.main().menuEntry("mnuStartMenu")->isChecked());
    }

    // With no catalogue, start-up still returns Running, but there is no splash object at all, not
    // just a hidden one. Three log lines come from the connect, settings and main steps in that
    // order.
    void aMissingCatalogueShowsOnlyTheMainWindow() {
        Fixture f;
        QCOMPARE(Main(f.ctx, f.windows, f.lock), StartupResult::Running);
        QVERIFY(f.main().isVisible());
        QVERIFY(!f.navigatorVisible());
        QVERIFY(f.windows.splash() == nullptr);
        const QStringList lines = f.folder.logLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].contains(QStringLiteral(" - basMain, ConnectDB(), Program, -2147467259, ")));
        QVERIFY(lines[1].contains(QStringLiteral(" - basMain, Custinfo(), Program, ")));
        QVERIFY(lines[2].contains(QStringLiteral(" - basMain, Main(), Program, ")));
    }

    // The tick handler is called directly rather than by waiting on the one-second timer, so the
    // test does not take six seconds. Five ticks leave the splash up, and the sixth closes it and
    // maximises the main window.
    void splashClosesAfterSixTicksAndMaximisesTheMainWindow() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), false);
        Main(f.ctx, f.windows, f.lock);
        QPointer<Splash> splash = f.windows.splash();
        QVERIFY(splash);
        QCOMPARE(splash->timer()->interval(), 1000);
        for (int i = 0; i < 5; ++i) {
            splash->tmrSplash_Timer();
        }
        QVERIFY(splash->isVisible());
        QVERIFY(!f.main().isMaximized());
        splash->tmrSplash_Timer();
        // The QPointer goes null if the splash is deleted. QTRY_VERIFY keeps the event loop
        // running, so a deferred hide or delete can finish, and either outcome passes.
        QTRY_VERIFY(splash.isNull() || !splash->isVisible());
        QVERIFY(f.main().isMaximized());
    }

    // A mouse click ends the splash early and maximises the main window, the same as the sixth
    // tick.
    void aClickClosesTheSplashAndMaximises() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), false);
        Main(f.ctx, f.windows, f.lock);
        QPointer<Splash> splash = f.windows.splash();
        QTest::mouseClick(splash, Qt::LeftButton);
        QTRY_VERIFY(splash.isNull() || !splash->isVisible());
        QVERIFY(f.main().isMaximized());
    }

    // A key also closes the splash, but unlike a click or the last tick it leaves the main
    // window's state as it was. The state is saved first so it can be compared afterwards.
    void aKeyClosesTheSplashAndLeavesTheMainWindowAsItWas() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), false);
        Main(f.ctx, f.windows, f.lock);
        QPointer<Splash> splash = f.windows.splash();
        const Qt::WindowStates before = f.main().windowState();
        QTest::keyClick(splash, Qt::Key_Space);
        QTRY_VERIFY(splash.isNull() || !splash->isVisible());
        QVERIFY(!f.main().isMaximized());
        QCOMPARE(f.main().windowState(), before);
    }

    // Option indexes are not in list order: 0 is new, 2 is quick start, 3 is close, 4 is open and
    // 6 is upload. An empty command means the close option, which starts nothing.
    void navigatorStartsTheCommandOfTheChosenOption_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("command");
        QTest::newRow("new") << 0 << "mnuNewDetailed";
        QTest::newRow("open") << 4 << "mnuOpenDetailed";
        QTest::newRow("quick start") << 2 << "mnuNewWizard";
        QTest::newRow("upload") << 6 << "mnuUpload";
        QTest::newRow("close") << 3 << "";
    }
    void navigatorStartsTheCommandOfTheChosenOption() {
        QFETCH(int, option);
        QFETCH(QString, command);
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), true);
        Main(f.ctx, f.windows, f.lock);
        QStringList started;
        // Each of the four commands is replaced by a recorder, so the list shows which command the
        // navigator started and how many times. n is captured by value so each lambda keeps its
        // own name.
        for (const char* name : {"mnuNewDetailed", "mnuOpenDetailed", "mnuNewWizard", "mnuUpload"}) {
            const QString n = QString::fromLatin1(name);
            f.main().setCommand(n, [&started, n] { started << n; });
        }
        Navigator& nav = f.main().navigator();
        QCOMPARE(nav.selected(), 3); // "Close Project Navigator" is chosen when it opens
        nav.select(option);
        // The navigator's close button acts on whatever option is selected, not only on the close
        // option.
        QTest::mouseClick(nav.findChild<QPushButton*>(QStringLiteral("cmdClose")), Qt::LeftButton);
        QCOMPARE(started, command.isEmpty() ? QStringList() : QStringList{command});
        // The navigator stays open when it started a command and hides only for the close option.
        QCOMPARE(f.navigatorVisible(), !command.isEmpty());
        // Only the open option sets the main window's tag, to "Detailed". Every other option
        // leaves it empty.
        QCOMPARE(f.main().tag, option == 4 ? QStringLiteral("Detailed") : QString());
        // Utilities > Open Project Navigator shows it again with the close option chosen.
        f.main().menuEntry("mnuQuickInfo")->trigger();
        QVERIFY(f.navigatorVisible());
        QCOMPARE(nav.selected(), 3);
    }

    // The drive lines come from the models in the small catalogue, one line per model, each with
    // its revision and release date. The diagnostics button is the default button, and the button
    // named cmdOK is labelled Close.
    void aboutListsTheCatalogueDrivesAndVersion() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), true);
        Main(f.ctx, f.windows, f.lock);
        AboutDialog about(f.ctx, f.main());
        QCOMPARE(about.windowTitle(), QStringLiteral(" About Velmont"));
        QCOMPARE(about.lblVersion()->text(), QStringLiteral("Version ") + QStringLiteral(VELMONT_VERSION));
        QCOMPARE(about.lblDBVER()->text(), QStringLiteral("dB Version: 1.01, 2012-05-14."));
        QStringList drives;
        for (int i = 0; i < about.lstDrives()->count(); ++i) {
            drives << about.lstDrives()->item(i)->text();
        }
        QCOMPARE(drives,
                 QStringList({"Model VQ1-2S04 rev. 105 - 2010-02-15", "Model VQ2-4T22 rev. 110 - 2014-11-24",
                              "Model VQ3-4T75 rev. 104 - 2016-11-07"}));
        QVERIFY(about.cmdDiagnostics()->isDefault());
        QCOMPARE(about.findChild<QPushButton*>(QStringLiteral("cmdOK"))->text(), QStringLiteral("Close"));
    }

    // A second catalogue with a version row and no models is built beside the first and then moved
    // into its place. The inner scope ends the TestCatalogue object before the file is moved.
    void aboutWithoutDrivesStillShowsTheVersion() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), false);
        {
            TestCatalogue c(f.folder.path(QStringLiteral("empty.vqd")));
            c.addDbVersion("3.00", "2026-01-01");
        }
        QFile::remove(f.folder.cataloguePath());
        QFile::rename(f.folder.path(QStringLiteral("empty.vqd")), f.folder.cataloguePath());
        // Main is not run here. touchMainWindow alone builds the main window that the dialog needs
        // as its parent.
        f.windows.touchMainWindow();
        AboutDialog about(f.ctx, f.main());
        QCOMPARE(about.lstDrives()->count(), 0);
        QCOMPARE(about.lblDBVER()->text(), QStringLiteral("dB Version: 3.00, 2026-01-01."));
        QVERIFY(about.lblVersion()->text().startsWith(QStringLiteral("Version ")));
    }

    void everyLineOfAboutReadsInFull_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("released");
        // The shipped models carry their rating in the name, so their lines are long.
        QTest::newRow("the shipped catalogue") << QString() << QString();
        QTest::newRow("a line wider than the screen")
            << QStringLiteral("VQ3-4T75 - 75 kW / 100 HP, 400 V 3-ph, IP55 enclosure, integral braking unit, "
                              "conformal-coated boards, extended temperature range")
            << QStringLiteral("2016-11-07, field update for the braking unit");
    }
    // Shows the dialog on screen so that the layout is real. Each label with text must be at least
    // as large as its size hint, and each drive line must fit, after word wrapping, within the
    // part of its row that can be seen.
    void everyLineOfAboutReadsInFull() {
        QFETCH(QString, model);
        QFETCH(QString, released);
        Fixture f;
        if (model.isEmpty()) {
            QVERIFY(QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), f.folder.cataloguePath()));
        } else {
            TestCatalogue c(f.folder.cataloguePath());
            c.setQuickScreen(false);
            c.addModel("01", "02", "VQ1-2S04", "105", "2010-02-15");
            c.addModel("03", "07", model, "104", released);
            c.addDbVersion("3.00", released);
        }
        f.windows.touchMainWindow();
        AboutDialog about(f.ctx, f.main());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        for (const QLabel* label : about.findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                QVERIFY2(label->width() >= label->sizeHint().width() &&
                             label->height() >= label->sizeHint().height(),
                         qPrintable(label->text()));
            }
        }
        QListWidget* drives = about.lstDrives();
        // At least two lines are needed, so a long line sits beside another one in the list.
        QVERIFY(drives->count() > 1);
        // The text area is taken as the row width less the style's horizontal focus-frame margin
        // plus one pixel, on each side. With a margin of 2 and a visible row width of 300, for
        // example, the text must wrap within 294 pixels.
        const int margin = drives->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, drives) + 1;
        for (int i = 0; i < drives->count(); ++i) {
            QListWidgetItem* item = drives->item(i);
            drives->scrollToItem(item);
            // Scrolling first brings the item into view, and the intersection keeps only the part
            // of its row inside the viewport. A row that runs past the edge therefore counts only
            // its visible width.
            const QRect shown = drives->visualItemRect(item).intersected(drives->viewport()->rect());
            const int width = shown.width() - 2 * margin;
            // The very tall bounding rectangle lets the wrapped text grow downward freely. The
            // result must then fit both the available width and the row's visible height.
            const QRect needed =
                drives->fontMetrics().boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, item->text());
            QVERIFY2(needed.width() <= width && needed.height() <= shown.height(), qPrintable(item->text()));
        }
    }

    // Esc in this dialog starts the diagnostics report instead of closing it. Answering Cancel to
    // the confirmation leaves the dialog open and writes no file.
    void escInAboutStartsTheReportInsteadOfClosing() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), false);
        Main(f.ctx, f.windows, f.lock);
        AboutDialog about(f.ctx, f.main());
        about.show();
        f.prompter.answer(PromptAnswer::Cancel);
        QTest::keyClick(&about, Qt::Key_Escape);
        QCOMPARE(f.prompter.titles(), QStringList({"Generating Diagnostic Data"}));
        const Prompt& p = f.prompter.prompts().first();
        const QString path = QDir::toNativeSeparators(f.folder.path(QStringLiteral("Data/Diags.Log")));
        // The prompt separates its lines with a bare carriage return and shows the report path
        // with native separators.
        QCOMPARE(p.text, QStringLiteral("The following diagnostic file will be created:\r") + path +
                             QStringLiteral(".\r"));
        QCOMPARE(p.icon, PromptIcon::Information);
        QCOMPARE(p.buttons, PromptButtons::OkCancel);
        QVERIFY(about.isVisible());
        QVERIFY(!QFile::exists(path));
        // Enter starts it as well.
        f.prompter.answer(PromptAnswer::Cancel);
        // Enter goes to the default diagnostics button, so it raises a second confirmation.
        QTest::keyClick(&about, Qt::Key_Return);
        QCOMPARE(f.prompter.prompts().size(), 2);
    }

    void theDiagnosticsReport_data() {
        QTest::addColumn<bool>("withLog");
        QTest::newRow("with an error log") << true;
        QTest::newRow("without an error log") << false;
    }
    void theDiagnosticsReport() {
        QFETCH(bool, withLog);
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), false);
        Main(f.ctx, f.windows, f.lock);
        // One entry goes through ErrorLog and one through ErrHandler. The expected tail shows the
        // different field layouts of the two.
        if (withLog) {
            f.ctx.errors.ErrorLog(QStringLiteral("ModOCX Error"), QStringLiteral("Communication"), -2,
                                  QString());
            f.ctx.errors.ErrHandler(340, QStringLiteral("Control array element doesn't exist"),
                                    QStringLiteral("frmTabConfig, txtP_LostFocus"));
        }
        // These document values are what the config section of the report reads back: slot 1 shows
        // as "001 - 4.2", slot 941 as "941 - 02", and the revision and path appear in their own
        // lines.
        f.ctx.document.setText(1, QStringLiteral("4.2"));
        f.ctx.document.setText(941, QStringLiteral("02"));
        f.ctx.document.CurrentRev = QStringLiteral("110");
        f.ctx.document.ConfigPath = QStringLiteral("/home/tech/pump.vqc");
        AboutDialog about(f.ctx, f.main());
        about.cmdDiagnostics_Click();
        // Two prompts share one title: the confirmation before writing and the success message
        // after it.
        QCOMPARE(f.prompter.titles(),
                 QStringList({"Generating Diagnostic Data", "Generating Diagnostic Data"}));
        QCOMPARE(f.prompter.prompts().last().text,
                 QStringLiteral("Diagnostic Information Has Been Successfully Generated."));
        const QString path = QDir::toNativeSeparators(f.folder.path(QStringLiteral("Data/Diags.Log")));
        const QStringList lines = f.readFile(path);
        // The last two lines of the expected head are already the first two parameter lines, "000"
        // and "001".
        const QStringList head = {
            "Diagnostic file created 2026-05-06 07:08:09 and was saved in " + path,
            " ",
            QStringLiteral("Operating System: Version %1.%2.%3 - %4, build %3.")
                .arg(f.ctx.state.WindowsMajorVersion)
                .arg(f.ctx.state.WindowsMinorVersion)
                .arg(f.ctx.state.WindowsBuildNumber)
                .arg(QSysInfo::prettyProductName()),
            " ",
            " ",
            "Application info follows --------------------------",
            "Application Path = " + QDir::toNativeSeparators(f.folder.path()),
            "Version " + QStringLiteral(VELMONT_VERSION),
            "dB Version: 1.01, 2012-05-14.",
            "Help File = " + QDir::toNativeSeparators(f.folder.path(QStringLiteral("Velmont_Help.md"))),
            " ",
            "Connected Drive info follows ----------------------",
            "Drive Status - Offline",
            "Connection: Off-Line ",
            "Series: Not Connected",
            "Model: Not Connected",
            "Rev: Not Connected",
            " ",
            "Config in pc memory follows------------------------",
            "Current config file = /home/tech/pump.vqc",
            "Current status of Dirty Data: True",
            "",
            "Series: 02",
            "Model: ",
            "Rev: 110",
            " ",
            "Param - Value",
            "-------------",
            "000 - ",
            "001 - 4.2",
        };
        QCOMPARE(lines.mid(0, head.size()), head);
        // One line per editor field, in slot order, from P0.00 to P10.05.
        const qsizetype firstParam = head.size() - 2;
        const qsizetype params =
            lines.indexOf(QStringLiteral("Error Log Follows ----------------------------------")) - 1 -
            firstParam;
        // Each slot number is the group times 100 plus the index: P0.07 is "007", P1.00 jumps to
        // "100", and P10.05 is "1005", which is the last of the 228 lines.
        QCOMPARE(params, 228);
        QCOMPARE(lines[firstParam + 7], QStringLiteral("007 - "));
        QCOMPARE(lines[firstParam + 8], QStringLiteral("100 - "));
        QVERIFY(lines.contains(QStringLiteral("941 - 02")));
        QCOMPARE(lines[firstParam + params - 1], QStringLiteral("1005 - "));
        // Without a log file, the report says it could not find one in place of the entries.
        QStringList tail = {" ", "Error Log Follows ----------------------------------", " "};
        if (withLog) {
            tail << "2026-05-06 07:08:09 - ModOCX Error, Communication, -2, "
                 << "2026-05-06 07:08:09 - frmTabConfig, txtP_LostFocus, Program, 340, Control array element "
                    "doesn't exist";
        } else {
            tail << "Could not find error log.";
        }
        tail << " "
             << "End of diagnostic file";
        QCOMPARE(lines.mid(firstParam + params), tail);
    }

    void helpEntriesOpenTheViewerOnTheirTab_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("tab");
        QTest::newRow("contents") << "mnuContents" << 0;
        QTest::newRow("index") << "mnuIndex" << 1;
        QTest::newRow("search") << "mnuSearch" << 2;
    }
    // The help file is copied in under the name the context expects. Each menu entry opens the
    // same viewer on its own tab, and search finds words from the real help text but nothing for a
    // made-up word.
    void helpEntriesOpenTheViewerOnTheirTab() {
        QFETCH(QString, entry);
        QFETCH(int, tab);
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), false);
        QVERIFY(
            QFile::copy(QStringLiteral(VELMONT_HELP_FILE), f.folder.path(QStringLiteral("Velmont_Help.md"))));
        Main(f.ctx, f.windows, f.lock);
        f.main().menuEntry(entry)->trigger();
        HelpViewer& viewer = f.main().helpViewer();
        QVERIFY(viewer.isVisible());
        QCOMPARE(viewer.currentTab(), tab);
        QVERIFY(viewer.topics().size() > 3);
        QVERIFY(!viewer.search(QStringLiteral("main window")).isEmpty());
        QVERIFY(viewer.search(QStringLiteral("zzqx-no-such-word")).isEmpty());
    }

    // Any heading level starts a topic. A line starting with "#" inside a fenced code block is not
    // a heading, so it stays in the markdown of the topic before it, which gives three topics here
    // and not four.
    void helpTopicsFollowTheHeadings() {
        const QVector<HelpTopic> topics =
            splitHelpTopics(QStringLiteral("# Starting\nintro\n## The splash\nsix seconds\n```\n# not a "
                                           "heading\n```\n# Installing\ntext\n"));
        QCOMPARE(topics.size(), 3);
        QCOMPARE(topics[0].title, QStringLiteral("Starting"));
        QCOMPARE(topics[1].level, 2);
        QVERIFY(topics[1].markdown.contains(QStringLiteral("# not a heading")));
        QCOMPARE(topics[2].title, QStringLiteral("Installing"));
    }

    // The list starts with the one line start-up adds. A trace is appended, stamped with the
    // clock's time, only while the checkbox is ticked. The delete button clears every line,
    // including the start-up one.
    void diagnosticsListWindow() {
        Fixture f;
        TestCatalogue::writeSmall(f.folder.cataloguePath(), false);
        Main(f.ctx, f.windows, f.lock);
        DiagsWindow& diags = f.main().diagsWindow();
        QCOMPARE(diags.windowTitle(), QStringLiteral("Diagnostics - For Developer Use Only!"));
        QCOMPARE(diags.lstDiags()->count(), 1); // the operating-system line of start-up
        diags.chkDiags()->setChecked(true);
        f.ctx.errors.DiagTrace(QStringLiteral("P0.01 Validate"));
        QCOMPARE(diags.lstDiags()->count(), 2);
        QCOMPARE(diags.lstDiags()->item(1)->text(), QStringLiteral("2026-05-06 07:08:09 - P0.01 Validate"));
        QTest::mouseClick(diags.findChild<QPushButton*>(QStringLiteral("cmdDelete")), Qt::LeftButton);
        QCOMPARE(diags.lstDiags()->count(), 0);
        diags.chkDiags()->setChecked(false);
        f.ctx.errors.DiagTrace(QStringLiteral("ignored"));
        QCOMPARE(diags.lstDiags()->count(), 0);
    }
};

// QTEST_MAIN creates a full application object because this file shows real widgets.
QTEST_MAIN(TestShellWindows)
#include "tst_shellwindows.moc"
