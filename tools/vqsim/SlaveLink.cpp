#include "SlaveLink.h"

#include "SlaveProtocol.h"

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

} // namespace

SlaveLink::SlaveLink(velmont::link::SerialTransport& transport, SimDrive& drive, Mode mode, int node,
                     QObject* parent)
    : QObject(parent), transport_(transport), drive_(drive), mode_(mode), node_(node) {
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &SlaveLink::onQuiet);
    held_.setSingleShot(true);
    held_.setTimerType(Qt::PreciseTimer);
    connect(&held_, &QTimer::timeout, this, &SlaveLink::sendHeld);
    connect(&transport_, &velmont::link::SerialTransport::readyRead, this, &SlaveLink::onReadyRead);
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
    velmont::modbus::Unframed request = velmont::modbus::unframe(mode_, raw);
    const bool good = request.kind == velmont::modbus::Unframed::Kind::Ok;
    if (!good && mode_ == Mode::Rtu) {
        buffer_.clear(); // out of step: start again with the next request
    }
    const int addressed = good ? static_cast<quint8>(request.body[0]) : -1;
    // An adapter with local echo hands back whatever went out, at once, whatever the drive does.
    if (faults_.echo(addressed == node_ || addressed == 0)) {
        transport_.write(raw);
    }
    if (!good || waiting_.size() >= MaxWaiting) {
        return;
    }
    waiting_.enqueue({raw, std::move(request.body)});
    serveWaiting();
}

void SlaveLink::serveWaiting() {
    while (!held_.isActive() && !waiting_.isEmpty()) {
        serve(waiting_.dequeue());
    }
}

void SlaveLink::serve(const Waiting& request) {
    const int addressed = static_cast<quint8>(request.body[0]);
    const LineFaults::Plan plan = addressed == node_ || addressed == 0 ? faults_.take() : LineFaults::Plan{};
    if (plan.silent) {
        emit served(request.raw, {});
        return;
    }
    std::optional<QByteArray> reply;
    if (plan.exception == 0) {
        reply = answerRequest(drive_, node_, request.body);
    } else if (addressed == node_) {
        reply = refusal(request.body, plan.exception); // refused, so not carried out
    }
    if (!reply) {
        emit served(request.raw, {});
        return;
    }
    QByteArray sent =
        QByteArray(plan.noise, static_cast<char>(plan.noiseByte)) +
        (plan.badCheck ? frameWithBadCheck(mode_, *reply) : velmont::modbus::frame(mode_, *reply));
    if (plan.lateMs > 0) {
        heldRequest_ = request.raw;
        heldReply_ = sent;
        held_.start(plan.lateMs);
        return;
    }
    transport_.write(sent);
    emit served(request.raw, sent);
}

void SlaveLink::sendHeld() {
    transport_.write(heldReply_);
    emit served(heldRequest_, heldReply_);
    heldRequest_.clear();
    heldReply_.clear();
    serveWaiting();
}

} // namespace vqsim
