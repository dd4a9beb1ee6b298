// The detailed editor with the largest model of the shipped catalogue: building the window
// (done once, hidden, at start-up), loading the model into the document while the window
// listens, and the window's first show (polish, layout and first paint), offscreen. The first
// editor of the process pays for the style and fonts too; later editors show what a window
// alone costs.

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "catalogue/CatalogueConnection.h"
#include "document/Loader.h"
#include "document/TabConfigWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using velmont::bench::msSince;

struct Figures {
    double build;
    double load;
    double firstShow;
    double allPages;
};

Figures measure(velmont::AppContext& ctx, const QString& series, const QString& model, const QString& rev) {
    Figures f{};
    QMdiArea area;
    area.resize(1200, 900);
    area.show();
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    auto* editor = new velmont::TabConfigWindow(ctx);
    QMdiSubWindow* frame = area.addSubWindow(editor);
    frame->hide();
    f.build = msSince(timer);

    timer.restart();
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev);
    f.load = msSince(timer);

    // From the call to show until the window has been laid out and painted.
    timer.restart();
    editor->showEditor();
    frame->resize(frame->sizeHint());
    QApplication::processEvents();
    editor->repaint();
    f.firstShow = msSince(timer);

    // Every page once, as a user looking through the whole configuration would.
    timer.restart();
    for (int group = 0; group < editor->tabDetails()->count(); ++group) {
        QTabWidget* inner = editor->ssTab(group);
        for (int page = 0; page < inner->count(); ++page) {
            editor->tabDetails()->setCurrentIndex(group);
            inner->setCurrentIndex(page);
            editor->repaint();
        }
    }
    f.allPages = msSince(timer);
    return f;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    velmont::bench::BenchFolder dir;
    velmont::bench::SilentPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer(0.0); // the loader's deliberate pauses are not the editor's
    velmont::AppContext ctx(dir.environment(), prompter, clock, pacer);

    const velmont::bench::DriveType largest = velmont::bench::largestModel(ctx.cataloguePath());
    const QString& series = largest.series;
    const QString& model = largest.model;
    const QString& rev = largest.rev;
    const int rows = largest.rows;
    std::printf("platform %s; largest model %s/%s/%s with %d parameter rows\n",
                qPrintable(QApplication::platformName()), qPrintable(series), qPrintable(model),
                qPrintable(rev), rows);

    const Figures cold = measure(ctx, series, model, rev);
    std::printf("first editor of the process: build %.1f ms, load %.1f ms, first show %.1f ms, "
                "every page once %.1f ms\n",
                cold.build, cold.load, cold.firstShow, cold.allPages);

    constexpr int kRuns = 9;
    std::vector<double> build, load, show, pages;
    for (int i = 0; i < kRuns; ++i) {
        const Figures f = measure(ctx, series, model, rev);
        build.push_back(f.build);
        load.push_back(f.load);
        show.push_back(f.firstShow);
        pages.push_back(f.allPages);
    }
    std::printf("later editors, median of %d: build %.1f ms, load %.1f ms, first show %.1f ms, "
                "every page once %.1f ms\n",
                kRuns, velmont::bench::median(build), velmont::bench::median(load),
                velmont::bench::median(show), velmont::bench::median(pages));
    std::printf("target: first show under 300 ms\n");
    return 0;
}
