#pragma once

#include "link/opcua/UaBinary.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <variant>

namespace velmont::opcua {

inline constexpr char kSecurityPolicyNone[] = "http://opcfoundation.org/UA/SecurityPolicy#None";

// The binary encoding ids of the service messages this program sends and understands.
namespace Encoding {
inline constexpr quint32 ServiceFault = 397;
inline constexpr quint32 AnonymousIdentityToken = 321;
inline constexpr quint32 OpenSecureChannelRequest = 446;
inline constexpr quint32 OpenSecureChannelResponse = 449;
inline constexpr quint32 CloseSecureChannelRequest = 452;
inline constexpr quint32 CreateSessionRequest = 461;
inline constexpr quint32 CreateSessionResponse = 464;
inline constexpr quint32 ActivateSessionRequest = 467;
inline constexpr quint32 ActivateSessionResponse = 470;
inline constexpr quint32 CloseSessionRequest = 473;
inline constexpr quint32 CloseSessionResponse = 476;
inline constexpr quint32 BrowseRequest = 527;
inline constexpr quint32 BrowseResponse = 530;
inline constexpr quint32 BrowseNextRequest = 533;
inline constexpr quint32 BrowseNextResponse = 536;
inline constexpr quint32 ReadRequest = 631;
inline constexpr quint32 ReadResponse = 634;
inline constexpr quint32 WriteRequest = 673;
inline constexpr quint32 WriteResponse = 676;
} // namespace Encoding

// What each side of the connection may send: the sizes of Hello and Acknowledge.
struct TransportLimits {
    quint32 protocolVersion = 0;
    quint32 receiveBufferSize = 65536;
    quint32 sendBufferSize = 65536;
    quint32 maxMessageSize = 16 * 1024 * 1024;
    quint32 maxChunkCount = 0; // 0: no limit
};

QByteArray encodeHello(const TransportLimits& limits, const QString& endpointUrl);
// The Acknowledge body after its eight-byte header; false with the reader's status when malformed.
bool decodeAcknowledge(QByteArrayView body, TransportLimits* out, UaReader* reader);
// The Error body (also the body of an abort chunk): status and reason.
bool decodeErrorBody(QByteArrayView body, StatusCode* status, QString* reason, UaReader* reader);

struct RequestHeader {
    NodeId authenticationToken;
    quint32 requestHandle = 0;
    quint32 timeoutHint = 0;
};

struct ResponseHeader {
    qint64 timestamp = 0;
    quint32 requestHandle = 0;
    StatusCode serviceResult = Status::Good;
};

struct OpenChannelResult {
    quint32 channelId = 0;
    quint32 tokenId = 0;
    qint64 createdAt = 0;
    quint32 revisedLifetimeMs = 0;
};

struct SessionResult {
    NodeId sessionId;
    NodeId authenticationToken;
    double revisedSessionTimeoutMs = 0;
    QString anonymousPolicyId; // null when the server offers no anonymous token with security None
    bool anonymousOffered = false;
    quint32 maxRequestMessageSize = 0;
};

// A decoded response: which message it was, its header, and what it carries.
struct Response {
    quint32 encodingId = 0;
    ResponseHeader header;
    std::variant<std::monostate, OpenChannelResult, SessionResult, QList<StatusCode>, QList<DataValue>,
                 QList<BrowseResult>>
        payload;
};

// Request bodies: the encoding id followed by the request, ready for a secure-channel frame.
QByteArray encodeOpenSecureChannel(const RequestHeader& h, bool renew, quint32 lifetimeMs);
QByteArray encodeCloseSecureChannel(const RequestHeader& h);
QByteArray encodeCreateSession(const RequestHeader& h, const QString& endpointUrl, const QString& sessionName,
                               const QByteArray& nonce, double timeoutMs, quint32 maxResponseSize);
QByteArray encodeActivateSession(const RequestHeader& h, const QString& anonymousPolicyId);
QByteArray encodeCloseSession(const RequestHeader& h);
QByteArray encodeRead(const RequestHeader& h, const QList<NodeId>& nodes);
QByteArray encodeWrite(const RequestHeader& h, const QList<std::pair<NodeId, Variant>>& items);
QByteArray encodeBrowse(const RequestHeader& h, const NodeId& node, quint32 maxReferences);
QByteArray encodeBrowseNext(const RequestHeader& h, const QByteArray& continuationPoint, bool release);

// Decodes one complete response body. A ServiceFault decodes as such, with its service result;
// anything unknown, short, long or out of bounds fails the reader with a Bad status.
bool decodeResponse(QByteArrayView body, Response* out, UaReader* reader);
void decodeResponseHeader(UaReader& r, ResponseHeader* out);
ReferenceDescription decodeReference(UaReader& r);

// One transport frame around a request body. "OPN" carries the asymmetric security header of
// policy None, "MSG" and "CLO" the token id.
QByteArray frameOpen(quint32 channelId, quint32 sequenceNumber, quint32 requestId, const QByteArray& body);
QByteArray frameSymmetric(const char type[4], quint32 channelId, quint32 tokenId, quint32 sequenceNumber,
                          quint32 requestId, const QByteArray& body);

// A message out of the byte stream, after its chunks were put back together.
struct Incoming {
    enum class Kind { Acknowledge, Error, OpenChannel, Message, Abort };
    Kind kind = Kind::Message;
    quint32 requestId = 0;
    quint32 channelId = 0;
    quint32 tokenId = 0;
    QByteArray body; // the message body (for Acknowledge and Error their body)
    StatusCode abortStatus = Status::Good;
    QString abortReason;
};

// Cuts the TCP byte stream into chunks, checks each against the negotiated limits, the channel,
// the token and the sequence, and reassembles multi-chunk messages. Any fault is final: the
// connection carrying such a stream cannot be trusted to be in step any more.
class UaTransportReader {
public:
    void setLimits(quint32 maxChunkSize, quint32 maxMessageSize, quint32 maxChunkCount);
    void setAcknowledged(bool acknowledged) { acknowledged_ = acknowledged; }
    void setChannel(quint32 channelId) { channelId_ = channelId; }
    void acceptToken(quint32 tokenId);

    // Good while the stream is sound; the first Bad status with error() otherwise.
    StatusCode feed(QByteArrayView bytes, QList<Incoming>* out);
    StatusCode status() const { return status_; }
    QString error() const { return error_; }
    qsizetype buffered() const { return buffer_.size(); }

private:
    StatusCode fail(StatusCode status, const QString& why);
    bool takeChunk(QList<Incoming>* out);
    bool checkSequence(quint32 sequence);

    struct Partial {
        QByteArray body;
        quint32 chunks = 0;
    };

    QByteArray buffer_;
    QHash<quint32, Partial> partial_;
    quint32 maxChunkSize_ = 65536;
    quint32 maxMessageSize_ = 16 * 1024 * 1024;
    quint32 maxChunkCount_ = 0;
    bool acknowledged_ = false;
    quint32 channelId_ = 0;
    QList<quint32> tokens_;
    bool haveSequence_ = false;
    quint32 lastSequence_ = 0;
    StatusCode status_ = Status::Good;
    QString error_;
};

} // namespace velmont::opcua
