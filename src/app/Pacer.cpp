/*
 * Implements the pacer's two waits as polling loops that run pending events between short sleeps.
 */
#include "app/Pacer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

namespace velmont {

void Pacer::pause(double seconds) const {
    // The target is scaled, e.g. 0.5 s at scale 1.0 gives 500,000,000 ns. When the target is zero
    // or negative, the do-while still serves events once.
    const qint64 wantedNs = static_cast<qint64>(seconds * timeScale_ * 1e9);
    QElapsedTimer timer;
    timer.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        const qint64 leftNs = wantedNs - timer.nsecsElapsed();
        if (leftNs <= 0) {
            break;
        }
        // Sleep in short steps so that events are still served promptly.
        QThread::usleep(static_cast<unsigned long>(std::min<qint64>(leftNs / 1000, 1000)));
    } while (true);
}

bool Pacer::waitUntil(const std::function<bool()>& done, double timeoutSeconds) const {
    const qint64 limitNs = static_cast<qint64>(timeoutSeconds * 1e9);
    QElapsedTimer timer;
    timer.start();
    // The time-out is tested only after done() fails, and done() is asked once more on expiry, so
    // completion at the last moment still counts.
    while (!done()) {
        if (timer.nsecsElapsed() >= limitNs) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    return true;
}

} // namespace velmont
