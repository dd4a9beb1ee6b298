/*
 * Encodes and decodes the OPC UA binary format. UaReader walks a byte buffer with a moving
 * position and keeps a sticky status: the first failure records a status and an error naming the
 * byte offset, and from then on need() refuses every read, so each later call returns zero or
 * empty without moving and a caller can decode a whole structure and check ok() once. Lengths are
 * checked against DecodeLimits and the bytes left before anything is copied or reserved, and
 * nesting is bounded by maxDepth through a depth counter. UaWriter appends the same layouts, so
 * every field order must match between the two halves.
 */
#include "link/opcua/UaBinary.h"

#include <QDateTime>
#include <QtEndian>
#include <array>
#include <cstring>

namespace velmont::opcua {

namespace {

// The variant mask keeps the built-in type id in its low six bits, with 0x80 for an array and 0x40
// for array dimensions; a NodeId encoding byte uses 0x80 and 0x40 to announce an expanded id's
// namespace URI and server index.
constexpr quint8 kVariantArray = 0x80;
constexpr quint8 kVariantDimensions = 0x40;
constexpr quint8 kExpandedUri = 0x80;
constexpr quint8 kExpandedServer = 0x40;

// Built-in type ids the decoder accepts in a variant; 0 is the null variant and is handled on its
// own.
bool knownType(quint8 id) {
    return id >= 1 && id <= 25;
}

} // namespace

// Only the first failure is kept, so the error points at where decoding first went wrong, for
// example "message ends early (4 bytes wanted) at byte 10".
void UaReader::fail(StatusCode status, const QString& why) {
    if (status_ == Status::Good) {
        status_ = status;
        error_ = QStringLiteral("%1 at byte %2").arg(why).arg(pos_);
    }
}

// Called after a complete structure: leftover bytes mean the layout did not match, even though
// each field decoded.
bool UaReader::expectEnd() {
    if (ok() && !atEnd()) {
        fail(Status::BadDecodingError, QStringLiteral("%1 unexpected bytes at the end").arg(remaining()));
    }
    return ok();
}

// Refuses once failed, so no read after a failure moves the position; a negative count is treated
// as a short message.
bool UaReader::need(qsizetype count) {
    if (!ok()) {
        return false;
    }
    if (count < 0 || remaining() < count) {
        fail(Status::BadDecodingError, QStringLiteral("message ends early (%1 bytes wanted)").arg(count));
        return false;
    }
    return true;
}

// Any non-zero byte reads as true.
bool UaReader::boolean() {
    const quint8 v = byte();
    return v != 0;
}

quint8 UaReader::byte() {
    if (!need(1)) {
        return 0;
    }
    return static_cast<quint8>(data_[pos_++]);
}

quint16 UaReader::uint16() {
    if (!need(2)) {
        return 0;
    }
    const quint16 v = qFromLittleEndian<quint16>(data_.data() + pos_);
    pos_ += 2;
    return v;
}

quint32 UaReader::uint32() {
    if (!need(4)) {
        return 0;
    }
    const quint32 v = qFromLittleEndian<quint32>(data_.data() + pos_);
    pos_ += 4;
    return v;
}

quint64 UaReader::uint64() {
    if (!need(8)) {
        return 0;
    }
    const quint64 v = qFromLittleEndian<quint64>(data_.data() + pos_);
    pos_ += 8;
    return v;
}

// The bits are copied rather than converted, so the float has exactly the pattern sent; a failed
// read gives 0 bits, which is 0.0.
float UaReader::floatValue() {
    const quint32 bits = uint32();
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double UaReader::doubleValue() {
    const quint64 bits = uint64();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Reads an int32 length: -1 marks a null value and is returned as is, anything below that is a
// decoding error, anything above limit exceeds the encoding limits, and anything beyond the bytes
// left cannot fit in this message. With limit 65535, a length of 70000 fails with
// BadEncodingLimitsExceeded before any memory is taken for it. Every failure returns -1, so
// callers treat it like null and then find ok() false.
qint32 UaReader::length(qint32 limit, const char* what) {
    const qint32 n = int32();
    if (!ok()) {
        return -1;
    }
    if (n < -1) {
        fail(Status::BadDecodingError,
             QStringLiteral("negative %1 length %2").arg(QLatin1String(what)).arg(n));
        return -1;
    }
    if (n > limit) {
        fail(Status::BadEncodingLimitsExceeded,
             QStringLiteral("%1 length %2 above the limit %3").arg(QLatin1String(what)).arg(n).arg(limit));
        return -1;
    }
    if (n > remaining()) {
        fail(Status::BadDecodingError,
             QStringLiteral("%1 length %2 beyond the message").arg(QLatin1String(what)).arg(n));
        return -1;
    }
    return n;
}

// A null length gives a null QString but a zero length a non-null empty one, keeping the two apart
// so the writer can send them back as -1 and 0.
QString UaReader::string() {
    const qint32 n = length(limits_.maxStringLength, "string");
    if (n < 0) {
        return {};
    }
    if (n == 0) {
        return QString(QLatin1String(""));
    }
    QString s = QString::fromUtf8(data_.data() + pos_, n);
    pos_ += n;
    return s;
}

// Keeps null and empty apart in the same way as string().
QByteArray UaReader::byteString() {
    const qint32 n = length(limits_.maxStringLength, "byte string");
    if (n < 0) {
        return {};
    }
    if (n == 0) {
        return QByteArray("", 0);
    }
    return rawBytes(n);
}

QByteArray UaReader::rawBytes(qsizetype count) {
    if (!need(count)) {
        return {};
    }
    QByteArray b(data_.data() + pos_, count);
    pos_ += count;
    return b;
}

// The first three fields are little-endian and the last eight bytes are taken in the order sent;
// if an earlier field failed, need(8) fails too and a null QUuid comes back.
QUuid UaReader::guid() {
    const quint32 d1 = uint32();
    const quint16 d2 = uint16();
    const quint16 d3 = uint16();
    if (!need(8)) {
        return {};
    }
    std::array<uchar, 8> d4{};
    std::memcpy(d4.data(), data_.data() + pos_, 8);
    pos_ += 8;
    return QUuid(d1, d2, d3, d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]);
}

// Encoding 0 carries only a one-byte id in namespace 0, 1 a one-byte namespace and a two-byte id,
// 2 a two-byte namespace and a four-byte id; 3, 4 and 5 carry string, guid and opaque ids after a
// two-byte namespace. Any failure inside gives back an empty NodeId.
NodeId UaReader::nodeIdBody(quint8 encoding) {
    NodeId n;
    switch (encoding) {
    case 0:
        n.numeric = byte();
        break;
    case 1:
        n.namespaceIndex = byte();
        n.numeric = uint16();
        break;
    case 2:
        n.namespaceIndex = uint16();
        n.numeric = uint32();
        break;
    case 3:
        n.namespaceIndex = uint16();
        n.kind = NodeId::Kind::String;
        n.text = string();
        break;
    case 4:
        n.namespaceIndex = uint16();
        n.kind = NodeId::Kind::Guid;
        n.guid = guid();
        break;
    case 5:
        n.namespaceIndex = uint16();
        n.kind = NodeId::Kind::Opaque;
        n.bytes = byteString();
        break;
    default:
        fail(Status::BadDecodingError,
             QStringLiteral("unknown NodeId encoding 0x%1").arg(encoding, 2, 16, QLatin1Char('0')));
        return {};
    }
    return ok() ? n : NodeId{};
}

NodeId UaReader::nodeId() {
    const quint8 encoding = byte();
    if (!ok()) {
        return {};
    }
    // A plain NodeId may not set the bits that announce a URI or server index, since nothing here
    // would read them.
    if ((encoding & (kExpandedUri | kExpandedServer)) != 0) {
        fail(Status::BadDecodingError, QStringLiteral("expanded flags in a plain NodeId"));
        return {};
    }
    return nodeIdBody(encoding);
}

ExpandedNodeId UaReader::expandedNodeId() {
    const quint8 encoding = byte();
    if (!ok()) {
        return {};
    }
    ExpandedNodeId e;
    // The low six bits choose the body; the URI and then the server index follow it, in the same
    // order the writer puts them.
    e.nodeId = nodeIdBody(encoding & 0x3F);
    if ((encoding & kExpandedUri) != 0) {
        e.namespaceUri = string();
    }
    if ((encoding & kExpandedServer) != 0) {
        e.serverIndex = uint32();
    }
    return ok() ? e : ExpandedNodeId{};
}

QualifiedName UaReader::qualifiedName() {
    QualifiedName q;
    q.namespaceIndex = uint16();
    q.name = string();
    return q;
}

// Bit 0x01 announces a locale and 0x02 a text; a field whose bit is clear stays a null string.
LocalizedText UaReader::localizedText() {
    const quint8 mask = byte();
    LocalizedText t;
    if ((mask & ~0x03) != 0) {
        fail(Status::BadDecodingError, QStringLiteral("unknown LocalizedText mask bits"));
        return t;
    }
    if ((mask & 0x01) != 0) {
        t.locale = string();
    }
    if ((mask & 0x02) != 0) {
        t.text = string();
    }
    return t;
}

// Encoding 0 has no body; 1 and 2 have a length-prefixed body kept as raw bytes and not decoded
// further. A null or zero length leaves the body empty.
ExtensionObject UaReader::extensionObject() {
    ExtensionObject x;
    x.typeId = nodeId();
    const quint8 encoding = byte();
    if (!ok()) {
        return {};
    }
    if (encoding > 2) {
        fail(Status::BadDecodingError, QStringLiteral("unknown ExtensionObject encoding %1").arg(encoding));
        return {};
    }
    x.encoding = static_cast<ExtensionObject::Encoding>(encoding);
    if (encoding != 0) {
        const qint32 n = length(limits_.maxStringLength, "extension object body");
        if (n > 0) {
            x.body = rawBytes(n);
        }
    }
    return x;
}

void UaReader::skipDiagnosticInfo() {
    skipDiagnosticInfoAt(0);
}

// A DiagnosticInfo is read only to be skipped: bits 0x01 to 0x08 each announce an int32, 0x10 a
// string, 0x20 a status code, and 0x40 an inner DiagnosticInfo, read by recursion one level deeper
// until maxDepth is passed.
void UaReader::skipDiagnosticInfoAt(int depth) {
    if (depth > limits_.maxDepth) {
        fail(Status::BadEncodingLimitsExceeded, QStringLiteral("diagnostic info nested too deeply"));
        return;
    }
    const quint8 mask = byte();
    if ((mask & 0x80) != 0) {
        fail(Status::BadDecodingError, QStringLiteral("unknown DiagnosticInfo mask bits"));
        return;
    }
    for (quint8 bit : {0x01, 0x02, 0x04, 0x08}) {
        if ((mask & bit) != 0) {
            int32();
        }
    }
    if ((mask & 0x10) != 0) {
        string();
    }
    if ((mask & 0x20) != 0) {
        statusCode();
    }
    // Checking ok() first keeps the recursion from going on after this level has failed.
    if ((mask & 0x40) != 0 && ok()) {
        skipDiagnosticInfoAt(depth + 1);
    }
}

// A null array and a failed length both become 0, so loops over the result simply do not run.
qint32 UaReader::arrayLength() {
    const qint32 n = length(limits_.maxArrayLength, "array");
    return n < 0 ? 0 : n;
}

QList<QString> UaReader::stringArray() {
    QList<QString> list;
    const qint32 n = arrayLength();
    for (qint32 i = 0; i < n && ok(); ++i) {
        list.append(string());
    }
    return list;
}

QList<StatusCode> UaReader::statusCodeArray() {
    QList<StatusCode> list;
    const qint32 n = arrayLength();
    for (qint32 i = 0; i < n && ok(); ++i) {
        list.append(statusCode());
    }
    return list;
}

void UaReader::skipDiagnosticInfoArray() {
    const qint32 n = arrayLength();
    for (qint32 i = 0; i < n && ok(); ++i) {
        skipDiagnosticInfo();
    }
}

// Integer types widen to qint64 or quint64 and Float to double, so Scalar needs only one
// alternative per family; StatusCode shares UInt32's layout and DateTime shares Int64's. A nested
// DataValue or Variant is boxed in a shared_ptr and decoded one level deeper than the variant
// holding it.
Scalar UaReader::scalar(BuiltinType type) {
    switch (type) {
    case BuiltinType::Null:
        return std::monostate{};
    case BuiltinType::Boolean:
        return boolean();
    case BuiltinType::SByte:
        return qint64{sbyte()};
    case BuiltinType::Byte:
        return quint64{byte()};
    case BuiltinType::Int16:
        return qint64{int16()};
    case BuiltinType::UInt16:
        return quint64{uint16()};
    case BuiltinType::Int32:
        return qint64{int32()};
    case BuiltinType::UInt32:
    case BuiltinType::StatusCode:
        return quint64{uint32()};
    case BuiltinType::Int64:
    case BuiltinType::DateTime:
        return int64();
    case BuiltinType::UInt64:
        return uint64();
    case BuiltinType::Float:
        return double{floatValue()};
    case BuiltinType::Double:
        return doubleValue();
    case BuiltinType::String:
        return string();
    case BuiltinType::Guid:
        return guid();
    case BuiltinType::ByteString:
    case BuiltinType::XmlElement:
        return byteString();
    case BuiltinType::NodeId:
        return nodeId();
    case BuiltinType::ExpandedNodeId:
        return expandedNodeId();
    case BuiltinType::QualifiedName:
        return qualifiedName();
    case BuiltinType::LocalizedText:
        return localizedText();
    case BuiltinType::ExtensionObject:
        return extensionObject();
    case BuiltinType::DataValue:
        return std::make_shared<const DataValue>(dataValueAt(depth_ + 1));
    case BuiltinType::Variant:
        return std::make_shared<const Variant>(variantAt(depth_ + 1));
    // Decoded only to move past it; nothing of it is kept.
    case BuiltinType::DiagnosticInfo:
        skipDiagnosticInfoAt(0);
        return std::monostate{};
    }
    return std::monostate{};
}

Variant UaReader::variant() {
    return variantAt(0);
}

// depth_ holds the current variant's depth so that scalar() can pass depth_ + 1 to nested values;
// it is saved and put back on every return, because a nested call overwrites it.
Variant UaReader::variantAt(int depth) {
    Variant v;
    if (depth > limits_.maxDepth) {
        fail(Status::BadEncodingLimitsExceeded, QStringLiteral("variant nested too deeply"));
        return v;
    }
    const int savedDepth = depth_;
    depth_ = depth;
    const quint8 mask = byte();
    const quint8 typeId = mask & 0x3F;
    if (!ok()) {
        depth_ = savedDepth;
        return v;
    }
    // The checks form one chain and only the first match fails the read; a null variant with mask
    // 0 passes them all and is returned empty.
    if (typeId != 0 && !knownType(typeId)) {
        fail(Status::BadDecodingError, QStringLiteral("unknown variant type %1").arg(typeId));
    } else if (typeId == 0 && mask != 0) {
        fail(Status::BadDecodingError, QStringLiteral("null variant with array flags"));
    } else if ((mask & kVariantDimensions) != 0 && (mask & kVariantArray) == 0) {
        fail(Status::BadDecodingError, QStringLiteral("variant dimensions without an array"));
    } else if (static_cast<BuiltinType>(typeId) == BuiltinType::Variant && (mask & kVariantArray) == 0) {
        fail(Status::BadDecodingError, QStringLiteral("a variant holding a single variant"));
    }
    if (!ok() || typeId == 0) {
        depth_ = savedDepth;
        return v;
    }
    v.type = static_cast<BuiltinType>(typeId);
    if ((mask & kVariantArray) != 0) {
        v.isArray = true;
        const qint32 n = arrayLength();
        // n was checked against the bytes left and every element takes at least one byte, so the
        // reserve never exceeds the number of bytes remaining.
        v.values.reserve(n);
        for (qint32 i = 0; i < n && ok(); ++i) {
            v.values.append(scalar(v.type));
        }
        if ((mask & kVariantDimensions) != 0) {
            const qint32 d = arrayLength();
            // The product of the dimensions must equal the element count: 2 by 3 fits six
            // elements, 2 by 4 does not.
            qint64 product = 1;
            for (qint32 i = 0; i < d && ok(); ++i) {
                const qint32 dim = int32();
                if (dim < 0) {
                    fail(Status::BadDecodingError, QStringLiteral("negative array dimension"));
                }
                product *= dim;
                product = qMin<qint64>(product, qint64{1} << 32); // keeps the next product in range
                v.dimensions.append(dim);
            }
            if (ok() && product != n) {
                fail(Status::BadDecodingError, QStringLiteral("array dimensions do not match its length"));
            }
        }
    } else {
        v.values.append(scalar(v.type));
    }
    depth_ = savedDepth;
    // Any failure inside, including in a nested value, gives back an empty Variant.
    return ok() ? v : Variant{};
}

DataValue UaReader::dataValue() {
    return dataValueAt(0);
}

// Fields follow the mask in a fixed order (value, status, source timestamp and picoseconds, server
// timestamp and picoseconds) that the writer's dataValue keeps too; the two top mask bits are
// undefined and rejected.
DataValue UaReader::dataValueAt(int depth) {
    DataValue d;
    if (depth > limits_.maxDepth) {
        fail(Status::BadEncodingLimitsExceeded, QStringLiteral("data value nested too deeply"));
        return d;
    }
    d.mask = byte();
    if ((d.mask & 0xC0) != 0) {
        fail(Status::BadDecodingError, QStringLiteral("unknown DataValue mask bits"));
        return {};
    }
    if ((d.mask & DataValue::HasValue) != 0) {
        // The value counts one level deeper, so a DataValue inside a Variant inside a DataValue
        // adds to the same maxDepth chain.
        d.value = variantAt(depth + 1);
    }
    if ((d.mask & DataValue::HasStatus) != 0) {
        d.status = statusCode();
    }
    if ((d.mask & DataValue::HasSourceTimestamp) != 0) {
        d.sourceTimestamp = dateTime();
    }
    if ((d.mask & DataValue::HasSourcePicoseconds) != 0) {
        d.sourcePicoseconds = uint16();
    }
    if ((d.mask & DataValue::HasServerTimestamp) != 0) {
        d.serverTimestamp = dateTime();
    }
    if ((d.mask & DataValue::HasServerPicoseconds) != 0) {
        d.serverPicoseconds = uint16();
    }
    return ok() ? d : DataValue{};
}

// ---------------------------------------------------------------------------------------------

void UaWriter::uint16(quint16 v) {
    std::array<char, 2> b{};
    qToLittleEndian(v, b.data());
    out_.append(b.data(), 2);
}

void UaWriter::uint32(quint32 v) {
    std::array<char, 4> b{};
    qToLittleEndian(v, b.data());
    out_.append(b.data(), 4);
}

void UaWriter::uint64(quint64 v) {
    std::array<char, 8> b{};
    qToLittleEndian(v, b.data());
    out_.append(b.data(), 8);
}

void UaWriter::floatValue(float v) {
    quint32 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    uint32(bits);
}

void UaWriter::doubleValue(double v) {
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    uint64(bits);
}

// A null QString goes out as length -1 and an empty one as 0, matching how the reader keeps them
// apart; the length counts UTF-8 bytes, not characters.
void UaWriter::string(const QString& v) {
    if (v.isNull()) {
        int32(-1);
        return;
    }
    const QByteArray utf8 = v.toUtf8();
    int32(static_cast<qint32>(utf8.size()));
    out_.append(utf8);
}

void UaWriter::byteString(const QByteArray& v) {
    if (v.isNull()) {
        int32(-1);
        return;
    }
    int32(static_cast<qint32>(v.size()));
    out_.append(v);
}

void UaWriter::guid(const QUuid& v) {
    uint32(v.data1);
    uint16(v.data2);
    uint16(v.data3);
    out_.append(reinterpret_cast<const char*>(v.data4), 8);
}

// Picks the shortest numeric form that fits: namespace 2 with id 1001 becomes 0x01, 0x02, 0xE9,
// 0x03 in four bytes, while namespace 0 with id 85 needs only two. flags is ORed into the first
// byte for an expanded id.
void UaWriter::nodeIdWithFlags(const NodeId& v, quint8 flags) {
    switch (v.kind) {
    case NodeId::Kind::Numeric:
        if (v.namespaceIndex == 0 && v.numeric <= 0xFF) {
            byte(0x00 | flags);
            byte(static_cast<quint8>(v.numeric));
        } else if (v.namespaceIndex <= 0xFF && v.numeric <= 0xFFFF) {
            byte(0x01 | flags);
            byte(static_cast<quint8>(v.namespaceIndex));
            uint16(static_cast<quint16>(v.numeric));
        } else {
            byte(0x02 | flags);
            uint16(v.namespaceIndex);
            uint32(v.numeric);
        }
        break;
    case NodeId::Kind::String:
        byte(0x03 | flags);
        uint16(v.namespaceIndex);
        string(v.text);
        break;
    case NodeId::Kind::Guid:
        byte(0x04 | flags);
        uint16(v.namespaceIndex);
        guid(v.guid);
        break;
    case NodeId::Kind::Opaque:
        byte(0x05 | flags);
        uint16(v.namespaceIndex);
        byteString(v.bytes);
        break;
    }
}

void UaWriter::nodeId(const NodeId& v) {
    nodeIdWithFlags(v, 0);
}

// A server index of 0 gets no flag and is not written, so it goes out the same as no index; a null
// URI is likewise left out.
void UaWriter::expandedNodeId(const ExpandedNodeId& v) {
    quint8 flags = 0;
    if (!v.namespaceUri.isNull()) {
        flags |= kExpandedUri;
    }
    if (v.serverIndex != 0) {
        flags |= kExpandedServer;
    }
    nodeIdWithFlags(v.nodeId, flags);
    if (!v.namespaceUri.isNull()) {
        string(v.namespaceUri);
    }
    if (v.serverIndex != 0) {
        uint32(v.serverIndex);
    }
}

void UaWriter::qualifiedName(const QualifiedName& v) {
    uint16(v.namespaceIndex);
    string(v.name);
}

// Only non-null fields get a mask bit, so an empty but non-null text is still sent.
void UaWriter::localizedText(const LocalizedText& v) {
    const quint8 mask = (v.locale.isNull() ? 0 : 0x01) | (v.text.isNull() ? 0 : 0x02);
    byte(mask);
    if (!v.locale.isNull()) {
        string(v.locale);
    }
    if (!v.text.isNull()) {
        string(v.text);
    }
}

// The body is sent with its length whenever the encoding is not None, mirroring the reader.
void UaWriter::extensionObject(const ExtensionObject& v) {
    nodeId(v.typeId);
    byte(static_cast<quint8>(v.encoding));
    if (v.encoding != ExtensionObject::Encoding::None) {
        int32(static_cast<qint32>(v.body.size()));
        out_.append(v.body);
    }
}

// A Scalar holding a different alternative from the one the type needs is written as that type's
// zero or empty value, so the output always has the layout the type byte announced. Integers are
// narrowed by casting, so a Byte given 300 goes out as 44.
void UaWriter::scalar(BuiltinType type, const Scalar& v) {
    const auto asU = [&v] {
        return std::holds_alternative<quint64>(v) ? std::get<quint64>(v) : quint64{0};
    };
    const auto asI = [&v] {
        return std::holds_alternative<qint64>(v) ? std::get<qint64>(v) : qint64{0};
    };
    const auto asD = [&v] {
        return std::holds_alternative<double>(v) ? std::get<double>(v) : 0.0;
    };
    switch (type) {
    case BuiltinType::Null:
        break;
    case BuiltinType::Boolean:
        boolean(std::holds_alternative<bool>(v) && std::get<bool>(v));
        break;
    case BuiltinType::SByte:
        byte(static_cast<quint8>(asI()));
        break;
    case BuiltinType::Byte:
        byte(static_cast<quint8>(asU()));
        break;
    case BuiltinType::Int16:
        int16(static_cast<qint16>(asI()));
        break;
    case BuiltinType::UInt16:
        uint16(static_cast<quint16>(asU()));
        break;
    case BuiltinType::Int32:
        int32(static_cast<qint32>(asI()));
        break;
    case BuiltinType::UInt32:
    case BuiltinType::StatusCode:
        uint32(static_cast<quint32>(asU()));
        break;
    case BuiltinType::Int64:
    case BuiltinType::DateTime:
        int64(asI());
        break;
    case BuiltinType::UInt64:
        uint64(asU());
        break;
    case BuiltinType::Float:
        floatValue(static_cast<float>(asD()));
        break;
    case BuiltinType::Double:
        doubleValue(asD());
        break;
    case BuiltinType::String:
        string(std::holds_alternative<QString>(v) ? std::get<QString>(v) : QString());
        break;
    case BuiltinType::Guid:
        guid(std::holds_alternative<QUuid>(v) ? std::get<QUuid>(v) : QUuid());
        break;
    case BuiltinType::ByteString:
    case BuiltinType::XmlElement:
        byteString(std::holds_alternative<QByteArray>(v) ? std::get<QByteArray>(v) : QByteArray());
        break;
    case BuiltinType::NodeId:
        nodeId(std::holds_alternative<NodeId>(v) ? std::get<NodeId>(v) : NodeId());
        break;
    case BuiltinType::ExpandedNodeId:
        expandedNodeId(std::holds_alternative<ExpandedNodeId>(v) ? std::get<ExpandedNodeId>(v)
                                                                 : ExpandedNodeId());
        break;
    case BuiltinType::QualifiedName:
        qualifiedName(std::holds_alternative<QualifiedName>(v) ? std::get<QualifiedName>(v)
                                                               : QualifiedName());
        break;
    case BuiltinType::LocalizedText:
        localizedText(std::holds_alternative<LocalizedText>(v) ? std::get<LocalizedText>(v)
                                                               : LocalizedText());
        break;
    case BuiltinType::ExtensionObject:
        extensionObject(std::holds_alternative<ExtensionObject>(v) ? std::get<ExtensionObject>(v)
                                                                   : ExtensionObject());
        break;
    case BuiltinType::DataValue: {
        using Ptr = std::shared_ptr<const DataValue>;
        // A missing nested value is written as an empty default instead of being dereferenced.
        dataValue(std::holds_alternative<Ptr>(v) && std::get<Ptr>(v) ? *std::get<Ptr>(v) : DataValue());
        break;
    }
    case BuiltinType::Variant: {
        using Ptr = std::shared_ptr<const Variant>;
        variant(std::holds_alternative<Ptr>(v) && std::get<Ptr>(v) ? *std::get<Ptr>(v) : Variant());
        break;
    }
    case BuiltinType::DiagnosticInfo:
        // An empty DiagnosticInfo: a mask with no fields set.
        byte(0);
        break;
    }
}

// A Null type goes out as a single 0 byte, which the reader takes as a null variant.
void UaWriter::variant(const Variant& v) {
    if (v.type == BuiltinType::Null) {
        byte(0);
        return;
    }
    quint8 mask = static_cast<quint8>(v.type);
    if (v.isArray) {
        mask |= kVariantArray;
        if (!v.dimensions.isEmpty()) {
            mask |= kVariantDimensions;
        }
    }
    byte(mask);
    if (v.isArray) {
        int32(static_cast<qint32>(v.values.size()));
        for (const Scalar& s : v.values) {
            scalar(v.type, s);
        }
        if (!v.dimensions.isEmpty()) {
            int32(static_cast<qint32>(v.dimensions.size()));
            for (qint32 d : v.dimensions) {
                int32(d);
            }
        }
    } else {
        // A scalar variant with no values writes the type's default, keeping the byte layout
        // complete.
        scalar(v.type, v.values.isEmpty() ? Scalar{} : v.values.first());
    }
}

// Same order as dataValueAt; the mask is written as given, so exactly the fields named by its bits
// follow.
void UaWriter::dataValue(const DataValue& v) {
    byte(v.mask);
    if ((v.mask & DataValue::HasValue) != 0) {
        variant(v.value);
    }
    if ((v.mask & DataValue::HasStatus) != 0) {
        statusCode(v.status);
    }
    if ((v.mask & DataValue::HasSourceTimestamp) != 0) {
        dateTime(v.sourceTimestamp);
    }
    if ((v.mask & DataValue::HasSourcePicoseconds) != 0) {
        uint16(v.sourcePicoseconds);
    }
    if ((v.mask & DataValue::HasServerTimestamp) != 0) {
        dateTime(v.serverTimestamp);
    }
    if ((v.mask & DataValue::HasServerPicoseconds) != 0) {
        uint16(v.serverPicoseconds);
    }
}

// There is no null form here: an empty list is written as length 0.
void UaWriter::stringArray(const QList<QString>& v) {
    int32(static_cast<qint32>(v.size()));
    for (const QString& s : v) {
        string(s);
    }
}

// Overwrites four bytes already in the buffer; an offset that would reach past the end is ignored
// without any sign.
void UaWriter::patchUInt32(qsizetype offset, quint32 v) {
    if (offset >= 0 && offset + 4 <= out_.size()) {
        qToLittleEndian(v, out_.data() + offset);
    }
}

// Returns an OPC UA DateTime in 100 ns ticks since 1601-01-01 UTC: milliseconds since 1970 plus
// the offset, times 10000; at the 1970 epoch this gives 116444736000000000.
qint64 currentDateTime() {
    // 11644473600 seconds lie between 1601-01-01 and 1970-01-01.
    constexpr qint64 kEpochOffsetMs = Q_INT64_C(11644473600000);
    return (QDateTime::currentMSecsSinceEpoch() + kEpochOffsetMs) * 10000;
}

} // namespace velmont::opcua
