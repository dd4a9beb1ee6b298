// Printing a wiring schematic page into a PDF file at "Full Page", offscreen: the preview of a VQ2
// drawing with its title block, then the print setup's "Print" writing the file. Median of several
// runs after the first (which also pays for the fonts and the PDF engine's start).

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/Loader.h"
#include "reports/printing/PrintWindows.h"
#include "schematic/view/SchematicView.h"
#include "schematic/view/SchematicVq3Page.h"
#include "schematic/view/SchematicWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using velmont::bench::median;
using velmont::bench::msSince;

// Answers every question with its default and names the PDF file.
class PdfPrompter final : public velmont::Prompter {
public:
    // The file name is kept so every save prompt returns the same PDF path without showing a
    // dialog.
    explicit PdfPrompter(QString file) : file_(std::move(file)) {}
    velmont::PromptAnswer ask(const velmont::Prompt& prompt) override {
        // Yes/No questions get No; every other question gets its default button.
        return prompt.buttons == velmont::PromptButtons::YesNo ? velmont::PromptAnswer::No
                                                               : prompt.defaultButton;
    }
    // No open dialog is expected, so none of its answers picks a file.
    std::optional<QString> openFileName(const velmont::FilePrompt&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const velmont::FilePrompt&) override { return file_; }

private:
    QString file_;
};

} // namespace

int main(int argc, char* argv[]) {
    using namespace velmont;
    QApplication app(argc, argv);
    bench::BenchFolder folder;
    const QString pdf = folder.filePath(QStringLiteral("schematic.pdf"));
    PdfPrompter prompter(pdf);
    SystemClock clock;
    Pacer pacer(0.0);
    AppContext ctx(folder.environment(), prompter, clock, pacer);
    MainWindow main(ctx);
    main.setEndProgram([] {});
    main.resize(1300, 950);
    main.show();
    // Lets the main window show before anything is timed.
    QApplication::processEvents();
    // One schematic page printed into a PDF file at Full Page through its preview and the print
    // setup, as a user does it; the first run pays for fonts and caches and is left out.
    const auto measure = [&](const QString& what, QGraphicsScene* scene, const QString& model) {
        std::printf("print to PDF of %s at Full Page, offscreen\n", qPrintable(what));
        constexpr int kRuns = 7;
        std::vector<double> previews;
        std::vector<double> prints;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer timer;
            timer.start();
            printing::PreviewSource source{QStringLiteral("frmPrintPreview"),
                                           QStringLiteral("  Print Preview"), scene, model};
            // The title-block fields are fixed text apart from the model caption and the
            // document's file name, so runs stay comparable.
            printing::PrintPreviewWindow* preview = printing::showPrintPreview(
                main, ctx, source,
                {QStringLiteral("Company"), QStringLiteral("Project"), source.modelCaption,
                 ctx.document.ConfigFileName, QStringLiteral("2026-01-02")});
            QApplication::processEvents();
            // The preview time covers building the window and handling the events it posts.
            const double previewMs = msSince(timer);
            // Opening the print setup and choosing Full Page happen before the timer restarts, so
            // only the Print click is timed.
            preview->cmdPrintSetup()->click();
            printing::PrintSetupDialog* setup = preview->printSetup();
            setup->optFullPage()->click();
            timer.restart();
            setup->cmdPrint()->click();
            const double printMs = msSince(timer);
            // Events queued by the print are handled outside the measured interval.
            QApplication::processEvents();
            std::printf("run %d: preview %.1f ms, print %.1f ms, %lld bytes\n", run + 1, previewMs, printMs,
                        static_cast<long long>(QFileInfo(pdf).size()));
            // Run 0 also pays for fonts and the PDF engine's start, so it is printed but kept out
            // of the medians.
            if (run > 0) {
                previews.push_back(previewMs);
                prints.push_back(printMs);
            }
        }
        std::printf(
            "%s, median of %d runs after the first: preview %.1f ms, print to PDF %.1f ms (target under "
            "1000 ms)\n\n",
            qPrintable(what), kRuns - 1, median(previews), median(prints));
    };

    // Fills the document with one model and prepares the main window for a schematic view. It
    // returns false when getParamData finds no such model.
    const auto load = [&](const QString& series, const QString& model, const QString& rev) {
        if (!getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev)) {
            std::printf("the model %s/%s/%s is not in the catalogue\n", qPrintable(series), qPrintable(model),
                        qPrintable(rev));
            return false;
        }
        ctx.document.ConfigMode = QStringLiteral("1");
        ctx.document.ConfigFileName = QStringLiteral("bench.vqc");
        // The series code is passed as a number: "02" gives 2 and "03" gives 3.
        ctx.schematic.reset(series.toInt());
        // Hides the status list so it does not share the area with the schematic windows.
        main.statusListSubWindow()->hide();
        return true;
    };

    // A missing model ends the program with exit code 1 before any schematic is shown.
    if (!load(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"))) {
        return 1;
    }
    SchematicWindow* view = showSchematicView(main, ctx);
    QApplication::processEvents();
    measure(QStringLiteral("a VQ2 schematic page"), view->scene(),
            view->labelText(QStringLiteral("lblModel")));
    // The VQ2 view is closed and its events handled before the VQ3 model replaces the document.
    closeSchematicView(main);
    QApplication::processEvents();

    if (!load(QStringLiteral("03"), QStringLiteral("05"), QStringLiteral("104"))) {
        return 1;
    }
    // Page 2 is taken from page 1 and is measured on its own scene, with the same PDF path as page
    // 1.
    SchematicVq3Page* page1 = showVq3Pages(main, ctx, &main.editor());
    QApplication::processEvents();
    SchematicVq3Page* page2 = page1->page2();
    measure(QStringLiteral("VQ3 page 1 (control wiring)"), page1->scene(),
            page1->labelText(QStringLiteral("lblModel")));
    measure(QStringLiteral("VQ3 page 2 (power wiring)"), page2->scene(),
            page2->labelText(QStringLiteral("lblModel")));
    return 0;
}
