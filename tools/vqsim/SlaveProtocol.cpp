/*
 * Turns one unframed request body into the reply body for a single simulated drive, for the
 * functions that read holding registers, write one register and write several. Register addresses
 * on the wire are zero-based and reach the drive plus one. A broadcast is carried out but never
 * answered. A body of the wrong length gets IllegalValue, and an unknown function gets
 * IllegalFunction.
 */
#include "SlaveProtocol.h"

#include "link/ModbusFrame.h"

namespace vqsim {

namespace {

// Big-endian word from bytes i and i+1: 0x09 then 0x1A gives 0x091A. The caller must make sure i+1
// is in range.
quint16 wordAt(QByteArrayView bytes, qsizetype i) {
    return static_cast<quint16>((static_cast<quint8>(bytes[i]) << 8) | static_cast<quint8>(bytes[i + 1]));
}

void appendWord(QByteArray& out, int word) {
    out.append(static_cast<char>((word >> 8) & 0xFF));
    out.append(static_cast<char>(word & 0xFF));
}

QByteArray exceptionReply(QByteArrayView body, int code) {
    QByteArray reply;
    reply.append(body[0]);
    reply.append(static_cast<char>(static_cast<quint8>(body[1]) | velmont::modbus::ExceptionFlag));
    reply.append(static_cast<char>(code));
    return reply;
}

} // namespace

std::optional<QByteArray> answerRequest(SimDrive& drive, int node, QByteArrayView body) {
    if (body.size() < 2) {
        return std::nullopt;
    }
    const int addressed = static_cast<quint8>(body[0]);
    const bool broadcast = addressed == 0;
    if (addressed != node && !broadcast) {
        return std::nullopt;
    }
    QByteArray reply;
    switch (static_cast<quint8>(body[1])) {
    case velmont::modbus::ReadHoldingRegisters: {
        if (broadcast) {
            return std::nullopt;
        }
        // A read request is exactly node, function, address and quantity, so 6 bytes.
        if (body.size() != 6) {
            return exceptionReply(body, SimDrive::IllegalValue);
        }
        // Wire address 0x091A reaches register 0x091B (P9.26).
        const SimDrive::ReadResult result = drive.read(wordAt(body, 2) + 1, wordAt(body, 4));
        if (result.exception != 0) {
            return exceptionReply(body, result.exception);
        }
        reply = body.first(2).toByteArray();
        // The byte count is twice the number of values returned.
        reply.append(static_cast<char>(result.values.size() * 2));
        for (const qint16 value : result.values) {
            appendWord(reply, static_cast<quint16>(value));
        }
        return reply;
    }
    case velmont::modbus::WriteSingleRegister: {
        if (body.size() != 6) {
            return broadcast ? std::nullopt : std::optional(exceptionReply(body, SimDrive::IllegalValue));
        }
        // The write comes before the broadcast test, so a broadcast write still takes effect.
        const int refused = drive.write(wordAt(body, 2) + 1, {static_cast<qint16>(wordAt(body, 4))});
        if (broadcast) {
            return std::nullopt;
        }
        // A successful single write is answered with the request echoed unchanged.
        return refused != 0 ? exceptionReply(body, refused) : body.toByteArray();
    }
    case velmont::modbus::WriteMultipleRegisters: {
        // With a body of 7 bytes or more, quantity 2 needs a byte count of 4 and a total length of
        // 11.
        const int quantity = body.size() >= 7 ? wordAt(body, 4) : -1;
        if (body.size() < 7 || static_cast<quint8>(body[6]) != 2 * quantity ||
            body.size() != 7 + 2 * quantity) {
            return broadcast ? std::nullopt : std::optional(exceptionReply(body, SimDrive::IllegalValue));
        }
        std::vector<qint16> values;
        values.reserve(static_cast<std::size_t>(quantity));
        for (int i = 0; i < quantity; ++i) {
            values.push_back(static_cast<qint16>(wordAt(body, 7 + 2 * i)));
        }
        const int refused = drive.write(wordAt(body, 2) + 1, values);
        if (broadcast) {
            return std::nullopt;
        }
        // The reply echoes node, function, address and quantity, which are the first 6 bytes.
        return refused != 0 ? exceptionReply(body, refused) : body.first(6).toByteArray();
    }
    default:
        return broadcast ? std::nullopt : std::optional(exceptionReply(body, SimDrive::IllegalFunction));
    }
}

} // namespace vqsim
