/*
 * Turns the asynchronous OpcUaClient into blocking calls. Each request starts with a callback that
 * stores its reply in a shared slot, and the pacer waits until the slot is filled or the time is
 * up. The caller's seconds become the client's own time-out, while the pacer waits one second
 * longer; only if that backstop runs out is the request cancelled and a BadTimeout reply built
 * here. Connecting instead watches the connected and disconnected signals for the length of the
 * call.
 */
#include "link/opcua/OpcUaSync.h"

#include "app/Pacer.h"

namespace velmont::opcua {

namespace {

// Never below 1 ms: 0.0004 s truncates to 0 and is raised to 1, while 2.5 s gives 2500.
int toMs(double seconds) {
    return qMax(1, static_cast<int>(seconds * 1000.0));
}
// The client's own time-out ends the request; the pacer's wait is only the backstop.
constexpr double kBackstopSeconds = 1.0;

template <typename Reply, typename Start>
Reply waitFor(OpcUaClient& client, const Pacer& pacer, double seconds, Start start) {
    // Shared, so the callback held by the client keeps the slot alive by itself.
    auto outcome = std::make_shared<std::optional<Reply>>();
    const quint32 id = start([outcome](const Reply& r) { *outcome = r; });
    // With seconds 2 the client times out at 2000 ms and fills the slot with its own status well
    // before the pacer's 3 s run out.
    if (!pacer.waitUntil([outcome] { return outcome->has_value(); }, seconds + kBackstopSeconds)) {
        client.cancel(id);
        Reply timedOut;
        timedOut.id = id;
        timedOut.result = Status::BadTimeout;
        timedOut.error = QStringLiteral("no answer within %1 s").arg(seconds);
        return timedOut;
    }
    return **outcome;
}

} // namespace

StatusCode OpcUaSync::connectToEndpoint(const QString& url, double seconds) {
    bool ended = false;
    StatusCode status = Status::BadTimeout;
    // The lambdas capture locals by reference, so both connections are removed before returning;
    // otherwise a later signal would write into a finished stack frame.
    const QMetaObject::Connection up = QObject::connect(&client_, &OpcUaClient::connected, [&] {
        ended = true;
        status = Status::Good;
    });
    const QMetaObject::Connection down =
        QObject::connect(&client_, &OpcUaClient::disconnected, [&](StatusCode s, const QString&) {
            ended = true;
            status = s;
        });
    client_.connectToEndpoint(url);
    if (!pacer_.waitUntil([&] { return ended; }, seconds) &&
        client_.state() != OpcUaClient::State::Connected) {
        client_.disconnectFromServer();
        status = Status::BadTimeout;
    }
    QObject::disconnect(up);
    QObject::disconnect(down);
    return status;
}

ReadReply OpcUaSync::read(const QList<NodeId>& nodes, double seconds) {
    return waitFor<ReadReply>(client_, pacer_, seconds,
                              [&](auto done) { return client_.read(nodes, std::move(done), toMs(seconds)); });
}

WordRead OpcUaSync::readWord(const NodeId& node, double seconds) {
    const ReadReply reply = read({node}, seconds);
    WordRead out;
    out.result = reply.result;
    // A Good result with no values leaves quality at its BadNoCommunication default.
    if (isBad(reply.result) || reply.values.isEmpty()) {
        return out;
    }
    const DataValue& d = reply.values.first();
    out.quality = d.status;
    if (!isBad(d.status) && !d.value.toSignedWord(&out.value)) {
        out.quality = Status::BadTypeMismatch;
    }
    return out;
}

StatusCode OpcUaSync::write(const NodeId& node, const Variant& value, double seconds) {
    const WriteReply reply = waitFor<WriteReply>(client_, pacer_, seconds, [&](auto done) {
        return client_.write(node, value, std::move(done), toMs(seconds));
    });
    // A Good service result without item results is reported as BadUnknownResponse.
    if (isBad(reply.result) || reply.results.isEmpty()) {
        return isBad(reply.result) ? reply.result : Status::BadUnknownResponse;
    }
    return reply.results.first();
}

BrowseReply OpcUaSync::browse(const NodeId& node, double seconds) {
    return waitFor<BrowseReply>(client_, pacer_, seconds, [&](auto done) {
        return client_.browse(node, std::move(done), toMs(seconds));
    });
}

void OpcUaSync::disconnect(double seconds) {
    if (client_.state() == OpcUaClient::State::Disconnected) {
        return;
    }
    client_.disconnectFromServer();
    pacer_.waitUntil([this] { return client_.state() == OpcUaClient::State::Disconnected; }, seconds);
}

} // namespace velmont::opcua
