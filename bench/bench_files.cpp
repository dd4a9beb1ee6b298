// Saving and opening a configuration of the largest model: with the pacer at time scale 0
// (the program's own work) and at real time (including the deliberate pauses: four seconds of
// save progress; 0.6 s plus 0.01 s per parameter row for the load inside an open).

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "catalogue/CatalogueConnection.h"
#include "document/Loader.h"
#include "files/ConfigFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Returns the wall-clock time of one call of f in milliseconds, using the monotonic QElapsedTimer.
template <typename F>
double millis(F&& f) {
    QElapsedTimer timer;
    timer.start();
    f();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    velmont::bench::BenchFolder dir;
    velmont::bench::SilentPrompter prompter;
    velmont::SystemClock clock;
    // Time scale 0 skips the deliberate pauses, so the first loop times only the program's own
    // work.
    velmont::Pacer pacer(0.0);
    velmont::AppContext ctx(dir.environment(), prompter, clock, pacer);

    const velmont::bench::DriveType largest = velmont::bench::largestModel(ctx.cataloguePath());
    const QString& series = largest.series;
    const QString& model = largest.model;
    const QString& rev = largest.rev;
    const int rows = largest.rows;
    std::printf("largest model: %s/%s/%s with %d parameter rows\n", qPrintable(series), qPrintable(model),
                qPrintable(rev), rows);
    // Loads the largest model so that SaveFile has a full document to write.
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev);
    const QString file = dir.filePath(QStringLiteral("bench.vqc"));

    std::vector<double> saves;
    std::vector<double> opens;
    // Each run saves and then opens the same file, so every open reads exactly what the save
    // before it wrote.
    for (int i = 0; i < 21; ++i) {
        saves.push_back(millis([&] { velmont::SaveFile(ctx, file); }));
        opens.push_back(millis([&] { velmont::OpenFile(ctx, file); }));
    }
    std::printf("time scale 0: SaveFile median %.2f ms, OpenFile median %.2f ms (21 runs each)\n",
                velmont::bench::median(saves), velmont::bench::median(opens));

    // From here the pauses take real time. The single runs below are compared with the pauses they
    // must include.
    pacer.setTimeScale(1.0);
    // The milliseconds are turned into seconds to compare with savePaced and openPaced.
    const double save = millis([&] { velmont::SaveFile(ctx, file); }) / 1000.0;
    const double open = millis([&] { velmont::OpenFile(ctx, file); }) / 1000.0;
    const double savePaced = 4.0;
    // The open reloads the model, paying 0.6 s plus 0.01 s per row; 300 rows would give 3.6 s.
    const double openPaced = 0.6 + 0.01 * rows;
    std::printf(
        "real time: SaveFile %.3f s (paced %.3f s, +%.1f %%), OpenFile %.3f s (paced %.3f s, +%.1f %%)\n",
        save, savePaced, 100.0 * (save - savePaced) / savePaced, open, openPaced,
        100.0 * (open - openPaced) / openPaced);
    return 0;
}
