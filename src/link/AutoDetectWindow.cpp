/*
 * Scans a serial port for a drive whose node address and line settings are unknown, trying one
 * combination after another until a drive answers a single register read. detectTrial computes
 * each trial from its index, and scan walks the indices in order: it configures the control behind
 * DriveLink, opens the port, sends the read and waits with events served. Because those waits
 * serve events, Cancel, Close and the cancelAutoDetect command reach a running scan only through
 * cancelRequested_, which scan checks before each trial and inside each wait. scanning_ stops a
 * click that arrives during a wait from starting a second scan. showAutoDetectWindow creates the
 * window once per main frame and Close only hides it, so loaded_ tells the next showing to run
 * Form_Load again.
 */
#include "link/AutoDetectWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/BusyScope.h"
#include "app/ErrorReporter.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/ModbusControl.h"
#include "link/PortMap.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>

namespace velmont {

namespace {

// Speeds and framings of a trial by index k; ASCII mode carries 7 data bits, RTU mode 8.
constexpr const char* kTrialSettings[12][2] = {
    {"4800,N,7,2", "4800,N,8,2"},   {"4800,E,7,1", "4800,E,8,1"},   {"4800,O,7,1", "4800,O,8,1"},
    {"9600,N,7,2", "9600,N,8,2"},   {"9600,E,7,1", "9600,E,8,1"},   {"9600,O,7,1", "9600,O,8,1"},
    {"19200,N,7,2", "19200,N,8,2"}, {"19200,E,7,1", "19200,E,8,1"}, {"19200,O,7,1", "19200,O,8,1"},
    {"38400,N,7,2", "38400,N,8,2"}, {"38400,E,7,1", "38400,E,8,1"}, {"38400,O,7,1", "38400,O,8,1"},
};

// The proving read of every trial: P0.00, which every VQ drive has.
constexpr int kProvingRegister = 1;

// Location text given to ErrHandler when a scan fails with anything other than InvalidProperty.
const QString kLocation = QStringLiteral("frmAutoDetect, cmdTryComPort_Click");

} // namespace

// The mode word depends only on plcMode: 1 reads as ASCII and any other value as RTU. scan logs
// and shows this text with "Trying " in front.
QString DetectTrial::text() const {
    return QStringLiteral("Node Address ") + QString::number(node) +
           (plcMode == 1 ? QStringLiteral(" - ASCII Mode - ") : QStringLiteral(" - RTU Mode - ")) + settings;
}

// Each node takes 24 consecutive indices: the first 12 are ASCII trials and the next 12 are RTU
// trials over the same speed rows. For index 37, within is 13, so the trial is RTU; node is 37 /
// 24 + 1 = 2; row 13 % 12 = 1 gives "4800,E,8,1". The last index, 5927, gives node 247, RTU,
// "38400,O,8,1".
DetectTrial detectTrial(int index) {
    const int within = index % kDetectTrialsPerNode;
    const bool ascii = within < 12;
    DetectTrial trial;
    trial.node = index / kDetectTrialsPerNode + 1;
    trial.plcMode = ascii ? 1 : 0;
    trial.settings = QString::fromLatin1(kTrialSettings[within % 12][ascii ? 0 : 1]);
    return trial;
}

// Builds the controls and wires the three buttons and the port list. It then runs Form_Load, so
// the window opens with no port chosen and an empty log, at no less than 420 by 380 pixels.
AutoDetectWindow::AutoDetectWindow(AppContext& ctx, DriveLink& driveLink, QWidget* parent)
    : QWidget(parent), ctx_(ctx), link_(driveLink) {
    setObjectName(QStringLiteral("frmAutoDetect"));
    setWindowTitle(QStringLiteral("  Auto-Detect Drive"));
    setWindowIcon(artwork::programIcon());

    auto* lblPort = new QLabel(QStringLiteral("Select a port:"), this);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    cmbPort_ = new QComboBox(this);
    cmbPort_->setObjectName(QStringLiteral("cmbPort"));
    cmbPort_->setPlaceholderText(QStringLiteral("Select Port"));
    lblPort->setBuddy(cmbPort_);
    lblState_ = new QLabel(this);
    lblState_->setObjectName(QStringLiteral("lblState"));
    // "Connection established to node 247 at 115200 baud, ..." is longer than the window is wide.
    lblState_->setWordWrap(true);
    auto* lblStatus = new QLabel(QStringLiteral("Status:"), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lstStatus_ = new QListWidget(this);
    lstStatus_->setObjectName(QStringLiteral("lstStatus"));
    // A scan of every node address logs thousands of lines; one line height keeps each addition cheap.
    lstStatus_->setUniformItemSizes(true);
    lstStatus_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // As wide as the longest line a scan writes, so that no trial is cut at the window's edge.
    const QString longest = QStringLiteral("Trying Node Address 247 - ASCII Mode - 38400,O,7,1");
    // The minimum width is the text's advance plus four frame widths, the width of a vertical
    // scroll bar and 12 pixels of slack.
    lstStatus_->setMinimumWidth(lstStatus_->fontMetrics().horizontalAdvance(longest) +
                                4 * lstStatus_->frameWidth() +
                                lstStatus_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 12);
    lblStatus->setBuddy(lstStatus_);
    cmdTryComPort_ = new QPushButton(QStringLiteral("Detect"), this);
    cmdTryComPort_->setObjectName(QStringLiteral("cmdTryComPort"));
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdClose_ = new QPushButton(QStringLiteral("Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(lblPort, 0, 0);
    layout->addWidget(cmbPort_, 0, 1);
    layout->addWidget(lblState_, 1, 0, 1, 2);
    layout->addWidget(lblStatus, 2, 0, 1, 2);
    layout->addWidget(lstStatus_, 3, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdTryComPort_);
    buttons->addWidget(cmdCancel_);
    buttons->addWidget(cmdClose_);
    layout->addLayout(buttons, 4, 0, 1, 2);
    // When the window grows, only the log row and the list column take the extra space.
    layout->setRowStretch(3, 1);
    layout->setColumnStretch(1, 1);

    connect(cmdTryComPort_, &QPushButton::clicked, this, &AutoDetectWindow::cmdTryComPort_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &AutoDetectWindow::cmdCancel_Click);
    connect(cmdClose_, &QPushButton::clicked, this, &AutoDetectWindow::cmdClose_Click);
    // Only the tooltip follows the port choice; Detect reads the choice itself when it starts.
    connect(cmbPort_, &QComboBox::currentIndexChanged, this, &AutoDetectWindow::showPortDevice);

    Form_Load();
    resize(sizeHint().expandedTo(QSize(420, 380)));
}

// Lists one "ComN" entry per port position, with N counting from 1. No entry is selected, so the
// placeholder shows and Detect insists on a choice. The loaded_ flag set here is what
// showAutoDetectWindow checks after a Close.
void AutoDetectWindow::Form_Load() {
    cmbPort_->clear();
    for (int position = 0; position < link::PortMap::PortCount; ++position) {
        cmbPort_->addItem(QStringLiteral("Com") + QString::number(position + 1));
    }
    cmbPort_->setCurrentIndex(-1);
    lblState_->clear();
    lstStatus_->clear();
    loaded_ = true;
}

void AutoDetectWindow::showPortDevice() {
    const int position = cmbPort_->currentIndex();
    // The tooltip is the device path that the control's current port map gives for the position.
    // With no selection (index -1, as after Form_Load) it is cleared.
    cmbPort_->setToolTip(position < 0 ? QString() : link_.Mod1.portMap().devicePath(position));
}

// Each line is appended and the list is scrolled to it, so the latest trial stays in view during a
// long scan.
void AutoDetectWindow::log(const QString& line) {
    lstStatus_->addItem(line);
    lstStatus_->scrollToBottom();
}

// Runs one scan with the pointer and the poll timer held through BusyScope. Every Failure is
// turned into a message after the port has been closed.
void AutoDetectWindow::cmdTryComPort_Click() {
    // A click that reaches a running scan through its waits is not a second scan.
    if (scanning_) {
        return;
    }
    link::ModbusControl& mod1 = link_.Mod1;
    // A Cancel left over from an earlier scan must not stop this one at its first trial.
    cancelRequested_ = false;
    scanning_ = true;
    // The disabled button stops new clicks; the scanning_ check above covers clicks already queued
    // while a wait serves events.
    cmdTryComPort_->setEnabled(false);
    BusyScope busy(ctx_.errors.shell(), BusyScope::Pointer | BusyScope::PollTimer);
    try {
        if (cmbPort_->currentIndex() < 0) {
            // Only the pointer is given back for the prompt; the poll timer stays held until the
            // final restore.
            busy.restore(BusyScope::Pointer);
            ctx_.prompter.ask({QStringLiteral("Information Needed."),
                               QStringLiteral("Please select a com port from the drop down box."),
                               PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
            cmbPort_->setFocus();
        } else {
            scan();
            busy.restore(BusyScope::Pointer);
        }
    } catch (const Failure& failure) {
        // A failure can arrive with a trial's port still open, so it is closed before anything is
        // shown.
        mod1.setPortOpen(false);
        busy.restore(BusyScope::Pointer);
        // InvalidProperty gets the plain "Com Error" message instead of the general error handler.
        if (failure.number == err::InvalidProperty) {
            ctx_.prompter.ask({QStringLiteral("Com Error"),
                               QStringLiteral("Selected Com port does not exist or is in use by another "
                                              "application."),
                               PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
        } else {
            ctx_.errors.ErrHandler(failure.number, failure.description, kLocation);
        }
    }
    // Reached after both the normal path and the failed path, so the flags and the button are
    // reset either way. busy.restore() with no argument then gives back what BusyScope took.
    cancelRequested_ = false;
    scanning_ = false;
    cmdTryComPort_->setEnabled(true);
    busy.restore();
}

// Any existing connection is closed first, because every trial reopens the port with its own
// settings.
void AutoDetectWindow::scan() {
    ShellControl* shell = ctx_.errors.shell();
    link::ModbusControl& mod1 = link_.Mod1;
    link_.CloseConnection();
    lblState_->setText(QStringLiteral(" "));
    lstStatus_->clear();
    // "Com n" stands for the same device here as in the connection window.
    ctx_.ConnectDB();
    // The catalogue is released whether installedPortMap succeeds or throws; a failure still goes
    // on to cmdTryComPort_Click.
    try {
        mod1.setPortMap(link::installedPortMap(ctx_.catalogue()));
    } catch (const Failure&) {
        ctx_.releaseCatalogue();
        throw;
    }
    ctx_.releaseCatalogue();
    // The list index is the port position in the port map, so Com1 is position 0.
    mod1.setComPort(cmbPort_->currentIndex());
    mod1.setMsgTimeOut(trialTimeOutMs_);
    // A transaction ends within its time-out; the extra second only guards against a control
    // that never reports.
    const double waitLimitSeconds = trialTimeOutMs_ / 1000.0 + 1.0;

    // With the default 3000 ms time-out, each wait is capped at 4 seconds. A scan that gets no
    // answer goes through all 5928 trials.
    for (int index = 0; index < kDetectTrialCount; ++index) {
        // Checked before each trial opens the port. A Cancel during the previous wait also lands
        // here after that trial's port was closed, and the port is closed again before returning.
        if (cancelRequested_) {
            mod1.setPortOpen(false);
            return;
        }
        const DetectTrial trial = detectTrial(index);
        mod1.setNodeAddr(trial.node);
        mod1.setPLCMode(trial.plcMode);
        mod1.setSettings(trial.settings);
        mod1.setPortOpen(true);
        log(QStringLiteral("Trying ") + trial.text());
        lblState_->setText(QStringLiteral("Trying ") + trial.text());

        // The timer may have been restarted by a failure reported elsewhere during the waits; a
        // poll now would question a drive that is not there and declare the link lost.
        if (shell != nullptr) {
            shell->stopPollTimer();
        }
        // Set for every trial: another window's transaction between trials must not change
        // what is asked.
        mod1.setDataType(0);
        mod1.setDataQty(1);
        mod1.setDataAddr(kProvingRegister);
        mod1.setFunction(link::ModbusControl::ReadHoldingRegisters);
        mod1.setAction(1);
        // The wait ends when the control stops being busy, when a cancel is asked for, or after
        // waitLimitSeconds, whichever comes first.
        ctx_.pacer.waitUntil([&mod1, this] { return !mod1.Busy() || cancelRequested_; }, waitLimitSeconds);

        // A reply counts only if the control has finished and reports status 0. A wait cut short
        // by Cancel or by the limit leaves Busy true and falls through to closing the port.
        if (!mod1.Busy() && mod1.Status() == 0) {
            log(trial.text() + QStringLiteral(" - Succeeded"));
            if (shell != nullptr) {
                // Panel 4 gets the combination that worked, e.g. "Node 2 - RTU Mode - 4800,E,8,1
                // ".
                shell->setStatusPanel(4, QStringLiteral("Node ") + QString::number(trial.node) +
                                             (trial.plcMode == 1 ? QStringLiteral(" - ASCII Mode - ")
                                                                 : QStringLiteral(" - RTU Mode - ")) +
                                             trial.settings + QStringLiteral(" "));
            }
            lblState_->setText(QStringLiteral("Connection established to ") + trial.text());
            // Returning here leaves the port open with this trial's settings, which is what the
            // main window's poll then uses.
            return;
        }
        // Closing also abandons a transaction that Cancel or Close interrupted.
        mod1.setPortOpen(false);
    }

    // Every node address the control can reach has been tried.
    lblState_->setText(QStringLiteral("No drive answered at node addresses 1 to ") +
                       QString::number(kDetectLastNode) + QStringLiteral("."));
    if (shell != nullptr) {
        shell->resetPointer();
    }
    ctx_.prompter.ask({QStringLiteral("Drive Not Found."),
                       QStringLiteral("Drive not found. Please check your settings."),
                       PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
}

// Only raises the flag; the running scan sees it in its wait predicate or before the next trial
// and closes the port itself. With no scan running, the flag is cleared by the next Detect.
void AutoDetectWindow::cmdCancel_Click() {
    cancelRequested_ = true;
    if (ShellControl* shell = ctx_.errors.shell()) {
        shell->resetPointer();
    }
}

// Stops any running scan and marks the window for a fresh Form_Load on its next showing.
void AutoDetectWindow::unload() {
    cmdCancel_Click();
    loaded_ = false;
}

// The frame hides on closeRequested rather than closing, so the window object and settings such as
// the trial time-out are kept.
void AutoDetectWindow::cmdClose_Click() {
    unload();
    emit closeRequested();
}

// Unloads as Close does and lets the close go ahead.
void AutoDetectWindow::closeEvent(QCloseEvent* event) {
    unload();
    event->accept();
}

// The window is looked up by object name in the MDI area, so every call finds the same window.
AutoDetectWindow& showAutoDetectWindow(Frame& main, AppContext& ctx) {
    QMdiArea* area = main.mdiArea();
    auto* window = area->findChild<AutoDetectWindow*>(QStringLiteral("frmAutoDetect"));
    QMdiSubWindow* frame = nullptr;
    if (window == nullptr) {
        window = new AutoDetectWindow(ctx, main.driveLink());
        frame = area->addSubWindow(window, Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                               Qt::WindowCloseButtonHint);
        // Closing must not delete the window: the next call finds it again and reloads it.
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        frame->setWindowIcon(artwork::programIcon());
        QObject::connect(window, &AutoDetectWindow::closeRequested, frame, &QMdiSubWindow::hide);
    } else {
        // An existing window's frame is the sub-window that addSubWindow made its parent.
        frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        if (!window->loaded()) {
            window->Form_Load();
        }
    }
    // The frame is hidden and shown again even when visible, then raised and activated. This
    // brings back a frame that Close hid and puts it in front.
    frame->hide();
    window->show();
    frame->show();
    frame->raise();
    area->setActiveSubWindow(frame);
    return *window;
}

// A Failure while showing the window is reported with the main window's menu location.
void installAutoDetectWindow(Frame& main, AppContext& ctx) {
    main.setCommand(QStringLiteral("mnuAutoDetect"), [&main, &ctx] {
        try {
            showAutoDetectWindow(main, ctx);
        } catch (const Failure& failure) {
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmMain, mnuAutoDetect_Click"));
        }
    });
    // The scan's waits serve events, so the end of the program arrives inside them; the event
    // loop can only return once the scan has let go.
    main.setCommand(QStringLiteral("cancelAutoDetect"), [&main] {
        // Does nothing when the window was never created.
        if (auto* window = main.mdiArea()->findChild<AutoDetectWindow*>(QStringLiteral("frmAutoDetect"))) {
            window->cmdCancel_Click();
        }
    });
}

} // namespace velmont
