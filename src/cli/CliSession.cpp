/*
 * Drives the application's context without windows for one command. A Session owns the prompter,
 * clock, pacer, Modbus control and drive link that the context is built on. connect chooses the
 * OPC route when a device is given; otherwise it opens the serial line and then proves that a
 * drive answers. Any failure disconnects again. The catalogue is opened with ConnectDB for each
 * use and released afterwards on both success and failure. Methods report a failure as a reason
 * string, which is empty on success. openConfiguration judges whether a file loaded faithfully
 * from the status lines and prompts it left behind.
 */
#include "cli/CliSession.h"

#include "app/Failure.h"
#include "cli/CliOutput.h"
#include "files/FileCommands.h"
#include "link/DriveLink.h"
#include "link/DriveRoute.h"
#include "link/ModbusControl.h"
#include "link/OpcUaRoute.h"
#include "rules/Numbers.h"

#include <QFileInfo>

namespace velmont::cli {

Session::Session(const QString& dataFolder, Output& out)
    : out_(out), ctx_(
                     [&dataFolder] {
                         AppEnvironment env = AppEnvironment::forThisProcess();
                         env.dataFolder = dataFolder;
                         return env;
                     }(),
                     prompter_, clock_, pacer_),
      mod1_(std::make_unique<link::ModbusControl>()), link_(new DriveLink(ctx_, *mod1_)) {
    // The context is given a pointer back to the link it works through.
    ctx_.link = link_;
}

Session::~Session() {
    // Clearing the pointer means the context holds no link pointer while the members are
    // destroyed.
    ctx_.link = nullptr;
}

link::PortMap Session::ports() {
    link::PortMap ports;
    try {
        ctx_.ConnectDB();
        ports = link::installedPortMap(ctx_.catalogue());
    } catch (const Failure&) {
        // No table: the built-in rule alone.
    }
    ctx_.releaseCatalogue();
    return ports;
}

int Session::resolvePort(const QString& port, link::PortMap& ports, QString* device) {
    const QString text = port.trimmed();
    // A device path takes the last port slot, replacing that slot's device. For example,
    // "/dev/ttyUSB0" gives position PortCount-1.
    if (text.startsWith(QLatin1Char('/'))) {
        constexpr int kLast = link::PortMap::PortCount - 1;
        ports.setDevice(kLast, text);
        *device = text;
        return kLast;
    }
    QString number = text;
    // "Com 9", "COM9" and "9" all give index 8.
    if (number.startsWith(QLatin1String("com"), Qt::CaseInsensitive)) {
        number = number.mid(3).trimmed();
    }
    bool ok = false;
    const int n = number.toInt(&ok);
    // Port numbers count from 1. "Com 0", a number above PortCount, or text that is not a number
    // gives -1.
    if (!ok || n < 1 || n > link::PortMap::PortCount) {
        return -1;
    }
    *device = ports.devicePath(n - 1);
    return n - 1;
}

QString Session::openLine(const LineOptions& options) {
    const LineProtocol* protocol = protocolNamed(options.protocol);
    // The protocol is checked before the port is touched.
    if (protocol == nullptr) {
        return QStringLiteral("unknown protocol \"") + options.protocol + QStringLiteral("\"");
    }
    link::PortMap map = ports();
    const int position = resolvePort(options.port, map, &device_);
    if (position < 0) {
        return QStringLiteral("no such port \"") + options.port +
               QStringLiteral("\": give \"Com 1\" to \"Com 256\", their number, or a device path");
    }
    // A device given by its path is named by it alone.
    portName_ =
        options.port.trimmed().startsWith(QLatin1Char('/')) ? QString() : link::PortMap::portName(position);
    try {
        // The port is closed before its settings change, and opened again with them. A Failure
        // from any setter or from the reopen becomes the reason.
        mod1_->setPortOpen(false);
        mod1_->setPortMap(map);
        mod1_->setComPort(position);
        mod1_->setPLCMode(protocol->plcMode);
        mod1_->setSettings(options.settings());
        mod1_->setMsgTimeOut(options.timeoutMs);
        mod1_->setNodeAddr(options.node);
        mod1_->setPortOpen(true);
    } catch (const Failure& failure) {
        return failure.description;
    }
    // The fast option takes effect only after the line opened.
    link_->setFastTransfers(options.fast);
    return {};
}

QString Session::proveDrive(int node, int timeoutMs) {
    // The proving read and the status reads all wait timeoutMs; the transfers then wait the
    // line's own time-out again.
    const int timeOut = mod1_->MsgTimeOut();
    mod1_->setNodeAddr(node);
    mod1_->setMsgTimeOut(timeoutMs);
    DriveRoute& route = link_->route();
    // The wait lets any earlier transfer finish before startRead(1, 1) issues the proving read.
    link_->waitWhileBusy();
    route.startRead(1, 1);
    link_->waitWhileBusy();
    QString reason;
    // A read still busy after the wait, or a nonzero status, counts as no answer.
    if (route.busy() || route.status() != 0) {
        reason = QStringLiteral("no drive answered at ") + where(node);
    } else {
        // Earlier prompts are cleared, so prompts recorded from here on come from this poll.
        prompter_.clear();
        if (link_->pollTick() != LinkHealth::Healthy) {
            reason = QStringLiteral("the drive at ") + where(node) +
                     QStringLiteral(" answered once, then stopped answering");
        }
    }
    mod1_->setMsgTimeOut(timeOut);
    return reason;
}

QString Session::connectOpc(const QString& server, const QString& device) {
    QString progId;
    QString endpoint;
    try {
        ctx_.ConnectDB();
        Recordset rows = ctx_.catalogue().opcServers();
        for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
            const QString name = rows.value(QStringLiteral("ProgID")).toString().trimmed();
            // An empty server name takes the first listed row.
            if (server.isEmpty() || name == server) {
                progId = name;
                endpoint = rows.value(QStringLiteral("EndpointUrl")).toString().trimmed();
                break;
            }
        }
    } catch (const Failure& failure) {
        // The catalogue is released before returning, just as on the success path.
        ctx_.releaseCatalogue();
        return failure.description;
    }
    ctx_.releaseCatalogue();
    if (progId.isEmpty()) {
        return QStringLiteral("the catalogue lists no OPC server \"") + server + QStringLiteral("\"");
    }
    opcWhere_ = QStringLiteral("OPC device ") + device + QStringLiteral(" of ") + progId +
                QStringLiteral(" (") + endpoint + QLatin1Char(')');
    link_->opc().setServer(progId, endpoint);
    const QString reason = link_->connectOpc(device);
    if (!reason.isEmpty()) {
        // The failure is written to the error log under "OPC Server Not Present" before it is
        // reported.
        ctx_.errors.ErrorLog(QStringLiteral("OPC Server Not Present"), QStringLiteral("OPC"), 0, reason);
        return QStringLiteral("no drive answered at ") + opcWhere_ + QStringLiteral(": ") + reason;
    }
    link_->setConnectTable(QString());
    prompter_.clear();
    if (link_->pollTick() != LinkHealth::Healthy) {
        return QStringLiteral("the drive behind ") + opcWhere_ + QStringLiteral(" does not answer");
    }
    return {};
}

QString Session::connect(const LineOptions& options) {
    opcWhere_.clear();
    QString reason;
    if (!options.opcDevice.isEmpty()) {
        reason = connectOpc(options.opcServer, options.opcDevice);
    } else {
        reason = openLine(options);
        if (reason.isEmpty()) {
            reason = proveDrive(options.node, options.timeoutMs);
        }
    }
    if (!reason.isEmpty()) {
        // disconnect closes the link only when it is up, so it also serves after a failure at any
        // stage.
        disconnect();
    }
    return reason;
}

void Session::disconnect() {
    if (link_->linkUp()) {
        link_->CloseConnection();
    }
}

QString Session::where(int node) const {
    if (!opcWhere_.isEmpty()) {
        return opcWhere_;
    }
    // For example, "Com 9 (<device>) at 19200,N,8,2 RTU, node 1". A port given by its path shows
    // the path alone.
    const QString port =
        portName_.isEmpty() ? device_ : portName_ + QStringLiteral(" (") + device_ + QLatin1Char(')');
    return port + QStringLiteral(" at ") + mod1_->Settings() +
           (mod1_->PLCMode() == 0 ? QStringLiteral(" RTU") : QStringLiteral(" ASCII")) +
           QStringLiteral(", node ") + QString::number(node);
}

Outcome Session::openConfiguration(const QString& path, bool acceptRepaired) {
    // The path is made absolute because it is later compared with the document's ConfigPath.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(absolute).isFile()) {
        // A missing file is refused before any dialog runs.
        return {ExitRefused, QStringLiteral("no such file: ") + path};
    }
    prompter_.clear();
    prompter_.setOpenPath(absolute);
    // The line count is remembered, so only the lines this open adds are scanned.
    const qsizetype firstLine = ctx_.statusList.lines().size();
    // The menu handler reads the file through the prompter's open dialog, which picks the preset
    // path.
    mnuOpenDetailed_Click(ctx_);
    // The path is reset so that later dialogs do not pick this file.
    prompter_.setOpenPath({});
    // Values outside their limits were replaced by defaults as the file was read: the document
    // is then not what the file says.
    QStringList replaced;
    for (qsizetype n = firstLine; n < ctx_.statusList.lines().size(); ++n) {
        const QString& line = ctx_.statusList.lines()[n];
        if (line.contains(QLatin1String(" - Value too low. ")) ||
            line.contains(QLatin1String(" - Value too high. "))) {
            replaced.append(line);
        }
    }
    const bool opened = ctx_.document.ConfigPath == absolute;
    // With acceptRepaired, a file that opened succeeds. The damage message and each replaced value
    // are passed on as warnings.
    if (opened && acceptRepaired) {
        if (const std::optional<Prompt> damage =
                prompter_.shown(QStringLiteral("Damaged Configuration File"))) {
            out_.note(QStringLiteral("velmont-cli: warning: ") + CliPrompter::oneLine(damage->text));
        }
        for (const QString& line : replaced) {
            out_.note(QStringLiteral("velmont-cli: warning: ") + line);
        }
        return {};
    }
    if (opened && !ctx_.document.ConfigChanged && replaced.isEmpty()) {
        return {};
    }
    // For example, a line "X - Value too low. ..." is quoted from "Value too low. ..." onward.
    if (opened && !ctx_.document.ConfigChanged) {
        return {ExitRefused, path + QStringLiteral(": ") + QString::number(replaced.size()) +
                                 QStringLiteral(" value(s) outside their limits, the first: ") +
                                 replaced.constFirst().section(QStringLiteral(" - "), 1)};
    }
    // The message the windows would have shown says why.
    for (auto it = prompter_.asked().crbegin(); it != prompter_.asked().crend(); ++it) {
        if (it->icon != PromptIcon::None) {
            return {ExitRefused, path + QStringLiteral(": ") + CliPrompter::oneLine(it->text)};
        }
    }
    // With no such prompt, the reason points to the error log.
    return {ExitRefused, path + QStringLiteral(": the file could not be read (see ") + ctx_.errorLogPath() +
                             QStringLiteral(")")};
}

void Session::logFailure(const QString& command, const Outcome& outcome) {
    // The command, the message and the exit code go to the error log.
    ctx_.errors.ErrorLog(QStringLiteral("velmont-cli ") + command + QStringLiteral(": ") + outcome.message,
                         QStringLiteral("Command line"), outcome.code, QStringLiteral(" "));
}

QString Session::connectedModelName() {
    const DriveValues& drive = ctx_.drive;
    QString name;
    try {
        ctx_.ConnectDB();
        // Series and model are zero-padded to two digits. For example, a leading number 7 gives
        // "07", and model "3" gives "03".
        const QString series = QStringLiteral("%1").arg(static_cast<int>(leadingNumber(drive.DriveSeries)), 2,
                                                        10, QLatin1Char('0'));
        const QString model = drive.DriveModel.trimmed().rightJustified(2, QLatin1Char('0'));
        Recordset rows = ctx_.catalogue().driveModel(series, model, drive.DriveRev.trimmed());
        // With no matching row, the name stays empty.
        if (rows.recordCount() > 0) {
            rows.moveFirst();
            name = rows.value(QStringLiteral("Model")).toString().trimmed();
        }
    } catch (const Failure&) {
        // A catalogue failure also yields an empty name.
        name.clear();
    }
    ctx_.releaseCatalogue();
    return name;
}

} // namespace velmont::cli
