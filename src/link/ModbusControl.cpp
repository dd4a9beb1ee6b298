/*
 * Runs one Modbus master transaction at a time over a SerialTransport. Setters validate and throw
 * Failure, and Action encodes a request and sends it, or first waits for a quiet line. onReadyRead
 * gathers the reply until a whole frame, the RTU end gap or the time-out ends it. Every path out
 * goes through finish, which stops all five timers, copies read values on success, records Status,
 * clears Busy and raises RTS before emitting Done. lineEchoes_ lives for one port opening;
 * echoSkipped_ for one transaction.
 */
#include "link/ModbusControl.h"

#include "app/Failure.h"
#include "link/QtSerialTransport.h"

namespace velmont::link {

namespace {

// Marked noreturn so callers need no code after a refusal; the property stays unchanged because
// every setter assigns only after its checks.
[[noreturn]] void refuse(const QString& description) {
    throw Failure(err::InvalidProperty, description);
}

void requireRange(const char* property, int value, int low, int high) {
    if (value < low || value > high) {
        refuse(QStringLiteral("Invalid property value: %1 = %2 (allowed %3 to %4)")
                   .arg(QLatin1String(property))
                   .arg(value)
                   .arg(low)
                   .arg(high));
    }
}

} // namespace

ModbusControl::ModbusControl(QObject* parent)
    : ModbusControl(std::make_unique<QtSerialTransport>(), PortMap{}, parent) {}

ModbusControl::ModbusControl(std::unique_ptr<SerialTransport> transport, PortMap ports, QObject* parent)
    : QObject(parent), transport_(std::move(transport)), ports_(std::move(ports)) {
    // The unique_ptr is the transport's only owner; clearing any Qt parent keeps a parent's
    // destruction from deleting it a second time.
    transport_->setParent(nullptr);
    // Each timer fires once per start; a restart simply reschedules, which the end-gap and quiet
    // timers rely on to measure from the latest byte.
    for (QTimer* timer : {&timeOutTimer_, &endGapTimer_, &rtsTimer_, &deferredFailure_, &quietTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&timeOutTimer_, &QTimer::timeout, this, &ModbusControl::onTimeOut);
    connect(&endGapTimer_, &QTimer::timeout, this, &ModbusControl::onEndGap);
    connect(&quietTimer_, &QTimer::timeout, this, &ModbusControl::send);
    connect(&rtsTimer_, &QTimer::timeout, this, [this] { transport_->setRequestToSend(false); });
    connect(&deferredFailure_, &QTimer::timeout, this, [this] { finish(deferredStatus_); });

    connect(transport_.get(), &SerialTransport::readyRead, this, &ModbusControl::onReadyRead);
    // RTS is dropped only during a transaction, RtsDropDelayMs after the last request byte leaves,
    // so the reply can be received; finish raises it again.
    connect(transport_.get(), &SerialTransport::transmitterEmpty, this, [this] {
        if (busy_) {
            rtsTimer_.start(RtsDropDelayMs);
        }
    });
    connect(transport_.get(), &SerialTransport::readFailed, this, [this] {
        if (busy_) {
            finish(StatusReadFailure);
        }
    });
    connect(transport_.get(), &SerialTransport::writeFailed, this, [this] {
        if (busy_) {
            finish(StatusWriteFailure);
        }
    });
}

ModbusControl::~ModbusControl() {
    // Quietly: nobody is left to receive a Done.
    disconnect(transport_.get(), nullptr, this, nullptr);
    transport_->close();
}

void ModbusControl::requireClosed(const char* property) const {
    if (transport_->isOpen()) {
        refuse(QStringLiteral("%1 cannot change while the port is open").arg(QLatin1String(property)));
    }
}

void ModbusControl::setComPort(int value) {
    requireRange("ComPort", value, 0, PortMap::PortCount - 1);
    // Writing the current value is accepted even while open; only a real change needs the port
    // closed.
    if (value != comPort_) {
        requireClosed("ComPort");
    }
    comPort_ = value;
}

void ModbusControl::setNodeAddr(int value) {
    requireRange("NodeAddr", value, 1, 247);
    nodeAddr_ = value;
}

void ModbusControl::setPLCMode(int value) {
    requireRange("PLCMode", value, 0, 1);
    plcMode_ = value;
}

QString ModbusControl::Settings() const {
    return formatLineSettings(settings_);
}

void ModbusControl::setSettings(const QString& value) {
    const std::optional<LineSettings> parsed = parseLineSettings(value);
    if (!parsed) {
        refuse(QStringLiteral("Invalid property value: Settings = \"%1\"").arg(value));
    }
    // A closed port just keeps the parsed settings for the next open; an open one must accept them
    // first, and on refusal settings_ keeps its old value.
    if (transport_->isOpen() && !transport_->applySettings(*parsed)) {
        refuse(QStringLiteral("The port refuses the settings \"%1\"").arg(value));
    }
    settings_ = *parsed;
}

bool ModbusControl::PortOpen() const {
    return transport_->isOpen();
}

void ModbusControl::setPortOpen(bool value) {
    if (!value) {
        // Busy is read before closing; close runs first so that finish, seeing the port closed,
        // does not raise RTS again.
        const bool abandoned = busy_;
        transport_->close();
        if (abandoned) {
            finish(StatusReadFailure);
        }
        return;
    }
    if (transport_->isOpen()) {
        return;
    }
    const QString device = ports_.devicePath(comPort_);
    QString reason;
    // An empty device path is refused like a failed open, with the transport's reason in the
    // message.
    if (device.isEmpty() || !transport_->open(device, settings_, &reason)) {
        refuse(QStringLiteral("%1 (%2) does not exist or is in use: %3")
                   .arg(PortMap::portName(comPort_), device, reason));
    }
    lineEchoes_ = false;
    quietBeforeSend_ = false;
    lastByte_.invalidate();
    // RTS stays raised except while a reply is awaited.
    transport_->setRequestToSend(true);
}

void ModbusControl::setMsgTimeOut(int value) {
    requireRange("MsgTimeOut", value, 1, 30000);
    msgTimeOut_ = value;
}

void ModbusControl::setDataType(int value) {
    requireRange("DataType", value, 0, 0);
    dataType_ = value;
}

void ModbusControl::setDataQty(int value) {
    requireRange("DataQty", value, 1, DataSize);
    dataQty_ = value;
}

void ModbusControl::setDataAddr(int value) {
    requireRange("DataAddr", value, 1, 9999);
    dataAddr_ = value;
}

void ModbusControl::setFunction(int value) {
    if (value != ReadHoldingRegisters && value != WriteSingleRegister && value != WriteMultipleRegisters) {
        refuse(QStringLiteral("Invalid property value: Function = %1 (allowed 2, 5 and 7)").arg(value));
    }
    function_ = value;
}

qint16 ModbusControl::Data(int index) const {
    requireRange("Data index", index, 0, DataSize - 1);
    return data_[static_cast<std::size_t>(index)];
}

void ModbusControl::setData(int index, int value) {
    requireRange("Data index", index, 0, DataSize - 1);
    requireRange("Data", value, -32768, 32767);
    data_[static_cast<std::size_t>(index)] = static_cast<qint16>(value);
}

void ModbusControl::setPortMap(const PortMap& ports) {
    requireClosed("The port table");
    ports_ = ports;
}

void ModbusControl::setAction(int value) {
    requireRange("Action", value, 1, 1);
    // A request while Busy or with the port closed is dropped with no error and no Done.
    if (busy_ || !transport_->isOpen()) {
        return;
    }
    modbus::Request request;
    request.node = static_cast<quint8>(nodeAddr_);
    // Register numbers are one-based: DataAddr 1 goes out as address 0, DataAddr 9999 as 9998.
    request.address = static_cast<quint16>(dataAddr_ - 1);
    switch (function_) {
    case ReadHoldingRegisters:
        request.function = modbus::ReadHoldingRegisters;
        request.quantity = static_cast<quint16>(dataQty_);
        break;
    case WriteSingleRegister:
        request.function = modbus::WriteSingleRegister;
        request.values.push_back(data_[0]);
        break;
    default:
        request.function = modbus::WriteMultipleRegisters;
        request.quantity = static_cast<quint16>(dataQty_);
        request.values.assign(data_.begin(), data_.begin() + dataQty_);
        break;
    }
    const std::optional<QByteArray> bytes =
        modbus::encodeRequest(plcMode_ == 0 ? modbus::Mode::Rtu : modbus::Mode::Ascii, request);
    // encodeRequest refuses quantities above one frame's limit, e.g. DataQty 200 for a read; the
    // throw comes before busy_ or any transaction field changes.
    if (!bytes) {
        refuse(QStringLiteral("Invalid property value: DataQty = %1 is more than one request can carry")
                   .arg(dataQty_));
    }
    mode_ = plcMode_ == 0 ? modbus::Mode::Rtu : modbus::Mode::Ascii;
    request_ = std::move(request);
    sent_ = *bytes;
    transactionAddr_ = dataAddr_;
    echoSkipped_ = false;
    received_.clear();
    busy_ = true;
    rtsTimer_.stop();
    // The time-out also bounds the wait for a quiet line: a line that never falls silent fails.
    timeOutTimer_.start(msgTimeOut_);
    // Active means a stray byte arrived within the last end gap; lastByte_ is only started by
    // bytes outside a transaction.
    const bool lineActive = lastByte_.isValid() && lastByte_.elapsed() < RtuEndGapMs;
    if (quietBeforeSend_ || lineActive) {
        waitingForQuiet_ = true;
        // Each byte arriving while waiting restarts this timer in onReadyRead, so send runs only
        // after RtuEndGapMs of silence.
        quietTimer_.start(RtuEndGapMs);
        return;
    }
    send();
}

void ModbusControl::send() {
    waitingForQuiet_ = false;
    quietBeforeSend_ = false;
    // Anything buffered before the request goes out is discarded so it cannot be read as the
    // reply.
    transport_->discardInput();
    received_.clear();
    // Restarted so the full MsgTimeOut counts from the send, not from Action, when a quiet wait
    // came first.
    timeOutTimer_.start(msgTimeOut_);
    if (!transport_->write(sent_)) {
        // Done always comes from the event loop, never from inside the caller's Action.
        deferredStatus_ = StatusWriteFailure;
        deferredFailure_.start(0);
    }
}

void ModbusControl::onReadyRead() {
    const QByteArray bytes = transport_->readAll();
    if (!busy_) {
        // A late reply or noise between transactions: the next request waits for the line to
        // fall quiet. The bytes of a reply that ended its transaction do not count: the next
        // request may follow them at once.
        if (!bytes.isEmpty()) {
            lastByte_.start();
        }
        return;
    }
    if (waitingForQuiet_) {
        quietTimer_.start(RtuEndGapMs); // dropped: nothing that came before our request is ours
        return;
    }
    received_ += bytes;
    // RTU has no end marker: bytes accumulate and the end-gap timer, restarted on each chunk,
    // decides when the frame is over.
    if (mode_ == modbus::Mode::Rtu) {
        if (received_.size() > modbus::MaxReplyBytes) {
            finish(StatusBadLength);
            return;
        }
        // endIfWhole may finish the transaction; if it does, the gap timer must not be restarted.
        if (endOnLength_ && endIfWhole()) {
            return;
        }
        endGapTimer_.start(RtuEndGapMs);
        return;
    }
    // ASCII frames end with a newline, so each complete line is handled on its own; the loop stops
    // once a reply has ended the transaction, and finish discards what remains.
    while (busy_) {
        const qsizetype end = received_.indexOf('\n');
        if (end < 0) {
            break;
        }
        const QByteArray line = received_.left(end + 1);
        received_.remove(0, end + 1);
        // Our own request handed back by the line. A write of one register is answered with a
        // copy of itself: only on a line known to echo is its first copy the echo.
        const bool writeEcho = request_.function == modbus::WriteSingleRegister;
        // For reads and multi-register writes a line equal to the request can only be an echo, and
        // seeing one teaches lineEchoes_; a single write's copy is skipped only once and only
        // after echo was learnt.
        if (line == sent_ && (!writeEcho || (lineEchoes_ && !echoSkipped_))) {
            lineEchoes_ = true;
            echoSkipped_ = true;
            continue;
        }
        const modbus::Reply reply = modbus::decodeReply(mode_, request_, line);
        // Lines without ':' or from another node are ignored, keeping the wait alive until a
        // matching reply or the time-out.
        if (reply.kind != modbus::Reply::Kind::NotAddressed) {
            handleReply(reply);
        }
    }
    // A partial line that grows past the longest reply ends the transaction instead of
    // accumulating without bound.
    if (busy_ && received_.size() > modbus::MaxReplyBytes) {
        finish(StatusBadLength);
    }
}

void ModbusControl::onEndGap() {
    if (!busy_) {
        return;
    }
    // Once this request's echo has passed, a further copy of it is the drive's reply.
    const modbus::ReceivedRtu received =
        modbus::decodeRtuReceived(request_, sent_, received_, lineEchoes_ && !echoSkipped_);
    const modbus::Reply& reply = received.reply;
    lineEchoes_ = lineEchoes_ || received.echoSeen;
    echoSkipped_ = echoSkipped_ || received.echoSeen;
    received_.clear();
    // Our echo alone, or another node's reply is not ours: go on waiting for our own until the time-out.
    if (reply.kind != modbus::Reply::Kind::NotAddressed) {
        handleReply(reply);
    }
}

bool ModbusControl::endIfWhole() {
    // A lone copy of a one-register write may be the line's echo rather than the drive's answer:
    // only the gap tells them apart.
    if (received_ == sent_ && request_.function == modbus::WriteSingleRegister && !lineEchoes_) {
        return false;
    }
    const modbus::ReceivedRtu received =
        modbus::decodeRtuReceived(request_, sent_, received_, lineEchoes_ && !echoSkipped_);
    const modbus::Reply& reply = received.reply;
    // Anything short of a good reply (partial, bad CRC, not ours) is left to the end gap, as more
    // bytes may still complete it.
    if (reply.kind != modbus::Reply::Kind::Ok && reply.kind != modbus::Reply::Kind::Exception) {
        return false;
    }
    lineEchoes_ = lineEchoes_ || received.echoSeen;
    echoSkipped_ = echoSkipped_ || received.echoSeen;
    handleReply(reply);
    return true;
}

void ModbusControl::onTimeOut() {
    if (!busy_) {
        return;
    }
    // A complete RTU reply may still be waiting for its end gap when the time runs out.
    if (mode_ == modbus::Mode::Rtu && !waitingForQuiet_ && !received_.isEmpty()) {
        const modbus::Reply reply =
            modbus::decodeRtuReceived(request_, sent_, received_, lineEchoes_ && !echoSkipped_).reply;
        if (reply.kind == modbus::Reply::Kind::Ok || reply.kind == modbus::Reply::Kind::Exception) {
            handleReply(reply);
            return;
        }
    }
    finish(StatusTimeOut);
}

void ModbusControl::handleReply(const modbus::Reply& reply) {
    finish(modbus::statusOf(reply), &reply);
}

void ModbusControl::finish(int status, const modbus::Reply* reply) {
    timeOutTimer_.stop();
    endGapTimer_.stop();
    rtsTimer_.stop();
    deferredFailure_.stop();
    quietTimer_.stop();
    waitingForQuiet_ = false;
    // Only failures that may leave a late or damaged reply in flight make the next request wait
    // for quiet; success and exception replies do not.
    quietBeforeSend_ = status == StatusTimeOut || status == StatusChecksum || status == StatusBadLength;
    if (status == 0 && reply != nullptr && request_.function == modbus::ReadHoldingRegisters) {
        // Copies at most the reply's value count, which interpretReply made equal to the requested
        // quantity; entries beyond it keep old values.
        for (std::size_t i = 0; i < reply->values.size() && i < data_.size(); ++i) {
            data_[i] = reply->values[i];
        }
    }
    received_.clear();
    // Status is set and Busy cleared before Done, so a handler reading them, or starting the next
    // Action, sees the finished state.
    status_ = status;
    busy_ = false;
    if (transport_->isOpen()) {
        transport_->setRequestToSend(true);
    }
    emit Done(status);
}

} // namespace velmont::link
