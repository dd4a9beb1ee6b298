// Benchmark: one full status poll cycle of the drive link against vqsim on a pseudo-terminal, RTU
// at 19200 8N2. A cycle is the three reads of the poll timer's tick (fault code, the 16 registers
// of the status block, the identity); the tick waits for each, so the tick's own time is the
// cycle's. Each RTU reply ends with the 50 ms quiet gap, so three transactions cost at least
// 150 ms on any line.
#include "LinkBench.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "link/DriveLink.h"
#include "link/ModbusControl.h"
#include "link/PeerProcess.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace velmont;
using bench::Figures;
using bench::summarise;

namespace {

constexpr int Rounds = 30;

void print(const char* what, const Figures& f) {
    std::printf("%-44s median %7.1f ms   p90 %7.1f ms   max %7.1f ms\n", what, f.medianMs, f.p90Ms, f.maxMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);

    test::PeerProcess sim;
    QString reason;
    if (!sim.start(QStringLiteral(VQSIM_PROGRAM),
                   {QStringLiteral("--series"), QStringLiteral("02"), QStringLiteral("--model"),
                    QStringLiteral("05"), QStringLiteral("--rev"), QStringLiteral("107"),
                    QStringLiteral("--mode"), QStringLiteral("rtu")},
                   &reason)) {
        std::fprintf(stderr, "bench_poll: %s\n", qPrintable(reason));
        return 1;
    }
    const QString device = sim.waitForLine(QStringLiteral("/"), 10000);
    if (device.isEmpty()) {
        std::fprintf(stderr, "bench_poll: vqsim did not come up: %s\n", qPrintable(sim.errorOutput()));
        return 1;
    }

    test::TestFolder folder;
    test::ScriptedPrompter prompter;
    SystemClock clock;
    Pacer pacer;
    AppContext ctx(folder.environment(), prompter, clock, pacer);

    link::PortMap ports;
    ports.setDevice(0, device);
    link::ModbusControl mod1;
    DriveLink driveLink(ctx, mod1);
    ctx.link = &driveLink;
    try {
        mod1.setPortMap(ports);
        mod1.setSettings(QStringLiteral("19200,N,8,2"));
        mod1.setPortOpen(true);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "bench_poll: %s\n", qPrintable(failure.description));
        return 1;
    }

    std::vector<double> tick;
    std::vector<double> cycle;
    int unhealthy = 0;
    for (int round = 0; round < Rounds + 1; ++round) {
        QElapsedTimer clockStart;
        clockStart.start();
        const LinkHealth health = driveLink.pollTick();
        const double tickMs = static_cast<double>(clockStart.nsecsElapsed()) / 1e6;
        driveLink.waitWhileBusy();
        const double cycleMs = static_cast<double>(clockStart.nsecsElapsed()) / 1e6;
        if (health != LinkHealth::Healthy || mod1.Status() != 0) {
            ++unhealthy;
        }
        if (round > 0) { // the first opens the line's buffers
            tick.push_back(tickMs);
            cycle.push_back(cycleMs);
        }
    }
    mod1.setPortOpen(false);
    sim.stop();

    std::printf("Status poll cycle against vqsim, RTU 19200,N,8,2 on a pseudo-terminal, %d cycles\n", Rounds);
    print("pollTick() (the three reads)", summarise(tick));
    print("full cycle (until the identity has arrived)", summarise(cycle));
    std::printf("drive series %s, model %s, revision %s; %d cycle(s) not healthy\n",
                qPrintable(ctx.drive.DriveSeries), qPrintable(ctx.drive.DriveModel),
                qPrintable(ctx.drive.DriveRev), unhealthy);
    return unhealthy == 0 ? 0 : 1;
}
