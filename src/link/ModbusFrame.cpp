/*
 * Encodes Modbus requests and decodes replies for RTU and ASCII framing. Requests go through
 * requestBody, then frame, which appends a CRC-16 for RTU or an LRC plus hex text for ASCII.
 * Replies go through unframe, which checks length and checksum and strips framing, then
 * interpretReply, which checks node, function and payload against the request. decodeRtuReceived
 * wraps this for raw RTU input that may start with the line's echo or stray bytes, and statusOf
 * maps reply kinds onto status codes.
 */
#include "link/ModbusFrame.h"

namespace velmont::modbus {

namespace {

quint8 byteAt(QByteArrayView bytes, qsizetype i) {
    return static_cast<quint8>(bytes[i]);
}

quint16 wordAt(QByteArrayView bytes, qsizetype i) {
    // Big-endian, as Modbus sends register data: bytes 0x12 0x34 give 0x1234.
    return static_cast<quint16>((byteAt(bytes, i) << 8) | byteAt(bytes, i + 1));
}

void appendWord(QByteArray& out, quint16 word) {
    out.append(static_cast<char>(word >> 8));
    out.append(static_cast<char>(word & 0xFF));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

Unframed unframeRtu(QByteArrayView raw) {
    // Four bytes is the least a frame can hold: node, function and a two-byte CRC.
    if (raw.size() < 4 || raw.size() > MaxReplyBytes) {
        return {Unframed::Kind::BadLength, {}};
    }
    const QByteArrayView covered = raw.first(raw.size() - 2);
    // The CRC travels low byte first, unlike the big-endian data words.
    const quint16 sent =
        static_cast<quint16>(byteAt(raw, raw.size() - 2) | (byteAt(raw, raw.size() - 1) << 8));
    if (crc16(covered) != sent) {
        return {Unframed::Kind::ChecksumError, {}};
    }
    return {Unframed::Kind::Ok, covered.toByteArray()};
}

Unframed unframeAscii(QByteArrayView raw) {
    if (raw.size() > MaxReplyBytes) {
        return {Unframed::Kind::BadLength, {}};
    }
    // A ':' always starts a new frame; whatever came before it is line noise.
    const qsizetype start = raw.lastIndexOf(':');
    if (start < 0) {
        return {Unframed::Kind::NoStart, {}};
    }
    QByteArrayView text = raw.sliced(start + 1);
    if (!text.endsWith("\r\n")) {
        return {Unframed::Kind::BadLength, {}};
    }
    text.chop(2);
    // An odd digit count or a non-hex character cannot form a valid frame and is reported as a
    // checksum error rather than a length error.
    if (text.size() % 2 != 0) {
        return {Unframed::Kind::ChecksumError, {}};
    }
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return {Unframed::Kind::ChecksumError, {}};
        }
        bytes.append(static_cast<char>((high << 4) | low));
    }
    // Fewer than four decoded bytes, LRC included, is reported as a bad length.
    if (bytes.size() < 4) {
        return {Unframed::Kind::BadLength, {}};
    }
    const QByteArrayView covered = QByteArrayView(bytes).first(bytes.size() - 1);
    if (lrc(covered) != static_cast<quint8>(bytes.back())) {
        return {Unframed::Kind::ChecksumError, {}};
    }
    bytes.chop(1);
    return {Unframed::Kind::Ok, bytes};
}

} // namespace

quint16 crc16(QByteArrayView bytes) {
    // The Modbus CRC-16: initial value 0xFFFF, bits processed least significant first with the
    // reflected polynomial 0xA001.
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc =
                (crc & 1U) != 0 ? static_cast<quint16>((crc >> 1) ^ 0xA001U) : static_cast<quint16>(crc >> 1);
        }
    }
    return crc;
}

quint8 lrc(QByteArrayView bytes) {
    quint8 sum = 0;
    for (const char c : bytes) {
        sum = static_cast<quint8>(sum + static_cast<quint8>(c));
    }
    // The two's complement of the byte sum modulo 256, so body plus LRC sums to zero: bytes 0x01
    // 0x03 sum to 4 and give 0xFC.
    return static_cast<quint8>(-sum);
}

QByteArray frameRtu(QByteArrayView body) {
    QByteArray out = body.toByteArray();
    const quint16 crc = crc16(body);
    out.append(static_cast<char>(crc & 0xFF));
    out.append(static_cast<char>(crc >> 8));
    return out;
}

QByteArray frameAscii(QByteArrayView body) {
    QByteArray binary = body.toByteArray();
    binary.append(static_cast<char>(lrc(body)));
    // Upper-case hex between ':' and CR LF: body 01 03 becomes ":0103FC" followed by CR LF.
    return ':' + binary.toHex().toUpper() + "\r\n";
}

QByteArray frame(Mode mode, QByteArrayView body) {
    return mode == Mode::Rtu ? frameRtu(body) : frameAscii(body);
}

Unframed unframe(Mode mode, QByteArrayView raw) {
    return mode == Mode::Rtu ? unframeRtu(raw) : unframeAscii(raw);
}

std::optional<QByteArray> requestBody(const Request& request) {
    if (request.node > 247) {
        return std::nullopt;
    }
    QByteArray body;
    body.append(static_cast<char>(request.node));
    body.append(static_cast<char>(request.function));
    appendWord(body, request.address);
    switch (request.function) {
    case ReadHoldingRegisters:
        if (request.quantity < 1 || request.quantity > MaxReadQuantity) {
            return std::nullopt;
        }
        appendWord(body, request.quantity);
        return body;
    case WriteSingleRegister:
        if (request.values.empty()) {
            return std::nullopt;
        }
        // Only the first value is sent; any further entries are ignored.
        appendWord(body, static_cast<quint16>(request.values.front()));
        return body;
    case WriteMultipleRegisters:
        if (request.quantity < 1 || request.quantity > MaxWriteQuantity ||
            request.values.size() != request.quantity) {
            return std::nullopt;
        }
        appendWord(body, request.quantity);
        body.append(static_cast<char>(request.quantity * 2));
        for (const qint16 value : request.values) {
            appendWord(body, static_cast<quint16>(value));
        }
        return body;
    default:
        return std::nullopt;
    }
}

std::optional<QByteArray> encodeRequest(Mode mode, const Request& request) {
    const std::optional<QByteArray> body = requestBody(request);
    if (!body) {
        return std::nullopt;
    }
    return frame(mode, *body);
}

Reply interpretReply(const Request& request, QByteArrayView body) {
    Reply reply;
    // BadLength is the default, so every malformed or mismatched body not accepted below falls out
    // as a length error.
    reply.kind = Reply::Kind::BadLength;
    if (body.size() < 2) {
        return reply;
    }
    if (byteAt(body, 0) != request.node) {
        reply.kind = Reply::Kind::NotAddressed;
        return reply;
    }
    const quint8 function = byteAt(body, 1);
    // An exception reply carries the requested function with ExceptionFlag set and one code byte:
    // node, function, code.
    if (function == (request.function | ExceptionFlag)) {
        // Exception code 0 does not exist; taking it as status 0 would report a refusal as success.
        if (body.size() == 3 && byteAt(body, 2) != 0) {
            reply.kind = Reply::Kind::Exception;
            reply.exceptionCode = byteAt(body, 2);
        }
        return reply;
    }
    if (function != request.function) {
        return reply;
    }
    switch (function) {
    case ReadHoldingRegisters: {
        if (body.size() < 3) {
            return reply;
        }
        const int byteCount = byteAt(body, 2);
        // A read of 2 registers, for example, needs byte count 4 and a 7-byte body: node,
        // function, count and four data bytes.
        if (byteCount != 2 * request.quantity || body.size() != 3 + byteCount) {
            return reply;
        }
        reply.values.reserve(request.quantity);
        for (int i = 0; i < request.quantity; ++i) {
            // Words are reinterpreted as signed, so 0xFFFF reads back as -1.
            reply.values.push_back(static_cast<qint16>(wordAt(body, 3 + 2 * i)));
        }
        reply.kind = Reply::Kind::Ok;
        return reply;
    }
    case WriteSingleRegister:
        // The reply echoes the request; a different echo means the drive did something else.
        if (body.size() == 6 && wordAt(body, 2) == request.address && !request.values.empty() &&
            wordAt(body, 4) == static_cast<quint16>(request.values.front())) {
            reply.kind = Reply::Kind::Ok;
        }
        return reply;
    case WriteMultipleRegisters:
        // The reply repeats address and quantity; a mismatch in either is not accepted as success.
        if (body.size() == 6 && wordAt(body, 2) == request.address && wordAt(body, 4) == request.quantity) {
            reply.kind = Reply::Kind::Ok;
        }
        return reply;
    default:
        return reply;
    }
}

Reply decodeReply(Mode mode, const Request& request, QByteArrayView raw) {
    const Unframed unframed = unframe(mode, raw);
    Reply reply;
    switch (unframed.kind) {
    case Unframed::Kind::Ok:
        return interpretReply(request, unframed.body);
    // ASCII input with no ':' is treated as not for us, so the caller keeps waiting instead of
    // failing.
    case Unframed::Kind::NoStart:
        reply.kind = Reply::Kind::NotAddressed;
        return reply;
    case Unframed::Kind::ChecksumError:
        reply.kind = Reply::Kind::ChecksumError;
        return reply;
    case Unframed::Kind::BadLength:
        reply.kind = Reply::Kind::BadLength;
        return reply;
    }
    return reply;
}

ReceivedRtu decodeRtuReceived(const Request& request, QByteArrayView sent, QByteArrayView raw,
                              bool lineEchoes) {
    ReceivedRtu received;
    QByteArrayView rest = raw;
    // The request's bytes at the front are stripped as echo when more follows or the request is
    // not a single write. A lone copy of a single write stays unless the caller says the line
    // echoes, since the drive's reply is identical to it.
    if (!sent.isEmpty() && raw.startsWith(sent)) {
        const bool writeEcho = request.function == WriteSingleRegister && !lineEchoes;
        if (raw.size() > sent.size() || !writeEcho) {
            received.echoSeen = true;
            rest = raw.sliced(sent.size());
        }
    }
    if (rest.isEmpty()) {
        // Only our own request so far; the reply comes as a frame of its own.
        received.reply.kind = Reply::Kind::NotAddressed;
        return received;
    }
    received.reply = decodeReply(Mode::Rtu, request, rest);
    if (received.reply.kind == Reply::Kind::Ok || received.reply.kind == Reply::Kind::Exception) {
        return received;
    }
    // Stray bytes ahead of the reply: the first position from which the rest is a whole good
    // reply. Node, function and CRC must all agree, so noise is not taken for a reply by chance.
    constexpr qsizetype ShortestReply = 5;
    for (qsizetype start = 1; start + ShortestReply <= rest.size(); ++start) {
        const quint8 node = static_cast<quint8>(rest[start]);
        const quint8 function = static_cast<quint8>(rest[start + 1]);
        // The mask lets both a normal and an exception reply match the request's function.
        if (node != request.node || (function & ~ExceptionFlag) != request.function) {
            continue;
        }
        const Reply candidate = decodeReply(Mode::Rtu, request, rest.sliced(start));
        if (candidate.kind == Reply::Kind::Ok || candidate.kind == Reply::Kind::Exception) {
            received.reply = candidate;
            return received;
        }
    }
    // With no good frame found, the failure from decoding the whole rest is what is returned.
    return received;
}

int statusOf(const Reply& reply) {
    switch (reply.kind) {
    case Reply::Kind::Ok:
        return 0;
    case Reply::Kind::Exception:
        return reply.exceptionCode;
    case Reply::Kind::ChecksumError:
        return -2;
    case Reply::Kind::BadLength:
        return -4;
    case Reply::Kind::NotAddressed:
        // NotAddressed maps to -1, the same as ModbusControl::StatusTimeOut: a reply for another
        // node counts as no reply.
        return -1;
    }
    return -4;
}

// Predicts the full length of an RTU request frame from its first bytes; a shorter buffer leaves
// the default result.
RtuRequestSize rtuRequestSize(QByteArrayView bytes) {
    RtuRequestSize size;
    if (bytes.size() < 2) {
        return size;
    }
    switch (byteAt(bytes, 1)) {
    case 0x01:
    case 0x02:
    case ReadHoldingRegisters:
    case 0x04:
    case 0x05:
    case WriteSingleRegister:
        size.kind = RtuRequestSize::Kind::Known;
        // Eight bytes: node, function, two address bytes, two quantity or value bytes, two CRC
        // bytes.
        size.length = 8;
        return size;
    case 0x0F:
    case WriteMultipleRegisters:
        // node, function, address, quantity, byte count, data, CRC
        if (bytes.size() < 7) {
            return size;
        }
        size.kind = RtuRequestSize::Kind::Known;
        // Seven header bytes plus the byte count at offset 6 plus two CRC bytes: a count of 4
        // gives 13.
        size.length = 9 + byteAt(bytes, 6);
        return size;
    default:
        // Any other function's length cannot be known from its header.
        size.kind = RtuRequestSize::Kind::UnknownFunction;
        return size;
    }
}

} // namespace velmont::modbus
