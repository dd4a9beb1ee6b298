// Saving and opening a configuration of the largest model: with the pacer at time scale 0
// (the program's own work) and at real time (including the deliberate pauses: four seconds of
// save progress; 0.6 s plus 0.01 s per parameter row for the load inside an open).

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

class SilentPrompter final : public velmont::Prompter {
public:
    velmont::PromptAnswer ask(const velmont::Prompt& prompt) override { return prompt.defaultButton; }
    std::optional<QString> openFileName(const velmont::FilePrompt&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const velmont::FilePrompt&) override { return std::nullopt; }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    QFile::copy(QStringLiteral(VELMONT_CATALOGUE), dir.filePath(QStringLiteral("Data/VQ.vqd")));
    SilentPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer(0.0);
    velmont::AppEnvironment env = velmont::AppEnvironment::forThisProcess();
    env.programFolder = dir.path();
    velmont::AppContext ctx(env, prompter, clock, pacer);

    QString series, model, rev;
    int rows = 0;
    {
        velmont::CatalogueConnection db(ctx.cataloguePath());
        velmont::Recordset models = db.driveModels();
        for (models.moveFirst(); !models.eof(); models.moveNext()) {
            const QString s = models.value(QStringLiteral("SeriesCode")).toString();
            const QString m = models.value(QStringLiteral("ModelCode")).toString();
            const QString r = models.value(QStringLiteral("Rev")).toString();
            const int n = db.tabParams(s, m, r).recordCount();
            if (n > rows) {
                rows = n;
                series = s;
                model = m;
                rev = r;
            }
        }
    }
    std::printf("largest model: %s/%s/%s with %d parameter rows\n", qPrintable(series), qPrintable(model),
                qPrintable(rev), rows);
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev);
    const QString file = dir.filePath(QStringLiteral("bench.vqc"));

    std::vector<double> saves;
    std::vector<double> opens;
    for (int i = 0; i < 21; ++i) {
        saves.push_back(millis([&] { velmont::SaveFile(ctx, file); }));
        opens.push_back(millis([&] { velmont::OpenFile(ctx, file); }));
    }
    std::printf("time scale 0: SaveFile median %.2f ms, OpenFile median %.2f ms (21 runs each)\n",
                median(saves), median(opens));

    pacer.setTimeScale(1.0);
    const double save = millis([&] { velmont::SaveFile(ctx, file); }) / 1000.0;
    const double open = millis([&] { velmont::OpenFile(ctx, file); }) / 1000.0;
    const double savePaced = 4.0;
    const double openPaced = 0.6 + 0.01 * rows;
    std::printf(
        "real time: SaveFile %.3f s (paced %.3f s, +%.1f %%), OpenFile %.3f s (paced %.3f s, +%.1f %%)\n",
        save, savePaced, 100.0 * (save - savePaced) / savePaced, open, openPaced,
        100.0 * (open - openPaced) / openPaced);
    return 0;
}
