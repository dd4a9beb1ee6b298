/*
 * Tests for the quick-start wizard, driven through a real main window. Each test builds a Fixture
 * that copies the shipped catalogue into a test folder, creates a MainWindow over an AppContext
 * with a scripted prompter and a fixed clock, and opens the wizard by answering the New Config
 * dialog. A row's Go button or caption opens a step: the editor then shows only that row's tab
 * group (kGroups), and the wizard is disabled. Ending the step with the editor's step button or
 * its close button restores every group and turns the row green. Other tests check that commands
 * which would replace the configuration are held during a step, and cover the unsaved-data
 * question on close.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Navigator.h"
#include "app/Pacer.h"
#include "document/NewConfigDialog.h"
#include "document/TabConfigWindow.h"
#include "schematic/wizard/WizardWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// Maps a wizard row to its editor tab group. The PID row (5) is group 7 and the Display row (6) is
// group 8, so groups 5, 6 and 9 have no row.
constexpr int kGroups[WizardWindow::kRows] = {0, 1, 2, 3, 4, 7, 8};

// The commands that must not run under an open step: they replace, close or re-show the
// configuration the wizard works on.
const char* const kHeld[] = {"mnuNewDetailed", "mnuNewWizard", "mnuOpenDetailed", "mnuClose", "mnuDetail"};

// Members are built in declaration order, so ctx exists before the constructor body copies the
// catalogue and creates the window. They are destroyed in reverse, so the window goes before the
// context it uses.
struct Fixture {
    Fixture() {
        QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath());
        main = std::make_unique<MainWindow>(ctx);
        main->show();
    }
    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
    // A reference into ctx, valid for the Fixture's lifetime; tests read and set the document's
    // flags through it.
    ConfigDocument& doc = ctx.document;

    // The path of a file in the folder's Configs directory; used to check where the quick-start
    // configuration was saved.
    QString configs(const QString& name) const { return QDir(folder.path("Configs")).filePath(name); }
    TabConfigWindow& editor() { return main->editor(); }
    WizardWindow* wizard() { return wizardWindow(*main); }
    QMdiSubWindow* wizardFrame() {
        WizardWindow* w = wizard();
        // Null when there is no wizard, or when its parent is not an MDI sub-window.
        return w != nullptr ? qobject_cast<QMdiSubWindow*>(w->parentWidget()) : nullptr;
    }

    // Answers the New Config dialog that an entry point opened: the first model whose line
    // starts with `series`, saved as quick.vqc.
    void answerDialog(const char* series) {
        // QVERIFY and QCOMPARE in a void helper return only from the helper, so a failure here
        // lets the calling test go on. The "Wizard" tag shows that a quick-start entry point
        // opened the dialog.
        NewConfigDialog* dialog = main->newConfigDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->tag(), QStringLiteral("Wizard"));
        QComboBox* models = dialog->cmbDrives();
        // findText returns -1 when no line starts with the series, and setCurrentIndex(-1) then
        // clears the choice.
        models->setCurrentIndex(models->findText(QString::fromLatin1(series), Qt::MatchStartsWith));
        dialog->txtConfigName()->setText(QStringLiteral("quick"));
        dialog->cmdOK_Click();
        // Polls until the dialog is gone, because it may close after cmdOK_Click returns.
        QTRY_VERIFY(main->newConfigDialog() == nullptr);
    }
    // A quick-start configuration from File > New > Quick Start Configuration, and its wizard.
    WizardWindow* start(const char* series = "VQ2") {
        main->menuEntry(QStringLiteral("mnuNewWizard"))->trigger();
        answerDialog(series);
        // Null if answering the dialog did not bring up a wizard.
        return wizard();
    }
    // Matches the button's own index field, not its position in the list. Returns null when no
    // button has that index, and callers trigger the result directly.
    QAction* button(int index) const {
        for (const MainWindow::ToolbarButton& b : main->toolbarButtons()) {
            if (b.index == index) {
                return b.action;
            }
        }
        return nullptr;
    }
};

QColor boxColour(const WizardWindow* wizard, int row) {
    // The Window role of the row's box palette holds its state colour: red before the step is
    // done, green after.
    return wizard->boxWiz(row)->palette().color(QPalette::Window);
}

bool anyDotShown(TabConfigWindow& editor) {
    // Checks eight steps, one more than the wizard's rows, so a dot left on any step is caught.
    // isHidden is used so the result does not depend on whether the editor window is shown.
    for (int step = 0; step < 8; ++step) {
        for (int i = 0; i < editor.quickStartDotCount(step); ++i) {
            if (!editor.quickStartDot(step, i)->isHidden()) {
                return true;
            }
        }
    }
    return !editor.dotQuickStart()->isHidden() || !editor.lblQuickStart()->isHidden();
}

void verifyGroupsBack(TabConfigWindow& editor) {
    for (int group = 0; group <= 9; ++group) {
        // The message names the group that is still hidden.
        QVERIFY2(editor.tabDetails()->isTabVisible(group), qPrintable(QString::number(group)));
    }
}

} // namespace

class TestWizard : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test. A warning matching "unknown command" fails the test, so running a
    // held command by name below proves the name is recognised and deliberately refused.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("unknown command"))); }

    void everyQuickStartEntryPointOpensTheWizard_data() {
        QTest::addColumn<QString>("entry");
        QTest::newRow("File > New > Quick Start Configuration") << "menu";
        QTest::newRow("toolbar Wizard button") << "wizardButton";
        QTest::newRow("toolbar New > Quick Start") << "newButton";
        QTest::newRow("navigator's Quick Start choice") << "navigator";
    }
    void everyQuickStartEntryPointOpensTheWizard() {
        QFETCH(QString, entry);
        Fixture f;
        if (entry == QLatin1String("menu")) {
            f.main->menuEntry(QStringLiteral("mnuNewWizard"))->trigger();
        } else if (entry == QLatin1String("wizardButton")) {
            // Toolbar index 9 is the Wizard button.
            f.button(9)->trigger();
        } else if (entry == QLatin1String("newButton")) {
            f.main->newButton()->menu()->findChild<QAction*>(QStringLiteral("NewWizard"))->trigger();
        } else {
            f.main->showNavigator();
            // Choice 2 is Quick Start; closing the navigator acts on the selection.
            f.main->navigator().select(2);
            f.main->navigator().cmdClose_Click();
        }
        // No wizard exists until the dialog is answered.
        QVERIFY(f.wizard() == nullptr);
        f.answerDialog("VQ2");
        // The configuration was saved before the wizard came up.
        QVERIFY(QFile::exists(f.configs("quick.vqc")));
        QVERIFY(!f.doc.ConfigChanged);
        WizardWindow* wizard = f.wizard();
        QVERIFY(wizard != nullptr);
        QMdiSubWindow* frame = f.wizardFrame();
        QVERIFY(frame->isVisible());
        // The title carries two leading spaces.
        QCOMPARE(wizard->windowTitle(), QStringLiteral("  Quick Start"));
        QCOMPARE(frame->pos(), QPoint(10, 10));
        QCOMPARE(wizard->size(), QSize(216, 230));
        // The mode is "2" while the wizard is open; the close tests below see it back at "1".
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("2"));
        // The editor stays hidden until a step opens.
        QVERIFY(!f.main->editorWindow()->isVisible());
        const QStringList captions{"P0.xx - Motor",   "P1.xx - Ramps",  "P2.xx - Volts / Hertz",
                                   "P3.xx - Digital", "P4.xx - Analog", "P7.xx - PID",
                                   "P8.xx - Display"};
        for (int row = 0; row < WizardWindow::kRows; ++row) {
            QCOMPARE(wizard->lblWizard(row)->text(), captions.at(row));
            QCOMPARE(wizard->cmdWizard(row)->text(), QStringLiteral("Go"));
            QVERIFY(wizard->cmdWizard(row)->isEnabled());
            QCOMPARE(boxColour(wizard, row), QColor(Qt::red));
        }
        QCOMPARE(wizard->cmdSave()->text(), QStringLiteral("Save"));
        QCOMPARE(wizard->cmdClose()->text(), QStringLiteral("Close"));
    }

    void eachRowShowsItsGroupAndItsStepEndTurnsTheRowGreen_data() {
        QTest::addColumn<int>("row");
        for (int row = 0; row < WizardWindow::kRows; ++row) {
            QTest::addRow("row %d", row) << row;
        }
    }
    void eachRowShowsItsGroupAndItsStepEndTurnsTheRowGreen() {
        QFETCH(int, row);
        Fixture f;
        WizardWindow* wizard = f.start("VQ2");
        QVERIFY(wizard != nullptr);
        TabConfigWindow& editor = f.editor();
        QTest::mouseClick(wizard->cmdWizard(row), Qt::LeftButton);

        // Only the row's group, selected, with its dots, its step button and the legend.
        QCOMPARE(wizard->openStep(), row);
        QVERIFY(f.main->editorWindow()->isVisible());
        const int group = kGroups[row];
        for (int tab = 0; tab < editor.tabDetails()->count(); ++tab) {
            QCOMPARE(editor.tabDetails()->isTabVisible(tab), tab == group);
        }
        QCOMPARE(editor.tabDetails()->currentIndex(), group);
        // The Ramps row also selects the first sub-tab of the group 1 page.
        if (row == 1) {
            QCOMPARE(editor.ssTab(1)->currentIndex(), 0);
        }
        QVERIFY(editor.quickStartDotCount(row) > 0);
        // Step 7 has no row, so its button and dots must stay hidden for every row.
        for (int step = 0; step < 8; ++step) {
            QCOMPARE(!editor.cmdWiz(step)->isHidden(), step == row);
            for (int i = 0; i < editor.quickStartDotCount(step); ++i) {
                QCOMPARE(!editor.quickStartDot(step, i)->isHidden(), step == row);
            }
        }
        // isVisible, unlike isHidden, also needs every ancestor shown, so this proves the editor
        // window is on screen.
        QVERIFY(editor.cmdWiz(row)->isVisible());
        QVERIFY(editor.quickStartDot(row, 0)->isVisible());
        QVERIFY(editor.cmdClose()->isHidden());
        QVERIFY(editor.dotQuickStart()->isVisible());
        QVERIFY(editor.lblQuickStart()->isVisible());
        QVERIFY(!wizard->isEnabled());
        QVERIFY(!wizard->cmdClose()->isEnabled());

        // The wizard cannot be closed while the step is open, not even by its frame.
        QVERIFY(!f.wizardFrame()->close());
        QVERIFY(f.wizard() != nullptr);
        // The refused close shows no question.
        QVERIFY(f.prompter.titles().isEmpty());

        editor.cmdWiz(row)->click();
        QCOMPARE(wizard->openStep(), -1);
        QVERIFY(wizard->rowDone(row));
        QCOMPARE(boxColour(wizard, row), QColor(Qt::green));
        for (int other = 0; other < WizardWindow::kRows; ++other) {
            QCOMPARE(wizard->rowDone(other), other == row);
        }
        QVERIFY(!f.main->editorWindow()->isVisible());
        verifyGroupsBack(editor);
        QVERIFY(!anyDotShown(editor));
        QVERIFY(editor.cmdWiz(row)->isHidden());
        QVERIFY(!editor.cmdClose()->isHidden());
        QVERIFY(wizard->isEnabled());
        QVERIFY(wizard->cmdClose()->isEnabled());
        // Ending the step makes the wizard's sub-window active again.
        QCOMPARE(f.main->mdiArea()->activeSubWindow(), f.wizardFrame());
    }

    void aCaptionClickStartsTheStepAsGoDoesAndRowsRunAgain() {
        Fixture f;
        WizardWindow* wizard = f.start("VQ2");
        TabConfigWindow& editor = f.editor();
        QTest::mouseClick(wizard->lblWizard(3), Qt::LeftButton);
        QCOMPARE(wizard->openStep(), 3);
        QCOMPARE(editor.tabDetails()->currentIndex(), 3);
        editor.cmdWiz(3)->click();
        QVERIFY(wizard->rowDone(3));
        // Again, and ended by the editor's own close button, which ends the step as its button does.
        wizard->cmdWizard_Click(3);
        QCOMPARE(wizard->openStep(), 3);
        // Closing the editor window ends the step; it does not just hide the editor.
        f.main->editorWindow()->close();
        QCOMPARE(wizard->openStep(), -1);
        QVERIFY(wizard->rowDone(3));
        verifyGroupsBack(editor);
    }

    void nothingReplacesOrClosesTheConfigurationDuringAStep() {
        Fixture f;
        WizardWindow* wizard = f.start("VQ2");
        // The saved bytes are kept so the test can prove that no held command rewrote the file.
        const QString path = f.doc.ConfigPath;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        file.close();
        wizard->cmdWizard_Click(0);
        QCOMPARE(wizard->openStep(), 0);
        // With unsaved changes flagged, any held command that asked about them would leave a title
        // in the prompter.
        f.doc.ConfigChanged = true;

        for (const char* name : kHeld) {
            QVERIFY2(!f.main->menuEntry(QString::fromLatin1(name))->isEnabled(), name);
        }
        QVERIFY(!f.main->newButton()->isEnabled());
        // Toolbar indices 2, 7 and 9 are held; 9 is the Wizard button.
        for (int index : {2, 7, 9}) {
            QVERIFY2(!f.button(index)->isEnabled(), qPrintable(QString::number(index)));
        }
        // Still available: Save keeps the configuration.
        QVERIFY(f.main->menuEntry(QStringLiteral("mnuSave"))->isEnabled());
        // The timers' refresh does not give them back.
        QMetaObject::invokeMethod(f.main->tmrMain(), "timeout", Qt::DirectConnection);
        QMetaObject::invokeMethod(f.main->tmrMain2Sec(), "timeout", Qt::DirectConnection);
        for (const char* name : kHeld) {
            QVERIFY2(!f.main->menuEntry(QString::fromLatin1(name))->isEnabled(), name);
        }

        // Run by name, they do nothing: no question, no dialog, the configuration stays.
        for (const char* name : kHeld) {
            // runCommand does not check whether the action is enabled, so the command itself must
            // refuse to run.
            f.main->runCommand(QString::fromLatin1(name));
        }
        f.main->tbrMain_ButtonMenuClick(QStringLiteral("NewDetail"));
        f.main->tbrMain_ButtonClick(2);
        QVERIFY(f.prompter.titles().isEmpty());
        QVERIFY(f.main->newConfigDialog() == nullptr);
        QCOMPARE(f.doc.ConfigPath, path);
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("2"));
        QVERIFY(f.doc.ConfigChanged);
        QCOMPARE(wizard->openStep(), 0);
        QVERIFY(f.main->editorWindow()->isVisible());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
        file.close();

        // Once the wizard has closed they are back.
        f.editor().cmdWiz(0)->click();
        // ConfigChanged is still set, so closing asks about unsaved data; No is queued as the
        // answer.
        f.prompter.answer(PromptAnswer::No);
        wizard->cmdClose()->click();
        // The wizard's removal may be deferred, hence the polling check.
        QTRY_VERIFY(f.wizard() == nullptr);
        for (const char* name : kHeld) {
            QVERIFY2(f.main->menuEntry(QString::fromLatin1(name))->isEnabled(), name);
        }
        QVERIFY(f.main->newButton()->isEnabled());
        QVERIFY(f.button(9)->isEnabled());
    }

    void closingAfterChangesAsksAndYesSaves() {
        Fixture f;
        WizardWindow* wizard = f.start("VQ2");
        TabConfigWindow& editor = f.editor();
        QFile file(f.doc.ConfigPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        wizard->cmdWizard_Click(1);
        // An entry changed during the step (the acceleration time P1.00).
        QLineEdit* accel = editor.txtP(100);
        QVERIFY(accel != nullptr);
        // Adds one to the current value and formats it with one decimal, e.g. "5.0" becomes "6.0",
        // so the text always differs and ConfigChanged is set.
        f.doc.setText(100, QString::number(f.doc.field(100).text.trimmed().toDouble() + 1.0, 'f', 1));
        QVERIFY(f.doc.ConfigChanged);
        editor.cmdWiz(1)->click();

        f.prompter.answer(PromptAnswer::Yes);
        wizard->cmdClose()->click();
        // Exactly one question, with this title, was shown.
        QCOMPARE(f.prompter.titles(), QStringList{"Unsaved Drive Config Data Exists"});
        QTRY_VERIFY(f.wizard() == nullptr);
        QVERIFY(!f.doc.ConfigChanged);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A different file shows that Yes saved the edit.
        QVERIFY(file.readAll() != before);
        file.close();
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
        verifyGroupsBack(editor);
        QVERIFY(!anyDotShown(editor));
    }

    void closingAfterChangesAndNoKeepsTheFile() {
        Fixture f;
        QVERIFY(f.start("VQ2") != nullptr);
        QFile file(f.doc.ConfigPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        // The flag alone is enough to make closing ask, with no edit made.
        f.doc.ConfigChanged = true;
        f.prompter.answer(PromptAnswer::No);
        // The frame's close button asks as Close does.
        QVERIFY(f.wizardFrame()->close());
        QCOMPARE(f.prompter.titles(), QStringList{"Unsaved Drive Config Data Exists"});
        QTRY_VERIFY(f.wizard() == nullptr);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
    }

    void closingWithoutChangesAsksNothing() {
        Fixture f;
        WizardWindow* wizard = f.start("VQ2");
        wizard->cmdWizard_Click(4);
        f.editor().cmdWiz(4)->click();
        // Cleared after the step so that the close runs without unsaved changes, whatever the step
        // left behind.
        f.doc.ConfigChanged = false;
        wizard->cmdClose()->click();
        QVERIFY(f.prompter.titles().isEmpty());
        QTRY_VERIFY(f.wizard() == nullptr);
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
        verifyGroupsBack(f.editor());
        QVERIFY(!anyDotShown(f.editor()));
        // Afterwards View > Detailed shows the configuration in the editor (mode 1).
        f.main->menuEntry(QStringLiteral("mnuDetail"))->trigger();
        QVERIFY(f.main->editorWindow()->isVisible());
        QVERIFY(f.prompter.titles().isEmpty());
    }

    void saveRunsTheMainWindowsSave() {
        Fixture f;
        WizardWindow* wizard = f.start("VQ2");
        // Two is added this time, e.g. "5.0" becomes "7.0".
        f.doc.setText(100, QString::number(f.doc.field(100).text.trimmed().toDouble() + 2.0, 'f', 1));
        QVERIFY(f.doc.ConfigChanged);
        wizard->cmdSave()->click();
        QVERIFY(!f.doc.ConfigChanged);
        // Saving leaves the wizard open.
        QVERIFY(f.wizard() != nullptr);
    }

    void aVq1HasNoPidRow() {
        Fixture f;
        WizardWindow* wizard = f.start("VQ1");
        QVERIFY(wizard != nullptr);
        QCOMPARE(f.doc.CurrentSeries.trimmed().toInt(), 1);
        // Row 5 is the PID row (group 7), which is disabled for this series.
        QVERIFY(!wizard->cmdWizard(5)->isEnabled());
        QVERIFY(!wizard->lblWizard(5)->isEnabled());
        for (int row : {0, 1, 2, 3, 4, 6}) {
            QVERIFY(wizard->cmdWizard(row)->isEnabled());
        }
        QTest::mouseClick(wizard->lblWizard(5), Qt::LeftButton);
        // The direct call bypasses the disabled button, so the slot itself must refuse row 5;
        // openStep stays -1.
        wizard->cmdWizard_Click(5);
        QCOMPARE(wizard->openStep(), -1);
        QVERIFY(!f.main->editorWindow()->isVisible());
    }
};

// QTEST_MAIN creates a full application object, which the widgets in these tests need.
QTEST_MAIN(TestWizard)
#include "tst_wizard.moc"
