// Start-up time: from the start of a new process to the main window shown (offscreen),
// catalogue included. Each run is a fresh process of this program in its "child" role; the
// parent measures from just before it starts the process until the child reports the shown
// window, and prints every run and the median.

#include "app/AppContext.h"
#include "app/AppWindows.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "app/QtPrompter.h"
#include "app/Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

int runChild(int argc, char* argv[], const QString& lockFile) {
    QApplication app(argc, argv);
    velmont::QtPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer;
    velmont::AppEnvironment env = velmont::AppEnvironment::forThisProcess();
    env.programFolder = QStringLiteral(VELMONT_PROGRAM_DIR);
    env.instanceLockFile = lockFile;
    velmont::AppContext ctx(env, prompter, clock, pacer);
    velmont::AppWindows windows(ctx);
    QLockFile lock(ctx.env.instanceLockFile);
    if (velmont::Main(ctx, windows, lock) != velmont::StartupResult::Running ||
        windows.mainWindow() == nullptr || !windows.mainWindow()->isVisible()) {
        std::puts("failed");
        return 1;
    }
    QCoreApplication::processEvents();
    std::puts(windows.mainWindow()->isVisible() ? "shown" : "failed");
    std::fflush(stdout);
    // The measurement ends here; skip the orderly teardown.
    _exit(0);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc >= 3 && qstrcmp(argv[1], "child") == 0) {
        return runChild(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    const int runs = argc >= 2 ? std::max(3, atoi(argv[1])) : 11;
    QTemporaryDir dir;
    std::vector<double> times;
    for (int i = 0; i <= runs; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer timer;
        timer.start();
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("child"), dir.filePath(QStringLiteral("lock%1").arg(i))});
        QByteArray out;
        while (!out.contains('\n') && child.waitForReadyRead(10000)) {
            out += child.readAllStandardOutput();
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        child.waitForFinished(10000);
        if (!out.startsWith("shown")) {
            std::fprintf(stderr, "run %d failed: %s\n", i, out.constData());
            return 1;
        }
        if (i == 0) {
            std::printf("warm-up run: %.1f ms (not counted)\n", ms);
            continue;
        }
        std::printf("run %2d: %.1f ms\n", i, ms);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up to main window shown, median of %zu runs: %.1f ms (min %.1f, max %.1f)\n",
                times.size(), times[times.size() / 2], times.front(), times.back());
    return 0;
}
