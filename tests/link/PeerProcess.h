#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace velmont::test {

// A helper program a test starts and must stop again: stopped by its own process id when the
// object goes, and killed by the kernel should the test process itself die first.
class PeerProcess {
public:
    PeerProcess() = default;
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess() { stop(); }

    // Starts the program; false with a reason when it cannot start.
    bool start(const QString& program, const QStringList& arguments, QString* reason);
    // Waits for a line on the program's output (stdout) beginning with prefix; returns that line,
    // or an empty text when the program ended or the time ran out.
    QString waitForLine(const QString& prefix, int timeoutMs);
    // Waits for the program to end by itself; its exit code and all its output (stdout then
    // stderr), or -1 when it did not end in time (it is then stopped).
    int waitForExit(int timeoutMs, QString* output);
    // SIGTERM, a short grace period, then SIGKILL; always reaps the process.
    void stop();
    bool running() const;
    qint64 pid() const;
    QString errorOutput();

    // Starts the simulated drive with its options and waits for the pseudo-terminal path it
    // prints; the path, or an empty text (with a warning) when it did not come up.
    QString startDrive(const QString& vqsim, const QStringList& options);
    // Gives the running simulated drive one fault command on its standard input and waits for its
    // acknowledgement; false (with a warning) when it answered with an error, ended or was silent.
    bool command(const QString& line, int timeoutMs = 5000);

private:
    // The next line of output, trimmed; nullopt when the program ended or the time ran out.
    std::optional<QString> nextLine(const QDeadlineTimer& deadline);

    std::unique_ptr<QProcess> process_;
    QByteArray pendingOutput_;
};

// A virtual null-modem cable: two pseudo-terminals joined by socat, reachable as endA() and
// endB() in a private temporary folder.
class PtyPair {
public:
    bool start(QString* reason);
    QString endA() const { return dir_.filePath(QStringLiteral("ttyA")); }
    QString endB() const { return dir_.filePath(QStringLiteral("ttyB")); }
    void stop() { socat_.stop(); }

private:
    QTemporaryDir dir_;
    PeerProcess socat_;
};

// The independent pymodbus slave of tests/link/modbus_peer.py on one end of a pair.
class ModbusPeer {
public:
    // mode "rtu" or "ascii"; false with a reason when the peer did not come up. Further arguments
    // go to the peer script (for example "--image", path).
    bool start(const QString& mode, int node, QString* reason, const QStringList& more = {});
    QString masterDevice() const { return pair_.endA(); }
    void stop();

private:
    PtyPair pair_;
    PeerProcess peer_;
};

// Absolute paths of the peer programs, fixed when the build was configured.
// One run of mbpoll, the independent Modbus RTU master: its exit code, its output, and the values
// of its "[address]: value" lines in order.
struct MbpollRun {
    int exitCode = -1;
    QString output;
    QList<int> values;
};
// mbpoll in RTU at 19200 baud, no parity, wire addresses (-0), one poll (-1), a 1 s time-out,
// then the arguments given (node, registers, type, device).
MbpollRun runMbpoll(const QStringList& arguments);

// One request the simulated drive received, from its --verbose RTU trace
// ("01 03 00 00 00 14 c5 d5 -> 01 03 28 ..."), with a --stamps time first or not.
struct WireRequest {
    int node = 0;
    int function = 0;
    int address = 0; // register number, one-based as the program counts them
    int quantity = 0;
    bool refused = false; // answered with an exception
};
QList<WireRequest> rtuRequestsIn(const QString& trace);

QString socatProgram();
QString pythonProgram();
QString mbpollProgram();
QString modbusPeerScript();

} // namespace velmont::test
