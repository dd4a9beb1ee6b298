#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <memory>
#include <variant>

namespace velmont::opcua {

// A status code as the server sends it; the top two bits carry the severity.
using StatusCode = quint32;

namespace Status {
inline constexpr StatusCode Good = 0x00000000;
inline constexpr StatusCode BadUnexpectedError = 0x80010000;
inline constexpr StatusCode BadInternalError = 0x80020000;
inline constexpr StatusCode BadCommunicationError = 0x80050000;
inline constexpr StatusCode BadEncodingError = 0x80060000;
inline constexpr StatusCode BadDecodingError = 0x80070000;
inline constexpr StatusCode BadEncodingLimitsExceeded = 0x80080000;
inline constexpr StatusCode BadUnknownResponse = 0x80090000;
inline constexpr StatusCode BadTimeout = 0x800A0000;
inline constexpr StatusCode BadServiceUnsupported = 0x800B0000;
inline constexpr StatusCode BadShutdown = 0x800C0000;
inline constexpr StatusCode BadServerNotConnected = 0x800D0000;
inline constexpr StatusCode BadNothingToDo = 0x800F0000;
inline constexpr StatusCode BadTooManyOperations = 0x80100000;
inline constexpr StatusCode BadUserAccessDenied = 0x801F0000;
inline constexpr StatusCode BadIdentityTokenInvalid = 0x80200000;
inline constexpr StatusCode BadSessionIdInvalid = 0x80250000;
inline constexpr StatusCode BadSessionClosed = 0x80260000;
inline constexpr StatusCode BadRequestCancelledByClient = 0x802C0000;
inline constexpr StatusCode BadNoCommunication = 0x80310000;
inline constexpr StatusCode BadNodeIdUnknown = 0x80340000;
inline constexpr StatusCode BadNotReadable = 0x803A0000;
inline constexpr StatusCode BadNotWritable = 0x803B0000;
inline constexpr StatusCode BadOutOfRange = 0x803C0000;
inline constexpr StatusCode BadTypeMismatch = 0x80740000;
inline constexpr StatusCode BadTcpMessageTypeInvalid = 0x807E0000;
inline constexpr StatusCode BadTcpSecureChannelUnknown = 0x807F0000;
inline constexpr StatusCode BadTcpMessageTooLarge = 0x80800000;
inline constexpr StatusCode BadTcpInternalError = 0x80820000;
inline constexpr StatusCode BadTcpEndpointUrlInvalid = 0x80830000;
inline constexpr StatusCode BadRequestInterrupted = 0x80840000;
inline constexpr StatusCode BadSecureChannelClosed = 0x80860000;
inline constexpr StatusCode BadSecureChannelTokenUnknown = 0x80870000;
inline constexpr StatusCode BadSequenceNumberInvalid = 0x80880000;
inline constexpr StatusCode BadNotConnected = 0x808A0000;
inline constexpr StatusCode BadConnectionRejected = 0x80AC0000;
inline constexpr StatusCode BadConnectionClosed = 0x80AE0000;
inline constexpr StatusCode BadInvalidState = 0x80AF0000;
inline constexpr StatusCode BadRequestTooLarge = 0x80B80000;
inline constexpr StatusCode BadResponseTooLarge = 0x80B90000;
} // namespace Status

inline bool isGood(StatusCode code) {
    return (code & 0xC0000000U) == 0;
}
inline bool isBad(StatusCode code) {
    return (code & 0x80000000U) != 0;
}
// The name of the codes this program knows, or the code in hexadecimal.
QString statusName(StatusCode code);

enum class BuiltinType : quint8 {
    Null = 0,
    Boolean = 1,
    SByte = 2,
    Byte = 3,
    Int16 = 4,
    UInt16 = 5,
    Int32 = 6,
    UInt32 = 7,
    Int64 = 8,
    UInt64 = 9,
    Float = 10,
    Double = 11,
    String = 12,
    DateTime = 13,
    Guid = 14,
    ByteString = 15,
    XmlElement = 16,
    NodeId = 17,
    ExpandedNodeId = 18,
    StatusCode = 19,
    QualifiedName = 20,
    LocalizedText = 21,
    ExtensionObject = 22,
    DataValue = 23,
    Variant = 24,
    DiagnosticInfo = 25,
};

struct NodeId {
    enum class Kind : quint8 { Numeric, String, Guid, Opaque };
    quint16 namespaceIndex = 0;
    Kind kind = Kind::Numeric;
    quint32 numeric = 0;
    QString text;     // Kind::String
    QUuid guid;       // Kind::Guid
    QByteArray bytes; // Kind::Opaque

    static NodeId numericId(quint16 ns, quint32 id) {
        NodeId n;
        n.namespaceIndex = ns;
        n.numeric = id;
        return n;
    }
    static NodeId stringId(quint16 ns, const QString& s) {
        NodeId n;
        n.namespaceIndex = ns;
        n.kind = Kind::String;
        n.text = s;
        return n;
    }
    static NodeId guidId(quint16 ns, const QUuid& g) {
        NodeId n;
        n.namespaceIndex = ns;
        n.kind = Kind::Guid;
        n.guid = g;
        return n;
    }
    static NodeId opaqueId(quint16 ns, const QByteArray& b) {
        NodeId n;
        n.namespaceIndex = ns;
        n.kind = Kind::Opaque;
        n.bytes = b;
        return n;
    }
    // The text form "ns=1;s=Channel1.Device1.P09.41@WORD", "i=85", "ns=2;g=...", "ns=3;b=base64".
    static NodeId parse(const QString& text, bool* ok = nullptr);
    QString toString() const;
    bool isNull() const { return namespaceIndex == 0 && kind == Kind::Numeric && numeric == 0; }
    bool operator==(const NodeId& o) const;
};

struct ExpandedNodeId {
    NodeId nodeId;
    QString namespaceUri; // null when absent
    quint32 serverIndex = 0;
    bool operator==(const ExpandedNodeId& o) const {
        return nodeId == o.nodeId && namespaceUri == o.namespaceUri && serverIndex == o.serverIndex;
    }
};

struct QualifiedName {
    quint16 namespaceIndex = 0;
    QString name;
    bool operator==(const QualifiedName&) const = default;
};

struct LocalizedText {
    QString locale; // null when absent
    QString text;   // null when absent
    bool operator==(const LocalizedText&) const = default;
};

// The body stays encoded: this program decodes the few structures it needs by their type.
struct ExtensionObject {
    enum class Encoding : quint8 { None = 0, Binary = 1, Xml = 2 };
    NodeId typeId;
    Encoding encoding = Encoding::None;
    QByteArray body;
};

struct Variant;
struct DataValue;

// One element of a variant; which alternative is used follows the variant's type: integers of
// every width and StatusCode are held widened, Float and Double as double, DateTime as its ticks.
using Scalar = std::variant<std::monostate, bool, qint64, quint64, double, QString, QByteArray, QUuid, NodeId,
                            ExpandedNodeId, QualifiedName, LocalizedText, ExtensionObject,
                            std::shared_ptr<const Variant>, std::shared_ptr<const DataValue>>;

struct Variant {
    BuiltinType type = BuiltinType::Null;
    bool isArray = false;
    QList<Scalar> values;     // one for a scalar, any number for an array
    QList<qint32> dimensions; // only for multi-dimensional arrays

    static Variant word(quint16 value);
    // A signed register value sent as the 16-bit pattern the drive's WORD items hold.
    static Variant signedWord(qint16 value) { return word(static_cast<quint16>(value)); }
    static Variant int32(qint32 value);
    static Variant string(const QString& value);

    bool isNull() const { return type == BuiltinType::Null; }
    // The scalar as a signed 16-bit register value; false when it is no integer of 16 bits or less.
    bool toSignedWord(qint16* out) const;
    // Any integer scalar widened; false for other types and arrays.
    bool toInt64(qint64* out) const;
    QString toDisplayString() const;
};

struct DataValue {
    static constexpr quint8 HasValue = 0x01;
    static constexpr quint8 HasStatus = 0x02;
    static constexpr quint8 HasSourceTimestamp = 0x04;
    static constexpr quint8 HasServerTimestamp = 0x08;
    static constexpr quint8 HasSourcePicoseconds = 0x10;
    static constexpr quint8 HasServerPicoseconds = 0x20;

    quint8 mask = 0;
    Variant value;
    StatusCode status = Status::Good; // Good when the mask leaves it out
    qint64 sourceTimestamp = 0;
    qint64 serverTimestamp = 0;
    quint16 sourcePicoseconds = 0;
    quint16 serverPicoseconds = 0;
};

struct ReferenceDescription {
    NodeId referenceTypeId;
    bool isForward = true;
    ExpandedNodeId nodeId;
    QualifiedName browseName;
    LocalizedText displayName;
    qint32 nodeClass = 0;
    ExpandedNodeId typeDefinition;
};

struct BrowseResult {
    StatusCode status = Status::Good;
    QByteArray continuationPoint;
    QList<ReferenceDescription> references;
};

namespace NodeClass {
inline constexpr qint32 Object = 1;
inline constexpr qint32 Variable = 2;
} // namespace NodeClass

// Well-known nodes of namespace 0.
namespace Nodes {
inline constexpr quint32 ObjectsFolder = 85;
inline constexpr quint32 HierarchicalReferences = 33;
inline constexpr quint32 Organizes = 35;
inline constexpr quint32 HasComponent = 47;
} // namespace Nodes

} // namespace velmont::opcua
