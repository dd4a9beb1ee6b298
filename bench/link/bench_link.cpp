// Benchmark: one read transaction of the Modbus control (from Action to Done) against the
// pymodbus peer on a pseudo-terminal, in RTU and in ASCII mode, next to the peer's own reply
// time seen by a bare reader on the same line. The control may add at most 5 ms, plus the
// 50 ms quiet gap that ends an RTU reply.
#include "LinkBench.h"
#include "link/ModbusControl.h"
#include "link/ModbusFrame.h"
#include "link/PeerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using velmont::bench::Figures;
using velmont::bench::summarise;
using velmont::link::ModbusControl;
using velmont::modbus::Mode;

namespace {

// Samples per mode for both the bare reader and the control.
constexpr int Rounds = 40;
constexpr double AllowedOverheadMs = 5.0;

// The peer's reply time: request out, bytes read as they come until the whole reply is in.
std::vector<double> bareReplyTimes(const QString& device, Mode mode, int rounds, QString* error) {
    std::vector<double> samples;
    // Non-blocking, so a read never stalls, and poll() below does the waiting.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        *error = QStringLiteral("cannot open %1").arg(device);
        return samples;
    }
    // Raw mode turns off the terminal's line processing, so frame bytes pass unchanged in both
    // modes.
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    velmont::modbus::Request request;
    request.node = 1;
    request.address = 0;
    request.quantity = 1;
    const QByteArray out = *velmont::modbus::encodeRequest(mode, request);
    // The byte length of a framed one-register read reply in this mode, so RTU and ASCII each wait
    // for their own reply size.
    const qsizetype expected = velmont::modbus::frame(mode, QByteArray::fromHex("0103020000")).size();
    for (int i = 0; i < rounds; ++i) {
        ::tcflush(fd, TCIFLUSH);
        QElapsedTimer clock;
        clock.start();
        if (::write(fd, out.constData(), static_cast<size_t>(out.size())) != out.size()) {
            *error = QStringLiteral("write failed");
            break;
        }
        qsizetype got = 0;
        char buffer[256];
        // Collects bytes until the whole reply is in, giving up after 2 s.
        while (got < expected && clock.elapsed() < 2000) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                // A read returning zero or -1 (such as when no data is ready yet) adds nothing.
                got += n > 0 ? n : 0;
            }
        }
        // A short reply ends the rounds with an error, and the samples taken so far are returned.
        if (got < expected) {
            *error = QStringLiteral("the peer did not answer");
            break;
        }
        // Timed from just before the write, so the request's own transmission is included.
        samples.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        ::usleep(20000);
    }
    ::close(fd);
    return samples;
}

// Action to Done of the control, waiting the way the program does: in the event loop.
std::vector<double> controlTimes(const QString& device, Mode mode, int rounds, QString* error) {
    std::vector<double> samples;
    velmont::link::PortMap ports;
    ports.setDevice(0, device);
    ModbusControl control;
    control.setPortMap(ports);
    // Mode 0 selects RTU with 8 data bits and mode 1 selects ASCII with 7, matching each peer.
    control.setPLCMode(mode == Mode::Rtu ? 0 : 1);
    control.setSettings(mode == Mode::Rtu ? QStringLiteral("19200,N,8,2") : QStringLiteral("19200,N,7,2"));
    control.setMsgTimeOut(3000);
    control.setNodeAddr(1);
    control.setPortOpen(true);
    control.setDataType(0);
    control.setDataQty(1);
    control.setDataAddr(1);
    control.setFunction(ModbusControl::ReadHoldingRegisters);
    QElapsedTimer clock;
    double doneAt = 0.0;
    QEventLoop loop;
    // Done stamps the time and leaves the nested loop, which is how the program waits for a
    // transaction.
    QObject::connect(&control, &ModbusControl::Done, &loop, [&](int) {
        doneAt = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        loop.quit();
    });
    // A single-shot timer used to spend 20 ms inside the event loop between transactions instead
    // of sleeping.
    QTimer breather;
    breather.setSingleShot(true);
    QObject::connect(&breather, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        // Starts the transaction. The loop below returns only when Done fires.
        control.setAction(1);
        loop.exec();
        if (control.Status() != 0) {
            *error = QStringLiteral("transaction ended with status %1").arg(control.Status());
            break;
        }
        samples.push_back(doneAt);
        breather.start(20); // the line rests between transactions, as between polls
        loop.exec();
    }
    return samples;
}

void print(const char* what, const Figures& f) {
    std::printf("  %-34s median %7.2f ms   p90 %7.2f ms   max %7.2f ms\n", what, f.medianMs, f.p90Ms,
                f.maxMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bool withinBudget = true;
    // Each mode gets its own freshly started peer.
    for (const Mode mode : {Mode::Rtu, Mode::Ascii}) {
        const bool rtu = mode == Mode::Rtu;
        velmont::test::ModbusPeer peer;
        QString error;
        if (!peer.start(rtu ? QStringLiteral("rtu") : QStringLiteral("ascii"), 1, &error)) {
            std::fprintf(stderr, "bench_link: %s\n", qPrintable(error));
            return 1;
        }
        const std::vector<double> bare = bareReplyTimes(peer.masterDevice(), mode, Rounds, &error);
        // The control is measured only if the bare reader succeeded, so a single error string
        // covers both.
        const std::vector<double> control =
            error.isEmpty() ? controlTimes(peer.masterDevice(), mode, Rounds, &error) : std::vector<double>{};
        peer.stop();
        if (!error.isEmpty()) {
            std::fprintf(stderr, "bench_link: %s\n", qPrintable(error));
            return 1;
        }
        const Figures peerFigures = summarise(bare);
        const Figures controlFigures = summarise(control);
        // RTU replies are held back by the control's end gap, so it is not charged as overhead.
        // ASCII has no such gap.
        const double gap = rtu ? ModbusControl::RtuEndGapMs : 0.0;
        // For example, a peer median of 12 ms and a control median of 64 ms, minus a 50 ms gap,
        // gives 2 ms added, which is within the 5 ms allowance.
        const double added = controlFigures.medianMs - peerFigures.medianMs - gap;
        std::printf("%s read of 1 register, %d rounds on a pseudo-terminal (pymodbus peer)\n",
                    rtu ? "RTU" : "ASCII", Rounds);
        print("peer reply time (bare reader)", peerFigures);
        print("control, Action to Done", controlFigures);
        std::printf("  added by the control (median%s): %.2f ms, allowed %.1f ms -> %s\n\n",
                    rtu ? ", after the 50 ms end gap" : "", added, AllowedOverheadMs,
                    added <= AllowedOverheadMs ? "within" : "OVER");
        // One mode over the allowance makes the whole run fail.
        withinBudget = withinBudget && added <= AllowedOverheadMs;
    }
    // Exit 0 means every mode was within the allowance, 2 means at least one was over, and 1
    // (above) means setup failed.
    return withinBudget ? 0 : 2;
}
