// The OPC UA binary encoding and the transport reader, byte by byte: hand-made sequences that
// must decode to known values, encodings that must come back unchanged, and inputs that must fail
// with a clear status.
#include "link/opcua/UaBinary.h"
#include "link/opcua/UaMessages.h"
#include "opcua/UaServerSide.h"

#include <QTest>

using namespace velmont::opcua;

// Checks the OPC UA binary encoder and decoder and the chunking transport reader against
// hand-written byte sequences. Each `_data` slot fills a QTest table, and the slot of the same
// name without the suffix runs once per row. Most rows decode with UaReader, re-encode with
// UaWriter, and compare both as spaced hex so that a mismatch shows the differing byte. Failure
// rows check the StatusCode the reader keeps, and they check that a failed reader stops yielding
// data. The transport rows feed the stream one byte at a time and play the client's part by
// calling setAcknowledged, setChannel and acceptToken as Acknowledge and OpenChannel messages come
// out. Registering StatusCode as a metatype is what lets it be a QTest column.
Q_DECLARE_METATYPE(velmont::opcua::StatusCode)

namespace {

// Removes the spaces so fixtures can be written in readable byte groups, then converts each pair
// of hex digits into one byte.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// Overwrites *r with a fresh reader over the bytes, so that after the call the caller can check
// ok() and atEnd() on the same reader that did the decoding.
QByteArray reencodeNodeId(const QByteArray& bytes, UaReader* r) {
    *r = UaReader(bytes);
    const ExpandedNodeId n = r->expandedNodeId();
    UaWriter w;
    w.expandedNodeId(n);
    return w.bytes();
}

} // namespace

class TstOpcUaBinary : public QObject {
    Q_OBJECT

private slots:
    void nodeIdEncodings_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Form byte 0 is the two-byte form with implied namespace 0, so 0x55 gives i=85.
        QTest::newRow("two byte") << hex("00 55") << "i=85";
        // Four-byte form: one namespace byte, then a little-endian 16-bit id, so 34 12 is 0x1234 =
        // 4660.
        QTest::newRow("four byte") << hex("01 02 34 12") << "ns=2;i=4660";
        // Full numeric form: namespace 0x0105 = 261 and id 0x12345678 = 305419896, both
        // little-endian.
        QTest::newRow("numeric") << hex("02 05 01 78 56 34 12") << "ns=261;i=305419896";
        // String form: namespace 1, a 32-bit length of 11, then the 11 raw bytes of the
        // identifier.
        QTest::newRow("string") << hex("03 01 00 0b 00 00 00") + "P09.41@WORD"
                                << "ns=1;s=P09.41@WORD";
        QTest::newRow("empty string") << hex("03 01 00 00 00 00 00") << "ns=1;s=";
        // The first three GUID fields are little-endian, so 91 2b 96 72 prints as 72962b91.
        QTest::newRow("guid") << hex("04 02 00 91 2b 96 72 75 fa e6 4a 8d 28 b4 04 dc 7d aa 63")
                              << "ns=2;g=72962b91-fa75-4ae6-8d28-b404dc7daa63";
        // Byte-string ids print as base64, and bytes 01 02 03 give AQID.
        QTest::newRow("byte string") << hex("05 03 00 03 00 00 00 01 02 03") << "ns=3;b=AQID";
        // 0x83 is the string form with the 0x80 namespace-URI flag; the URI follows the NodeId and
        // does not appear in nodeId.toString().
        QTest::newRow("expanded uri") << hex("83 01 00 01 00 00 00 41 03 00 00 00 75 72 6e") << "ns=1;s=A";
        // The 0x40 flag appends a 32-bit server index (7 here) after the two-byte NodeId; the text
        // form still shows only i=85.
        QTest::newRow("expanded server") << hex("40 55 07 00 00 00") << "i=85";
    }

    void nodeIdEncodings() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        UaReader r(bytes);
        // Re-encodes through r, so the ok and atEnd checks below apply to the very decode that
        // produced the re-encoded bytes.
        const QByteArray again = reencodeNodeId(bytes, &r);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QVERIFY(r.atEnd());
        // Uses a new reader because r has already consumed the bytes.
        QCOMPARE(UaReader(bytes).expandedNodeId().nodeId.toString(), text);
        QCOMPARE(again.toHex(' '), bytes.toHex(' '));
        bool ok = false;
        // Also checks that the text form parses back to itself.
        QCOMPARE(NodeId::parse(text, &ok).toString(), text);
        QVERIFY(ok);
    }

    void nodeIdPicksTheCompactForm_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // The two-byte form holds only namespace 0 with ids up to 255, so 256 moves up to the
        // four-byte form.
        QTest::newRow("ns0 small") << "i=255" << hex("00 ff");
        QTest::newRow("ns0 large") << "i=256" << hex("01 00 00 01");
        // The four-byte form holds at most namespace 255 and id 65535; either limit exceeded
        // forces the 7-byte numeric form, as the next two rows show.
        QTest::newRow("ns255") << "ns=255;i=65535" << hex("01 ff ff ff");
        QTest::newRow("ns256") << "ns=256;i=1" << hex("02 00 01 01 00 00 00");
        QTest::newRow("id above 16 bits") << "ns=1;i=65536" << hex("02 01 00 00 00 01 00");
    }

    void nodeIdPicksTheCompactForm() {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        UaWriter w;
        w.nodeId(NodeId::parse(text));
        QCOMPARE(w.bytes().toHex(' '), bytes.toHex(' '));
    }

    void malformedInputs_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("what"); // 0 NodeId, 1 String, 2 Variant, 3 DataValue, 4 LocalizedText
        QTest::addColumn<StatusCode>("status");
        // 06 is not one of the NodeId forms 0 to 5.
        QTest::newRow("unknown NodeId form") << hex("06 00") << 0 << Status::BadDecodingError;
        // The numeric form needs six bytes after the form byte, and only three are present.
        QTest::newRow("NodeId cut short") << hex("02 01 00 05") << 0 << Status::BadDecodingError;
        // The expanded-node flag 0x80 is refused where a plain NodeId is read.
        QTest::newRow("expanded flag in NodeId") << hex("80 05") << 0 << Status::BadDecodingError;
        // A declared length of 5 with only 2 bytes left.
        QTest::newRow("string longer than message")
            << hex("05 00 00 00 41 42") << 1 << Status::BadDecodingError;
        // Only -1 marks a null string, so any other negative length fails.
        QTest::newRow("string length -2") << hex("fe ff ff ff") << 1 << Status::BadDecodingError;
        // A length of 0x7f000000 is expected to fail on the size limit, with a different status
        // from a plain overrun.
        QTest::newRow("string above the limit")
            << hex("00 00 00 7f") << 1 << Status::BadEncodingLimitsExceeded;
        QTest::newRow("length field cut") << hex("05 00") << 1 << Status::BadDecodingError;
        // 0x1a is 26, past the last built-in type number 25.
        QTest::newRow("unknown variant type") << hex("1a 00") << 2 << Status::BadDecodingError;
        // 0x86 is an Int32 array whose count of 65535 cannot fit in the four bytes that follow.
        QTest::newRow("array longer than message")
            << hex("86 ff ff 00 00 01 00 00 00") << 2 << Status::BadDecodingError;
        // A count of 0x40000000 trips the limit rather than the overrun check.
        QTest::newRow("array above the limit")
            << hex("86 00 00 00 40") << 2 << Status::BadEncodingLimitsExceeded;
        // 0x46 sets the dimensions flag 0x40 without the array flag 0x80.
        QTest::newRow("dimensions without array") << hex("46 01 00 00 00") << 2 << Status::BadDecodingError;
        // 0xc3 is a Byte array of 2 elements, but its single dimension says 3.
        QTest::newRow("dimensions not matching")
            << hex("c3 02 00 00 00 01 02 01 00 00 00 03 00 00 00") << 2 << Status::BadDecodingError;
        // A Variant may hold Variants only as array elements, so type 24 as a scalar is rejected.
        QTest::newRow("scalar variant in variant") << hex("18 03 07") << 2 << Status::BadDecodingError;
        // The array flag on type 0, which has no elements to hold.
        QTest::newRow("null with array flag") << hex("80 00 00 00 00") << 2 << Status::BadDecodingError;
        // 0x40 lies outside the six DataValue mask bits 0x01 to 0x20.
        QTest::newRow("DataValue unknown bits") << hex("40") << 3 << Status::BadDecodingError;
        // The status bit 0x02 is set, but only two of its four bytes follow.
        QTest::newRow("DataValue status cut") << hex("02 00 00") << 3 << Status::BadDecodingError;
        // LocalizedText knows only the locale bit 0x01 and the text bit 0x02.
        QTest::newRow("LocalizedText unknown bits") << hex("04") << 4 << Status::BadDecodingError;
    }

    void malformedInputs() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, what);
        QFETCH(StatusCode, status);
        UaReader r(bytes);
        switch (what) {
        case 0:
            r.nodeId();
            break;
        case 1:
            r.string();
            break;
        case 2:
            r.variant();
            break;
        case 3:
            r.dataValue();
            break;
        default:
            r.localizedText();
            break;
        }
        // Compares names so that a failure prints readable statuses instead of numbers.
        QCOMPARE(statusName(r.status()), statusName(status));
        QVERIFY(!r.error().isEmpty());
        // Once failed, the reader hands out nothing more.
        QCOMPARE(r.uint32(), 0U);
        // Even on failure the position must never run past the input.
        QVERIFY(r.position() <= bytes.size());
    }

    // Length -1 must decode as a null QString and 0 as an empty non-null one, and the writer must
    // keep that difference when it re-encodes.
    void stringLengths() {
        // The last string is three UTF-8 bytes forming the single code point U+20AC.
        const QByteArray strings = hex("ff ff ff ff 00 00 00 00 03 00 00 00 e2 82 ac");
        UaReader r(strings);
        const QString null = r.string();
        const QString empty = r.string();
        const QString euro = r.string();
        QVERIFY(r.ok());
        QVERIFY(null.isNull());
        QVERIFY(!empty.isNull());
        QVERIFY(empty.isEmpty());
        QCOMPARE(euro, QString(QChar(0x20AC)));
        UaWriter w;
        w.string(null);
        w.string(empty);
        w.string(euro);
        QCOMPARE(w.bytes().toHex(' '), hex("ff ff ff ff 00 00 00 00 03 00 00 00 e2 82 ac").toHex(' '));
        // ByteString keeps the same null versus empty rule as String.
        const QByteArray byteStrings = hex("ff ff ff ff 00 00 00 00");
        UaReader b(byteStrings);
        QVERIFY(b.byteString().isNull());
        const QByteArray emptyBytes = b.byteString();
        QVERIFY(!emptyBytes.isNull() && emptyBytes.isEmpty());
    }

    void variants_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("display");
        QTest::newRow("null") << hex("00") << 0 << "null";
        QTest::newRow("boolean") << hex("01 01") << 1 << "true";
        QTest::newRow("uint16 max") << hex("05 ff ff") << 5 << "65535";
        QTest::newRow("int16 negative") << hex("04 fe ff") << 4 << "-2";
        // 0x86 marks an Int32 array; a count of 3 is followed by 1, -2 and 3 in little-endian.
        QTest::newRow("int32 array") << hex("86 03 00 00 00 01 00 00 00 fe ff ff ff 03 00 00 00") << 6
                                     << "[1,-2,3]";
        QTest::newRow("empty array") << hex("87 00 00 00 00") << 7 << "[]";
        // 0xc3 marks a Byte array with dimensions: 4 elements, then 2 dimensions of 2 each; the
        // display flattens the matrix.
        QTest::newRow("matrix 2x2") << hex("c3 04 00 00 00 01 02 03 04 02 00 00 00 02 00 00 00 02 00 00 00")
                                    << 3 << "[1,2,3,4]";
        // The second String element has length -1, so it shows as empty between the brackets.
        QTest::newRow("string array") << hex("8c 02 00 00 00 01 00 00 00 61 ff ff ff ff") << 12 << "[a,]";
        // 00 00 00 00 00 00 f8 3f is the little-endian IEEE 754 double 1.5.
        QTest::newRow("double") << hex("0b 00 00 00 00 00 00 f8 3f") << 11 << "1.5";
        QTest::newRow("int64") << hex("08 ff ff ff ff ff ff ff ff") << 8 << "-1";
        // 0x98 marks an array of Variants: a UInt16 of 7, then a String of length 1. Elements with
        // no plain display show their type number in angle brackets.
        QTest::newRow("variant array")
            << hex("98 02 00 00 00 05 07 00 0c 01 00 00 00 78") << 24 << "[<24>,<24>]";
        // StatusCode 0x803c0000 shows as its unsigned decimal value.
        QTest::newRow("status code") << hex("13 00 00 3c 80") << 19 << "2151415808";
        QTest::newRow("localized text") << hex("15 02 02 00 00 00 68 69") << 21 << "<21>";
        // The ExtensionObject has a four-byte NodeId, encoding byte 01, then a 2-byte body aa bb.
        QTest::newRow("extension object") << hex("16 01 00 41 01 01 02 00 00 00 aa bb") << 22 << "<22>";
        QTest::newRow("guid") << hex("0e 91 2b 96 72 75 fa e6 4a 8d 28 b4 04 dc 7d aa 63") << 14 << "<14>";
        // The nested DataValue mask 03 carries a UInt16 value of 7 and a status of 0x803c0000.
        QTest::newRow("data value") << hex("17 03 05 07 00 00 00 3c 80") << 23 << "<23>";
    }

    void variants() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, type);
        QFETCH(QString, display);
        UaReader r(bytes);
        const Variant v = r.variant();
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QVERIFY(r.atEnd());
        QCOMPARE(static_cast<int>(v.type), type);
        QCOMPARE(v.toDisplayString(), display);
        UaWriter w;
        w.variant(v);
        QCOMPARE(w.bytes().toHex(' '), bytes.toHex(' '));
    }

    // A length of -1 on an array decodes as an array with no elements; only the decode is checked
    // here, not a re-encode.
    void nullArrayReadsEmpty() {
        const QByteArray bytes = hex("87 ff ff ff ff");
        UaReader r(bytes);
        const Variant v = r.variant();
        QVERIFY(r.ok() && r.atEnd());
        QVERIFY(v.isArray);
        QVERIFY(v.values.isEmpty());
    }

    void signedWords_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        // UInt16 bits are read as two's complement, so ff ff gives -1 and 00 80 gives -32768.
        QTest::newRow("uint16 pattern of -1") << hex("05 ff ff") << true << -1;
        QTest::newRow("uint16 pattern of -32768") << hex("05 00 80") << true << -32768;
        QTest::newRow("uint16 32767") << hex("05 ff 7f") << true << 32767;
        QTest::newRow("int16") << hex("04 9c ff") << true << -100;
        // An Int32 is accepted only while it fits in 16 bits; 0x00010000 = 65536 does not.
        QTest::newRow("int32 in range") << hex("06 18 fc ff ff") << true << -1000;
        QTest::newRow("int32 out of range") << hex("06 00 00 01 00") << false << 0;
        // Strings and arrays are refused, and the word stays at 0.
        QTest::newRow("string") << hex("0c 01 00 00 00 31") << false << 0;
        QTest::newRow("array") << hex("85 01 00 00 00 01 00") << false << 0;
    }

    void signedWords() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        QFETCH(int, value);
        const Variant v = UaReader(bytes).variant();
        qint16 word = 0;
        QCOMPARE(v.toSignedWord(&word), ok);
        QCOMPARE(int(word), value);
        // Only the UInt16 rows are re-encoded, checking that Variant::signedWord writes the same
        // bits back as a UInt16.
        if (ok && v.type == BuiltinType::UInt16) {
            UaWriter w;
            w.variant(Variant::signedWord(static_cast<qint16>(value)));
            QCOMPARE(w.bytes().toHex(), bytes.toHex());
        }
    }

    void deepNestingStops() {
        // A variant array holding a variant array holding ... far deeper than any real answer.
        QByteArray bytes;
        for (int i = 0; i < 40; ++i) {
            // Each group is a Variant array of one element, so the final 00 ends up 40 levels
            // deep.
            bytes += hex("98 01 00 00 00");
        }
        bytes += hex("00");
        UaReader r(bytes);
        r.variant();
        QCOMPARE(statusName(r.status()), statusName(Status::BadEncodingLimitsExceeded));
        QByteArray diag;
        for (int i = 0; i < 40; ++i) {
            // 0x40 in a DiagnosticInfo mask announces an inner DiagnosticInfo, so this nests 40
            // levels in the same way.
            diag += hex("40");
        }
        diag += hex("00");
        UaReader d(diag);
        d.skipDiagnosticInfo();
        QCOMPARE(statusName(d.status()), statusName(Status::BadEncodingLimitsExceeded));
    }

    void dataValueMasks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("mask");
        QTest::addColumn<StatusCode>("status");
        QTest::addColumn<qint64>("source");
        QTest::addColumn<int>("serverPico");
        // The DataValue mask bits are value 0x01, status 0x02, source timestamp 0x04, server
        // timestamp 0x08, source picoseconds 0x10 and server picoseconds 0x20.
        QTest::newRow("empty") << hex("00") << 0 << Status::Good << qint64(0) << 0;
        QTest::newRow("value only") << hex("01 05 02 00") << 1 << Status::Good << qint64(0) << 0;
        QTest::newRow("status only") << hex("02 00 00 34 80") << 2 << Status::BadNodeIdUnknown << qint64(0)
                                     << 0;
        // Fields come in the order value (UInt16 2), status (Good, written out), source time 16,
        // source picoseconds 7, server time 32, server picoseconds 9.
        QTest::newRow("everything") << hex("3f 05 02 00 00 00 00 00 10 00 00 00 00 00 00 00 07 00"
                                           "20 00 00 00 00 00 00 00 09 00")
                                    << 0x3f << Status::Good << qint64(16) << 9;
        QTest::newRow("server timestamp only")
            << hex("08 01 00 00 00 00 00 00 00") << 8 << Status::Good << qint64(0) << 0;
    }

    void dataValueMasks() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, mask);
        QFETCH(StatusCode, status);
        QFETCH(qint64, source);
        QFETCH(int, serverPico);
        UaReader r(bytes);
        const DataValue d = r.dataValue();
        QVERIFY2(r.ok() && r.atEnd(), qPrintable(r.error()));
        QCOMPARE(int(d.mask), mask);
        QCOMPARE(d.status, status);
        QCOMPARE(d.sourceTimestamp, source);
        QCOMPARE(int(d.serverPicoseconds), serverPico);
        // The re-encode below only matches if the mask is kept as read, because a Good status is
        // present here only when bit 0x02 says so.
        QCOMPARE(d.value.isNull(), (mask & DataValue::HasValue) == 0);
        UaWriter w;
        w.dataValue(d);
        QCOMPARE(w.bytes().toHex(' '), bytes.toHex(' '));
    }

    void responsesDecode() {
        Response resp;
        // Starts out empty; the test reads its error and status after each decodeResponse call.
        UaReader r{QByteArrayView()};
        // Request handle 9; the first value, 65535, must come back as -1 through toSignedWord.
        QVERIFY2(decodeResponse(test::readResponseBody(9, {test::wordValue(65535),
                                                           test::wordValue(0, Status::BadNodeIdUnknown)}),
                                &resp, &r),
                 qPrintable(r.error()));
        QCOMPARE(resp.encodingId, Encoding::ReadResponse);
        QCOMPARE(resp.header.requestHandle, 9U);
        const auto& values = std::get<QList<DataValue>>(resp.payload);
        QCOMPARE(values.size(), 2);
        qint16 word = 0;
        QVERIFY(values[0].value.toSignedWord(&word));
        QCOMPARE(word, qint16(-1));
        QCOMPARE(values[1].status, Status::BadNodeIdUnknown);

        QVERIFY(decodeResponse(test::createSessionBody(3, QStringLiteral("anon-policy")), &resp, &r));
        const auto& s = std::get<SessionResult>(resp.payload);
        QVERIFY(s.anonymousOffered);
        QCOMPARE(s.anonymousPolicyId, QStringLiteral("anon-policy"));
        QCOMPARE(s.authenticationToken, NodeId::opaqueId(1, QByteArray(32, 'k')));

        QVERIFY(decodeResponse(test::serviceFaultBody(4, Status::BadSessionIdInvalid), &resp, &r));
        QCOMPARE(resp.encodingId, Encoding::ServiceFault);
        QCOMPARE(resp.header.serviceResult, Status::BadSessionIdInvalid);

        // One byte too many, or one too few, is not the message it claims to be.
        QVERIFY(!decodeResponse(test::writeResponseBody(5, {Status::Good}) + '\0', &resp, &r));
        QCOMPARE(r.status(), Status::BadDecodingError);
        QVERIFY(!decodeResponse(test::writeResponseBody(5, {Status::Good}).chopped(1), &resp, &r));
        QCOMPARE(r.status(), Status::BadDecodingError);
        // A four-byte NodeId of ns=0;i=1000 that names no known response type.
        QVERIFY(!decodeResponse(hex("01 00 e8 03"), &resp, &r));
        QCOMPARE(r.status(), Status::BadUnknownResponse);
    }

    // The transport reader: chunks put together, limits, channels and sequences enforced.
    void transportCases_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<StatusCode>("status");
        QTest::addColumn<int>("messages");
        const quint32 ch = 7;
        quint32 seq = 1;
        const QByteArray ack = test::acknowledge();
        // The open response uses sequence number 1, and later chunks go on from seq.
        const QByteArray opn = test::openResponse(ch, 1, seq++, 1, 60000);
        const QByteArray body = test::readResponseBody(2, {test::wordValue(1), test::wordValue(2)});
        quint32 s = seq;
        const QByteArray chunked = test::messageChunks(ch, 1, &s, 2, body, 10);
        QTest::newRow("open then chunked read") << ack + opn + chunked << Status::Good << 3;
        s = seq;
        QByteArray abort = test::messageChunks(ch, 1, &s, 2, body.left(30), 10);
        // The chop treats each chunk as 10 body bytes plus 24 bytes of framing and keeps the first
        // two chunks.
        abort.chop(abort.size() - 2 * (10 + 24)); // two 'C' chunks of the message
        // body.left(30) made three chunks, so s - 1 is the number of the third chunk, which was
        // dropped; the abort chunk takes that place in the sequence.
        QByteArray abortChunk = frameSymmetric("MSG", ch, 1, s - 1, 2,
                                               test::errorMessage(Status::BadResponseTooLarge, "big").mid(8));
        // Byte 3 is the chunk type after the three-letter message type; 'A' turns the chunk into
        // an abort.
        abortChunk[3] = 'A';
        // Expected output: the Acknowledge, the OpenChannel and the Abort, with no partial
        // message.
        QTest::newRow("abort after two chunks") << ack + opn + abort + abortChunk << Status::Good << 3;
        QTest::newRow("unknown type")
            << ack + test::frame("XYZ", 'F', "12345678") << Status::BadTcpMessageTypeInvalid << 1;
        // A single 70000-byte chunk is larger than the receive buffer.
        QTest::newRow("chunk above the buffer")
            << ack + test::frame("MSG", 'F', QByteArray(70000, 0)) << Status::BadTcpMessageTooLarge << 1;
        // The size field of 4 is smaller than the header that carries it.
        QTest::newRow("size below header") << hex("41 43 4b 46 04 00 00 00") << Status::BadDecodingError << 0;
        QTest::newRow("final chunk type on Acknowledge only")
            << test::acknowledge().replace(3, 1, "C") << Status::BadTcpMessageTypeInvalid << 0;
        QTest::newRow("message before Acknowledge") << opn << Status::BadTcpMessageTypeInvalid << 0;
        s = seq;
        QTest::newRow("wrong channel") << ack + opn + test::messageChunks(ch + 1, 1, &s, 2, body)
                                       << Status::BadTcpSecureChannelUnknown << 2;
        s = seq;
        QTest::newRow("unknown token") << ack + opn + test::messageChunks(ch, 9, &s, 2, body)
                                       << Status::BadSecureChannelTokenUnknown << 2;
        // Starting at seq + 1 skips one sequence number.
        s = seq + 1;
        QTest::newRow("sequence gap")
            << ack + opn + test::messageChunks(ch, 1, &s, 2, body) << Status::BadSequenceNumberInvalid << 2;
        QTest::newRow("second Acknowledge") << ack + ack << Status::BadTcpMessageTypeInvalid << 1;
    }

    void transportCases() {
        QFETCH(QByteArray, stream);
        QFETCH(StatusCode, status);
        QFETCH(int, messages);
        UaTransportReader reader;
        QList<Incoming> out;
        // Byte by byte: the reader must never need a chunk in one piece.
        StatusCode result = Status::Good;
        for (char c : stream) {
            QList<Incoming> got;
            // The status of the last feed is kept, so the loop stops at the first failure.
            result = reader.feed(QByteArrayView(&c, 1), &got);
            for (const Incoming& in : got) {
                out.append(in);
                // The test acts as the client: the reader accepts channel messages only after it
                // has been told about the Acknowledge, the channel id and the token.
                if (in.kind == Incoming::Kind::Acknowledge) {
                    reader.setAcknowledged(true);
                }
                if (in.kind == Incoming::Kind::OpenChannel) {
                    reader.setChannel(in.channelId);
                    reader.acceptToken(1);
                }
            }
            if (result != Status::Good) {
                break;
            }
        }
        QCOMPARE(statusName(result), statusName(status));
        QCOMPARE(out.size(), messages);
        if (status != Status::Good) {
            QVERIFY(!reader.error().isEmpty());
        }
        // For Good rows the last output is either the reassembled message or the abort, and each
        // is checked in its own way.
        if (status == Status::Good && out.last().kind == Incoming::Kind::Message) {
            Response resp;
            UaReader r{QByteArrayView()};
            QVERIFY2(decodeResponse(out.last().body, &resp, &r), qPrintable(r.error()));
            QCOMPARE(std::get<QList<DataValue>>(resp.payload).size(), 2);
        }
        if (status == Status::Good && out.last().kind == Incoming::Kind::Abort) {
            QCOMPARE(out.last().abortStatus, Status::BadResponseTooLarge);
            QCOMPARE(out.last().abortReason, QStringLiteral("big"));
            QCOMPARE(out.last().requestId, 2U);
        }
    }

    void messageSizeLimits() {
        // Fifty values make a body that needs many 64-byte chunks.
        const QByteArray body = test::readResponseBody(2, QList<DataValue>(50, test::wordValue(1)));
        // A limit of 0 means no limit; a 100-byte message limit and a 3-chunk limit must each
        // reject the same body.
        for (const auto& [maxMessage, maxChunks, expected] :
             {std::tuple{quint32(0), quint32(0), Status::Good},
              std::tuple{quint32(100), quint32(0), Status::BadTcpMessageTooLarge},
              std::tuple{quint32(0), quint32(3), Status::BadTcpMessageTooLarge}}) {
            UaTransportReader reader;
            reader.setLimits(65536, maxMessage, maxChunks);
            reader.setAcknowledged(true);
            QList<Incoming> out;
            quint32 seq = 1;
            reader.feed(test::openResponse(7, 1, seq++, 1, 60000), &out);
            reader.setChannel(7);
            reader.acceptToken(1);
            const StatusCode got = reader.feed(test::messageChunks(7, 1, &seq, 2, body, 64), &out);
            QCOMPARE(statusName(got), statusName(expected));
        }
    }
};

// Runs the test without a GUI application object.
QTEST_GUILESS_MAIN(TstOpcUaBinary)
#include "tst_opcua_binary.moc"
