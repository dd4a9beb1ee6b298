#include "link/DriveLink.h"

#include "app/AppContext.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "link/ModbusControl.h"
#include "link/ModbusRoute.h"

namespace velmont {

namespace {

ShellControl* shellOf(AppContext& ctx) {
    return ctx.errors.shell();
}

// A transaction ends within its time-out; the extra second only guards against a control
// that never reports.
double busyLimitSeconds(const link::ModbusControl& mod1) {
    return mod1.MsgTimeOut() / 1000.0 + 1.0;
}

// The status poll's item group: fault code, status block, identity, read in this order.
const QList<RegisterBlock> kStatusGroup{
    {DriveLink::kFaultRegister, 1}, {DriveLink::kStatusBlock, 16}, {DriveLink::kIdentity, 2}};

} // namespace

DriveLink::DriveLink(AppContext& ctx, link::ModbusControl& mod1)
    : QObject(&mod1), Mod1(mod1), ctx_(ctx), serialRoute_(new ModbusRoute(mod1, this)) {
    connect(serialRoute_, &DriveRoute::finished, this, &DriveLink::Mod1_Done);
    serialRoute_->watch(QStringLiteral("status"), kStatusGroup);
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
    opcRoute_ = route;
    if (route != nullptr) {
        connect(route, &DriveRoute::finished, this, &DriveLink::Mod1_Done);
    }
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
        route().close();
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
    ctx_.pacer.waitUntil([this] { return !route().busy(); }, busyLimitSeconds(Mod1));
}

int DriveLink::Upload(int reg, int quantity) {
    ShellControl* shell = shellOf(ctx_);
    try {
        if (shell != nullptr) {
            shell->stopPollTimer();
        }
        route().startRead(reg, quantity);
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
    return 0;
}

int DriveLink::UploadWhile(int reg, int quantity, const QString& code) {
    Q_UNUSED(code) // names the item on the OPC route
    ShellControl* shell = shellOf(ctx_);
    if (shell != nullptr) {
        shell->stopPollTimer();
    }
    ctx_.pacer.pause(0.4);
    route().startRead(reg, quantity);
    waitWhileBusy();
    if (!route().busy() && route().status() == 0) {
        if (shell != nullptr) {
            shell->startPollTimer();
        }
        return route().value(0);
    }
    ctx_.errors.ErrorLog(QStringLiteral("Mod1 retuned "), QStringLiteral("status code "), route().status(),
                         QStringLiteral(" in basCom_UploadWhile()."));
    return kUploadError;
}

void DriveLink::Download1(int reg, int value) {
    ShellControl* shell = shellOf(ctx_);
    try {
        // A poll read may be running; the write waits for it.
        waitWhileBusy();
        if (shell != nullptr) {
            shell->stopPollTimer();
            shell->stopDocumentTimer();
        }
        route().startWriteSingle(reg, value);
        ctx_.pacer.pause(0.1);
        // The write and its echo take longer than the pause on a slow line: let it end, so
        // that its result is the one logged and the next transaction is not ignored.
        waitWhileBusy();
        logStatus(QStringLiteral("Download1"));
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
