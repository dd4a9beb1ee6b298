/*
 * An OPC UA client over a plain TCP socket with an anonymous session. connectToEndpoint opens the
 * socket, onConnected sends Hello, the Acknowledge brings the server's limits and opens a secure
 * channel, and createSession then activateSession lead to Connected. Every request goes through
 * send, which frames it and keeps a Pending entry keyed by request id, with its own timeout timer,
 * until handle routes the decoded answer to that entry's handler. Any failure goes through fail,
 * which closes the socket and answers every pending handler before emitting disconnected. read,
 * write and browse return a public id at once; calls that cannot go out complete on the next event
 * round through deferTimer_.
 */
#include "link/opcua/OpcUaClient.h"

#include <QRandomGenerator>
#include <QUrl>

namespace velmont::opcua {

namespace {

// Requests whose answer may still come after they were given up; their late answers are dropped.
constexpr int kAbandonedKept = 256;
// A server that keeps handing out continuation points is not browsed for ever.
constexpr int kMaxBrowseRounds = 1000;

} // namespace

// Delegates to the full constructor with default Options.
OpcUaClient::OpcUaClient(QObject* parent) : OpcUaClient(Options{}, parent) {}

OpcUaClient::OpcUaClient(const Options& options, QObject* parent) : QObject(parent), options_(options) {
    monotonic_.start();
    connectTimer_.setSingleShot(true);
    renewTimer_.setSingleShot(true);
    // Completions of calls that cannot go out run on the next event round, never inside the call.
    deferTimer_.setSingleShot(true);
    deferTimer_.setInterval(0);
    // The queue is swapped out before running, so a completion that queues another adds it to a
    // fresh list served on a later round, and the vector is never changed while it is iterated.
    connect(&deferTimer_, &QTimer::timeout, this, [this] {
        std::vector<std::function<void()>> due;
        due.swap(deferred_);
        for (auto& fn : due) {
            fn();
        }
    });
    // connectTimer_ covers the whole handshake, from connectToHost to the activated session;
    // activateSession's success, fail and finishClose stop it.
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        fail(Status::BadTimeout, QStringLiteral("no session within %1 ms").arg(options_.connectTimeoutMs));
    });
    // renewTimer_ is armed by each opened or renewed channel; its expiry asks for a renewal of the
    // same channel.
    connect(&renewTimer_, &QTimer::timeout, this, [this] { openChannel(true); });
    connect(&socket_, &QTcpSocket::connected, this, &OpcUaClient::onConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &OpcUaClient::onReadyRead);
    connect(&socket_, &QTcpSocket::bytesWritten, this, &OpcUaClient::onBytesWritten);
    connect(&socket_, &QTcpSocket::disconnected, this, &OpcUaClient::onSocketGone);
    // Both a disconnect and a socket error land here; once fail has run, the state is Disconnected
    // and the second signal does nothing.
    connect(&socket_, &QTcpSocket::errorOccurred, this, &OpcUaClient::onSocketGone);
}

// Pending handlers are dropped without being called, and the socket's signals are blocked so the
// abort cannot reach onSocketGone and fail while the object is being destroyed.
OpcUaClient::~OpcUaClient() {
    // Nobody is left to hear about requests still out.
    pending_.clear();
    socket_.blockSignals(true);
    socket_.abort();
}

// Emits only on a real change; fail and finishClose set state_ themselves and always emit.
void OpcUaClient::setState(State s) {
    if (state_ != s) {
        state_ = s;
        emit stateChanged(s);
    }
}

// start() on a running timer restarts it, so completions queued in the same round run together in
// one timeout.
void OpcUaClient::completeLater(std::function<void()> fn) {
    deferred_.push_back(std::move(fn));
    deferTimer_.start();
}

// A zero or negative timeout means the default: 0 gives options_.requestTimeoutMs, 500 gives 500.
int OpcUaClient::effectiveTimeout(int timeoutMs) const {
    return timeoutMs > 0 ? timeoutMs : options_.requestTimeoutMs;
}

// A connect asked for while any connection exists first fails that one, so its pending handlers
// are answered and disconnected is emitted before the new attempt.
void OpcUaClient::connectToEndpoint(const QString& url) {
    if (state_ != State::Disconnected) {
        fail(Status::BadConnectionClosed, QStringLiteral("a new connection was asked for"));
    }
    const QUrl parsed(url, QUrl::StrictMode);
    lastStatus_ = Status::Good;
    lastError_.clear();
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("opc.tcp") || parsed.host().isEmpty() ||
        parsed.port() <= 0) {
        lastStatus_ = Status::BadTcpEndpointUrlInvalid;
        lastError_ = QStringLiteral("not an opc.tcp://host:port address: %1").arg(url);
        const QString why = lastError_;
        completeLater([this, why] { emit disconnected(Status::BadTcpEndpointUrlInvalid, why); });
        return;
    }
    endpointUrl_ = url;
    // Everything tied to a connection starts again: reader, channel, token, sequence,
    // authentication token and server limits. send is only reached after the Acknowledge has
    // filled serverLimits_.
    reader_ = UaTransportReader();
    reader_.setLimits(options_.receiveBufferSize, options_.maxMessageSize, options_.maxChunkCount);
    channelId_ = 0;
    tokenId_ = 0;
    revisedLifetimeMs_ = 0;
    renewals_ = 0;
    renewing_ = false;
    sequence_ = 0;
    authToken_ = {};
    serverLimits_ = {};
    setState(State::Connecting);
    // The handshake deadline starts before the socket is asked to connect, so a host that never
    // answers is caught too.
    connectTimer_.start(options_.connectTimeoutMs);
    socket_.connectToHost(parsed.host(), static_cast<quint16>(parsed.port()));
}

// LowDelayOption turns off Nagle batching so each small request leaves at once; the Hello carries
// this client's buffer and message limits, and the server's Acknowledge is handled in handle.
void OpcUaClient::onConnected() {
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    TransportLimits ours;
    ours.receiveBufferSize = options_.receiveBufferSize;
    ours.sendBufferSize = options_.sendBufferSize;
    ours.maxMessageSize = options_.maxMessageSize;
    ours.maxChunkCount = options_.maxChunkCount;
    socket_.write(encodeHello(ours, endpointUrl_));
}

// While connecting, any error but a remote close means the server was not reached; a remote close
// or an unconnected socket is a closed connection; anything else reports the socket's own message.
void OpcUaClient::onSocketGone() {
    if (state_ == State::Disconnected) {
        return;
    }
    const bool closed = socket_.error() == QAbstractSocket::RemoteHostClosedError ||
                        socket_.state() == QAbstractSocket::UnconnectedState;
    if (state_ == State::Connecting && socket_.error() != QAbstractSocket::RemoteHostClosedError) {
        fail(Status::BadCommunicationError,
             QStringLiteral("cannot reach the server: %1").arg(socket_.errorString()));
    } else if (closed) {
        fail(Status::BadConnectionClosed, QStringLiteral("the server closed the connection"));
    } else {
        fail(Status::BadCommunicationError, socket_.errorString());
    }
}

// The state is set first, so a handler called below that calls fail again returns at once. Signals
// are blocked around abort so onSocketGone does not re-enter. pending_ is swapped out before the
// handlers run, so a handler that sends or cancels cannot change the map being walked; each
// handler gets a null response, and the timers die with the local map.
void OpcUaClient::fail(StatusCode status, const QString& why) {
    if (state_ == State::Disconnected) {
        return;
    }
    state_ = State::Disconnected;
    lastStatus_ = status;
    lastError_ = why;
    connectTimer_.stop();
    renewTimer_.stop();
    socket_.blockSignals(true);
    socket_.abort();
    socket_.blockSignals(false);
    std::map<quint32, Pending> pending;
    pending.swap(pending_);
    for (auto& [requestId, p] : pending) {
        p.handler(status, why, nullptr);
    }
    emit stateChanged(state_);
    emit disconnected(status, why);
}

// The closing counterpart of fail: disconnectFromHost lets bytes already written, such as the
// CloseSecureChannel, still leave; the status reported is Good, while pending handlers get
// BadConnectionClosed.
void OpcUaClient::finishClose() {
    if (state_ == State::Disconnected) {
        return;
    }
    state_ = State::Disconnected;
    lastStatus_ = Status::Good;
    lastError_.clear();
    connectTimer_.stop();
    renewTimer_.stop();
    socket_.blockSignals(true);
    socket_.disconnectFromHost();
    socket_.blockSignals(false);
    std::map<quint32, Pending> pending;
    pending.swap(pending_);
    for (auto& [requestId, p] : pending) {
        p.handler(Status::BadConnectionClosed, QStringLiteral("the connection was closed"), nullptr);
    }
    emit stateChanged(state_);
    emit disconnected(Status::Good, QStringLiteral("closed"));
}

// Outside Connected the close is immediate. Otherwise CloseSession gets 2000 ms; its handler runs
// on an answer, a timeout or a refusal alike, so the close goes on in every case unless fail has
// already ended the connection.
void OpcUaClient::disconnectFromServer() {
    if (state_ != State::Connected) {
        finishClose();
        return;
    }
    setState(State::Closing);
    quint32 requestId = 0;
    const RequestHeader h = nextHeader(&requestId, 2000);
    send("MSG", encodeCloseSession(h), requestId, 0, 2000,
         [this](StatusCode, const QString&, const Response*) {
             if (state_ != State::Closing) {
                 return;
             }
             quint32 closeId = 0;
             const RequestHeader ch = nextHeader(&closeId, 0);
             // No answer comes to this one: the server closes the connection.
             socket_.write(frameSymmetric("CLO", channelId_, tokenId_, ++sequence_, closeId,
                                          encodeCloseSecureChannel(ch)));
             finishClose();
         });
}

// Request ids wrap and skip 0: after 0xFFFFFFFF comes 1. The request handle equals the id, which
// handle checks against the frame's request id; a negative timeout hint is sent as 0.
RequestHeader OpcUaClient::nextHeader(quint32* requestId, int timeoutMs) {
    if (++lastRequestId_ == 0) {
        ++lastRequestId_;
    }
    *requestId = lastRequestId_;
    RequestHeader h;
    h.authenticationToken = authToken_;
    h.requestHandle = lastRequestId_;
    h.timeoutHint = static_cast<quint32>(qMax(0, timeoutMs));
    return h;
}

// Open requests use frameOpen, all others the symmetric frame with the current token. Every frame
// takes the next sequence number; a refused frame gives its number back so the numbers sent stay
// consecutive. The frame is refused when it exceeds the server's receive buffer, or its maximum
// message size when that is not 0.
void OpcUaClient::send(const char type[4], const QByteArray& body, quint32 requestId, quint32 publicId,
                       int timeoutMs, Handler handler) {
    const QByteArray frame = qstrcmp(type, "OPN") == 0
                                 ? frameOpen(channelId_, ++sequence_, requestId, body)
                                 : frameSymmetric(type, channelId_, tokenId_, ++sequence_, requestId, body);
    const quint32 maxMessage = serverLimits_.maxMessageSize;
    if (static_cast<quint32>(frame.size()) > serverLimits_.receiveBufferSize ||
        (maxMessage != 0 && static_cast<quint32>(frame.size()) > maxMessage)) {
        // This client sends single chunks only: a request that does not fit is refused here.
        --sequence_;
        const QString why = QStringLiteral("request of %1 bytes above the server's buffer of %2")
                                .arg(frame.size())
                                .arg(serverLimits_.receiveBufferSize);
        completeLater([handler, why] { handler(Status::BadRequestTooLarge, why, nullptr); });
        return;
    }
    Pending p;
    p.publicId = publicId;
    p.handler = std::move(handler);
    // The timer is owned by the entry, so erasing the entry on an answer destroys it and no
    // timeout can follow. On a timeout the id is remembered as abandoned, so a late answer is
    // dropped instead of failing the connection.
    p.timer = std::make_unique<QTimer>();
    p.timer->setSingleShot(true);
    const int ms = effectiveTimeout(timeoutMs);
    connect(p.timer.get(), &QTimer::timeout, this, [this, requestId, ms] {
        auto it = pending_.find(requestId);
        if (it == pending_.end()) {
            return;
        }
        Handler h = std::move(it->second.handler);
        pending_.erase(it);
        rememberAbandoned(requestId);
        h(Status::BadTimeout, QStringLiteral("no answer within %1 ms").arg(ms), nullptr);
    });
    p.timer->start(ms);
    auto& sent = pending_.emplace(requestId, std::move(p)).first->second;
    socket_.write(frame);
    // The socket keeps the frame until the event loop flushes it; its time on the wire starts then.
    sent.sentNs = monotonic_.nsecsElapsed();
    sent.unsentBytes = socket_.bytesToWrite();
}

// unsentBytes was the socket's whole queue at each send, so it reaches zero when that frame and
// all before it are out. Frame A of 100 bytes gives 100, frame B of 50 then gives 150;
// bytesWritten(100) stamps A and leaves B at 50; bytesWritten(50) stamps B.
void OpcUaClient::onBytesWritten(qint64 bytes) {
    const qint64 now = monotonic_.nsecsElapsed();
    for (auto& [requestId, p] : pending_) {
        if (p.unsentBytes > 0) {
            p.unsentBytes -= bytes;
            if (p.unsentBytes <= 0) {
                p.sentNs = now;
            }
        }
    }
}

// One receive time serves every message assembled from this read. Handling stops once a message
// has ended the connection; a reader error is reported only after the complete messages before it
// were handled.
void OpcUaClient::onReadyRead() {
    receivedNs_ = monotonic_.nsecsElapsed();
    const QByteArray bytes = socket_.readAll();
    QList<Incoming> messages;
    const StatusCode status = reader_.feed(bytes, &messages);
    for (const Incoming& in : messages) {
        if (state_ == State::Disconnected) {
            return;
        }
        handle(in);
    }
    if (status != Status::Good) {
        fail(status, reader_.error());
    }
}

// An Acknowledge is taken only while connecting and before a channel exists. An Error message
// fails the connection with the server's status; an Abort answers only its own request and the
// connection stays. Channel and service answers share the path below.
void OpcUaClient::handle(const Incoming& in) {
    switch (in.kind) {
    case Incoming::Kind::Acknowledge: {
        UaReader r{QByteArrayView()};
        TransportLimits limits;
        if (state_ != State::Connecting || channelId_ != 0) {
            fail(Status::BadTcpMessageTypeInvalid, QStringLiteral("an Acknowledge out of turn"));
            return;
        }
        if (!decodeAcknowledge(in.body, &limits, &r)) {
            fail(r.status(), QStringLiteral("Acknowledge: %1").arg(r.error()));
            return;
        }
        serverLimits_ = limits;
        reader_.setAcknowledged(true);
        openChannel(false);
        return;
    }
    case Incoming::Kind::Error: {
        UaReader r{QByteArrayView()};
        StatusCode status = Status::Good;
        QString reason;
        if (!decodeErrorBody(in.body, &status, &reason, &r)) {
            fail(r.status(), QStringLiteral("Error message: %1").arg(r.error()));
            return;
        }
        fail(status, QStringLiteral("the server refused: %1 %2").arg(statusName(status), reason));
        return;
    }
    case Incoming::Kind::Abort: {
        auto it = pending_.find(in.requestId);
        if (it == pending_.end()) {
            return;
        }
        Handler h = std::move(it->second.handler);
        pending_.erase(it);
        h(in.abortStatus, QStringLiteral("the server aborted the answer: %1").arg(in.abortReason), nullptr);
        return;
    }
    case Incoming::Kind::OpenChannel:
    case Incoming::Kind::Message:
        break;
    }
    // An answer to an abandoned request is dropped, and its id forgotten; an answer to an id never
    // sent fails the connection.
    auto it = pending_.find(in.requestId);
    if (it == pending_.end()) {
        if (abandoned_.removeOne(in.requestId)) {
            return;
        }
        fail(Status::BadUnknownResponse,
             QStringLiteral("an answer to request %1, never asked").arg(in.requestId));
        return;
    }
    Response response;
    UaReader r{QByteArrayView()};
    if (!decodeResponse(in.body, &response, &r)) {
        fail(r.status(), QStringLiteral("response to request %1: %2").arg(in.requestId).arg(r.error()));
        return;
    }
    // nextHeader made the handle equal to the request id, so any other handle is an answer to
    // something else.
    if (response.header.requestHandle != in.requestId) {
        fail(Status::BadUnknownResponse, QStringLiteral("response handle %1 for request %2")
                                             .arg(response.header.requestHandle)
                                             .arg(in.requestId));
        return;
    }
    // An open-channel frame must carry OpenSecureChannelResponse and a message frame must not; a
    // ServiceFault is accepted in either.
    const bool opn = in.kind == Incoming::Kind::OpenChannel;
    if (opn != (response.encodingId == Encoding::OpenSecureChannelResponse) &&
        response.encodingId != Encoding::ServiceFault) {
        fail(Status::BadUnknownResponse,
             QStringLiteral("response type %1 in the wrong frame").arg(response.encodingId));
        return;
    }
    // The handler is moved out and the entry erased before the call, so a handler that sends a new
    // request inserts into pending_ without touching this entry.
    lastWireNs_ = receivedNs_ - it->second.sentNs;
    Handler h = std::move(it->second.handler);
    pending_.erase(it);
    h(Status::Good, {}, &response);
}

// A renewal only goes out while connecting or connected, not while closing or closed. Timeout 0 in
// send means the default. Any refusal or failure of an open or a renewal fails the whole
// connection.
void OpcUaClient::openChannel(bool renew) {
    if (renew && state_ != State::Connected && state_ != State::Connecting) {
        return;
    }
    quint32 requestId = 0;
    const RequestHeader h = nextHeader(&requestId, options_.requestTimeoutMs);
    send("OPN", encodeOpenSecureChannel(h, renew, options_.requestedLifetimeMs), requestId, 0, 0,
         [this, renew](StatusCode failure, const QString& why, const Response* response) {
             if (response == nullptr) {
                 fail(failure, QStringLiteral("secure channel: %1").arg(why));
                 return;
             }
             const auto* o = std::get_if<OpenChannelResult>(&response->payload);
             if (isBad(response->header.serviceResult) || o == nullptr) {
                 fail(isBad(response->header.serviceResult) ? response->header.serviceResult
                                                            : Status::BadUnknownResponse,
                      QStringLiteral("the secure channel was refused"));
                 return;
             }
             // A renewal must return the channel it renews; a first open must return a non-zero
             // id.
             if (o->channelId == 0 || (renew && o->channelId != channelId_)) {
                 fail(Status::BadTcpSecureChannelUnknown, QStringLiteral("channel id %1").arg(o->channelId));
                 return;
             }
             channelId_ = o->channelId;
             tokenId_ = o->tokenId;
             reader_.setChannel(channelId_);
             reader_.acceptToken(tokenId_);
             revisedLifetimeMs_ =
                 o->revisedLifetimeMs == 0 ? options_.requestedLifetimeMs : o->revisedLifetimeMs;
             // Renewing at three quarters leaves the last quarter for a slow answer.
             renewTimer_.start(
                 static_cast<int>(qMin<quint64>(quint64{revisedLifetimeMs_} * 3 / 4, 0x7FFFFFFF)));
             // A lifetime of 3,600,000 ms renews after 2,700,000 ms; the cap keeps the value
             // within QTimer's int range. Only the first open goes on to the session.
             if (renew) {
                 ++renewals_;
                 emit channelRenewed(tokenId_, revisedLifetimeMs_);
             } else {
                 createSession();
             }
         });
}

// The client nonce is 32 random bytes, filled as eight 32-bit words.
void OpcUaClient::createSession() {
    quint32 requestId = 0;
    const RequestHeader h = nextHeader(&requestId, options_.requestTimeoutMs);
    QByteArray nonce(32, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 8);
    send("MSG",
         encodeCreateSession(h, endpointUrl_, QStringLiteral("Velmont"), nonce, options_.sessionTimeoutMs,
                             options_.maxMessageSize),
         requestId, 0, 0, [this](StatusCode failure, const QString& why, const Response* response) {
             if (response == nullptr) {
                 fail(failure, QStringLiteral("create session: %1").arg(why));
                 return;
             }
             const auto* s = std::get_if<SessionResult>(&response->payload);
             if (isBad(response->header.serviceResult) || s == nullptr) {
                 fail(isBad(response->header.serviceResult) ? response->header.serviceResult
                                                            : Status::BadUnknownResponse,
                      QStringLiteral("the session was refused"));
                 return;
             }
             // The session's authentication token goes into every later request header through
             // nextHeader.
             if (!s->anonymousOffered) {
                 fail(Status::BadIdentityTokenInvalid,
                      QStringLiteral("the server offers no anonymous access without security"));
                 return;
             }
             authToken_ = s->authenticationToken;
             activateSession(s->anonymousPolicyId);
         });
}

// Success ends the handshake: the connect deadline stops and connected is emitted once the state
// is Connected.
void OpcUaClient::activateSession(const QString& policyId) {
    quint32 requestId = 0;
    const RequestHeader h = nextHeader(&requestId, options_.requestTimeoutMs);
    send("MSG", encodeActivateSession(h, policyId), requestId, 0, 0,
         [this](StatusCode failure, const QString& why, const Response* response) {
             if (response == nullptr) {
                 fail(failure, QStringLiteral("activate session: %1").arg(why));
                 return;
             }
             if (isBad(response->header.serviceResult) ||
                 response->encodingId != Encoding::ActivateSessionResponse) {
                 fail(isBad(response->header.serviceResult) ? response->header.serviceResult
                                                            : Status::BadUnknownResponse,
                      QStringLiteral("the session was not activated"));
                 return;
             }
             connectTimer_.stop();
             setState(State::Connected);
             emit connected();
         });
}

// Shared path of read and write. The public id is returned at once; when not connected the reply
// carries BadNotConnected on the next round. Otherwise a missing response keeps the failure status
// and text; a good response whose list is of another type, or is rejected by expected, becomes
// BadUnknownResponse; so does a count mismatch: three nodes read and two values back give "2
// results for 3 read items". deliver calls the callback, then emits the finished signal.
template <typename Reply, typename Item>
quint32 OpcUaClient::service(const QByteArray& body, quint32 requestId, qsizetype count, const char* what,
                             std::function<bool(const Response&)> expected, QList<Item> Reply::*items,
                             std::function<void(const Reply&)> done,
                             void (OpcUaClient::*finished)(const Reply&), int timeoutMs) {
    const quint32 id = newPublicId();
    auto deliver = [this, done, finished](const Reply& reply) {
        if (done) {
            done(reply);
        }
        emit(this->*finished)(reply);
    };
    if (state_ != State::Connected) {
        completeLater([deliver, id] {
            Reply reply;
            reply.id = id;
            reply.result = Status::BadNotConnected;
            reply.error = QStringLiteral("not connected");
            deliver(reply);
        });
        return id;
    }
    send("MSG", body, requestId, id, timeoutMs,
         [deliver, id, count, what, expected, items](StatusCode failure, const QString& why,
                                                     const Response* response) {
             Reply reply;
             reply.id = id;
             reply.result = failure;
             reply.error = why;
             if (response != nullptr) {
                 reply.result = response->header.serviceResult;
                 const auto* list = std::get_if<QList<Item>>(&response->payload);
                 if (list != nullptr && expected(*response)) {
                     reply.*items = *list;
                 } else if (!isBad(reply.result)) {
                     reply.result = Status::BadUnknownResponse;
                     reply.error =
                         QStringLiteral("type %1 in answer to a %2").arg(response->encodingId).arg(what);
                 }
                 if (!isBad(reply.result) && (reply.*items).size() != count) {
                     reply.result = Status::BadUnknownResponse;
                     reply.error = QStringLiteral("%1 results for %2 %3 items")
                                       .arg((reply.*items).size())
                                       .arg(count)
                                       .arg(what);
                 }
             }
             deliver(reply);
         });
    return id;
}

// The body is only encoded when connected, since nextHeader uses up a request id; otherwise the
// empty body is never sent because service answers BadNotConnected. Any DataValue list is accepted
// as a read answer.
quint32 OpcUaClient::read(const QList<NodeId>& nodes, ReadCallback done, int timeoutMs) {
    quint32 requestId = 0;
    QByteArray body;
    if (state_ == State::Connected) {
        body = encodeRead(nextHeader(&requestId, effectiveTimeout(timeoutMs)), nodes);
    }
    return service<ReadReply, DataValue>(
        body, requestId, nodes.size(), "read", [](const Response&) { return true; }, &ReadReply::values,
        std::move(done), &OpcUaClient::readFinished, timeoutMs);
}

// A single write is a one-item list write.
quint32 OpcUaClient::write(const NodeId& node, const Variant& value, WriteCallback done, int timeoutMs) {
    return write(QList<std::pair<NodeId, Variant>>{{node, value}}, std::move(done), timeoutMs);
}

quint32 OpcUaClient::write(const QList<std::pair<NodeId, Variant>>& items, WriteCallback done,
                           int timeoutMs) {
    quint32 requestId = 0;
    QByteArray body;
    if (state_ == State::Connected) {
        body = encodeWrite(nextHeader(&requestId, effectiveTimeout(timeoutMs)), items);
    }
    return service<WriteReply, StatusCode>(
        body, requestId, items.size(), "write",
        [](const Response& r) { return r.encodingId == Encoding::WriteResponse; }, &WriteReply::results,
        std::move(done), &OpcUaClient::writeFinished, timeoutMs);
}

// One shared reply collects references across every BrowseNext round; the callback and
// browseFinished come once, at the end.
quint32 OpcUaClient::browse(const NodeId& node, BrowseCallback done, int timeoutMs) {
    const quint32 id = newPublicId();
    auto reply = std::make_shared<BrowseReply>();
    reply->id = id;
    if (state_ != State::Connected) {
        reply->result = Status::BadNotConnected;
        reply->error = QStringLiteral("not connected");
        completeLater([this, done, reply] {
            if (done) {
                done(*reply);
            }
            emit browseFinished(*reply);
        });
        return id;
    }
    quint32 requestId = 0;
    const RequestHeader h = nextHeader(&requestId, effectiveTimeout(timeoutMs));
    send("MSG", encodeBrowse(h, node, options_.maxReferencesPerBrowse), requestId, id, timeoutMs,
         browseHandler(reply, std::move(done), timeoutMs, 0));
    return id;
}

// Each round adds its references. Browsing ends on a bad status, on an empty continuation point,
// after 1000 continuations (BadTooManyOperations) or when the connection is gone. Every BrowseNext
// carries the browse's public id, so cancel drops whichever round is out.
OpcUaClient::Handler OpcUaClient::browseHandler(std::shared_ptr<BrowseReply> reply, BrowseCallback done,
                                                int timeoutMs, int round) {
    return [this, reply, done, timeoutMs, round](StatusCode failure, const QString& why,
                                                 const Response* response) {
        const auto deliver = [this, reply, &done] {
            if (done) {
                done(*reply);
            }
            emit browseFinished(*reply);
        };
        if (response == nullptr) {
            reply->result = failure;
            reply->error = why;
            deliver();
            return;
        }
        reply->result = response->header.serviceResult;
        const auto* results = std::get_if<QList<BrowseResult>>(&response->payload);
        if (isBad(reply->result)) {
            deliver();
            return;
        }
        if (results == nullptr || results->size() != 1) {
            reply->result = Status::BadUnknownResponse;
            reply->error = QStringLiteral("not one browse result");
            deliver();
            return;
        }
        const BrowseResult& b = results->first();
        reply->browse.status = b.status;
        reply->browse.references += b.references;
        if (isBad(b.status) || b.continuationPoint.isEmpty()) {
            deliver();
            return;
        }
        if (round >= kMaxBrowseRounds || state_ != State::Connected) {
            reply->result =
                state_ != State::Connected ? Status::BadNotConnected : Status::BadTooManyOperations;
            reply->error = QStringLiteral("browsing stopped after %1 continuations").arg(round);
            deliver();
            return;
        }
        quint32 requestId = 0;
        const RequestHeader h = nextHeader(&requestId, effectiveTimeout(timeoutMs));
        send("MSG", encodeBrowseNext(h, b.continuationPoint, false), requestId, reply->id, timeoutMs,
             browseHandler(reply, done, timeoutMs, round + 1));
    };
}

// Requests with this public id are dropped without their handler being called, so neither callback
// nor finished signal follows. Handshake requests carry public id 0, which id 0 here never
// matches.
void OpcUaClient::cancel(quint32 id) {
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (id != 0 && it->second.publicId == id) {
            rememberAbandoned(it->first);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

// Only the last 256 abandoned ids are kept; a late answer to an older one is treated as unknown
// and fails the connection.
void OpcUaClient::rememberAbandoned(quint32 requestId) {
    abandoned_.append(requestId);
    while (abandoned_.size() > kAbandonedKept) {
        abandoned_.removeFirst();
    }
}

} // namespace velmont::opcua
