/*
 * Runs an in-memory serial line on one monotonic clock. write() records the bytes and queues a
 * transmitter-empty event, followed by the chunks of the next scripted answer, each due a given
 * delay after the write. A single-shot precise timer fires pump(), which releases due items in due
 * order: it either emits transmitterEmpty or appends to the inbox and emits readyRead. close()
 * drops the inbox and the queue, so no reply outlives the line.
 */
#include "link/ScriptedLink.h"

#include <algorithm>

namespace velmont::test {

// clock_ orders the queued items; sinceWrite_ stamps the transmitter-empty moment and RTS changes.
// Both are started here so they hold valid times before any write.
ScriptedLink::ScriptedLink(QObject* parent) : link::SerialTransport(parent) {
    clock_.start();
    sinceWrite_.start();
    pumpTimer_.setSingleShot(true);
    pumpTimer_.setTimerType(Qt::PreciseTimer);
    connect(&pumpTimer_, &QTimer::timeout, this, &ScriptedLink::pump);
}

// Appends rather than replaces, so stray bytes and scheduled chunks accumulate until readAll()
// takes them.
void ScriptedLink::deliver(const QByteArray& bytes) {
    inbox_ += bytes;
    emit readyRead();
}

// The device is recorded even when the open is refused, so tests can count failed attempts;
// settings are recorded only on success.
bool ScriptedLink::open(const QString& device, const link::LineSettings& settings, QString* reason) {
    openedDevices << device;
    if (refuseOpen) {
        if (reason != nullptr) {
            *reason = QStringLiteral("No such file or directory");
        }
        return false;
    }
    openedSettings = settings;
    open_ = true;
    return true;
}

void ScriptedLink::close() {
    open_ = false;
    inbox_.clear();
    pending_.clear(); // whatever was on its way is lost with the line
    pumpTimer_.stop();
}

bool ScriptedLink::applySettings(const link::LineSettings& settings) {
    openedSettings = settings;
    return true;
}

// Take transmitterEmptyMs 1 and an answer of {5, "ab"}, {20, "cd"}: the empty event falls 1 ms
// after the write, "ab" at 5 ms and "cd" at 20 ms. Only a successful write consumes an answer.
bool ScriptedLink::write(const QByteArray& bytes) {
    if (!open_ || refuseWrite) {
        return false;
    }
    written << bytes;
    sinceWrite_.start();
    schedule(transmitterEmptyMs, true, {});
    if (!answers.isEmpty()) {
        for (const Chunk& chunk : answers.takeFirst()) {
            schedule(chunk.delayMs, false, chunk.bytes);
        }
    }
    return true;
}

QByteArray ScriptedLink::readAll() {
    QByteArray bytes;
    // The swap hands over the buffer and leaves inbox_ empty in one step.
    bytes.swap(inbox_);
    return bytes;
}

bool ScriptedLink::setRequestToSend(bool raised) {
    if (!open_ || !hasRts) {
        return false;
    }
    rts << RtsChange{sinceWrite_.elapsed(), raised};
    return true;
}

// upper_bound keeps pending_ sorted and places an item after others with the same due time, so
// equal delays keep the order they were scheduled in. The timer is rearmed for the earliest item,
// which may be an older one.
void ScriptedLink::schedule(qint64 delayMs, bool transmitterEmpty, const QByteArray& bytes) {
    const Pending item{clock_.elapsed() + delayMs, transmitterEmpty, bytes};
    const auto at = std::upper_bound(pending_.begin(), pending_.end(), item.dueMs,
                                     [](qint64 due, const Pending& p) { return due < p.dueMs; });
    pending_.insert(at, item);
    pumpTimer_.start(static_cast<int>(std::max<qint64>(0, pending_.front().dueMs - clock_.elapsed())));
}

void ScriptedLink::pump() {
    // Drains every item already due, so chunks sharing a delay all arrive in one pump, in order.
    while (!pending_.isEmpty() && pending_.front().dueMs <= clock_.elapsed()) {
        const Pending item = pending_.takeFirst();
        if (item.transmitterEmpty) {
            transmitterEmptyAtMs = sinceWrite_.elapsed();
            emit transmitterEmpty();
        } else {
            deliver(item.bytes);
        }
    }
    // The max with 0 turns a due time that has already passed into an immediate shot.
    if (!pending_.isEmpty()) {
        pumpTimer_.start(static_cast<int>(std::max<qint64>(0, pending_.front().dueMs - clock_.elapsed())));
    }
}

} // namespace velmont::test
