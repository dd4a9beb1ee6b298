// The trend's cost to the program, against vqsim on a pseudo-terminal (VQ2, RTU 19200) with the
// drive running at 50 Hz: the main window polls once a second, first without the trend and then
// with the trend open, its ten pens shown and its rings full (25 minutes of samples). For each
// phase: the process's CPU time over the wall time, the poll cycle's duration and the event loop's
// pauses (a 5 ms timer's gaps); for the trend phase also the chart's redraws and their times.
//
// The program runs as it is: the main window's own 1 s poll timer, its tick timed from the timer's
// event to the end of its handler. The tick waits for its three reads while serving events, so a
// redraw that falls into a read makes the cycle longer. `bench_trend [--seconds N]`, 60 by default
// per phase. It reports; it does not fail on a missed target.
#include "LinkBench.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/PeerProcess.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"
#include "tools/trend/StripChart.h"
#include "tools/trend/TrendPens.h"
#include "tools/trend/TrendWindow.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <qcustomplot.h>
#include <sys/resource.h>
#include <vector>

using namespace velmont;

namespace {

constexpr int kFrequencyCommand = 0x091B; // P9.26
constexpr int kRunCommand = 0x091C;       // P9.27
constexpr int kProbeIntervalMs = 5;
constexpr int kWarmUpMs = 5000;
constexpr std::size_t kListed = 5;

constexpr double kCpuTargetPercent = 5.0;
constexpr double kPauseTargetMs = 20.0;
constexpr double kPollTargetPercent = 5.0;

// The system's time, or, while the rings are filled, that time moved back: the samples of the fill
// are stamped one sample period apart up to now, as 25 minutes of sampling would have left them.
class FillClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime().addMSecs(-backMs); }
    qint64 backMs = 0;
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0.0;
    }
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[at];
}

// The program's application object, which can time each event it hands out: the handlers that
// held the event loop longest, with what they sent on at once (a paint event a replot forces).
// An event whose handler ran a nested event loop, as the poll's waits do, is left out; the
// events that loop hands out are counted.
class TimedApplication final : public QApplication {
public:
    TimedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

    struct Handled {
        double ms = 0.0;
        double atMs = 0.0; // since the recording began, when the handler returned
        QString what;
    };

    void record(const QElapsedTimer* since) {
        if (!watching_) {
            connect(eventDispatcher(), &QAbstractEventDispatcher::awake, this, [this] { ++blocks_; });
            watching_ = true;
        }
        since_ = since;
        handled_.clear();
    }
    void stop() { since_ = nullptr; }
    std::vector<Handled> slowest(std::size_t count) const {
        std::vector<Handled> all = handled_;
        std::sort(all.begin(), all.end(), [](const Handled& a, const Handled& b) { return a.ms > b.ms; });
        all.resize(std::min(count, all.size()));
        return all;
    }

    bool notify(QObject* receiver, QEvent* event) override {
        if (since_ == nullptr) {
            return QApplication::notify(receiver, event);
        }
        const QObject* owner = receiver->parent() != nullptr && qobject_cast<QTimer*>(receiver) != nullptr
                                   ? receiver->parent()
                                   : receiver;
        const char* className = owner->metaObject()->className();
        const QString name = receiver->objectName();
        const QEvent::Type type = event->type();
        const qint64 blocksBefore = blocks_;
        const qint64 start = since_->nsecsElapsed();
        const bool result = QApplication::notify(receiver, event);
        const qint64 end = since_ != nullptr ? since_->nsecsElapsed() : start;
        const double ms = static_cast<double>(end - start) / 1e6;
        if (blocks_ == blocksBefore && ms >= kRecordedMs) {
            handled_.push_back({ms, static_cast<double>(end) / 1e6,
                                QStringLiteral("%1 '%2' event %3")
                                    .arg(QLatin1String(className), name)
                                    .arg(static_cast<int>(type))});
        }
        return result;
    }

private:
    static constexpr double kRecordedMs = 2.0;
    const QElapsedTimer* since_ = nullptr;
    std::vector<Handled> handled_;
    qint64 blocks_ = 0;
    bool watching_ = false;
};

long involuntarySwitches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nivcsw;
}

// Times the main window's tick: started by the poll timer's event, ended by the caller once the
// timer's handlers have run.
class TickTimer final : public QObject {
public:
    explicit TickTimer(std::vector<double>* durations) : durations_(durations) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            since_.start();
        }
        return QObject::eventFilter(watched, event);
    }
    void end() {
        if (since_.isValid()) {
            durations_->push_back(static_cast<double>(since_.nsecsElapsed()) / 1e6);
            since_.invalidate();
        }
    }

private:
    std::vector<double>* durations_;
    QElapsedTimer since_;
};

struct Phase {
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    std::vector<double> pollMs;
    std::vector<double> gapMs;
    std::vector<std::pair<double, double>> longGaps; // (gap, when it ended) in ms, the longest
    std::vector<TimedApplication::Handled> slowest;
    long involuntarySwitches = 0;
    std::vector<double> replotMs;
    int pollsNotRunning = 0;
    double cpuPercent() const { return wallSeconds > 0.0 ? 100.0 * cpuSeconds / wallSeconds : 0.0; }
};

// Runs the program for the given time with the main window's ticks timed, the event loop probed
// every 5 ms, the event handlers timed and, when a plot is given, each of its replots timed.
Phase runPhase(TimedApplication& app, MainWindow& main, int seconds, QCustomPlot* plot) {
    Phase phase;
    QElapsedTimer wall;
    // The main window's own tick, timed from its timer's event to the end of its handler (the
    // slot here is connected after the window's own, so it runs when the handler has returned).
    TickTimer tick(&phase.pollMs);
    main.tmrMain()->installEventFilter(&tick);
    const QMetaObject::Connection ticked = QObject::connect(main.tmrMain(), &QTimer::timeout, &tick, [&] {
        tick.end();
        if (!main.panel(2)->text().startsWith(QLatin1String("Drive Status - RUN"))) {
            ++phase.pollsNotRunning;
        }
    });

    QTimer probe;
    probe.setInterval(kProbeIntervalMs);
    probe.setTimerType(Qt::PreciseTimer);
    QElapsedTimer sinceProbe;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        if (sinceProbe.isValid()) {
            const double gap = static_cast<double>(sinceProbe.nsecsElapsed()) / 1e6;
            phase.gapMs.push_back(gap);
            phase.longGaps.emplace_back(gap, static_cast<double>(wall.nsecsElapsed()) / 1e6);
            std::sort(phase.longGaps.begin(), phase.longGaps.end(), std::greater<>());
            phase.longGaps.resize(std::min<std::size_t>(phase.longGaps.size(), kListed));
        }
        sinceProbe.start();
    });

    QElapsedTimer replot;
    QMetaObject::Connection before;
    QMetaObject::Connection after;
    if (plot != nullptr) {
        before = QObject::connect(plot, &QCustomPlot::beforeReplot, plot, [&] { replot.start(); });
        after = QObject::connect(plot, &QCustomPlot::afterReplot, plot, [&] {
            if (replot.isValid()) {
                phase.replotMs.push_back(static_cast<double>(replot.nsecsElapsed()) / 1e6);
                replot.invalidate();
            }
        });
    }

    const double cpuBefore = cpuSeconds();
    const long switchesBefore = involuntarySwitches();
    wall.start();
    app.record(&wall);
    probe.start();
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    end.setTimerType(Qt::PreciseTimer);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(seconds * 1000);
    loop.exec();
    app.stop();
    phase.cpuSeconds = cpuSeconds() - cpuBefore;
    phase.wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    phase.involuntarySwitches = involuntarySwitches() - switchesBefore;
    phase.slowest = app.slowest(kListed);
    probe.stop();
    main.tmrMain()->removeEventFilter(&tick);
    QObject::disconnect(ticked);
    QObject::disconnect(before);
    QObject::disconnect(after);
    return phase;
}

const char* verdict(bool met) {
    return met ? "PASS" : "MISS";
}

void printRow(const char* what, const QString& figure, const char* target, const char* mark) {
    std::printf("  %-46s %-34s %-16s %s\n", what, qPrintable(figure), target, mark);
}

void printPauses(const Phase& phase) {
    std::printf("  involuntary context switches of the program: %ld\n", phase.involuntarySwitches);
    std::printf("  longest gaps (ms, at s):");
    for (const auto& [gap, at] : phase.longGaps) {
        std::printf("  %.2f @%.3f", gap, at / 1000.0);
    }
    std::printf("\n  slowest event handlers:\n");
    for (const TimedApplication::Handled& h : phase.slowest) {
        std::printf("    %7.2f ms @%.3f s  %s\n", h.ms, h.atMs / 1000.0, qPrintable(h.what));
    }
}

void printFigures(const char* what, const std::vector<double>& samples) {
    const bench::Figures f = bench::summarise(samples);
    std::printf("  %-46s median %7.2f ms   p90 %7.2f ms   max %7.2f ms   (%zu)\n", what, f.medianMs, f.p90Ms,
                f.maxMs, samples.size());
}

bool connectDrive(MainWindow& main) {
    main.runCommand(QStringLiteral("mnuConnect"));
    CommSettingsWindow* w = connectionWindow(main);
    if (w == nullptr) {
        return false;
    }
    w->cmbPort()->setCurrentIndex(0);
    emit w->cmbPort()->activated(0);
    w->cmbProtocol()->setCurrentIndex(3);
    emit w->cmbProtocol()->activated(3);
    w->txtAddress()->setText(QStringLiteral("1"));
    w->findChild<QPushButton*>(QStringLiteral("cmdConnect"))->click();
    w->cmdClose_Click();
    return QTest::qWaitFor(
        [&] { return main.panel(2)->text().startsWith(QLatin1String("Drive Status - STOP")); }, 8000);
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int seconds = 60;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::max(1, std::atoi(argv[i + 1]));
        }
    }
    TimedApplication app(argc, argv);

    test::PeerProcess sim;
    const QString device =
        sim.startDrive(QStringLiteral(VQSIM_PROGRAM), {"--series", "02", "--model", "05", "--rev", "107",
                                                       "--mode", "rtu", "--serial-control"});
    test::TestFolder folder;
    const QString catalogue = folder.cataloguePath();
    if (device.isEmpty() || !QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) ||
        !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner)) {
        std::fprintf(stderr, "bench_trend: cannot start vqsim or prepare the catalogue\n");
        return 1;
    }
    test::TestCatalogue::mapPort(catalogue, 1, device);
    test::ScriptedPrompter prompter;
    FillClock clock;
    Pacer pacer{1.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    MainWindow main(ctx);
    main.setEndProgram([] {});
    main.show();
    if (!connectDrive(main)) {
        std::fprintf(stderr, "bench_trend: no connection\n");
        return 1;
    }
    if (!main.driveLink().Download1(kFrequencyCommand, 500) || !main.driveLink().Download1(kRunCommand, 1)) {
        std::fprintf(stderr, "bench_trend: the drive did not take the run command\n");
        return 1;
    }

    // Let the drive ramp up and the line settle, then the idle phase.
    runPhase(app, main, kWarmUpMs / 1000, nullptr);
    const Phase idle = runPhase(app, main, seconds, nullptr);

    // The trend: open, rings filled before anything is sampled, every pen shown.
    main.runCommand(QStringLiteral("mnuTrend"));
    TrendWindow* t = trendWindow(main);
    if (t == nullptr) {
        std::fprintf(stderr, "bench_trend: the trend did not open\n");
        return 1;
    }
    t->tmrTrend()->stop();
    for (int i = 0; i < trend::kSamplesHeld; ++i) {
        clock.backMs = static_cast<qint64>(trend::kSamplesHeld - i) * trend::kSampleIntervalMs;
        t->tmrTrend_Timer();
    }
    clock.backMs = 0;
    t->tmrTrend()->start();
    t->chkPen(trend::kToggleAll)->setChecked(true);
    trend::StripChart* chart = t->chart();
    int shown = 0;
    for (int i = 0; i < trend::kPenCount; ++i) {
        shown += chart->channelVisible(i) ? 1 : 0;
    }
    if (!chart->isVisible() || shown != trend::kPenCount) {
        std::fprintf(stderr, "bench_trend: the chart is not shown with every pen (%d shown)\n", shown);
        return 1;
    }
    runPhase(app, main, kWarmUpMs / 1000, chart->plot());
    const int redrawsBefore = chart->redraws();
    const qint64 appendedBefore = t->samples().pen(0).appended();
    const Phase open = runPhase(app, main, seconds, chart->plot());
    const int redraws = chart->redraws() - redrawsBefore;
    const qint64 sampled = t->samples().pen(0).appended() - appendedBefore;
    int held = trend::kSamplesHeld;
    int plotted = trend::kSamplesHeld;
    for (int i = 0; i < trend::kPenCount; ++i) {
        held = std::min(held, t->samples().pen(i).size());
        plotted = std::min(plotted, chart->plottedPoints(i));
    }
    const bool stillShown = chart->isVisible();

    main.driveLink().Download1(kRunCommand, 0);
    sim.stop();

    // The figures.
    const double cpuBeyond = open.cpuPercent() - idle.cpuPercent();
    const bench::Figures idlePolls = bench::summarise(idle.pollMs);
    const bench::Figures openPolls = bench::summarise(open.pollMs);
    const double idlePoll = idlePolls.medianMs;
    const double openPoll = openPolls.medianMs;
    const double pollLonger = idlePoll > 0.0 ? 100.0 * (openPoll - idlePoll) / idlePoll : 0.0;
    const double longestGap =
        open.gapMs.empty() ? 0.0 : *std::max_element(open.gapMs.begin(), open.gapMs.end());
    const double idleLongestGap =
        idle.gapMs.empty() ? 0.0 : *std::max_element(idle.gapMs.begin(), idle.gapMs.end());
    const double longestPause = longestGap - kProbeIntervalMs;

    std::printf("Trend benchmark: VQ2 model 05 rev 107 under vqsim, RTU 19200 on a pseudo-terminal, drive "
                "running at 50 Hz\n");
    std::printf(
        "platform %s, %d s per phase, the main window polling once a second, event loop probed every %d ms\n",
        qPrintable(QGuiApplication::platformName()), seconds, kProbeIntervalMs);
    std::printf("trend: %d pens shown, %d samples held per pen (fewest), %d plotted per pen (fewest), plot "
                "%dx%d px, chart visible at the end: %s\n\n",
                shown, held, plotted, chart->plot()->width(), chart->plot()->height(),
                stillShown ? "yes" : "no");

    std::printf("Idle (connected, no trend)\n");
    std::printf("  CPU %.2f s over %.1f s wall: %.2f %% of one core\n", idle.cpuSeconds, idle.wallSeconds,
                idle.cpuPercent());
    printFigures("poll cycle", idle.pollMs);
    std::printf("  event loop: longest gap %.2f ms, p99 gap %.2f ms (%zu gaps)\n", idleLongestGap,
                percentile(idle.gapMs, 0.99), idle.gapMs.size());
    printPauses(idle);
    std::printf("  polls after which the status panel did not show RUN: %d\n\n", idle.pollsNotRunning);

    std::printf("Trend open (ten pens, full rings)\n");
    std::printf("  CPU %.2f s over %.1f s wall: %.2f %% of one core\n", open.cpuSeconds, open.wallSeconds,
                open.cpuPercent());
    printFigures("poll cycle", open.pollMs);
    std::printf("  event loop: longest gap %.2f ms, p99 gap %.2f ms (%zu gaps)\n", longestGap,
                percentile(open.gapMs, 0.99), open.gapMs.size());
    printFigures("replot (QCustomPlot::replot, every replot)", open.replotMs);
    std::printf("  chart redraws %d in %.1f s (%.2f/s); longest redraw the chart has timed: %.2f ms\n",
                redraws, open.wallSeconds, static_cast<double>(redraws) / open.wallSeconds,
                chart->longestRedrawMs());
    std::printf("  samples appended per pen %lld (%.2f/s)\n", static_cast<long long>(sampled),
                static_cast<double>(sampled) / open.wallSeconds);
    printPauses(open);
    std::printf("  polls after which the status panel did not show RUN: %d\n\n", open.pollsNotRunning);

    std::printf("  %-46s %-34s %-16s %s\n", "figure", "measured", "target", "");
    printRow("CPU beyond the idle poll", QStringLiteral("%1 % of one core").arg(cpuBeyond, 0, 'f', 2),
             "< 5 %", verdict(cpuBeyond < kCpuTargetPercent));
    printRow("longest event loop pause (gap - 5 ms)",
             QStringLiteral("%1 ms (p99 %2 ms)")
                 .arg(longestPause, 0, 'f', 2)
                 .arg(percentile(open.gapMs, 0.99) - kProbeIntervalMs, 0, 'f', 2),
             "< 20 ms", verdict(longestPause < kPauseTargetMs));
    printRow("poll cycle median, trend open vs idle",
             QStringLiteral("%1 vs %2 ms: %3 %")
                 .arg(openPoll, 0, 'f', 1)
                 .arg(idlePoll, 0, 'f', 1)
                 .arg(pollLonger, 0, 'f', 2),
             "<= 5 % longer", verdict(pollLonger <= kPollTargetPercent));
    const double idleP90 = idlePolls.p90Ms;
    const double openP90 = openPolls.p90Ms;
    const double p90Longer = idleP90 > 0.0 ? 100.0 * (openP90 - idleP90) / idleP90 : 0.0;
    printRow("poll cycle p90, trend open vs idle",
             QStringLiteral("%1 vs %2 ms: %3 %")
                 .arg(openP90, 0, 'f', 1)
                 .arg(idleP90, 0, 'f', 1)
                 .arg(p90Longer, 0, 'f', 2),
             "<= 5 % longer", verdict(p90Longer <= kPollTargetPercent));
    printRow("longest chart redraw (chart's own timing)",
             QStringLiteral("%1 ms").arg(chart->longestRedrawMs(), 0, 'f', 2), "< 20 ms",
             verdict(chart->longestRedrawMs() < kPauseTargetMs));
    return 0;
}
