// vqsim: a simulated VQ drive (or several on one line) on a pseudo-terminal, a serial port or a
// TCP stream, answering Modbus RTU or ASCII at its node address. Prints the device to open (or "tcp <port>")
// on its first line of output.
#include "DriveModel.h"
#include "LineFaults.h"
#include "PtyTransport.h"
#include "SimDrive.h"
#include "SlaveLink.h"
#include "TcpTransport.h"
#include "app/Failure.h"
#include "link/QtSerialTransport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Set by the signal handler and read by the 50 ms timer in main; a volatile std::sig_atomic_t is
// the type the C++ standard allows a handler to write, so the handler does nothing else and the
// quitting happens in the event loop.
volatile std::sig_atomic_t stopRequested = 0;

// Installed for SIGTERM and SIGINT only after setup is done, so a signal during option parsing
// still gets the default action.
void requestStop(int /*signal*/) {
    stopRequested = 1;
}

// The path built in as VQSIM_CATALOGUE wins when that file exists; otherwise the catalogue is
// looked for in Data/VQ.vqd beside the executable, whether or not that file exists.
QString defaultCatalogue() {
    QString built = QStringLiteral(VQSIM_CATALOGUE);
    if (QFileInfo::exists(built)) {
        return built;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Data/VQ.vqd");
}

// Every bad option or setup failure ends here: one "vqsim: " line on stderr and exit status 2,
// before any device line is printed once setup is under way.
void fail(const QString& text) {
    QTextStream(stderr) << "vqsim: " << text << '\n';
    std::exit(2);
}

// "P3.00=3" or "P0.01=5.5": the display value of a parameter, stored as the drive would hold it.
void applyPreset(vqsim::SimDrive& drive, const QString& text) {
    // Group of one or two digits, parameter of exactly two, value an optional minus and digits
    // with dots; "P3.00=3" gives group 3, parameter 00, value 3.
    static const QRegularExpression form(QStringLiteral("^P(\\d{1,2})\\.(\\d{2})=(-?[0-9.]+)$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch()) {
        fail(QStringLiteral("--set takes Pg.nn=value, not \"%1\"").arg(text));
    }
    // Group times 100 plus parameter: "P3.00" is slot 300 and "P0.01" is slot 1, which
    // parameterRegister turns into the register address looked up in the model.
    const int slot = match.captured(1).toInt() * 100 + match.captured(2).toInt();
    const int address = vqsim::SimDrive::parameterRegister(slot);
    const auto reg = drive.model().registers.constFind(address);
    if (reg == drive.model().registers.cend()) {
        fail(QStringLiteral("this model has no parameter %1").arg(text.section(QLatin1Char('='), 0, 0)));
    }
    const double value = match.captured(3).toDouble();
    // A parameter with choices takes the value as a plain integer, truncated by the cast, so 3.7
    // becomes 3; any other is scaled by its resolution through toRegister.
    const int raw =
        reg->choices.isEmpty() ? vqsim::toRegister(value, reg->resolution) : static_cast<int>(value);
    // preset reports false for a raw value outside the model's limits, which ends the program
    // instead of starting with a value the drive would not hold.
    if (!drive.preset(address, raw)) {
        fail(QStringLiteral("%1 is outside the limits of this model").arg(text));
    }
}

// Fault commands on standard input, one a line, each answered by one line on standard output.
// The end of input (a script's /dev/null, a closed pipe) only ends the commands; the drive goes on.
void listenForCommands(QObject* owner, vqsim::SlaveLink& slave) {
    // The notifier is owned by owner and fires each time standard input is readable, including at
    // end of input; pending is shared so the buffer outlives each call and keeps partial lines
    // between reads.
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, owner);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, pending, &slave] {
        char chunk[512];
        // Up to 512 bytes per wake-up; a command split across reads waits in pending until its
        // newline arrives.
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // An interrupted or would-block read is not an end: return and wait for the next
        // activation.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return;
        }
        if (n > 0) {
            pending->append(chunk, n);
        } else if (!pending->isEmpty()) {
            pending->append('\n'); // the last command needs no newline of its own
        }
        // Each complete line is cut from the front of pending and handled in turn, so one read
        // carrying "late 500\nnode 3 silent on\n" yields two commands and two answer lines.
        for (qsizetype end = pending->indexOf('\n'); end >= 0; end = pending->indexOf('\n')) {
            const QString line = QString::fromUtf8(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            if (line.isEmpty()) {
                continue;
            }
            QString reason;
            // Each non-empty line gets exactly one answer: "ok" echoing the command, or "error"
            // with the reason from SlaveLink::command.
            if (slave.command(line, &reason)) {
                std::printf("ok %s\n", qPrintable(line));
            } else {
                std::printf("error %s\n", qPrintable(reason));
            }
            std::fflush(stdout);
        }
        // A buffer past 4096 bytes without a newline is dropped whole, so endless input without
        // newlines cannot grow it without bound.
        if (pending->size() > 4096) {
            pending->clear(); // no command is this long
        }
        // n is 0 at end of input and negative on a read error; either way the notifier is disabled
        // first, since at end of input it would otherwise keep firing, then deleted from the event
        // loop rather than inside its own signal.
        if (n <= 0) {
            if (n < 0) {
                QTextStream(stderr) << "vqsim: no more commands from standard input: "
                                    << QString::fromLocal8Bit(std::strerror(errno)) << '\n';
            }
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    });
}

// One drive of the line from "--drive 3:01:06:109": node, series, model, revision.
struct DriveChoice {
    // Node defaults to 1; series, model and revision stay as the digit strings of the option, e.g.
    // "01", "06", "109".
    int node = 1;
    QString series;
    QString model;
    QString rev;
};

DriveChoice parseDriveChoice(const QString& text) {
    // Node of one to three digits, then series and model of two and revision of three, all
    // separated by colons.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3}):(\\d{2}):(\\d{2}):(\\d{3})$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    // A text that does not match counts as node 0, so one check and message covers both a bad form
    // and a node outside 1 to 247, e.g. "0:01:06:109" and "3:1:6:109" both fail.
    const int node = match.hasMatch() ? match.captured(1).toInt() : 0;
    if (node < 1 || node > 247) {
        fail(QStringLiteral("--drive takes node:series:model:rev with a node of 1 to 247, e.g. 3:01:06:109, "
                            "not \"%1\"")
                 .arg(text));
    }
    return {node, match.captured(2), match.captured(3), match.captured(4)};
}

} // namespace

// Parses and cross-checks all options, builds one SimDrive per node, opens one transport, ties
// them together in a SlaveLink, prints the device line and then runs the Qt event loop until
// SIGTERM or SIGINT.
int main(int argc, char** argv) {
    // With standard input closed, the next file opened would take its number and be read for
    // commands; /dev/null in its place simply ends them.
    if (::fcntl(STDIN_FILENO, F_GETFD) < 0) {
        ::open("/dev/null", O_RDONLY);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vqsim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated VQ drive answering Modbus on a new pseudo-terminal (its path is printed "
                       "first), on a serial device, or over TCP on 127.0.0.1 (\"tcp <port>\" is printed "
                       "first)."));
    parser.addHelpOption();
    const QCommandLineOption seriesOption(QStringLiteral("series"),
                                          QStringLiteral("Series code: 01, 02 or 03."),
                                          QStringLiteral("code"), QStringLiteral("02"));
    const QCommandLineOption modelOption(QStringLiteral("model"), QStringLiteral("Model code, two digits."),
                                         QStringLiteral("code"), QStringLiteral("05"));
    const QCommandLineOption revOption(QStringLiteral("rev"),
                                       QStringLiteral("Firmware revision, three digits."),
                                       QStringLiteral("rev"), QStringLiteral("107"));
    const QCommandLineOption nodeOption(QStringLiteral("node"), QStringLiteral("Node address, 1 to 247."),
                                        QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption modeOption(QStringLiteral("mode"), QStringLiteral("rtu or ascii."),
                                        QStringLiteral("mode"), QStringLiteral("rtu"));
    const QCommandLineOption deviceOption(QStringLiteral("device"),
                                          QStringLiteral("Serial device to answer on instead of a new "
                                                         "pseudo-terminal."),
                                          QStringLiteral("path"));
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("Line settings for --device, and the pace of --wire-timing (default 19200,N,8,2)."),
        QStringLiteral("text"), QStringLiteral("19200,N,8,2"));
    const QCommandLineOption wireTimingOption(
        QStringLiteral("wire-timing"),
        QStringLiteral("Answer at the pace of the line in --settings even where bytes cross at once (a "
                       "pseudo-terminal, TCP): a reply's last byte comes the request's and the reply's "
                       "bytes times the character time, plus the turnaround, after the request was sent. "
                       "Not with --device, whose line has its own pace."));
    const QCommandLineOption turnaroundOption(
        QStringLiteral("turnaround"),
        QStringLiteral("With --wire-timing, the drive's pause between the end of a request and the start of "
                       "its reply, in milliseconds (fractions allowed, 0 to 1000; default 1)."),
        QStringLiteral("ms"), QStringLiteral("1"));
    const QCommandLineOption driveOption(
        QStringLiteral("drive"),
        QStringLiteral("A drive on the line at its own node, e.g. 3:01:06:109 for node 3, series 01, model "
                       "06, revision 109 (repeatable: several drives on one line; not with --series, "
                       "--model, --rev or --node). Fault commands take \"node <n>\" before them for one "
                       "drive."),
        QStringLiteral("node:series:model:rev"));
    const QCommandLineOption tcpOption(
        QStringLiteral("tcp"),
        QStringLiteral("Answer the same frames over TCP on 127.0.0.1 at this port instead of a "
                       "pseudo-terminal (0: a free port); one master at a time."),
        QStringLiteral("port"));
    const QCommandLineOption catalogueOption(QStringLiteral("catalogue"),
                                             QStringLiteral("The catalogue VQ.vqd."), QStringLiteral("path"));
    const QCommandLineOption linkOption(
        QStringLiteral("link"), QStringLiteral("Also make this symbolic link to the pseudo-terminal."),
        QStringLiteral("path"));
    const QCommandLineOption setOption(
        QStringLiteral("set"),
        QStringLiteral("Start with a parameter at a value, e.g. P3.00=3 (repeatable)."),
        QStringLiteral("Pg.nn=value"));
    const QCommandLineOption serialControlOption(
        QStringLiteral("serial-control"),
        QStringLiteral("Start with run, stop, direction and frequency taken from the serial port "
                       "(P3.00=3, P4.00=5)."));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Write every request and reply to stderr."));
    const QCommandLineOption stampsOption(
        QStringLiteral("stamps"),
        QStringLiteral("With --verbose, start each line with the time of the reply in milliseconds since the "
                       "epoch, so a trace can be laid beside a master's own time stamps."));
    const QCommandLineOption faultOption(
        QStringLiteral("fault"),
        QStringLiteral("Start with a line fault, e.g. \"late 500\" or \"node 3 silent on\" (repeatable; "
                       "the same commands as on standard input)."),
        QStringLiteral("command"));
    parser.addOptions({seriesOption, modelOption, revOption, nodeOption, modeOption, deviceOption,
                       settingsOption, tcpOption, catalogueOption, linkOption, setOption, serialControlOption,
                       verboseOption, stampsOption, faultOption, wireTimingOption, turnaroundOption,
                       driveOption});
    parser.process(app);

    bool ok = false;
    std::vector<DriveChoice> choices;
    // isSet is true only for options given on the command line, so the defaults of --series,
    // --model, --rev and --node never clash with --drive.
    if (parser.isSet(driveOption)) {
        if (parser.isSet(seriesOption) || parser.isSet(modelOption) || parser.isSet(revOption) ||
            parser.isSet(nodeOption)) {
            fail(QStringLiteral("--drive goes with none of --series, --model, --rev and --node"));
        }
        for (const QString& text : parser.values(driveOption)) {
            const DriveChoice choice = parseDriveChoice(text);
            // Two --drive options at the same node are refused, since SlaveLink would have two
            // stations answering one address.
            for (const DriveChoice& earlier : choices) {
                if (earlier.node == choice.node) {
                    fail(QStringLiteral("two drives at node %1").arg(choice.node));
                }
            }
            choices.push_back(choice);
        }
    } else {
        // Without --drive there is one drive built from the single-drive options; with none given
        // that is node 1, series 02, model 05, revision 107.
        const int node = parser.value(nodeOption).toInt(&ok);
        if (!ok || node < 1 || node > 247) {
            fail(QStringLiteral("--node must be 1 to 247"));
        }
        choices.push_back(
            {node, parser.value(seriesOption), parser.value(modelOption), parser.value(revOption)});
    }
    // Lowercased first, so "RTU" and "Ascii" are accepted.
    const QString modeText = parser.value(modeOption).toLower();
    if (modeText != QLatin1String("rtu") && modeText != QLatin1String("ascii")) {
        fail(QStringLiteral("--mode must be rtu or ascii"));
    }
    const velmont::modbus::Mode mode =
        modeText == QLatin1String("rtu") ? velmont::modbus::Mode::Rtu : velmont::modbus::Mode::Ascii;
    // -1 means no TCP; 0 is a valid choice that lets the system pick the port.
    int tcpPort = -1;
    if (parser.isSet(tcpOption)) {
        tcpPort = parser.value(tcpOption).toInt(&ok);
        if (!ok || tcpPort < 0 || tcpPort > 65535) {
            fail(QStringLiteral("--tcp takes a port, 0 to 65535"));
        }
        // A TCP transport has no device path, so a serial device or a symbolic link to one makes
        // no sense with it.
        if (parser.isSet(deviceOption) || parser.isSet(linkOption)) {
            fail(QStringLiteral("--tcp goes with neither --device nor --link"));
        }
    }
    const bool wireTiming = parser.isSet(wireTimingOption);
    // Read only where they matter, as before wire timing came.
    const std::optional<velmont::link::LineSettings> settings =
        velmont::link::parseLineSettings(parser.value(settingsOption));
    // The settings are dereferenced later only for --device and --wire-timing, both covered here,
    // so a bad --settings text is harmless otherwise.
    if (!settings && (wireTiming || parser.isSet(deviceOption))) {
        fail(QStringLiteral("--settings must look like 19200,N,8,2"));
    }
    if (wireTiming && parser.isSet(deviceOption)) {
        fail(QStringLiteral("--wire-timing does not go with --device: a real line keeps its own pace"));
    }
    if (parser.isSet(turnaroundOption) && !wireTiming) {
        fail(QStringLiteral("--turnaround goes with --wire-timing"));
    }
    // Parsed even without --wire-timing, where the default "1" always passes; the negated
    // comparison also rejects NaN, for which both comparisons are false.
    const double turnaroundMs = parser.value(turnaroundOption).toDouble(&ok);
    if (!ok || !(turnaroundMs >= 0.0 && turnaroundMs <= 1000.0)) {
        fail(QStringLiteral("--turnaround takes milliseconds, 0 to 1000"));
    }
    const QString catalogue =
        parser.isSet(catalogueOption) ? parser.value(catalogueOption) : defaultCatalogue();
    QList<vqsim::TargetedCommand> startFaults;
    for (const QString& text : parser.values(faultOption)) {
        QString reason;
        const std::optional<vqsim::TargetedCommand> command = vqsim::parseTargetedCommand(text, &reason);
        if (!command) {
            fail(QStringLiteral("--fault \"%1\": %2").arg(text, reason));
        }
        // A command at node 0 passes without a drive check; any other node must be one of the
        // chosen drives, e.g. "node 3 silent on" needs a drive at node 3.
        const bool served = command->node == 0 || std::any_of(choices.cbegin(), choices.cend(),
                                                              [&command](const DriveChoice& choice) {
                                                                  return choice.node == command->node;
                                                              });
        if (!served) {
            fail(QStringLiteral("--fault \"%1\": no drive answers at node %2").arg(text).arg(command->node));
        }
        startFaults << *command;
    }

    // Each drive lives on the heap behind a unique_ptr, so the pointers stored in stations stay
    // valid while the vector grows and moves its elements.
    std::vector<std::unique_ptr<vqsim::SimDrive>> drives;
    QList<vqsim::SlaveLink::Station> stations;
    for (const DriveChoice& choice : choices) {
        try {
            // A catalogue without the requested series, model or revision surfaces as
            // velmont::Failure and ends the program with its description.
            drives.push_back(std::make_unique<vqsim::SimDrive>(
                vqsim::loadDriveModel(catalogue, choice.series, choice.model, choice.rev)));
        } catch (const velmont::Failure& failure) {
            fail(failure.description);
        }
        vqsim::SimDrive& drive = *drives.back();
        // The serial-control presets go first so that a --set of P3.00 or P4.00 given on the
        // command line overrides them; every --set applies to every drive.
        if (parser.isSet(serialControlOption)) {
            applyPreset(drive, QStringLiteral("P3.00=3"));
            applyPreset(drive, QStringLiteral("P4.00=5"));
        }
        for (const QString& preset : parser.values(setOption)) {
            applyPreset(drive, preset);
        }
        stations << vqsim::SlaveLink::Station{choice.node, &drive};
    }

    std::unique_ptr<velmont::link::SerialTransport> transport;
    QString device;
    QString reason;
    // Priority is --device, then --tcp, then a new pseudo-terminal; the TCP and pseudo-terminal
    // transports are opened with empty device and settings.
    if (parser.isSet(deviceOption)) {
        device = parser.value(deviceOption);
        transport = std::make_unique<velmont::link::QtSerialTransport>();
        if (!transport->open(device, *settings, &reason)) {
            fail(QStringLiteral("cannot open %1: %2").arg(device, reason));
        }
    } else if (tcpPort >= 0) {
        auto tcp = std::make_unique<vqsim::TcpTransport>(static_cast<quint16>(tcpPort));
        if (!tcp->open({}, {}, &reason)) {
            fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(tcpPort).arg(reason));
        }
        // Built from the port actually bound after listening, so with --tcp 0 it shows the port
        // the system chose.
        device = QStringLiteral("tcp %1").arg(tcp->port());
        transport = std::move(tcp);
    } else {
        auto pty = std::make_unique<vqsim::PtyTransport>();
        if (!pty->open({}, {}, &reason)) {
            fail(QStringLiteral("cannot make a pseudo-terminal: %1").arg(reason));
        }
        device = pty->slavePath();
        transport = std::move(pty);
    }
    const QString link = parser.value(linkOption);
    if (!link.isEmpty()) {
        // Any file already at the link path is removed first so the link can point at this run's
        // pseudo-terminal; it is removed again on exit.
        QFile::remove(link);
        if (!QFile::link(device, link)) {
            fail(QStringLiteral("cannot make the link %1").arg(link));
        }
    }

    // The start faults are applied before the event loop runs, so no request is ever served
    // without them.
    vqsim::SlaveLink slave(*transport, stations, mode);
    for (const vqsim::TargetedCommand& command : startFaults) {
        slave.apply(command);
    }
    if (wireTiming) {
        // Seconds per character are bits per character over baud; if bitsPerCharacter gives 11 at
        // 19200 baud, that is about 572.9 µs, passed as 572917 ns, and the default turnaround of 1
        // ms becomes 1000000 ns.
        const double character = settings->bitsPerCharacter() / static_cast<double>(settings->baud);
        slave.setWireTiming(std::chrono::nanoseconds(std::llround(character * 1e9)),
                            std::chrono::nanoseconds(std::llround(turnaroundMs * 1e6)));
    }
    // --stamps has an effect only here, together with --verbose.
    if (parser.isSet(verboseOption)) {
        const bool stamps = parser.isSet(stampsOption);
        QObject::connect(&slave, &vqsim::SlaveLink::served, &app,
                         [stamps](const QByteArray& request, const QByteArray& reply) {
                             QTextStream err(stderr);
                             if (stamps) {
                                 err << QDateTime::currentMSecsSinceEpoch() << ' ';
                             }
                             // Bytes in hex separated by spaces; a request the drive left
                             // unanswered shows "(no reply)" after the arrow.
                             err << request.toHex(' ') << " -> "
                                 << (reply.isEmpty() ? "(no reply)" : reply.toHex(' ')) << '\n';
                         });
    }

    // The first line of output is the device a master opens, or "tcp <port>"; tests and scripts
    // read it.
    std::printf("%s\n", qPrintable(device));
    // Flushed at once because stdout to a pipe is block-buffered and the reader waits for this
    // first line.
    std::fflush(stdout);
    // Run in the background of a terminal, a read of it would stop the whole drive; refused
    // instead, it only ends the commands.
    std::signal(SIGTTIN, SIG_IGN);
    // Started after the device line, so command answers never come before it on stdout.
    listenForCommands(&app, slave);
    // The description of each drive goes to stderr, keeping stdout to the device line and the
    // command answers.
    for (const vqsim::SlaveLink::Station& station : std::as_const(stations)) {
        const vqsim::DriveModel& model = station.drive->model();
        QTextStream(stderr) << "vqsim: VQ series " << model.series << ", model " << model.model
                            << ", revision " << model.rev << ", node " << station.node << ", "
                            << modeText.toUpper() << '\n';
    }
    if (wireTiming) {
        QTextStream(stderr) << "vqsim: wire timing of " << velmont::link::formatLineSettings(*settings)
                            << ", turnaround " << turnaroundMs << " ms\n";
    }

    // The handlers only set stopRequested; the timer below turns that into a clean quit so the
    // transport is closed and the link removed.
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    // Every 50 ms tick either quits on a pending signal, so a stop takes effect within about one
    // tick, or advances each drive by the time since the previous tick.
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        if (stopRequested != 0) {
            QCoreApplication::quit();
            return;
        }
        // restart returns the milliseconds since the last restart and starts counting again, so a
        // late tick of 80 ms advances every drive by 0.08 s and no time is lost or counted twice.
        const double seconds = static_cast<double>(clock.restart()) / 1000.0;
        for (const std::unique_ptr<vqsim::SimDrive>& drive : drives) {
            drive->advance(seconds);
        }
    });
    tick.start(50);
    // Returns after quit; the transport is then closed before the link to it is removed.
    const int status = QCoreApplication::exec();
    transport->close();
    if (!link.isEmpty()) {
        QFile::remove(link);
    }
    return status;
}
