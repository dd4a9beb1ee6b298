/*
 * Runs the helper programs of the link tests as child processes and reads their output: socat for
 * pseudo-terminal pairs, a Python Modbus slave, the simulated drive and mbpoll. PeerProcess owns
 * one QProcess and keeps its unread stdout in pendingOutput_, from which nextLine hands out
 * trimmed lines. waitForLine, command and waitForExit all draw on that buffer, so a line consumed
 * by one is not seen by the next. PtyPair must be up before ModbusPeer starts its script on endB,
 * and ModbusPeer::stop ends the peer before the pair. rtuRequestsIn turns a drive trace into
 * WireRequest records.
 */
#include "link/PeerProcess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <csignal>
#include <sys/prctl.h>

namespace velmont::test {

bool PeerProcess::start(const QString& program, const QStringList& arguments, QString* reason) {
    // Stopping first means a second start replaces the earlier child instead of orphaning it, and
    // drops that child's unread output.
    stop();
    if (!QFileInfo(program).isExecutable()) {
        *reason = QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(program);
        return false;
    }
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program);
    process_->setArguments(arguments);
    // Should the test crash, the kernel ends the peer with it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_->start();
    if (!process_->waitForStarted(5000)) {
        *reason = QStringLiteral("%1 did not start: %2").arg(program, process_->errorString());
        // Resetting on failure makes running() false and pid() 0 afterwards.
        process_.reset();
        return false;
    }
    return true;
}

QString PeerProcess::startDrive(const QString& vqsim, const QStringList& options) {
    QString reason;
    if (!start(vqsim, options, &reason)) {
        qWarning("%s", qPrintable(reason));
        return {};
    }
    // Lines the drive prints before its device path are consumed and dropped by waitForLine.
    QString device = waitForLine(QStringLiteral("/"), 10000);
    if (device.isEmpty()) {
        qWarning("vqsim did not come up: %s", qPrintable(errorOutput()));
    }
    return device;
}

QString PeerProcess::waitForLine(const QString& prefix, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // Lines not beginning with prefix are lost; the loop ends only on a match, the program ending
    // or the deadline.
    while (const std::optional<QString> line = nextLine(deadline)) {
        if (line->startsWith(prefix)) {
            return *line;
        }
    }
    return {};
}

bool PeerProcess::command(const QString& line, int timeoutMs) {
    const QString text = line.trimmed();
    if (text.isEmpty()) {
        qWarning("an empty command gets no answer");
        return false;
    }
    if (!running()) {
        qWarning("no command \"%s\" for a program that is not running", qPrintable(text));
        return false;
    }
    // The deadline starts before the write, so time spent writing counts against the wait for the
    // reply.
    const QDeadlineTimer deadline(timeoutMs);
    process_->write(line.toUtf8() + '\n');
    process_->waitForBytesWritten(timeoutMs);
    // vqsim repeats the command, trimmed, after "ok ".
    const QString acknowledged = QStringLiteral("ok ") + text;
    while (const std::optional<QString> reply = nextLine(deadline)) {
        if (*reply == acknowledged) {
            return true;
        }
        // Any other "ok " reply or an error line fails at once; other lines, such as trace output,
        // are skipped. For example, "fault x" answered "ok fault y" fails.
        if (reply->startsWith(QLatin1String("error")) || reply->startsWith(QLatin1String("ok "))) {
            qWarning("\"%s\" was answered \"%s\"", qPrintable(text), qPrintable(*reply));
            return false;
        }
    }
    qWarning("\"%s\" was not acknowledged: %s", qPrintable(text), qPrintable(errorOutput()));
    return false;
}

std::optional<QString> PeerProcess::nextLine(const QDeadlineTimer& deadline) {
    if (!process_) {
        return std::nullopt;
    }
    while (true) {
        // A partial line stays buffered until its newline arrives, and one read can hold several
        // lines that later calls return one by one.
        pendingOutput_ += process_->readAllStandardOutput();
        const qsizetype end = pendingOutput_.indexOf('\n');
        if (end >= 0) {
            // Trimming also removes a carriage return before the newline.
            QString line = QString::fromUtf8(pendingOutput_.left(end)).trimmed();
            pendingOutput_.remove(0, end + 1);
            return line;
        }
        // A complete buffered line is still returned after the program ended, because this check
        // follows the newline search.
        if (deadline.hasExpired() || process_->state() != QProcess::Running) {
            return std::nullopt;
        }
        // Clamped to at least 1 ms: an expired deadline gives 0 and a forever deadline gives -1,
        // which waitForReadyRead would take as an unbounded wait.
        process_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    }
}

int PeerProcess::waitForExit(int timeoutMs, QString* output) {
    if (!process_) {
        return -1;
    }
    const bool ended = process_->waitForFinished(timeoutMs);
    *output = QString::fromUtf8(pendingOutput_ + process_->readAllStandardOutput() +
                                process_->readAllStandardError());
    // A crash or a timeout gives -1; a program killed by a signal reports -1, not its exit code.
    const int code = ended && process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    stop();
    return code;
}

void PeerProcess::stop() {
    if (!process_) {
        return;
    }
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        // SIGTERM gets 3 s; after SIGKILL another 3 s is allowed.
        if (!process_->waitForFinished(3000)) {
            process_->kill();
            process_->waitForFinished(3000);
        }
    }
    process_.reset();
    pendingOutput_.clear();
}

bool PeerProcess::running() const {
    return process_ && process_->state() == QProcess::Running;
}

qint64 PeerProcess::pid() const {
    return process_ ? process_->processId() : 0;
}

QString PeerProcess::errorOutput() {
    return process_ ? QString::fromUtf8(process_->readAllStandardError()) : QString();
}

bool PtyPair::start(QString* reason) {
    if (!dir_.isValid()) {
        *reason = QStringLiteral("no temporary folder");
        return false;
    }
    const QStringList arguments = {
        QStringLiteral("pty,raw,echo=0,link=%1").arg(endA()),
        QStringLiteral("pty,raw,echo=0,link=%1").arg(endB()),
    };
    if (!socat_.start(socatProgram(), arguments, reason)) {
        return false;
    }
    QDeadlineTimer deadline(5000);
    // The links appear only some time after socat starts, so this polls every 5 ms for up to 5 s.
    while (!(QFileInfo::exists(endA()) && QFileInfo::exists(endB()))) {
        if (deadline.hasExpired() || !socat_.running()) {
            *reason = QStringLiteral("socat made no pseudo-terminals: %1").arg(socat_.errorOutput());
            socat_.stop();
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

bool ModbusPeer::start(const QString& mode, int node, QString* reason, const QStringList& more) {
    if (!pair_.start(reason)) {
        return false;
    }
    QStringList arguments = {
        modbusPeerScript(),       QStringLiteral("--device"), pair_.endB(), QStringLiteral("--mode"), mode,
        QStringLiteral("--node"), QString::number(node)};
    arguments += more;
    if (!peer_.start(pythonProgram(), arguments, reason)) {
        pair_.stop();
        return false;
    }
    // Output before the "ready" line is discarded; on failure stop() takes down both the peer and
    // the pair.
    if (peer_.waitForLine(QStringLiteral("ready"), 20000).isEmpty()) {
        *reason = QStringLiteral("the pymodbus peer did not come up: %1").arg(peer_.errorOutput());
        stop();
        return false;
    }
    return true;
}

void ModbusPeer::stop() {
    peer_.stop();
    pair_.stop();
}

QString socatProgram() {
    return QStringLiteral(VELMONT_SOCAT);
}
QString pythonProgram() {
    return QStringLiteral(VELMONT_PYTHON3);
}
QString mbpollProgram() {
    return QStringLiteral(VELMONT_MBPOLL);
}
QString modbusPeerScript() {
    return QStringLiteral(VELMONT_MODBUS_PEER_SCRIPT);
}

MbpollRun runMbpoll(const QStringList& arguments) {
    // The fixed options come first, so the caller's arguments follow them.
    const QStringList all =
        QStringList{QStringLiteral("-m"),    QStringLiteral("rtu"), QStringLiteral("-b"),
                    QStringLiteral("19200"), QStringLiteral("-P"),  QStringLiteral("none"),
                    QStringLiteral("-0"),    QStringLiteral("-1"),  QStringLiteral("-o"),
                    QStringLiteral("1")} +
        arguments;
    PeerProcess process;
    MbpollRun run;
    QString reason;
    if (!process.start(mbpollProgram(), all, &reason)) {
        run.output = reason;
        return run;
    }
    run.exitCode = process.waitForExit(15000, &run.output);
    // Matches lines such as "[3]: -12" at a line start and captures the signed value.
    static const QRegularExpression line(QStringLiteral("^\\[\\d+\\]:\\s+(-?\\d+)"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(run.output); it.hasNext();) {
        run.values << it.next().captured(1).toInt();
    }
    return run;
}

QList<WireRequest> rtuRequestsIn(const QString& trace) {
    QList<WireRequest> requests;
    for (QString line : trace.split(QLatin1Char('\n'))) {
        const qsizetype arrow = line.indexOf(QLatin1String(" -> "));
        if (arrow < 0) {
            continue;
        }
        // A stamp, when there is one, is the only field longer than two hex digits.
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        // "12.345 01 03 … -> …" has its first space at 6, so from is 7; "01 03 … -> …" has it at
        // 2, which is not above 2, so from stays 0.
        const qsizetype from = space > 2 && space < arrow ? space + 1 : 0;
        const QByteArray request =
            QByteArray::fromHex(line.mid(from, arrow - from).toLatin1().replace(' ', ""));
        const QByteArray reply = QByteArray::fromHex(line.mid(arrow + 4).toLatin1().replace(' ', ""));
        // Eight bytes are node, function, two address bytes, two quantity bytes and the CRC;
        // shorter requests are skipped.
        if (request.size() < 8) {
            continue;
        }
        const auto at = [&request](int i) {
            return static_cast<int>(static_cast<quint8>(request.at(i)));
        };
        const int function = at(1);
        // Wire address 0x0000 becomes register 1. Function 0x06 carries a value in bytes 4–5, so
        // its quantity is 1. A reply whose function byte has the high bit set, such as 0x83, marks
        // the request refused.
        requests.append({at(0), function, (at(2) << 8 | at(3)) + 1,
                         function == 0x06 ? 1 : (at(4) << 8 | at(5)),
                         reply.size() >= 2 && (static_cast<quint8>(reply.at(1)) & 0x80) != 0});
    }
    return requests;
}

} // namespace velmont::test
