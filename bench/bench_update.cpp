// Change of drive rating of the largest model of the shipped catalogue (to itself, so every
// value is carried), a tenth of its text entries edited, while the status list window shows the
// walks (offscreen): at real time against the pacing it must keep (1 s at the start, 0.01 s on
// every slot of both walks, and the reload's own 0.6 s and 0.01 s per parameter row), and the
// work itself with the pacer at time scale 0.

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "document/Slots.h"
#include "reports/Update.h"
#include "tools/StatusListWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstdio>
#include <vector>

namespace {

using velmont::bench::secondsOf;

// The reload's pauses: 0.3 s twice, then 0.01 s per parameter row.
constexpr double kReloadFixedPause = 0.6;
constexpr double kReloadRowPause = 0.01;

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    velmont::bench::BenchFolder dir;
    velmont::bench::SilentPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer(0.0);
    velmont::AppContext ctx(dir.environment(), prompter, clock, pacer);

    const velmont::bench::DriveType largest = velmont::bench::largestModel(ctx.cataloguePath());
    std::printf("largest model: %s/%s/%s with %d parameter rows\n", qPrintable(largest.series),
                qPrintable(largest.model), qPrintable(largest.rev), largest.rows);
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), largest.series, largest.model, largest.rev);
    velmont::ConfigDocument& doc = ctx.document;
    doc.ConfigPath = dir.filePath(QStringLiteral("largest.vqc"));
    int edited = 0;
    for (int slot = 0, used = 0; slot < velmont::kSlotCount; ++slot) {
        const auto i = static_cast<size_t>(slot);
        if (doc.textSlotUsed.at(i) && doc.field(slot).textEnabled && !doc.defaultValue.at(i).isNull() &&
            used++ % 10 == 0) {
            const double inside = std::min(doc.text(slot).toDouble() + 1.0, doc.max.at(i).toDouble());
            doc.setText(slot, QString::number(inside));
            ++edited;
        }
    }
    QString target;
    for (const velmont::UpdateTarget& t : velmont::updateTargets(ctx)) {
        if (t.seriesCode == largest.series && t.modelCode == largest.model && t.rev == largest.rev) {
            target = t.line();
        }
    }
    if (target.isEmpty()) {
        std::printf("the largest model is not among the targets\n");
        return 1;
    }

    QMdiArea area;
    area.resize(1000, 700);
    auto* list = new velmont::StatusListWindow(ctx, ctx.statusList);
    QMdiSubWindow* frame = area.addSubWindow(list);
    frame->resize(680, 380);
    area.show();
    QApplication::processEvents();

    const auto change = [&ctx, &target] {
        ctx.statusList.clear();
        velmont::Update(ctx, target);
    };
    std::vector<double> unpaced;
    unpaced.reserve(11);
    for (int i = 0; i < 11; ++i) {
        unpaced.push_back(secondsOf(change) * 1e3);
    }
    const qsizetype lines = ctx.statusList.lines().size();
    std::printf("%d entries edited; %lld status list lines per change\n", edited,
                static_cast<long long>(lines));

    pacer.setTimeScale(1.0);
    const double prescribed = velmont::kUpdateStartPause +
                              2.0 * velmont::kSlotCount * velmont::kUpdatePacing + kReloadFixedPause +
                              largest.rows * kReloadRowPause;
    std::vector<double> paced;
    paced.reserve(3);
    for (int i = 0; i < 3; ++i) {
        paced.push_back(secondsOf(change));
    }
    std::printf("\n%-28s %12s %12s %10s\n", "run", "measured", "prescribed", "overhead");
    for (size_t i = 0; i < paced.size(); ++i) {
        std::printf("%-28s %10.3f s %10.3f s %8.2f %%\n",
                    qPrintable(QStringLiteral("real time, run %1").arg(i + 1)), paced.at(i), prescribed,
                    100.0 * (paced.at(i) - prescribed) / prescribed);
    }
    const double typical = velmont::bench::median(paced);
    std::printf("%-28s %10.3f s %10.3f s %8.2f %%  (at most 5 %% allowed)\n", "real time, median", typical,
                prescribed, 100.0 * (typical - prescribed) / prescribed);
    std::printf("%-28s %9.2f ms %12s %10s  (median of %zu changes)\n", "time scale 0 (the work)",
                velmont::bench::median(unpaced), "-", "-", unpaced.size());
    return 0;
}
