// Printing the wiring schematic through the real schematic view on the shipped catalogue: the title
// block dialog and its remembered texts, the preview as a copy of the drawing with its title block,
// the print setup's methods, margins and units, printing into PDF files read back with pdfinfo and
// pdftotext, "Cancel" while printing, and the system's printer settings.

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/Loader.h"
#include "reports/printing/PrintWindows.h"
#include "schematic/view/SchematicView.h"
#include "schematic/view/SchematicVq3Page.h"
#include "schematic/view/SchematicWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace velmont;
using namespace velmont::printing;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// The landscape question compared in full, with "\r" between its two sentences, in
// setupOpensAfterTheLandscapeQuestion.
const QString kQuestion =
    QStringLiteral("The best results are obtained when your printer is set for landscape "
                   "printing.\rWould you like to open the printers folder now?");

// Waits up to 30 seconds; on a timeout or a nonzero exit it returns "<failed: ...>" with the
// program's error output, so a later comparison fails showing why instead of reading empty text.
QString run(const char* program, const QStringList& arguments) {
    QProcess process;
    process.start(QString::fromLatin1(program), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Reads the "Pages: N" line of pdfinfo; without a match, including run's failure text, it returns
// -1, which no expected count equals.
int pdfPages(const QString& path) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(run(VELMONT_PDFINFO, {path}));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// pdftotext with "-layout" and "-" as output writes the text to standard output, where the title
// block texts are searched.
QString pdfText(const QString& path) {
    return run(VELMONT_PDFTOTEXT, {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

// Each test builds its own fixture: the shipped catalogue is copied into the test folder with
// owner read and write, a main window is shown at a fixed size with an empty end-program callback,
// and the installed printer list is emptied so only the PDF entry is offered.
struct Fixture {
    Fixture() {
        QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath());
        QFile::setPermissions(folder.cataloguePath(), QFile::ReadOwner | QFile::WriteOwner);
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([] {});
        main->showNormal();
        main->resize(1300, 950);
        installedPrinters() = [] {
            return QStringList();
        };
    }
    // installedPrinters() is assigned through a returned reference, so it outlives the fixture;
    // resetting it here keeps the two names set by installedPrintersComeBeforeThePdfFile from
    // reaching later tests.
    ~Fixture() {
        installedPrinters() = [] {
            return QStringList();
        };
    }
    // A VQ2 configuration as a detailed one with a file name, and its schematic view.
    SchematicWindow* open(const char* series = "02", const char* model = "05", const char* rev = "107") {
        // A failed load returns null, which every caller checks before going on. The file name set
        // here is what the title block's fourth text and the PDF text checks expect.
        if (!getParamData(ctx, QStringLiteral("qryTabParams"), QString::fromLatin1(series),
                          QString::fromLatin1(model), QString::fromLatin1(rev))) {
            return nullptr;
        }
        ctx.document.ConfigMode = QStringLiteral("1");
        ctx.document.ConfigPath =
            QDir(folder.path(QStringLiteral("Configs"))).filePath(QStringLiteral("pump.vqc"));
        ctx.document.ConfigFileName = QStringLiteral("pump.vqc");
        ctx.document.ConfigChanged = false;
        // The series string is read as a number, so "02" resets the schematic for series 2.
        ctx.schematic.reset(QString::fromLatin1(series).toInt());
        // The status list is hidden and the prompter emptied so later prompt counts see only what
        // the view and printing ask.
        main->statusListSubWindow()->hide();
        prompter.clear();
        SchematicWindow* view = showSchematicView(*main, ctx);
        // Handles the events queued by showing the view before tests read its labels, scene or
        // buttons.
        QApplication::processEvents();
        return view;
    }
    // Finds the dialog by type among the main window's children; null once it has been closed and
    // deleted.
    PreviewBlockInput* titleBlockDialog() { return main->findChild<PreviewBlockInput*>(); }
    // The title block dialog through the view's button, filled in and confirmed.
    PrintPreviewWindow* preview(SchematicWindow* view, const QString& company, const QString& project) {
        // The dialog opens inside the click; a null dialog returns null. Text 0 is the company and
        // text 1 the project.
        view->cmdPreview()->click();
        PreviewBlockInput* dialog = titleBlockDialog();
        if (dialog == nullptr) {
            return nullptr;
        }
        dialog->txtInput(0)->setText(company);
        dialog->txtInput(1)->setText(project);
        dialog->cmdOK()->click();
        // Flushes pending deleteLater calls so the closed dialog is really gone and the preview
        // can be found by its object name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return main->mdiArea()->findChild<PrintPreviewWindow*>(QStringLiteral("frmPrintPreview"));
    }
    // The preview's "Print": the landscape question answered No, and the setup dialog.
    PrintSetupDialog* setup(PrintPreviewWindow* preview) {
        // The answer is queued before the click because the question is asked inside it; No leaves
        // the printer settings alone and goes straight to the setup dialog.
        prompter.answer(PromptAnswer::No);
        preview->cmdPrintSetup()->click();
        return preview->printSetup();
    }
    // Creates the Prints folder and returns a path in it; the file itself is written only by
    // printing.
    QString pdf(const QString& name) {
        QDir().mkpath(folder.path(QStringLiteral("Prints")));
        return QDir(folder.path(QStringLiteral("Prints"))).filePath(name);
    }

    TestFolder folder;
    ScriptedPrompter prompter;
    // A fixed clock makes the date in the title block the same on every run.
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    // Members are built in declaration order, so folder, prompter, clock and pacer exist before
    // ctx takes them; main, declared last, is destroyed first.
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
};

} // namespace

// Each test makes its own Fixture, so no window, dialog or preview is shared between tests.
class TestPrinting : public QObject {
    Q_OBJECT
private slots:
    // Cancel is checked first: the QPointer turns null once the deferred delete is flushed, and no
    // preview window exists.
    void titleBlockIsRememberedAndThePreviewCopiesTheDrawing() {
        Fixture f;
        SchematicWindow* view = f.open();
        QVERIFY(view != nullptr);
        QVERIFY(view->cmdPreview()->isEnabled());
        // Cancel opens nothing.
        view->cmdPreview()->click();
        QPointer<PreviewBlockInput> dialog = f.titleBlockDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("  Title Block Information"));
        QVERIFY(dialog->isModal());
        dialog->txtInput(0)->setText(QStringLiteral("never kept"));
        dialog->cmdCancel()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dialog.isNull());
        QVERIFY(f.main->mdiArea()->findChild<PrintPreviewWindow*>() == nullptr);

        // The five title block texts are the company, the project, the view's model label, the
        // file name and the fixed clock's day.
        PrintPreviewWindow* preview =
            f.preview(view, QStringLiteral("Acme Pumping"), QStringLiteral("Station 7"));
        QVERIFY(preview != nullptr);
        QCOMPARE(preview->windowTitle(), QStringLiteral("  Print Preview"));
        QVERIFY(preview->cmdPrintSetup()->isEnabled());
        QCOMPARE(preview->cmdPrintSetup()->text(), QStringLiteral("Print"));
        QCOMPARE(preview->cmdCancel()->text(), QStringLiteral("Close"));
        QCOMPARE(preview->titleBlock(0), QStringLiteral("Acme Pumping"));
        QCOMPARE(preview->titleBlock(1), QStringLiteral("Station 7"));
        QVERIFY(!view->labelText(QStringLiteral("lblModel")).isEmpty());
        QCOMPARE(preview->titleBlock(2), view->labelText(QStringLiteral("lblModel")));
        QCOMPARE(preview->titleBlock(3), QStringLiteral("pump.vqc"));
        QCOMPARE(preview->titleBlock(4), QStringLiteral("2026-01-02"));
        // The page is the drawing with the title block beneath it.
        QCOMPARE(preview->pageSize().width(), view->scene()->sceneRect().width());
        QVERIFY(preview->pageSize().height() > view->scene()->sceneRect().height());

        // A copy: changing the drawing afterwards leaves the preview's page as it was.
        const QImage before = preview->picMain()->grab().toImage();
        view->cmdHotSpots()->click();
        QApplication::processEvents();
        preview->picMain()->update();
        QCOMPARE(preview->picMain()->grab().toImage(), before);

        // The second time the dialog shows the texts typed the first time.
        view->cmdPreview()->click();
        dialog = f.titleBlockDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->txtInput(0)->text(), QStringLiteral("Acme Pumping"));
        QCOMPARE(dialog->txtInput(1)->text(), QStringLiteral("Station 7"));
        dialog->cmdOK()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // One preview page for a VQ2 drawing, the new copy in place of the old one.
        QCOMPARE(f.main->mdiArea()->findChildren<PrintPreviewWindow*>().size(), 1);
        // Now with the hot spots shown, the new copy differs.
        auto* again = f.main->mdiArea()->findChild<PrintPreviewWindow*>(QStringLiteral("frmPrintPreview"));
        QVERIFY(again != nullptr);
        // The new copy is taken with the hot spots shown, so its image differs from the one
        // grabbed before.
        QVERIFY(again->picMain()->grab().toImage() != before);
    }

    // The prompter is emptied after the preview so the single counted prompt is the landscape
    // question raised by "Print".
    void setupOpensAfterTheLandscapeQuestion() {
        Fixture f;
        PrintPreviewWindow* preview = f.preview(f.open(), QStringLiteral("A"), QStringLiteral("B"));
        QVERIFY(preview != nullptr);
        f.prompter.clear();
        PrintSetupDialog* setup = f.setup(preview);
        QCOMPARE(f.prompter.prompts().size(), 1);
        QCOMPARE(f.prompter.prompts().first().title, QStringLiteral("Check your settings"));
        QCOMPARE(f.prompter.prompts().first().text, kQuestion);
        QCOMPARE(f.prompter.prompts().first().buttons, PromptButtons::YesNo);
        QVERIFY(setup != nullptr);
        QCOMPARE(setup->windowTitle(), QStringLiteral("  Print Setup"));
        QVERIFY(setup->isModal());
        // At load: Full Page, proportions box cleared, zoom and pages frame off, inches, Exit shown.
        QVERIFY(setup->optFullPage()->isChecked());
        QVERIFY(!setup->chkKeep()->isChecked());
        QVERIFY(!setup->udZoom()->isEnabled());
        QVERIFY(!setup->fraPages()->isEnabled());
        QVERIFY(setup->optInches()->isChecked());
        QVERIFY(setup->cmdExit()->isVisible());
        QVERIFY(!setup->cmdCancel()->isVisible());
        QCOMPARE(setup->cmdPrint()->toolTip(), QStringLiteral("Print and exit"));
        QCOMPARE(setup->cmdExit()->toolTip(), QStringLiteral("Exit without printing"));
        QCOMPARE(setup->cmdCancel()->toolTip(), QStringLiteral("Cancel print job"));
        QCOMPARE(setup->chkBreak()->toolTip(),
                 QStringLiteral("Send each page to the printer as an individual job"));
        QCOMPARE(setup->statusBar()->currentMessage(),
                 QStringLiteral("Pages to print: 1 (1 across, 1 down)"));

        // Method options switch the zoom and the pages frame.
        setup->optZoom()->click();
        QVERIFY(setup->udZoom()->isEnabled() && !setup->fraPages()->isEnabled());
        setup->optPages()->click();
        QVERIFY(!setup->udZoom()->isEnabled() && setup->fraPages()->isEnabled());
        // Choosing the pages option checks the proportions box, so later tests that want
        // stretching clear it again.
        QVERIFY(setup->chkKeep()->isChecked());
        setup->optOriginal()->click();
        QVERIFY(!setup->udZoom()->isEnabled() && !setup->fraPages()->isEnabled());
        // The page up-downs go up to five times the sheets needed at original size.
        PrintSettings original = setup->settings();
        QCOMPARE(original.method, PrintMethod::OriginalSize);
        const PageGrid needed = setup->promisedPages();
        QCOMPARE(setup->udHorizontal()->maximum(), 5 * needed.across);
        QCOMPARE(setup->udVertical()->maximum(), 5 * needed.down);

        // Margins step by 0.1 in "#0.00"; the units convert them.
        QDoubleSpinBox* top = setup->margin(3);
        QCOMPARE(top->text(), QStringLiteral("0.50"));
        top->stepUp();
        QCOMPARE(top->text(), QStringLiteral("0.60"));
        setup->margin(1)->stepDown();
        QCOMPARE(setup->margin(1)->text(), QStringLiteral("0.40"));
        setup->optCentimeters()->click();
        // Switching to centimetres multiplies by 2.54 and shows two decimals: 0.60 becomes 1.524,
        // shown "1.52"; 0.40 becomes 1.016, shown "1.02"; 0.50 becomes "1.27".
        QCOMPARE(top->text(), QStringLiteral("1.52"));
        QCOMPARE(setup->margin(1)->text(), QStringLiteral("1.02"));
        QCOMPARE(setup->margin(2)->text(), QStringLiteral("1.27"));
        top->stepUp(); // "1.5" + 0.1
        QCOMPARE(top->text(), QStringLiteral("1.60"));
        // Wider margins mean a smaller printable area: the promised pages follow.
        setup->optPages()->click();
        setup->chkKeep()->setChecked(false);
        setup->udHorizontal()->setValue(3);
        QCOMPARE(setup->statusBar()->currentMessage(),
                 QStringLiteral("Pages to print: 3 (3 across, 1 down)"));
        // Exit closes the dialog and, after the deferred delete, the preview no longer holds it.
        setup->cmdExit()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(preview->printSetup() == nullptr);
    }

    // An expected count of 0 leaves the number open; that row only needs at least one sheet,
    // matching both the status bar and the PDF.
    void printsToPdfTheSheetsItPromised_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("across");
        QTest::addColumn<int>("down");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<int>("expected"); // 0: whatever the dialog promised
        QTest::newRow("Full Page") << "Full Page" << 1 << 1 << false << 1;
        QTest::newRow("Specify Number of Pages 2 x 1")
            << "Specify Number of Pages to use" << 2 << 1 << false << 2;
        // Kept proportions: a landscape drawing as high as a sheet needs fewer sheets across.
        QTest::newRow("Specify Number of Pages 2 x 1 keeping proportions")
            << "Specify Number of Pages to use" << 2 << 1 << true << 0;
        QTest::newRow("Original Size") << "Original Size" << 1 << 1 << false << 0;
        QTest::newRow("Expand / Shrink Ratio 250") << "Expand / Shrink Ratio" << 1 << 1 << false << 0;
    }
    // The method is chosen by the radio button's text; the zoom is set only for the zoom option
    // and the proportions box only for the pages option, while the page up-downs are set in every
    // row.
    void printsToPdfTheSheetsItPromised() {
        QFETCH(QString, method);
        QFETCH(int, across);
        QFETCH(int, down);
        QFETCH(bool, keep);
        QFETCH(int, expected);
        Fixture f;
        SchematicWindow* view = f.open();
        PrintPreviewWindow* preview =
            f.preview(view, QStringLiteral("Acme Pumping"), QStringLiteral("Station 7"));
        QVERIFY(preview != nullptr);
        QPointer<PrintSetupDialog> setup = f.setup(preview);
        QVERIFY(setup != nullptr);
        // No printer here: the list offers the PDF file.
        QCOMPARE(setup->cmbChoose()->count(), 1);
        QCOMPARE(setup->cmbChoose()->currentText(), kPdfPrinter);
        for (QRadioButton* option :
             {setup->optOriginal(), setup->optZoom(), setup->optPages(), setup->optFullPage()}) {
            if (option->text() == method) {
                option->click();
            }
        }
        if (setup->optZoom()->isChecked()) {
            setup->udZoom()->setValue(250);
        }
        setup->udHorizontal()->setValue(across);
        setup->udVertical()->setValue(down);
        if (setup->optPages()->isChecked()) {
            setup->chkKeep()->setChecked(keep);
        }
        // The promised grid is read before printing and checked against the status bar text and
        // the PDF's page count.
        const PageGrid promised = setup->promisedPages();
        if (expected != 0) {
            QCOMPARE(promised.count(), expected);
        } else {
            QVERIFY(promised.count() >= 1);
            qInfo() << method << "promised" << promised.across << "x" << promised.down;
        }
        QCOMPARE(setup->statusBar()->currentMessage(),
                 QStringLiteral("Pages to print: %1 (%2 across, %3 down)")
                     .arg(promised.count())
                     .arg(promised.across)
                     .arg(promised.down));

        const QString file = f.pdf(QStringLiteral("pump.pdf"));
        // The file prompt raised by Print is answered with this path.
        f.prompter.chooseFile(file);
        setup->cmdPrint()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // After printing the dialog deletes itself, so the QPointer is null once deferred deletes
        // are flushed.
        QVERIFY2(setup.isNull(), "the dialog closes once printed");
        QCOMPARE(pdfPages(file), promised.count());
        // The five title block texts are looked for only when the whole page went onto one sheet.
        if (promised.count() == 1) {
            const QString text = pdfText(file);
            for (const QString& wanted : {QStringLiteral("Acme Pumping"), QStringLiteral("Station 7"),
                                          view->labelText(QStringLiteral("lblModel")),
                                          QStringLiteral("pump.vqc"), QStringLiteral("2026-01-02")}) {
                QVERIFY2(text.contains(wanted), qPrintable(wanted + QStringLiteral(" not in: ") + text));
            }
        }
    }

    // A VQ3 configuration gives two previews, page 2 under page 1; each prints on its own into a
    // one-page PDF with the title block, and the two pages are different drawings.
    void vq3PagesArePreviewedAndPrintedSeparately() {
        // Series 03 loads a VQ3 configuration; the schematic is reset for series 3 and its page
        // windows shown.
        Fixture f;
        QVERIFY(getParamData(f.ctx, QStringLiteral("qryTabParams"), QStringLiteral("03"),
                             QStringLiteral("05"), QStringLiteral("104")));
        f.ctx.document.ConfigMode = QStringLiteral("1");
        f.ctx.document.ConfigPath =
            QDir(f.folder.path(QStringLiteral("Configs"))).filePath(QStringLiteral("mill.vqc"));
        f.ctx.document.ConfigFileName = QStringLiteral("mill.vqc");
        f.ctx.schematic.reset(3);
        SchematicVq3Page* page1 = showVq3Pages(*f.main, f.ctx, &f.main->editor());
        QVERIFY(page1 != nullptr);
        QApplication::processEvents();
        page1->cmdPreview()->click();
        PreviewBlockInput* dialog = f.titleBlockDialog();
        QVERIFY(dialog != nullptr);
        dialog->txtInput(0)->setText(QStringLiteral("Acme Milling"));
        dialog->txtInput(1)->setText(QStringLiteral("Line 4"));
        dialog->cmdOK()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QMdiArea* area = f.main->mdiArea();
        // Confirming the title block once opens two previews, found by their object names, with
        // the first one active.
        auto* preview1 = area->findChild<PrintPreviewWindow*>(QStringLiteral("frmPrintPrevVQ3"));
        auto* preview2 = area->findChild<PrintPreviewWindow*>(QStringLiteral("frmPrintPrevVQ3_2"));
        QVERIFY(preview1 != nullptr && preview2 != nullptr);
        QCOMPARE(area->activeSubWindow()->widget(), preview1);

        // Each preview gets its own setup dialog, Full Page and its own file, and must give a
        // one-page PDF holding the title block texts.
        for (const auto& [preview, name] : {std::pair{preview1, QStringLiteral("mill-1.pdf")},
                                            std::pair{preview2, QStringLiteral("mill-2.pdf")}}) {
            QPointer<PrintSetupDialog> setup = f.setup(preview);
            QVERIFY(setup != nullptr);
            setup->optFullPage()->click();
            const QString file = f.pdf(name);
            f.prompter.chooseFile(file);
            setup->cmdPrint()->click();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(setup.isNull());
            QCOMPARE(pdfPages(file), 1);
            const QString text = pdfText(file);
            for (const QString& wanted : {QStringLiteral("Acme Milling"), QStringLiteral("Line 4"),
                                          QStringLiteral("mill.vqc"), QStringLiteral("2026-01-02")}) {
                QVERIFY2(text.contains(wanted), qPrintable(wanted + QStringLiteral(" not in: ") + text));
            }
        }
        // Control wiring and power wiring: two different drawings, not one page twice.
        QVERIFY(preview1->picMain()->grab().toImage() != preview2->picMain()->grab().toImage());
    }

    // An empty file choice stands for cancelling the file prompt: nothing is printed, the dialog
    // stays with Exit shown, and the Prints folder has no files.
    void pdfFileNameAskedAndCancelPrintsNothing() {
        Fixture f;
        PrintPreviewWindow* preview = f.preview(f.open(), QStringLiteral("A"), QStringLiteral("B"));
        QPointer<PrintSetupDialog> setup = f.setup(preview);
        f.prompter.chooseFile(std::nullopt);
        setup->cmdPrint()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!setup.isNull());
        QCOMPARE(setup->pagesPrinted(), 0);
        QVERIFY(setup->cmdExit()->isVisible());
        QVERIFY(QDir(f.folder.path(QStringLiteral("Prints"))).entryList(QDir::Files).isEmpty());
    }

    // With the break box checked, 2 x 1 stretched sheets go to separate files named with "-1" and
    // "-2" before the extension, and the chosen name itself is never written.
    void breakJobSendsEachPageAsItsOwnFile() {
        Fixture f;
        PrintPreviewWindow* preview = f.preview(f.open(), QStringLiteral("A"), QStringLiteral("B"));
        PrintSetupDialog* setup = f.setup(preview);
        setup->optPages()->click();
        setup->udHorizontal()->setValue(2);
        setup->udVertical()->setValue(1);
        setup->chkKeep()->setChecked(false);
        setup->chkBreak()->setChecked(true);
        f.prompter.chooseFile(f.pdf(QStringLiteral("pump.pdf")));
        setup->cmdPrint()->click();
        QCOMPARE(pdfPages(f.pdf(QStringLiteral("pump-1.pdf"))), 1);
        QCOMPARE(pdfPages(f.pdf(QStringLiteral("pump-2.pdf"))), 1);
        QVERIFY(!QFile::exists(f.pdf(QStringLiteral("pump.pdf"))));
        // The box is kept for the next print while the program runs.
        PrintSetupDialog* next = f.setup(preview);
        QVERIFY(next->chkBreak()->isChecked());
        next->chkBreak()->setChecked(false);
        next->cmdExit()->click();
    }

    // 3 x 3 stretched gives 9 sheets, enough that a Cancel pressed during printing arrives before
    // the last one.
    void cancelWhilePrintingKeepsTheDialogWithExit() {
        Fixture f;
        PrintPreviewWindow* preview = f.preview(f.open(), QStringLiteral("A"), QStringLiteral("B"));
        QPointer<PrintSetupDialog> setup = f.setup(preview);
        setup->optPages()->click();
        setup->chkKeep()->setChecked(false);
        setup->udHorizontal()->setValue(3);
        setup->udVertical()->setValue(3);
        QCOMPARE(setup->promisedPages().count(), 9);
        f.prompter.chooseFile(f.pdf(QStringLiteral("cancelled.pdf")));
        bool cancelShown = false;
        // Pressed while the first page is out: the dialog answers between pages.
        QTimer::singleShot(0, setup, [&] {
            cancelShown =
                setup->printing() && setup->cmdCancel()->isVisible() && !setup->cmdExit()->isVisible();
            setup->cmdCancel()->click();
        });
        setup->cmdPrint()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(cancelShown);
        QVERIFY2(!setup.isNull(), "the dialog stays open");
        QVERIFY(setup->isVisible());
        QVERIFY(!setup->printing());
        QVERIFY(setup->cmdExit()->isVisible());
        QVERIFY(!setup->cmdCancel()->isVisible());
        // Cancel stops printing after at least one sheet and before all 9, and the dialog returns
        // to Exit with a "Printing cancelled" message.
        QVERIFY(setup->pagesPrinted() >= 1 && setup->pagesPrinted() < 9);
        QVERIFY(setup->statusBar()->currentMessage().startsWith(QStringLiteral("Printing cancelled")));
        setup->cmdExit()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(setup.isNull());
    }

    // The two names replace the fixture's empty list; the fixture's destructor empties it again.
    void installedPrintersComeBeforeThePdfFile() {
        Fixture f;
        installedPrinters() = [] {
            return QStringList{QStringLiteral("Office"), QStringLiteral("Workshop")};
        };
        PrintPreviewWindow* preview = f.preview(f.open(), QStringLiteral("A"), QStringLiteral("B"));
        PrintSetupDialog* setup = f.setup(preview);
        QStringList names;
        for (int i = 0; i < setup->cmbChoose()->count(); ++i) {
            names << setup->cmbChoose()->itemText(i);
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Office"), QStringLiteral("Workshop"), kPdfPrinter}));
        setup->cmdExit()->click();
    }

    // The launcher is shared state, so it is saved here and restored before Exit. Starting is
    // recorded instead of done, and only gnome-control-center is reported as found.
    void printersFolderOpensTheSystemSettingsOrSaysNoneIsInstalled() {
        Fixture f;
        PrinterSettingsLauncher saved = printerSettingsLauncher();
        QStringList asked;
        QList<QPair<QString, QStringList>> started;
        printerSettingsLauncher().startDetached = [&](const QString& program, const QStringList& arguments) {
            started.append({program, arguments});
            return true;
        };
        // Only the desktop's settings program is there: it is started with its printers page.
        printerSettingsLauncher().findExecutable = [&](const QString& program) {
            asked << program;
            return program == QStringLiteral("gnome-control-center")
                       ? QStringLiteral("/usr/bin/gnome-control-center")
                       : QString();
        };
        PrintPreviewWindow* preview = f.preview(f.open(), QStringLiteral("A"), QStringLiteral("B"));
        f.prompter.clear();
        f.prompter.answer(PromptAnswer::Yes);
        // Answering Yes to the landscape question looks for system-config-printer first, then
        // gnome-control-center, starts the one found with "printers", and still opens the setup
        // dialog.
        preview->cmdPrintSetup()->click();
        PrintSetupDialog* setup = preview->printSetup();
        QVERIFY(setup != nullptr);
        QCOMPARE(asked, (QStringList{QStringLiteral("system-config-printer"),
                                     QStringLiteral("gnome-control-center")}));
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().first, QStringLiteral("/usr/bin/gnome-control-center"));
        QCOMPARE(started.first().second, QStringList{QStringLiteral("printers")});
        QCOMPARE(f.prompter.prompts().size(), 1); // the question only

        // Nothing installed: "Printers" says so and starts nothing.
        printerSettingsLauncher().findExecutable = [](const QString&) {
            return QString();
        };
        setup->cmdProperties()->click();
        QCOMPARE(started.size(), 1);
        QCOMPARE(f.prompter.prompts().size(), 2);
        QVERIFY(f.prompter.prompts().last().text.startsWith(
            QStringLiteral("No printer settings program is installed on this computer.")));

        // A program that will not start is reported too.
        printerSettingsLauncher().findExecutable = [](const QString& program) {
            return QStringLiteral("/usr/bin/") + program;
        };
        printerSettingsLauncher().startDetached = [](const QString&, const QStringList&) {
            return false;
        };
        setup->cmdProperties()->click();
        QCOMPARE(f.prompter.prompts().size(), 3);
        QCOMPARE(f.prompter.prompts().last().text,
                 QStringLiteral("The printer settings program could not be started."));
        printerSettingsLauncher() = saved;
        setup->cmdExit()->click();
    }
};

// QTEST_MAIN creates a full application, needed for the windows, dialogs and grabbed images these
// tests use.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
