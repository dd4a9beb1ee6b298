/*
 * Builds server-side OPC UA binary messages with UaWriter. frame() wraps a body in a three-letter
 * type, a chunk flag and a total length. The body helpers write a response header and then each
 * service's fields. openResponse and messageChunks place bodies into secure-channel frames through
 * frameOpen and frameSymmetric. wordValue and folderReference supply the values that read and
 * browse bodies carry. Fields are written strictly in encoding order, so skipping or reordering
 * one shifts everything after it.
 */
#pragma once

// What a server puts on the wire, built with the program's own writer, for tests that need valid
// answers to take apart or to mutate.
#include "link/opcua/UaMessages.h"

#include <QList>

namespace velmont::opcua::test {

// Every response body opens with this header: the response's binary encoding id in namespace 0, a
// timestamp, the request handle echoed back and the result, then no diagnostics, a null string
// table and an empty additional header. A service fault is this header alone with a bad result.
inline void responseHeader(UaWriter& w, quint32 encodingId, quint32 handle,
                           StatusCode result = Status::Good) {
    w.nodeId(NodeId::numericId(0, encodingId));
    w.dateTime(currentDateTime());
    w.uint32(handle);
    w.statusCode(result);
    w.byte(0);     // no diagnostics
    w.nullArray(); // string table
    w.extensionObject({});
}

// Only the first three characters of type are used; the next byte is the chunk flag. The length
// counts the 8-byte header too, so a 20-byte body gives 28.
inline QByteArray frame(const char type[4], char chunk, const QByteArray& body) {
    UaWriter w;
    w.raw(QByteArrayView(type, 3));
    w.byte(static_cast<quint8>(chunk));
    w.uint32(static_cast<quint32>(body.size() + 8));
    w.raw(body);
    return w.bytes();
}

inline QByteArray acknowledge(quint32 receive = 65536, quint32 send = 65536, quint32 maxMessage = 0,
                              quint32 chunks = 0) {
    UaWriter w;
    // Protocol version 0 comes first, then the buffer sizes; a max message size and chunk count of
    // 0 mean no limit under UA TCP.
    w.uint32(0);
    w.uint32(receive);
    w.uint32(send);
    w.uint32(maxMessage);
    w.uint32(chunks);
    return frame("ACK", 'F', w.bytes());
}

inline QByteArray errorMessage(StatusCode status, const QString& reason) {
    UaWriter w;
    w.statusCode(status);
    w.string(reason);
    return frame("ERR", 'F', w.bytes());
}

inline QByteArray openResponse(quint32 channel, quint32 token, quint32 sequence, quint32 requestId,
                               quint32 lifetime) {
    UaWriter body;
    responseHeader(body, Encoding::OpenSecureChannelResponse, requestId);
    // Server protocol version 0, then the security token: channel id, token id, creation time and
    // lifetime in ms, followed by an empty server nonce.
    body.uint32(0);
    body.uint32(channel);
    body.uint32(token);
    body.dateTime(currentDateTime());
    body.uint32(lifetime);
    body.byteString(QByteArray("", 0));
    return frameOpen(channel, sequence, requestId, body.bytes());
}

// A message body cut into chunks of at most chunkBody bytes: 'C' chunks, then the final 'F'.
inline QByteArray messageChunks(quint32 channel, quint32 token, quint32* sequence, quint32 requestId,
                                const QByteArray& body, int chunkBody = 1 << 20) {
    QByteArray out;
    // The at == 0 test makes an empty body still yield one final chunk. Take 2500 bytes with
    // chunkBody 1000: the chunks at 0 and 1000 are 'C' (1000 and 2000 are below 2500), and the
    // chunk at 2000 is 'F' (3000 >= 2500). Each chunk takes the next sequence number, leaving
    // *sequence one past the last used.
    for (qsizetype at = 0; at < body.size() || at == 0; at += chunkBody) {
        const bool last = at + chunkBody >= body.size();
        QByteArray f =
            frameSymmetric("MSG", channel, token, (*sequence)++, requestId, body.mid(at, chunkBody));
        // Byte 3 is the chunk flag in the frame layout that frame() builds.
        f[3] = last ? 'F' : 'C';
        out += f;
        if (last) {
            break;
        }
    }
    return out;
}

// Writes a session id, a 32-byte opaque token, a 60000 ms timeout, a 32-byte nonce and an empty
// certificate. It then writes one endpoint with security None and two user token policies,
// "username" with token type 1 and the given anonymous id with type 0, so tests can vary the id
// the client must pick.
inline QByteArray createSessionBody(quint32 handle, const QString& anonymousPolicy) {
    UaWriter w;
    responseHeader(w, Encoding::CreateSessionResponse, handle);
    w.nodeId(NodeId::numericId(1, 7001));
    w.nodeId(NodeId::opaqueId(1, QByteArray(32, 'k')));
    w.doubleValue(60000);
    w.byteString(QByteArray(32, 'n'));
    w.byteString(QByteArray());
    w.int32(1); // one endpoint
    w.string(QStringLiteral("opc.tcp://127.0.0.1:4840"));
    w.string(QStringLiteral("urn:test")); // application description
    w.string(QStringLiteral("urn:test:product"));
    w.localizedText({QStringLiteral("en"), QStringLiteral("Test")});
    w.int32(0);
    w.string(QString());
    w.string(QString());
    w.stringArray({QStringLiteral("opc.tcp://127.0.0.1:4840")});
    w.byteString(QByteArray());
    w.int32(1); // security mode None
    w.string(QLatin1String(kSecurityPolicyNone));
    w.int32(2); // user token policies
    w.string(QStringLiteral("username"));
    w.int32(1);
    w.string(QString());
    w.string(QString());
    w.string(QString());
    w.string(anonymousPolicy);
    w.int32(0);
    w.string(QString());
    w.string(QString());
    w.string(QString());
    w.string(QStringLiteral("http://opcfoundation.org/UA-Profile/Transport/uatcp-uasc-uabinary"));
    // Security level 0, no software certificates, an empty signature and a maximum request size of
    // 0 close the response.
    w.byte(0);
    w.nullArray(); // software certificates
    w.string(QString());
    w.byteString(QByteArray());
    w.uint32(0);
    return w.bytes();
}

inline QByteArray activateSessionBody(quint32 handle) {
    UaWriter w;
    responseHeader(w, Encoding::ActivateSessionResponse, handle);
    // The server nonce, then an empty results array and null diagnostics.
    w.byteString(QByteArray(32, 'm'));
    w.int32(0);
    w.nullArray();
    return w.bytes();
}

inline QByteArray readResponseBody(quint32 handle, const QList<DataValue>& values) {
    UaWriter w;
    responseHeader(w, Encoding::ReadResponse, handle);
    // An int32 count precedes the values; the trailing null array stands for the diagnostic infos.
    w.int32(static_cast<qint32>(values.size()));
    for (const DataValue& d : values) {
        w.dataValue(d);
    }
    w.nullArray();
    return w.bytes();
}

inline QByteArray writeResponseBody(quint32 handle, const QList<StatusCode>& results) {
    UaWriter w;
    responseHeader(w, Encoding::WriteResponse, handle);
    w.int32(static_cast<qint32>(results.size()));
    for (StatusCode s : results) {
        w.statusCode(s);
    }
    w.nullArray();
    return w.bytes();
}

inline QByteArray browseResponseBody(quint32 handle, const QList<ReferenceDescription>& refs,
                                     const QByteArray& continuation = {}) {
    UaWriter w;
    responseHeader(w, Encoding::BrowseResponse, handle);
    // There is always exactly one browse result with Good status; a non-empty continuation point
    // tells the client that more references follow.
    w.int32(1);
    w.statusCode(Status::Good);
    w.byteString(continuation);
    w.int32(static_cast<qint32>(refs.size()));
    for (const ReferenceDescription& r : refs) {
        w.nodeId(r.referenceTypeId);
        w.boolean(r.isForward);
        w.expandedNodeId(r.nodeId);
        w.qualifiedName(r.browseName);
        w.localizedText(r.displayName);
        w.int32(r.nodeClass);
        w.expandedNodeId(r.typeDefinition);
    }
    w.nullArray();
    return w.bytes();
}

inline QByteArray serviceFaultBody(quint32 handle, StatusCode result) {
    UaWriter w;
    responseHeader(w, Encoding::ServiceFault, handle, result);
    return w.bytes();
}

// Both timestamps share one moment. The status field is flagged and written only when it is not
// Good, since an absent status decodes as Good.
inline DataValue wordValue(quint16 v, StatusCode status = Status::Good) {
    DataValue d;
    d.mask = DataValue::HasValue | DataValue::HasSourceTimestamp | DataValue::HasServerTimestamp;
    d.value = Variant::word(v);
    d.sourceTimestamp = currentDateTime();
    d.serverTimestamp = d.sourceTimestamp;
    if (status != Status::Good) {
        d.mask |= DataValue::HasStatus;
        d.status = status;
    }
    return d;
}

// An Organizes reference to an Object with a string id in namespace 1, whose browse name and
// display name are both the given name.
inline ReferenceDescription folderReference(const QString& id, const QString& name) {
    ReferenceDescription r;
    r.referenceTypeId = NodeId::numericId(0, Nodes::Organizes);
    r.nodeId.nodeId = NodeId::stringId(1, id);
    r.browseName = {1, name};
    r.displayName = {QString(), name};
    r.nodeClass = NodeClass::Object;
    r.typeDefinition.nodeId = NodeId::numericId(0, 61);
    return r;
}

} // namespace velmont::opcua::test
