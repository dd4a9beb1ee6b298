// Modbus framing on raw bytes: checks, requests, replies, and hostile input.
#include "link/ModbusFrame.h"
#include "link/PortMap.h"
#include "link/SerialTransport.h"

#include <QRandomGenerator>
#include <QTest>

using namespace velmont;
using namespace velmont::modbus;

Q_DECLARE_METATYPE(velmont::modbus::Mode)
Q_DECLARE_METATYPE(velmont::modbus::Request)
Q_DECLARE_METATYPE(velmont::modbus::Reply::Kind)

namespace {

// Builds a byte array from text written as hex pairs with blanks between them: the blanks are
// removed first, so "11 03" becomes the two bytes 0x11 and 0x03.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A function-3 request with its quantity set and its value list left empty, since a read carries
// no values.
Request readRegs(quint8 node, quint16 address, quint16 quantity) {
    Request r;
    r.node = node;
    r.function = ReadHoldingRegisters;
    r.address = address;
    r.quantity = quantity;
    return r;
}

// A function-6 request: the single value goes in values, and quantity stays at whatever Request
// holds by default.
Request writeOne(quint8 node, quint16 address, qint16 value) {
    Request r;
    r.node = node;
    r.function = WriteSingleRegister;
    r.address = address;
    r.values = {value};
    return r;
}

// The quantity is taken from values.size() before values is moved into the request; swapping these
// two steps would read the size of a moved-from vector.
Request writeMany(quint8 node, quint16 address, std::vector<qint16> values) {
    Request r;
    r.node = node;
    r.function = WriteMultipleRegisters;
    r.address = address;
    r.quantity = static_cast<quint16>(values.size());
    r.values = std::move(values);
    return r;
}

} // namespace

// Each test slot that ends in _data fills a table of named rows, and QtTest runs the slot of the
// same name once per row, reading the columns back with QFETCH.
class TstModbusFrame : public QObject {
    Q_OBJECT
private slots:
    void checks_data();
    void checks();
    void requestsOnTheWire_data();
    void requestsOnTheWire();
    void requestsModbusCannotCarry();
    void replies_data();
    void replies();
    void everySingleBitErrorIsCaught_data();
    void everySingleBitErrorIsCaught();
    void randomBytesNeverPassAsReplies();
    void repliesBehindEchoAndNoise_data();
    void repliesBehindEchoAndNoise();
    void slaveRequestLength_data();
    void slaveRequestLength();
    void lineSettings_data();
    void lineSettings();
    void portTable();
};

void TstModbusFrame::checks_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    QTest::addColumn<int>("lrc");
    // The standard's own example: read holding registers 108 to 110 of slave 17.
    QTest::newRow("standard example request") << hex("11 03 00 6B 00 03") << 0x8776 << 0x7E;
    // The catalogue value of CRC-16/MODBUS for the digits 1 to 9.
    QTest::newRow("check string 123456789") << QByteArray("123456789") << 0x4B37 << 0x23;
    // The CRC here, 0x9B9A, appears on the wire low byte first as "9A 9B" in the write-single rows
    // below.
    QTest::newRow("write single register") << hex("11 06 00 01 00 03") << 0x9B9A << 0xE5;
    QTest::newRow("exception reply") << hex("01 81 02") << 0x91C1 << 0x7C;
    // On empty input each check returns its starting value: 0xFFFF for the CRC and 0 for the LRC.
    QTest::newRow("nothing") << QByteArray() << 0xFFFF << 0x00;
}

void TstModbusFrame::checks() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QFETCH(int, lrc);
    // Both sides are compared as int, because QCOMPARE needs one type on each side and the table
    // columns are int.
    QCOMPARE(int(crc16(bytes)), crc);
    QCOMPARE(int(modbus::lrc(bytes)), lrc);
}

void TstModbusFrame::requestsOnTheWire_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("wire");
    // Read holding registers 108..110 (wire addresses 0x6B..0x6D) of slave 17.
    QTest::newRow("rtu read, standard example")
        << Mode::Rtu << readRegs(0x11, 0x006B, 3) << hex("11 03 00 6B 00 03 76 87");
    // An ASCII frame is a colon, the body and its LRC written as upper-case hex digits, then CR
    // LF; the LRC 7E here matches the checks row for the same bytes.
    QTest::newRow("ascii read, standard example")
        << Mode::Ascii << readRegs(0x11, 0x006B, 3) << QByteArray(":1103006B00037E\r\n");
    // The status block read of the drive: register 0x2102, 16 registers, from wire address 0x2101.
    QTest::newRow("rtu status block read")
        << Mode::Rtu << readRegs(1, 0x2101, 16) << frameRtu(hex("01 03 21 01 00 10"));
    // In RTU the CRC follows the body low byte first, so 0x9B9A from the checks table is sent as
    // 9A 9B.
    QTest::newRow("rtu write single")
        << Mode::Rtu << writeOne(0x11, 0x0001, 3) << hex("11 06 00 01 00 03 9A 9B");
    QTest::newRow("ascii write single")
        << Mode::Ascii << writeOne(0x11, 0x0001, 3) << QByteArray(":110600010003E5\r\n");
    // The signed value −2 is sent as its 16-bit two's complement, FF FE; the expected frame comes
    // from frameRtu, so this row tests the body layout rather than the CRC value.
    QTest::newRow("rtu write single, negative value")
        << Mode::Rtu << writeOne(1, 0x091A, -2) << frameRtu(hex("01 06 09 1A FF FE"));
    // The body is node, function 0x10, start address, quantity 2, byte count 4 (two bytes per
    // register), then each value high byte first.
    QTest::newRow("rtu write multiple, standard example")
        << Mode::Rtu << writeMany(0x11, 0x0001, {0x000A, 0x0102})
        << hex("11 10 00 01 00 02 04 00 0A 01 02 C6 F0");
    QTest::newRow("ascii write multiple, standard example")
        << Mode::Ascii << writeMany(0x11, 0x0001, {0x000A, 0x0102})
        << QByteArray(":11100001000204000A0102CB\r\n");
}

void TstModbusFrame::requestsOnTheWire() {
    QFETCH(Mode, mode);
    QFETCH(Request, request);
    QFETCH(QByteArray, wire);
    const std::optional<QByteArray> encoded = encodeRequest(mode, request);
    QVERIFY(encoded.has_value());
    // Both sides are turned into spaced hex so that a failing compare prints readable bytes.
    QCOMPARE(encoded->toHex(' '), wire.toHex(' '));
}

// Every request in the refused list must give no frame in either mode; the last two checks show
// that each limit itself is accepted, so MaxReadQuantity and MaxWriteQuantity are inclusive
// bounds.
void TstModbusFrame::requestsModbusCannotCarry() {
    Request unknownFunction = readRegs(1, 0, 1);
    // Function 0x04 is not one of the three functions these requests are built for.
    unknownFunction.function = 0x04;
    Request noValue = writeOne(1, 0, 0);
    // A single write whose value list is empty.
    noValue.values.clear();
    Request countMismatch = writeMany(1, 0, {1, 2, 3});
    // Three values with a declared quantity of two: the count and the list must agree.
    countMismatch.quantity = 2;
    const std::vector<Request> refused = {
        readRegs(1, 0, 0),
        readRegs(1, 0, MaxReadQuantity + 1),
        readRegs(248, 0, 1),
        writeMany(1, 0, {}),
        writeMany(1, 0, std::vector<qint16>(MaxWriteQuantity + 1, 0)),
        unknownFunction,
        noValue,
        countMismatch,
    };
    for (const Request& request : refused) {
        QVERIFY(!encodeRequest(Mode::Rtu, request).has_value());
        QVERIFY(!encodeRequest(Mode::Ascii, request).has_value());
    }
    QVERIFY(encodeRequest(Mode::Rtu, readRegs(1, 0, MaxReadQuantity)).has_value());
    QVERIFY(encodeRequest(Mode::Rtu, writeMany(1, 0, std::vector<qint16>(MaxWriteQuantity, 0))).has_value());
}

void TstModbusFrame::replies_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<Reply::Kind>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<QList<int>>("values");

    using K = Reply::Kind;
    // Three registers from wire address 0x6B of node 0x11; goodBody answers it with byte count 6,
    // two bytes for each register.
    const Request read3 = readRegs(0x11, 0x006B, 3);
    const QByteArray goodBody = hex("11 03 06 02 2B 00 00 00 64");
    const QList<int> goodValues = {0x022B, 0, 0x64};

    QTest::newRow("rtu read, standard example")
        << Mode::Rtu << read3 << frameRtu(goodBody) << K::Ok << 0 << goodValues;
    QTest::newRow("ascii read, standard example")
        << Mode::Ascii << read3 << QByteArray(":110306022B0000006455\r\n") << K::Ok << 0 << goodValues;
    // Lower-case hex digits decode to the same bytes and the same LRC.
    QTest::newRow("ascii lower-case hex is read")
        << Mode::Ascii << read3 << QByteArray(":110306022b0000006455\r\n") << K::Ok << 0 << goodValues;
    // Bytes ahead of the colon are dropped before the frame is read.
    QTest::newRow("ascii noise before the colon is skipped")
        << Mode::Ascii << read3 << QByteArray("\x7f#:110306022B0000006455\r\n") << K::Ok << 0 << goodValues;
    // Register words are read as signed 16-bit: FF85 gives −123 and 8000 gives −32768.
    QTest::newRow("signed values") << Mode::Rtu << readRegs(1, 0x2101, 2)
                                   << frameRtu(hex("01 03 04 FF 85 80 00")) << K::Ok << 0
                                   << QList<int>{-123, -32768};
    // A single write is answered by a byte-for-byte copy of the request frame, and it carries no
    // register values.
    QTest::newRow("write single echo")
        << Mode::Rtu << writeOne(0x11, 1, 3) << hex("11 06 00 01 00 03 9A 9B") << K::Ok << 0 << QList<int>{};
    // A multiple write is answered with node, function, start address and quantity only.
    QTest::newRow("write multiple reply")
        << Mode::Ascii << writeMany(0x11, 1, {10, 258}) << frameAscii(hex("11 10 00 01 00 02")) << K::Ok << 0
        << QList<int>{};

    // Refusals by the slave: the status is its exception code.
    QTest::newRow("exception 02, rtu")
        << Mode::Rtu << read3 << frameRtu(hex("11 83 02")) << K::Exception << 2 << QList<int>{};
    // The status of an exception reply is the slave's exception code, 3 here.
    QTest::newRow("exception 03, ascii") << Mode::Ascii << writeOne(0x11, 1, 3) << frameAscii(hex("11 86 03"))
                                         << K::Exception << 3 << QList<int>{};
    // An exception reply with code 0 is rejected as a bad length (−4) rather than taken as
    // success.
    QTest::newRow("exception code 0 is no success")
        << Mode::Rtu << read3 << frameRtu(hex("11 83 00")) << K::BadLength << -4 << QList<int>{};
    // 0x86 is an exception for function 6, not for the read that was sent, so it is rejected as a
    // bad length.
    QTest::newRow("exception of another function")
        << Mode::Rtu << read3 << frameRtu(hex("11 86 02")) << K::BadLength << -4 << QList<int>{};
    // An exception reply must end right after its code; one more byte makes it a bad length.
    QTest::newRow("exception reply with a tail")
        << Mode::Rtu << read3 << frameRtu(hex("11 83 02 00")) << K::BadLength << -4 << QList<int>{};

    // Damaged on the line.
    QByteArray badCrc = frameRtu(goodBody);
    // Flipping bit 0x40 of the last CRC byte leaves the length alone, so only the check can catch
    // it.
    badCrc[badCrc.size() - 1] = static_cast<char>(badCrc.back() ^ 0x40);
    QTest::newRow("rtu wrong crc") << Mode::Rtu << read3 << badCrc << K::ChecksumError << -2 << QList<int>{};
    // The two check bytes are written out by hand here rather than computed by frameRtu, and the
    // row expects a checksum error (−2), not a length error.
    QTest::newRow("rtu crc bytes swapped")
        << Mode::Rtu << read3 << (goodBody + hex("BA C8")) << K::ChecksumError << -2 << QList<int>{};
    QTest::newRow("ascii wrong lrc") << Mode::Ascii << read3 << QByteArray(":110306022B0000006456\r\n")
                                     << K::ChecksumError << -2 << QList<int>{};
    // A character that is not a hex digit is reported as a checksum error (−2), not as a bad
    // length.
    QTest::newRow("ascii non-hex character")
        << Mode::Ascii << read3 << QByteArray(":110306022G0000006455\r\n") << K::ChecksumError << -2
        << QList<int>{};
    // One digit is missing, so the hex text has an odd length; this is also reported as a checksum
    // error.
    QTest::newRow("ascii odd number of digits")
        << Mode::Ascii << read3 << QByteArray(":11030602B0000006455\r\n") << K::ChecksumError << -2
        << QList<int>{};

    // Too short, too long, or the wrong shape.
    QTest::newRow("rtu empty") << Mode::Rtu << read3 << QByteArray() << K::BadLength << -4 << QList<int>{};
    QTest::newRow("rtu three bytes") << Mode::Rtu << read3 << hex("11 03 06") << K::BadLength << -4
                                     << QList<int>{};
    // 1025 bytes, one more than the largest frame the decoder takes.
    QTest::newRow("rtu over 1024 bytes")
        << Mode::Rtu << read3 << QByteArray(1025, '\x11') << K::BadLength << -4 << QList<int>{};
    QTest::newRow("ascii under 4 bytes")
        << Mode::Ascii << read3 << frameAscii(hex("11 03")) << K::BadLength << -4 << QList<int>{};
    // A colon, 1030 digits and CR LF give a frame of more than 1024 bytes.
    QTest::newRow("ascii over 1024 bytes")
        << Mode::Ascii << read3 << (QByteArray(1030, '0').prepend(':') + "\r\n") << K::BadLength << -4
        << QList<int>{};
    // An ASCII frame must end in CR LF; a bare LF makes it a bad length.
    QTest::newRow("ascii LF without CR") << Mode::Ascii << read3 << QByteArray(":110306022B0000006455\n")
                                         << K::BadLength << -4 << QList<int>{};
    // The reply holds three registers (byte count 6) where two (4 bytes) were asked for, so it is
    // refused although its CRC is right.
    QTest::newRow("byte count larger than the request")
        << Mode::Rtu << readRegs(0x11, 0x6B, 2) << frameRtu(goodBody) << K::BadLength << -4 << QList<int>{};
    // The CRC covers a tenth byte after the six data bytes, so the byte count and the frame length
    // disagree.
    QTest::newRow("byte count disagrees with the frame")
        << Mode::Rtu << read3 << frameRtu(hex("11 03 06 02 2B 00 00 00 64 00")) << K::BadLength << -4
        << QList<int>{};
    // The byte count says 6 but only two data bytes follow, under a CRC that is valid for what is
    // there.
    QTest::newRow("truncated data with a valid crc")
        << Mode::Rtu << read3 << frameRtu(hex("11 03 06 02 2B 00")) << K::BadLength << -4 << QList<int>{};
    QTest::newRow("other function echoed")
        << Mode::Rtu << read3 << frameRtu(hex("11 04 06 02 2B 00 00 00 64")) << K::BadLength << -4
        << QList<int>{};
    // A single-write echo must repeat both the register and the value; 00 04 differs from the 3
    // that was written.
    QTest::newRow("write echo of another value")
        << Mode::Rtu << writeOne(0x11, 1, 3) << frameRtu(hex("11 06 00 01 00 04")) << K::BadLength << -4
        << QList<int>{};
    QTest::newRow("write echo of another register")
        << Mode::Rtu << writeOne(0x11, 1, 3) << frameRtu(hex("11 06 00 02 00 03")) << K::BadLength << -4
        << QList<int>{};
    // The reply must name the same quantity, 2, that the request wrote.
    QTest::newRow("write multiple, other quantity")
        << Mode::Rtu << writeMany(0x11, 1, {10, 258}) << frameRtu(hex("11 10 00 01 00 01")) << K::BadLength
        << -4 << QList<int>{};

    // Not for us: the control keeps listening.
    QTest::newRow("rtu another node") << Mode::Rtu << read3 << frameRtu(hex("12 03 06 02 2B 00 00 00 64"))
                                      << K::NotAddressed << -1 << QList<int>{};
    // Node 01 answered where 0x11 was asked, so the reply is not for us (−1).
    QTest::newRow("ascii another node")
        << Mode::Ascii << read3 << frameAscii(hex("01 03 06 02 2B 00 00 00 64")) << K::NotAddressed << -1
        << QList<int>{};
    // Without a leading colon there is no ASCII frame at all, so it counts as not addressed rather
    // than damaged.
    QTest::newRow("ascii line without a colon")
        << Mode::Ascii << read3 << QByteArray("1103060022B00\r\n") << K::NotAddressed << -1 << QList<int>{};
}

void TstModbusFrame::replies() {
    QFETCH(Mode, mode);
    QFETCH(Request, request);
    QFETCH(QByteArray, raw);
    QFETCH(Reply::Kind, kind);
    QFETCH(int, status);
    QFETCH(QList<int>, values);
    // statusOf gives the status that the rows expect: 0 for Ok, the exception code for an
    // exception, −1, −2 or −4 for the other kinds.
    const Reply reply = decodeReply(mode, request, raw);
    QCOMPARE(reply.kind, kind);
    QCOMPARE(statusOf(reply), status);
    // The decoded values are copied into a QList<int> so they compare with the table column.
    QCOMPARE(QList<int>(reply.values.begin(), reply.values.end()), values);
}

void TstModbusFrame::everySingleBitErrorIsCaught_data() {
    QTest::addColumn<Mode>("mode");
    QTest::newRow("rtu") << Mode::Rtu;
    QTest::newRow("ascii") << Mode::Ascii;
}

// CRC-16 and LRC both catch any single wrong bit; nothing damaged may pass as the reply.
void TstModbusFrame::everySingleBitErrorIsCaught() {
    QFETCH(Mode, mode);
    const Request request = readRegs(1, 0x2101, 4);
    // frame() wraps the same body as RTU or ASCII according to mode; the body holds four registers
    // (byte count 8), matching the request.
    const QByteArray good = frame(mode, hex("01 03 08 00 0B 02 58 FF FF 12 34"));
    QCOMPARE(decodeReply(mode, request, good).kind, Reply::Kind::Ok);
    for (qsizetype i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray damaged = good;
            // Each of the 8 bits of each byte is flipped once, one at a time, on a fresh copy of
            // the good frame.
            damaged[i] = static_cast<char>(damaged[i] ^ (1 << bit));
            const Reply reply = decodeReply(mode, request, damaged);
            // ASCII hex digits are read in either case: 'b' for 'B' is the same byte, not damage.
            const bool sameText = damaged.toUpper() == good;
            QVERIFY2(
                reply.kind != Reply::Kind::Ok || sameText,
                qPrintable(QStringLiteral("byte %1 bit %2: %3").arg(i).arg(bit).arg(damaged.toHex(' '))));
            // Where a damaged frame is still accepted, it must give exactly the values of the good
            // one.
            if (reply.kind == Reply::Kind::Ok) {
                QCOMPARE(reply.values, decodeReply(mode, request, good).values);
            }
        }
    }
}

void TstModbusFrame::randomBytesNeverPassAsReplies() {
    // A fixed seed, so every run checks the same 20000 buffers.
    QRandomGenerator random(20240601);
    const Request request = readRegs(1, 0, 2);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        // bounded(0, 40) excludes 40, so each buffer holds 0 to 39 random bytes.
        QByteArray raw(static_cast<qsizetype>(random.bounded(0, 40)), '\0');
        for (char& c : raw) {
            c = static_cast<char>(random.bounded(256));
        }
        // Odd rounds get a colon and CR LF so that the ASCII decoder gets past its framing checks
        // and reaches the digit and LRC checks.
        if (round % 2 == 1) {
            raw.prepend(':');
            raw.append("\r\n");
        }
        // Each buffer goes through both decoders.
        for (const Mode mode : {Mode::Rtu, Mode::Ascii}) {
            const Reply reply = decodeReply(mode, request, raw);
            if (reply.kind == Reply::Kind::Ok) {
                ++accepted;
                // An accepted buffer would still have to hold two values; the count at the end
                // requires that none is accepted at all.
                QCOMPARE(reply.values.size(), std::size_t{2});
            }
        }
    }
    // A random frame would have to hit node, function, byte count, length and check at once.
    QCOMPARE(accepted, 0);
}

void TstModbusFrame::slaveRequestLength_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("length");
    using K = RtuRequestSize::Kind;
    QTest::newRow("nothing yet") << QByteArray() << int(K::NeedMore) << 0;
    QTest::newRow("node only") << hex("01") << int(K::NeedMore) << 0;
    // For function 3 the size is known from two bytes: node, function, two address bytes, two
    // quantity bytes and two CRC bytes make 8.
    QTest::newRow("read") << hex("01 03") << int(K::Known) << 8;
    QTest::newRow("write single") << hex("01 06 00") << int(K::Known) << 8;
    // For function 16 the length depends on the byte count in the seventh byte, so six bytes are
    // not enough.
    QTest::newRow("write multiple, count not yet here") << hex("01 10 00 01 00 02") << int(K::NeedMore) << 0;
    // 1 + 1 + 2 + 2 + 1 header bytes, byte count 4 and two CRC bytes: 13.
    QTest::newRow("write multiple of two") << hex("01 10 00 01 00 02 04") << int(K::Known) << 13;
    QTest::newRow("unknown function") << hex("01 2B") << int(K::UnknownFunction) << 0;
}

void TstModbusFrame::slaveRequestLength() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, kind);
    QFETCH(int, length);
    const RtuRequestSize size = rtuRequestSize(bytes);
    QCOMPARE(int(size.kind), kind);
    // The length is checked only for Known, since the rows give 0 for the other kinds.
    if (size.kind == RtuRequestSize::Kind::Known) {
        QCOMPARE(size.length, length);
    }
}

void TstModbusFrame::lineSettings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<int>("bitsPerCharacter");
    // bitsPerCharacter counts a start bit, the data bits, a parity bit unless N, and the stop
    // bits: 1 + 8 + 0 + 1 = 10 here and 1 + 8 + 0 + 2 = 11 in the next row.
    QTest::newRow("default") << "19200,N,8,1" << true << "19200,N,8,1" << 10;
    QTest::newRow("rtu, two stop bits") << "19200,N,8,2" << true << "19200,N,8,2" << 11;
    // 1 + 7 + 1 + 1 = 10; the parity letter is accepted in lower case and written back in upper
    // case.
    QTest::newRow("ascii even") << "9600,e,7,1" << true << "9600,E,7,1" << 10;
    // Blanks around each field are dropped, and formatting gives the text without them.
    QTest::newRow("blanks") << " 4800 , O , 7 , 1 " << true << "4800,O,7,1" << 10;
    // Exactly four fields are accepted; the rows below also refuse a parity letter outside N, E
    // and O, 6 data bits, 3 stop bits, and a speed that is not a positive number.
    QTest::newRow("three fields") << "19200,N,8" << false << "" << 0;
    QTest::newRow("five fields") << "19200,N,8,1,1" << false << "" << 0;
    QTest::newRow("bad parity") << "19200,X,8,1" << false << "" << 0;
    QTest::newRow("six data bits") << "19200,N,6,1" << false << "" << 0;
    QTest::newRow("three stop bits") << "19200,N,8,3" << false << "" << 0;
    QTest::newRow("speed not a number") << "fast,N,8,1" << false << "" << 0;
    QTest::newRow("speed zero") << "0,N,8,1" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
}

void TstModbusFrame::lineSettings() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, normalised);
    QFETCH(int, bitsPerCharacter);
    const std::optional<link::LineSettings> settings = link::parseLineSettings(text);
    QCOMPARE(settings.has_value(), valid);
    if (valid) {
        // The formatted text and the character length are checked only for accepted input.
        QCOMPARE(link::formatLineSettings(*settings), normalised);
        QCOMPARE(settings->bitsPerCharacter(), bitsPerCharacter);
    }
}

// Positions 0 to 99 map to /dev/ttyUSBn, 100 to 199 to /dev/ttySn with 100 taken off, 200 to 255
// to /dev/ttyACMn with 200 taken off, and anything outside 0 to 255 to an empty path; the name of
// position n is "Com n+1".
void TstModbusFrame::portTable() {
    link::PortMap ports;
    QCOMPARE(link::PortMap::portName(0), QStringLiteral("Com 1"));
    QCOMPARE(link::PortMap::portName(255), QStringLiteral("Com 256"));
    QCOMPARE(ports.devicePath(0), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(ports.devicePath(99), QStringLiteral("/dev/ttyUSB99"));
    QCOMPARE(ports.devicePath(100), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(ports.devicePath(199), QStringLiteral("/dev/ttyS99"));
    QCOMPARE(ports.devicePath(200), QStringLiteral("/dev/ttyACM0"));
    QCOMPARE(ports.devicePath(255), QStringLiteral("/dev/ttyACM55"));
    QVERIFY(ports.devicePath(-1).isEmpty());
    QVERIFY(ports.devicePath(256).isEmpty());

    // setDevice replaces the path at one position only; position 4 keeps its default.
    ports.setDevice(3, QStringLiteral("/tmp/bench/ttyA"));
    ports.setDevice(256, QStringLiteral("/dev/null")); // no such position: ignored
    QCOMPARE(ports.devicePath(3), QStringLiteral("/tmp/bench/ttyA"));
    QCOMPARE(ports.devicePath(4), QStringLiteral("/dev/ttyUSB4"));
    QVERIFY(ports.devicePath(256).isEmpty());
    // Setting an empty path brings back the default path for that position.
    ports.setDevice(3, QString());
    QCOMPARE(ports.devicePath(3), QStringLiteral("/dev/ttyUSB3"));
}

// What an RTU master finds in the bytes up to an end gap: its own request handed back by an
// adapter with local echo, stray bytes ahead of the reply, and the write whose reply is a copy.
void TstModbusFrame::repliesBehindEchoAndNoise_data() {
    QTest::addColumn<Request>("request");
    QTest::addColumn<QByteArray>("raw"); // what arrives after the request's own frame is added
    QTest::addColumn<bool>("prefixEcho");
    QTest::addColumn<bool>("lineEchoes");
    QTest::addColumn<Reply::Kind>("kind");
    QTest::addColumn<bool>("echoSeen");
    QTest::addColumn<int>("firstValue");

    // The request is encoded in the test function and put in front of raw when prefixEcho is set,
    // standing for the adapter handing back what it sent.
    const Request read = readRegs(1, 0x2100, 2);
    const QByteArray reply = frameRtu(hex("01 03 04 00 07 00 02"));
    const QByteArray exception = frameRtu(hex("01 83 02"));
    const Request write = writeOne(1, 0x091B, 300);
    const QByteArray writeFrame = *encodeRequest(Mode::Rtu, write);
    QByteArray badCheck = reply;
    // Flipping the lowest bit of the last check byte damages the reply without changing its
    // length.
    badCheck[badCheck.size() - 1] = static_cast<char>(badCheck.back() ^ 0x01);

    QTest::newRow("plain reply") << read << reply << false << false << Reply::Kind::Ok << false << 7;
    QTest::newRow("echo then reply") << read << reply << true << false << Reply::Kind::Ok << true << 7;
    QTest::newRow("echo then exception")
        << read << exception << true << false << Reply::Kind::Exception << true << 0;
    // Only the echo has arrived: NotAddressed with echoSeen set tells the master to keep waiting
    // for the reply.
    QTest::newRow("echo alone: keep waiting")
        << read << QByteArray() << true << false << Reply::Kind::NotAddressed << true << 0;
    QTest::newRow("one stray byte") << read << hex("00") + reply << false << false << Reply::Kind::Ok << false
                                    << 7;
    // The stray bytes start like a reply from node 1 to function 3, yet the real reply after them
    // is still found.
    QTest::newRow("stray bytes that look like our node")
        << read << hex("01 03 ff") + reply << false << false << Reply::Kind::Ok << false << 7;
    QTest::newRow("echo, noise, reply")
        << read << hex("ff") + reply << true << false << Reply::Kind::Ok << true << 7;
    // Noise in front does not hide damage: the result is a checksum error, not a wait.
    QTest::newRow("noise before a damaged reply stays damaged")
        << read << hex("00") + badCheck << false << false << Reply::Kind::ChecksumError << false << 0;
    // Bytes that form no reply at all end as a checksum error, not as NotAddressed.
    QTest::newRow("noise alone") << read << hex("00 13 ff 20 01 02") << false << false
                                 << Reply::Kind::ChecksumError << false << 0;
    // A write of one register is answered with its own copy: alone, it is the reply, unless the
    // line is known to echo, when a second copy must follow.
    QTest::newRow("write: the copy is the reply")
        << write << writeFrame << false << false << Reply::Kind::Ok << false << 0;
    // With lineEchoes set, one copy of a single-write frame is taken as the echo, so the master
    // keeps waiting for the second.
    QTest::newRow("write on an echoing line: first copy is the echo")
        << write << writeFrame << false << true << Reply::Kind::NotAddressed << true << 0;
    QTest::newRow("write: echo and reply together")
        << write << writeFrame << true << false << Reply::Kind::Ok << true << 0;
}

void TstModbusFrame::repliesBehindEchoAndNoise() {
    QFETCH(Request, request);
    QFETCH(QByteArray, raw);
    QFETCH(bool, prefixEcho);
    QFETCH(bool, lineEchoes);
    QFETCH(Reply::Kind, kind);
    QFETCH(bool, echoSeen);
    QFETCH(int, firstValue);
    // The request frame is passed in as sent so that the decoder can recognise its own bytes
    // handed back at the start of the buffer.
    const QByteArray sent = *encodeRequest(Mode::Rtu, request);
    const ReceivedRtu received =
        decodeRtuReceived(request, sent, (prefixEcho ? sent : QByteArray()) + raw, lineEchoes);
    QCOMPARE(received.reply.kind, kind);
    QCOMPARE(received.echoSeen, echoSeen);
    // firstValue is checked only for accepted reads, since writes and failures carry no values.
    if (kind == Reply::Kind::Ok && request.function == ReadHoldingRegisters) {
        QCOMPARE(received.reply.values.front(), firstValue);
    }
}

// Builds a main() that runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TstModbusFrame)
#include "tst_modbus_frame.moc"
