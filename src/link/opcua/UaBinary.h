#pragma once

#include "link/opcua/UaTypes.h"

#include <QByteArray>
#include <QByteArrayView>

namespace velmont::opcua {

// Bounds applied to everything read from the network. A length beyond them, or beyond the bytes
// that are actually there, fails the decoding instead of allocating or reading on.
struct DecodeLimits {
    qint32 maxStringLength = 1 << 20;
    qint32 maxArrayLength = 1 << 16;
    int maxDepth = 16;
};

// Reads the binary encoding from a buffer it does not own. The first failure sticks: every later
// read returns an empty value, so callers check ok() once at the end of a structure.
class UaReader {
public:
    explicit UaReader(QByteArrayView data, const DecodeLimits& limits = {}) : data_(data), limits_(limits) {}
    // The reader only looks at the bytes: a temporary would be gone before the first read.
    explicit UaReader(QByteArray&& data, const DecodeLimits& limits = {}) = delete;

    bool ok() const { return status_ == Status::Good; }
    StatusCode status() const { return status_; }
    QString error() const { return error_; }
    void fail(StatusCode status, const QString& why);
    qsizetype position() const { return pos_; }
    qsizetype remaining() const { return data_.size() - pos_; }
    bool atEnd() const { return pos_ == data_.size(); }
    // Fails unless every byte was used: a message with bytes left over is not what it claims.
    bool expectEnd();

    bool boolean();
    quint8 byte();
    qint8 sbyte() { return static_cast<qint8>(byte()); }
    quint16 uint16();
    qint16 int16() { return static_cast<qint16>(uint16()); }
    quint32 uint32();
    qint32 int32() { return static_cast<qint32>(uint32()); }
    quint64 uint64();
    qint64 int64() { return static_cast<qint64>(uint64()); }
    float floatValue();
    double doubleValue();
    QString string();
    QByteArray byteString();
    QByteArray rawBytes(qsizetype count);
    qint64 dateTime() { return int64(); }
    QUuid guid();
    StatusCode statusCode() { return uint32(); }
    NodeId nodeId();
    ExpandedNodeId expandedNodeId();
    QualifiedName qualifiedName();
    LocalizedText localizedText();
    ExtensionObject extensionObject();
    void skipDiagnosticInfo();
    Variant variant();
    DataValue dataValue();
    // An array's element count: -1 (null) and 0 give 0. Fails on a negative length other than -1,
    // a count above the limit, or more elements than bytes left (every element takes one byte at
    // least), so no caller allocates for elements that are not there.
    qint32 arrayLength();
    QList<QString> stringArray();
    QList<StatusCode> statusCodeArray();
    void skipDiagnosticInfoArray();

private:
    bool need(qsizetype count);
    qint32 length(qint32 limit, const char* what);
    Scalar scalar(BuiltinType type);
    NodeId nodeIdBody(quint8 encoding);
    Variant variantAt(int depth);
    DataValue dataValueAt(int depth);
    void skipDiagnosticInfoAt(int depth);

    QByteArrayView data_;
    DecodeLimits limits_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    StatusCode status_ = Status::Good;
    QString error_;
};

class UaWriter {
public:
    QByteArray& bytes() { return out_; }
    const QByteArray& bytes() const { return out_; }

    void boolean(bool v) { byte(v ? 1 : 0); }
    void byte(quint8 v) { out_.append(static_cast<char>(v)); }
    void uint16(quint16 v);
    void int16(qint16 v) { uint16(static_cast<quint16>(v)); }
    void uint32(quint32 v);
    void int32(qint32 v) { uint32(static_cast<quint32>(v)); }
    void uint64(quint64 v);
    void int64(qint64 v) { uint64(static_cast<quint64>(v)); }
    void floatValue(float v);
    void doubleValue(double v);
    void string(const QString& v);
    void byteString(const QByteArray& v);
    void raw(QByteArrayView v) { out_.append(v.data(), v.size()); }
    void dateTime(qint64 ticks) { int64(ticks); }
    void guid(const QUuid& v);
    void statusCode(StatusCode v) { uint32(v); }
    // The most compact of the numeric forms, as encoders are expected to choose.
    void nodeId(const NodeId& v);
    void expandedNodeId(const ExpandedNodeId& v);
    void qualifiedName(const QualifiedName& v);
    void localizedText(const LocalizedText& v);
    void extensionObject(const ExtensionObject& v);
    void variant(const Variant& v);
    void dataValue(const DataValue& v);
    void stringArray(const QList<QString>& v);
    void nullArray() { int32(-1); }
    // Overwrites four bytes at a given offset, for sizes known only at the end.
    void patchUInt32(qsizetype offset, quint32 v);

private:
    void nodeIdWithFlags(const NodeId& v, quint8 flags);
    void scalar(BuiltinType type, const Scalar& v);

    QByteArray out_;
};

// Current time as OPC UA ticks (100 ns since 1601-01-01 UTC).
qint64 currentDateTime();

} // namespace velmont::opcua
