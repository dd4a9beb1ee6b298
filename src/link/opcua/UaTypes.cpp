/*
 * Implements the value helpers declared with the OPC UA types: readable status code names, the
 * text form of node ids in both directions, equality of node ids by kind, a few Variant factories,
 * and conversions of variants to integers and display text. The factories store integers widened
 * into the Scalar alternative their type implies: qint64 for signed types and quint64 for unsigned
 * ones. toInt64 reads them back with std::get on exactly that alternative, so every Variant must
 * be built the same way. toSignedWord starts from toInt64 and then reinterprets or range-checks
 * the value by its type.
 */
#include "link/opcua/UaTypes.h"

#include <QRegularExpression>

namespace velmont::opcua {

// Only exact matches are named; a code with any low bits set, such as 0x80340001, differs from its
// table entry and falls through to hexadecimal.
QString statusName(StatusCode code) {
    struct Name {
        StatusCode code;
        const char* name;
    };
    static constexpr Name kNames[] = {
        {Status::Good, "Good"},
        {Status::BadUnexpectedError, "BadUnexpectedError"},
        {Status::BadInternalError, "BadInternalError"},
        {Status::BadCommunicationError, "BadCommunicationError"},
        {Status::BadEncodingError, "BadEncodingError"},
        {Status::BadDecodingError, "BadDecodingError"},
        {Status::BadEncodingLimitsExceeded, "BadEncodingLimitsExceeded"},
        {Status::BadUnknownResponse, "BadUnknownResponse"},
        {Status::BadTimeout, "BadTimeout"},
        {Status::BadServiceUnsupported, "BadServiceUnsupported"},
        {Status::BadShutdown, "BadShutdown"},
        {Status::BadServerNotConnected, "BadServerNotConnected"},
        {Status::BadNothingToDo, "BadNothingToDo"},
        {Status::BadTooManyOperations, "BadTooManyOperations"},
        {Status::BadUserAccessDenied, "BadUserAccessDenied"},
        {Status::BadIdentityTokenInvalid, "BadIdentityTokenInvalid"},
        {Status::BadSessionIdInvalid, "BadSessionIdInvalid"},
        {Status::BadSessionClosed, "BadSessionClosed"},
        {Status::BadRequestCancelledByClient, "BadRequestCancelledByClient"},
        {Status::BadNoCommunication, "BadNoCommunication"},
        {Status::BadNodeIdUnknown, "BadNodeIdUnknown"},
        {Status::BadNotReadable, "BadNotReadable"},
        {Status::BadNotWritable, "BadNotWritable"},
        {Status::BadOutOfRange, "BadOutOfRange"},
        {Status::BadTypeMismatch, "BadTypeMismatch"},
        {Status::BadTcpMessageTypeInvalid, "BadTcpMessageTypeInvalid"},
        {Status::BadTcpSecureChannelUnknown, "BadTcpSecureChannelUnknown"},
        {Status::BadTcpMessageTooLarge, "BadTcpMessageTooLarge"},
        {Status::BadTcpInternalError, "BadTcpInternalError"},
        {Status::BadTcpEndpointUrlInvalid, "BadTcpEndpointUrlInvalid"},
        {Status::BadRequestInterrupted, "BadRequestInterrupted"},
        {Status::BadSecureChannelClosed, "BadSecureChannelClosed"},
        {Status::BadSecureChannelTokenUnknown, "BadSecureChannelTokenUnknown"},
        {Status::BadSequenceNumberInvalid, "BadSequenceNumberInvalid"},
        {Status::BadNotConnected, "BadNotConnected"},
        {Status::BadConnectionRejected, "BadConnectionRejected"},
        {Status::BadConnectionClosed, "BadConnectionClosed"},
        {Status::BadInvalidState, "BadInvalidState"},
        {Status::BadRequestTooLarge, "BadRequestTooLarge"},
        {Status::BadResponseTooLarge, "BadResponseTooLarge"},
    };
    for (const Name& n : kNames) {
        if (n.code == code) {
            return QLatin1String(n.name);
        }
    }
    // Unknown codes print as eight zero-padded lowercase hex digits, e.g. 0x80AB0000 gives
    // "0x80ab0000".
    return QStringLiteral("0x%1").arg(code, 8, 16, QLatin1Char('0'));
}

// A text that does not match, or whose numeric or Guid part does not convert, sets *ok to false
// and returns the null NodeId rather than a partly filled one.
NodeId NodeId::parse(const QString& text, bool* ok) {
    // The namespace prefix is optional and defaults to 0. The body takes everything after the kind
    // letter, so "ns=2;s=a=b;c" gives the text "a=b;c", and DotMatchesEverythingOption lets it
    // span line breaks.
    static const QRegularExpression pattern(QStringLiteral("^(?:ns=(\\d{1,5});)?([isgb])=(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = pattern.match(text);
    bool good = m.hasMatch();
    NodeId n;
    if (good) {
        const uint ns = m.captured(1).isEmpty() ? 0 : m.captured(1).toUInt();
        good = ns <= 0xFFFF;
        n.namespaceIndex = static_cast<quint16>(ns);
        const QString body = m.captured(3);
        switch (m.captured(2).at(0).toLatin1()) {
        case 'i':
            // Kind keeps its default of Numeric; toUInt rejects "i=abc" and "i=4294967296", which
            // is beyond 32 bits.
            n.numeric = body.toUInt(&good);
            break;
        case 's':
            n.kind = Kind::String;
            n.text = body;
            break;
        case 'g':
            n.kind = Kind::Guid;
            // QUuid::fromString yields a null uuid for text it cannot read, and that null value is
            // what marks the failure.
            n.guid = QUuid::fromString(body);
            good = good && !n.guid.isNull();
            break;
        default:
            n.kind = Kind::Opaque;
            n.bytes = QByteArray::fromBase64(body.toLatin1());
            break;
        }
    }
    if (ok != nullptr) {
        *ok = good;
    }
    return good ? n : NodeId{};
}

// Writes the form parse reads: numericId(0, 85) gives "i=85" and numericId(2, 5) gives "ns=2;i=5",
// Guids are written without braces and opaque bytes as base64.
QString NodeId::toString() const {
    const QString prefix = namespaceIndex == 0 ? QString() : QStringLiteral("ns=%1;").arg(namespaceIndex);
    switch (kind) {
    case Kind::Numeric:
        return prefix + QStringLiteral("i=%1").arg(numeric);
    case Kind::String:
        return prefix + QStringLiteral("s=") + text;
    case Kind::Guid:
        return prefix + QStringLiteral("g=") + guid.toString(QUuid::WithoutBraces);
    case Kind::Opaque:
        return prefix + QStringLiteral("b=") + QString::fromLatin1(bytes.toBase64());
    }
    return {};
}

// Only the field belonging to the kind is compared, so two String ids with equal text are equal
// whatever their numeric fields hold.
bool NodeId::operator==(const NodeId& o) const {
    if (namespaceIndex != o.namespaceIndex || kind != o.kind) {
        return false;
    }
    switch (kind) {
    case Kind::Numeric:
        return numeric == o.numeric;
    case Kind::String:
        return text == o.text;
    case Kind::Guid:
        return guid == o.guid;
    case Kind::Opaque:
        return bytes == o.bytes;
    }
    return false;
}

// UInt16 is stored widened as quint64, the alternative toInt64 reads for unsigned types.
Variant Variant::word(quint16 value) {
    Variant v;
    v.type = BuiltinType::UInt16;
    v.values.append(quint64{value});
    return v;
}

Variant Variant::int32(qint32 value) {
    Variant v;
    v.type = BuiltinType::Int32;
    v.values.append(qint64{value});
    return v;
}

Variant Variant::string(const QString& value) {
    Variant v;
    v.type = BuiltinType::String;
    v.values.append(value);
    return v;
}

// Accepts exactly one non-array value. UInt64 is left out because its range does not fit qint64,
// and Boolean, floating and other types return false.
bool Variant::toInt64(qint64* out) const {
    if (isArray || values.size() != 1) {
        return false;
    }
    switch (type) {
    case BuiltinType::SByte:
    case BuiltinType::Int16:
    case BuiltinType::Int32:
    case BuiltinType::Int64:
        *out = std::get<qint64>(values.first());
        return true;
    case BuiltinType::Byte:
    case BuiltinType::UInt16:
    case BuiltinType::UInt32:
        *out = static_cast<qint64>(std::get<quint64>(values.first()));
        return true;
    default:
        return false;
    }
}

bool Variant::toSignedWord(qint16* out) const {
    qint64 v = 0;
    if (!toInt64(&v)) {
        return false;
    }
    // Values of 16 bits or fewer keep their bit pattern: UInt16 65535 gives -1 and 32768 gives
    // -32768, while a Byte of 200 stays 200.
    switch (type) {
    case BuiltinType::UInt16:
    case BuiltinType::Byte:
        // The drive's registers are signed; the server only holds their bit pattern.
        *out = static_cast<qint16>(static_cast<quint16>(v));
        return true;
    case BuiltinType::SByte:
    case BuiltinType::Int16:
        *out = static_cast<qint16>(v);
        return true;
    default:
        // Wider types are range-checked instead: an Int32 of -5 gives -5, and a UInt32 of 40000
        // returns false and leaves *out untouched.
        if (v < -32768 || v > 32767) {
            return false;
        }
        *out = static_cast<qint16>(v);
        return true;
    }
}

// An array joins its elements with commas and no spaces, as in "[1,2,3]"; a scalar shows its one
// element, or an empty string if values is empty.
QString Variant::toDisplayString() const {
    if (type == BuiltinType::Null) {
        return QStringLiteral("null");
    }
    QStringList parts;
    for (const Scalar& s : values) {
        if (const auto* i = std::get_if<qint64>(&s)) {
            parts << QString::number(*i);
        } else if (const auto* u = std::get_if<quint64>(&s)) {
            parts << QString::number(*u);
        } else if (const auto* d = std::get_if<double>(&s)) {
            parts << QString::number(*d);
        } else if (const auto* b = std::get_if<bool>(&s)) {
            parts << (*b ? QStringLiteral("true") : QStringLiteral("false"));
        } else if (const auto* t = std::get_if<QString>(&s)) {
            parts << *t;
        } else {
            // Elements with no text form here show the builtin type number instead, e.g. "<15>"
            // for a ByteString.
            parts << QStringLiteral("<%1>").arg(static_cast<int>(type));
        }
    }
    return isArray ? QStringLiteral("[%1]").arg(parts.join(QLatin1Char(','))) : parts.value(0);
}

} // namespace velmont::opcua
