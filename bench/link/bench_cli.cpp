// Benchmark: velmont-cli against the simulated drive answering at the real pace of a 19200 baud
// 8N2 line (vqsim --wire-timing), with the largest model (VQ3 model 08, rev 1.04).
//
//  - upload, paced and with --fast, beside the wire limit: the time the bytes of the transfer's
//    own frames (requests and replies, taken from the drive's trace) need on the line;
//  - download with its read-only refresh and verification, the same three figures;
//  - mbpoll, an independent Modbus master, reading the same blocks from the same drive;
//  - a backup of a line of 8 such drives against the sum of 8 single fast uploads.
//
//     bench_cli [--no-paced]     (--no-paced leaves out the two paced runs, about five minutes)
#include "BenchSupport.h"
#include "link/PeerProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <cstdio>

using namespace velmont;

namespace {

// The line's bit rate, used both for the per-character time below and as the `-b` rate given to
// mbpoll.
constexpr int kBaud = 19200;
constexpr int kBitsPerCharacter = 11; // start, 8 data, 2 stop
// Seconds one character occupies on the line: 11 bits at 19200 baud is about 0.573 ms, so a
// 13-byte request-and-reply pair needs about 7.45 ms of wire time.
constexpr double kCharacter = static_cast<double>(kBitsPerCharacter) / kBaud;
// The simulated drive's reply turnaround, passed to vqsim as `--turnaround`, and also used to
// estimate when a transfer started and what mbpoll's frames cost.
constexpr double kTurnaroundMs = 1.0;
// The fast transfer passes when its time on the line is at most this many times its wire limit.
constexpr double kTarget = 1.5;
// Requests before a transfer's own: the proving read of P0.00 and the status poll's three reads.
constexpr int kConnectRequests = 4;

// The drive spec handed to vqsim's `--drive` after a node number and a colon, for example
// "1:03:08:104".
const QString kDrive = QStringLiteral("03:08:104");

// One request and its reply as the drive's stamped trace gives them.
struct Frame {
    double replyEnd = 0.0; // seconds since the epoch: the reply's last byte written
    QByteArray request;
    QByteArray reply;
    // Pure transmission time of both frames, with no turnaround or gap: for example, an 8-byte
    // request and a 5-byte reply are 13 characters, about 7.45 ms.
    double wireSeconds() const { return static_cast<double>(request.size() + reply.size()) * kCharacter; }
};

// Parses the stamped trace that vqsim writes to its error output, one frame per line: a
// millisecond stamp, the request in hex, " -> ", then the reply in hex or a parenthesised note.
// Lines not in that shape are skipped.
QList<Frame> framesOf(const QString& trace) {
    QList<Frame> frames;
    for (const QString& line : trace.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const qsizetype arrow = line.indexOf(QLatin1String(" -> "));
        // This also drops lines without an arrow, since an arrow position of -1 is always below a
        // found space.
        if (space < 0 || arrow < space) {
            continue;
        }
        Frame f;
        // The stamp is in milliseconds, and Frame keeps seconds.
        f.replyEnd = line.left(space).toDouble() / 1000.0;
        // Hex digits may be separated by spaces, so the spaces are removed before decoding.
        f.request = QByteArray::fromHex(line.mid(space + 1, arrow - space - 1).toLatin1().replace(' ', ""));
        const QString reply = line.mid(arrow + 4);
        // A reply in parentheses is not bytes from the drive, so the frame counts no reply bytes.
        f.reply = reply.startsWith(QLatin1Char('(')) ? QByteArray()
                                                     : QByteArray::fromHex(reply.toLatin1().replace(' ', ""));
        frames.append(f);
    }
    return frames;
}

// A transfer on the line: from its first request's first byte to its last reply's last byte.
struct LineFigures {
    int requests = 0;
    qint64 bytes = 0;
    double wireLimit = 0.0;
    double onLine = 0.0;
};

// Summarises a transfer's frames. An empty list gives all zeros, which is what a skipped paced run
// prints.
LineFigures figuresOf(const QList<Frame>& frames) {
    LineFigures f;
    if (frames.isEmpty()) {
        return f;
    }
    for (const Frame& frame : frames) {
        f.bytes += frame.request.size() + frame.reply.size();
    }
    f.requests = static_cast<int>(frames.size());
    f.wireLimit = static_cast<double>(f.bytes) * kCharacter;
    // The trace only stamps reply ends, so the first request's first byte is estimated by going
    // back over the first frame's wire time and one turnaround. For example, with a reply end of
    // 100.000 s and a 13-character frame, the start is 100.000 − 0.00745 − 0.001 ≈ 99.9916 s.
    const double start =
        frames.constFirst().replyEnd - frames.constFirst().wireSeconds() - kTurnaroundMs / 1000.0;
    // Unlike the wire limit, this counts every gap between frames, including the time velmont-cli
    // spends between requests.
    f.onLine = frames.constLast().replyEnd - start;
    return f;
}

// When the command times out, runCli returns this unchanged, so an exit code of -1 and a wall time
// of 0 mark a killed run.
struct CliRun {
    int exitCode = -1;
    double wall = 0.0;
    QJsonObject json;
};

CliRun runCli(const QStringList& arguments) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    // VELMONT_CLI is a build-time path to the command-line program, and the clock started above
    // also counts process start-up.
    process.start(QStringLiteral(VELMONT_CLI), arguments);
    CliRun run;
    // Allows up to 900000 ms (15 minutes), enough for a paced transfer. On a timeout the process
    // is killed and reaped before returning.
    if (!process.waitForFinished(900000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.wall = static_cast<double>(clock.elapsed()) / 1000.0;
    run.exitCode = process.exitCode();
    // Standard output is read as one JSON object. If it is not valid JSON or not an object, the
    // result is an empty object.
    run.json = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    if (run.exitCode != 0) {
        // Standard error is shown only for a failed command, tagged with its first argument, the
        // subcommand.
        std::fprintf(stderr, "velmont-cli %s: exit %d: %s\n", qPrintable(arguments.value(0)), run.exitCode,
                     process.readAllStandardError().constData());
    }
    return run;
}

// Builds vqsim's options for a 19200 8N2 line with wire timing and stamped verbose tracing, which
// framesOf depends on. Each entry in drives adds its own `--drive` pair.
QStringList driveOptions(const QStringList& drives) {
    QStringList options{QStringLiteral("--wire-timing"), QStringLiteral("--settings"),
                        QStringLiteral("19200,N,8,2"),   QStringLiteral("--turnaround"),
                        QString::number(kTurnaroundMs),  QStringLiteral("--verbose"),
                        QStringLiteral("--stamps")};
    for (const QString& d : drives) {
        options << QStringLiteral("--drive") << d;
    }
    return options;
}

// The paced figures are printed only when withPaced is true. Otherwise they are the zeros from an
// empty frame list.
void printTransfer(const char* name, const LineFigures& paced, double pacedWall, const LineFigures& fast,
                   double fastWall, bool withPaced) {
    std::printf("%s\n", name);
    if (withPaced) {
        std::printf(
            "  paced:        %8.3f s on the line (%d requests, %lld bytes), %8.3f s the whole command\n",
            paced.onLine, paced.requests, static_cast<long long>(paced.bytes), pacedWall);
    }
    std::printf("  fast:         %8.3f s on the line (%d requests, %lld bytes), %8.3f s the whole command\n",
                fast.onLine, fast.requests, static_cast<long long>(fast.bytes), fastWall);
    std::printf("  wire limit:   %8.3f s (the fast transfer's bytes at %.3f ms a character)\n",
                fast.wireLimit, kCharacter * 1000.0);
    // For example, 30 s on the line against a 22 s wire limit gives 1.36, which meets the 1.5
    // target.
    std::printf("  fast / wire limit: %.2f (target at most %.1f): %s\n", fast.onLine / fast.wireLimit,
                kTarget, fast.onLine <= kTarget * fast.wireLimit ? "met" : "NOT MET");
    if (withPaced) {
        // Shows how many times longer the paced transfer held the line than the fast one.
        std::printf("  paced / fast: %.1f times\n", paced.onLine / fast.onLine);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // `--no-paced` skips both paced runs, leaving only the fast ones.
    const bool withPaced = !QCoreApplication::arguments().contains(QStringLiteral("--no-paced"));
    bench::BenchFolder folder;
    // An empty name gives the folder itself, which becomes velmont-cli's `--data` folder.
    const QString data = folder.filePath(QString());
    // The upload writes this file and the download later sends it back, so the uploads must run
    // first.
    const QString saved = folder.filePath(QStringLiteral("largest.vqc"));

    test::PeerProcess drive;
    // startDrive returns the pseudo-terminal's device path, or an empty string if vqsim did not
    // come up.
    const QString device =
        drive.startDrive(QStringLiteral(VQSIM_PROGRAM), driveOptions({QStringLiteral("1:") + kDrive}));
    if (device.isEmpty()) {
        return 1;
    }
    // Common arguments appended to every velmont-cli command of the single-drive part.
    const QStringList line{QStringLiteral("--port"), device, QStringLiteral("--json"),
                           QStringLiteral("--data"), data};
    std::printf("vqsim VQ3 model 08 rev 1.04 at 19200 8N2 with wire timing, turnaround %.1f ms\n\n",
                kTurnaroundMs);

    // Each run's trace: what the drive served during that command, less the connection's reads.
    auto transferOf = [&drive](const QStringList& arguments, double* wall, QJsonObject* json) {
        // Reading and discarding the error output first means the trace read after the command
        // holds only that command's frames.
        drive.errorOutput();
        const CliRun run = runCli(arguments);
        // Gives the event loop a turn so the drive's latest trace output is taken in before it is
        // read.
        QCoreApplication::processEvents();
        QList<Frame> frames = framesOf(drive.errorOutput());
        *wall = run.wall;
        if (json != nullptr) {
            *json = run.json;
        }
        if (run.exitCode != 0) {
            // Any failed command ends the whole benchmark with exit code 1, since its figures
            // would mean nothing.
            std::exit(1);
        }
        // Drops the connection's own reads so the figures cover only the transfer.
        return frames.mid(kConnectRequests);
    };

    double pacedUploadWall = 0.0;
    double fastUploadWall = 0.0;
    QList<Frame> pacedUpload;
    if (withPaced) {
        // `--force` is passed because the paced and fast uploads write the same file one after the
        // other.
        pacedUpload =
            transferOf(QStringList{QStringLiteral("upload"), saved, QStringLiteral("--force")} + line,
                       &pacedUploadWall, nullptr);
    }
    const QList<Frame> fastUpload = transferOf(
        QStringList{QStringLiteral("upload"), saved, QStringLiteral("--force"), QStringLiteral("--fast")} +
            line,
        &fastUploadWall, nullptr);
    printTransfer("Upload", figuresOf(pacedUpload), pacedUploadWall, figuresOf(fastUpload), fastUploadWall,
                  withPaced);

    double pacedDownloadWall = 0.0;
    double fastDownloadWall = 0.0;
    QList<Frame> pacedDownload;
    if (withPaced) {
        pacedDownload =
            transferOf(QStringList{QStringLiteral("download"), saved} + line, &pacedDownloadWall, nullptr);
    }
    const QList<Frame> fastDownload =
        transferOf(QStringList{QStringLiteral("download"), saved, QStringLiteral("--fast")} + line,
                   &fastDownloadWall, nullptr);
    std::printf("\n");
    printTransfer("Download with read-only refresh and verification", figuresOf(pacedDownload),
                  pacedDownloadWall, figuresOf(fastDownload), fastDownloadWall, withPaced);

    // The same read blocks by an independent master, one mbpoll run each.
    std::printf("\nmbpoll reading the fast upload's %lld blocks from the same drive\n",
                static_cast<long long>(fastUpload.size()));
    // Drains the trace so the frames read afterwards are only mbpoll's.
    drive.errorOutput();
    double mbpollWall = 0.0;
    std::vector<double> mbpollEach;
    for (const Frame& f : fastUpload) {
        // Only read-holding-registers requests (function 0x03) long enough to carry an address and
        // a count are replayed, and every other frame is skipped.
        if (f.request.size() < 6 || f.request.at(1) != 0x03) {
            continue;
        }
        // Both fields are big-endian. For example, bytes 0x00 0x64 give address 100.
        const int address =
            (static_cast<quint8>(f.request.at(2)) << 8) | static_cast<quint8>(f.request.at(3));
        const int count = (static_cast<quint8>(f.request.at(4)) << 8) | static_cast<quint8>(f.request.at(5));
        QProcess mbpoll;
        QElapsedTimer clock;
        clock.start();
        // Asks for one RTU poll of the same block at 19200 baud, no parity, 2 stop bits (matching
        // 8N2), slave 1, with `-0` for zero-based addressing and `-1` for a single poll.
        mbpoll.start(QStringLiteral(VELMONT_MBPOLL),
                     {QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"),
                      QString::number(kBaud), QStringLiteral("-P"), QStringLiteral("none"),
                      QStringLiteral("-s"), QStringLiteral("2"), QStringLiteral("-a"), QStringLiteral("1"),
                      QStringLiteral("-0"), QStringLiteral("-1"), QStringLiteral("-r"),
                      QString::number(address), QStringLiteral("-c"), QString::number(count),
                      QStringLiteral("-t"), QStringLiteral("4:hex"), device});
        // A hung mbpoll is given 10 s and is then timed at about that, failing the exit-code check
        // below.
        mbpoll.waitForFinished(10000);
        mbpollEach.push_back(static_cast<double>(clock.elapsed()) / 1000.0);
        mbpollWall += mbpollEach.back();
        if (mbpoll.exitCode() != 0) {
            std::printf("  mbpoll failed at %d x %d: %s\n", address, count, mbpoll.readAll().constData());
        }
    }
    QCoreApplication::processEvents();
    const QList<Frame> mbpollFrames = framesOf(drive.errorOutput());
    double mbpollOnLine = 0.0;
    // Counts only each frame's wire time plus one turnaround, not the gaps between mbpoll
    // processes.
    for (const Frame& f : mbpollFrames) {
        mbpollOnLine += f.wireSeconds() + kTurnaroundMs / 1000.0;
    }
    std::vector<double> ours;
    // Intervals between consecutive reply ends of the fast upload, so a list of n frames yields n
    // − 1 samples, each including the line's time and the program's time.
    for (qsizetype n = 1; n < fastUpload.size(); ++n) {
        ours.push_back(fastUpload[n].replyEnd - fastUpload[n - 1].replyEnd);
    }
    std::printf(
        "  mbpoll: %lld requests answered (their frames need %.3f s on the wire), %.3f s wall time in "
        "all, %.2f ms a block (median; one mbpoll process a block, its start included)\n",
        static_cast<long long>(mbpollFrames.size()), mbpollOnLine, mbpollWall,
        bench::median(mbpollEach) * 1000.0);
    std::printf("  velmont-cli --fast: one block every %.2f ms (median, the line's share included)\n",
                bench::median(ours) * 1000.0);
    // The single-drive simulator is stopped before a separate one is started for the line of
    // eight.
    drive.stop();

    // A line of 8 drives of the largest model.
    QStringList drives;
    for (int node = 1; node <= 8; ++node) {
        drives << QString::number(node) + QLatin1Char(':') + kDrive;
    }
    test::PeerProcess plant;
    const QString plantDevice = plant.startDrive(QStringLiteral(VQSIM_PROGRAM), driveOptions(drives));
    if (plantDevice.isEmpty()) {
        return 1;
    }
    const QStringList plantLine{QStringLiteral("--port"), plantDevice, QStringLiteral("--json"),
                                QStringLiteral("--data"), data,        QStringLiteral("--fast")};
    double singles = 0.0;
    // Each node is uploaded by its own velmont-cli process into its own file. Their exit codes are
    // not checked, only their wall times summed.
    for (int node = 1; node <= 8; ++node) {
        const CliRun run = runCli(
            QStringList{QStringLiteral("upload"), folder.filePath(QStringLiteral("single%1.vqc").arg(node)),
                        QStringLiteral("--force"), QStringLiteral("--node"), QString::number(node)} +
            plantLine);
        singles += run.wall;
    }
    const CliRun backup =
        runCli(QStringList{QStringLiteral("backup"), folder.filePath(QStringLiteral("plant")),
                           QStringLiteral("--nodes"), QStringLiteral("1-8")} +
               plantLine);
    std::printf("\nBackup of a line of 8 drives (VQ3 model 08), --fast, nodes 1-8\n");
    std::printf("  backup:               %8.3f s in all (exit %d), of it the scan %.3f s\n", backup.wall,
                backup.exitCode, backup.json.value(QStringLiteral("scanSeconds")).toDouble());
    std::printf("  8 single uploads:     %8.3f s together (each its own velmont-cli)\n", singles);
    // A ratio below 1 means the backup of all eight took less time than eight separate uploads.
    std::printf("  backup / singles:     %.2f\n", backup.wall / singles);
    return 0;
}
