#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>
#include <vector>

// Modbus over serial line, RTU and ASCII framing, as pure functions on bytes. Both the
// program's master and the simulated drive use them. Every decoder treats its input as
// hostile: any length, any content, no crash, and nothing is taken as good unless it is.
namespace velmont::modbus {

enum class Mode { Rtu = 0, Ascii = 1 };

inline constexpr quint8 ReadHoldingRegisters = 0x03;
inline constexpr quint8 WriteSingleRegister = 0x06;
inline constexpr quint8 WriteMultipleRegisters = 0x10;
inline constexpr quint8 ExceptionFlag = 0x80;

// What one request may carry: the reply's byte count is one byte, and so is the request's.
inline constexpr int MaxReadQuantity = 125;
inline constexpr int MaxWriteQuantity = 123;
// Replies longer than this are refused whole, in both modes.
inline constexpr int MaxReplyBytes = 1024;

// Modbus CRC-16 (polynomial 0xA001 reflected, start 0xFFFF); sent low byte first.
quint16 crc16(QByteArrayView bytes);
// Longitudinal redundancy check of ASCII mode: two's complement of the 8-bit sum.
quint8 lrc(QByteArrayView bytes);

// The bytes a check covers (node, function, data) wrapped for the line.
QByteArray frameRtu(QByteArrayView body);
QByteArray frameAscii(QByteArrayView body);
QByteArray frame(Mode mode, QByteArrayView body);

// What came off the line, with the mode's wrapping and check removed.
struct Unframed {
    enum class Kind {
        Ok,
        NoStart,       // ASCII: no ':' in the line, so no frame began
        ChecksumError, // wrong CRC or LRC, or ASCII characters that are not hex digits
        BadLength,     // shorter than 4 bytes, longer than MaxReplyBytes, or not ended by CR LF
    };
    Kind kind = Kind::BadLength;
    QByteArray body; // node, function, data; valid when kind is Ok
};
// RTU: the bytes between two silent intervals. ASCII: one line up to and including its LF.
Unframed unframe(Mode mode, QByteArrayView raw);

// A master's request. address is the wire address (register number − 1).
struct Request {
    quint8 node = 1;
    quint8 function = ReadHoldingRegisters;
    quint16 address = 0;
    quint16 quantity = 1;
    std::vector<qint16> values; // 06: one value; 16: quantity values
};

// The body (node, function, data) of a request; nullopt when Modbus cannot carry it (unknown
// function, quantity outside 1..125 for reads or 1..123 for writes, values missing).
std::optional<QByteArray> requestBody(const Request& request);
std::optional<QByteArray> encodeRequest(Mode mode, const Request& request);

struct Reply {
    enum class Kind {
        Ok,
        Exception,     // the slave refused: exceptionCode holds its code (1..255)
        ChecksumError, // status −2
        BadLength,     // status −4: too short, too long, or its shape does not fit the request
        NotAddressed,  // another node's frame, or no frame at all: keep listening
    };
    Kind kind = Kind::BadLength;
    int exceptionCode = 0;
    std::vector<qint16> values; // a read's registers, signed
};
Reply decodeReply(Mode mode, const Request& request, QByteArrayView raw);
// The same, for a body whose wrapping is already gone.
Reply interpretReply(const Request& request, QByteArrayView body);

// An RTU master's view of what arrived after its request, up to an end gap. The reply is found
// behind an exact copy of the request (an adapter with local echo hands the master its own
// frame first) and behind stray bytes (a transmitter switching on), when node, function and
// check of what follows agree. A write of one register is answered with a copy of itself, so
// for it a lone copy is the reply unless the line is known to echo.
struct ReceivedRtu {
    Reply reply;
    bool echoSeen = false; // the received bytes began with a copy of the request
};
ReceivedRtu decodeRtuReceived(const Request& request, QByteArrayView sent, QByteArrayView raw,
                              bool lineEchoes);

// The control's status code for a finished reply: 0, the exception code, −2 or −4.
// NotAddressed has no status (the transaction is still waiting); it gives −1.
int statusOf(const Reply& reply);

// For the slave: how many bytes a complete RTU request takes, judged from its first bytes.
struct RtuRequestSize {
    enum class Kind { NeedMore, Known, UnknownFunction };
    Kind kind = Kind::NeedMore;
    int length = 0; // when Known
};
RtuRequestSize rtuRequestSize(QByteArrayView bytes);

} // namespace velmont::modbus
