/*
 * Connects to an OPC UA server, browses its Objects folder for channels and each channel for
 * devices, and returns "channel.device" names. At both levels it ignores folders in namespace 0
 * and folders on other servers. Channels starting with "_" are always skipped, but devices
 * starting with "_" are skipped only when omitSystemGroups is set. Every return after a successful
 * connect disconnects first, and devices is filled only when the whole listing succeeds.
 */
#include "link/OpcDevices.h"

#include "app/Pacer.h"
#include "link/opcua/OpcUaClient.h"
#include "link/opcua/OpcUaSync.h"

namespace velmont {

using namespace opcua;

namespace {

// Time allowed for each browse: the root one and one per channel.
constexpr double kBrowseSeconds = 3.0;

// The folders of a browse answer that belong to the server's own address space (namespace 0 is
// the standard's: the Server object and the like).
QList<ReferenceDescription> folders(const BrowseReply& reply) {
    QList<ReferenceDescription> found;
    for (const ReferenceDescription& r : reply.browse.references) {
        // serverIndex 0 keeps only references on this server; namespace 0 holds the standard's own
        // nodes.
        if (r.nodeClass == NodeClass::Object && r.nodeId.serverIndex == 0 &&
            r.nodeId.nodeId.namespaceIndex != 0) {
            found.append(r);
        }
    }
    return found;
}

// Prefers the given reason and falls back to the status name; Bad codes have the top bit set, so
// the returned qint32 is negative.
qint32 failure(StatusCode code, const QString& why, QString* error) {
    *error = why.isEmpty() ? statusName(code) : why;
    return static_cast<qint32>(code);
}

} // namespace

qint32 GetDevices(const QString& server, const QString& endpointUrl, QStringList* devices, QString* error,
                  bool omitSystemGroups, const Pacer& pacer, double connectSeconds) {
    devices->clear();
    error->clear();
    if (server.isEmpty()) {
        *error = QStringLiteral("Invalid Parameter 'OPCServer' cannot be zero-length");
        return -1;
    }
    // A blank endpoint fails before any connection, with BadTcpEndpointUrlInvalid and a message
    // naming the server.
    if (endpointUrl.trimmed().isEmpty()) {
        return failure(Status::BadTcpEndpointUrlInvalid,
                       QStringLiteral("The OPC server %1 has no address in this installation").arg(server),
                       error);
    }
    OpcUaClient client;
    OpcUaSync sync(client, pacer);
    const StatusCode connected = sync.connectToEndpoint(endpointUrl.trimmed(), connectSeconds);
    if (isBad(connected)) {
        return failure(connected, client.lastError(), error);
    }
    const BrowseReply root = sync.browse(NodeId::numericId(0, Nodes::ObjectsFolder), kBrowseSeconds);
    if (isBad(root.result)) {
        sync.disconnect(1.0);
        return failure(root.result, root.error, error);
    }
    QList<ReferenceDescription> channels;
    for (const ReferenceDescription& r : folders(root)) {
        if (!r.browseName.name.startsWith(QLatin1Char('_'))) {
            channels.append(r);
        }
    }
    if (channels.isEmpty()) {
        sync.disconnect(1.0);
        *error = QStringLiteral("No Channels Defined");
        return -1;
    }
    QStringList found;
    for (const ReferenceDescription& channel : channels) {
        const BrowseReply inside = sync.browse(channel.nodeId.nodeId, kBrowseSeconds);
        // One failing channel browse aborts the whole listing; devices stays empty from the clear
        // above.
        if (isBad(inside.result)) {
            sync.disconnect(1.0);
            return failure(inside.result, inside.error, error);
        }
        for (const ReferenceDescription& device : folders(inside)) {
            if (omitSystemGroups && device.browseName.name.startsWith(QLatin1Char('_'))) {
                continue;
            }
            found.append(channel.browseName.name + QLatin1Char('.') + device.browseName.name);
        }
    }
    sync.disconnect(1.0);
    *devices = found;
    return 0;
}

} // namespace velmont
