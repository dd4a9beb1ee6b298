#include "SlaveLink.h"

#include "SlaveProtocol.h"

namespace vqsim {

using velmont::modbus::Mode;

namespace {
constexpr int QuietMs = 20;
constexpr int MaxPending = 1024;
} // namespace

SlaveLink::SlaveLink(velmont::link::SerialTransport& transport, SimDrive& drive, Mode mode, int node,
                     QObject* parent)
    : QObject(parent), transport_(transport), drive_(drive), mode_(mode), node_(node) {
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &SlaveLink::onQuiet);
    connect(&transport_, &velmont::link::SerialTransport::readyRead, this, &SlaveLink::onReadyRead);
}

void SlaveLink::onReadyRead() {
    buffer_ += transport_.readAll();
    if (mode_ == Mode::Ascii) {
        qsizetype end = buffer_.indexOf('\n');
        while (end >= 0) {
            const QByteArray line = buffer_.left(end + 1);
            buffer_.remove(0, end + 1);
            handleFrame(line);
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
        handleFrame(raw);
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
        handleFrame(buffer_);
        buffer_.clear();
    }
}

void SlaveLink::handleFrame(const QByteArray& raw) {
    const velmont::modbus::Unframed request = velmont::modbus::unframe(mode_, raw);
    if (request.kind != velmont::modbus::Unframed::Kind::Ok) {
        if (mode_ == Mode::Rtu) {
            buffer_.clear(); // out of step: start again with the next request
        }
        return;
    }
    const std::optional<QByteArray> reply = answerRequest(drive_, node_, request.body);
    QByteArray sent;
    if (reply) {
        sent = velmont::modbus::frame(mode_, *reply);
        transport_.write(sent);
    }
    emit served(raw, sent);
}

} // namespace vqsim
