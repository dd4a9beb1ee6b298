// Loading the largest model of the shipped catalogue into the document, with the pacer at
// real time (the loader's deliberate pauses: 0.6 s plus 0.01 s per row) and at time scale 0,
// and committing 1000 text entries through the full commit sequence.

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "catalogue/CatalogueConnection.h"
#include "document/Loader.h"
#include "rules/EntryValidation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    velmont::bench::BenchFolder dir;
    velmont::bench::SilentPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer(1.0);
    velmont::AppContext ctx(dir.environment(), prompter, clock, pacer);

    // The largest model: the type with the most parameter rows.
    const velmont::bench::DriveType largest = velmont::bench::largestModel(ctx.cataloguePath());
    const QString& series = largest.series;
    const QString& model = largest.model;
    const QString& rev = largest.rev;
    const int rows = largest.rows;
    std::printf("largest model: %s/%s/%s with %d parameter rows\n", qPrintable(series), qPrintable(model),
                qPrintable(rev), rows);

    QElapsedTimer timer;
    timer.start();
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev);
    const double paced = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double prescribed = 0.6 + 0.01 * rows;
    std::printf("load at real time: %.3f s; prescribed pauses %.3f s; overhead %.1f %%\n", paced, prescribed,
                100.0 * (paced - prescribed) / prescribed);

    pacer.setTimeScale(0.0);
    std::vector<double> loads;
    for (int i = 0; i < 21; ++i) {
        timer.restart();
        velmont::getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev);
        loads.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("load at time scale 0: median %.2f ms over %zu loads\n", velmont::bench::median(loads),
                loads.size());

    // 1000 commits of P0.01 (dependent: runs the current-limit rule) with alternating values.
    const int slot = 1;
    timer.restart();
    for (int i = 0; i < 1000; ++i) {
        velmont::txtP_GotFocus(ctx, slot);
        ctx.document.setText(slot, QString::number(1.0 + (i % 50) * 0.1, 'f', 1));
        velmont::txtP_LostFocus(ctx, slot);
    }
    const double perCommit = static_cast<double>(timer.nsecsElapsed()) / 1e6 / 1000.0;
    std::printf("commit of a text entry: %.4f ms each (1000 commits)\n", perCommit);
    return 0;
}
