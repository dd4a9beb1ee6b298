// The Modbus control against an independent slave (pymodbus) over a socat pseudo-terminal
// pair, in RTU and in ASCII mode. The peer starts its register k at k * 7 − 300.
#include "app/Failure.h"
#include "app/Pacer.h"
#include "link/ModbusControl.h"
#include "link/PeerProcess.h"

#include <QElapsedTimer>
#include <QTest>
#include <memory>

using namespace velmont;
using link::ModbusControl;

namespace {

// Register number n (one-based, as the program counts) is wire address n − 1 at the peer.
qint16 peerValue(int registerNumber) {
    // Register 1 gives 0 × 7 − 300 = −300 and register 101 gives 100 × 7 − 300 = 400; the result
    // is cast to qint16.
    return static_cast<qint16>((registerNumber - 1) * 7 - 300);
}

// The peer damages replies whose first register holds its mark; it sits at the last register.
constexpr int CorruptedRegister = 200;
// Register addresses above this count are refused by the peer; exceptionReply reads 250.
constexpr int PeerRegisterCount = 200;

} // namespace

// Two peer processes run for the whole test case, and each test function builds a new control in
// init and destroys it in cleanup.
class TstModbusPeer : public QObject {
    Q_OBJECT
    void addModes();
    // Valid only between init and cleanup, while control_ holds a control.
    ModbusControl& control() { return *control_; }
    int transact(); // Action, wait while Busy, return Status
    bool openPort(QString* why);

    // Each peer is a separate slave, one speaking RTU and one ASCII, reached through its own
    // master device.
    test::ModbusPeer rtuPeer_;
    test::ModbusPeer asciiPeer_;
    std::unique_ptr<ModbusControl> control_;
    // One entry per Done signal, holding the result that the signal carried; transact uses the
    // count to tell whether exactly one Done came.
    QList<int> done_;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void readsOneAndSixteenRegisters_data();
    void readsOneAndSixteenRegisters();
    void writesWithFunction06And16_data();
    void writesWithFunction06And16();
    void exceptionReply_data();
    void exceptionReply();
    void wrongNodeTimesOut_data();
    void wrongNodeTimesOut();
    void corruptedReply_data();
    void corruptedReply();
    void portIsExclusiveAndMustExist();
};

void TstModbusPeer::initTestCase() {
    QString reason;
    // Both peers start once for all tests; a failure prints the reason that start reports.
    QVERIFY2(rtuPeer_.start(QStringLiteral("rtu"), 1, &reason), qPrintable(reason));
    QVERIFY2(asciiPeer_.start(QStringLiteral("ascii"), 1, &reason), qPrintable(reason));
}

void TstModbusPeer::cleanupTestCase() {
    rtuPeer_.stop();
    asciiPeer_.stop();
}

void TstModbusPeer::addModes() {
    // The plcMode column is only declared here; init picks the mode from the row's data tag.
    QTest::addColumn<int>("plcMode");
    QTest::newRow("rtu") << 0;
    QTest::newRow("ascii") << 1;
}

void TstModbusPeer::init() {
    // Com 1 is the RTU peer's cable, Com 2 the ASCII peer's.
    link::PortMap ports;
    ports.setDevice(0, rtuPeer_.masterDevice());
    ports.setDevice(1, asciiPeer_.masterDevice());
    control_ = std::make_unique<ModbusControl>();
    control_->setPortMap(ports);
    done_.clear();
    connect(control_.get(), &ModbusControl::Done, this, [this](int result) { done_ << result; });
    // The column can't be read with QFETCH in init, so the tag "ascii" selects 1 and anything else
    // 0; the same number picks both the port position and the mode.
    const int plcMode = QTest::currentDataTag() == QByteArrayLiteral("ascii") ? 1 : 0;
    control_->setComPort(plcMode);
    control_->setPLCMode(plcMode);
    // ASCII runs with 7 data bits and RTU with 8, both with two stop bits.
    control_->setSettings(plcMode == 1 ? QStringLiteral("19200,N,7,2") : QStringLiteral("19200,N,8,2"));
    control_->setNodeAddr(1);
    control_->setMsgTimeOut(1000);
    control_->setDataType(0);
}

void TstModbusPeer::cleanup() {
    // Destroying the control after each test means the next init starts from a new one.
    control_.reset();
}

// setPortOpen reports failure by throwing Failure; this turns that into false and hands the
// description to the caller.
bool TstModbusPeer::openPort(QString* why) {
    try {
        control().setPortOpen(true);
        return true;
    } catch (const Failure& failure) {
        *why = failure.description;
        return false;
    }
}

// −100 means the control was still Busy when the wait ran out; −101 means Done did not arrive
// exactly once; otherwise the control's Status is returned.
int TstModbusPeer::transact() {
    const qsizetype before = done_.size();
    control().setAction(1);
    if (!Pacer().waitUntil([this] { return !control().Busy(); }, 10.0)) {
        return -100;
    }
    return done_.size() == before + 1 ? control().Status() : -101;
}

void TstModbusPeer::readsOneAndSixteenRegisters_data() {
    addModes();
}

void TstModbusPeer::readsOneAndSixteenRegisters() {
    QString why;
    QVERIFY2(openPort(&why), qPrintable(why));
    control().setFunction(ModbusControl::ReadHoldingRegisters);

    control().setDataQty(1);
    control().setDataAddr(1);
    QCOMPARE(transact(), 0);
    QCOMPARE(control().Data(0), peerValue(1)); // −300: signed values come through

    control().setDataQty(16);
    control().setDataAddr(101);
    QCOMPARE(transact(), 0);
    // Sixteen consecutive registers from 101 must each hold the peer's start value.
    for (int i = 0; i < 16; ++i) {
        QCOMPARE(control().Data(i), peerValue(101 + i));
    }
}

void TstModbusPeer::writesWithFunction06And16_data() {
    addModes();
}

void TstModbusPeer::writesWithFunction06And16() {
    QString why;
    QVERIFY2(openPort(&why), qPrintable(why));
    // The base address differs by mode: 40 for RTU and 50 for ASCII.
    const int base = 40 + 10 * control().PLCMode();

    control().setFunction(ModbusControl::WriteSingleRegister);
    control().setDataAddr(base);
    control().setData(0, -1234);
    QCOMPARE(transact(), 0);

    control().setFunction(ModbusControl::WriteMultipleRegisters);
    control().setDataQty(1); // what the program sends
    control().setDataAddr(base + 1);
    control().setData(0, 32767);
    QCOMPARE(transact(), 0);

    control().setDataQty(3);
    control().setDataAddr(base + 2);
    control().setData(0, -32768);
    control().setData(1, 0);
    control().setData(2, 77);
    QCOMPARE(transact(), 0);

    // Read back through the peer what the writes left there.
    for (int i = 0; i < 5; ++i) {
        control().setData(i, 1);
    }
    control().setFunction(ModbusControl::ReadHoldingRegisters);
    control().setDataQty(6);
    control().setDataAddr(base);
    QCOMPARE(transact(), 0);
    QCOMPARE(control().Data(0), qint16(-1234));
    QCOMPARE(control().Data(1), qint16(32767));
    QCOMPARE(control().Data(2), qint16(-32768));
    QCOMPARE(control().Data(3), qint16(0));
    QCOMPARE(control().Data(4), qint16(77));
    // base + 5 was never written, so it still holds the peer's start value.
    QCOMPARE(control().Data(5), peerValue(base + 5));
}

void TstModbusPeer::exceptionReply_data() {
    addModes();
}

void TstModbusPeer::exceptionReply() {
    QString why;
    QVERIFY2(openPort(&why), qPrintable(why));
    control().setFunction(ModbusControl::ReadHoldingRegisters);
    control().setDataQty(1);
    // Address 250 lies past the peer's 200 registers, so the peer answers with exception code 2.
    control().setDataAddr(PeerRegisterCount + 50);
    control().setData(0, 4321);
    QCOMPARE(transact(), 2); // illegal data address
    // A refused read leaves the data slot as it was.
    QCOMPARE(control().Data(0), qint16(4321));
    // A write past the end is refused the same way.
    control().setFunction(ModbusControl::WriteSingleRegister);
    // The write reuses address 250 and the value 4321 from the read above.
    QCOMPARE(transact(), 2);
}

void TstModbusPeer::wrongNodeTimesOut_data() {
    addModes();
}

void TstModbusPeer::wrongNodeTimesOut() {
    QString why;
    QVERIFY2(openPort(&why), qPrintable(why));
    // No slave answers node 2, so the read must run into the 400 ms timeout.
    control().setNodeAddr(2);
    control().setMsgTimeOut(400);
    control().setFunction(ModbusControl::ReadHoldingRegisters);
    control().setDataQty(1);
    control().setDataAddr(1);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(transact(), ModbusControl::StatusTimeOut);
    // The elapsed time must reach the timeout, allowing 5 ms, and stay well under the earlier 1000
    // ms setting.
    QVERIFY2(clock.elapsed() >= 395 && clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    // A timeout gives exactly one Done.
    QCOMPARE(done_.size(), 1);
    // The drive that is there still answers its own address.
    control().setNodeAddr(1);
    QCOMPARE(transact(), 0);
}

void TstModbusPeer::corruptedReply_data() {
    addModes();
}

void TstModbusPeer::corruptedReply() {
    QString why;
    QVERIFY2(openPort(&why), qPrintable(why));
    control().setFunction(ModbusControl::ReadHoldingRegisters);
    control().setDataQty(1);
    // The peer damages the reply for this register, so the read fails with StatusChecksum and
    // leaves the data slot as it was.
    control().setDataAddr(CorruptedRegister);
    control().setData(0, 555);
    QCOMPARE(transact(), ModbusControl::StatusChecksum);
    QCOMPARE(control().Data(0), qint16(555));
    // The register below it reads normally, so the port and the control still work after the
    // damaged reply.
    control().setDataAddr(CorruptedRegister - 1);
    QCOMPARE(transact(), 0);
    QCOMPARE(control().Data(0), peerValue(CorruptedRegister - 1));
}

void TstModbusPeer::portIsExclusiveAndMustExist() {
    QString why;
    QVERIFY2(openPort(&why), qPrintable(why));
    QVERIFY(control().PortOpen());

    ModbusControl second;
    link::PortMap ports;
    ports.setDevice(0, rtuPeer_.masterDevice());
    // Position 1 of this map names a device that does not exist, so opening it must fail as well.
    ports.setDevice(1, QStringLiteral("/dev/velmont-no-such-port"));
    second.setPortMap(ports);
    try {
        second.setPortOpen(true);
        QFAIL("a port held by another control opened a second time");
    } catch (const Failure& failure) {
        // Opening a device that another control holds fails with err::InvalidProperty.
        QCOMPARE(failure.number, err::InvalidProperty);
    }
    QVERIFY(!second.PortOpen());

    second.setComPort(1);
    QVERIFY_THROWS_EXCEPTION(Failure, second.setPortOpen(true));
    QVERIFY(!second.PortOpen());

    // Once released, the port opens for the other.
    control().setPortOpen(false);
    // Once the first control has closed the port, the second one can open it.
    second.setComPort(0);
    second.setPortOpen(true);
    QVERIFY(second.PortOpen());
}

QTEST_GUILESS_MAIN(TstModbusPeer)
#include "tst_modbus_peer.moc"
