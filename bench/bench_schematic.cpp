// The schematic view of the largest VQ2 model of the shipped catalogue, offscreen: the first show
// (the window built, laid out and painted once) and a full refresh of every label from the
// document followed by a repaint. Medians of several runs; the first run of the process also pays
// for the style, the fonts and reading the artwork.

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/Loader.h"
#include "schematic/view/SchematicView.h"
#include "schematic/view/SchematicWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsView>
#include <QMdiSubWindow>
#include <cstdio>
#include <vector>

using velmont::bench::msSince;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    velmont::bench::BenchFolder folder;
    velmont::bench::SilentPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer(0.0);
    velmont::AppContext ctx(folder.environment(), prompter, clock, pacer);
    const velmont::bench::DriveType type =
        velmont::bench::largestModel(folder.filePath(QStringLiteral("Data/VQ.vqd")), QStringLiteral("02"));
    velmont::MainWindow main(ctx);
    main.resize(1300, 950);
    main.show();
    QApplication::processEvents();
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), type.series, type.model, type.rev);
    ctx.document.ConfigMode = QStringLiteral("1");
    std::printf("schematic view of %s/%s rev %s (%d parameter rows), offscreen\n", qPrintable(type.series),
                qPrintable(type.model), qPrintable(type.rev), type.rows);

    constexpr int kRuns = 7;
    std::vector<double> shows;
    std::vector<double> refreshes;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        velmont::SchematicWindow* view = velmont::showSchematicView(main, ctx);
        QApplication::processEvents();
        view->view()->viewport()->repaint();
        const double show = msSince(timer);

        timer.restart();
        // Every label changed, so that the refresh redoes them all.
        ctx.document.announceReset();
        view->refreshFromDocument();
        view->view()->viewport()->repaint();
        const double refresh = msSince(timer);
        std::printf("run %d: first show %.1f ms, full refresh %.1f ms\n", run + 1, show, refresh);
        if (run > 0) {
            shows.push_back(show);
            refreshes.push_back(refresh);
        }
        velmont::closeSchematicView(main);
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("median of runs 2-%d: first show %.1f ms, full refresh %.1f ms (target under 100 ms each)\n",
                kRuns, velmont::bench::median(shows), velmont::bench::median(refreshes));
    return 0;
}
