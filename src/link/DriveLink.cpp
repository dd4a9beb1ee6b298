#include "link/DriveLink.h"

#include "app/AppContext.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "link/ModbusControl.h"
#include "link/ModbusRoute.h"
#include "link/OpcItemName.h"
#include "link/OpcUaRoute.h"

namespace velmont {

namespace {

ShellControl* shellOf(AppContext& ctx) {
    return ctx.errors.shell();
}

// A transaction ends within its time-out; the extra second only guards against a control
// that never reports.
double busyLimitSeconds(const DriveRoute& route, const link::ModbusControl& mod1) {
    return (route.isOpc() ? OpcUaRoute::kDefaultTimeOutMs : mod1.MsgTimeOut()) / 1000.0 + 1.0;
}

// The item quality OPC reads must have to count.
constexpr int kGoodQuality = OpcUaRoute::QualityGood;
// An OPC read of UploadWhile waits this long for the server.
constexpr int kUploadWhileTimeOutMs = 1000;

// What an OPC item's value-changed event stores, by data control and item.
enum class Target {
    FaultCode,
    StatusWord,
    Series,
    Model,
    Revision,
    Monitor,
    MonitorUnlessSeries00,
    Pid,
    PidPreset
};
struct ItemTarget {
    int control;
    const char* item; // canonical spelling
    Target target;
    int index;
};
// The third and fourth controls' tables spell the status items "ST0.nn"; one spelling serves all.
const ItemTarget kItemTargets[] = {
    {1, "ST00.00@WORD", Target::FaultCode, 0},
    {1, "ST00.01@WORD", Target::StatusWord, 0},
    {1, "P09.41@WORD", Target::Series, 0},
    {1, "P09.42@WORD", Target::Model, 0},
    {1, "ST00.16@WORD", Target::Revision, 0},
    {1, "ST00.18@WORD", Target::Monitor, 16},
    {1, "ST00.10@WORD", Target::MonitorUnlessSeries00, 8},
    {1, "ST00.12@WORD", Target::MonitorUnlessSeries00, 10},
    {1, "ST00.13@WORD", Target::MonitorUnlessSeries00, 11},
    {2, "ST00.02@WORD", Target::Monitor, 0},
    {2, "ST00.03@WORD", Target::Monitor, 1},
    {2, "ST00.04@WORD", Target::Monitor, 2},
    {2, "ST00.05@WORD", Target::Monitor, 3},
    {2, "ST00.06@WORD", Target::Monitor, 4},
    {2, "ST00.07@WORD", Target::Monitor, 5},
    {2, "ST00.08@WORD", Target::Monitor, 6},
    {2, "ST00.09@WORD", Target::Monitor, 7},
    {2, "ST00.11@WORD", Target::Monitor, 9},
    {2, "ST00.12@WORD", Target::Monitor, 10},
    {2, "ST00.13@WORD", Target::Monitor, 11},
    {3, "P07.00@WORD", Target::Pid, 0},
    {3, "P07.01@WORD", Target::Pid, 1},
    {3, "P07.02@WORD", Target::Pid, 2},
    {3, "P07.10@WORD", Target::Pid, 10},
    {3, "ST00.13@WORD", Target::Pid, 11},
    {3, "P07.20@WORD", Target::PidPreset, 0},
    {3, "P07.21@WORD", Target::PidPreset, 1},
    {3, "P07.22@WORD", Target::PidPreset, 2},
    {4, "ST00.02@WORD", Target::Monitor, 0},
    {4, "ST00.03@WORD", Target::Monitor, 1},
    {4, "ST00.04@WORD", Target::Monitor, 2},
    {4, "ST00.05@WORD", Target::Monitor, 3},
    {4, "ST00.06@WORD", Target::Monitor, 4},
    {4, "ST00.07@WORD", Target::Monitor, 5},
    {4, "ST00.11@WORD", Target::Monitor, 9},
    {4, "ST00.12@WORD", Target::Monitor, 10},
    {4, "ST00.13@WORD", Target::Monitor, 11},
};

// The first data control's status items, by row of its 20-row table; the other rows stay empty.
const std::pair<int, const char*> kConnectTable[] = {
    {0, "ST00.00@WORD"},       {1, "ST00.01@WORD"},      {2, "P09.41@WORD"},   {3, "P09.42@WORD"},
    {4, "ST00.16@WORD"},       {5, "ST00.10@WORD"},      {6, "ST00.12@WORD"},  {7, "ST00.13@WORD"},
    {17, "_System._DeviceId"}, {18, "_System._Enabled"}, {19, "ST00.18@WORD"},
};
constexpr int kConnectTableRows = 20;

// The status poll's item group: fault code, status block, identity, read in this order.
const QList<RegisterBlock> kStatusGroup{
    {DriveLink::kFaultRegister, 1}, {DriveLink::kStatusBlock, 16}, {DriveLink::kIdentity, 2}};

} // namespace

DriveLink::DriveLink(AppContext& ctx, link::ModbusControl& mod1)
    : QObject(&mod1), Mod1(mod1), ctx_(ctx), serialRoute_(new ModbusRoute(mod1, this)),
      opcUa_(new OpcUaRoute(ctx.pacer, this)) {
    connect(serialRoute_, &DriveRoute::finished, this, &DriveLink::Mod1_Done);
    serialRoute_->watch(QStringLiteral("status"), kStatusGroup);
    for (int n = 1; n <= 4; ++n) {
        connect(
            &opcUa_->data(n), &OpcDataControl::valueChanged, this,
            [this, n](const QString& item, const QVariant& value) { OPCDataValueChanged(n, item, value); });
    }
    connect(opcUa_, &OpcUaRoute::serverLost, this, &DriveLink::opcServerLost);
    opcRoute_ = opcUa_;
}

DriveRoute& DriveLink::route() const {
    if (opcRoute_ != nullptr && opcRoute_->isOpen()) {
        return *opcRoute_;
    }
    return *serialRoute_;
}

void DriveLink::useOpcRoute(DriveRoute* route) {
    if (opcRoute_ != nullptr) {
        disconnect(opcRoute_, nullptr, this, nullptr);
    }
    // The OPC route's values come through the data controls' value-changed events, not through
    // the completion dispatcher: a one-item read of P7.00 is not the PID block.
    opcRoute_ = route;
}

QString DriveLink::OpcDevicePrefix() const {
    return opcUa_->devicePrefix();
}

QString DriveLink::connectOpc(const QString& device) {
    // A new connection never inherits the health of an old one.
    ctx_.telemetry.setMonitorValue(16, 0.0F);
    opcServerLost_ = false;
    return opcUa_->open(device);
}

void DriveLink::setConnectTable(QString rate) {
    try {
        if (rate.isEmpty()) {
            rate = QStringLiteral("1500");
        }
        OpcDataControl& data1 = opcUa_->data(1);
        data1.reset();
        QList<OpcItemRow> table(kConnectTableRows);
        for (const auto& [row, item] : kConnectTable) {
            table[row] = {QStringLiteral("tag"), OpcDevicePrefix() + QLatin1String(item), rate,
                          QStringLiteral("0.0")};
        }
        data1.subscribe(table);
        ctx_.pacer.pause(1.5);
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("basFunctions, setConnectTable()"));
    }
}

void DriveLink::OPCDataValueChanged(int control, const QString& item, const QVariant& value) {
    try {
        const QString prefix = OpcDevicePrefix();
        if (prefix.isEmpty() || !item.startsWith(prefix)) {
            return;
        }
        const QString name = canonicalOpcItemName(item.mid(prefix.size()));
        DriveTelemetry& t = ctx_.telemetry;
        const QString text = value.toString();
        for (const ItemTarget& target : kItemTargets) {
            if (target.control != control || name != QLatin1String(target.item)) {
                continue;
            }
            switch (target.target) {
            case Target::FaultCode:
                t.setFaultCode(value.toInt());
                break;
            case Target::StatusWord:
                t.setStatusWord(value.toInt());
                break;
            case Target::Series:
                t.setSeriesAndModel(text, ctx_.drive.DriveModel);
                break;
            case Target::Model:
                t.setSeriesAndModel(ctx_.drive.DriveSeries, text);
                break;
            case Target::Revision:
                t.setRevision(text);
                break;
            case Target::MonitorUnlessSeries00:
                if (ctx_.drive.DriveSeries == QLatin1String("00")) {
                    break;
                }
                t.setMonitorValue(target.index, value.toFloat());
                break;
            case Target::Monitor:
                t.setMonitorValue(target.index, value.toFloat());
                if (target.index == 16 && value.toFloat() == 1.0F) {
                    opcServerLost_ = false;
                }
                break;
            case Target::Pid:
                t.setPidValue(target.index, value.toFloat());
                break;
            case Target::PidPreset:
                t.setPidPresetValue(target.index, value.toFloat());
                break;
            }
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmMain_OPCData%1, ValueChanged").arg(control));
    }
}

void DriveLink::opcServerLost(const QString& why) {
    if (!route().isOpc() || opcServerLost_) {
        return;
    }
    opcServerLost_ = true;
    // The module's link flag no longer speaks for the drive: the next tick finds the link lost.
    ctx_.telemetry.setMonitorValue(16, 0.0F);
    ctx_.errors.ErrorLog(QStringLiteral("OPC server not answering"), QStringLiteral("OPC"), 0, why);
}

QString DriveLink::OpcLinkActive() const {
    return route().isOpc() ? QStringLiteral("True") : QStringLiteral("False");
}

bool DriveLink::linkUp() const {
    return route().isOpen();
}

void DriveLink::CloseConnection() {
    ++connection_;
    try {
        const bool opc = route().isOpc();
        route().close();
        if (opc) {
            // A closed route has no health; the next connection earns its own.
            ctx_.telemetry.setMonitorValue(16, 0.0F);
        }
        if (ShellControl* shell = shellOf(ctx_)) {
            shell->setStatusPanel(4, QStringLiteral("Off-Line "));
            shell->setConnectionPicture(false);
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("basComm, CloseConnection()"));
    }
}

void DriveLink::logStatus(const QString& where) {
    if (route().status() != 0) {
        ctx_.errors.ErrorLog(QStringLiteral("Mod1 retuned "), QStringLiteral("status code "),
                             route().status(), QStringLiteral(" in basCom_") + where + QStringLiteral("()."));
    }
}

void DriveLink::waitWhileBusy() {
    ctx_.pacer.waitUntil([this] { return !route().busy(); }, busyLimitSeconds(route(), Mod1));
}

int DriveLink::Upload(int reg, int quantity) {
    ShellControl* shell = shellOf(ctx_);
    int value = 0;
    try {
        if (shell != nullptr) {
            shell->stopPollTimer();
        }
        if (route().isOpc()) {
            // The OPC route reads the one item and answers with its value (0 when it failed).
            route().startRead(reg, 1);
            waitWhileBusy();
            if (!route().busy() && route().status() == 0) {
                value = route().value(0);
            }
        } else {
            route().startRead(reg, quantity);
        }
        logStatus(QStringLiteral("Upload"));
    } catch (const Failure& failure) {
        if (shell != nullptr) {
            shell->enableMainWindow();
        }
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("basComm, Upload()"));
    }
    if (shell != nullptr) {
        shell->startPollTimer();
    }
    return value;
}

int DriveLink::UploadWhile(int reg, int quantity, const QString& code) {
    ShellControl* shell = shellOf(ctx_);
    if (route().isOpc()) {
        return uploadWhileOpc(reg, code);
    }
    if (shell != nullptr) {
        shell->stopPollTimer();
    }
    ctx_.pacer.pause(0.4);
    // A poll read or a tool's write may still be on the line; the control ignores a new request
    // until it ends, and its data would then be that transaction's, not this read's.
    waitWhileBusy();
    route().startRead(reg, quantity);
    waitWhileBusy();
    if (!route().busy() && route().transactionRegister() == reg && route().status() == 0) {
        if (shell != nullptr) {
            shell->startPollTimer();
        }
        return route().value(0);
    }
    ctx_.errors.ErrorLog(QStringLiteral("Mod1 retuned "), QStringLiteral("status code "), route().status(),
                         QStringLiteral(" in basCom_UploadWhile()."));
    return kUploadError;
}

int DriveLink::uploadWhileOpc(int reg, const QString& code) {
    ShellControl* shell = shellOf(ctx_);
    DriveRoute& opc = route();
    auto* ua = qobject_cast<OpcUaRoute*>(&opc);
    if (ctx_.drive.MonitorValues[16] == 0.0F && !opcServerLost_) {
        if (ua != nullptr) {
            ua->markUnanswered();
        }
        ctx_.prompter.ask({QStringLiteral("Communication Problem"),
                           QStringLiteral("The VQ QLNK is indicating a loss of communication to the drive.") +
                               kLineBreak + QStringLiteral("Check all connections and settings."),
                           PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
        ctx_.errors.ErrorLog(QStringLiteral("VQ QLNK sending "), QStringLiteral("1 for ST0.18 "), 9999,
                             QStringLiteral(" in basCom_UploadWhile()."));
        return kUploadError;
    }
    // The code names the parameter ("720" is P07.20); without one the register does.
    const QString item = code.trimmed().isEmpty() ? opcItemName(reg) : canonicalOpcItemName(code);
    waitWhileBusy();
    if (ua != nullptr) {
        ua->startReadItems({item}, kUploadWhileTimeOutMs);
    } else {
        opc.startRead(reg, 1);
    }
    waitWhileBusy();
    const int quality = ua != nullptr ? ua->quality() : (opc.status() == 0 ? kGoodQuality : 0);
    const bool ours = ua == nullptr || ua->transactionRegister() == opcItemRegister(item);
    if (!opc.busy() && ours && opc.status() == 0 && quality == kGoodQuality) {
        if (shell != nullptr) {
            shell->startPollTimer();
        }
        return opc.value(0);
    }
    ctx_.errors.ErrorLog(QStringLiteral("OPCData1 retuned state "), QString::number(quality), 9999,
                         QStringLiteral(" in basCom_UploadWhile()."));
    return kUploadError;
}

bool DriveLink::Download1(int reg, int value) {
    ShellControl* shell = shellOf(ctx_);
    bool accepted = false;
    try {
        // A poll read may be running; the write waits for it.
        waitWhileBusy();
        if (shell != nullptr) {
            shell->stopPollTimer();
            shell->stopDocumentTimer();
        }
        route().startWriteSingle(reg, value);
        if (!route().isOpc()) {
            ctx_.pacer.pause(0.1);
        }
        // The write and its echo take longer than the pause on a slow line: let it end, so
        // that its result is the one logged and the next transaction is not ignored.
        waitWhileBusy();
        logStatus(QStringLiteral("Download1"));
        accepted = !route().busy() && route().status() == 0 && route().transactionRegister() == reg;
        if (shell != nullptr) {
            shell->startPollTimer();
            shell->startDocumentTimer();
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("basComm, Download1()"));
        if (shell != nullptr) {
            shell->startDocumentTimer();
        }
    }
    return accepted;
}

void DriveLink::setFastTransfers(bool on) {
    fastTransfers_ = on;
    Mod1.setEndOnLength(on);
}

bool DriveLink::readNow(int first, int quantity) {
    ShellControl* shell = shellOf(ctx_);
    // As in UploadWhile: no poll may start inside the waits below and take the line from the read.
    if (shell != nullptr) {
        shell->stopPollTimer();
    }
    // A poll read or a tool's write may still be on the line: its data is not this read's.
    waitWhileBusy();
    route().startRead(first, quantity);
    waitWhileBusy();
    if (!route().busy() && route().transactionRegister() == first && route().status() == 0) {
        if (shell != nullptr) {
            shell->startPollTimer();
        }
        return true;
    }
    ctx_.errors.ErrorLog(QStringLiteral("Mod1 retuned "), QStringLiteral("status code "), route().status(),
                         QStringLiteral(" in basCom_UploadWhile()."));
    return false;
}

bool DriveLink::writeNow(int first, const QVector<qint16>& values) {
    waitWhileBusy();
    route().startWriteBlock(first, values);
    waitWhileBusy();
    return !route().busy() && route().transactionRegister() == first && route().status() == 0;
}

void DriveLink::decodeStatusWord(int word) {
    ctx_.telemetry.setStatusWord(word);
}

void DriveLink::Mod1_Done(int result) {
    // Data still holds what the last good read brought, perhaps of other registers: storing it
    // under this transaction's registers would show another read's values as these.
    if (result != 0) {
        return;
    }
    try {
        DriveTelemetry& t = ctx_.telemetry;
        switch (route().transactionRegister()) {
        case 0x0701:
            for (int i : {0, 1, 2, 10}) {
                t.setPidValue(i, route().value(i));
            }
            break;
        case 0x070B:
            t.setPidValue(10, route().value(0));
            break;
        case 0x0715:
            for (int i = 0; i < 3; ++i) {
                t.setPidPresetValue(i, route().value(i));
            }
            break;
        case kIdentity:
            t.setSeriesAndModel(QString::number(route().value(0)), QString::number(route().value(1)));
            break;
        case kFaultRegister:
            t.setFaultCode(route().value(0));
            break;
        case kStatusBlock:
            t.setRevision(QString::number(route().value(15)));
            t.setStatusWord(route().value(0));
            for (int k = 0; k <= 14; ++k) {
                t.setMonitorValue(k, route().value(k + 1));
            }
            t.setPidValue(11, t.values().MonitorValues[11]);
            break;
        default:
            break;
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmMain, Mod1_Done"));
    }
}

void DriveLink::clearIdentity() {
    ctx_.telemetry.clearIdentity();
}

bool DriveLink::pollRead(int reg, int quantity, quint64 connection) {
    // Another transaction may still be on the line (a write of a tool); ours waits for it.
    waitWhileBusy();
    if (connection != connection_ || !route().isOpen()) {
        return false;
    }
    Upload(reg, quantity);
    if (!route().busy()) {
        return false; // not started: the port closed, or the control still busy past its limit
    }
    waitWhileBusy();
    return !route().busy() && route().transactionRegister() == reg && route().status() == 0;
}

LinkHealth DriveLink::pollTick() {
    if (!linkUp()) {
        clearIdentity();
        ctx_.telemetry.setHealth(LinkHealth::Offline);
        return LinkHealth::Offline;
    }
    // The waits below serve events, and a slow or silent line outlasts the timer's interval:
    // a tick that arrives inside them, at any depth, is not a second poll.
    if (polling_) {
        return LinkHealth::Skipped;
    }
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(polling_);

    const quint64 connection = connection_;
    bool healthy = false;
    if (!route().isOpc()) {
        healthy = true;
        for (const RegisterBlock& block : route().watched(QStringLiteral("status"))) {
            if (!pollRead(block.first, block.quantity, connection)) {
                healthy = false;
                break;
            }
        }
        if (connection != connection_ || !linkUp()) {
            // Closed while the poll waited: the user went offline, nothing was lost.
            clearIdentity();
            ctx_.telemetry.setHealth(LinkHealth::Offline);
            return LinkHealth::Offline;
        }
        if (!healthy) {
            logStatus(QStringLiteral("Upload"));
        }
    } else {
        healthy = ctx_.drive.MonitorValues[16] == 1.0F;
    }
    if (healthy) {
        ctx_.telemetry.setHealth(LinkHealth::Healthy);
        return LinkHealth::Healthy;
    }
    clearIdentity();
    ctx_.telemetry.setHealth(LinkHealth::Lost);
    CloseConnection();
    if (ShellControl* shell = shellOf(ctx_)) {
        shell->setStatusPanel(2, QStringLiteral("Drive Status - Communication Error"));
    }
    ctx_.prompter.ask({QStringLiteral("Communication Error"),
                       QStringLiteral("Communication with the drive has been lost.") + kLineBreak +
                           QStringLiteral("Please correct the problem and try again."),
                       PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
    return LinkHealth::Lost;
}

} // namespace velmont
