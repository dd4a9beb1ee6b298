#include "app/AppContext.h"
#include "app/AppWindows.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "app/QtPrompter.h"
#include "app/Startup.h"

#include <QApplication>
#include <QLockFile>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmont"));
    QApplication::setApplicationVersion(QStringLiteral(VELMONT_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velmont"));

    velmont::QtPrompter prompter;
    velmont::SystemClock clock;
    velmont::Pacer pacer;
    velmont::AppContext ctx(velmont::AppEnvironment::forThisProcess(), prompter, clock, pacer);
    velmont::AppWindows windows(ctx);
    QLockFile instanceLock(ctx.env.instanceLockFile);
    if (velmont::Main(ctx, windows, instanceLock) != velmont::StartupResult::Running) {
        return 0;
    }
    return QApplication::exec();
}
