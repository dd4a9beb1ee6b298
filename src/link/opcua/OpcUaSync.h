#pragma once

#include "link/opcua/OpcUaClient.h"

namespace velmont {
class Pacer;
}

namespace velmont::opcua {

// One WORD item read for a caller that must have it before going on.
struct WordRead {
    qint16 value = 0;
    StatusCode quality = Status::BadNoCommunication; // the value's own status from the server
    StatusCode result = Status::BadNoCommunication;  // the request's: service result or why it failed
};

// Waits on the client through the pacer, so events keep being served while a request is out.
// Each call gives up after its time-out with BadTimeout and leaves nothing pending behind.
class OpcUaSync {
public:
    OpcUaSync(OpcUaClient& client, const Pacer& pacer) : client_(client), pacer_(pacer) {}

    StatusCode connectToEndpoint(const QString& url, double seconds);
    ReadReply read(const QList<NodeId>& nodes, double seconds);
    WordRead readWord(const NodeId& node, double seconds);
    // The write's status: the service result when that is Bad, otherwise the item's own result.
    StatusCode write(const NodeId& node, const Variant& value, double seconds);
    BrowseReply browse(const NodeId& node, double seconds);
    void disconnect(double seconds);

private:
    OpcUaClient& client_;
    const Pacer& pacer_;
};

} // namespace velmont::opcua
