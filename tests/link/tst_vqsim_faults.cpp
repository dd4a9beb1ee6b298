// vqsim's line faults: the command text read without a port, how long each setting lasts, and
// the exact bytes each fault puts on the wire of a running drive, switched on its standard input.
// Also the same drive over a TCP stream (--tcp): framing of requests however the stream cuts them,
// faults, and one master at a time.
#include "LineFaults.h"
#include "link/ModbusFrame.h"
#include "link/PeerProcess.h"
#include "link/RawPty.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

using namespace velmont;
using vqsim::FaultCommand;
using vqsim::LineFaults;

namespace {

using Mode = modbus::Mode;

// P9.41 and P9.42, series and model: 2 and 5 on the drive every case starts.
modbus::Request identityRequest() {
    // Fields not set here keep the defaults of modbus::Request. A Request with only its quantity
    // set, as in later cases, therefore reads from P0.00.
    modbus::Request request;
    request.address = 0x0929;
    request.quantity = 2;
    return request;
}
// Only the message itself, with no check or framing: modbus::frame wraps it for the mode at hand,
// so one constant serves both the RTU and the ASCII drive. It holds unit 1, function 3, a byte
// count of 4 and the two registers.
const QByteArray IdentityReply = QByteArray::fromHex("0103040002"
                                                     "0005");

// The faults in force for one request, in a few words: "silent late=500 noise=3x00", or "-".
QString describe(const LineFaults::Plan& plan, bool echoed) {
    // The words always come in this order: silent, late, badcheck, noise, exception, echo. The
    // expected strings in settingsLastUntilChangedOrCounted_data must follow it. For example,
    // badcheck plus noise 3 of 0xff gives "badcheck noise=3xff".
    QStringList words;
    if (plan.silent) {
        words << QStringLiteral("silent");
    }
    if (plan.lateMs != 0) {
        words << QStringLiteral("late=%1").arg(plan.lateMs);
    }
    if (plan.badCheck) {
        words << QStringLiteral("badcheck");
    }
    if (plan.noise != 0) {
        // The byte is padded to two lowercase hex digits, so 0 reads "00" and 0xFF reads "ff".
        words << QStringLiteral("noise=%1x%2").arg(plan.noise).arg(plan.noiseByte, 2, 16, QLatin1Char('0'));
    }
    if (plan.exception != 0) {
        words << QStringLiteral("exception=%1").arg(plan.exception);
    }
    if (echoed) {
        words << QStringLiteral("echo");
    }
    // "-" marks a request that met no fault at all, so three clean requests read "-", "-", "-".
    return words.isEmpty() ? QStringLiteral("-") : words.join(QLatin1Char(' '));
}

// A frame with its check taken out, to compare what the check covers.
QByteArray withoutCheck(Mode mode, QByteArray frame) {
    // In RTU the CRC is the frame's last two bytes. In ASCII the trailing CR LF is kept, so both
    // frames still line up byte for byte around the removed check.
    if (mode == Mode::Rtu) {
        frame.chop(2);
    } else {
        frame.remove(frame.size() - 4, 2); // the LRC's two hex digits before CR LF
    }
    return frame;
}

// The bytes a port delivered in one wait, and when the first of them came.
struct Reception {
    QByteArray bytes;
    qint64 firstByteMs = -1; // since the clock given, or -1 when nothing came
};

// Reads until want bytes are in and then graceMs more (to see any surplus), or until timeoutMs
// since the clock started (or since this call, when the clock is not started).
Reception receive(const test::RawPty& port, const QElapsedTimer& since, qsizetype want, int timeoutMs,
                  int graceMs) {
    // The local clock stands in only when since was never started. Otherwise both the timeout and
    // firstByteMs count from the caller's clock, which the cases start just before writing the
    // request.
    QElapsedTimer clock;
    clock.start();
    const auto elapsed = [&] {
        return since.isValid() ? since.elapsed() : clock.elapsed();
    };
    Reception reception;
    // stopAt starts at the hard limit. When want bytes are in, it moves to now plus graceMs, but
    // never past the limit. With want 9, timeout 2000 and grace 50, bytes complete at 120 ms stop
    // the read at 170 ms. If they complete at 1980 ms, it still stops at 2000.
    qint64 stopAt = timeoutMs;
    bool inGrace = false;
    while (true) {
        // The grace starts once only. Later bytes extend nothing, so a stream of surplus cannot
        // keep the loop alive.
        if (!inGrace && reception.bytes.size() >= want) {
            stopAt = std::min(stopAt, elapsed() + graceMs);
            inGrace = true;
        }
        const qint64 left = stopAt - elapsed();
        if (left <= 0) {
            return reception;
        }
        // The time still left is handed to readWithin as its limit. An empty chunk just sends the
        // loop back to recompute what is left.
        const QByteArray chunk = port.readWithin(static_cast<int>(left));
        if (!chunk.isEmpty()) {
            // Set at the first non-empty chunk only. With an echo or noise in front, it marks
            // those bytes, not the reply.
            if (reception.firstByteMs < 0) {
                reception.firstByteMs = elapsed();
            }
            reception.bytes += chunk;
        }
    }
}

// Whatever an earlier case left on the line.
void drain(const test::RawPty& port) {
    receive(port, QElapsedTimer(), 0, 0, 20);
}

// A vqsim process together with the port this test opens on the device the process reports. Fault
// commands go to the process, and Modbus requests go to the port.
struct RunningDrive {
    test::PeerProcess process;
    test::RawPty port;
};

// A master's connection to vqsim --tcp.
class TcpMaster {
public:
    // True only when the connection to the loopback address is made within five seconds. Being
    // connected does not mean the drive serves this master; see tcpServesOneMasterAtATime.
    bool connectTo(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1); // each piece its own segment
        return socket_.waitForConnected(5000);
    }
    // Waiting until the bytes are written means that, when a case pauses between pieces, each
    // piece has already left before the pause starts.
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.waitForBytesWritten(1000);
    }
    // Everything that comes within timeoutMs, or until want bytes are in and graceMs more passed.
    QByteArray receive(qsizetype want, int timeoutMs, int graceMs) {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        qint64 stopAt = timeoutMs;
        bool inGrace = false;
        while (true) {
            // Reading before any wait picks up bytes that arrived before this call. Otherwise the
            // loop mirrors the free receive() above, with stopAt measured from this call.
            got += socket_.readAll();
            if (!inGrace && got.size() >= want) {
                stopAt = std::min(stopAt, clock.elapsed() + graceMs);
                inGrace = true;
            }
            const qint64 left = stopAt - clock.elapsed();
            if (left <= 0) {
                return got;
            }
            // A timeout here is not treated specially: the loop goes round, finds no time left and
            // returns what it has.
            socket_.waitForReadyRead(static_cast<int>(left));
        }
    }
    // The wait is only entered when the socket is not already unconnected. In
    // tcpServesOneMasterAtATime the first master must really be gone before the second is expected
    // to be served.
    void close() {
        socket_.disconnectFromHost();
        if (socket_.state() != QAbstractSocket::UnconnectedState) {
            socket_.waitForDisconnected(2000);
        }
    }

private:
    QTcpSocket socket_;
};

// Every drive started here gets the same series 02 and model 05, which is what IdentityReply
// carries back. The mode string picks rtu or ascii framing.
QStringList driveOptions(const QString& mode) {
    return {
        QStringLiteral("--series"), QStringLiteral("02"),  QStringLiteral("--model"), QStringLiteral("05"),
        QStringLiteral("--rev"),    QStringLiteral("107"), QStringLiteral("--mode"),  mode};
}

// What comes back to one request, beyond an echo and noise in front of it.
enum class Shape { Good, None, BadCheck, Exception };

constexpr int SilenceMs = 300; // no byte for this long: the drive said nothing
// The delay given to the late fault in requestsWaitBehindALateReply, matching the "late 400" rows.
constexpr int LateMs = 400;
// Below LateMs to allow for timing slack. A late reply's first byte must come at or after this,
// and a normal reply's first byte must come before it.
constexpr int LateAtLeastMs = 350;
// The hard limit for a whole exchange, counted from the write of the request.
constexpr int ReplyWithinMs = 2000;
constexpr int SurplusMs = 50; // after the expected bytes, to catch any extra

} // namespace

// Needed so that Mode and Shape can be columns of QTest data rows and be read with QFETCH.
Q_DECLARE_METATYPE(velmont::modbus::Mode)
Q_DECLARE_METATYPE(Shape)

class TstVqsimFaults : public QObject {
    Q_OBJECT

    RunningDrive rtu_;
    // The same drive in ASCII mode, on a port of its own. Cases pick between the two drives with
    // drive(mode).
    RunningDrive ascii_;
    // A third process, serving RTU frames over TCP instead of a serial device.
    test::PeerProcess tcpDrive_;
    // Zero until initTestCase reads the port from the process's first line.
    quint16 tcpPort_ = 0;

    // Any mode other than Rtu selects the ASCII drive.
    RunningDrive& drive(Mode mode) { return mode == Mode::Rtu ? rtu_ : ascii_; }

    // The drive up and its port open here.
    static bool startDrive(RunningDrive& drive, const QString& mode) {
        // An empty device means the process never reported one. Opening the port is only tried
        // when there is a device.
        const QString device = drive.process.startDrive(QStringLiteral(VQSIM_PROGRAM), driveOptions(mode));
        return !device.isEmpty() && drive.port.open(device);
    }

    // The request answered exactly as a drive without faults does, well before a late one would be.
    static void expectNormalReply(RunningDrive& drive, Mode mode) {
        // Called at the end of cases to show that no fault outlives its command or count. A failed
        // check returns from this helper only; the test is already marked failed.
        const QByteArray request = *modbus::encodeRequest(mode, identityRequest());
        const QByteArray reply = modbus::frame(mode, IdentityReply);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(drive.port.write(request));
        // Only reply.size() bytes are wanted, but SurplusMs more is read, so a stray extra byte
        // shows up in the comparison.
        const Reception got = receive(drive.port, clock, reply.size(), ReplyWithinMs, SurplusMs);
        QCOMPARE(got.bytes.toHex(' '), reply.toHex(' '));
        // A late fault left in force would fail this check even when the bytes match.
        QVERIFY2(got.firstByteMs < LateAtLeastMs, qPrintable(QString::number(got.firstByteMs)));
    }

private slots:
    // Three drives serve the whole run: RTU and ASCII on serial devices, and RTU over TCP. Cases
    // share them, which is why cleanup() clears faults after each case.
    void initTestCase() {
        QVERIFY2(startDrive(rtu_, QStringLiteral("rtu")), qPrintable(rtu_.process.errorOutput()));
        QVERIFY2(startDrive(ascii_, QStringLiteral("ascii")), qPrintable(ascii_.process.errorOutput()));
        QString reason;
        // With port 0 the test fixes no port. The drive reports the port it listens on, and the
        // test reads it below.
        QVERIFY2(tcpDrive_.start(QStringLiteral(VQSIM_PROGRAM),
                                 driveOptions(QStringLiteral("rtu")) +
                                     QStringList{QStringLiteral("--tcp"), QStringLiteral("0")},
                                 &reason),
                 qPrintable(reason));
        // The first line names the port instead of a device.
        const QString first = tcpDrive_.waitForLine(QString(), 10000);
        // The port must be a number without a leading zero, with nothing else on the line.
        // Otherwise the case fails, showing the line and the drive's error output.
        static const QRegularExpression form(QStringLiteral("^tcp ([1-9][0-9]*)$"));
        const QRegularExpressionMatch match = form.match(first);
        QVERIFY2(match.hasMatch(), qPrintable(first + tcpDrive_.errorOutput()));
        tcpPort_ = static_cast<quint16>(match.captured(1).toUInt());
    }

    // A case that failed half-way leaves no fault behind for the next.
    void cleanup() {
        // Runs after every case, passed or failed, so a "late" or "silent" left by a failed check
        // cannot spill into the next case on the same drive.
        for (test::PeerProcess* sim : {&rtu_.process, &ascii_.process, &tcpDrive_}) {
            if (sim->running()) {
                QVERIFY(sim->command(QStringLiteral("clear")));
            }
        }
    }

    void cleanupTestCase() {
        // The ports are closed before the processes that serve them are stopped.
        rtu_.port.close();
        ascii_.port.close();
        rtu_.process.stop();
        ascii_.process.stop();
        tcpDrive_.stop();
    }

    // Kind is carried as an int. Count -1 means the command gave no count, so the setting lasts
    // until changed. Value is 1 or 0 for on and off, and noiseByte is 0 when the command names
    // none.
    void parsesCommands_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("noiseByte");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("reasonHas"); // for refused text: words its reason holds

        const auto good = [](const char* name, const char* text, FaultCommand::Kind kind, int value, int byte,
                             int count) {
            QTest::newRow(name) << QString::fromLatin1(text) << true << static_cast<int>(kind) << value
                                << byte << count << QString();
        };
        // For refused text the other columns are zeros and are never read.
        const auto bad = [](const char* name, const char* text, const char* reasonHas) {
            QTest::newRow(name) << QString::fromLatin1(text) << false << 0 << 0 << 0 << 0
                                << QString::fromLatin1(reasonHas);
        };
        using K = FaultCommand::Kind;
        good("clear", "clear", K::Clear, 0, 0, -1);
        good("silent on", "silent on", K::Silent, 1, 0, -1);
        good("silent off", "silent off", K::Silent, 0, 0, -1);
        // Both the command word and its setting are read without regard to case.
        good("any case, counted", "SILENT On 3", K::Silent, 1, 0, 3);
        good("spaces around and between", "  late \t 500  ", K::Late, 500, 0, -1);
        good("late off", "late 0", K::Late, 0, 0, -1);
        good("late once", "late 3020 1", K::Late, 3020, 0, 1);
        // 600000 ms is accepted, and the row "late beyond ten minutes" refuses 600001.
        good("late at its longest", "late 600000", K::Late, 600000, 0, -1);
        good("badcheck counted", "badcheck on 2", K::BadCheck, 1, 0, 2);
        good("echo on", "echo on", K::Echo, 1, 0, -1);
        good("echo off counted", "echo off 1", K::Echo, 0, 0, 1);
        good("noise of zeros", "noise 3", K::Noise, 3, 0x00, -1);
        good("noise of a byte", "noise 2 ff", K::Noise, 2, 0xFF, -1);
        good("noise byte with 0x, counted", "noise 4 0x7E 1", K::Noise, 4, 0x7E, 1);
        // A single hex digit is a whole byte: "a" gives 0x0A.
        good("noise byte of one digit", "noise 1 a", K::Noise, 1, 0x0A, -1);
        good("noise off", "noise 0", K::Noise, 0, 0, -1);
        good("exception", "exception 4", K::Exception, 4, 0, -1);
        good("exception off", "exception off", K::Exception, 0, 0, -1);
        // 255 is accepted here, while 256 is refused below.
        good("exception highest, counted", "exception 255 2", K::Exception, 255, 0, 2);

        bad("empty", "", "no command");
        bad("blank", "   ", "no command");
        bad("unknown", "louder on", "unknown command");
        bad("silent without a setting", "silent", "usage: silent");
        bad("silent yes", "silent yes", "usage: silent");
        // A count must be at least 1. Zero and negative counts are refused, not taken as
        // "forever".
        bad("count of none", "silent on 0", "count");
        bad("negative count", "silent on -1", "count");
        bad("two counts", "silent on 2 3", "too many");
        bad("late without time", "late", "usage: late");
        bad("late negative", "late -5", "usage: late");
        bad("late in exponent form", "late 1e3", "usage: late");
        bad("late beyond ten minutes", "late 600001", "usage: late");
        bad("late in words", "late fast", "usage: late");
        bad("late with a word for a count", "late 500 x", "count");
        bad("noise without a number", "noise", "usage: noise");
        bad("noise byte not hex", "noise 3 zz", "not a byte");
        bad("noise byte of three digits", "noise 3 100", "not a byte");
        bad("noise with too much", "noise 3 ff 1 2", "too many");
        bad("noise beyond the buffer", "noise 1025", "usage: noise");
        // Zero as a number is refused even though "exception off" yields value 0, so the code is
        // switched off only by the word.
        bad("exception 0", "exception 0", "usage: exception");
        bad("exception beyond a byte", "exception 256", "usage: exception");
        bad("exception on", "exception on", "usage: exception");
        bad("clear with more", "clear now", "clear takes nothing");
    }

    // Refused text is checked only for the words its reason holds, so the rest of the wording may
    // change without breaking this case.
    void parsesCommands() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QString reason;
        const std::optional<FaultCommand> command = vqsim::parseFaultCommand(text, &reason);
        QCOMPARE(command.has_value(), valid);
        if (!valid) {
            QFETCH(QString, reasonHas);
            QVERIFY2(reason.contains(reasonHas), qPrintable(reason));
            return;
        }
        QFETCH(int, kind);
        QFETCH(int, value);
        QFETCH(int, noiseByte);
        QFETCH(int, count);
        QCOMPARE(static_cast<int>(command->kind), kind);
        QCOMPARE(command->value, value);
        QCOMPARE(static_cast<int>(command->noiseByte), noiseByte);
        QCOMPARE(command->count, count);
    }

    // Three requests to the drive after the commands: what each of them meets.
    void settingsLastUntilChangedOrCounted_data() {
        // Applies the commands in order to a fresh LineFaults, with no drive involved, then plays
        // three requests. For each request, echo(true) is asked first and then take().
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QStringList>("expected");
        using L = QStringList;
        QTest::newRow("nothing set") << L{} << L{"-", "-", "-"};
        QTest::newRow("until changed") << L{"late 500"} << L{"late=500", "late=500", "late=500"};
        QTest::newRow("counted") << L{"late 500 2"} << L{"late=500", "late=500", "-"};
        // The second command replaces the first outright. When its count of one is used, late goes
        // off rather than back to 500.
        QTest::newRow("a count ends in off, not the earlier setting")
            << L{"late 500", "late 3000 1"} << L{"late=3000", "-", "-"};
        // Each fault keeps its own count, so silent lasts one request, badcheck two, and noise all
        // three.
        QTest::newRow("each its own count")
            << L{"silent on 1", "badcheck on 2", "noise 3 ff"}
            << L{"silent badcheck noise=3xff", "badcheck noise=3xff", "noise=3xff"};
        QTest::newRow("echo counted")
            << L{"echo on 1", "exception 4"} << L{"exception=4 echo", "exception=4", "exception=4"};
        QTest::newRow("switched off")
            << L{"silent on", "echo on 2", "silent off", "echo off"} << L{"-", "-", "-"};
        // A noise command without a byte resets the byte to 00. It does not keep ff from the
        // earlier command.
        QTest::newRow("noise byte from the last command")
            << L{"noise 2 ff", "noise 1"} << L{"noise=1x00", "noise=1x00", "noise=1x00"};
        // clear switches off both counted and uncounted settings at once.
        QTest::newRow("clear") << L{"late 500 2", "echo on", "exception 3", "clear"} << L{"-", "-", "-"};
    }

    void settingsLastUntilChangedOrCounted() {
        QFETCH(QStringList, commands);
        QFETCH(QStringList, expected);
        LineFaults faults;
        for (const QString& command : commands) {
            QString reason;
            QVERIFY2(faults.apply(command, &reason), qPrintable(reason));
        }
        QStringList met;
        for (int i = 0; i < 3; ++i) {
            // true marks a request for the drive, which is what uses up an echo count. echo() is
            // asked before take(), as the drive would for each frame.
            const bool echoed = faults.echo(true);
            met << describe(faults.take(), echoed);
        }
        QCOMPARE(met, expected);
    }

    // The adapter echoes frames for other nodes too, but only requests to the drive use up the count;
    // a refused command leaves every setting as it was.
    void echoCountAndRefusals() {
        // Traced: echo on with a count of 1, and late 500 with no count. "late soon" and "echo off
        // 0" are refused, so late stays 500 and echo keeps its one count. Two frames for other
        // nodes are echoed without using it. The first request uses it, and the second request is
        // not echoed.
        LineFaults faults;
        QString reason;
        QVERIFY(faults.apply(QStringLiteral("echo on 1"), &reason));
        QVERIFY(faults.apply(QStringLiteral("late 500"), &reason));
        QVERIFY(!faults.apply(QStringLiteral("late soon"), &reason));
        QVERIFY(!faults.apply(QStringLiteral("echo off 0"), &reason));
        QVERIFY(faults.echo(false));
        QVERIFY(faults.echo(false));
        QVERIFY(faults.echo(true));
        QVERIFY(!faults.echo(true));
        QCOMPARE(describe(faults.take(), false), QStringLiteral("late=500"));
    }

    // One read of the identity per case: the bytes that come back, and when.
    void faultsOnTheWire_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<bool>("echoed");      // the request's own bytes come back first
        QTest::addColumn<QByteArray>("stray"); // then these, right before the reply
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("exceptionCode");
        QTest::addColumn<bool>("late");
        QTest::addColumn<bool>("once"); // the commands carry a count of one: the next request is normal
        using L = QStringList;
        const QByteArray none;
        // One row per case.
        const auto row = [&](const char* name, Mode mode, const L& commands, bool echoed,
                             const QByteArray& stray, Shape shape, int code, bool late, bool once) {
            QTest::newRow(name) << mode << commands << echoed << stray << shape << code << late << once;
        };
        const Mode R = Mode::Rtu;
        const Mode A = Mode::Ascii;
        row("rtu silent", R, {"silent on"}, false, none, Shape::None, 0, false, false);
        row("rtu silent once", R, {"silent on 1"}, false, none, Shape::None, 0, false, true);
        row("rtu echo", R, {"echo on"}, true, none, Shape::Good, 0, false, false);
        row("rtu echo once", R, {"echo on 1"}, true, none, Shape::Good, 0, false, true);
        // Echo comes from the adapter side, so the request still comes back even when the drive
        // itself stays silent.
        row("rtu echo of a silent drive", R, {"echo on", "silent on"}, true, none, Shape::None, 0, false,
            false);
        row("rtu noise of zeros", R, {"noise 3"}, false, QByteArray(3, '\0'), Shape::Good, 0, false, false);
        row("rtu noise of a byte once", R, {"noise 2 ff 1"}, false, QByteArray(2, '\xff'), Shape::Good, 0,
            false, true);
        row("rtu bad crc", R, {"badcheck on"}, false, none, Shape::BadCheck, 0, false, false);
        row("rtu bad crc once", R, {"badcheck on 1"}, false, none, Shape::BadCheck, 0, false, true);
        row("rtu exception", R, {"exception 4"}, false, none, Shape::Exception, 4, false, false);
        row("rtu exception once", R, {"exception 6 1"}, false, none, Shape::Exception, 6, false, true);
        // All four faults at once. The exception frame for code 2 comes back with a damaged CRC,
        // after the echo and a single 0x55.
        row("rtu echo, noise and a refusal with a bad crc", R,
            {"echo on", "noise 1 55", "exception 2", "badcheck on"}, true, QByteArray(1, '\x55'),
            Shape::BadCheck, 2, false, false);
        // 400 ms of delay, checked against LateAtLeastMs from the moment of the write.
        row("rtu late", R, {"late 400"}, false, none, Shape::Good, 0, true, false);
        row("rtu late once", R, {"late 400 1"}, false, none, Shape::Good, 0, true, true);
        row("ascii silent once", A, {"silent on 1"}, false, none, Shape::None, 0, false, true);
        row("ascii echo", A, {"echo on"}, true, none, Shape::Good, 0, false, false);
        row("ascii noise", A, {"noise 2"}, false, QByteArray(2, '\0'), Shape::Good, 0, false, false);
        row("ascii bad lrc", A, {"badcheck on"}, false, none, Shape::BadCheck, 0, false, false);
        row("ascii exception", A, {"exception 3"}, false, none, Shape::Exception, 3, false, false);
        row("ascii late once", A, {"late 400 1"}, false, none, Shape::Good, 0, true, true);
    }

    // Each row sets faults on a shared drive, sends one identity read, and checks the echo, the
    // noise and the reply byte by byte, plus the timing for late rows. It ends with a normal
    // exchange.
    void faultsOnTheWire() {
        QFETCH(Mode, mode);
        QFETCH(QStringList, commands);
        QFETCH(bool, echoed);
        QFETCH(QByteArray, stray);
        QFETCH(Shape, shape);
        QFETCH(int, exceptionCode);
        QFETCH(bool, late);
        QFETCH(bool, once);
        RunningDrive& sim = drive(mode);
        drain(sim.port);
        for (const QString& command : commands) {
            QVERIFY(sim.process.command(command));
        }

        const QByteArray request = *modbus::encodeRequest(mode, identityRequest());
        QByteArray reply;
        // An exception reply is unit 1, function 0x83 (function 3 with its high bit set, as Modbus
        // marks refusals) and the code. When BadCheck comes with a code, the damaged frame is this
        // refusal, not the identity reply.
        if (shape == Shape::Exception || (shape == Shape::BadCheck && exceptionCode != 0)) {
            reply = modbus::frame(mode, QByteArray::fromHex("0183") + static_cast<char>(exceptionCode));
        } else if (shape != Shape::None) {
            reply = modbus::frame(mode, IdentityReply);
        }
        // The drive's order on the wire: the echoed request first, then the noise bytes, then the
        // reply.
        const QByteArray lead = (echoed ? request : QByteArray()) + stray;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(sim.port.write(request));
        // With no reply expected, the read waits for the lead and then SilenceMs more. Any byte in
        // that time lands in replied and fails the empty comparison.
        const Reception got =
            shape == Shape::None
                ? receive(sim.port, clock, lead.size(), ReplyWithinMs, SilenceMs)
                : receive(sim.port, clock, lead.size() + reply.size(), ReplyWithinMs, SurplusMs);

        // Compared as spaced hex, so a failure prints readable bytes.
        QCOMPARE(got.bytes.left(lead.size()).toHex(' '), lead.toHex(' '));
        const QByteArray replied = got.bytes.mid(lead.size());
        // A bad check must keep the length and fail the checksum, with every byte outside the
        // check equal to the good frame. Only the check may differ.
        if (shape == Shape::BadCheck) {
            QCOMPARE(replied.size(), reply.size());
            QCOMPARE(modbus::unframe(mode, replied).kind, modbus::Unframed::Kind::ChecksumError);
            QCOMPARE(withoutCheck(mode, replied).toHex(' '), withoutCheck(mode, reply).toHex(' '));
        } else {
            QCOMPARE(replied.toHex(' '), reply.toHex(' '));
        }
        // Late rows have no echo or noise, so the first byte measured is the reply's own.
        if (late) {
            QVERIFY2(got.firstByteMs >= LateAtLeastMs, qPrintable(QString::number(got.firstByteMs)));
        }

        // Rows with a count of one skip the clear. The normal reply that follows proves the count
        // ran out by itself.
        if (!once) {
            QVERIFY(sim.process.command(QStringLiteral("clear")));
        }
        expectNormalReply(sim, mode);
    }

    // A master that gave up on a late reply and asks again at once gets the late reply first: the
    // drive handles its requests one after the other.
    void requestsWaitBehindALateReply() {
        // Traced: late 400 with a count of one. The identity request goes out at 0 ms and the
        // second read at about 100 ms. The identity reply must start at 350 ms or later, with the
        // second reply right behind it. The second request is not late itself, since the count was
        // used.
        RunningDrive& sim = rtu_;
        drain(sim.port);
        QVERIFY(sim.process.command(QStringLiteral("late %1 1").arg(LateMs)));
        modbus::Request second;
        second.quantity = 3; // P0.00 to P0.02 at their defaults: 230, 100, 60
        const QByteArray expected =
            modbus::frame(Mode::Rtu, IdentityReply) + modbus::frame(Mode::Rtu, QByteArray::fromHex("010306"
                                                                                                   "00E6"
                                                                                                   "0064"
                                                                                                   "003C"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(sim.port.write(*modbus::encodeRequest(Mode::Rtu, identityRequest())));
        // The pause makes the second request arrive while the first is still held, well before its
        // 400 ms are up.
        QTest::qWait(100);
        QVERIFY(sim.port.write(*modbus::encodeRequest(Mode::Rtu, second)));
        const Reception got = receive(sim.port, clock, expected.size(), ReplyWithinMs, SurplusMs);
        QCOMPARE(got.bytes.toHex(' '), expected.toHex(' '));
        QVERIFY2(got.firstByteMs >= LateAtLeastMs, qPrintable(QString::number(got.firstByteMs)));
        expectNormalReply(sim, Mode::Rtu);
    }

    // An error line for a malformed command, and the faults in force stay as they were.
    void malformedCommandChangesNothing() {
        // exception 5 is set, then "exception off 0" is refused for its zero count. The refusal
        // that still comes back carries code 5, which proves the refused command changed nothing.
        RunningDrive& sim = rtu_;
        drain(sim.port);
        QVERIFY(sim.process.command(QStringLiteral("exception 5")));
        // A command the drive answers with an error makes command() return false and emit this
        // warning. Expecting it keeps the warning from counting as unexpected output.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("was answered \"error ")));
        QVERIFY(!sim.process.command(QStringLiteral("exception off 0")));
        const QByteArray refusal = modbus::frame(Mode::Rtu, QByteArray::fromHex("018305"));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(sim.port.write(*modbus::encodeRequest(Mode::Rtu, identityRequest())));
        const Reception got = receive(sim.port, clock, refusal.size(), ReplyWithinMs, SurplusMs);
        QCOMPARE(got.bytes.toHex(' '), refusal.toHex(' '));
        QVERIFY(sim.process.command(QStringLiteral("clear")));
        expectNormalReply(sim, Mode::Rtu);
    }

    // --fault at start-up, with standard input at its end from the start (as scripts run it): the
    // drive keeps answering, with the faults it was given.
    void faultsAtStartUpWithoutStandardInput_data() {
        // Each row appends its redirection to the shell line, giving the drive a standard input
        // that ends at once, or none at all.
        QTest::addColumn<QString>("redirection");
        QTest::newRow("from /dev/null") << QStringLiteral("</dev/null");
        QTest::newRow("closed") << QStringLiteral("<&-");
    }

    // Shows that faults given as --fault at start-up apply without any standard input, and that
    // the drive survives the end of its input.
    void faultsAtStartUpWithoutStandardInput() {
        QFETCH(QString, redirection);
        RunningDrive sim;
        QString reason;
        // Under sh -c, the word after the script becomes $0 and the rest become $@. exec then
        // replaces the shell with vqsim run with the drive options and both faults, so the process
        // watched is the drive itself.
        const QString line =
            QStringLiteral("exec \"$0\" \"$@\" --fault 'echo on 1' --fault 'exception 3' ") + redirection;
        QVERIFY2(sim.process.start(QStringLiteral("/bin/sh"),
                                   QStringList{QStringLiteral("-c"), line, QStringLiteral(VQSIM_PROGRAM)} +
                                       driveOptions(QStringLiteral("rtu")),
                                   &reason),
                 qPrintable(reason));
        // An empty line means no device was reported within ten seconds.
        const QString device = sim.process.waitForLine(QStringLiteral("/"), 10000);
        QVERIFY2(!device.isEmpty(), qPrintable(sim.process.errorOutput()));
        QVERIFY(sim.port.open(device));
        QTest::qWait(200); // the end of input is long seen
        // Still running after the end of input was seen: losing standard input does not stop the
        // drive.
        QVERIFY(sim.process.running());

        const QByteArray request = *modbus::encodeRequest(Mode::Rtu, identityRequest());
        const QByteArray refusal = modbus::frame(Mode::Rtu, QByteArray::fromHex("018303"));
        // The first request meets echo (count 1) and exception 3. The second meets only the
        // uncounted exception, since the echo count is spent.
        for (const QByteArray& expected : {request + refusal, refusal}) {
            QElapsedTimer clock;
            clock.start();
            QVERIFY(sim.port.write(request));
            const Reception got = receive(sim.port, clock, expected.size(), ReplyWithinMs, SurplusMs);
            QCOMPARE(got.bytes.toHex(' '), expected.toHex(' '));
        }
        QVERIFY(sim.process.running());
    }

    // A start-up fault is parsed like a command on standard input. Refused text ends the program
    // with status 2 and a message naming the option, its text and the parser's reason.
    void malformedStartUpFaultIsRefused() {
        test::PeerProcess sim;
        QString reason;
        QVERIFY2(sim.start(QStringLiteral(VQSIM_PROGRAM),
                           driveOptions(QStringLiteral("rtu")) +
                               QStringList{QStringLiteral("--fault"), QStringLiteral("late soon")},
                           &reason),
                 qPrintable(reason));
        QString output;
        QCOMPARE(sim.waitForExit(10000, &output), 2);
        QVERIFY2(output.contains(QLatin1String("--fault \"late soon\": usage: late")), qPrintable(output));
        QVERIFY2(!output.contains(QLatin1String("/dev/")), qPrintable(output)); // no drive came up
    }

    // RTU over TCP: a request is answered as soon as it is complete, however the stream cuts it,
    // and a pause within a frame breaks it as on a serial line.
    void tcpStreamCarriesRtuFrames_data() {
        QTest::addColumn<QList<QByteArray>>("pieces"); // each written and sent on its own
        QTest::addColumn<int>("gapMs");                // between the pieces
        QTest::addColumn<QByteArray>("expected");
        // A read of one register from P0.00. Its reply holds 0x00E6, the 230 that P0.00 holds by
        // default.
        modbus::Request p000;
        p000.quantity = 1;
        const QByteArray read = *modbus::encodeRequest(Mode::Rtu, p000);
        const QByteArray identity = *modbus::encodeRequest(Mode::Rtu, identityRequest());
        const QByteArray p000Reply = modbus::frame(Mode::Rtu, QByteArray::fromHex("01030200E6"));
        const QByteArray identityReply = modbus::frame(Mode::Rtu, IdentityReply);
        QTest::newRow("one segment") << QList<QByteArray>{read} << 0 << p000Reply;
        QTest::newRow("split within the frame")
            << QList<QByteArray>{read.left(3), read.mid(3)} << 0 << p000Reply;
        QTest::newRow("two requests in one segment")
            << QList<QByteArray>{identity + read} << 0 << identityReply + p000Reply;
        QTest::newRow("damaged frame dropped, the next answered")
            << QList<QByteArray>{read.left(6) + QByteArray(2, '\0'), read} << 60 << p000Reply;
        QTest::newRow("a pause within the frame breaks it")
            << QList<QByteArray>{read.left(3), read.mid(3), read} << 60 << p000Reply;
    }

    // Each row opens its own connection. The gap also follows the last piece, which is harmless,
    // since receive() counts from its own call.
    void tcpStreamCarriesRtuFrames() {
        QFETCH(QList<QByteArray>, pieces);
        QFETCH(int, gapMs);
        QFETCH(QByteArray, expected);
        TcpMaster master;
        QVERIFY(master.connectTo(tcpPort_));
        for (const QByteArray& piece : pieces) {
            master.send(piece);
            if (gapMs > 0) {
                QTest::qWait(gapMs);
            }
        }
        QCOMPARE(master.receive(expected.size(), ReplyWithinMs, SurplusMs).toHex(' '), expected.toHex(' '));
        master.close();
    }

    // Faults go to the TCP drive's standard input while a master is connected. A single byte
    // within SilenceMs would fail the silent check, and after clear the same request is answered
    // on the same connection.
    void tcpDriveFallsSilentAndBack() {
        TcpMaster master;
        QVERIFY(master.connectTo(tcpPort_));
        const QByteArray request = *modbus::encodeRequest(Mode::Rtu, identityRequest());
        const QByteArray reply = modbus::frame(Mode::Rtu, IdentityReply);
        QVERIFY(tcpDrive_.command(QStringLiteral("silent on")));
        master.send(request);
        QCOMPARE(master.receive(1, SilenceMs, 0).toHex(' '), QByteArray());
        QVERIFY(tcpDrive_.command(QStringLiteral("clear")));
        master.send(request);
        QCOMPARE(master.receive(reply.size(), ReplyWithinMs, SurplusMs).toHex(' '), reply.toHex(' '));
        master.close();
    }

    // A second master waits unserved while the first is connected, and is served once it left.
    void tcpServesOneMasterAtATime() {
        TcpMaster first;
        TcpMaster second;
        QVERIFY(first.connectTo(tcpPort_));
        // The TCP connection is made even though the drive does not serve this master yet, so
        // connectTo succeeding proves nothing about service.
        QVERIFY(second.connectTo(tcpPort_));
        const QByteArray request = *modbus::encodeRequest(Mode::Rtu, identityRequest());
        const QByteArray reply = modbus::frame(Mode::Rtu, IdentityReply);
        first.send(request);
        QCOMPARE(first.receive(reply.size(), ReplyWithinMs, SurplusMs).toHex(' '), reply.toHex(' '));
        second.send(request);
        // The second master's request gets no answer while the first is still connected.
        QCOMPARE(second.receive(1, SilenceMs, 0).toHex(' '), QByteArray());
        first.close();
        // Once the first master has left, the request sent earlier is answered without being sent
        // again, so it was kept while the master waited.
        QCOMPARE(second.receive(reply.size(), ReplyWithinMs, SurplusMs).toHex(' '), reply.toHex(' '));
        second.send(request);
        QCOMPARE(second.receive(reply.size(), ReplyWithinMs, SurplusMs).toHex(' '), reply.toHex(' '));
        second.close();
    }
};

// A main with a non-GUI application object runs every slot in order. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TstVqsimFaults)
#include "tst_vqsim_faults.moc"
