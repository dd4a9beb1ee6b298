/*
 * Builds and parses OPC UA binary messages for a channel with security policy None. Each encode
 * function writes a request type id, a request header and the service fields, and returns a bare
 * body that frameOpen or frameSymmetric wraps in a transport header whose size finish() patches
 * in. decodeResponse reverses this: it checks the response type id against a fixed list, decodes
 * the common header and a per-type payload, and rejects any leftover bytes. UaTransportReader
 * collects raw bytes, cuts them into chunks, and checks each chunk's type, size, channel, token
 * and sequence before it reassembles pieces per request id. Its first failure sticks: the buffers
 * are dropped and every later feed returns the same status.
 */
#include "link/opcua/UaMessages.h"

#include <QtEndian>
#include <algorithm>
#include <iterator>

namespace velmont::opcua {

namespace {

// Smallest receive or send buffer that decodeAcknowledge accepts from the server.
constexpr quint32 kMinBuffer = 8192;
// Three type bytes, one chunk byte and a four-byte little-endian size.
constexpr int kHeaderSize = 8;
// Partly received messages kept at once; the server has no reason to interleave more.
constexpr int kMaxPartialMessages = 16;

// Outgoing messages are always written as one final chunk ('F'). Only the first three characters
// of type are used, and the zero size must be replaced by finish() before sending.
void header(UaWriter& w, const char type[4]) {
    w.raw(QByteArrayView(type, 3));
    w.byte('F');
    w.uint32(0); // patched by finish()
}

// The size at offset 4 counts the whole message, header included: a 100-byte body after the 8-byte
// header gives 108.
QByteArray finish(UaWriter& w) {
    w.patchUInt32(4, static_cast<quint32>(w.bytes().size()));
    return w.bytes();
}

// The encoding id goes first, ahead of the header, so the receiver knows which request follows.
// decodeResponse reads responses in the same order.
void requestHeader(UaWriter& w, quint32 encodingId, const RequestHeader& h) {
    w.nodeId(NodeId::numericId(0, encodingId));
    w.nodeId(h.authenticationToken);
    w.dateTime(currentDateTime());
    w.uint32(h.requestHandle);
    w.uint32(0);         // no diagnostics wanted
    w.string(QString()); // audit entry id
    w.uint32(h.timeoutHint);
    w.extensionObject({}); // additional header
}

// Each element is two byte strings. The loop also stops at the first failed read, because a failed
// reader only returns empty values.
void skipSignedCertificates(UaReader& r) {
    const qint32 n = r.arrayLength();
    for (qint32 i = 0; i < n && r.ok(); ++i) {
        r.byteString();
        r.byteString();
    }
}

void skipApplicationDescription(UaReader& r) {
    r.string(); // application uri
    r.string(); // product uri
    r.localizedText();
    r.int32();  // application type
    r.string(); // gateway server uri
    r.string(); // discovery profile uri
    r.stringArray();
}

// Reads every endpoint, even those it ignores, so that the reader ends up past the whole array. It
// keeps only the policy id of the first anonymous token on an endpoint that uses mode None and
// policy None. The r.ok() check stops values from a failed read being taken.
void decodeEndpoints(UaReader& r, SessionResult* s) {
    const qint32 n = r.arrayLength();
    for (qint32 i = 0; i < n && r.ok(); ++i) {
        r.string(); // endpoint url
        skipApplicationDescription(r);
        r.byteString(); // server certificate
        const qint32 mode = r.int32();
        const QString policy = r.string();
        const qint32 tokens = r.arrayLength();
        for (qint32 t = 0; t < tokens && r.ok(); ++t) {
            const QString policyId = r.string();
            const qint32 type = r.int32();
            r.string(); // issued token type
            r.string(); // issuer endpoint url
            r.string(); // token security policy
            // Token type 0 is anonymous, and mode 1 is None, the same value
            // encodeOpenSecureChannel sends.
            const bool anonymousNone = type == 0 && mode == 1 && policy == QLatin1String(kSecurityPolicyNone);
            if (r.ok() && anonymousNone && !s->anonymousOffered) {
                s->anonymousOffered = true;
                s->anonymousPolicyId = policyId;
            }
        }
        r.string(); // transport profile
        r.byte();   // security level
    }
}

// Each result holds a status, a continuation point and its references. A failure partway through
// still returns the results read up to that point, and the caller must check r.ok().
QList<BrowseResult> decodeBrowseResults(UaReader& r) {
    QList<BrowseResult> results;
    const qint32 n = r.arrayLength();
    for (qint32 i = 0; i < n && r.ok(); ++i) {
        BrowseResult b;
        b.status = r.statusCode();
        b.continuationPoint = r.byteString();
        const qint32 refs = r.arrayLength();
        for (qint32 k = 0; k < refs && r.ok(); ++k) {
            b.references.append(decodeReference(r));
        }
        results.append(b);
    }
    return results;
}

} // namespace

// The size field left at zero by header() is filled in by finish() once the endpoint URL is
// written.
QByteArray encodeHello(const TransportLimits& limits, const QString& endpointUrl) {
    UaWriter w;
    header(w, "HEL");
    w.uint32(limits.protocolVersion);
    w.uint32(limits.receiveBufferSize);
    w.uint32(limits.sendBufferSize);
    w.uint32(limits.maxMessageSize);
    w.uint32(limits.maxChunkCount);
    w.string(endpointUrl);
    return finish(w);
}

// The reader passed in is replaced, so after a false return the caller can take the reason from
// reader->status() and error(). *out is filled even on failure. A trailing byte fails through
// expectEnd. A receive buffer of 4096 passes decoding but is then rejected with
// BadConnectionRejected.
bool decodeAcknowledge(QByteArrayView body, TransportLimits* out, UaReader* reader) {
    *reader = UaReader(body);
    out->protocolVersion = reader->uint32();
    out->receiveBufferSize = reader->uint32();
    out->sendBufferSize = reader->uint32();
    out->maxMessageSize = reader->uint32();
    out->maxChunkCount = reader->uint32();
    if (!reader->expectEnd()) {
        return false;
    }
    if (out->receiveBufferSize < kMinBuffer || out->sendBufferSize < kMinBuffer) {
        reader->fail(Status::BadConnectionRejected, QStringLiteral("acknowledged buffers below 8192 bytes"));
        return false;
    }
    return true;
}

// Also decodes the body of abort chunks in takeChunk. A well-formed body whose status is not Bad
// is still treated as a decoding error.
bool decodeErrorBody(QByteArrayView body, StatusCode* status, QString* reason, UaReader* reader) {
    *reader = UaReader(body);
    *status = reader->statusCode();
    *reason = reader->string();
    if (!reader->expectEnd()) {
        return false;
    }
    if (!isBad(*status)) {
        reader->fail(Status::BadDecodingError, QStringLiteral("an error message without a Bad status"));
        return false;
    }
    return true;
}

// Returns only the request body; frameOpen adds the transport and security headers. The request
// type is 0 to issue and 1 to renew, followed by the empty client nonce that policy None needs.
QByteArray encodeOpenSecureChannel(const RequestHeader& h, bool renew, quint32 lifetimeMs) {
    UaWriter w;
    requestHeader(w, Encoding::OpenSecureChannelRequest, h);
    w.uint32(0);            // protocol version
    w.int32(renew ? 1 : 0); // issue or renew
    w.int32(1);             // security mode None
    w.byteString(QByteArray("", 0));
    w.uint32(lifetimeMs);
    return w.bytes();
}

QByteArray encodeCloseSecureChannel(const RequestHeader& h) {
    UaWriter w;
    requestHeader(w, Encoding::CloseSecureChannelRequest, h);
    return w.bytes();
}

// The first group of fields is the client's application description: URI, product URI, name, type
// 1 (client), gateway URI, discovery profile URI and a null list of discovery URLs.
QByteArray encodeCreateSession(const RequestHeader& h, const QString& endpointUrl, const QString& sessionName,
                               const QByteArray& nonce, double timeoutMs, quint32 maxResponseSize) {
    UaWriter w;
    requestHeader(w, Encoding::CreateSessionRequest, h);
    w.string(QStringLiteral("urn:velmont:client"));
    w.string(QStringLiteral("urn:velmont"));
    w.localizedText({QString(), QStringLiteral("Velmont")});
    w.int32(1); // client
    w.string(QString());
    w.string(QString());
    w.nullArray();
    w.string(QString()); // server uri
    w.string(endpointUrl);
    w.string(sessionName);
    w.byteString(nonce);
    w.byteString(QByteArray()); // no client certificate with policy None
    w.doubleValue(timeoutMs);
    w.uint32(maxResponseSize);
    return w.bytes();
}

// The identity token is encoded in a separate writer so that its bytes become the body of an
// extension object. The policy id should be the one decodeEndpoints found, or the server may
// refuse the token.
QByteArray encodeActivateSession(const RequestHeader& h, const QString& anonymousPolicyId) {
    UaWriter w;
    requestHeader(w, Encoding::ActivateSessionRequest, h);
    w.string(QString()); // client signature: algorithm
    w.byteString(QByteArray());
    w.nullArray(); // software certificates
    w.stringArray({QStringLiteral("en")});
    UaWriter token;
    token.string(anonymousPolicyId);
    w.extensionObject({NodeId::numericId(0, Encoding::AnonymousIdentityToken),
                       ExtensionObject::Encoding::Binary, token.bytes()});
    w.string(QString()); // user token signature
    w.byteString(QByteArray());
    return w.bytes();
}

QByteArray encodeCloseSession(const RequestHeader& h) {
    UaWriter w;
    requestHeader(w, Encoding::CloseSessionRequest, h);
    w.boolean(true); // delete subscriptions
    return w.bytes();
}

// Each node becomes one read entry: node id, attribute 13, an empty index range and an empty data
// encoding name. The count is written as a plain int32, not through arrayLength.
QByteArray encodeRead(const RequestHeader& h, const QList<NodeId>& nodes) {
    UaWriter w;
    requestHeader(w, Encoding::ReadRequest, h);
    w.doubleValue(0); // max age: a fresh value
    w.int32(2);       // both timestamps
    w.int32(static_cast<qint32>(nodes.size()));
    for (const NodeId& n : nodes) {
        w.nodeId(n);
        w.uint32(13); // Value attribute
        w.string(QString());
        w.qualifiedName({0, QString()});
    }
    return w.bytes();
}

// Each entry sends only a value (mask HasValue), with no status or timestamps, to the same
// attribute 13 that encodeRead reads.
QByteArray encodeWrite(const RequestHeader& h, const QList<std::pair<NodeId, Variant>>& items) {
    UaWriter w;
    requestHeader(w, Encoding::WriteRequest, h);
    w.int32(static_cast<qint32>(items.size()));
    for (const auto& [node, value] : items) {
        w.nodeId(node);
        w.uint32(13);
        w.string(QString());
        DataValue d;
        d.mask = DataValue::HasValue;
        d.value = value;
        w.dataValue(d);
    }
    return w.bytes();
}

// The request browses a single node. Direction 0 follows references forward, only the hierarchical
// reference type is followed with its subtypes included, node class mask 0 places no filter, and
// result mask 63 asks for every field that decodeReference reads.
QByteArray encodeBrowse(const RequestHeader& h, const NodeId& node, quint32 maxReferences) {
    UaWriter w;
    requestHeader(w, Encoding::BrowseRequest, h);
    w.nodeId({}); // the whole address space, no view
    w.dateTime(0);
    w.uint32(0);
    w.uint32(maxReferences);
    w.int32(1);
    w.nodeId(node);
    w.int32(0); // forward
    w.nodeId(NodeId::numericId(0, Nodes::HierarchicalReferences));
    w.boolean(true);
    w.uint32(0);  // every node class
    w.uint32(63); // every field of the reference
    return w.bytes();
}

// With release set, the server frees the continuation point and returns no references. Without it,
// the server returns the next batch.
QByteArray encodeBrowseNext(const RequestHeader& h, const QByteArray& continuationPoint, bool release) {
    UaWriter w;
    requestHeader(w, Encoding::BrowseNextRequest, h);
    w.boolean(release);
    w.int32(1);
    w.byteString(continuationPoint);
    return w.bytes();
}

// Diagnostics, the string table and the additional header are read only to move past them. A
// failure inside them still sticks in r.
void decodeResponseHeader(UaReader& r, ResponseHeader* out) {
    out->timestamp = r.dateTime();
    out->requestHandle = r.uint32();
    out->serviceResult = r.statusCode();
    r.skipDiagnosticInfo();
    r.stringArray();
    r.extensionObject();
}

// Fields are read in wire order. On failure the returned value holds empty fields, so callers
// check the reader, not the result.
ReferenceDescription decodeReference(UaReader& r) {
    ReferenceDescription d;
    d.referenceTypeId = r.nodeId();
    d.isForward = r.boolean();
    d.nodeId = r.expandedNodeId();
    d.browseName = r.qualifiedName();
    d.displayName = r.localizedText();
    d.nodeClass = r.int32();
    d.typeDefinition = r.expandedNodeId();
    return d;
}

// The response type must be a numeric node id in namespace 0 that is on the kKnown list. The
// response header is decoded for every type, ServiceFault included, whose serviceResult carries
// the server's error. The final expectEnd makes a response with unread bytes fail even if every
// field decoded.
bool decodeResponse(QByteArrayView body, Response* out, UaReader* reader) {
    *reader = UaReader(body);
    UaReader& r = *reader;
    const NodeId type = r.nodeId();
    if (!r.ok()) {
        return false;
    }
    if (type.namespaceIndex != 0 || type.kind != NodeId::Kind::Numeric) {
        r.fail(Status::BadUnknownResponse, QStringLiteral("response type %1").arg(type.toString()));
        return false;
    }
    static constexpr quint32 kKnown[] = {Encoding::ServiceFault,
                                         Encoding::CloseSessionResponse,
                                         Encoding::OpenSecureChannelResponse,
                                         Encoding::CreateSessionResponse,
                                         Encoding::ActivateSessionResponse,
                                         Encoding::ReadResponse,
                                         Encoding::WriteResponse,
                                         Encoding::BrowseResponse,
                                         Encoding::BrowseNextResponse};
    if (std::find(std::begin(kKnown), std::end(kKnown), type.numeric) == std::end(kKnown)) {
        r.fail(Status::BadUnknownResponse, QStringLiteral("unexpected response type %1").arg(type.numeric));
        return false;
    }
    out->encodingId = type.numeric;
    decodeResponseHeader(r, &out->header);
    switch (type.numeric) {
    // These two carry nothing beyond the response header.
    case Encoding::ServiceFault:
    case Encoding::CloseSessionResponse:
        out->payload = std::monostate{};
        break;
    case Encoding::OpenSecureChannelResponse: {
        OpenChannelResult o;
        r.uint32(); // server protocol version
        o.channelId = r.uint32();
        o.tokenId = r.uint32();
        o.createdAt = r.dateTime();
        o.revisedLifetimeMs = r.uint32();
        r.byteString(); // server nonce
        out->payload = o;
        break;
    }
    case Encoding::CreateSessionResponse: {
        SessionResult s;
        s.sessionId = r.nodeId();
        s.authenticationToken = r.nodeId();
        s.revisedSessionTimeoutMs = r.doubleValue();
        r.byteString(); // server nonce
        r.byteString(); // server certificate
        decodeEndpoints(r, &s);
        skipSignedCertificates(r);
        r.string(); // server signature
        r.byteString();
        s.maxRequestMessageSize = r.uint32();
        out->payload = s;
        break;
    }
    case Encoding::ActivateSessionResponse: {
        r.byteString(); // server nonce
        QList<StatusCode> results = r.statusCodeArray();
        r.skipDiagnosticInfoArray();
        out->payload = results;
        break;
    }
    case Encoding::ReadResponse: {
        QList<DataValue> values;
        const qint32 n = r.arrayLength();
        for (qint32 i = 0; i < n && r.ok(); ++i) {
            values.append(r.dataValue());
        }
        r.skipDiagnosticInfoArray();
        out->payload = values;
        break;
    }
    case Encoding::WriteResponse: {
        QList<StatusCode> results = r.statusCodeArray();
        r.skipDiagnosticInfoArray();
        out->payload = results;
        break;
    }
    case Encoding::BrowseResponse:
    case Encoding::BrowseNextResponse: {
        QList<BrowseResult> results = decodeBrowseResults(r);
        r.skipDiagnosticInfoArray();
        out->payload = results;
        break;
    }
    default:
        r.fail(Status::BadUnknownResponse, QStringLiteral("unexpected response type %1").arg(type.numeric));
        return false;
    }
    return r.expectEnd();
}

// Writes the asymmetric security header: policy None, then an empty sender certificate and an
// empty receiver thumbprint. Next come the sequence header and the body; takeChunk parses incoming
// OPN chunks in the same order.
QByteArray frameOpen(quint32 channelId, quint32 sequenceNumber, quint32 requestId, const QByteArray& body) {
    UaWriter w;
    header(w, "OPN");
    w.uint32(channelId);
    w.string(QLatin1String(kSecurityPolicyNone));
    w.byteString(QByteArray());
    w.byteString(QByteArray());
    w.uint32(sequenceNumber);
    w.uint32(requestId);
    w.raw(body);
    return finish(w);
}

// Symmetric chunks (MSG or CLO) carry the token id in place of the policy and certificates.
QByteArray frameSymmetric(const char type[4], quint32 channelId, quint32 tokenId, quint32 sequenceNumber,
                          quint32 requestId, const QByteArray& body) {
    UaWriter w;
    header(w, type);
    w.uint32(channelId);
    w.uint32(tokenId);
    w.uint32(sequenceNumber);
    w.uint32(requestId);
    w.raw(body);
    return finish(w);
}

// ---------------------------------------------------------------------------------------------

void UaTransportReader::setLimits(quint32 maxChunkSize, quint32 maxMessageSize, quint32 maxChunkCount) {
    // A maxMessageSize or maxChunkCount of 0 turns that check off in takeChunk. maxChunkSize has
    // no such exception.
    maxChunkSize_ = maxChunkSize;
    maxMessageSize_ = maxMessageSize;
    maxChunkCount_ = maxChunkCount;
}

// Only the two newest tokens are kept. Given [1, 2], accepting 3 leaves [2, 3], so a later chunk
// that still carries token 1 fails.
void UaTransportReader::acceptToken(quint32 tokenId) {
    tokens_.append(tokenId);
    // The previous token stays good for messages already on their way.
    while (tokens_.size() > 2) {
        tokens_.removeFirst();
    }
}

// Only the first failure is recorded. Clearing buffer_ and partial_ ensures that nothing received
// after it is delivered.
StatusCode UaTransportReader::fail(StatusCode status, const QString& why) {
    if (status_ == Status::Good) {
        status_ = status;
        error_ = why;
        buffer_.clear();
        partial_.clear();
    }
    return status_;
}

// Takes chunks until one is incomplete or a check fails. Messages completed before a failure are
// still appended to out.
StatusCode UaTransportReader::feed(QByteArrayView bytes, QList<Incoming>* out) {
    if (status_ != Status::Good) {
        return status_;
    }
    buffer_.append(bytes.data(), bytes.size());
    while (status_ == Status::Good && takeChunk(out)) {
    }
    return status_;
}

// The first number is taken as it comes. After that each must be one more than the last, across
// every request rather than per request. For example, after 0xFFFFFF00, which is above 0xFFFFFBFF,
// a restart at 5 is accepted.
bool UaTransportReader::checkSequence(quint32 sequence) {
    if (haveSequence_) {
        const bool next = sequence == lastSequence_ + 1;
        // Sequence numbers may start over below 1024 once they come close to the top.
        const bool wrapped = lastSequence_ > 0xFFFFFFFFU - 1024U && sequence < 1024;
        if (!next && !wrapped) {
            fail(Status::BadSequenceNumberInvalid,
                 QStringLiteral("sequence number %1 after %2").arg(sequence).arg(lastSequence_));
            return false;
        }
    }
    haveSequence_ = true;
    lastSequence_ = sequence;
    return true;
}

// Returns true when one whole chunk was consumed, so feed keeps going. It returns false when more
// bytes are needed or a check failed. The header checks run before the whole chunk has arrived, so
// an oversized chunk fails without being buffered.
bool UaTransportReader::takeChunk(QList<Incoming>* out) {
    if (buffer_.size() < kHeaderSize) {
        return false;
    }
    const QByteArray type = buffer_.left(3);
    const char chunk = buffer_.at(3);
    const quint32 size = qFromLittleEndian<quint32>(buffer_.constData() + 4);
    // ACK and ERR have no security header and are handed on raw.
    const bool hel = type == "ACK" || type == "ERR";
    const bool secure = type == "OPN" || type == "MSG" || type == "CLO";
    if (!hel && !secure) {
        fail(Status::BadTcpMessageTypeInvalid, QStringLiteral("unknown message type"));
        return false;
    }
    // Only MSG may be split into intermediate 'C' chunks or aborted with 'A'.
    if (chunk != 'F' && !(type == "MSG" && (chunk == 'C' || chunk == 'A'))) {
        fail(Status::BadTcpMessageTypeInvalid, QStringLiteral("chunk type '%1' for %2")
                                                   .arg(QChar::fromLatin1(chunk), QString::fromLatin1(type)));
        return false;
    }
    // Secure chunks need at least 16 more bytes for the channel id and the three numbers that
    // follow it.
    if (size < kHeaderSize + (secure ? 16U : 0U)) {
        fail(Status::BadDecodingError, QStringLiteral("chunk size %1 too small").arg(size));
        return false;
    }
    if (size > maxChunkSize_) {
        fail(Status::BadTcpMessageTooLarge,
             QStringLiteral("chunk of %1 bytes above the buffer of %2").arg(size).arg(maxChunkSize_));
        return false;
    }
    if (static_cast<quint32>(buffer_.size()) < size) {
        return false;
    }
    // Removing the chunk leaves buffer_ starting at the next chunk header.
    const QByteArray frame = buffer_.left(size);
    buffer_.remove(0, size);
    const QByteArrayView rest = QByteArrayView(frame).sliced(kHeaderSize);

    if (hel) {
        // Only a second ACK is rejected. ERR is passed on at any time.
        if (type == "ACK" && acknowledged_) {
            fail(Status::BadTcpMessageTypeInvalid, QStringLiteral("a second Acknowledge"));
            return false;
        }
        Incoming in;
        in.kind = type == "ACK" ? Incoming::Kind::Acknowledge : Incoming::Kind::Error;
        in.body = rest.toByteArray();
        out->append(in);
        return true;
    }
    if (!acknowledged_) {
        fail(Status::BadTcpMessageTypeInvalid,
             QStringLiteral("%1 before the Acknowledge").arg(QLatin1String(type)));
        return false;
    }

    // The reader is bounded to this chunk, so a header that claims more bytes fails instead of
    // reading into the next chunk.
    UaReader r(rest);
    Incoming in;
    in.channelId = r.uint32();
    if (type == "OPN") {
        const QString policy = r.string();
        r.byteString();
        r.byteString();
        // The policy is compared only when it decoded. A failed read is reported by the r.ok()
        // check below.
        if (r.ok() && policy != QLatin1String(kSecurityPolicyNone)) {
            fail(Status::BadSecureChannelClosed,
                 QStringLiteral("security policy %1 was not asked for").arg(policy));
            return false;
        }
    } else {
        in.tokenId = r.uint32();
    }
    const quint32 sequence = r.uint32();
    in.requestId = r.uint32();
    if (!r.ok()) {
        fail(r.status(), QStringLiteral("security header: %1").arg(r.error()));
        return false;
    }
    // channelId_ 0 means no channel yet, and then only OPN is allowed through.
    if (channelId_ != 0 && in.channelId != channelId_) {
        fail(Status::BadTcpSecureChannelUnknown, QStringLiteral("message for channel %1").arg(in.channelId));
        return false;
    }
    if (channelId_ == 0 && type != "OPN") {
        fail(Status::BadTcpSecureChannelUnknown,
             QStringLiteral("%1 before a channel").arg(QLatin1String(type)));
        return false;
    }
    // OPN chunks carry no token id, so only symmetric chunks are checked against the two accepted
    // tokens.
    if (type != "OPN" && !tokens_.contains(in.tokenId)) {
        fail(Status::BadSecureChannelTokenUnknown, QStringLiteral("token %1").arg(in.tokenId));
        return false;
    }
    if (!checkSequence(sequence)) {
        return false;
    }
    // The body starts after the security and sequence headers, which r has already read.
    const QByteArrayView body = rest.sliced(r.position());

    // An abort drops whatever was collected for this request and delivers the server's status and
    // reason.
    if (chunk == 'A') {
        partial_.remove(in.requestId);
        // This empty reader is only a placeholder; decodeErrorBody replaces it.
        UaReader er{QByteArrayView()};
        in.kind = Incoming::Kind::Abort;
        if (!decodeErrorBody(body, &in.abortStatus, &in.abortReason, &er)) {
            fail(er.status(), QStringLiteral("abort chunk: %1").arg(er.error()));
            return false;
        }
        out->append(in);
        return true;
    }
    // At most 16 requests may have pieces pending. A new request that arrives as a single final
    // chunk is not counted, because it is taken right away.
    if (chunk == 'C' && !partial_.contains(in.requestId) && partial_.size() >= kMaxPartialMessages) {
        fail(Status::BadTcpMessageTooLarge, QStringLiteral("too many messages in pieces at once"));
        return false;
    }
    // operator[] creates the entry for a new request id, so single-chunk messages also pass
    // through here.
    Partial& p = partial_[in.requestId];
    p.chunks += 1;
    // The count includes the final chunk, so with a limit of 4, a fifth piece fails.
    if (maxChunkCount_ != 0 && p.chunks > maxChunkCount_) {
        fail(Status::BadTcpMessageTooLarge, QStringLiteral("more than %1 chunks").arg(maxChunkCount_));
        return false;
    }
    // The sum is done in 64 bits so that it cannot wrap past the limit.
    if (maxMessageSize_ != 0 && static_cast<quint64>(p.body.size()) + body.size() > maxMessageSize_) {
        fail(Status::BadTcpMessageTooLarge, QStringLiteral("message above %1 bytes").arg(maxMessageSize_));
        return false;
    }
    p.body.append(body.data(), body.size());
    // Intermediate chunks wait here until the final chunk arrives.
    if (chunk == 'C') {
        return true;
    }
    in.kind = type == "OPN" ? Incoming::Kind::OpenChannel : Incoming::Kind::Message;
    // CLO is not delivered as a message. It ends the reader, and fail() also clears the entry just
    // filled.
    if (type == "CLO") {
        fail(Status::BadSecureChannelClosed, QStringLiteral("the server closed the channel"));
        return false;
    }
    // take() removes the entry, so the request id can be used again for a later message.
    in.body = partial_.take(in.requestId).body;
    out->append(in);
    return true;
}

} // namespace velmont::opcua
