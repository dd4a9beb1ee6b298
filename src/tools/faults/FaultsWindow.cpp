/*
 * Shows the drive's six fault records in words and rereads them on demand. The window lays out a
 * caption label and a text label per record, keeping them in one index space: captions at 0 to 5,
 * texts at 11 to 16. Each read goes over the serial route as one block of six registers, or over
 * OPC as six single reads, and writes through FaultCodes to the text labels; a failure marks the
 * affected texts as not read. showFaultsWindow keeps one instance, hides it on Close and calls
 * Form_Load again when it is shown after a close.
 */
#include "tools/faults/FaultsWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/BusyScope.h"
#include "app/ErrorReporter.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "link/DriveLink.h"
#include "link/DriveRoute.h"
#include "link/TransferSupport.h"
#include "tools/faults/FaultCodes.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmont {

namespace {

// The location given to the error reporter for a Failure during a read, the same for both routes.
const QString kReadLocation = QStringLiteral("frmFaults, cmdRead_Click()");

} // namespace

// The object name "frmFaults" is how showFaultsWindow finds the one open instance.
FaultsWindow::FaultsWindow(AppContext& ctx, Frame& main, QWidget* parent)
    : QWidget(parent), ctx_(ctx), main_(main) {
    setObjectName(QStringLiteral("frmFaults"));
    setWindowTitle(QStringLiteral("  Fault Viewer"));
    setWindowIcon(artwork::programIcon());

    recFaults_ = new QFrame(this);
    recFaults_->setObjectName(QStringLiteral("recFaults"));
    recFaults_->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(recFaults_);
    grid->setHorizontalSpacing(12);
    // Row i holds record i: caption in column 0, text in column 1.
    for (int i = 0; i < faults::kRecordCount; ++i) {
        auto* caption = new QLabel(faults::recordCaption(i), recFaults_);
        caption->setObjectName(QStringLiteral("lblFaults_%1").arg(i));
        auto* text = new QLabel(QString::fromLatin1(faults::kNotReadYet), recFaults_);
        // The text labels get object names 11 to 16, matching their slots in lblFaults_.
        text->setObjectName(QStringLiteral("lblFaults_%1").arg(kFirstTextLabel + i));
        // Room for the longest explanation, so that a new read never changes the window's width.
        text->setMinimumWidth(
            text->fontMetrics().horizontalAdvance(QStringLiteral("Over-Current During Steady State (OCn)")) +
            4);
        grid->addWidget(caption, i, 0);
        grid->addWidget(text, i, 1);
        const auto row = static_cast<std::size_t>(i);
        lblFaults_[row] = caption;
        // Slots 6 to 10 of lblFaults_ are never filled and stay null.
        lblFaults_[static_cast<std::size_t>(kFirstTextLabel) + row] = text;
    }
    grid->setColumnStretch(1, 1);

    cmdRead_ = new QPushButton(QStringLiteral("Read"), this);
    cmdRead_->setObjectName(QStringLiteral("cmdRead"));
    cmdRead_->setToolTip(QStringLiteral("Read Fault Info From Drive"));
    cmdClose_ = new QPushButton(QStringLiteral("Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    cmdClose_->setToolTip(QStringLiteral("Close This Window"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdRead_);
    buttons->addWidget(cmdClose_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(recFaults_);
    layout->addLayout(buttons);
    // A fixed single border: the window keeps the size its texts need.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdRead_, &QPushButton::clicked, this, &FaultsWindow::cmdRead_Click);
    connect(cmdClose_, &QPushButton::clicked, this, &FaultsWindow::cmdClose_Click);
}

// Bounds-checked lookup: indices 6 to 10 are in range but null, so both yield nullptr.
QLabel* FaultsWindow::lblFaults(int index) const {
    return index >= 0 && index < static_cast<int>(lblFaults_.size())
               ? lblFaults_[static_cast<std::size_t>(index)]
               : nullptr;
}

// Resetting to "N/A" first keeps texts from an earlier opening from showing while the new read
// runs or if it fails early.
void FaultsWindow::Form_Load() {
    for (int i = 0; i < faults::kRecordCount; ++i) {
        lblFaults(kFirstTextLabel + i)->setText(QString::fromLatin1(faults::kNotReadYet));
    }
    loaded_ = true;
    cmdRead_Click();
}

// An index without a label is ignored, so a caption index would be overwritten only with a valid
// one.
void FaultsWindow::FaultCodes(int code, int index) {
    if (QLabel* label = lblFaults(index)) {
        label->setText(faults::faultText(code));
    }
}

// Texts before fromIndex keep what the same read just put there.
void FaultsWindow::showNotRead(int fromIndex) {
    for (int i = fromIndex; i < faults::kRecordCount; ++i) {
        lblFaults(kFirstTextLabel + i)->setText(QString::fromLatin1(faults::kCouldNotBeRead));
    }
}

void FaultsWindow::cmdRead_Click() {
    // A click that reaches a running read through its waits is not a second read.
    if (reading_) {
        return;
    }
    // The flag is cleared after a caught Failure too, so the next Read runs.
    reading_ = true;
    try {
        readRecords();
    } catch (const Failure& failure) {
        showNotRead(0);
        ctx_.errors.ErrHandler(failure.number, failure.description, kReadLocation);
    }
    reading_ = false;
}

// Without a link nothing is read and the texts keep what they show; the offer's callback runs the
// frame's Connect command.
void FaultsWindow::readRecords() {
    DriveLink& link = main_.driveLink();
    if (!link.linkUp()) {
        offerToConnect(ctx_, [this] { main_.runCommand(QStringLiteral("mnuConnect")); });
        return;
    }
    if (link.route().isOpc()) {
        // The OPC read may show the module's loss-of-link message; no busy pointer over it.
        const BusyScope busy(ctx_.errors.shell(), BusyScope::PollTimer);
        readOverOpc();
    } else {
        // The poll would only queue behind the read; once the read has ended, failed or not, the
        // poll runs again, so that a drive that stopped answering is found as a lost link.
        const BusyScope busy(ctx_.errors.shell(), BusyScope::PollTimer | BusyScope::Pointer);
        readOverSerial();
    }
}

// The serial route reads all six records in one transaction starting at P6.31.
void FaultsWindow::readOverSerial() {
    DriveLink& link = main_.driveLink();
    link.UploadWhile(faults::kFirstRecordRegister, faults::kRecordCount);
    const DriveRoute& route = link.route();
    // After a failed read the buffer still holds the last good read, perhaps of other registers.
    if (transactionFailed(route) || route.transactionRegister() != faults::kFirstRecordRegister) {
        ctx_.errors.ErrorLog(QStringLiteral("Fault records from P6.31 could not be read"),
                             QStringLiteral("Communication"), route.status(),
                             QStringLiteral(" in frmFaults, cmdRead_Click()."));
        showNotRead(0);
        return;
    }
    // route.value(i) is the i-th register of the block, so value 0 is P6.31.
    for (int i = 0; i < faults::kRecordCount; ++i) {
        FaultCodes(route.value(i), kFirstTextLabel + i);
    }
}

// OPC reads each record as its own item, named by its code ("631" to "636").
void FaultsWindow::readOverOpc() {
    DriveLink& link = main_.driveLink();
    for (int i = 0; i < faults::kRecordCount; ++i) {
        // kUploadError is the value UploadWhile returns for a failed read, compared before it
        // could be shown as a code.
        const int code = link.UploadWhile(faults::recordRegister(i), 1, faults::recordCode(i));
        if (code == DriveLink::kUploadError) {
            // The records come through the same server and module: the rest would fail alike, each
            // after its own time-out and message.
            ctx_.errors.ErrorLog(QStringLiteral("Fault records from ") + faults::recordCaption(i).left(5) +
                                     QStringLiteral(" could not be read"),
                                 QStringLiteral("OPC"), 9999,
                                 QStringLiteral(" in frmFaults, cmdRead_Click()."));
            // The first five characters of the caption are the parameter ("P6.33" for i = 2);
            // records read before i keep their new texts.
            showNotRead(i);
            return;
        }
        FaultCodes(code, kFirstTextLabel + i);
    }
}

// loaded_ goes false before the hide, so the next opening runs Form_Load and reads again.
void FaultsWindow::cmdClose_Click() {
    loaded_ = false;
    emit closeRequested();
}

// The event is always accepted; only the loaded flag changes.
void FaultsWindow::closeEvent(QCloseEvent* event) {
    loaded_ = false;
    event->accept();
}

// Looks for an existing instance by object name before building one, so the window and its
// subwindow are created only once.
FaultsWindow& showFaultsWindow(Frame& main, AppContext& ctx) {
    QMdiArea* area = main.mdiArea();
    auto* window = area->findChild<FaultsWindow*>(QStringLiteral("frmFaults"));
    QMdiSubWindow* frame = nullptr;
    if (window == nullptr) {
        window = new FaultsWindow(ctx, main);
        frame = area->addSubWindow(window, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint |
                                               Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                               Qt::WindowCloseButtonHint);
        // The subwindow is kept on close, only hidden, so it and its window are reused by the next
        // call.
        frame->setAttribute(Qt::WA_DeleteOnClose, false);
        frame->setWindowIcon(artwork::programIcon());
        // Close hides the subwindow the same way its close box does.
        QObject::connect(window, &FaultsWindow::closeRequested, frame, &QMdiSubWindow::hide);
    } else {
        frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    }
    // A window that is still loaded is only brought forward, without a new read.
    const bool load = !window->loaded();
    if (load) {
        frame->hide();
        window->show();
    }
    frame->show();
    frame->raise();
    area->setActiveSubWindow(frame);
    // Form_Load runs after the subwindow is shown and active, so the read happens with the window
    // on screen.
    if (load) {
        window->Form_Load();
    }
    return *window;
}

// The command keeps references to main and ctx, which must live as long as the command can run; a
// Failure while showing is reported under the menu's location.
void installFaultsWindow(Frame& main, AppContext& ctx) {
    main.setCommand(QStringLiteral("mnuFaults"), [&main, &ctx] {
        try {
            showFaultsWindow(main, ctx);
        } catch (const Failure& failure) {
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmMain, mnuFaults_Click"));
        }
    });
}

} // namespace velmont
