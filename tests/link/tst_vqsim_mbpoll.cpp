// The vqsim program on its pseudo-terminal, questioned by mbpoll, a Modbus RTU master nobody here
// wrote; and by the program's own control in ASCII mode, which mbpoll does not speak.
#include "app/Failure.h"
#include "app/Pacer.h"
#include "link/ModbusControl.h"
#include "link/PeerProcess.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmont;

namespace {

using Poll = test::MbpollRun;

} // namespace

class TstVqsimMbpoll : public QObject {
    Q_OBJECT

    // One simulator per mode; mbpoll opens the RTU one afresh for every call.
    test::PeerProcess rtuSim_;
    test::PeerProcess asciiSim_;
    QString rtuDevice_;
    QString asciiDevice_;

    static QString startSim(test::PeerProcess& sim, const QString& mode) {
        QString reason;
        const QStringList arguments = {QStringLiteral("--series"),        QStringLiteral("02"),
                                       QStringLiteral("--model"),         QStringLiteral("05"),
                                       QStringLiteral("--rev"),           QStringLiteral("107"),
                                       QStringLiteral("--mode"),          mode,
                                       QStringLiteral("--serial-control")};
        if (!sim.start(QStringLiteral(VQSIM_PROGRAM), arguments, &reason)) {
            qWarning("%s", qPrintable(reason));
            return {};
        }
        return sim.waitForLine(QStringLiteral("/"), 10000);
    }

    // mbpoll at node 1.
    static Poll mbpoll(const QStringList& arguments) {
        return test::runMbpoll(QStringList{QStringLiteral("-a"), QStringLiteral("1")} + arguments);
    }

    Poll read(int wireAddress, int count) {
        return mbpoll({QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-r"),
                       QString::number(wireAddress), QStringLiteral("-c"), QString::number(count),
                       rtuDevice_});
    }

    Poll write(int wireAddress, const QList<int>& values) {
        QStringList arguments = {QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-r"),
                                 QString::number(wireAddress), rtuDevice_};
        for (const int value : values) {
            arguments << QString::number(value);
        }
        return mbpoll(arguments);
    }

private slots:
    void initTestCase() {
        rtuDevice_ = startSim(rtuSim_, QStringLiteral("rtu"));
        QVERIFY2(rtuDevice_.startsWith(QLatin1String("/dev/")), qPrintable(rtuSim_.errorOutput()));
        asciiDevice_ = startSim(asciiSim_, QStringLiteral("ascii"));
        QVERIFY2(asciiDevice_.startsWith(QLatin1String("/dev/")), qPrintable(asciiSim_.errorOutput()));
    }

    void cleanupTestCase() {
        rtuSim_.stop();
        asciiSim_.stop();
    }

    // P0.00 to P0.06 of a VQ2 model 05 rev 1.07 at their catalogue defaults.
    void readsParameters() {
        const Poll poll = read(0x0000, 7);
        QVERIFY2(poll.exitCode == 0, qPrintable(poll.output));
        QCOMPARE(poll.values, (QList<int>{230, 100, 60, 1750, 1750, 0, 100}));
        const Poll identity = read(0x0929, 2); // P9.41, P9.42
        QVERIFY2(identity.exitCode == 0, qPrintable(identity.output));
        QCOMPARE(identity.values, (QList<int>{2, 5}));
    }

    // One value goes out with function 06, several with 16; both read back.
    void writesSingleAndMultiple() {
        Poll poll = write(0x0101, {55}); // P1.01 = 5.5 s
        QVERIFY2(poll.exitCode == 0, qPrintable(poll.output));
        poll = write(0x0102, {66, 7}); // P1.02 = 6.6 s, P1.03 = 0.7 s
        QVERIFY2(poll.exitCode == 0, qPrintable(poll.output));
        poll = read(0x0101, 3);
        QVERIFY2(poll.exitCode == 0, qPrintable(poll.output));
        QCOMPARE(poll.values, (QList<int>{55, 66, 7}));
    }

    void refusesWithModbusExceptions() {
        Poll poll = write(0x0101, {30001}); // above P1.01's 3000.0 s
        QCOMPARE(poll.exitCode, 1);
        QVERIFY2(poll.output.contains(QLatin1String("Illegal data value")), qPrintable(poll.output));
        poll = write(0x0927, {200}); // P9.39, the firmware revision
        QCOMPARE(poll.exitCode, 1);
        QVERIFY2(poll.output.contains(QLatin1String("Illegal data address")), qPrintable(poll.output));
        poll = read(0x0113, 1); // beyond group 1
        QCOMPARE(poll.exitCode, 1);
        QVERIFY2(poll.output.contains(QLatin1String("Illegal data address")), qPrintable(poll.output));
        poll = read(0x0101, 1); // the refused write left P1.01 alone
        QCOMPARE(poll.values, QList<int>{55});
    }

    // Frequency and run command over the link; the status block shows the drive running.
    void runsFromTheCommandRegisters() {
        QCOMPARE(write(0x091A, {300}).exitCode, 0); // P9.26 = 30.0 Hz
        QCOMPARE(write(0x091B, {1}).exitCode, 0);   // P9.27 run
        Pacer().pause(0.5);
        const Poll poll = read(0x2100, 4); // ST00.00 to ST00.03
        QVERIFY2(poll.exitCode == 0, qPrintable(poll.output));
        QCOMPARE(poll.values.size(), 4);
        QCOMPARE(poll.values[0], 0);                                                   // no fault
        QCOMPARE(poll.values[1], 3);                                                   // RUN, forward
        QCOMPARE(poll.values[2], 300);                                                 // setpoint 30.0 Hz
        QVERIFY2(poll.values[3] > 0 && poll.values[3] < 300, qPrintable(poll.output)); // ramping up
        QCOMPARE(write(0x091B, {0}).exitCode, 0);
    }

    // The program's poll of the identity and the status block, in ASCII mode.
    void answersTheControlInAscii() {
        link::PortMap ports;
        ports.setDevice(0, asciiDevice_);
        link::ModbusControl control;
        control.setPortMap(ports);
        control.setPLCMode(1);
        control.setSettings(QStringLiteral("19200,N,7,2"));
        control.setMsgTimeOut(1000);
        try {
            control.setPortOpen(true);
        } catch (const Failure& failure) {
            QFAIL(qPrintable(failure.description));
        }
        const auto transact = [&control](int address, int quantity) {
            control.setFunction(link::ModbusControl::ReadHoldingRegisters);
            control.setDataQty(quantity);
            control.setDataAddr(address);
            control.setAction(1);
            Pacer().waitUntil([&control] { return !control.Busy(); }, 5.0);
            return control.Status();
        };
        QCOMPARE(transact(0x092A, 2), 0);
        QCOMPARE(control.Data(0), qint16(2));
        QCOMPARE(control.Data(1), qint16(5));
        QCOMPARE(transact(0x2102, 16), 0);
        QCOMPARE(control.Data(0), qint16(0));    // stopped
        QCOMPARE(control.Data(15), qint16(107)); // firmware revision in ST00.16
        QCOMPARE(transact(0x2102, 21), 3);       // more than the drive reads at once
        control.setFunction(link::ModbusControl::WriteSingleRegister);
        control.setDataAddr(0x0928); // P9.39 is read-only
        control.setData(0, 1);
        control.setAction(1);
        Pacer().waitUntil([&control] { return !control.Busy(); }, 5.0);
        QCOMPARE(control.Status(), 2);
    }
};

QTEST_GUILESS_MAIN(TstVqsimMbpoll)
#include "tst_vqsim_mbpoll.moc"
