// Compare of the largest model of the shipped catalogue with its defaults, a tenth of its text
// entries edited, while the status list window shows the walk (offscreen): the walk at real
// time against the pacing it must keep (1100 slots, 0.01 s each), and the walk's own work with
// the pacer at time scale 0.

#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "document/Slots.h"
#include "reports/Compare.h"
#include "tools/StatusListWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstdio>
#include <vector>

namespace {

using velmont::bench::secondsOf;

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    velmont::bench::BenchFolder dir;
    velmont::bench::SilentPrompter prompter;
    velmont::SystemClock clock;
    // Time scale 0 lets the model load and the first round of walks run without the deliberate
    // pauses.
    velmont::Pacer pacer(0.0);
    velmont::AppContext ctx(dir.environment(), prompter, clock, pacer);

    const velmont::bench::DriveType largest = velmont::bench::largestModel(ctx.cataloguePath());
    std::printf("largest model: %s/%s/%s with %d parameter rows\n", qPrintable(largest.series),
                qPrintable(largest.model), qPrintable(largest.rev), largest.rows);
    velmont::getParamData(ctx, QStringLiteral("qryTabParams"), largest.series, largest.model, largest.rev);
    velmont::ConfigDocument& doc = ctx.document;
    int edited = 0;
    // Because of short-circuit evaluation, used advances only for slots that hold text and have a
    // default. So the 1st, 11st, 21st… of those slots are edited; 25 such slots give 3 edits.
    for (int slot = 0, used = 0; slot < velmont::kSlotCount; ++slot) {
        const auto i = static_cast<size_t>(slot);
        if (doc.textSlotUsed.at(i) && !doc.defaultValue.at(i).isNull() && used++ % 10 == 0) {
            // Text that does not parse as a number counts as 0 and becomes "1". Either way the
            // value differs from its default.
            doc.setText(slot, QString::number(doc.text(slot).toDouble() + 1.0));
            ++edited;
        }
    }

    QMdiArea area;
    area.resize(1000, 700);
    // addSubWindow reparents the list window into the area, which deletes it when main returns.
    auto* list = new velmont::StatusListWindow(ctx, ctx.statusList);
    QMdiSubWindow* frame = area.addSubWindow(list);
    frame->resize(680, 380);
    area.show();
    // Lets the area and list window show before any walk is timed, so the walks measure updates
    // rather than the first paint.
    QApplication::processEvents();

    const auto walk = [&ctx] {
        // Clearing first makes each walk start from an empty list, so the count read after the
        // loop is the lines of a single walk.
        ctx.statusList.clear();
        velmont::Compare(ctx);
    };
    std::vector<double> unpaced;
    unpaced.reserve(21);
    // With 21 samples the median is the 11th fastest, so one slow outlier cannot shift it.
    for (int i = 0; i < 21; ++i) {
        unpaced.push_back(secondsOf(walk) * 1e3);
    }
    const qsizetype lines = ctx.statusList.lines().size();
    std::printf("%d entries edited; %lld status list lines per walk\n", edited,
                static_cast<long long>(lines));
    std::printf("walk at time scale 0: median %.2f ms over %zu walks\n", velmont::bench::median(unpaced),
                unpaced.size());

    pacer.setTimeScale(1.0);
    // Real-time pacing is one kComparePacing pause per slot, so a walk cannot take less than this.
    const double prescribed = velmont::kSlotCount * velmont::kComparePacing;
    std::vector<double> paced;
    paced.reserve(3);
    for (int i = 0; i < 3; ++i) {
        const double seconds = secondsOf(walk);
        paced.push_back(seconds);
        std::printf("walk at real time: %.3f s; prescribed %.3f s; overhead %.2f %%\n", seconds, prescribed,
                    100.0 * (seconds - prescribed) / prescribed);
    }
    const double typical = velmont::bench::median(paced);
    std::printf("median of %zu walks at real time: %.3f s; overhead %.2f %% (at most 5 %% allowed)\n",
                paced.size(), typical, 100.0 * (typical - prescribed) / prescribed);
    return 0;
}
