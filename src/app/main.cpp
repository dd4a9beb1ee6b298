#include "app/AppContext.h"
#include "app/AppWindows.h"
#include "app/Clock.h"
#include "app/DataFolder.h"
#include "app/Pacer.h"
#include "app/QtPrompter.h"
#include "app/Startup.h"

#include <QApplication>
#include <QLockFile>
#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmont"));
    QApplication::setApplicationVersion(QStringLiteral(VELMONT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velmont"));

    velmont::QtPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer;
    velmont::AppEnvironment env = velmont::AppEnvironment::forThisProcess();
    // An installed program folder cannot be written: the catalogue, logs and configurations then
    // live in the user's folder. Failing that, the program folder stays, and the catalogue's
    // absence is reported as the program reports it.
    QString reason;
    env.dataFolder =
        velmont::chooseDataFolder(env.programFolder, QString(), velmont::defaultUserDataFolder(), &reason);
    if (env.dataFolder.isEmpty()) {
        std::fprintf(stderr, "velmont: %s\n", qPrintable(reason));
    }
    velmont::AppContext ctx(std::move(env), prompter, clock, pacer);
    velmont::AppWindows windows(ctx);
    QLockFile instanceLock(ctx.env.instanceLockFile);
    if (velmont::Main(ctx, windows, instanceLock) != velmont::StartupResult::Running) {
        return 0;
    }
    return QApplication::exec();
}
