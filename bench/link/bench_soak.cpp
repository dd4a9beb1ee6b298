// Soak benchmark: the program's main window connected to vqsim (RTU 19200 8N2 on a
// pseudo-terminal) at its own timings, polling for a while (10 minutes unless a number of
// minutes is given), then the drive silent for 30 s with its port still present, then back and
// connected again. Prints the resident set and the heap in use at the start and the end of the
// polling, the ticks, how long until the lost link was shown and how many messages were shown.
//   bench_soak [minutes]
#include "BenchSupport.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/DriveLink.h"
#include "link/ModbusControl.h"
#include "link/PeerProcess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QTimer>
#include <cstdio>
#include <malloc.h>

using namespace velmont;

namespace {

// The messages the program shows, with the moment each was shown.
class RecordingPrompter final : public Prompter {
public:
    PromptAnswer ask(const Prompt& prompt) override {
        titles << prompt.title;
        lastAtMs = clock.elapsed();
        return prompt.defaultButton;
    }
    std::optional<QString> openFileName(const FilePrompt&) override { return std::nullopt; }
    std::optional<QString> saveFileName(const FilePrompt&) override { return std::nullopt; }

    QElapsedTimer clock;
    QStringList titles;
    qint64 lastAtMs = -1;
};

struct Memory {
    double rssMiB = 0.0;
    double heapMiB = 0.0;
};

Memory memoryNow() {
    Memory m;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:")) {
                m.rssMiB = line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
            }
        }
    }
    m.heapMiB = static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
    return m;
}

// Runs the event loop for the given time, as the program does between user actions.
void live(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool connectDrive(link::ModbusControl& mod1, const QString& device) {
    try {
        link::PortMap ports;
        ports.setDevice(0, device);
        mod1.setPortMap(ports);
        mod1.setComPort(0);
        mod1.setSettings(QStringLiteral("19200,N,8,2"));
        mod1.setMsgTimeOut(3000);
        mod1.setPortOpen(true);
        return true;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(failure.description));
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const double minutes = argc > 1 ? std::max(0.1, QString::fromLocal8Bit(argv[1]).toDouble()) : 10.0;

    test::PeerProcess sim;
    const QString device = sim.startDrive(
        QStringLiteral(VQSIM_PROGRAM),
        {QStringLiteral("--series"), QStringLiteral("02"), QStringLiteral("--model"), QStringLiteral("05"),
         QStringLiteral("--rev"), QStringLiteral("107"), QStringLiteral("--mode"), QStringLiteral("rtu")});
    if (device.isEmpty()) {
        return 1;
    }

    bench::BenchFolder folder;
    RecordingPrompter prompter;
    prompter.clock.start();
    SystemClock clock;
    Pacer pacer;
    AppContext ctx(folder.environment(), prompter, clock, pacer);
    MainWindow main(ctx);
    main.setEndProgram([] {});
    main.show();

    int ticks = 0;
    int healthyTicks = 0;
    QObject::connect(main.tmrMain(), &QTimer::timeout, &main, [&] {
        ++ticks;
        healthyTicks += main.panel(2)->text().startsWith(QLatin1String("Drive Status - STOP")) ? 1 : 0;
    });

    if (!connectDrive(main.mod1(), device)) {
        return 1;
    }
    live(5000); // the first polls settle the line's and the window's buffers
    const Memory start = memoryNow();
    const int ticksAtStart = ticks;
    const int healthyAtStart = healthyTicks;
    live(static_cast<int>(minutes * 60000.0));
    const Memory end = memoryNow();
    const int pollTicks = ticks - ticksAtStart;
    const int pollHealthy = healthyTicks - healthyAtStart;

    const int messagesBefore = static_cast<int>(prompter.titles.size());
    if (!sim.command(QStringLiteral("silent on"))) {
        return 1;
    }
    const qint64 silentAtMs = prompter.clock.elapsed();
    live(30000);
    const qint64 foundAfterMs = prompter.lastAtMs >= silentAtMs ? prompter.lastAtMs - silentAtMs : -1;
    const int lostMessages = static_cast<int>(prompter.titles.size()) - messagesBefore;
    const bool closed = !main.mod1().PortOpen();
    const QString panelWhileSilent = main.panel(2)->text();

    if (!sim.command(QStringLiteral("silent off")) || !connectDrive(main.mod1(), device)) {
        return 1;
    }
    const int healthyBeforeBack = healthyTicks;
    live(5000);
    const int healthyAfterBack = healthyTicks - healthyBeforeBack;
    const Memory back = memoryNow();
    main.mod1().setPortOpen(false);
    sim.stop();

    std::printf("Soak: main window polling vqsim, RTU 19200,N,8,2, time-out 3000 ms, tick 1000 ms\n");
    std::printf("polling %.1f min: %d ticks, %d showed the drive state\n", minutes, pollTicks, pollHealthy);
    std::printf("resident set   start %7.2f MiB   end %7.2f MiB   growth %+7.3f MiB\n", start.rssMiB,
                end.rssMiB, end.rssMiB - start.rssMiB);
    std::printf("heap in use    start %7.2f MiB   end %7.2f MiB   growth %+7.3f MiB\n", start.heapMiB,
                end.heapMiB, end.heapMiB - start.heapMiB);
    std::printf(
        "drive silent 30 s: lost link shown after %lld ms, %d message(s) (%s), port %s, panel \"%s\"\n",
        static_cast<long long>(foundAfterMs), lostMessages,
        qPrintable(prompter.titles.mid(messagesBefore).join(QStringLiteral(", "))),
        closed ? "closed" : "OPEN", qPrintable(panelWhileSilent));
    std::printf(
        "drive back and connected again: %d of 5 ticks showed the drive state; resident set %.2f MiB\n",
        healthyAfterBack, back.rssMiB);
    const bool ok = lostMessages == 1 && closed && foundAfterMs >= 0 && healthyAfterBack >= 3;
    return ok ? 0 : 1;
}
