/*
 * Implements the command-line front end. run picks a sub-command from the first argument, builds a
 * QCommandLineParser holding only that command's options, parses the rest and dispatches to a cmd
 * function. Each command gets a Session from makeSession and drives the same routines the windows
 * use (mnuUpload_Click, mnuDownload_Click, LogicCheck), with a CliPrompter that answers and
 * records their message boxes. It then reads which titles were shown to choose an exit code. Every
 * command ends in finish, which reports and logs failures and prints the JSON, and a UsageError
 * thrown anywhere below run becomes ExitUsage.
 */
#include "cli/CliCommands.h"

#include "app/DataFolder.h"
#include "app/Prompter.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliSession.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "link/DriveLink.h"
#include "link/DriveValues.h"
#include "link/ModbusControl.h"
#include "link/UploadDownload.h"
#include "reports/Compare.h"
#include "reports/ConfigReport.h"
#include "rules/LogicCheck.h"
#include "rules/Numbers.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <functional>
#include <map>

namespace velmont::cli {

namespace {

// Joined with the command name to form the parser's first argument, so help and parse errors read
// "velmont-cli upload" and so on.
const QString kProgram = QStringLiteral("velmont-cli");

// The sub-commands, with the line --help shows for each.
struct CommandInfo {
    const char* name;
    const char* summary;
};
// The order here is the order the overview lists. run also checks names against this table, and
// its dispatch falls through to cmdReport for any listed name it does not match, so a new command
// needs an entry here and its own branch there.
constexpr CommandInfo kCommands[] = {
    {"ports", "list the serial devices and the port table's \"Com n\" names"},
    {"scan", "find every drive on a line"},
    {"upload", "read one drive into a configuration file"},
    {"download", "write a configuration file into one drive, with its checks and the verification"},
    {"verify", "compare a drive with a configuration file"},
    {"diff", "compare two configuration files, or one with the catalogue defaults"},
    {"backup", "upload every drive found on a line into a folder"},
    {"report", "write the configuration report of a file to standard output"},
};

// The numbers are written into the text, not taken from the Exit constants, so the two are kept in
// step by hand; both the overview and every command's help show it.
QString exitCodesText() {
    return QStringLiteral(
        "Exit codes: 0 all good; 1 differences found; 2 wrong command line; 3 port or drive not "
        "reachable (link failure); 4 refused by a check (file, drive type, running drive, values); "
        "5 backup saved some drives, not all; 6 program failure (see the error log).");
}

// Options every command has.
struct CommonOptions {
    QCommandLineOption json{QStringLiteral("json"), QStringLiteral("Print the result as one JSON object.")};
    // Passed to chooseDataFolder in makeSession; when it is not given, that function chooses
    // between the program folder and the user folder.
    QCommandLineOption data{
        QStringLiteral("data"),
        QStringLiteral("Folder holding Data/VQ.vqd and the error log (default: the program "
                       "folder, or ~/.local/share/velmont when that cannot be written)."),
        QStringLiteral("folder")};
    QCommandLineOption verbose{QStringLiteral("verbose"),
                               QStringLiteral("Also print the status list's lines on standard error.")};
};

// Options of the commands that talk to a drive.
struct LineOptionSet {
    // lineOptions refuses --port given together with --opc-device, and requires one of the two
    // when the command needs a line.
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("\"Com n\" of the port table, its number, or a device path."),
                            QStringLiteral("port")};
    // numberOption accepts 300 to 921600, both ends included.
    QCommandLineOption baud{QStringLiteral("baud"), QStringLiteral("Baud rate (default 19200)."),
                            QStringLiteral("baud"), QStringLiteral("19200")};
    // The list of names is built when the option set is constructed, so the help shows whatever
    // protocolNames returns.
    QCommandLineOption protocol{QStringLiteral("protocol"),
                                QStringLiteral("One of ") + protocolNames().join(QStringLiteral(", ")) +
                                    QStringLiteral(" (default rtu-8n2)."),
                                QStringLiteral("protocol"), QStringLiteral("rtu-8n2")};
    // Checked by numberOption against 1 to 247.
    QCommandLineOption node{QStringLiteral("node"), QStringLiteral("Node address, 1 to 247 (default 1)."),
                            QStringLiteral("node"), QStringLiteral("1")};
    // Checked by numberOption against 1 to 30000; scan and backup use --scan-timeout for their
    // first reads instead.
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("Reply time-out of each request in ms (default 3000)."),
                               QStringLiteral("ms"), QStringLiteral("3000")};
    // lineOptions copies the flag, and quickTransfer reads it to decide whether the session leaves
    // out its display pauses.
    QCommandLineOption fast{QStringLiteral("fast"),
                            QStringLiteral("Fast transfers: block reads and writes of up to 20 registers, "
                                           "no pacing (serial line only).")};
    // Added to the parser only for upload, download and verify; for scan and backup the parser
    // rejects it as unknown.
    QCommandLineOption opcServer{QStringLiteral("opc-server"),
                                 QStringLiteral("With --opc-device: the OPC server of the catalogue's list "
                                                "(default: its first)."),
                                 QStringLiteral("name")};
    QCommandLineOption opcDevice{QStringLiteral("opc-device"),
                                 QStringLiteral("Reach the drive through the OPC server's device, e.g. "
                                                "Channel1.Device1, instead of a serial port."),
                                 QStringLiteral("device")};
};

// Options of the commands that search a line.
struct ScanOptionSet {
    // Parsed in scanLine by parseNumberList with the bounds 1 and 247; a list it cannot parse is a
    // UsageError.
    QCommandLineOption nodes{QStringLiteral("nodes"),
                             QStringLiteral("Node addresses to try, as 1-247 or 1,3,5-8 (default 1-247)."),
                             QStringLiteral("list"), QStringLiteral("1-247")};
    // When not set, scanLine tries only the single --baud value.
    QCommandLineOption bauds{QStringLiteral("bauds"),
                             QStringLiteral("Baud rates to try, as 19200 or 9600,19200 (default: --baud)."),
                             QStringLiteral("list")};
    // Names are lower-cased and trimmed before lookup, and empty items between commas are skipped.
    QCommandLineOption protocols{QStringLiteral("protocols"),
                                 QStringLiteral("Protocols to try, comma separated (default: --protocol)."),
                                 QStringLiteral("list")};
    // Given to proveDrive for each node tried, in place of --timeout.
    QCommandLineOption scanTimeout{
        QStringLiteral("scan-timeout"),
        QStringLiteral("Time-out of a node's first reads (proving, identity, status) in ms "
                       "(default 200)."),
        QStringLiteral("ms"), QStringLiteral("200")};
};

// What a command's run has: the parsed line, the output and the session once one is needed.
struct Run {
    // References only: the parser, output and options live in run's frame, which outlasts every
    // command call.
    QCommandLineParser& parser;
    Output& out;
    CommonOptions& common;
};

// Thrown for a wrong command line from any depth below run, which catches it, prints the message
// and returns ExitUsage.
struct UsageError {
    QString message;
};

// Reads an integer option and throws when the text does not parse or lies outside low to high,
// both ends included. For example, --node 0 with 1 to 247 gives "--node takes 1 to 247, not "0"".
int numberOption(const QCommandLineParser& parser, const QCommandLineOption& option, int low, int high) {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < low || value > high) {
        throw UsageError{QStringLiteral("--") + option.names().constFirst() + QStringLiteral(" takes ") +
                         QString::number(low) + QStringLiteral(" to ") + QString::number(high) +
                         QStringLiteral(", not \"") + parser.value(option) + QStringLiteral("\"")};
    }
    return value;
}

// Builds and checks the line settings in this order: port and OPC device, then baud, protocol,
// node and time-out; the first bad value throws. The protocol is lower-cased before lookup, so
// "RTU-8N2" is accepted. Every command in this file calls it with portRequired true.
LineOptions lineOptions(const QCommandLineParser& parser, const LineOptionSet& set, bool portRequired) {
    LineOptions options;
    options.port = parser.value(set.port);
    options.opcServer = parser.value(set.opcServer);
    options.opcDevice = parser.value(set.opcDevice);
    if (!options.opcDevice.isEmpty() && !options.port.isEmpty()) {
        throw UsageError{QStringLiteral("give --port or --opc-device, not both")};
    }
    if (portRequired && options.port.isEmpty() && options.opcDevice.isEmpty()) {
        throw UsageError{QStringLiteral("--port is required")};
    }
    options.baud = numberOption(parser, set.baud, 300, 921600);
    options.protocol = parser.value(set.protocol).toLower();
    if (protocolNamed(options.protocol) == nullptr) {
        throw UsageError{QStringLiteral("--protocol takes one of ") +
                         protocolNames().join(QStringLiteral(", "))};
    }
    options.node = numberOption(parser, set.node, 1, 247);
    options.timeoutMs = numberOption(parser, set.timeout, 1, 30000);
    options.fast = parser.isSet(set.fast);
    return options;
}

// The OPC pair is added only when opc is true. For scan and backup the parser therefore refuses
// --opc-device, and lineOptions sees it empty.
void addLineOptions(QCommandLineParser& parser, const LineOptionSet& set, bool opc) {
    parser.addOptions({set.port, set.baud, set.protocol, set.node, set.timeout, set.fast});
    if (opc) {
        parser.addOptions({set.opcServer, set.opcDevice});
    }
}

// Fast transfers leave out the pauses that only show progress; the OPC route keeps every pause, as
// its items need their time to settle.
bool quickTransfer(const LineOptions& options) {
    return options.fast && options.opcDevice.isEmpty();
}

// Appends .vqc unless the path already ends with it in any case: "pump" becomes "pump.vqc" and
// "PUMP.VQC" stays as it is.
QString configPathWithExtension(const QString& path) {
    return path.endsWith(QLatin1String(".vqc"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".vqc");
}

// Series, model and revision are trimmed; modelName is passed through untouched, and driveLine
// treats an empty one as a drive not in the catalogue.
QJsonObject driveJson(const DriveValues& drive, int node, const QString& modelName) {
    return {{QStringLiteral("node"), node},
            {QStringLiteral("series"), drive.DriveSeries.trimmed()},
            {QStringLiteral("model"), drive.DriveModel.trimmed()},
            {QStringLiteral("revision"), drive.DriveRev.trimmed()},
            {QStringLiteral("modelName"), modelName}};
}

// A trimmed revision of exactly three characters gets a point after its first character, so "107"
// becomes "1.07". Any other length is returned trimmed but otherwise unchanged.
QString revisionText(const QString& rev) {
    const QString r = rev.trimmed();
    return r.size() == 3 ? r.left(1) + QLatin1Char('.') + r.right(2) : r;
}

// Any of these messages shown means the transfer stopped on the link.
bool linkFailureShown(const CliPrompter& prompter) {
    return prompter.shown(QStringLiteral("Error")) || prompter.shown(QStringLiteral("Upload Aborted")) ||
           prompter.shown(QStringLiteral("Communication Error"));
}

// The first of these messages shown, in one line.
std::optional<QString> firstShown(const CliPrompter& prompter, const QStringList& titles) {
    // Walks the prompts in the order they were asked, so the earliest one whose title is in titles
    // wins, whatever its place in the list.
    for (const Prompt& prompt : prompter.asked()) {
        if (titles.contains(prompt.title)) {
            return prompt.title + QStringLiteral(": ") + CliPrompter::oneLine(prompt.text);
        }
    }
    return std::nullopt;
}

// Status list lines to standard error for --verbose; the progress of transfers to the bar.
void followSession(Session& session, bool verbose) {
    // The lambdas capture out by reference; it belongs to run's frame, not to the session.
    Output& out = session.out();
    if (verbose) {
        QObject::connect(&session.ctx().statusList, &StatusList::lineAdded, &session.ctx().statusList,
                         [&out](const QString& line) {
                             out.endProgress();
                             out.note(line);
                         });
    }
    // Connected whether or not --verbose is set, so every transfer drives the progress bar.
    QObject::connect(&session.link(), &DriveLink::transferProgress, &session.link(),
                     [&out](const QString& phase, int done, int total) { out.progress(phase, done, total); });
}

// quick: the pauses that only let a window show progress (building the document, saving, the
// upload's "Preparing To Upload") are left out. Commands that do not talk to a drive, and fast
// transfers, are quick; a paced transfer keeps every pause the windows keep.
std::unique_ptr<Session> makeSession(const Run& run, bool quick) {
    // chooseDataFolder fills reason when it returns an empty folder, and that reason becomes the
    // UsageError text.
    QString reason;
    const QString folder =
        chooseDataFolder(QCoreApplication::applicationDirPath(), run.parser.value(run.common.data),
                         defaultUserDataFolder(), &reason);
    if (folder.isEmpty()) {
        throw UsageError{reason};
    }
    auto session = std::make_unique<Session>(folder, run.out);
    if (quick) {
        session->leaveOutDisplayPauses();
    }
    followSession(*session, run.parser.isSet(run.common.verbose));
    return session;
}

// ---- upload -------------------------------------------------------------------------------

struct UploadResult {
    // A default Outcome counts as success: the callers compare its code with ExitOk, and
    // uploadDrive leaves it untouched on success.
    Outcome outcome;
    // Holds the drive fields from driveJson and, only on success, file and seconds.
    QJsonObject json;
};

// Reads the drive at the options' node into the file, as Drive > Upload does and then Save As.
UploadResult uploadDrive(Session& session, const LineOptions& options, const QString& path) {
    UploadResult result;
    // Made absolute because success is judged by comparing it with the document's ConfigPath after
    // the save.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QElapsedTimer clock;
    clock.start();
    // An empty string means connected. Any other text becomes an ExitLink outcome before a prompt
    // is set or the timer result is used.
    const QString reason = session.connect(options);
    if (!reason.isEmpty()) {
        result.outcome = {ExitLink, reason};
        return result;
    }
    AppContext& ctx = session.ctx();
    const QString modelName = session.connectedModelName();
    result.json = driveJson(ctx.drive, options.node, modelName);
    CliPrompter& prompter = session.prompter();
    // Clears answers and records from an earlier drive, so that backup's loop judges each upload
    // only by its own prompts.
    prompter.clear();
    // Answering Yes to both lets the upload and its verification run without stopping, and the
    // save dialog is answered with the absolute path.
    prompter.answer(QStringLiteral("Verification Required"), PromptAnswer::Yes);
    prompter.answer(QStringLiteral("Upload Status"), PromptAnswer::Yes);
    prompter.setSavePath(absolute);
    // The time before the upload separates a fresh save from a file that was already there, which
    // matters when --force replaces one.
    const QDateTime before = QFileInfo(absolute).lastModified();
    mnuUpload_Click(ctx);
    // Cleared at once so that no later save prompt in this session is answered with this path.
    prompter.setSavePath({});
    session.out().endProgress();
    // Disconnected before the prompts are read, on every path that got past connect.
    session.disconnect();
    const QFileInfo written(absolute);
    // Checked in this order: drive not in the catalogue, then link failure, then the save itself;
    // the first that holds decides the outcome.
    if (prompter.shown(QStringLiteral("Drive not supported"))) {
        result.outcome = {ExitRefused, QStringLiteral("the catalogue has no parameters for the drive at ") +
                                           session.where(options.node) + QStringLiteral(" (series ") +
                                           ctx.drive.DriveSeries + QStringLiteral(", model ") +
                                           ctx.drive.DriveModel + QStringLiteral(", revision ") +
                                           revisionText(ctx.drive.DriveRev) +
                                           QStringLiteral("); nothing saved")};
    } else if (linkFailureShown(prompter)) {
        result.outcome = {ExitLink,
                          QStringLiteral("the drive at ") + session.where(options.node) +
                              QStringLiteral(" stopped answering during the upload; nothing saved")};
    } else if (ctx.document.ConfigPath == absolute && written.exists() && written.lastModified() != before) {
        // Success needs all three of these: the document now points at this file, the file exists,
        // and its time changed. An upload that saved nothing leaves the old time and falls through
        // to ExitProgram.
        result.json.insert(QStringLiteral("file"), absolute);
        result.json.insert(QStringLiteral("seconds"), static_cast<double>(clock.elapsed()) / 1000.0);
    } else {
        result.outcome = {ExitProgram, QStringLiteral("the upload did not save ") + absolute +
                                           QStringLiteral(" (see ") + ctx.errorLogPath() +
                                           QStringLiteral(")")};
    }
    return result;
}

// Ends the progress bar and reports every code other than ExitOk and ExitDifferences as a failure,
// logging it when there is a session. It then adds command, exitCode and any message to json,
// prints it, and returns the code, which run passes on.
int finish(Session* session, Output& out, const QString& command, const Outcome& outcome, QJsonObject json) {
    out.endProgress();
    // Differences are not failures here; download and verify print their own failure line for them
    // before calling.
    if (outcome.code != ExitOk && outcome.code != ExitDifferences) {
        out.failure(outcome.message);
        if (session != nullptr) {
            session->logFailure(command, outcome);
        }
    }
    json.insert(QStringLiteral("command"), command);
    json.insert(QStringLiteral("exitCode"), outcome.code);
    if (!outcome.message.isEmpty()) {
        json.insert(QStringLiteral("message"), outcome.message);
    }
    out.printJson(json);
    return outcome.code;
}

// Checks the arguments, refuses an existing file unless --force is given, then uploads and prints
// a one-line summary on success.
int cmdUpload(Run& run, const LineOptionSet& line, const QCommandLineOption& force) {
    const QStringList args = run.parser.positionalArguments();
    if (args.size() != 1) {
        throw UsageError{QStringLiteral("upload takes one file to write")};
    }
    const LineOptions options = lineOptions(run.parser, line, true);
    const QString path = configPathWithExtension(args.constFirst());
    // The session is made before the existence check so that the refusal goes through finish with
    // a session and is logged.
    auto session = makeSession(run, quickTransfer(options));
    // Checked on the path after .vqc is added, so "upload pump" is refused when pump.vqc exists.
    if (QFileInfo::exists(path) && !run.parser.isSet(force)) {
        return finish(session.get(), run.out, QStringLiteral("upload"),
                      {ExitRefused, path + QStringLiteral(" exists; give --force to replace it")}, {});
    }
    const UploadResult result = uploadDrive(*session, options, path);
    if (result.outcome.code == ExitOk) {
        run.out.line(QStringLiteral("Uploaded node %1 (%2, revision %3) into %4")
                         .arg(options.node)
                         .arg(result.json.value(QStringLiteral("modelName")).toString(),
                              revisionText(session->ctx().drive.DriveRev),
                              result.json.value(QStringLiteral("file")).toString()));
    }
    return finish(session.get(), run.out, QStringLiteral("upload"), result.outcome, result.json);
}

// ---- download ------------------------------------------------------------------------------

// Prints each parameter in which the drive and the file differ, and gives them for the JSON.
QJsonArray reportDifferences(Output& out, const QList<ParameterDifference>& differences) {
    // A drive value that could not be read arrives empty; it becomes JSON null and "(could not be
    // read)" in the printed line.
    QJsonArray array;
    for (const ParameterDifference& d : differences) {
        array.append(
            QJsonObject{{QStringLiteral("parameter"), d.code},
                        {QStringLiteral("file"), d.configured.trimmed()},
                        {QStringLiteral("drive"), d.drive.isEmpty() ? QJsonValue() : QJsonValue(d.drive)}});
        out.line(d.code + QStringLiteral("  file ") + d.configured.trimmed() + QStringLiteral("  drive ") +
                 (d.drive.isEmpty() ? QStringLiteral("(could not be read)") : d.drive));
    }
    return array;
}

// download and verify: the file opened and checked first, then the drive reached. Null, with the
// exit code in early, when either failed (the failure told and logged).
struct FileAndDrive {
    std::unique_ptr<Session> session;
    LineOptions options;
    QJsonObject json;
    // Anything other than ExitOk means the file or the connection failed and finish has already
    // run, so the caller returns this code as it is.
    int early = ExitOk;
};

// The file is opened and checked before the line is touched, so a bad file is refused without
// reaching any drive.
FileAndDrive openFileThenDrive(Run& run, const LineOptionSet& line, const QString& command) {
    const QStringList args = run.parser.positionalArguments();
    if (args.size() != 1) {
        throw UsageError{command + QStringLiteral(" takes one configuration file")};
    }
    FileAndDrive job;
    job.options = lineOptions(run.parser, line, true);
    job.session = makeSession(run, quickTransfer(job.options));
    const Outcome opened = job.session->openConfiguration(args.constFirst());
    if (opened.code != ExitOk) {
        job.early = finish(job.session.get(), run.out, command, opened, {});
        return job;
    }
    const QString reason = job.session->connect(job.options);
    if (!reason.isEmpty()) {
        job.early = finish(job.session.get(), run.out, command, {ExitLink, reason}, {});
        return job;
    }
    AppContext& ctx = job.session->ctx();
    job.json = driveJson(ctx.drive, job.options.node, job.session->connectedModelName());
    job.json.insert(QStringLiteral("file"), ctx.document.ConfigPath);
    return job;
}

int cmdDownload(Run& run, const LineOptionSet& line) {
    const QString command = QStringLiteral("download");
    FileAndDrive job = openFileThenDrive(run, line, command);
    if (job.early != ExitOk) {
        return job.early;
    }
    Session* session = job.session.get();
    const LineOptions& options = job.options;
    QJsonObject& json = job.json;
    AppContext& ctx = session->ctx();
    CliPrompter& prompter = session->prompter();
    // Clearing comes first so that only prompts asked by this download decide the outcome below.
    prompter.clear();
    // Confirm Download is answered Yes so the write goes ahead. The differences prompt is answered
    // No, and its being shown is read afterwards as the drive differing from the file.
    prompter.answer(QStringLiteral("Confirm Download"), PromptAnswer::Yes);
    prompter.answer(QStringLiteral("Discrepencies Found"), PromptAnswer::No);
    QList<ParameterDifference> differences;
    TransferHooks hooks;
    // mnuDownload_Click fills this list through the pointer during its verification; it is printed
    // only in the differences case below.
    hooks.verificationDifferences = &differences;
    QElapsedTimer clock;
    clock.start();
    mnuDownload_Click(ctx, hooks);
    run.out.endProgress();
    session->disconnect();
    json.insert(QStringLiteral("seconds"), static_cast<double>(clock.elapsed()) / 1000.0);
    Outcome outcome;
    // The refusal titles are checked first, and the earliest of them asked is reported with the
    // note that nothing was written.
    if (const std::optional<QString> refusal = firstShown(
            prompter, {QStringLiteral("Missing Configuration"), QStringLiteral("Drive Mismatch"),
                       QStringLiteral("Drive Is Running!"), QStringLiteral("Value Out Of Range")})) {
        outcome = {ExitRefused, *refusal + QStringLiteral(" (nothing was written)")};
    } else if (linkFailureShown(prompter)) {
        outcome = {ExitLink, QStringLiteral("the drive at ") + session->where(options.node) +
                                 QStringLiteral(" stopped answering during the download")};
    } else if (prompter.shown(QStringLiteral("Discrepencies Found"))) {
        json.insert(QStringLiteral("differences"), reportDifferences(run.out, differences));
        outcome = {ExitDifferences, QStringLiteral("the drive differs from the file after the download")};
        run.out.failure(outcome.message);
    } else if (prompter.shown(QStringLiteral("Download Status"))) {
        run.out.line(QStringLiteral("Downloaded and verified ") + ctx.document.ConfigPath +
                     QStringLiteral(" into node ") + QString::number(options.node));
    } else {
        // None of the expected titles was shown, so the message points to the error log for the
        // cause.
        outcome = {ExitProgram, QStringLiteral("the download did not finish (see ") + ctx.errorLogPath() +
                                    QStringLiteral(")")};
    }
    return finish(session, run.out, command, outcome, json);
}

// ---- verify --------------------------------------------------------------------------------

int cmdVerify(Run& run, const LineOptionSet& line) {
    const QString command = QStringLiteral("verify");
    FileAndDrive job = openFileThenDrive(run, line, command);
    if (job.early != ExitOk) {
        return job.early;
    }
    Session* session = job.session.get();
    const LineOptions& options = job.options;
    QJsonObject& json = job.json;
    AppContext& ctx = session->ctx();
    // Model and revision are compared before any parameter is read, so a file for another drive
    // gives ExitRefused without a verification pass.
    if (!driveMatchesConfiguration(ctx.drive, ctx.document)) {
        session->disconnect();
        return finish(session, run.out, command,
                      {ExitRefused, QStringLiteral("the drive at ") + session->where(options.node) +
                                        QStringLiteral(" is ") + session->connectedModelName() +
                                        QStringLiteral(" revision ") + revisionText(ctx.drive.DriveRev) +
                                        QStringLiteral(", the file is for ") +
                                        ctx.document.field(942).listText.mid(3) +
                                        QStringLiteral(" revision ") + revisionText(ctx.document.CurrentRev)},
                      json);
    }
    // Drops prompts recorded while opening the file; LogicCheck then runs with no preset answers.
    session->prompter().clear();
    QList<ParameterDifference> differences;
    // LogicCheck reads the drive and fills differences, and its result alone chooses between link
    // failure, match and differences.
    const Verification verified = LogicCheck(ctx, &differences);
    run.out.endProgress();
    session->disconnect();
    if (verified == Verification::LinkFailed) {
        return finish(session, run.out, command,
                      {ExitLink, QStringLiteral("the drive at ") + session->where(options.node) +
                                     QStringLiteral(" stopped answering during the verification")},
                      json);
    }
    // Added even when empty, so a match prints "differences": [] in the JSON.
    json.insert(QStringLiteral("differences"), reportDifferences(run.out, differences));
    if (verified == Verification::Matches) {
        run.out.line(QStringLiteral("The drive matches ") + ctx.document.ConfigPath);
        return finish(session, run.out, command, {}, json);
    }
    // For example, three differing parameters give "3 parameter(s) differ between the drive and
    // the file" with ExitDifferences.
    Outcome outcome{ExitDifferences,
                    QString::number(differences.size()) +
                        QStringLiteral(" parameter(s) differ between the drive and the file")};
    run.out.failure(outcome.message);
    return finish(session, run.out, command, outcome, json);
}

// ---- diff ----------------------------------------------------------------------------------

// A configuration as its file gives it: the entry of each slot the model uses, and its type.
struct Snapshot {
    QString path;
    QString type; // "VQ2-05 revision 1.07"
    std::map<int, QString> entries;
};

// Keeps only the slots the document has and marks as used by a text or list entry, each one
// trimmed, so unused slots never show as differences.
Snapshot snapshotOf(const ConfigDocument& doc) {
    Snapshot snapshot;
    snapshot.path = doc.ConfigPath;
    // With no list for the field the name part is empty: CurrentRev "107" then gives " revision
    // 1.07".
    snapshot.type = (doc.hasList(942) ? doc.field(942).listText.mid(3) : QString()) +
                    QStringLiteral(" revision ") + revisionText(doc.CurrentRev);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto i = static_cast<size_t>(slot);
        if (doc.hasField(slot) && (doc.textSlotUsed.at(i) || doc.comboSlotUsed.at(i))) {
            snapshot.entries[slot] = doc.text(slot).trimmed();
        }
    }
    return snapshot;
}

// With --defaults it compares one file with its catalogue defaults. Otherwise it opens two files
// into the same document one after the other and compares their snapshots slot by slot.
int cmdDiff(Run& run, const QCommandLineOption& defaults) {
    const QStringList args = run.parser.positionalArguments();
    const bool againstDefaults = run.parser.isSet(defaults);
    if (args.size() != (againstDefaults ? 1 : 2)) {
        throw UsageError{QStringLiteral("diff takes two configuration files, or one with --defaults")};
    }
    // Quick, as no drive is reached and no pause is needed.
    auto session = makeSession(run, true);
    const QString command = QStringLiteral("diff");
    const Outcome first = session->openConfiguration(args[0]);
    if (first.code != ExitOk) {
        return finish(session.get(), run.out, command, first, {});
    }
    ConfigDocument& doc = session->ctx().document;
    QJsonArray array;
    QJsonObject json;
    if (againstDefaults) {
        json.insert(QStringLiteral("file"), doc.ConfigPath);
        for (int slot = 0; slot < kSlotCount; ++slot) {
            // differenceFromDefault gives the line to print, or nothing when the slot matches its
            // default.
            if (const std::optional<QString> line = differenceFromDefault(doc, slot)) {
                run.out.line(*line);
                array.append(QJsonObject{{QStringLiteral("parameter"), displayCode(slot)},
                                         {QStringLiteral("value"), doc.text(slot).trimmed()},
                                         {QStringLiteral("default"),
                                          defaultEntryText(doc.defaultValue.at(static_cast<size_t>(slot)))}});
            }
        }
    } else {
        // Taken before the second file is opened, because openConfiguration loads into the same
        // ctx().document and replaces the first file.
        const Snapshot a = snapshotOf(doc);
        const Outcome second = session->openConfiguration(args[1]);
        if (second.code != ExitOk) {
            return finish(session.get(), run.out, command, second, {});
        }
        const Snapshot b = snapshotOf(doc);
        json.insert(QStringLiteral("files"), QJsonArray{a.path, b.path});
        if (a.type != b.type) {
            run.out.line(QStringLiteral("Drive type: ") + a.type + QStringLiteral(" | ") + b.type);
            json.insert(QStringLiteral("types"), QJsonArray{a.type, b.type});
        }
        // Merged by slot so that each slot used in either file is visited once, in ascending slot
        // order.
        std::map<int, std::pair<QString, QString>> both;
        for (const auto& [slot, text] : a.entries) {
            both[slot].first = text;
        }
        for (const auto& [slot, text] : b.entries) {
            both[slot].second = text;
        }
        for (const auto& [slot, pair] : both) {
            const bool inA = a.entries.count(slot) > 0;
            const bool inB = b.entries.count(slot) > 0;
            // Two used entries count as equal when leadingNumber gives the same result for both,
            // not only when their texts match.
            if (inA && inB && leadingNumber(pair.first) == leadingNumber(pair.second)) {
                continue;
            }
            // A slot used in only one file shows "(not used)" on the other side, and null in the
            // JSON.
            const QString left = inA ? pair.first : QStringLiteral("(not used)");
            const QString right = inB ? pair.second : QStringLiteral("(not used)");
            run.out.line(displayCode(slot) + QStringLiteral("  ") + left + QStringLiteral(" | ") + right);
            array.append(
                QJsonObject{{QStringLiteral("parameter"), displayCode(slot)},
                            {QStringLiteral("first"), inA ? QJsonValue(pair.first) : QJsonValue()},
                            {QStringLiteral("second"), inB ? QJsonValue(pair.second) : QJsonValue()}});
        }
        // A type difference with no slot difference still adds an entry, since an empty array is
        // what leads to ExitOk below.
        if (a.type != b.type && array.isEmpty()) {
            array.append(QJsonObject{{QStringLiteral("parameter"), QStringLiteral("type")}});
        }
    }
    json.insert(QStringLiteral("differences"), array);
    // Differences give ExitDifferences with an empty message, so finish prints no failure line and
    // the JSON has no message field.
    return finish(session.get(), run.out, command,
                  array.isEmpty() ? Outcome{} : Outcome{ExitDifferences, QString()}, json);
}

// ---- report --------------------------------------------------------------------------------

int cmdReport(Run& run) {
    const QStringList args = run.parser.positionalArguments();
    if (args.size() != 1) {
        throw UsageError{QStringLiteral("report takes one configuration file")};
    }
    auto session = makeSession(run, true);
    const Outcome opened = session->openConfiguration(args.constFirst(), true);
    if (opened.code != ExitOk) {
        return finish(session.get(), run.out, QStringLiteral("report"), opened, {});
    }
    AppContext& ctx = session->ctx();
    // Each report line is printed and also returned in the JSON, stamped with the context clock's
    // time.
    const QStringList lines = configReportLines(ctx.document, ctx.clock.stamp());
    for (const QString& text : lines) {
        run.out.line(text);
    }
    return finish(session.get(), run.out, QStringLiteral("report"), {},
                  {{QStringLiteral("file"), ctx.document.ConfigPath},
                   {QStringLiteral("lines"), QJsonArray::fromStringList(lines)}});
}

// ---- ports ---------------------------------------------------------------------------------

int cmdPorts(Run& run) {
    // Lists the serial devices the system reports first, each with its port-table name when the
    // table maps it. Then it lists the table's entries that differ from their default path and
    // were not already listed, checking those on the file system.
    auto session = makeSession(run, true);
    link::PortMap ports = session->ports();
    QJsonArray array;
    QStringList listed;
    // Records each device so the table pass can skip it. A negative position means the device has
    // no table entry, so it gets no name and null in the JSON.
    auto add = [&](int position, const QString& device, bool present, const QString& description) {
        listed.append(device);
        const QString name = position >= 0 ? link::PortMap::portName(position) : QString();
        run.out.line(QStringLiteral("%1  %2  %3%4")
                         .arg(name.leftJustified(8), device.leftJustified(28),
                              present ? QStringLiteral("present") : QStringLiteral("absent "),
                              description.isEmpty() ? QString() : QStringLiteral("  ") + description));
        array.append(QJsonObject{{QStringLiteral("port"), name.isEmpty() ? QJsonValue() : QJsonValue(name)},
                                 {QStringLiteral("device"), device},
                                 {QStringLiteral("present"), present},
                                 {QStringLiteral("description"), description}});
    };
    // Returns the first table position whose device path equals device, or -1 when there is none.
    auto positionOf = [&ports](const QString& device) {
        for (int position = 0; position < link::PortMap::PortCount; ++position) {
            if (ports.devicePath(position) == device) {
                return position;
            }
        }
        return -1;
    };
    const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : available) {
        const QString device = info.systemLocation();
        QStringList words{info.description(), info.manufacturer(), info.serialNumber()};
        // Empty description, maker and serial number are removed so the join has no stray commas.
        words.removeAll(QString());
        add(positionOf(device), device, true, words.join(QStringLiteral(", ")));
    }
    // The installation's own table: its devices, present or not.
    for (int position = 0; position < link::PortMap::PortCount; ++position) {
        const QString device = ports.devicePath(position);
        // Entries left at their default path are skipped, so only mapped ports appear; such a port
        // is present when its path exists.
        if (device != link::PortMap::defaultDevicePath(position) && !listed.contains(device)) {
            add(position, device, QFileInfo::exists(device), QStringLiteral("port table"));
        }
    }
    return finish(session.get(), run.out, QStringLiteral("ports"), {}, {{QStringLiteral("ports"), array}});
}

// ---- scan and backup -----------------------------------------------------------------------

struct Found {
    LineOptions options; // the settings it answered at
    QJsonObject json;
};

// Tries every pair of baud and protocol in turn, opening the line for each pair and proving each
// node address at the scan time-out. A node that answered at one setting is skipped at later ones.
// If the line cannot be opened for a pair, the reason goes to linkReason and the drives found so
// far are returned.
QList<Found> scanLine(Session& session, const QCommandLineParser& parser, const LineOptions& base,
                      const ScanOptionSet& set, QString* linkReason) {
    const std::optional<QList<int>> nodes = parseNumberList(parser.value(set.nodes), 1, 247);
    if (!nodes) {
        throw UsageError{QStringLiteral("--nodes takes a list such as 1-247 or 1,3,5-8")};
    }
    QList<int> bauds{base.baud};
    if (parser.isSet(set.bauds)) {
        const std::optional<QList<int>> given = parseNumberList(parser.value(set.bauds), 300, 921600);
        if (!given) {
            throw UsageError{QStringLiteral("--bauds takes a list such as 9600,19200")};
        }
        bauds = *given;
    }
    QStringList protocols{base.protocol};
    if (parser.isSet(set.protocols)) {
        protocols = parser.value(set.protocols).toLower().split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& name : protocols) {
            if (protocolNamed(name.trimmed()) == nullptr) {
                throw UsageError{QStringLiteral("--protocols takes names from ") +
                                 protocolNames().join(QStringLiteral(", "))};
            }
        }
    }
    const int scanTimeout = numberOption(parser, set.scanTimeout, 1, 30000);
    QList<Found> found;
    QList<int> answered;
    // The count covers every try, skipped nodes included: 247 nodes with two bauds and one
    // protocol give 494 steps.
    const int total = static_cast<int>(nodes->size() * bauds.size() * protocols.size());
    int tried = 0;
    for (const int baud : bauds) {
        for (const QString& protocol : protocols) {
            LineOptions options = base;
            options.baud = baud;
            options.protocol = protocol.trimmed();
            const QString reason = session.openLine(options);
            if (!reason.isEmpty()) {
                *linkReason = reason;
                return found;
            }
            for (const int node : *nodes) {
                // Progress advances before the skip so the bar still reaches total.
                session.out().progress(QStringLiteral("Scanning"), ++tried, total);
                if (answered.contains(node)) {
                    continue; // a node answers at one setting only
                }
                // A non-empty result means the node did not answer. If that also dropped the link,
                // the line is reopened with the same settings before the next node.
                if (!session.proveDrive(node, scanTimeout).isEmpty()) {
                    if (!session.link().linkUp()) {
                        session.openLine(options);
                    }
                    continue;
                }
                // The copy stored in Found carries this node, so a later upload connects at the
                // same baud, protocol and node that answered.
                options.node = node;
                answered.append(node);
                const DriveValues& drive = session.ctx().drive;
                QJsonObject json = driveJson(drive, node, session.connectedModelName());
                json.insert(QStringLiteral("baud"), baud);
                json.insert(QStringLiteral("protocol"), options.protocol);
                found.append({options, json});
            }
            // Closed after each pair so that the next pair opens the line with its own settings.
            session.disconnect();
        }
    }
    session.out().endProgress();
    return found;
}

// Builds one line for a found drive with the node right-aligned in three columns, for example
// "node   7  series ...". A drive with no catalogue name shows "(not in the catalogue)".
QString driveLine(const QJsonObject& json) {
    const QString name = json.value(QStringLiteral("modelName")).toString();
    return QStringLiteral("node %1  series %2  model %3  revision %4  %5  (%6 %7)")
        .arg(json.value(QStringLiteral("node")).toInt(), 3)
        .arg(json.value(QStringLiteral("series")).toString(), json.value(QStringLiteral("model")).toString(),
             revisionText(json.value(QStringLiteral("revision")).toString()),
             name.isEmpty() ? QStringLiteral("(not in the catalogue)") : name)
        .arg(json.value(QStringLiteral("baud")).toInt())
        .arg(json.value(QStringLiteral("protocol")).toString());
}

// Prints every drive found, even when the search stopped early on a link failure.
int cmdScan(Run& run, const LineOptionSet& line, const ScanOptionSet& scan) {
    if (!run.parser.positionalArguments().isEmpty()) {
        throw UsageError{QStringLiteral("scan takes no file")};
    }
    const LineOptions options = lineOptions(run.parser, line, true);
    auto session = makeSession(run, quickTransfer(options));
    QString linkReason;
    const QList<Found> found = scanLine(*session, run.parser, options, scan, &linkReason);
    QJsonArray array;
    for (const Found& drive : found) {
        run.out.line(driveLine(drive.json));
        array.append(drive.json);
    }
    Outcome outcome;
    // A line that could not be opened takes precedence over finding no drive; both end as
    // ExitLink.
    if (!linkReason.isEmpty()) {
        outcome = {ExitLink, linkReason};
    } else if (found.isEmpty()) {
        outcome = {ExitLink, QStringLiteral("no drive answered")};
    }
    return finish(session.get(), run.out, QStringLiteral("scan"), outcome,
                  {{QStringLiteral("drives"), array}});
}

// "node07_VQ22T2P2_2026-12-13.vqc": characters a file name should not have become "-".
QString backupFileName(int node, const QString& modelName, const QDate& date) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    // The catalogue's name begins with the model code: "VQ22T2P2 - 2.2 kW / 3 HP, ...".
    QString model = modelName.section(QStringLiteral(" - "), 0, 0).trimmed();
    // An empty name, as for a drive not in the catalogue, gives "unknown".
    if (model.isEmpty()) {
        model = QStringLiteral("unknown");
    }
    model.replace(unsafe, QStringLiteral("-"));
    // The node is padded to two digits with zeros, so node 7 gives "node07".
    return QStringLiteral("node%1_%2_%3.vqc")
        .arg(node, 2, 10, QLatin1Char('0'))
        .arg(model, date.toString(QStringLiteral("yyyy-MM-dd")));
}

// Makes the folder, scans the line, then uploads each drive found into its own file; one failed
// drive does not stop the others.
int cmdBackup(Run& run, const LineOptionSet& line, const ScanOptionSet& scan) {
    const QStringList args = run.parser.positionalArguments();
    if (args.size() != 1) {
        throw UsageError{QStringLiteral("backup takes one folder")};
    }
    const LineOptions options = lineOptions(run.parser, line, true);
    const QString folder = QDir(args.constFirst()).absolutePath();
    auto session = makeSession(run, quickTransfer(options));
    const QString command = QStringLiteral("backup");
    // The folder is made before the scan, so a folder that cannot be made is refused without
    // searching the line.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        return finish(session.get(), run.out, command,
                      {ExitRefused, QStringLiteral("cannot make the folder ") + folder}, {});
    }
    QElapsedTimer clock;
    clock.start();
    QString linkReason;
    // A link failure during the scan ends the backup with nothing uploaded, even when drives were
    // found before it.
    const QList<Found> found = scanLine(*session, run.parser, options, scan, &linkReason);
    if (!linkReason.isEmpty()) {
        return finish(session.get(), run.out, command, {ExitLink, linkReason}, {});
    }
    const double scanSeconds = static_cast<double>(clock.elapsed()) / 1000.0;
    QJsonArray drives;
    int failed = 0;
    for (const Found& drive : found) {
        // The date is read for each drive, so a backup running past midnight dates its later files
        // with the new day.
        const QString path = QDir(folder).filePath(
            backupFileName(drive.options.node, drive.json.value(QStringLiteral("modelName")).toString(),
                           QDate::currentDate()));
        // Each upload connects again with the settings the drive answered at during the scan.
        const UploadResult result = uploadDrive(*session, drive.options, path);
        QJsonObject json = drive.json;
        // The upload's fields are merged over the scan's, which adds file and seconds on success.
        for (auto it = result.json.constBegin(); it != result.json.constEnd(); ++it) {
            json.insert(it.key(), it.value());
        }
        json.insert(QStringLiteral("exitCode"), result.outcome.code);
        if (result.outcome.code == ExitOk) {
            run.out.line(QStringLiteral("saved   ") + driveLine(drive.json) + QStringLiteral("  ->  ") +
                         path);
        } else {
            ++failed;
            json.insert(QStringLiteral("message"), result.outcome.message);
            run.out.line(QStringLiteral("FAILED  ") + driveLine(drive.json) + QStringLiteral("  ") +
                         result.outcome.message);
            session->logFailure(command, result.outcome);
        }
        drives.append(json);
    }
    const QJsonObject json{{QStringLiteral("folder"), folder},
                           {QStringLiteral("drives"), drives},
                           {QStringLiteral("scanSeconds"), scanSeconds},
                           {QStringLiteral("seconds"), static_cast<double>(clock.elapsed()) / 1000.0}};
    Outcome outcome;
    // Every drive failing counts as ExitLink, some failing as ExitSomeFailed; for example, 2 of 5
    // failing gives "2 of 5 drives could not be saved".
    if (found.isEmpty()) {
        outcome = {ExitLink, QStringLiteral("no drive answered")};
    } else if (failed == static_cast<int>(found.size())) {
        outcome = {ExitLink, QStringLiteral("no drive could be saved")};
    } else if (failed > 0) {
        outcome = {ExitSomeFailed, QString::number(failed) + QStringLiteral(" of ") +
                                       QString::number(found.size()) +
                                       QStringLiteral(" drives could not be saved")};
    }
    return finish(session.get(), run.out, command, outcome, json);
}

QString overviewText() {
    QString text =
        QStringLiteral("Usage: velmont-cli <command> [options]\n\n"
                       "Configuration and backup of VQ drives from the command line.\n\nCommands:\n");
    // Names are padded to ten columns so that the summaries line up.
    for (const CommandInfo& info : kCommands) {
        text += QStringLiteral("  %1 %2\n")
                    .arg(QString::fromLatin1(info.name).leftJustified(10), QString::fromLatin1(info.summary));
    }
    text += QStringLiteral("\n'velmont-cli <command> --help' tells more of each.\n") + exitCodesText() +
            QLatin1Char('\n');
    return text;
}

} // namespace

// Help forms and unknown names are handled before any parser exists. A known command then gets a
// parser holding only its own options, so an option that belongs to another command is a parse
// error.
int run(const QStringList& arguments) {
    const QString command = arguments.value(1);
    if (command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        Output(false).line(overviewText().chopped(1));
        // No command at all prints the overview but returns ExitUsage, while an explicit request
        // for help returns ExitOk.
        return command.isEmpty() ? ExitUsage : ExitOk;
    }
    const auto known =
        std::find_if(std::begin(kCommands), std::end(kCommands),
                     [&command](const CommandInfo& info) { return command == QLatin1String(info.name); });
    if (known == std::end(kCommands)) {
        Output(false).failure(QStringLiteral("unknown command \"") + command +
                              QStringLiteral("\"; 'velmont-cli --help' lists them"));
        return ExitUsage;
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(kProgram + QLatin1Char(' ') + command + QStringLiteral(": ") +
                                     QString::fromLatin1(known->summary) + QStringLiteral(".\n") +
                                     exitCodesText());
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    CommonOptions common;
    parser.addOptions({common.json, common.data, common.verbose});
    LineOptionSet line;
    ScanOptionSet scan;
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace the file when it exists."));
    const QCommandLineOption defaults(
        QStringLiteral("defaults"), QStringLiteral("Compare the file with its model's catalogue defaults."));
    // Every command except diff, report and ports gets the line options.
    const bool online = command != QLatin1String("diff") && command != QLatin1String("report") &&
                        command != QLatin1String("ports");
    if (online) {
        // A scan searches node addresses: a serial line's.
        addLineOptions(parser, line, command != QLatin1String("scan") && command != QLatin1String("backup"));
    }
    if (command == QLatin1String("scan") || command == QLatin1String("backup")) {
        parser.addOptions({scan.nodes, scan.bauds, scan.protocols, scan.scanTimeout});
    }
    if (command == QLatin1String("upload")) {
        parser.addOption(force);
        parser.addPositionalArgument(QStringLiteral("file"),
                                     QStringLiteral("The configuration file to write (.vqc)."));
    } else if (command == QLatin1String("download") || command == QLatin1String("verify") ||
               command == QLatin1String("report")) {
        parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A configuration file (.vqc)."));
    } else if (command == QLatin1String("diff")) {
        parser.addOption(defaults);
        parser.addPositionalArgument(QStringLiteral("first"), QStringLiteral("A configuration file (.vqc)."));
        parser.addPositionalArgument(QStringLiteral("second"),
                                     QStringLiteral("Another configuration file; none with --defaults."),
                                     QStringLiteral("[second]"));
    } else if (command == QLatin1String("backup")) {
        parser.addPositionalArgument(
            QStringLiteral("folder"),
            QStringLiteral("Where the files go: one per drive, named by node, model and date."));
    }
    // The command word is removed and the first argument becomes "velmont-cli <command>". The
    // parser then sees only options and positional arguments, and its errors name the command.
    QStringList rest = arguments;
    rest.removeAt(1);
    rest[0] = kProgram + QLatin1Char(' ') + command;
    if (!parser.parse(rest)) {
        Output(false).failure(parser.errorText());
        return ExitUsage;
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText().trimmed();
        // Qt's help text starts with "Usage: " and the program path, which is replaced here by the
        // program and command name.
        text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")), QStringLiteral("Usage: ") + rest[0]);
        Output(false).line(text);
        return ExitOk;
    }
    // Output is made only here, after parsing, because --json decides its mode; the messages
    // before this use a plain Output.
    Output out(parser.isSet(common.json));
    Run run{parser, out, common};
    try {
        if (command == QLatin1String("ports")) {
            return cmdPorts(run);
        }
        if (command == QLatin1String("scan")) {
            return cmdScan(run, line, scan);
        }
        if (command == QLatin1String("upload")) {
            return cmdUpload(run, line, force);
        }
        if (command == QLatin1String("download")) {
            return cmdDownload(run, line);
        }
        if (command == QLatin1String("verify")) {
            return cmdVerify(run, line);
        }
        if (command == QLatin1String("diff")) {
            return cmdDiff(run, defaults);
        }
        if (command == QLatin1String("backup")) {
            return cmdBackup(run, line, scan);
        }
        // Any other name reaching here is report, since the table check above has already refused
        // unknown ones.
        return cmdReport(run);
    } catch (const UsageError& error) {
        out.failure(error.message);
        return ExitUsage;
    }
}

} // namespace velmont::cli
