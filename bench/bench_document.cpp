// Loading the largest model of the shipped catalogue into the document, with the pacer at
// real time (the loader's deliberate pauses: 0.6 s plus 0.01 s per row) and at time scale 0,
// and committing 1000 text entries through the full commit sequence.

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

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    QFile::copy(QStringLiteral(VELMONT_CATALOGUE), dir.filePath(QStringLiteral("Data/VQ.vqd")));
    SilentPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer(1.0);
    velmont::AppEnvironment env = velmont::AppEnvironment::forThisProcess();
    env.programFolder = dir.path();
    velmont::AppContext ctx(env, prompter, clock, pacer);

    // The largest model: the type with the most parameter rows.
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
    std::printf("load at time scale 0: median %.2f ms over %zu loads\n", median(loads), loads.size());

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
