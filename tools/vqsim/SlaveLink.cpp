#include "SlaveLink.h"

#include "SlaveProtocol.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

namespace vqsim {

using velmont::modbus::Mode;

namespace {
constexpr int QuietMs = 20;
constexpr int MaxPending = 1024;
constexpr int MaxWaiting = 32; // requests a busy drive keeps; later ones are lost, as on the real one

// The reply as it would go out, but with its check off by every bit.
QByteArray frameWithBadCheck(Mode mode, QByteArrayView body) {
    QByteArray out = body.toByteArray();
    if (mode == Mode::Rtu) {
        const quint16 crc = velmont::modbus::crc16(body) ^ 0xFFFF;
        out.append(static_cast<char>(crc & 0xFF));
        out.append(static_cast<char>(crc >> 8));
        return out;
    }
    out.append(static_cast<char>(velmont::modbus::lrc(body) ^ 0xFF));
    return ':' + out.toHex().toUpper() + "\r\n";
}

QByteArray refusal(QByteArrayView body, int code) {
    QByteArray reply;
    reply.append(body[0]);
    reply.append(static_cast<char>(static_cast<quint8>(body[1]) | velmont::modbus::ExceptionFlag));
    reply.append(static_cast<char>(code));
    return reply;
}

// The faults of the line and those of the one drive, together.
LineFaults::Plan combined(const LineFaults::Plan& line, const LineFaults::Plan& own) {
    LineFaults::Plan plan = line;
    plan.silent = line.silent || own.silent;
    plan.lateMs = line.lateMs + own.lateMs;
    plan.badCheck = line.badCheck || own.badCheck;
    plan.exception = own.exception != 0 ? own.exception : line.exception;
    return plan;
}

// steady_clock is CLOCK_MONOTONIC here; an absolute sleep on it wakes within tens of microseconds.
void sleepUntil(SlaveLink::Clock::time_point due) {
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(due.time_since_epoch());
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec at{};
    at.tv_sec = static_cast<time_t>(whole.count());
    at.tv_nsec = static_cast<long>((since - whole).count());
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

// The event loop's timer wakes this much before a reply is due, and the last stretch is slept
// exactly: a Qt timer keeps whole milliseconds at best.
constexpr auto WakeEarly = std::chrono::milliseconds(2);

} // namespace

SlaveLink::SlaveLink(velmont::link::SerialTransport& transport, SimDrive& drive, Mode mode, int node,
                     QObject* parent)
    : SlaveLink(transport, QList<Station>{{node, &drive}}, mode, parent) {}

SlaveLink::SlaveLink(velmont::link::SerialTransport& transport, const QList<Station>& stations, Mode mode,
                     QObject* parent)
    : QObject(parent), transport_(transport), stations_(stations), mode_(mode) {
    for (const Station& each : stations_) {
        driveFaults_[each.node] = LineFaults();
    }
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &SlaveLink::onQuiet);
    held_.setSingleShot(true);
    held_.setTimerType(Qt::PreciseTimer);
    connect(&held_, &QTimer::timeout, this, &SlaveLink::sendHeld);
    connect(&transport_, &velmont::link::SerialTransport::readyRead, this, &SlaveLink::onReadyRead);
}

LineFaults* SlaveLink::faults(int node) {
    const auto found = driveFaults_.find(node);
    return found == driveFaults_.end() ? nullptr : &found->second;
}

bool SlaveLink::serves(int node) const {
    return station(node) != nullptr;
}

void SlaveLink::apply(const TargetedCommand& command) {
    if (command.node != 0) {
        if (LineFaults* own = faults(command.node)) {
            own->apply(command.command);
        }
        return;
    }
    faults_.apply(command.command);
    if (command.command.kind == FaultCommand::Kind::Clear) {
        for (auto& [node, own] : driveFaults_) {
            own.apply(command.command);
        }
    }
}

bool SlaveLink::command(const QString& text, QString* reason) {
    const std::optional<TargetedCommand> command = parseTargetedCommand(text, reason);
    if (!command) {
        return false;
    }
    if (command->node != 0 && !serves(command->node)) {
        if (reason != nullptr) {
            *reason = QStringLiteral("no drive answers at node %1").arg(command->node);
        }
        return false;
    }
    apply(*command);
    return true;
}

void SlaveLink::setWireTiming(Clock::duration character, Clock::duration turnaround) {
    character_ = character;
    turnaround_ = turnaround;
}

const SlaveLink::Station* SlaveLink::station(int node) const {
    for (const Station& each : stations_) {
        if (each.node == node) {
            return &each;
        }
    }
    return nullptr;
}

void SlaveLink::onReadyRead() {
    buffer_ += transport_.readAll();
    if (mode_ == Mode::Ascii) {
        qsizetype end = buffer_.indexOf('\n');
        while (end >= 0) {
            const QByteArray line = buffer_.left(end + 1);
            buffer_.remove(0, end + 1);
            arrived(line);
            end = buffer_.indexOf('\n');
        }
        if (buffer_.size() > MaxPending) {
            buffer_.clear();
        }
        return;
    }
    // RTU: a request of a known function is answered as soon as it is complete; anything else
    // waits for the line to go quiet.
    while (true) {
        const velmont::modbus::RtuRequestSize size = velmont::modbus::rtuRequestSize(buffer_);
        if (size.kind != velmont::modbus::RtuRequestSize::Kind::Known || buffer_.size() < size.length) {
            break;
        }
        const QByteArray raw = buffer_.left(size.length);
        buffer_.remove(0, size.length);
        arrived(raw);
    }
    if (buffer_.size() > MaxPending) {
        buffer_.clear();
    }
    if (!buffer_.isEmpty()) {
        quiet_.start(QuietMs);
    }
}

void SlaveLink::onQuiet() {
    if (!buffer_.isEmpty()) {
        const QByteArray raw = buffer_;
        buffer_.clear();
        arrived(raw);
    }
}

void SlaveLink::arrived(const QByteArray& raw) {
    const Clock::time_point now = Clock::now();
    velmont::modbus::Unframed request = velmont::modbus::unframe(mode_, raw);
    const bool good = request.kind == velmont::modbus::Unframed::Kind::Ok;
    if (!good && mode_ == Mode::Rtu) {
        buffer_.clear(); // out of step: start again with the next request
    }
    const int addressed = good ? static_cast<quint8>(request.body[0]) : -1;
    // An adapter with local echo hands back whatever went out, at once, whatever the drives do.
    if (faults_.echo(addressed == 0 || serves(addressed))) {
        transport_.write(raw);
    }
    if (!good || waiting_.size() >= MaxWaiting) {
        return;
    }
    waiting_.enqueue({raw, std::move(request.body), now});
    serveWaiting();
}

void SlaveLink::serveWaiting() {
    while (!holding_ && !waiting_.isEmpty()) {
        serve(waiting_.dequeue());
    }
}

void SlaveLink::serve(const Waiting& request) {
    const int addressed = static_cast<quint8>(request.body[0]);
    const bool broadcast = addressed == 0;
    const Station* target = station(addressed);
    // On a pseudo-terminal the request came in at once; on the wire it ends this much later, and
    // not before the frame ahead of it has crossed (one line, half duplex).
    Clock::time_point requestEnd = request.arrived;
    if (character_) {
        requestEnd = std::max(request.arrived, lineFree_) + *character_ * request.raw.size();
        lineFree_ = requestEnd;
    }
    if (!broadcast && target == nullptr) {
        emit served(request.raw, {});
        return;
    }
    const LineFaults::Plan line = faults_.take();
    if (broadcast) {
        // Carried out by every drive that is not silent or refusing; none of them answers.
        for (const Station& each : std::as_const(stations_)) {
            const LineFaults::Plan plan = combined(line, driveFaults_[each.node].take());
            if (!plan.silent && plan.exception == 0) {
                answerRequest(*each.drive, each.node, request.body);
            }
        }
        emit served(request.raw, {});
        return;
    }
    const LineFaults::Plan plan = combined(line, driveFaults_[addressed].take());
    if (plan.silent) {
        emit served(request.raw, {});
        return;
    }
    const std::optional<QByteArray> reply =
        plan.exception == 0 ? answerRequest(*target->drive, addressed, request.body)
                            : std::optional(refusal(request.body, plan.exception)); // so not carried out
    if (!reply) {
        emit served(request.raw, {});
        return;
    }
    const QByteArray sent =
        QByteArray(plan.noise, static_cast<char>(plan.noiseByte)) +
        (plan.badCheck ? frameWithBadCheck(mode_, *reply) : velmont::modbus::frame(mode_, *reply));
    const auto late = std::chrono::milliseconds(plan.lateMs);
    if (character_) {
        // The reply starts a turnaround (and any late time) after the request has crossed; its
        // last byte lands a character time per byte later, noise and ASCII's characters counted.
        const Clock::time_point due = requestEnd + turnaround_ + late + *character_ * sent.size();
        lineFree_ = due;
        hold(request.raw, sent, due);
        return;
    }
    if (plan.lateMs > 0) {
        hold(request.raw, sent, Clock::now() + late);
        return;
    }
    transport_.write(sent);
    emit served(request.raw, sent);
}

// The whole reply is written at once when its last byte is due, not paced a few bytes at a time:
// one wake-up per frame, slept to the microsecond, keeps the last byte (what a master times) within
// a fraction of a millisecond of its place even on a busy two-core machine, where a wake-up every
// character time (half a millisecond at 19200 baud) would each be late by a scheduler slice and
// show the master gaps inside the frame that the line never made. No byte arrives early this way.
void SlaveLink::hold(const QByteArray& request, const QByteArray& reply, Clock::time_point due) {
    holding_ = true;
    heldRequest_ = request;
    heldReply_ = reply;
    heldDue_ = due;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now() - WakeEarly);
    held_.start(std::max(wait, std::chrono::milliseconds(0)));
}

void SlaveLink::sendHeld() {
    sleepUntil(heldDue_);
    transport_.write(heldReply_);
    emit served(heldRequest_, heldReply_);
    heldRequest_.clear();
    heldReply_.clear();
    holding_ = false;
    serveWaiting();
}

} // namespace vqsim
