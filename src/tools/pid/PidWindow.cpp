/*
 * A Qt MDI tool window for tuning a drive's PID loop. The constructor builds the plot, the gain
 * boxes, the setpoint knob and the RUN/STOP buttons. It then loads the connected drive's gain
 * limits from the catalogue and the PID values over the link. A 100 ms timer copies setpoint and
 * feedback from the shared drive values into five sample rings that the strip chart draws from,
 * and each gain the drive accepts adds a mark to that gain's ring. Closing needs a stopped drive
 * unless link loss or quit forces it. installPid registers the menu command that checks the link
 * and P7.00 before it raises the open window or builds a new one.
 */
#include "tools/pid/PidWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/ErrorReporter.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/Recordset.h"
#include "link/DriveLink.h"
#include "link/OpcUaRoute.h"
#include "link/TransferSupport.h"
#include "tools/ToolWindow.h"
#include "tools/keypad/KeypadModel.h"
#include "tools/keypad/KeypadWindow.h"
#include "tools/pid/PidModel.h"
#include "tools/trend/SetTrendXDialog.h"
#include "tools/trend/StripChart.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmont {

namespace {

// The object name is also the key pidWindow uses to find an open window among the MDI area's
// children, so it must stay unique there.
const QString kWindowName = QStringLiteral("frmPID");

// Builds the location passed to the error reporter, e.g. "GetPID" becomes "frmPID, GetPID".
QString location(const QString& procedure) {
    return QStringLiteral("frmPID, ") + procedure;
}

// A small filled circle: the key to a gain's marks on the plot.
class Dot final : public QWidget {
public:
    // A fixed 12×12 size keeps each gain's key the same size beside its label.
    Dot(const QColor& colour, QWidget* parent) : QWidget(parent), colour_(colour) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.setBrush(colour_);
        // Inset by one pixel so the 1-pixel outline is not clipped at the widget's edge.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }

private:
    QColor colour_;
};

const QColor kSetpointColour(0x4f, 0xd1, 0x6b);
const QColor kFeedbackColour(0xff, 0xff, 0x00);
// Indexed by gain in P, I, D order; the same colour is used for the plot's mark channel and for
// the Dot beside that gain's box.
const QColor kMarkColours[3] = {QColor(0xff, 0x20, 0x20), QColor(0xff, 0xff, 0xff), QColor(0x30, 0x70, 0xff)};

} // namespace

PidWindow::PidWindow(AppContext& ctx, Frame& frame, QWidget* parent)
    : QWidget(parent), ctx_(ctx), frame_(frame), link_(frame.driveLink()) {
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("  PID Tuning"));
    setWindowIcon(artwork::programIcon());
    buildWidgets();

    // Without a link there is no drive to stop: the window goes with the link, and with the program.
    connect(&ctx_.telemetry, &DriveTelemetry::healthChanged, this, [this](LinkHealth health) {
        // closeWithoutCheck sets the flag that lets Form_QueryUnload skip its stopped-drive check,
        // so these closes cannot be refused.
        if (health == LinkHealth::Lost || health == LinkHealth::Offline) {
            closeWithoutCheck();
        }
    });
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { closeWithoutCheck(); });

    // The timer starts only when Form_Load succeeded, so a window that failed to load never
    // samples.
    tmrPID_ = new QTimer(this);
    tmrPID_->setObjectName(QStringLiteral("tmrPID"));
    tmrPID_->setInterval(100);
    connect(tmrPID_, &QTimer::timeout, this, &PidWindow::tmrPID_Timer);
    Form_Load();
    if (loaded_) {
        tmrPID_->start();
    }
}

PidWindow::~PidWindow() {
    // The chart draws from the rings: it goes first.
    delete chart_;
}

void PidWindow::buildWidgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 6);
    outer->setSpacing(6);

    // The chart keeps pointers into rings_, a member array whose elements stay at fixed addresses
    // for the window's life.
    chart_ = new trend::StripChart(this);
    chart_->setObjectName(QStringLiteral("trend2"));
    // The order must match rings_. Channels 0 and 1 are the setpoint and feedback fed by the
    // timer. The last three are the flagged mark channels that cmdPID_Click feeds through
    // pid::gain(index).markChannel.
    QVector<trend::ChannelStyle> styles = {
        {QStringLiteral("PID Setpoint"), QStringLiteral("PID Setpoint"), kSetpointColour, 0, false},
        {QStringLiteral("PID Feedback"), QStringLiteral("PID Feedback"), kFeedbackColour, 0, false},
        {QStringLiteral("PMark"), QString(), kMarkColours[0], 0, true},
        {QStringLiteral("IMark"), QString(), kMarkColours[1], 0, true},
        {QStringLiteral("DMark"), QString(), kMarkColours[2], 0, true},
    };
    QVector<const trend::SampleRing*> rings;
    for (const trend::SampleRing& ring : rings_) {
        rings << &ring;
    }
    chart_->setChannels(styles, rings);
    chart_->setAxisTitles(QStringLiteral("Value"), QString());
    // This span is a first guess; Form_Load replaces the top with the drive's PID maximum.
    chart_->setYSpan(0, 100.0);
    chart_->setCursorVisible(false);
    chart_->setCursorChannel(0);
    outer->addWidget(chart_, 1);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(10);
    const char* const captions[] = {"P - P7.20", "I - P7.21", "D - P7.22"};
    // Each pass builds one gain's column. i is captured by value, so each Update button calls
    // cmdPID_Click with its own index, and txtPID_ and cmdPID_ end up indexed 0 to 2 in P, I, D
    // order.
    for (int i = 0; i < 3; ++i) {
        auto* column = new QGridLayout;
        column->setVerticalSpacing(3);
        auto* shape = new Dot(kMarkColours[i], this);
        shape->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
        auto* label = new QLabel(QLatin1String(captions[i]), this);
        label->setObjectName(QStringLiteral("lblPID%1").arg(i));
        auto* box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtPID%1").arg(i));
        box->setFixedWidth(80);
        box->setAlignment(Qt::AlignRight);
        auto* update = new QPushButton(QStringLiteral("Update"), this);
        update->setObjectName(QStringLiteral("cmdPID%1").arg(i));
        // Auto-default is off so that no button here becomes the one Enter presses; the event
        // filter turns Enter into a focus move instead.
        update->setAutoDefault(false);
        column->addWidget(shape, 0, 0);
        column->addWidget(label, 0, 1);
        column->addWidget(box, 1, 0, 1, 2);
        column->addWidget(update, 2, 0, 1, 2);
        controls->addLayout(column);
        txtPID_ << box;
        cmdPID_ << update;
        connect(update, &QPushButton::clicked, this, [this, i] { cmdPID_Click(i); });
    }

    auto* knobColumn = new QVBoxLayout;
    knobColumn->setSpacing(2);
    lblPIDSetpoint_ = new QLabel(QStringLiteral("PID Setpoint (P7.10)"), this);
    lblPIDSetpoint_->setObjectName(QStringLiteral("lblPIDSetpoint"));
    lblPIDSetpoint_->setAlignment(Qt::AlignCenter);
    // The knob's face is drawn for a dark ground.
    auto* knobGround = new QWidget(this);
    knobGround->setObjectName(QStringLiteral("picKnob"));
    knobGround->setAutoFillBackground(true);
    QPalette ground = knobGround->palette();
    ground.setColor(QPalette::Window, QColor(0x1f, 0x22, 0x26));
    knobGround->setPalette(ground);
    auto* knobLayout = new QVBoxLayout(knobGround);
    knobLayout->setContentsMargins(2, 2, 2, 2);
    knob_ = new keypad::Knob(knobGround);
    knob_->setUnit(QString());
    knob_->setWheelStep(10);
    knob_->setFixedSize(104, 104);
    knobLayout->addWidget(knob_);
    knobColumn->addWidget(lblPIDSetpoint_);
    knobColumn->addWidget(knobGround, 0, Qt::AlignHCenter);
    controls->addLayout(knobColumn);

    auto* drive = new QVBoxLayout;
    auto* lblDrive = new QLabel(QStringLiteral("DRIVE"), this);
    lblDrive->setObjectName(QStringLiteral("lblDrive"));
    lblDrive->setAlignment(Qt::AlignCenter);
    auto* cmdRun = new QPushButton(QStringLiteral("RUN"), this);
    cmdRun->setObjectName(QStringLiteral("cmdRun"));
    cmdRun->setStyleSheet(
        QStringLiteral("QPushButton { background: #2fbf4a; color: #06210b; font-weight: bold; "
                       "padding: 6px 14px; border: 1px solid #145a22; border-radius: 4px; }"));
    auto* cmdStop = new QPushButton(QStringLiteral("STOP"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setStyleSheet(
        QStringLiteral("QPushButton { background: #e0312a; color: #ffffff; font-weight: bold; "
                       "padding: 6px 14px; border: 1px solid #6a1410; border-radius: 4px; }"));
    drive->addWidget(lblDrive);
    drive->addWidget(cmdRun);
    drive->addWidget(cmdStop);
    drive->addStretch();
    controls->addLayout(drive);

    auto* right = new QVBoxLayout;
    lblCursor_ = new QLabel(QStringLiteral("Value At Selected Cursor:"), this);
    lblCursor_->setObjectName(QStringLiteral("lblCursor"));
    lblCursorVal_ = new QLabel(QStringLiteral("..."), this);
    lblCursorVal_->setObjectName(QStringLiteral("lblCursorVal"));
    lblCursor_->hide();
    lblCursorVal_->hide();
    auto* cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setAutoDefault(false);
    // The plot's data cursor, hidden at first.
    auto* cmdCursor = new QPushButton(QStringLiteral("Cursor"), this);
    cmdCursor->setObjectName(QStringLiteral("cmdCursor"));
    cmdCursor->setCheckable(true);
    cmdCursor->setAutoDefault(false);
    cmdCursor->setToolTip(QStringLiteral("Show or hide the data cursor on the plot"));
    connect(cmdCursor, &QPushButton::toggled, this, [this](bool shown) {
        chart_->setCursorVisible(shown);
        // The readout is refreshed at once on toggle rather than waiting for the next cursor move.
        lblCursorVal_->setText(QString::number(chart_->cursorValue(), 'f', 2));
    });
    right->addWidget(lblCursor_);
    right->addWidget(lblCursorVal_);
    right->addStretch();
    right->addWidget(cmdCursor);
    right->addWidget(cmdClose);
    controls->addLayout(right);
    outer->addLayout(controls);

    lblDriveStat_ = new QLabel(QStringLiteral("Drive Status"), this);
    lblDriveStat_->setObjectName(QStringLiteral("lblDriveStat"));
    lblDriveStat_->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(lblDriveStat_);

    connect(cmdRun, &QPushButton::clicked, this, &PidWindow::cmdRun_Click);
    connect(cmdStop, &QPushButton::clicked, this, &PidWindow::cmdStop_Click);
    connect(cmdClose, &QPushButton::clicked, this, &PidWindow::cmdClose_Click);
    connect(knob_, &keypad::Knob::positionChangeFinished, this, &PidWindow::iKnobX1_PositionChangeFinished);
    connect(chart_, &trend::StripChart::cursorMoved, this,
            [this](double value) { lblCursorVal_->setText(QString::number(value, 'f', 2)); });
    connect(chart_, &trend::StripChart::rightClicked, this, [this] {
        try {
            // The dialog is parented to the main window when there is an MDI area, and to this
            // window otherwise.
            QWidget* main = frame_.mdiArea() != nullptr ? frame_.mdiArea()->window() : this;
            // Any exception from the dialog is reported under the name "iPlotX1_MouseUp".
            trend::setTrendXDialog(main, ctx_.prompter, ctx_.errors).openFor(chart_, QStringLiteral("2"));
        } catch (...) {
            report(QStringLiteral("iPlotX1_MouseUp"));
        }
    });
    // The knob holds the sampling while it is worked; Enter moves on like Tab.
    for (QWidget* w : findChildren<QWidget*>()) {
        // Only the children that exist at this point get the filter; widgets added later are not
        // watched.
        w->installEventFilter(this);
    }
    setFixedSize(700, 440);
}

QPushButton* PidWindow::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

bool PidWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Enter is swallowed for every watched child before the knob is checked, so the knob never
    // receives it.
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    if (watched == knob_) {
        // Auto-repeat events are ignored, so a held key stops the timer once and the repeated
        // releases do not restart it mid-hold.
        if (type == QEvent::MouseButtonPress ||
            (type == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())) {
            tmrPID_->stop();
        } else if (type == QEvent::MouseButtonRelease ||
                   (type == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())) {
            // The restart happens only when loaded, so releasing the knob cannot start sampling in
            // a window that failed to load.
            if (loaded_) {
                tmrPID_->start();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PidWindow::report(const QString& procedure) {
    // Must only be called from inside a catch block: the bare throw rethrows the exception being
    // handled. Failure keeps its number, and a std::exception is reported as number 0. Other
    // exception types are not caught here.
    try {
        throw;
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, location(procedure));
    } catch (const std::exception& e) {
        ctx_.errors.ErrHandler(0, QString::fromLocal8Bit(e.what()), location(procedure));
    }
}

std::optional<double> PidWindow::limitOf(int slot) const {
    std::optional<double> limit;
    try {
        const DriveValues& d = ctx_.drive;
        // Single-character model codes get a leading zero, e.g. "7" becomes "07". The trimmed
        // series is always prefixed with "0".
        const QString model = d.DriveModel.size() < 2 ? QStringLiteral("0") + d.DriveModel : d.DriveModel;
        // The catalogue is released on both the normal and the Failure path. A missing row, or a
        // "max" that does not parse as a number, leaves the limit empty.
        ctx_.ConnectDB();
        Recordset rows = ctx_.catalogue().driveParameter(QStringLiteral("0") + d.DriveSeries.trimmed(), model,
                                                         d.DriveRev, QString::number(slot));
        if (rows.recordCount() > 0) {
            bool ok = false;
            const double max = rows.value(QStringLiteral("max")).toDouble(&ok);
            if (ok) {
                limit = max;
            }
        }
        ctx_.releaseCatalogue();
    } catch (const Failure&) {
        ctx_.releaseCatalogue();
    }
    return limit;
}

void PidWindow::Form_Load() {
    try {
        // The connected drive's own limits, kept here: the open configuration may be of another
        // model, and its limits are not this drive's.
        for (int i = 0; i < pid::kGainCount; ++i) {
            limits_.at(static_cast<std::size_t>(i)) = limitOf(pid::gain(i).slot);
        }
        const bool read = GetPID();
        const QVector<float>& values = ctx_.drive.PidValues;
        // QVector::value returns 0 for an index past the end, so a short or empty PidValues
        // reaches pidModeReady as zeros.
        if (!read || !pid::pidModeReady(values.value(pid::kEntryMode), values.value(pid::kEntrySource))) {
            ctx_.prompter.ask(
                {QStringLiteral("PID Setpoint Functionality Disabled!"),
                 QStringLiteral(
                     "Either P7.00 or P7.02 is not set properly. Please check the following settings:") +
                     kLineBreak + kLineBreak + QStringLiteral("P7.00 > 00 (PID Operation NOT inhibited)") +
                     kLineBreak + QStringLiteral("P7.02 = 01 (Serial Communications)") + kLineBreak +
                     kLineBreak +
                     QStringLiteral(
                         "Until these settings are correct, PID tuning functionality will be unavailable."),
                 PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
            // The OPC items that GetPID may have subscribed are released here, because this window
            // is then deleted unshown and never reaches Form_QueryUnload.
            releaseItems();
            return;
        }
        const double maximum = pid::displayed(values.value(pid::kEntryMaximum));
        knob_->setMaximumHz(maximum);
        chart_->setYSpan(0, maximum);
        knob_->setHz(pid::displayed(values.value(pid::kEntrySetpoint)));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Both rings get one sample at the same stamp, so the plot has a starting point before the
        // first timer tick.
        rings_[0].append(now, pid::displayed(values.value(pid::kEntrySetpoint)));
        rings_[1].append(now, pid::displayed(values.value(pid::kEntryFeedback)));
        // This is set last: any exception above leaves loaded_ false, and installPid then deletes
        // the window.
        loaded_ = true;
    } catch (...) {
        report(QStringLiteral("Form_Load"));
    }
}

bool PidWindow::GetPID() {
    bool read = true;
    try {
        // The link reports its OPC state as text, and only the exact "True" selects the OPC path.
        if (link_.OpcLinkActive() == QLatin1String("True")) {
            // Item group 3 is the same group that releaseItems releases.
            OpcDataControl& items = link_.opc().data(3);
            items.reset();
            items.subscribe(pid::opcItemTable(link_.OpcDevicePrefix()));
            // This waits 1.5 s for the subscribed values to arrive. Nothing is checked on this
            // path, so read stays true.
            ctx_.pacer.pause(1.5);
        } else {
            // The block reads land in the PID values through the link's completion handler.
            read = link_.UploadWhile(pid::kGainBlock, pid::kGainCount) != DriveLink::kUploadError;
            // Both blocks are always requested. The second result is ANDed with the first, so a
            // failure in either makes the whole read false.
            read = link_.UploadWhile(pid::kPidMode, pid::kPidBlockSize) != DriveLink::kUploadError && read;
        }
        for (int i = 0; i < pid::kGainCount; ++i) {
            // presets_ holds the raw gains, and showGain formats them for the boxes.
            presets_.at(static_cast<std::size_t>(i)) = ctx_.drive.PidPresetValues.value(i);
            showGain(i);
        }
        knob_->setHz(pid::displayed(ctx_.drive.PidValues.value(pid::kEntrySetpoint)));
    } catch (...) {
        report(QStringLiteral("GetPID"));
        read = false;
    }
    return read;
}

void PidWindow::showGain(int index) {
    txtPID_[index]->setText(pid::gainText(index, presets_.at(static_cast<std::size_t>(index))));
}

void PidWindow::tmrPID_Timer() {
    try {
        // The cursor labels follow the chart's cursor state on every tick.
        const bool cursor = chart_->cursorVisible();
        lblCursor_->setVisible(cursor);
        lblCursorVal_->setVisible(cursor);
        const QVector<float>& values = ctx_.drive.PidValues;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Both rings get the same stamp on each tick. At 100 ms and 15000 samples, a ring holds
        // 1500 s (25 minutes) before the oldest samples are overwritten.
        rings_[0].append(now, pid::displayed(values.value(pid::kEntrySetpoint)));
        rings_[1].append(now, pid::displayed(values.value(pid::kEntryFeedback)));
        // The status text is copied each tick from the main window's status panel.
        lblDriveStat_->setText(driveStateText());
    } catch (...) {
        report(QStringLiteral("tmrPID_Timer"));
    }
}

void PidWindow::iKnobX1_PositionChangeFinished(double position) {
    try {
        // The knob position is converted to the register value, and Download1's result is not
        // checked here.
        link_.Download1(pid::kPidSetpoint, pid::setpointRegister(position));
    } catch (...) {
        report(QStringLiteral("iKnobX1_PositionChangeFinished"));
    }
}

void PidWindow::cmdPID_Click(int index) {
    if (index < 0 || index >= pid::kGainCount) {
        return;
    }
    try {
        // Confirmation comes before the timer stops, so declining leaves sampling running.
        if (ctx_.prompter.ask(
                {QStringLiteral("Confirm Action"),
                 QStringLiteral("You are about to make a RUN-TIME change to the VQ AC Drive operation!") +
                     kLineBreak + QStringLiteral("Are you sure you want to continue?"),
                 PromptIcon::None, PromptButtons::YesNo, PromptAnswer::Yes}) != PromptAnswer::Yes) {
            return;
        }
    } catch (...) {
        report(QStringLiteral("cmdPID_Click()"));
        return;
    }
    // The timer stays stopped across the check, any message and the download. It restarts
    // afterwards only when loaded.
    tmrPID_->stop();
    try {
        const auto i = static_cast<std::size_t>(index);
        // checkGain judges the box text against the drive's limit for this gain. raw is what is
        // written to the drive, and value is what is plotted as the mark.
        const pid::GainCheck check = pid::checkGain(index, txtPID_[index]->text(), limits_.at(i));
        if (check.verdict != pid::GainVerdict::Accepted) {
            ctx_.prompter.ask(
                {check.title, check.text, PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
            // A rejected entry is replaced by the last gain known to be on the drive.
            showGain(index);
        } else if (link_.Download1(pid::gain(index).reg, check.raw)) {
            // Marked only once the drive holds the new gain.
            presets_.at(i) = check.raw;
            rings_.at(static_cast<std::size_t>(pid::gain(index).markChannel))
                .append(QDateTime::currentMSecsSinceEpoch(), check.value);
            showGain(index);
        } else {
            // The drive kept its gain (the link logged why): the box shows that one again.
            showGain(index);
        }
    } catch (...) {
        report(QStringLiteral("cmdPID_Click()"));
    }
    if (loaded_) {
        tmrPID_->start();
    }
}

void PidWindow::cmdRun_Click() {
    try {
        // Any nonzero fault code blocks the run command.
        if (ctx_.drive.DriveFaultCode != 0) {
            ctx_.prompter.ask({QStringLiteral("Drive Fault(s) Exists"),
                               QStringLiteral("There is a fault present in the drive.") + kLineBreak +
                                   QStringLiteral("Before proceeding, reset all faults using") + kLineBreak +
                                   QStringLiteral("the hardware keypad on the drive."),
                               PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
            return;
        }
        // RUN writes 1 to the run command register, and STOP writes 0.
        link_.Download1(pid::kRunCommand, 1);
    } catch (...) {
        report(QStringLiteral("cmdRun_Click"));
    }
}

void PidWindow::cmdStop_Click() {
    try {
        link_.Download1(pid::kRunCommand, 0);
    } catch (...) {
        report(QStringLiteral("cmdStop_Click"));
    }
}

void PidWindow::cmdClose_Click() {
    try {
        if (ctx_.prompter.ask(
                {QStringLiteral(" Unsaved Data May Exist"),
                 QStringLiteral("Any information collected by this trend will be lost.") + kLineBreak +
                     QStringLiteral("Ensure any needed data has been saved before closing."),
                 PromptIcon::Exclamation, PromptButtons::OkCancel, PromptAnswer::Ok}) == PromptAnswer::Ok) {
            // Cancel leaves the window and the collected trend untouched.
            closeFrame();
        }
    } catch (...) {
        report(QStringLiteral("cmdClose_Click()"));
    }
}

QString PidWindow::driveStateText() const {
    // The status is read from the main window's label found by object name. Without an MDI area or
    // such a label, the text is empty.
    QWidget* main = frame_.mdiArea() != nullptr ? frame_.mdiArea()->window() : nullptr;
    const auto* panel =
        main != nullptr ? main->findChild<QLabel*>(QStringLiteral("stbMain_Panel2")) : nullptr;
    return panel != nullptr ? panel->text() : QString();
}

void PidWindow::releaseItems() {
    try {
        link_.opc().data(3).release();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               location(QStringLiteral("QueryUnload()")));
    }
}

bool PidWindow::Form_QueryUnload() {
    // Unless closeWithoutCheck set unchecked_, keypad::stoppedText must accept the status panel's
    // text before the window may close.
    if (!unchecked_ && !keypad::stoppedText(driveStateText())) {
        ctx_.prompter.ask({QStringLiteral("Drive Must Be Stopped!"),
                           QStringLiteral("Drive must be stopped before exiting PID Tuning."),
                           PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
        return false;
    }
    // The OPC items are released and sampling stops only once closing is allowed.
    releaseItems();
    tmrPID_->stop();
    return true;
}

void PidWindow::closeEvent(QCloseEvent* event) {
    if (Form_QueryUnload()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void PidWindow::closeWithoutCheck() {
    unchecked_ = true;
    closeFrame();
}

void PidWindow::closeFrame() {
    closeToolWindow(this);
}

PidWindow* pidWindow(Frame& main) {
    // Returns null when no window of that name is open. The frame must have an MDI area here.
    return main.mdiArea()->findChild<PidWindow*>(kWindowName);
}

void installPid(Frame& main, AppContext& ctx) {
    // main and ctx are captured by reference, so both must outlive the registered command.
    main.setCommand(QStringLiteral("mnuPID"), [&main, &ctx] {
        try {
            DriveLink& link = main.driveLink();
            if (!link.linkUp()) {
                offerToConnect(ctx, [&main] { main.runCommand(QStringLiteral("mnuConnect")); });
                return;
            }
            // A zero result is taken as P7.00 not being above 00, and the command stops before the
            // settings message is shown.
            if (link.UploadWhile(pid::kPidMode, 1, QStringLiteral("700")) == 0) {
                ctx.prompter.ask({QStringLiteral("Incorrect Settings"),
                                  QStringLiteral("P7.00 must be > 00 prior to PID operations."),
                                  PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
                return;
            }
            const QString text =
                QStringLiteral("Warning: This function is intended for maintenance purposes only.") +
                kLineBreak + QStringLiteral("The drive must be stopped to change to the proper settings") +
                kLineBreak + QStringLiteral("and to exit the PID tuning function.") + kLineBreak +
                kLineBreak +
                QStringLiteral("For proper operation, please ensure the following settings are correct:") +
                kLineBreak + kLineBreak + QStringLiteral("P3.00 = 03 or 04 (RS-485 Interface)") + kLineBreak +
                QStringLiteral("P4.00 = 05 (RS-485 Interface)") + kLineBreak +
                QStringLiteral("P7.00 > 00 (PID Operation NOT inhibited)") + kLineBreak +
                QStringLiteral("P7.02 = 01 (Serial Communications)");
            if (ctx.prompter.ask({QStringLiteral("Proper Settings Required"), text, PromptIcon::Information,
                                  PromptButtons::OkCancel, PromptAnswer::Ok}) != PromptAnswer::Ok) {
                return;
            }
            // Only one window is kept: an open one is raised instead of building another.
            if (PidWindow* open = pidWindow(main)) {
                raiseToolWindow(main, open);
                return;
            }
            auto* window = new PidWindow(ctx, main);
            if (!window->loaded()) {
                // Told why at load; there is nothing to tune.
                delete window;
                return;
            }
            showToolWindow(main, window);
        } catch (const Failure& failure) {
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmMain, mnuPID_Click"));
        }
    });
}

} // namespace velmont
