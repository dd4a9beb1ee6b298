/*
 * Tests the new-configuration dialog through a shown main window. Each test builds a Fixture in a
 * temporary folder, opens the dialog from a menu entry, and fills in or scripts its inputs. It
 * then checks what lands on disk, in the shared ConfigDocument and in the status list. A
 * ScriptedPrompter stands in for message boxes and file choosers, so answers and chosen files are
 * queued before the click that asks for them, and its recorded prompts are checked afterwards.
 * Chooser reaches the dialog's folder tree by object name and waits for the file-system model,
 * which fills in the background, before keys are sent.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/NewConfigDialog.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTreeView>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestCatalogue;
using velmont::test::TestFolder;

namespace {

// A temporary program folder with a catalogue and a shown main window. Members are built in
// declaration order: folder, prompter, clock and pacer exist before ctx is built from them, and
// ctx exists before doc binds to its document.
struct Fixture {
    // With shipped true the catalogue delivered with the program is copied in. Otherwise an empty
    // TestCatalogue is written with the quick screen off, which leaves the dialog's model list
    // empty.
    explicit Fixture(bool shipped = true) {
        if (shipped) {
            QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath());
        } else {
            TestCatalogue empty(folder.cataloguePath());
            empty.setQuickScreen(false);
        }
        main = std::make_unique<MainWindow>(ctx);
        // Shown so that the editor window's visibility and the tree's viewport geometry are real
        // when tests check them.
        main->show();
    }
    TestFolder folder;
    ScriptedPrompter prompter;
    // Every timestamp the code asks for is this fixed time, so tests can compare status lines word
    // for word.
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
    ConfigDocument& doc = ctx.document;

    // Triggers the named menu entry and returns the dialog the window then holds, or null if none
    // opened; the default is the detailed entry.
    NewConfigDialog* open(const char* entry = "mnuNewDetailed") {
        main->menuEntry(QString::fromLatin1(entry))->trigger();
        return main->newConfigDialog();
    }
    // Full path of name inside the folder's Configs directory, where the dialog saves by default.
    QString configs(const QString& name) const { return QDir(folder.path("Configs")).filePath(name); }
};

// The folder chooser and the model behind it.
struct Chooser {
    // tree is null when no child is named Dir1. model is null when the tree is missing or its
    // model is not a QFileSystemModel, so tests check model before using it.
    explicit Chooser(const NewConfigDialog* dialog)
        : tree(dialog->findChild<QTreeView*>(QStringLiteral("Dir1"))),
          model(tree != nullptr ? qobject_cast<QFileSystemModel*>(tree->model()) : nullptr),
          label(dialog->findChild<QLabel*>(QStringLiteral("lblFolder"))) {}
    // Native separators, so the result compares directly with the expectations built from
    // QDir::toNativeSeparators.
    QString current() const { return QDir::toNativeSeparators(model->filePath(tree->currentIndex())); }
    // The folders are read and sorted in the background: true once every folder the tree has
    // opened inside `root` lists what the disk holds, in order.
    bool listed(const QString& root) const {
        // The root and every subfolder below it, found on disk directly rather than through the
        // model.
        QStringList folders{root};
        QDirIterator it(root, QDir::AllDirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            folders << it.next();
        }
        for (const QString& folder : folders) {
            const QModelIndex index = model->index(folder);
            if (!tree->isExpanded(index)) {
                continue;
            }
            QStringList shown;
            for (int row = 0; row < model->rowCount(index); ++row) {
                shown << model->fileName(model->index(row, 0, index));
            }
            if (shown !=
                QDir(folder).entryList(QDir::AllDirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
                return false;
            }
        }
        return true;
    }
    // True only when the current item has a valid rectangle lying wholly within the viewport's
    // height, that is, scrolled into view.
    bool currentInView() const {
        const QRect item = tree->visualRect(tree->currentIndex());
        return item.isValid() && item.top() >= 0 && item.bottom() <= tree->viewport()->height();
    }
    QTreeView* tree;
    QFileSystemModel* model;
    QLabel* label;
};

} // namespace

// Each slot below is a separate test with its own Fixture, so no window, folder or document state
// carries between them.
class TestNewConfig : public QObject {
    Q_OBJECT
private slots:
    // A command name that nothing answers to is a fault of its caller.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("unknown command"))); }

    // The detailed entry opens the dialog on Configs with the catalogue's models and the first one
    // selected. Picking a VQ3 model and pressing OK writes pump.vqc and switches the document to
    // it in mode "1", unchanged, with the editor shown.
    void aNewDetailedConfigurationIsCreatedAndSaved() {
        Fixture f;
        NewConfigDialog* dialog = f.open();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("  New Config"));
        QCOMPARE(dialog->tag(), QStringLiteral("Detailed"));
        QCOMPARE(dialog->folder(), QDir::toNativeSeparators(f.folder.path("Configs")));
        QComboBox* models = dialog->cmbDrives();
        // More than 60 entries shows the shipped catalogue was read, not an empty one.
        QVERIFY(models->count() > 60);
        QCOMPARE(models->currentIndex(), 0);
        QVERIFY(models->itemText(0).startsWith(QStringLiteral("VQ1")));
        QVERIFY(models->itemText(0).endsWith(QStringLiteral(" rev. 104")));
        // findText returns the first item whose text starts with VQ3; its series becomes the
        // document's CurrentSeries "03".
        const int vq3 = models->findText(QStringLiteral("VQ3"), Qt::MatchStartsWith);
        models->setCurrentIndex(vq3);
        dialog->txtConfigName()->setText(QStringLiteral("pump"));
        dialog->cmdOK_Click();
        QVERIFY(QFile::exists(f.configs("pump.vqc")));
        QCOMPARE(f.doc.ConfigPath,
                 QDir(QDir::toNativeSeparators(f.folder.path("Configs"))).filePath("pump.vqc"));
        QCOMPARE(f.doc.ConfigFileName, QStringLiteral("pump.vqc"));
        QCOMPARE(f.doc.CurrentSeries, QStringLiteral("03"));
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
        QVERIFY(!f.doc.ConfigChanged);
        QVERIFY(f.main->editorWindow()->isVisible());
        // Polled, since the dialog may still exist right after the click.
        QTRY_VERIFY(f.main->newConfigDialog() == nullptr);
        QVERIFY(f.main->windowTitle().endsWith(QStringLiteral("Current Config File: pump.vqc")));
        // Both status lines carry the fixed clock's time.
        QVERIFY(f.ctx.statusList.lines().contains("New File operation started 2026-01-02 03:04:05."));
        QVERIFY(f.ctx.statusList.lines().contains("New File operation completed 2026-01-02 03:04:05."));
    }

    void theFolderChooserOpensOnTheConfigurationFolder_data() {
        QTest::addColumn<bool>("configsExist");
        QTest::newRow("the configuration folder") << true;
        QTest::newRow("without one, the program folder") << false;
    }
    // Without a Configs folder the chooser falls back to the program folder itself. In both rows
    // the tree's current item is selected, and the dialog's folder and the label agree with it.
    void theFolderChooserOpensOnTheConfigurationFolder() {
        QFETCH(bool, configsExist);
        Fixture f;
        if (!configsExist) {
            QVERIFY(QDir(f.folder.path("Configs")).removeRecursively());
        }
        const QString expected =
            QDir::toNativeSeparators(configsExist ? f.folder.path("Configs") : f.folder.path());
        NewConfigDialog* dialog = f.open();
        const Chooser chooser(dialog);
        QVERIFY(chooser.model != nullptr);
        QCOMPARE(chooser.current(), expected);
        QVERIFY(chooser.tree->selectionModel()->isSelected(chooser.tree->currentIndex()));
        QCOMPARE(dialog->folder(), expected);
        // Scrolled to it once the folders above it are read, and kept there while the rest arrives.
        QTRY_VERIFY(chooser.currentInView());
        // Waits while more folders may still arrive, then checks that the view did not scroll away
        // from the item.
        QTest::qWait(300);
        QVERIFY(chooser.currentInView());
        QCOMPARE(chooser.current(), expected);
        QVERIFY(chooser.label != nullptr);
        QCOMPARE(chooser.label->text(), expected);
    }

    void aFolderChosenWithTheKeyboardIsWhereTheFileGoes_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("folder");
        // An empty folder column stands for the program folder itself; Left from Configs moves up
        // to it.
        QTest::newRow("up to the parent") << QList<int>{Qt::Key_Left} << QString();
        // Data is the folder listed right after Configs.
        QTest::newRow("down to the next folder") << QList<int>{Qt::Key_Down} << "Data";
        // The first Right expands Configs; the second moves to its first child.
        QTest::newRow("into a subfolder") << QList<int>{Qt::Key_Right, Qt::Key_Right} << "Configs/line 2";
    }
    void aFolderChosenWithTheKeyboardIsWhereTheFileGoes() {
        QFETCH(QList<int>, keys);
        QFETCH(QString, folder);
        Fixture f;
        // Gives Configs a subfolder to expand into.
        QVERIFY(QDir(f.folder.path()).mkpath("Configs/line 2"));
        NewConfigDialog* dialog = f.open();
        const Chooser chooser(dialog);
        QVERIFY(chooser.model != nullptr);
        chooser.tree->setFocus();
        for (const int key : keys) {
            // Each key waits until every expanded folder is fully read and sorted, so the key acts
            // on rows that will not move afterwards.
            QTRY_VERIFY(chooser.listed(f.folder.path()));
            QTest::keyClick(chooser.tree, Qt::Key(key));
        }
        const QString expected =
            QDir::toNativeSeparators(folder.isEmpty() ? f.folder.path() : f.folder.path(folder));
        QCOMPARE(chooser.current(), expected);
        QCOMPARE(dialog->folder(), expected);
        QVERIFY(chooser.label != nullptr);
        QCOMPARE(chooser.label->text(), expected);
        dialog->txtConfigName()->setText("pump");
        dialog->cmdOK_Click();
        // The file goes to the chosen folder and not to Configs.
        QVERIFY(QFile::exists(QDir(expected).filePath("pump.vqc")));
        QVERIFY(!QFile::exists(f.configs("pump.vqc")));
        QCOMPARE(f.doc.ConfigPath, QDir(expected).filePath("pump.vqc"));
    }

    // OK is refused twice: first for the empty name, then for a name with no model selected. Each
    // refusal adds one prompt and writes nothing.
    void missingNameOrModelAreAskedFor() {
        Fixture f;
        NewConfigDialog* dialog = f.open();
        dialog->cmdOK_Click();
        // A single prompt so far: only the missing name is reported.
        QCOMPARE(f.prompter.titles(), QStringList({"Information Needed"}));
        QCOMPARE(f.prompter.prompts().last().text, QStringLiteral("Please enter a configuration name."));
        QCOMPARE(f.prompter.prompts().last().icon, PromptIcon::Exclamation);
        dialog->txtConfigName()->setText("pump");
        // Index -1 clears the selection while the combo still holds its models.
        dialog->cmbDrives()->setCurrentIndex(-1);
        dialog->cmdOK_Click();
        QCOMPARE(f.prompter.prompts().last().text,
                 QStringLiteral("Please select a VQ Series drive type\rfrom the dropdown box."));
        QVERIFY(!QFile::exists(f.configs("pump.vqc")));
        // The dialog stays open so the input can be corrected.
        QVERIFY(f.main->newConfigDialog() != nullptr);
    }

    // With no models in the catalogue the combo is empty, so OK with a name still asks for
    // information.
    void anEmptyCatalogueOffersNoModel() {
        Fixture f(false);
        NewConfigDialog* dialog = f.open();
        QCOMPARE(dialog->cmbDrives()->count(), 0);
        dialog->txtConfigName()->setText("pump");
        dialog->cmdOK_Click();
        QCOMPARE(f.prompter.prompts().last().title, QStringLiteral("Information Needed"));
    }

    // Creates an existing pump.vqc holding "old" and an empty pump.vqs beside it. Answering No
    // leaves both files; answering Yes removes the .vqs and rewrites the .vqc.
    void replacingAnExistingFileAsksAndRemovesItsDrawing() {
        Fixture f;
        QFile old(f.configs("pump.vqc"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QFile drawing(f.configs("pump.vqs"));
        QVERIFY(drawing.open(QIODevice::WriteOnly));
        drawing.close();
        NewConfigDialog* dialog = f.open();
        dialog->txtConfigName()->setText("pump");
        // Queued before the click, because the question is asked inside cmdOK_Click.
        f.prompter.answer(PromptAnswer::No);
        dialog->cmdOK_Click();
        const Prompt& question = f.prompter.prompts().last();
        QCOMPARE(question.title, QStringLiteral("Velmont"));
        QCOMPARE(question.text,
                 "The file " + QDir(QDir::toNativeSeparators(f.folder.path("Configs"))).filePath("pump.vqc") +
                     " already exists.\rDo you want to replace the existing file?");
        QCOMPARE(question.icon, PromptIcon::Question);
        QVERIFY(f.main->newConfigDialog() != nullptr);
        QVERIFY(QFile::exists(f.configs("pump.vqs")));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        old.close();
        f.prompter.answer(PromptAnswer::Yes);
        dialog->cmdOK_Click();
        QVERIFY(!QFile::exists(f.configs("pump.vqs")));
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The rewritten file starts with '#' and the series of the model selected by default, the
        // first one, a VQ1 model.
        QVERIFY(old.readAll().startsWith("#01"));
    }

    // The browse chooser supplies only a name: its folder is dropped and the file is saved in
    // Configs.
    void browsingTakesOnlyTheName() {
        Fixture f;
        QDir(f.folder.path()).mkpath("elsewhere");
        NewConfigDialog* dialog = f.open();
        f.prompter.chooseFile(f.folder.path("elsewhere/motor1.vqc"));
        dialog->cmdBrowse_Click();
        QCOMPARE(dialog->txtConfigName()->text(), QStringLiteral("motor1"));
        dialog->cmdOK_Click();
        QVERIFY(QFile::exists(f.configs("motor1.vqc")));
        QVERIFY(!QFile::exists(f.folder.path("elsewhere/motor1.vqc")));
    }

    // Changing the model updates the document as soon as the combo loses focus. Cancel must
    // therefore put back the series, model and revision that were there before.
    void cancelRestoresTheOpenConfigurationsType() {
        Fixture f;
        f.doc.CurrentSeries = "02";
        f.doc.CurrentModel = "03";
        f.doc.CurrentRev = "107";
        NewConfigDialog* dialog = f.open();
        // The last item is a VQ3 model, as the document's series then shows.
        dialog->cmbDrives()->setCurrentIndex(dialog->cmbDrives()->count() - 1);
        dialog->cmbDrives_LostFocus();
        QCOMPARE(f.doc.CurrentSeries, QStringLiteral("03"));
        dialog->cmdCancel_Click();
        QCOMPARE(f.doc.CurrentSeries + f.doc.CurrentModel + f.doc.CurrentRev, QStringLiteral("0203107"));
        QTRY_VERIFY(f.main->newConfigDialog() == nullptr);
    }

    // The wizard entry sets mode "2" as soon as the dialog opens, the save keeps it, and the
    // detailed editor is not shown.
    void aQuickStartConfigurationIsSavedInItsMode() {
        Fixture f;
        NewConfigDialog* dialog = f.open("mnuNewWizard");
        QCOMPARE(dialog->tag(), QStringLiteral("Wizard"));
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("2"));
        dialog->txtConfigName()->setText("quick");
        dialog->cmdOK_Click();
        QVERIFY(QFile::exists(f.configs("quick.vqc")));
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("2"));
        QVERIFY(!f.main->editorWindow()->isVisible());
    }

    // With unsaved changes in mode "1", opening the dialog first asks to save them. Answering No
    // writes nothing to the previous path.
    void unsavedChangesAreOfferedForSavingFirst() {
        Fixture f;
        f.doc.ConfigMode = "1";
        f.doc.ConfigChanged = true;
        f.doc.ConfigPath = f.configs("previous.vqc");
        f.prompter.answer(PromptAnswer::No);
        f.open();
        QCOMPARE(f.prompter.titles(), QStringList({"Unsaved Drive Config Data Exists"}));
        QVERIFY(!QFile::exists(f.configs("previous.vqc")));
    }
};

// QTEST_MAIN creates a full application object, which the shown main window and tree need.
QTEST_MAIN(TestNewConfig)
#include "tst_newconfig.moc"
