#pragma once

#include "link/opcua/UaMessages.h"

#include <QElapsedTimer>
#include <QMap>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace velmont::opcua {

struct ReadReply {
    quint32 id = 0;
    StatusCode result = Status::Good; // the service result, or why the request got no answer
    QString error;
    QList<DataValue> values; // one per node asked for when the result is Good
};

struct WriteReply {
    quint32 id = 0;
    StatusCode result = Status::Good;
    QString error;
    QList<StatusCode> results;
};

struct BrowseReply {
    quint32 id = 0;
    StatusCode result = Status::Good;
    QString error;
    BrowseResult browse; // every reference, continuation points already followed
};

// An OPC UA client over one TCP connection: security None, anonymous session. Every call returns
// an id at once and completes later, exactly once, through its callback and the matching signal;
// a call made while not connected completes with BadNotConnected on the next event round.
class OpcUaClient : public QObject {
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Connected, Closing };
    Q_ENUM(State)

    struct Options {
        quint32 receiveBufferSize = 65536;
        quint32 sendBufferSize = 65536; // the largest request, as requests go in one chunk
        quint32 maxMessageSize = 16 * 1024 * 1024;
        quint32 maxChunkCount = 0;
        quint32 requestedLifetimeMs = 3600000;
        double sessionTimeoutMs = 1200000;
        int connectTimeoutMs = 10000;
        int requestTimeoutMs = 5000;
        quint32 maxReferencesPerBrowse = 0; // 0: the server decides
        DecodeLimits limits;
    };

    using ReadCallback = std::function<void(const ReadReply&)>;
    using WriteCallback = std::function<void(const WriteReply&)>;
    using BrowseCallback = std::function<void(const BrowseReply&)>;

    explicit OpcUaClient(QObject* parent = nullptr);
    OpcUaClient(const Options& options, QObject* parent = nullptr);
    ~OpcUaClient() override;

    // opc.tcp://host:port[/path]; ends in connected() or disconnected() with the reason.
    void connectToEndpoint(const QString& url);
    // Closes the session and the channel politely, then the connection; disconnected(Good) follows.
    void disconnectFromServer();
    State state() const { return state_; }
    StatusCode lastStatus() const { return lastStatus_; }
    QString lastError() const { return lastError_; }

    quint32 read(const QList<NodeId>& nodes, ReadCallback done = {}, int timeoutMs = -1);
    quint32 write(const NodeId& node, const Variant& value, WriteCallback done = {}, int timeoutMs = -1);
    quint32 write(const QList<std::pair<NodeId, Variant>>& items, WriteCallback done = {},
                  int timeoutMs = -1);
    quint32 browse(const NodeId& node, BrowseCallback done = {}, int timeoutMs = -1);
    // Forgets a request: neither its callback nor its signal will come.
    void cancel(quint32 id);
    int pendingCount() const { return static_cast<int>(pending_.size()); }

    // The secure channel's token: how long the server granted it, and how often it was renewed.
    quint32 revisedLifetimeMs() const { return revisedLifetimeMs_; }
    quint32 tokenId() const { return tokenId_; }
    int renewals() const { return renewals_; }
    TransportLimits serverLimits() const { return serverLimits_; }
    // The last answered request's time on the wire, in ns: from its last byte leaving our socket
    // to its whole answer being in our buffer, so the server's own reply time without ours.
    // 0 before the first answer.
    qint64 lastWireNs() const { return lastWireNs_; }

signals:
    void stateChanged(velmont::opcua::OpcUaClient::State state);
    void connected();
    // Once per connection that ends, with Good for an orderly close.
    void disconnected(velmont::opcua::StatusCode status, const QString& reason);
    void channelRenewed(quint32 tokenId, quint32 revisedLifetimeMs);
    void readFinished(const velmont::opcua::ReadReply& reply);
    void writeFinished(const velmont::opcua::WriteReply& reply);
    void browseFinished(const velmont::opcua::BrowseReply& reply);

private:
    using Handler = std::function<void(StatusCode failure, const QString& why, const Response* response)>;
    struct Pending {
        quint32 publicId = 0;
        Handler handler;
        std::unique_ptr<QTimer> timer;
        qint64 sentNs = 0;      // when the frame left the socket (while unsent: when queued)
        qint64 unsentBytes = 0; // of the socket's write buffer up to the frame's end
    };

    void setState(State s);
    void fail(StatusCode status, const QString& why);
    void finishClose();
    void onConnected();
    void onReadyRead();
    void onSocketGone();
    void onBytesWritten(qint64 bytes);
    void handle(const Incoming& in);
    void openChannel(bool renew);
    void createSession();
    void activateSession(const QString& policyId);
    // Sends one request; the handler runs once: with the decoded response, or a failure status.
    void send(const char type[4], const QByteArray& body, quint32 requestId, quint32 publicId, int timeoutMs,
              Handler handler);
    RequestHeader nextHeader(quint32* requestId, int timeoutMs);
    int effectiveTimeout(int timeoutMs) const;
    quint32 newPublicId() { return ++lastPublicId_ == 0 ? ++lastPublicId_ : lastPublicId_; }
    void completeLater(std::function<void()> fn);
    // A read or write: the answer's list of items checked against what was asked, delivered once.
    template <typename Reply, typename Item>
    quint32 service(const QByteArray& body, quint32 requestId, qsizetype count, const char* what,
                    std::function<bool(const Response&)> expected, QList<Item> Reply::*items,
                    std::function<void(const Reply&)> done, void (OpcUaClient::*finished)(const Reply&),
                    int timeoutMs);
    Handler browseHandler(std::shared_ptr<BrowseReply> reply, BrowseCallback done, int timeoutMs, int round);
    void rememberAbandoned(quint32 requestId);

    Options options_;
    QTcpSocket socket_;
    QTimer connectTimer_;
    QTimer renewTimer_;
    QTimer deferTimer_;
    std::vector<std::function<void()>> deferred_;
    UaTransportReader reader_;
    State state_ = State::Disconnected;
    StatusCode lastStatus_ = Status::Good;
    QString lastError_;
    QString endpointUrl_;
    TransportLimits serverLimits_;
    quint32 channelId_ = 0;
    quint32 tokenId_ = 0;
    quint32 revisedLifetimeMs_ = 0;
    int renewals_ = 0;
    bool renewing_ = false;
    NodeId authToken_;
    quint32 sequence_ = 0;
    quint32 lastRequestId_ = 0;
    quint32 lastPublicId_ = 0;
    std::map<quint32, Pending> pending_;
    QList<quint32> abandoned_;
    QElapsedTimer monotonic_;
    qint64 receivedNs_ = 0; // when the bytes being handled were read from the socket
    qint64 lastWireNs_ = 0;
};

} // namespace velmont::opcua

Q_DECLARE_METATYPE(velmont::opcua::ReadReply)
Q_DECLARE_METATYPE(velmont::opcua::WriteReply)
Q_DECLARE_METATYPE(velmont::opcua::BrowseReply)
