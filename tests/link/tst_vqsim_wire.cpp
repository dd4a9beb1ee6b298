// vqsim on its pseudo-terminal at the pace of a real line (--wire-timing), timed here to the
// microsecond; and several drives on one line (--drive), questioned by mbpoll, a Modbus RTU master
// nobody here wrote, with one drive silenced by a fault command for its node alone.
#include "link/ModbusFrame.h"
#include "link/PeerProcess.h"
#include "link/RawPty.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <thread>

using namespace velmont;

namespace {

using Mode = modbus::Mode;
using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Reads until want bytes are in or timeoutMs passed; lastByte is when the last of them came.
QByteArray receive(const test::RawPty& port, qsizetype want, int timeoutMs, Clock::time_point* lastByte) {
    QByteArray bytes;
    const Clock::time_point stopAt = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (bytes.size() < want) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stopAt - Clock::now());
        if (left.count() <= 0) {
            break;
        }
        const QByteArray chunk = port.readWithin(static_cast<int>(left.count()) + 1);
        if (!chunk.isEmpty()) {
            bytes += chunk;
            if (lastByte != nullptr) {
                *lastByte = Clock::now();
            }
        }
    }
    return bytes;
}

modbus::Request readRequest(int node, int wireAddress, int quantity) {
    modbus::Request request;
    request.node = static_cast<quint8>(node);
    request.address = static_cast<quint16>(wireAddress);
    request.quantity = static_cast<quint16>(quantity);
    return request;
}

// The bytes of a good reply to a read of quantity registers, as they cross the line.
qsizetype readReplySize(Mode mode, int quantity) {
    const qsizetype body = 3 + 2 * quantity;
    return mode == Mode::Rtu ? body + 2 : 1 + 2 * (body + 1) + 2;
}

// bits per character / baud, in milliseconds, from "9600,E,8,1".
double characterMs(const QString& settings) {
    const QStringList fields = settings.split(QLatin1Char(','));
    const int bits = 1 + fields[2].toInt() + (fields[1] == QLatin1String("N") ? 0 : 1) + fields[3].toInt();
    return 1000.0 * bits / fields[0].toDouble();
}

// P3.00 onwards: twenty registers that every model answers; P3.00 alone for one.
constexpr int Group3 = 0x0300;
// No reply may come before its time. A late one is the machine's scheduling, which only ever adds
// time and can add it to any one try: with other tests on both cores the median of the tries was
// 1.6 ms late for one frame, and 1.3 ms for three under the sanitizers. So the fastest try is held
// to this much for each frame answered (each waits its own turn, so wake-ups add up). A wrong bit
// count makes every try late, by 2.8 ms on a twenty-register exchange at 19200 baud.
constexpr double EarlyToleranceMs = 0.05;
constexpr double LateToleranceMsPerFrame = 1.5;
constexpr int Tries = 5;

// The three drives of the shared line: node, --drive text, series and model in P9.41 and P9.42.
struct LineDrive {
    int node;
    const char* choice;
    QList<int> identity;
};
const LineDrive LineDrives[] = {
    {1, "1:01:06:109", {1, 6}},
    {2, "2:02:05:107", {2, 5}},
    {7, "7:03:08:104", {3, 8}},
};
constexpr int AbsentNode = 9;
constexpr int AccelTime = 0x0101; // P1.01, in every series

using Poll = test::MbpollRun;

} // namespace

Q_DECLARE_METATYPE(velmont::modbus::Mode)

class TstVqsimWire : public QObject {
    Q_OBJECT

    test::PeerProcess line_; // the three drives on one pseudo-terminal
    QString lineDevice_;

    // mbpoll in RTU, wire addresses (-0), no parity, one poll (-1) with a time-out of one second.
    Poll mbpoll(int node, const QStringList& arguments) const {
        return test::runMbpoll(QStringList{QStringLiteral("-a"), QString::number(node), QStringLiteral("-t"),
                                           QStringLiteral("4")} +
                               arguments + QStringList{lineDevice_});
    }

    Poll read(int node, int wireAddress, int count) const {
        return mbpoll(node, {QStringLiteral("-r"), QString::number(wireAddress), QStringLiteral("-c"),
                             QString::number(count)});
    }

    // Each drive of the line and what it answers for P9.41 and P9.42; an empty list for none.
    QList<QList<int>> identities() const {
        QList<QList<int>> seen;
        for (const LineDrive& drive : LineDrives) {
            const Poll poll = read(drive.node, 0x0929, 2);
            seen << (poll.exitCode == 0 ? poll.values : QList<int>{});
        }
        return seen;
    }

    static QList<QList<int>> expectedIdentities(int silentNode) {
        QList<QList<int>> expected;
        for (const LineDrive& drive : LineDrives) {
            expected << (drive.node == silentNode ? QList<int>{} : drive.identity);
        }
        return expected;
    }

    // A broadcast of P1.01 from our own master: no drive may answer it.
    void broadcastAccelTime(int value) const {
        test::RawPty port;
        QVERIFY(port.open(lineDevice_));
        modbus::Request request;
        request.node = 0;
        request.function = modbus::WriteSingleRegister;
        request.address = AccelTime;
        request.values = {static_cast<qint16>(value)};
        QVERIFY(port.write(*modbus::encodeRequest(Mode::Rtu, request)));
        const QByteArray answer = receive(port, 1, 300, nullptr);
        QVERIFY2(answer.isEmpty(), qPrintable(answer.toHex(' ')));
    }

private slots:
    void initTestCase() {
        QStringList options;
        for (const LineDrive& drive : LineDrives) {
            options << QStringLiteral("--drive") << QString::fromLatin1(drive.choice);
        }
        lineDevice_ = line_.startDrive(QStringLiteral(VQSIM_PROGRAM), options);
        QVERIFY(lineDevice_.startsWith(QLatin1String("/dev/")));
    }

    void cleanupTestCase() { line_.stop(); }

    // A reply's last byte comes when request and reply would have crossed the line, one byte a
    // character time, plus the turnaround (and any late time); requests sent together are answered
    // one after the other, the line carrying one frame at a time.
    void wireTiming_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("extra"); // further options
        QTest::addColumn<double>("turnaroundMs");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<int>("together"); // the same request this often in one write
        QTest::addColumn<double>("lateMs");

        const QStringList none;
        QTest::newRow("rtu 19200 8N2, 20 registers")
            << Mode::Rtu << "19200,N,8,2" << none << 1.0 << 20 << 1 << 0.0;
        QTest::newRow("rtu 19200 8N2, 1 register")
            << Mode::Rtu << "19200,N,8,2" << none << 1.0 << 1 << 1 << 0.0;
        QTest::newRow("rtu 9600 8E1, 20 registers, turnaround 2.5 ms")
            << Mode::Rtu << "9600,E,8,1" << QStringList{QStringLiteral("--turnaround"), QStringLiteral("2.5")}
            << 2.5 << 20 << 1 << 0.0;
        QTest::newRow("rtu 9600 8E1, 1 register")
            << Mode::Rtu << "9600,E,8,1" << none << 1.0 << 1 << 1 << 0.0;
        QTest::newRow("ascii 9600 7E1, 20 registers")
            << Mode::Ascii << "9600,E,7,1" << none << 1.0 << 20 << 1 << 0.0;
        QTest::newRow("rtu 19200 8N2, three requests at once")
            << Mode::Rtu << "19200,N,8,2" << none << 1.0 << 20 << 3 << 0.0;
        QTest::newRow("ascii 19200 7N2, two requests at once, turnaround 0")
            << Mode::Ascii << "19200,N,7,2"
            << QStringList{QStringLiteral("--turnaround"), QStringLiteral("0")} << 0.0 << 5 << 2 << 0.0;
        QTest::newRow("rtu 38400 8N1, late 15")
            << Mode::Rtu << "38400,N,8,1" << QStringList{QStringLiteral("--fault"), QStringLiteral("late 15")}
            << 1.0 << 20 << 1 << 15.0;
    }

    void wireTiming() {
        QFETCH(Mode, mode);
        QFETCH(QString, settings);
        QFETCH(QStringList, extra);
        QFETCH(double, turnaroundMs);
        QFETCH(int, quantity);
        QFETCH(int, together);
        QFETCH(double, lateMs);

        test::PeerProcess drive;
        const QString device = drive.startDrive(
            QStringLiteral(VQSIM_PROGRAM),
            QStringList{QStringLiteral("--mode"),
                        mode == Mode::Rtu ? QStringLiteral("rtu") : QStringLiteral("ascii"),
                        QStringLiteral("--wire-timing"), QStringLiteral("--settings"), settings} +
                extra);
        test::RawPty port;
        QVERIFY(port.open(device));
        const QByteArray one = *modbus::encodeRequest(mode, readRequest(1, Group3, quantity));
        const QByteArray request = one.repeated(together);
        const qsizetype replySize = readReplySize(mode, quantity) * together;
        const double expectedMs = static_cast<double>(request.size() + replySize) * characterMs(settings) +
                                  together * (turnaroundMs + lateMs);

        QList<double> taken;
        for (int i = 0; i < Tries; ++i) {
            const Clock::time_point sent = Clock::now();
            QVERIFY(port.write(request));
            Clock::time_point last;
            const QByteArray reply = receive(port, replySize, 2000, &last);
            QCOMPARE(reply.size(), replySize);
            QCOMPARE(modbus::unframe(mode, reply.left(readReplySize(mode, quantity))).kind,
                     modbus::Unframed::Kind::Ok);
            const double ms = msBetween(sent, last);
            QVERIFY2(ms >= expectedMs - EarlyToleranceMs,
                     qPrintable(
                         QStringLiteral("reply complete after %1 ms, before the line could carry it (%2 ms)")
                             .arg(ms)
                             .arg(expectedMs)));
            taken << ms;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::sort(taken.begin(), taken.end());
        const double median = taken[Tries / 2];
        qInfo("%s: computed %.3f ms, measured median %.3f ms (%.3f to %.3f)", QTest::currentDataTag(),
              expectedMs, median, taken.first(), taken.last());
        QVERIFY2(taken.first() <= expectedMs + LateToleranceMsPerFrame * together,
                 qPrintable(QStringLiteral("fastest of %1 tries %2 ms against %3 ms")
                                .arg(Tries)
                                .arg(taken.first())
                                .arg(expectedMs)));
    }

    // Without --wire-timing the same slow settings change nothing: the reply comes at once.
    void withoutWireTimingRepliesAtOnce() {
        test::PeerProcess drive;
        const QString device = drive.startDrive(QStringLiteral(VQSIM_PROGRAM),
                                                {QStringLiteral("--settings"), QStringLiteral("9600,E,8,1")});
        test::RawPty port;
        QVERIFY(port.open(device));
        const QByteArray request = *modbus::encodeRequest(Mode::Rtu, readRequest(1, Group3, 20));
        const double wireMs =
            static_cast<double>(request.size() + readReplySize(Mode::Rtu, 20)) * characterMs("9600,E,8,1");
        QList<double> taken;
        for (int i = 0; i < Tries; ++i) {
            const Clock::time_point sent = Clock::now();
            QVERIFY(port.write(request));
            Clock::time_point last;
            QCOMPARE(receive(port, readReplySize(Mode::Rtu, 20), 2000, &last).size(),
                     readReplySize(Mode::Rtu, 20));
            taken << msBetween(sent, last);
        }
        std::sort(taken.begin(), taken.end());
        qInfo("without wire timing: median %.3f ms (the line would take %.3f ms)", taken[Tries / 2], wireMs);
        QVERIFY2(taken[Tries / 2] < wireMs / 4, qPrintable(QString::number(taken[Tries / 2])));
    }

    // The stamp of --verbose --stamps is the time the reply's last byte went out.
    void stampIsTheLastByte() {
        test::PeerProcess drive;
        const QString device = drive.startDrive(QStringLiteral(VQSIM_PROGRAM),
                                                {QStringLiteral("--wire-timing"),
                                                 QStringLiteral("--settings"), QStringLiteral("9600,N,8,1"),
                                                 QStringLiteral("--fault"), QStringLiteral("late 200"),
                                                 QStringLiteral("--verbose"), QStringLiteral("--stamps")});
        test::RawPty port;
        QVERIFY(port.open(device));
        const qint64 sentMs = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(port.write(*modbus::encodeRequest(Mode::Rtu, readRequest(1, Group3, 20))));
        const QByteArray reply = receive(port, readReplySize(Mode::Rtu, 20), 2000, nullptr);
        const qint64 receivedMs = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(reply.size(), readReplySize(Mode::Rtu, 20));
        QString trace;
        QTRY_VERIFY_WITH_TIMEOUT((trace += drive.errorOutput()).contains(QLatin1String(" -> ")), 2000);
        static const QRegularExpression stamped(QStringLiteral("^(\\d+) 01 03 03 00"),
                                                QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = stamped.match(trace);
        QVERIFY2(match.hasMatch(), qPrintable(trace));
        const qint64 stampMs = match.captured(1).toLongLong();
        // 53 bytes of 10 bits at 9600 baud, the turnaround and the late time: 256.2 ms.
        QVERIFY2(
            stampMs >= sentMs + 256 - 1 && stampMs <= receivedMs + 1,
            qPrintable(
                QStringLiteral("sent %1, stamp %2, received %3").arg(sentMs).arg(stampMs).arg(receivedMs)));
    }

    // Each drive answers its own identity at its node; a node without a drive answers nothing.
    void drivesAnswerAtTheirNodes() {
        QCOMPARE(identities(), expectedIdentities(-1));
        const Poll absent = read(AbsentNode, 0x0929, 2);
        QCOMPARE(absent.exitCode, 1);
        QVERIFY2(absent.values.isEmpty(), qPrintable(absent.output));
    }

    // "node <n> silent on" silences that drive only; a fault without a node reaches every drive;
    // a node without a drive is refused.
    void silenceOneDrive() {
        QVERIFY(line_.command(QStringLiteral("node 2 silent on")));
        QCOMPARE(identities(), expectedIdentities(2));
        QVERIFY(line_.command(QStringLiteral("node 2 silent off")));
        QCOMPARE(identities(), expectedIdentities(-1));

        QVERIFY(line_.command(QStringLiteral("node 7 exception 4 1")));
        const Poll refused = read(7, 0x0929, 2);
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.output.contains(QLatin1String("Slave device or server failure")),
                 qPrintable(refused.output));
        QCOMPARE(identities(), expectedIdentities(-1)); // the count of one is spent

        QVERIFY(line_.command(QStringLiteral("silent on")));
        QCOMPARE(read(1, 0x0929, 2).exitCode, 1);
        QCOMPARE(read(7, 0x0929, 2).exitCode, 1);
        QVERIFY(line_.command(QStringLiteral("clear")));
        QCOMPARE(identities(), expectedIdentities(-1));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("node 9")));
        QVERIFY(!line_.command(QStringLiteral("node 9 silent on")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("line")));
        QVERIFY(!line_.command(QStringLiteral("node 2 echo on")));
    }

    // A broadcast write reaches every drive that listens, and none answers it.
    void broadcastReachesEveryDrive() {
        broadcastAccelTime(123); // 12.3 s
        for (const LineDrive& drive : LineDrives) {
            const Poll poll = read(drive.node, AccelTime, 1);
            QVERIFY2(poll.exitCode == 0, qPrintable(poll.output));
            QCOMPARE(poll.values, QList<int>{123});
        }
        // With one drive silent, the others carry the write out and it keeps its value.
        QVERIFY(line_.command(QStringLiteral("node 1 silent on")));
        broadcastAccelTime(77);
        QVERIFY(line_.command(QStringLiteral("node 1 silent off")));
        QList<int> after;
        for (const LineDrive& drive : LineDrives) {
            const Poll poll = read(drive.node, AccelTime, 1);
            QVERIFY2(poll.exitCode == 0, qPrintable(poll.output));
            after << poll.values.value(0, -1);
        }
        QCOMPARE(after, (QList<int>{123, 77, 77}));
    }
};

QTEST_GUILESS_MAIN(TstVqsimWire)
#include "tst_vqsim_wire.moc"
