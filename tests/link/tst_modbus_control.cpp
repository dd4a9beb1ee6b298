// The Modbus control against a scripted in-memory line: properties, transactions, status codes,
// Busy and Done, refusals, time-outs, RTS.
#include "app/Failure.h"
#include "app/Pacer.h"
#include "link/ModbusControl.h"
#include "link/ModbusFrame.h"
#include "link/ScriptedLink.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>
#include <memory>

using namespace velmont;
using link::ModbusControl;
using test::ScriptedLink;

// Registering these types lets the QTest data columns below hold scripted answers and setter
// lambdas, which QFETCH copies out through QVariant.
Q_DECLARE_METATYPE(velmont::test::ScriptedLink::Answer)
Q_DECLARE_METATYPE(std::function<void(velmont::link::ModbusControl&)>)

namespace {

// Strips the spaces first so bodies can be written as spaced byte pairs; "01 03" becomes the two
// bytes 0x01 0x03.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A control on a scripted line, with a record of its Done events.
struct Fixture {
    // Non-owning: the constructor hands ownership to the control, so this pointer stays valid only
    // as long as control lives.
    ScriptedLink* line = nullptr;
    std::unique_ptr<ModbusControl> control;
    // One entry per Done signal, so tests can check both the result and that Done fired exactly
    // once.
    QList<int> done;
    // What Busy() reported from inside each Done handler; tests expect false, so Busy clears
    // before Done is emitted.
    QList<bool> busyAtDone;
    QElapsedTimer clock;
    // Milliseconds from startRead's clock.start() to the last Done, or -1 if no Done has come.
    qint64 doneAtMs = -1;

    explicit Fixture(int plcMode = 0) {
        auto owned = std::make_unique<ScriptedLink>();
        line = owned.get();
        control = std::make_unique<ModbusControl>(std::move(owned), link::PortMap{});
        // The connection's context is the control itself, so it is dropped with the control; the
        // lambda captures this, so the Fixture must outlive the control and stay at one address.
        QObject::connect(control.get(), &ModbusControl::Done, control.get(), [this](int result) {
            done << result;
            busyAtDone << control->Busy();
            doneAtMs = clock.elapsed();
        });
        // Mode 0 frames requests as RTU and mode 1 as ASCII, going by the data rows that pair each
        // mode with rtu() or ascii() frames.
        control->setPLCMode(plcMode);
        control->setNodeAddr(1);
        // A 300 ms time-out by default; tests that time out on purpose lower it before opening.
        control->setMsgTimeOut(300);
    }

    void open() { control->setPortOpen(true); }

    // Leaves Data untouched, so a value set beforehand beyond the quantity can be checked as
    // unchanged after the read.
    void startRead(int address, int quantity) {
        control->setDataType(0);
        control->setDataQty(quantity);
        control->setDataAddr(address);
        control->setFunction(ModbusControl::ReadHoldingRegisters);
        // Started just before Action, so doneAtMs and the answer offsets share the same zero.
        clock.start();
        control->setAction(1);
    }

    // Waits as the program does: events keep running while Busy.
    bool waitWhileBusy(double seconds = 5.0) {
        // Spins the event loop instead of blocking, so scripted chunks, timers and Done are all
        // delivered while waiting; QVERIFY on the result fails the test if Busy never clears.
        return Pacer().waitUntil([this] { return !control->Busy(); }, seconds);
    }

    // Settles: lets any scripted chunk or stray event arrive after the transaction.
    static void settle(int ms = 120) { Pacer().pause(ms / 1000.0); }
};

// A scripted answer is a list of {offset in ms, bytes} chunks; offsets are absolute from the
// request, as the timing tests read them, so this is one chunk sent at once.
ScriptedLink::Answer now(const QByteArray& bytes) {
    return {{0, bytes}};
}

// Framing through modbus::frameRtu/frameAscii adds the checksum and, for ASCII, the delimiters, so
// no test writes a CRC or LRC by hand.
QByteArray rtu(const char* body) {
    return modbus::frameRtu(hex(body));
}
QByteArray ascii(const char* body) {
    return modbus::frameAscii(hex(body));
}

} // namespace

// Each private slot is one QTest case; a slot with a _data twin runs once per row that the twin
// adds.
class TstModbusControl : public QObject {
    Q_OBJECT
private slots:
    void propertiesRefuseValuesOutOfRange_data();
    void propertiesRefuseValuesOutOfRange();
    void propertiesKeepValidValues();
    void portOpensTheDeviceOfItsPosition();
    void missingOrBusyPortFailsWith380();
    void portSettingsCannotMoveUnderAnOpenPort();
    void readFillsDataAndEndsWithDone_data();
    void readFillsDataAndEndsWithDone();
    void statusCodes_data();
    void statusCodes();
    void writes_data();
    void writes();
    void actionIsIgnoredWhileBusy();
    void actionIsIgnoredWithThePortClosed();
    void requestsBeyondOneFrameAreRefused();
    void timeOutIsNotRetried();
    void anotherNodesReplyIsPassedOver();
    void rtuReplyEndsAfterTheQuietGap();
    void rtuPauseLongerThanTheGapSplitsTheReply();
    void asciiReplyEndsAtLineFeed();
    void lateReplyOfAnEarlierRequestIsNotTaken();
    void lateReplyAfterATimeOutIsNotTakenByTheNextRequest();
    void aGoodReplyDoesNotDelayTheNextRequest();
    void echoingLine_data();
    void echoingLine();
    void transactionAddrNamesTheTransactionNotTheNextSetting();
    void writeAndReadFailures();
    void closingDuringATransactionEndsIt();
    void rtsDropsWhileTheReplyIsAwaited();
    void lineWithoutRtsStillWorks();
    void nextTransactionFromInsideDone();
};

void TstModbusControl::propertiesRefuseValuesOutOfRange_data() {
    // Each row is a setter call that must throw; a lambda per row lets one test body cover both
    // setters and the Data(-1) getter.
    QTest::addColumn<std::function<void(ModbusControl&)>>("set");
    using F = std::function<void(ModbusControl&)>;
    QTest::newRow("ComPort -1") << F([](ModbusControl& c) { c.setComPort(-1); });
    QTest::newRow("ComPort 256") << F([](ModbusControl& c) { c.setComPort(256); });
    QTest::newRow("NodeAddr 0") << F([](ModbusControl& c) { c.setNodeAddr(0); });
    QTest::newRow("NodeAddr 248") << F([](ModbusControl& c) { c.setNodeAddr(248); });
    QTest::newRow("PLCMode 2") << F([](ModbusControl& c) { c.setPLCMode(2); });
    // Semicolons in place of the commas that the default "19200,N,8,1" uses, so the string cannot
    // be parsed.
    QTest::newRow("Settings malformed")
        << F([](ModbusControl& c) { c.setSettings(QStringLiteral("19200;N;8;1")); });
    QTest::newRow("MsgTimeOut 0") << F([](ModbusControl& c) { c.setMsgTimeOut(0); });
    QTest::newRow("MsgTimeOut 30001") << F([](ModbusControl& c) { c.setMsgTimeOut(30001); });
    QTest::newRow("DataType 1") << F([](ModbusControl& c) { c.setDataType(1); });
    QTest::newRow("DataQty 0") << F([](ModbusControl& c) { c.setDataQty(0); });
    QTest::newRow("DataQty 257") << F([](ModbusControl& c) { c.setDataQty(257); });
    QTest::newRow("DataAddr 0") << F([](ModbusControl& c) { c.setDataAddr(0); });
    QTest::newRow("DataAddr 10000") << F([](ModbusControl& c) { c.setDataAddr(10000); });
    QTest::newRow("Function 3") << F([](ModbusControl& c) { c.setFunction(3); });
    QTest::newRow("Data index 256") << F([](ModbusControl& c) { c.setData(256, 0); });
    QTest::newRow("Data index -1 read") << F([](ModbusControl& c) { (void)c.Data(-1); });
    // Data entries are 16-bit signed, so 32768 and -32769 lie one step beyond each end of the
    // qint16 range.
    QTest::newRow("Data 32768") << F([](ModbusControl& c) { c.setData(0, 32768); });
    QTest::newRow("Data -32769") << F([](ModbusControl& c) { c.setData(0, -32769); });
    QTest::newRow("Action 2") << F([](ModbusControl& c) { c.setAction(2); });
}

void TstModbusControl::propertiesRefuseValuesOutOfRange() {
    QFETCH(std::function<void(ModbusControl&)>, set);
    Fixture f;
    f.open();
    // The setter must throw a Failure; reaching QFAIL means the value was accepted.
    try {
        set(*f.control);
        QFAIL("the control took a value out of range");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number, err::InvalidProperty);
        QVERIFY(!failure.description.isEmpty());
    }
    // A refused value must have no side effect: nothing written to the line and no transaction
    // started.
    QVERIFY(f.line->written.isEmpty());
    QVERIFY(!f.control->Busy());
}

void TstModbusControl::propertiesKeepValidValues() {
    Fixture f;
    ModbusControl& c = *f.control;
    // The default Settings string, read before any setter runs.
    QCOMPARE(c.Settings(), QStringLiteral("19200,N,8,1"));
    c.setComPort(255);
    c.setNodeAddr(247);
    c.setPLCMode(1);
    // Lower-case parity is accepted and comes back upper-cased, as the check of Settings below
    // expects.
    c.setSettings(QStringLiteral("9600,e,7,1"));
    c.setMsgTimeOut(30000);
    c.setDataQty(256);
    c.setDataAddr(9999);
    c.setFunction(ModbusControl::WriteMultipleRegisters);
    // The edges of every range are accepted: index 255 and -32768 here, 32767 at index 0, which
    // face the refused 256 and 32768 above.
    c.setData(255, -32768);
    c.setData(0, 32767);
    QCOMPARE(c.ComPort(), 255);
    QCOMPARE(c.NodeAddr(), 247);
    QCOMPARE(c.PLCMode(), 1);
    QCOMPARE(c.Settings(), QStringLiteral("9600,E,7,1"));
    QCOMPARE(c.MsgTimeOut(), 30000);
    QCOMPARE(c.DataQty(), 256);
    QCOMPARE(c.DataAddr(), 9999);
    QCOMPARE(c.Function(), ModbusControl::WriteMultipleRegisters);
    QCOMPARE(c.Data(255), qint16(-32768));
    QCOMPARE(c.Data(0), qint16(32767));
    // A fresh control reports Status 0, is not Busy and has its port closed, and none of the
    // setters above changes that.
    QCOMPARE(c.Status(), 0);
    QVERIFY(!c.Busy());
    QVERIFY(!c.PortOpen());
}

void TstModbusControl::portOpensTheDeviceOfItsPosition() {
    Fixture f;
    link::PortMap ports;
    ports.setDevice(7, QStringLiteral("/tmp/pty/ttyA"));
    f.control->setPortMap(ports);
    // Position 2 is not in the port map, so the test expects the default device /dev/ttyUSB2 to be
    // opened.
    f.control->setComPort(2);
    f.control->setSettings(QStringLiteral("19200,N,8,2"));
    f.open();
    QVERIFY(f.control->PortOpen());
    QCOMPARE(f.line->openedDevices, QStringList{QStringLiteral("/dev/ttyUSB2")});
    QCOMPARE(f.line->openedSettings.stopBits, 2);
    // Opening an open port must not reopen the device, so the opened device list stays at one.
    f.open(); // already open: nothing more happens
    QCOMPARE(f.line->openedDevices.size(), 1);
    f.control->setPortOpen(false);
    // Position 7 is in the map, so devicePath yields the mapped device instead of a default one.
    f.control->setComPort(7);
    QCOMPARE(f.control->devicePath(), QStringLiteral("/tmp/pty/ttyA"));
    f.open();
    QCOMPARE(f.line->openedDevices.last(), QStringLiteral("/tmp/pty/ttyA"));
    // Settings changed on an open port reach the line at once.
    f.control->setSettings(QStringLiteral("4800,O,8,1"));
    QCOMPARE(f.line->openedSettings.baud, 4800);
    QCOMPARE(f.line->openedSettings.parity, 'O');
}

void TstModbusControl::missingOrBusyPortFailsWith380() {
    Fixture f;
    // The scripted line fails every open, which stands for a device that is missing or held by
    // another program.
    f.line->refuseOpen = true;
    f.control->setComPort(4);
    try {
        f.open();
        QFAIL("a missing port opened");
    } catch (const Failure& failure) {
        QCOMPARE(failure.number, err::InvalidProperty);
        // The description is expected to name the port counted from one ("Com 5" for position 4)
        // together with the device path.
        QVERIFY2(failure.description.contains(QStringLiteral("Com 5")), qPrintable(failure.description));
        QVERIFY2(failure.description.contains(QStringLiteral("/dev/ttyUSB4")),
                 qPrintable(failure.description));
    }
    QVERIFY(!f.control->PortOpen());
    // With the open refused the control stays closed, and an Action then sends nothing.
    f.startRead(1, 1);
    QVERIFY(f.line->written.isEmpty());
}

void TstModbusControl::portSettingsCannotMoveUnderAnOpenPort() {
    Fixture f;
    f.open();
    // Moving the port position or the map under an open port throws, since it would leave the open
    // device out of step with the properties.
    QVERIFY_THROWS_EXCEPTION(Failure, f.control->setComPort(1));
    QVERIFY_THROWS_EXCEPTION(Failure, f.control->setPortMap(link::PortMap{}));
    // Setting the current position again is not a change and does not throw.
    f.control->setComPort(0); // the same position is no change
    QCOMPARE(f.control->ComPort(), 0);
}

void TstModbusControl::readFillsDataAndEndsWithDone_data() {
    QTest::addColumn<int>("plcMode");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    // Register 0x2102 (ST00.01) goes out as wire address 0x2101.
    QTest::newRow("rtu") << 0 << rtu("01 03 21 01 00 03") << rtu("01 03 06 00 0B FF 85 80 00");
    // The same read framed as ASCII: the body in hex digits between ':' and CR LF, with its LRC
    // before them.
    QTest::newRow("ascii") << 1 << QByteArray(":010321010003D7\r\n") << ascii("01 03 06 00 0B FF 85 80 00");
}

void TstModbusControl::readFillsDataAndEndsWithDone() {
    QFETCH(int, plcMode);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    Fixture f(plcMode);
    f.open();
    // A sentinel one place past DataQty 3, which the read must leave alone.
    f.control->setData(3, 99);
    // The reply arrives 5 ms after the request, so right after Action the control is Busy and Done
    // has not yet come.
    f.line->answers << ScriptedLink::Answer{{5, reply}};
    f.startRead(0x2102, 3);
    QVERIFY(f.control->Busy());
    QVERIFY(f.done.isEmpty());
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.line->written, QList<QByteArray>{request});
    QCOMPARE(f.done, QList<int>{0});
    QCOMPARE(f.busyAtDone, QList<bool>{false});
    QCOMPARE(f.control->Status(), 0);
    // Reply bytes 00 0B, FF 85 and 80 00 become the signed values 11, -123 and -32768.
    QCOMPARE(f.control->Data(0), qint16(0x000B));
    QCOMPARE(f.control->Data(1), qint16(-123));
    QCOMPARE(f.control->Data(2), qint16(-32768));
    QCOMPARE(f.control->Data(3), qint16(99)); // beyond DataQty: untouched
    // Gives stray events time to arrive, to show Done is not emitted twice.
    f.settle();
    QCOMPARE(f.done.size(), 1);
}

void TstModbusControl::statusCodes_data() {
    QTest::addColumn<int>("plcMode");
    QTest::addColumn<ScriptedLink::Answer>("answer");
    QTest::addColumn<int>("status");

    // An exception reply (function code with bit 7 set) gives its exception code as the Status: 02
    // gives 2 and 03 gives 3.
    QTest::newRow("rtu exception 02") << 0 << now(rtu("01 83 02")) << 2;
    QTest::newRow("ascii exception 03") << 1 << now(ascii("01 83 03")) << 3;
    // An empty answer leaves the line silent, so only the time-out ends the transaction.
    QTest::newRow("rtu no reply") << 0 << ScriptedLink::Answer{} << -1;
    QTest::newRow("ascii no reply") << 1 << ScriptedLink::Answer{} << -1;
    // Chopping the final line feed leaves an ASCII frame that never completes, which also ends in
    // a time-out.
    QTest::newRow("ascii line never ends") << 1 << now(ascii("01 03 02 00 07").chopped(1)) << -1;
    QByteArray badCrc = rtu("01 03 02 00 07");
    // Changes the first data byte from 00 to 08 after the CRC was computed, so the stored CRC no
    // longer matches.
    badCrc[3] = 0x08;
    QTest::newRow("rtu wrong crc") << 0 << now(badCrc) << -2;
    QTest::newRow("ascii wrong lrc") << 1 << now(QByteArray(":0103020007F4\r\n")) << -2;
    // Three bytes with no CRC are too short to be a frame; this counts as malformed (-4), not as a
    // checksum error.
    QTest::newRow("rtu three bytes") << 0 << now(hex("01 03 02")) << -4;
    QTest::newRow("ascii three bytes") << 1 << now(ascii("01 03")) << -4;
    // 1100 bytes exceeds a 1024-byte limit on the reply, and in the ASCII row no line feed ever
    // comes to end it.
    QTest::newRow("rtu over 1024 bytes") << 0 << now(QByteArray(1100, '\x01')) << -4;
    QTest::newRow("ascii over 1024 bytes without a line feed") << 1 << now(':' + QByteArray(1100, '0')) << -4;
    // The byte count claims 4 bytes where one register was asked for, so the reply does not fit
    // the request.
    QTest::newRow("rtu byte count wrong") << 0 << now(rtu("01 03 04 00 07 00 08")) << -4;
    // Exception code 0 is not taken as an exception; it counts as malformed.
    QTest::newRow("rtu exception code 0") << 0 << now(rtu("01 83 00")) << -4;
    // Only another node answers; that frame is passed over and the read times out.
    QTest::newRow("rtu other node only") << 0 << now(rtu("02 03 02 00 07")) << -1;
}

void TstModbusControl::statusCodes() {
    QFETCH(int, plcMode);
    QFETCH(ScriptedLink::Answer, answer);
    QFETCH(int, status);
    Fixture f(plcMode);
    f.control->setMsgTimeOut(200);
    f.open();
    // The sentinel shows that no failure case writes into Data.
    f.control->setData(0, 1234);
    f.line->answers << answer;
    f.startRead(1, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), status);
    QCOMPARE(f.done, QList<int>{status});
    QCOMPARE(f.busyAtDone, QList<bool>{false});
    // Whatever the failure, the request is sent once; the control never retries.
    QCOMPARE(f.line->written.size(), 1);        // sent once, never again
    QCOMPARE(f.control->Data(0), qint16(1234)); // a failed read leaves Data as it was
    // 250 ms is longer than the 200 ms time-out, which would let a retry or a second Done show up.
    f.settle(250);
    QCOMPARE(f.done.size(), 1);
    QCOMPARE(f.line->written.size(), 1);
}

void TstModbusControl::writes_data() {
    QTest::addColumn<int>("plcMode");
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    // P9.27 (register 0x091C) on the wire as 0x091B.
    QTest::newRow("rtu 06") << 0 << 5 << 9 << rtu("01 06 09 1B 00 01") << rtu("01 06 09 1B 00 01") << 0;
    QTest::newRow("ascii 06") << 1 << 5 << 1 << ascii("01 06 09 1B 00 01") << ascii("01 06 09 1B 00 01") << 0;
    QTest::newRow("rtu 16, one register")
        << 0 << 7 << 1 << rtu("01 10 09 1B 00 01 02 00 01") << rtu("01 10 09 1B 00 01") << 0;
    QTest::newRow("ascii 16, two registers")
        << 1 << 7 << 2 << ascii("01 10 09 1B 00 02 04 00 01 FF FE") << ascii("01 10 09 1B 00 02") << 0;
    QTest::newRow("rtu 06 refused") << 0 << 5 << 1 << rtu("01 06 09 1B 00 01") << rtu("01 86 03") << 3;
    // A single-register write must be echoed exactly; an echo carrying a different value counts as
    // malformed.
    QTest::newRow("rtu 06 echo differs")
        << 0 << 5 << 1 << rtu("01 06 09 1B 00 01") << rtu("01 06 09 1B 00 00") << -4;
}

void TstModbusControl::writes() {
    QFETCH(int, plcMode);
    QFETCH(int, function);
    QFETCH(int, quantity);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    Fixture f(plcMode);
    f.open();
    f.line->answers << now(reply);
    f.control->setDataQty(quantity);
    f.control->setDataAddr(0x091C);
    f.control->setData(0, 1);
    f.control->setData(1, -2);
    f.control->setFunction(function);
    f.control->setAction(1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.line->written.value(0).toHex(' '), request.toHex(' '));
    QCOMPARE(f.control->Status(), status);
    QCOMPARE(f.done, QList<int>{status});
    // Writing never changes Data, whatever the outcome.
    QCOMPARE(f.control->Data(0), qint16(1));
    QCOMPARE(f.control->Data(1), qint16(-2));
}

void TstModbusControl::actionIsIgnoredWhileBusy() {
    Fixture f;
    f.open();
    // The second scripted answer would only be used if the ignored Action had sent a request; it
    // stays unused.
    f.line->answers << ScriptedLink::Answer{{60, rtu("01 03 02 00 07")}} << now(rtu("01 03 02 00 08"));
    f.startRead(1, 1);
    f.control->setDataAddr(5);
    // The Action is dropped without a Failure being thrown and without being queued, so the first
    // read's reply (7) is the only result.
    f.control->setAction(1); // ignored: the first is still running
    QCOMPARE(f.line->written.size(), 1);
    QVERIFY(f.waitWhileBusy());
    f.settle();
    QCOMPARE(f.done, QList<int>{0});
    QCOMPARE(f.control->Data(0), qint16(7));
    QCOMPARE(f.line->written.size(), 1);
    // The ignored Action did not queue anything: Done names the properties as they now stand.
    QCOMPARE(f.control->DataAddr(), 5);
}

void TstModbusControl::actionIsIgnoredWithThePortClosed() {
    Fixture f;
    f.open();
    f.line->answers << now(rtu("01 83 02"));
    f.startRead(1, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 2);
    // Closing outside a transaction emits no Done; the Action that follows is then ignored without
    // a throw, since nothing is written or emitted.
    f.control->setPortOpen(false);
    f.startRead(1, 1);
    QVERIFY(!f.control->Busy());
    f.settle();
    QCOMPARE(f.line->written.size(), 1);
    QCOMPARE(f.done.size(), 1);
    QCOMPARE(f.control->Status(), 2); // the last transaction's result stays
}

void TstModbusControl::requestsBeyondOneFrameAreRefused() {
    Fixture f;
    f.open();
    // 126 registers cannot fit in one read reply, so Action throws without starting anything.
    f.control->setDataQty(126);
    f.control->setFunction(ModbusControl::ReadHoldingRegisters);
    QVERIFY_THROWS_EXCEPTION(Failure, f.control->setAction(1));
    f.control->setDataQty(124);
    // A write of 124 registers is also too large for one request frame, so the write limit is
    // lower than the read limit of 125.
    f.control->setFunction(ModbusControl::WriteMultipleRegisters);
    QVERIFY_THROWS_EXCEPTION(Failure, f.control->setAction(1));
    QVERIFY(!f.control->Busy());
    QVERIFY(f.line->written.isEmpty());
    f.control->setDataQty(125);
    f.control->setFunction(ModbusControl::ReadHoldingRegisters);
    f.control->setAction(1);
    QVERIFY(f.control->Busy());
}

void TstModbusControl::timeOutIsNotRetried() {
    Fixture f;
    f.control->setMsgTimeOut(150);
    f.open();
    f.startRead(1, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), ModbusControl::StatusTimeOut);
    // The window allows for timer jitter around the 150 ms time-out and still rules out a second
    // attempt.
    QVERIFY2(f.doneAtMs >= 145 && f.doneAtMs < 400, qPrintable(QString::number(f.doneAtMs)));
    f.settle(400);
    QCOMPARE(f.line->written.size(), 1);
    QCOMPARE(f.done.size(), 1);
}

void TstModbusControl::anotherNodesReplyIsPassedOver() {
    for (const int mode : {0, 1}) {
        Fixture f(mode);
        f.open();
        const QByteArray other = mode == 0 ? rtu("02 03 02 00 05") : ascii("02 03 02 00 05");
        const QByteArray ours = mode == 0 ? rtu("01 03 02 00 07") : ascii("01 03 02 00 07");
        // The other node's frame comes at 5 ms and ours at 100 ms; the first must not end the
        // transaction or put its value 5 into Data.
        f.line->answers << ScriptedLink::Answer{{5, other}, {100, ours}};
        f.startRead(1, 1);
        QVERIFY(f.waitWhileBusy());
        QCOMPARE(f.control->Status(), 0);
        QCOMPARE(f.control->Data(0), qint16(7));
        QCOMPARE(f.done.size(), 1);
    }
}

void TstModbusControl::rtuReplyEndsAfterTheQuietGap() {
    Fixture f;
    f.open();
    const QByteArray reply = rtu("01 03 04 00 01 00 02");
    // Pauses shorter than the end gap keep the reply together.
    f.line->answers << ScriptedLink::Answer{{5, reply.left(3)}, {35, reply.mid(3, 2)}, {65, reply.mid(5)}};
    f.startRead(1, 2);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 0);
    QCOMPARE(f.control->Data(1), qint16(2));
    // Done comes once the line has been quiet for the whole gap after the last byte.
    QVERIFY2(f.doneAtMs >= 65 + ModbusControl::RtuEndGapMs - 2, qPrintable(QString::number(f.doneAtMs)));
    QVERIFY2(f.doneAtMs < 65 + ModbusControl::RtuEndGapMs + 40, qPrintable(QString::number(f.doneAtMs)));
}

void TstModbusControl::rtuPauseLongerThanTheGapSplitsTheReply() {
    Fixture f;
    f.open();
    const QByteArray reply = rtu("01 03 04 00 01 00 02");
    // The pause after the fourth byte is longer than the end gap, so those four bytes are judged
    // as a whole reply and fail the checksum.
    f.line->answers << ScriptedLink::Answer{{5, reply.left(4)},
                                            {5 + ModbusControl::RtuEndGapMs + 40, reply.mid(4)}};
    f.startRead(1, 2);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), ModbusControl::StatusChecksum);
    // The second fragment comes after Done and must not start another Done.
    f.settle(150);
    QCOMPARE(f.done.size(), 1);
}

void TstModbusControl::asciiReplyEndsAtLineFeed() {
    Fixture f(1);
    f.open();
    const QByteArray reply = ascii("01 03 02 00 07");
    // The ASCII reply is split at byte 6, and the frame ends at the line feed in the second chunk
    // at 10 ms.
    f.line->answers << ScriptedLink::Answer{{5, reply.left(6)}, {10, reply.mid(6)}};
    f.startRead(1, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 0);
    QCOMPARE(f.control->Data(0), qint16(7));
    // No quiet gap to wait for: done well before the last chunk (10 ms) plus an RTU end gap.
    QVERIFY2(f.doneAtMs < 10 + ModbusControl::RtuEndGapMs, qPrintable(QString::number(f.doneAtMs)));
}

void TstModbusControl::lateReplyOfAnEarlierRequestIsNotTaken() {
    Fixture f;
    f.control->setMsgTimeOut(60);
    f.open();
    // The reply comes at 150 ms, after the 60 ms time-out, and is left on the line between
    // transactions.
    f.line->answers << ScriptedLink::Answer{{150, rtu("01 03 02 00 05")}};
    f.startRead(1, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), ModbusControl::StatusTimeOut);
    f.settle(200); // the late reply arrives between transactions
    f.control->setMsgTimeOut(300);
    f.line->answers << now(rtu("01 03 02 00 09"));
    f.startRead(1, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 0);
    // The second read takes 9 from its own reply, not the stale 5.
    QCOMPARE(f.control->Data(0), qint16(9));
}

// The drive answers just after the time-out. The next request must not go out while that reply
// is on the line, or a reply of the same shape would be taken as its answer.
void TstModbusControl::lateReplyAfterATimeOutIsNotTakenByTheNextRequest() {
    Fixture f;
    f.control->setMsgTimeOut(200);
    f.open();
    // The first reply comes at 230 ms, 30 ms after the 200 ms time-out; the second answer is
    // scripted at 100 ms after its own request.
    f.line->answers << ScriptedLink::Answer{{230, rtu("01 03 02 00 05")}};
    f.line->answers << ScriptedLink::Answer{{100, rtu("01 03 02 00 09")}};
    f.startRead(1, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), ModbusControl::StatusTimeOut);
    QElapsedTimer sinceTimeOut;
    sinceTimeOut.start();
    f.startRead(2, 1); // at once, as a poll or an upload does
    QVERIFY(f.control->Busy());
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 0);
    QCOMPARE(f.control->Data(0), qint16(9));
    QCOMPARE(f.line->written.size(), 2);
    // Sent once the late reply (30 ms after the time-out) had been followed by the end gap.
    QVERIFY2(sinceTimeOut.elapsed() >= 30 + ModbusControl::RtuEndGapMs + 100 - 5,
             qPrintable(QString::number(sinceTimeOut.elapsed())));

    // A time-out on a line that stays quiet delays the next request by one end gap only.
    f.line->answers << ScriptedLink::Answer{} << now(rtu("01 03 02 00 0b"));
    f.startRead(3, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), ModbusControl::StatusTimeOut);
    sinceTimeOut.start();
    f.startRead(4, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 0);
    QCOMPARE(f.control->Data(0), qint16(11));
    QVERIFY(sinceTimeOut.elapsed() < 200);
}

// The quiet the line must keep before a request is for late or stray bytes: the reply that
// ended the last transaction does not hold back the next one (an ASCII reply ends at its line
// feed, so the next request follows at once).
void TstModbusControl::aGoodReplyDoesNotDelayTheNextRequest() {
    Fixture f(1);
    f.open();
    for (int i = 0; i < 5; ++i) {
        f.line->answers << now(ascii("01 03 02 00 07"));
    }
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 5; ++i) {
        f.startRead(1, 1);
        QVERIFY(f.waitWhileBusy());
        QCOMPARE(f.control->Status(), 0);
    }
    // Five transactions with at least one quiet end gap between them would take over 200 ms.
    QVERIFY2(clock.elapsed() < 5 * ModbusControl::RtuEndGapMs / 2,
             qPrintable(QString::number(clock.elapsed())));
}

// An adapter with local echo hands back each request before the reply, in the same burst or
// apart. Reads pass over the copy; a write of one register, whose reply is a copy itself, needs
// the second copy once the line has shown that it echoes (the proving read of Connect does).
void TstModbusControl::echoingLine_data() {
    QTest::addColumn<int>("plcMode");
    QTest::addColumn<bool>("apart"); // echo and reply separated by more than the end gap

    QTest::newRow("RTU, one burst") << 0 << false;
    QTest::newRow("RTU, apart") << 0 << true;
    QTest::newRow("ASCII, one burst") << 1 << false;
    QTest::newRow("ASCII, apart") << 1 << true;
}

void TstModbusControl::echoingLine() {
    QFETCH(int, plcMode);
    QFETCH(bool, apart);
    Fixture f(plcMode);
    f.open();
    const auto wrap = [plcMode](const char* body) {
        return plcMode == 0 ? rtu(body) : ascii(body);
    };
    const int replyDelay = apart ? 80 : 0;

    // The first chunk is the echoed request (address 17 goes out as wire 0x0010), and the drive's
    // reply with 01 2C (300) follows either in the same burst or 80 ms later.
    f.line->answers << ScriptedLink::Answer{{0, wrap("01 03 00 10 00 01")},
                                            {replyDelay, wrap("01 03 02 01 2c")}};
    f.startRead(17, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 0);
    QCOMPARE(f.control->Data(0), qint16(300));

    // For the write, the echo and the reply are byte for byte the same (0x091B on the wire as
    // 0x091A, value 300), so only the second copy may end the transaction.
    f.line->answers << ScriptedLink::Answer{{0, wrap("01 06 09 1a 01 2c")},
                                            {replyDelay, wrap("01 06 09 1a 01 2c")}};
    f.control->setData(0, 300);
    f.control->setDataAddr(0x091B);
    f.control->setFunction(ModbusControl::WriteSingleRegister);
    f.control->setAction(1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 0);
    f.settle();
    // The second copy was the drive's reply, not left over to confuse the next request.
    f.line->answers << ScriptedLink::Answer{{0, wrap("01 03 00 10 00 01")},
                                            {replyDelay, wrap("01 03 02 00 07")}};
    f.startRead(17, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 0);
    QCOMPARE(f.control->Data(0), qint16(7));
    // Three Done signals, all successful: the left-over copy did not make the last read fail or
    // take a wrong value.
    QCOMPARE(f.done, (QList<int>{0, 0, 0}));
}

// A caller may set up the next transaction while one runs; its Action is then ignored, and the
// completion must still be known by the register of the transaction that ran.
void TstModbusControl::transactionAddrNamesTheTransactionNotTheNextSetting() {
    Fixture f;
    f.open();
    f.line->answers << ScriptedLink::Answer{{50, rtu("01 03 04 00 02 00 05")}};
    f.startRead(0x092A, 2);
    QList<int> addrAtDone;
    // Connected after the Fixture's handler, so it runs when Done is emitted and records
    // TransactionAddr at that moment.
    QObject::connect(f.control.get(), &ModbusControl::Done, f.control.get(),
                     [&] { addrAtDone << f.control->TransactionAddr(); });
    f.control->setDataQty(16);
    f.control->setDataAddr(0x2102);
    f.control->setAction(1); // ignored: busy
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->DataAddr(), 0x2102);
    // The running read's address in the control's own numbering (0x092A, not the wire 0x0929),
    // though DataAddr has moved on to 0x2102.
    QCOMPARE(addrAtDone, QList<int>{0x092A});
    QCOMPARE(f.line->written.size(), 1);
}

void TstModbusControl::writeAndReadFailures() {
    {
        Fixture f;
        f.open();
        // The scripted line refuses the write itself, so the failure is known inside Action, yet
        // Done is still deferred.
        f.line->refuseWrite = true;
        f.startRead(1, 1);
        // Done arrives from the event loop, never inside the caller's Action.
        QVERIFY(f.done.isEmpty());
        QVERIFY(f.control->Busy());
        QVERIFY(f.waitWhileBusy());
        QCOMPARE(f.done, QList<int>{ModbusControl::StatusWriteFailure});
    }
    {
        Fixture f;
        f.open();
        f.startRead(1, 1);
        // A write failure reported while the transaction runs ends it at once: Done is in the list
        // before this call returns.
        f.line->failWrite();
        QCOMPARE(f.done, QList<int>{ModbusControl::StatusWriteFailure});
    }
    {
        Fixture f;
        f.open();
        f.startRead(1, 1);
        // A read error ends the transaction the same way, and Busy is already false inside Done.
        f.line->failRead();
        QCOMPARE(f.done, QList<int>{ModbusControl::StatusReadFailure});
        QCOMPARE(f.busyAtDone, QList<bool>{false});
        f.line->failRead(); // outside a transaction: nothing to end
        QCOMPARE(f.done.size(), 1);
    }
}

void TstModbusControl::closingDuringATransactionEndsIt() {
    Fixture f;
    f.open();
    f.line->answers << ScriptedLink::Answer{{50, rtu("01 03 02 00 07")}};
    f.startRead(1, 1);
    // Closing the port ends the running transaction at once with a read failure, before this call
    // returns.
    f.control->setPortOpen(false);
    QVERIFY(!f.control->Busy());
    QCOMPARE(f.done, QList<int>{ModbusControl::StatusReadFailure});
    // The scripted reply due at 50 ms would come during this pause; it must not bring a second
    // Done.
    f.settle(150);
    QCOMPARE(f.done.size(), 1);
}

void TstModbusControl::rtsDropsWhileTheReplyIsAwaited() {
    Fixture f;
    // The scripted line reports its transmitter empty 20 ms after a write, which is when the RTS
    // drop delay starts.
    f.line->transmitterEmptyMs = 20;
    f.open();
    QCOMPARE(f.line->rts.size(), 1);
    QVERIFY(f.line->rts.first().raised); // raised from the opening on
    // The record from the opening is cleared so only this transaction's RTS changes are counted.
    f.line->rts.clear();
    f.line->answers << ScriptedLink::Answer{{80, rtu("01 03 02 00 07")}};
    f.startRead(1, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.line->rts.size(), 2);
    QVERIFY(!f.line->rts[0].raised);
    QVERIFY(f.line->rts[1].raised);
    // Dropped the fixed delay after the transmitter emptied, raised again when the transaction ended.
    const qint64 afterEmpty = f.line->rts[0].atMs - f.line->transmitterEmptyAtMs;
    QVERIFY2(afterEmpty >= ModbusControl::RtsDropDelayMs - 1 &&
                 afterEmpty < ModbusControl::RtsDropDelayMs + 40,
             qPrintable(QString::number(afterEmpty)));
    // RTS is raised again only after the reply at 80 ms has been followed by the quiet end gap
    // that ends an RTU reply.
    QVERIFY(f.line->rts[1].atMs >= 80 + ModbusControl::RtuEndGapMs - 2);
}

void TstModbusControl::lineWithoutRtsStillWorks() {
    Fixture f;
    // A line without RTS control records no RTS changes, and the transaction must not fail because
    // of that.
    f.line->hasRts = false;
    f.open();
    f.line->answers << now(rtu("01 03 02 00 07"));
    f.startRead(1, 1);
    QVERIFY(f.waitWhileBusy());
    QCOMPARE(f.control->Status(), 0);
    QVERIFY(f.line->rts.isEmpty());
}

// The status poll starts its next read from the handler of the last one.
void TstModbusControl::nextTransactionFromInsideDone() {
    Fixture f;
    f.open();
    f.line->answers << now(rtu("01 03 02 00 01")) << now(rtu("01 03 02 00 02"));
    QList<int> seen;
    // Runs after the Fixture's handler; Busy is already false here, so the Action inside Done
    // starts a new read instead of being ignored.
    QObject::connect(f.control.get(), &ModbusControl::Done, f.control.get(), [&](int) {
        seen << f.control->Data(0);
        if (seen.size() == 1) {
            f.control->setDataAddr(2);
            f.control->setAction(1);
        }
    });
    f.startRead(1, 1);
    QVERIFY(Pacer().waitUntil([&] { return seen.size() == 2; }, 5.0));
    QCOMPARE(seen, (QList<int>{1, 2}));
    QCOMPARE(f.line->written.size(), 2);
    // The second request reads address 2, written on the wire as 0x0001.
    QCOMPARE(f.line->written[1], rtu("01 03 00 01 00 01"));
}

// A GUI-less test main, which provides the event loop that the timers, scripted chunks and
// deferred Done signals need.
QTEST_GUILESS_MAIN(TstModbusControl)
#include "tst_modbus_control.moc"
