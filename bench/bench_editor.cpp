// The detailed editor with the largest model of the shipped catalogue: building the window
// (done once, hidden, at start-up), loading the model into the document while the window
// listens, and the window's first show (polish, layout and first paint), offscreen. The first
// editor of the process pays for the style and fonts too; later editors show what a window
// alone costs.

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

class SilentPrompter final : public velmont::Prompter {
public:
    velmont::PromptAnswer ask(const velmont::Prompt& prompt) override { return prompt.defaultButton; }
    std::optional<QString> openFileName(const velmont::FilePrompt&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const velmont::FilePrompt&) override { return std::nullopt; }
};

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
    QTemporaryDir dir;
    QDir(dir.path()).mkpath(QStringLiteral("Data"));
    QFile::copy(QStringLiteral(VELMONT_CATALOGUE), dir.filePath(QStringLiteral("Data/VQ.vqd")));
    SilentPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer(0.0); // the loader's deliberate pauses are not the editor's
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
                kRuns, median(build), median(load), median(show), median(pages));
    std::printf("target: first show under 300 ms\n");
    return 0;
}
