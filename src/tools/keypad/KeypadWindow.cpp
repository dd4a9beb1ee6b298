/*
 * A maintenance keypad for the drive, shown as a tool window: a seven-segment display with a
 * caption, five lamps, a speed knob that can be swapped for Up and Down keys, and Run, Stop and
 * direction keys that each write one command register. Telemetry signals copy the status word and
 * monitor values into fields, and two timers turn those copies into the display value and the
 * lamps at their own pace. Form_Load runs once from the constructor before the timers start: it
 * sets their intervals and reads the knob's range and the catalogue limits that Up and Down keep.
 * Closing asks for a stopped drive unless the link is lost or the program quits.
 */
#include "tools/keypad/KeypadWindow.h"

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
#include "tools/ToolWindow.h"
#include "tools/keypad/KeypadArt.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace velmont {

using keypad::Lamp;

namespace {

// keypadWindow finds an open keypad by this object name, so the menu command raises it instead of
// opening a second one.
const QString kWindowName = QStringLiteral("frmKeypad");
// Lamp pixmaps are square, this many pixels on a side.
constexpr int kLampSize = 18;
// The knob's maximum in Hz before Form_Load reads the drive's, and after a failed read.
constexpr double kDesignedKnobMaximum = 60.0;

// "Form_Load" becomes "frmKeypad, Form_Load" for the error reporter.
QString location(const QString& procedure) {
    return QStringLiteral("frmKeypad, ") + procedure;
}

// The caption colour for each lamp state; Transition and any value outside the four give yellow.
QString lampColour(Lamp lamp) {
    switch (lamp) {
    case Lamp::White:
        return QStringLiteral("#ffffff");
    case Lamp::Off:
        return QStringLiteral("rgb(128,128,128)");
    case Lamp::On:
        return QStringLiteral("#ff0000");
    case Lamp::Transition:
        break;
    }
    return QStringLiteral("#ffff00");
}

// A membrane key of the keypad: a coloured, rounded face.
QPushButton* key(const QString& name, const QString& caption, const QString& face, const QString& text,
                 QWidget* parent) {
    // Both gradient stops take the face colour, so the face is flat; a pressed key moves its text
    // 2 px down. Tab focus only: a click does not take focus from the knob.
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setFocusPolicy(Qt::TabFocus);
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, "
                       "stop:1 %1); color: %2; font-weight: bold; border: 2px solid #111; "
                       "border-radius: 7px; padding: 6px 4px; }"
                       "QPushButton:pressed { border: 2px solid #ddd; padding-top: 8px; }"
                       "QPushButton:disabled { color: #777; }")
            .arg(face, text));
    return b;
}

// The window's seven-segment glass: the display drawing behind the caption and the digits.
class DisplayPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The display drawing fills the panel; the caption and the digits are child widgets drawn over
    // it.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        keypad::art::paint(painter, QStringLiteral("display"), rect());
    }
};

} // namespace

namespace keypad {

// Positions are kept in hundredths of a hertz: a single step of 10 is 0.1 Hz, a page step of 100
// is 1 Hz, and the designed 60 Hz is a maximum of 6000.
Knob::Knob(QWidget* parent) : QDial(parent) {
    setObjectName(QStringLiteral("iKnobX1"));
    setNotchesVisible(true);
    setWrapping(false);
    setSingleStep(10);
    setPageStep(100);
    setNotchTarget(6.0);
    setMaximumHz(kDesignedKnobMaximum);
    // A drag sends once on release; other moves (keys, wheel, page clicks) send on each change.
    // Changes made by setHz, setMaximumHz or the press are not sent.
    connect(this, &QDial::sliderReleased, this, [this] { emit positionChangeFinished(hz()); });
    connect(this, &QDial::valueChanged, this, [this] {
        if (!setting_ && !isSliderDown()) {
            emit positionChangeFinished(hz());
        }
    });
}

// The guard keeps a knob set to match the drive from writing back to it; 45.678 Hz is
// lround(4567.8) = 4568.
void Knob::setHz(double hz) {
    setting_ = true;
    setValue(static_cast<int>(std::lround(hz * 100.0)));
    setting_ = false;
}

// A maximum below the present value clamps the value and emits valueChanged; without the guard
// that clamped value would be written to the drive.
void Knob::setMaximumHz(double hz) {
    setting_ = true;
    setMaximum(static_cast<int>(std::lround(hz * 100.0)));
    setting_ = false;
}

// pressed goes out before QDial's handling, so the window switches its display to the setpoint
// first.
void Knob::mousePressEvent(QMouseEvent* event) {
    emit pressed();
    // The press moves the pointer to the click; that place is sent when the knob is let go.
    setting_ = true;
    QDial::mousePressEvent(event);
    setting_ = false;
}

void Knob::wheelEvent(QWheelEvent* event) {
    // One notch of the wheel is one step (a hertz unless set), whatever the desktop's scroll setting.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0) {
        setValue(value() + notches * wheelStep_);
    }
    // Accepted even at zero, so the wheel does not reach the parent.
    event->accept();
}

void Knob::paintEvent(QPaintEvent* /*event*/) {
    // A machined knob: a dark skirt with a scale, a brushed cap and a pointer, and the position
    // as a number under it.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A 16 px strip is kept under the face for the number.
    const qreal side = std::min(width(), height() - 16);
    const QRectF face((width() - side) / 2.0, 0, side, side);
    const QPointF centre = face.center();
    const qreal radius = side / 2.0;
    // A zero range gives 0 instead of dividing by zero.
    const qreal fraction =
        maximum() > minimum() ? double(value() - minimum()) / (maximum() - minimum()) : 0.0;
    // The scale runs from 7:30 to 4:30 (300 degrees), as on the drive's potentiometer.
    const auto angleAt = [](qreal f) {
        // Counterclockwise from 3 o'clock: fraction 0 is 240 degrees (7:30) and 1 is -60 degrees
        // (4:30); the sine is negated below because screen y grows downward.
        return (240.0 - 300.0 * f) * M_PI / 180.0;
    };
    p.setPen(QPen(QColor(0x9a, 0xa0, 0xa8), 1.5));
    for (int i = 0; i <= 10; ++i) {
        const qreal a = angleAt(i / 10.0);
        const QPointF dir(std::cos(a), -std::sin(a));
        // Eleven ticks, one per tenth; those at 0, 50 and 100 percent are longer.
        p.drawLine(centre + dir * (radius - 2), centre + dir * (radius - (i % 5 == 0 ? 9 : 6)));
    }
    p.setPen(QPen(QColor(0xff, 0x8a, 0x1a), 3, Qt::SolidLine, Qt::RoundCap));
    // Angles in sixteenths of a degree; the negative span runs clockwise from 7:30, so fraction
    // 0.5 gives -2400, ending at 12 o'clock.
    p.drawArc(face.adjusted(3, 3, -3, -3), 240 * 16, static_cast<int>(-300.0 * fraction * 16));
    QRadialGradient cap(centre - QPointF(radius * 0.25, radius * 0.3), radius * 0.9);
    cap.setColorAt(0, QColor(0xd8, 0xdc, 0xe0));
    cap.setColorAt(0.6, QColor(0x8a, 0x90, 0x98));
    cap.setColorAt(1, QColor(0x40, 0x44, 0x4a));
    p.setPen(QPen(QColor(0x10, 0x10, 0x12), 1.5));
    p.setBrush(cap);
    p.drawEllipse(centre, radius * 0.68, radius * 0.68);
    const qreal a = angleAt(fraction);
    const QPointF dir(std::cos(a), -std::sin(a));
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + dir * radius * 0.2, centre + dir * radius * 0.6);
    p.setPen(QColor(0xe8, 0xe8, 0xe8));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRectF(0, height() - 16, width(), 16), Qt::AlignCenter, QString::number(hz(), 'f', 2) + unit_);
    // The dotted ring marks keyboard focus, which the custom face would otherwise not show.
    if (hasFocus()) {
        p.setPen(QPen(QColor(0xff, 0x8a, 0x1a), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, radius * 0.74, radius * 0.74);
    }
}

} // namespace keypad

// link_ and monitor_ are taken before buildWidgets; the monitor copy is what the display and
// Form_Load read until the first monitorChanged.
KeypadWindow::KeypadWindow(AppContext& ctx, Frame& frame, QWidget* parent)
    : QWidget(parent), ctx_(ctx), frame_(frame), link_(frame.driveLink()), monitor_(ctx.drive.MonitorValues) {
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("  Maintenance Keypad"));
    setWindowIcon(artwork::programIcon());
    buildWidgets();
    // Set before any stepping, so a series 1 drive never cycles onto the PID items.
    model_.setSeriesNumber(seriesNumber());
    // The present status word, so the first lamp tick need not wait for statusChanged.
    statusWord_ = ctx_.drive.DriveStatusWord;

    // The drive's values come with the telemetry's signals; the timers show them at their pace.
    connect(&ctx_.telemetry, &DriveTelemetry::statusChanged, this,
            [this] { statusWord_ = ctx_.drive.DriveStatusWord; });
    connect(&ctx_.telemetry, &DriveTelemetry::monitorChanged, this,
            [this] { monitor_ = ctx_.drive.MonitorValues; });
    connect(&ctx_.telemetry, &DriveTelemetry::identityChanged, this,
            [this] { model_.setSeriesNumber(seriesNumber()); });
    // Without a link there is no drive to stop: the keypad goes with the link.
    connect(&ctx_.telemetry, &DriveTelemetry::healthChanged, this, [this](LinkHealth health) {
        if (health == LinkHealth::Lost || health == LinkHealth::Offline) {
            closeWithoutCheck();
        }
    });
    // Nor does it hold the end of the program.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { closeWithoutCheck(); });

    // The timers exist before Form_Load, which sets their intervals, and start after it, so no
    // tick runs during its reads.
    tmrKeyDisplay_ = new QTimer(this);
    tmrKeyDisplay_->setObjectName(QStringLiteral("tmrKeyDisplay"));
    tmrKeypad_ = new QTimer(this);
    tmrKeypad_->setObjectName(QStringLiteral("tmrKeypad"));
    connect(tmrKeyDisplay_, &QTimer::timeout, this, &KeypadWindow::tmrKeyDisplay_Timer);
    connect(tmrKeypad_, &QTimer::timeout, this, &KeypadWindow::tmrKeypad_Timer);
    Form_Load();
    tmrKeyDisplay_->start();
    tmrKeypad_->start();
}

KeypadWindow::~KeypadWindow() = default;

void KeypadWindow::buildWidgets() {
    // paintEvent fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 14, 14, 12);
    outer->setSpacing(8);

    displayPanel_ = new DisplayPanel(this);
    displayPanel_->setObjectName(QStringLiteral("picDisplay"));
    displayPanel_->setFixedHeight(112);
    auto* display = new QVBoxLayout(displayPanel_);
    display->setContentsMargins(14, 6, 14, 10);
    display->setSpacing(6);
    lblDisplay_ = new QLabel(displayPanel_);
    lblDisplay_->setObjectName(QStringLiteral("lblDisplay"));
    lblDisplay_->setAlignment(Qt::AlignCenter);
    lblDisplay_->setStyleSheet(QStringLiteral("color: #00ff00; background: black; font-weight: bold;"));
    // Five digits with a small decimal point, which takes no digit position: "1750.0" fits.
    lcdValue_ = new QLCDNumber(5, displayPanel_);
    lcdValue_->setObjectName(QStringLiteral("lcdValue"));
    lcdValue_->setSmallDecimalPoint(true);
    lcdValue_->setSegmentStyle(QLCDNumber::Flat);
    lcdValue_->setFrameShape(QFrame::NoFrame);
    lcdValue_->setStyleSheet(QStringLiteral("color: #151a05; background: transparent;"));
    display->addWidget(lblDisplay_);
    display->addWidget(lcdValue_, 1);
    outer->addWidget(displayPanel_);

    auto* lampRow = new QGridLayout;
    lampRow->setHorizontalSpacing(4);
    lampRow->setVerticalSpacing(0);
    const char* const names[] = {"lblRun", "lblStop", "lblJog", "lblFwd", "lblRev"};
    const char* const captions[] = {"RUN", "STOP", "JOG", "FWD", "REV"};
    // The lamp lists are filled in the order RUN, STOP, JOG, FWD, REV, which showLamps relies on.
    for (int i = 0; i < 5; ++i) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QLatin1String(names[i]) + QStringLiteral("Lamp"));
        picture->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(QLatin1String(captions[i]), this);
        text->setObjectName(QLatin1String(names[i]));
        text->setAlignment(Qt::AlignCenter);
        lampPicture_ << picture;
        lampText_ << text;
        lampRow->addWidget(picture, 0, i);
        lampRow->addWidget(text, 1, i);
    }
    outer->addLayout(lampRow);

    auto* middle = new QHBoxLayout;
    auto* stepButtons = new QVBoxLayout;
    auto* cmdDisplayL = key(QStringLiteral("cmdDisplayL"), QStringLiteral("<"), QStringLiteral("#c9ced4"),
                            QStringLiteral("#111"), this);
    auto* cmdDisplayR = key(QStringLiteral("cmdDisplayR"), QStringLiteral(">"), QStringLiteral("#c9ced4"),
                            QStringLiteral("#111"), this);
    cmdDisplayL->setToolTip(QStringLiteral("Previous display item"));
    cmdDisplayR->setToolTip(QStringLiteral("Next display item"));
    auto* stepRow = new QHBoxLayout;
    stepRow->addWidget(cmdDisplayL);
    stepRow->addWidget(cmdDisplayR);
    stepButtons->addStretch();
    auto* stepCaption = new QLabel(QStringLiteral("DISPLAY"), this);
    stepCaption->setAlignment(Qt::AlignCenter);
    stepCaption->setStyleSheet(QStringLiteral("color: #c9ced4; font-size: 8pt;"));
    stepButtons->addWidget(stepCaption);
    stepButtons->addLayout(stepRow);
    cmdKnob_ = key(QStringLiteral("cmdKnob"), QStringLiteral("Buttons"), QStringLiteral("#5a6068"),
                   QStringLiteral("#f0f0f0"), this);
    stepButtons->addWidget(cmdKnob_);
    stepButtons->addStretch();
    middle->addLayout(stepButtons, 1);

    auto* speed = new QWidget(this);
    speed->setObjectName(QStringLiteral("picSpeed"));
    speed->setFixedSize(128, 124);
    auto* speedStack = new QGridLayout(speed);
    speedStack->setContentsMargins(0, 0, 0, 0);
    knob_ = new keypad::Knob(speed);
    // The knob spans both rows of the stack and Up and Down take one row each in the same space;
    // showKnob keeps only one of the two visible.
    speedStack->addWidget(knob_, 0, 0, 2, 1);
    cmdUp_ =
        key(QStringLiteral("cmdUp"), QString(), QStringLiteral("#3a3f46"), QStringLiteral("#fff"), speed);
    cmdDown_ =
        key(QStringLiteral("cmdDown"), QString(), QStringLiteral("#3a3f46"), QStringLiteral("#fff"), speed);
    cmdUp_->setIcon(keypad::art::arrow(true));
    cmdDown_->setIcon(keypad::art::arrow(false));
    // Hidden until showKnob; without auto-repeat a held key still sends only one write.
    for (QPushButton* b : {cmdUp_, cmdDown_}) {
        b->setIconSize(QSize(32, 32));
        b->setFixedSize(72, 54);
        b->setAutoRepeat(false);
        b->hide();
    }
    cmdUp_->setToolTip(QStringLiteral("Raise the speed reference (or the PID setpoint) by one step"));
    cmdDown_->setToolTip(QStringLiteral("Lower the speed reference (or the PID setpoint) by one step"));
    speedStack->addWidget(cmdUp_, 0, 0, Qt::AlignCenter);
    speedStack->addWidget(cmdDown_, 1, 0, Qt::AlignCenter);
    middle->addWidget(speed);
    outer->addLayout(middle);

    auto* commands = new QHBoxLayout;
    auto* cmdFwdRev = key(QStringLiteral("cmdFwdRev"), QStringLiteral(" Fwd / Rev"),
                          QStringLiteral("#8fd3ff"), QStringLiteral("#0b2233"), this);
    auto* cmdRun = key(QStringLiteral("cmdRun"), QStringLiteral("RUN"), QStringLiteral("#2fbf4a"),
                       QStringLiteral("#06210b"), this);
    auto* cmdStop = key(QStringLiteral("cmdStop"), QStringLiteral("STOP"), QStringLiteral("#e0312a"),
                        QStringLiteral("#ffffff"), this);
    commands->addWidget(cmdFwdRev);
    commands->addWidget(cmdRun);
    commands->addWidget(cmdStop);
    outer->addLayout(commands);

    auto* bottom = new QHBoxLayout;
    auto* logo = new QVBoxLayout;
    logo->setSpacing(0);
    auto* lblAD0 = new QLabel(QStringLiteral("ORLENDA"), this);
    lblAD0->setObjectName(QStringLiteral("lblAD0"));
    lblAD0->setStyleSheet(
        QStringLiteral("color: #e8e8e8; font-weight: bold; font-size: 12pt; letter-spacing: 2px;"));
    auto* lblAD1 = new QLabel(QStringLiteral("VQ drives"), this);
    lblAD1->setObjectName(QStringLiteral("lblAD1"));
    lblAD1->setStyleSheet(QStringLiteral("color: #ff8a1a; font-size: 8pt;"));
    logo->addWidget(lblAD0);
    logo->addWidget(lblAD1);
    bottom->addLayout(logo);
    bottom->addStretch();
    auto* cmdClose = key(QStringLiteral("cmdClose"), QStringLiteral("Close"), QStringLiteral("#5a6068"),
                         QStringLiteral("#f0f0f0"), this);
    bottom->addWidget(cmdClose);
    outer->addLayout(bottom);

    connect(cmdDisplayL, &QPushButton::clicked, this, &KeypadWindow::cmdDisplayL_Click);
    connect(cmdDisplayR, &QPushButton::clicked, this, &KeypadWindow::cmdDisplayR_Click);
    connect(cmdRun, &QPushButton::clicked, this, &KeypadWindow::cmdRun_Click);
    connect(cmdStop, &QPushButton::clicked, this, &KeypadWindow::cmdStop_Click);
    connect(cmdFwdRev, &QPushButton::clicked, this, &KeypadWindow::cmdFwdRev_Click);
    connect(cmdKnob_, &QPushButton::clicked, this, &KeypadWindow::cmdKnob_Click);
    // Close goes through the subwindow, so the close check in closeEvent runs.
    connect(cmdClose, &QPushButton::clicked, this, &KeypadWindow::closeFrame);
    // Up and Down act when pressed, once per press.
    connect(cmdUp_, &QPushButton::pressed, this, &KeypadWindow::cmdUp_MouseDown);
    connect(cmdDown_, &QPushButton::pressed, this, &KeypadWindow::cmdDown_MouseDown);
    connect(knob_, &keypad::Knob::pressed, this, &KeypadWindow::iKnobX1_MouseDown);
    connect(knob_, &keypad::Knob::positionChangeFinished, this,
            &KeypadWindow::iKnobX1_PositionChangeFinished);
    setFixedSize(300, 400);
}

void KeypadWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill shows through the panel drawing's transparent parts.
    painter.fillRect(rect(), QColor(0x1f, 0x22, 0x26));
    keypad::art::paint(painter, QStringLiteral("panel"), rect());
}

QPushButton* KeypadWindow::button(const QString& name) const {
    // By object name, searched through all children; null when no button has it.
    return findChild<QPushButton*>(name);
}

int KeypadWindow::seriesNumber() const {
    // A text that is not a number gives 0.
    return ctx_.drive.DriveSeries.trimmed().toInt();
}

// Only for use inside a catch block: the bare throw rethrows the exception being handled, and with
// none, std::terminate is called. A Failure is logged under the procedure; any other exception
// leaves report.
void KeypadWindow::report(const QString& procedure) {
    try {
        throw;
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, location(procedure));
    }
}

void KeypadWindow::Form_Load() {
    // Every load starts on item 0; the lamps still hold their state from the last status word,
    // white before the first.
    model_.setDisplayItem(0);
    lblDisplay_->setText(model_.caption());
    showLamps();
    // OPC is polled at 100 ms for both timers; the serial route gets 250 ms for the display and
    // 1500 ms for the lamps.
    if (link_.OpcLinkActive() == QLatin1String("True")) {
        loadOPC();
        tmrKeyDisplay_->setInterval(100);
        tmrKeypad_->setInterval(100);
    } else {
        tmrKeyDisplay_->setInterval(250);
        tmrKeypad_->setInterval(1500);
    }
    try {
        // The three reads give P0.04, P0.03 and P0.02, the knob's range.
        const int maximumSpeed = link_.UploadWhile(keypad::kMaximumSpeed, 1);
        const int baseSpeed = link_.UploadWhile(keypad::kBaseSpeed, 1);
        const int baseFrequency = link_.UploadWhile(keypad::kBaseFrequency, 1);
        // A failed read keeps the designed maximum: 32766 Hz is no knob's end.
        if (const std::optional<double> maximum =
                keypad::knobMaximum(baseFrequency, baseSpeed, maximumSpeed, DriveLink::kUploadError)) {
            // The maximum is set before the position, so a setpoint above the designed 60 Hz is
            // not clamped to it.
            knob_->setMaximumHz(*maximum);
        }
        // Catalogue slots 926 and 710 name P9.26, the frequency command, and P7.10, the PID
        // setpoint.
        frequencyLimits_ = limitsOf(926);
        pidLimits_ = limitsOf(710);
        // Monitor entry 0 is the setpoint frequency in tenths: 600 puts the knob at 60.0 Hz; with
        // no monitor values it goes to 0.
        knob_->setHz(monitor_.value(0) / 10.0);
        // A failed read counts as PID mode (32766 > 0): the knob then cannot send a speed.
        pidModeAtLoad_ = link_.UploadWhile(keypad::kPidMode, 1) > 0;
        // In PID mode Up and Down are shown instead of the knob.
        showKnob(!pidModeAtLoad_);
    } catch (...) {
        // A failure part-way leaves the values set before it; the rest keep their defaults.
        report(QStringLiteral("Form_Load"));
    }
}

// Starts from the 16-bit range, kept whenever the catalogue has no row or throws a Failure.
keypad::RegisterLimits KeypadWindow::limitsOf(int slot) const {
    keypad::RegisterLimits limits;
    try {
        const DriveValues& d = ctx_.drive;
        // Codes are padded for the catalogue: model "5" becomes "05" and series "2" becomes "02".
        const QString model = d.DriveModel.size() < 2 ? QStringLiteral("0") + d.DriveModel : d.DriveModel;
        ctx_.ConnectDB();
        Recordset rows = ctx_.catalogue().driveParameter(QStringLiteral("0") + d.DriveSeries.trimmed(), model,
                                                         d.DriveRev, QString::number(slot));
        if (rows.recordCount() > 0) {
            // A field that does not parse leaves that side at its 16-bit bound; a resolution that
            // does not parse is 0, which registerLimits treats as 1.
            const auto number = [&rows](const QString& field) -> std::optional<double> {
                bool ok = false;
                const double v = rows.value(field).toDouble(&ok);
                return ok ? std::optional<double>(v) : std::nullopt;
            };
            limits = keypad::registerLimits(number(QStringLiteral("min")), number(QStringLiteral("max")),
                                            rows.value(QStringLiteral("resolution")).toDouble());
        }
        // Released on both the normal and the Failure path.
        ctx_.releaseCatalogue();
    } catch (const Failure&) {
        // Without the catalogue's limits the 16-bit range still holds.
        ctx_.releaseCatalogue();
    }
    return limits;
}

void KeypadWindow::loadOPC() {
    try {
        // Subscribes the keypad's thirteen rows on data control 2, the control Form_QueryUnload
        // releases.
        link_.opc().data(2).subscribe(keypad::opcItemTable(link_.OpcDevicePrefix(), seriesNumber()));
        // Then waits 1.5 s on the pacer before Form_Load's reads.
        ctx_.pacer.pause(1.5);
    } catch (...) {
        report(QStringLiteral("loadOPC"));
    }
}

void KeypadWindow::showKnob(bool knob) {
    knob_->setVisible(knob);
    cmdUp_->setVisible(!knob);
    cmdDown_->setVisible(!knob);
    // The caption names the mode the key switches to.
    cmdKnob_->setText(knob ? QStringLiteral("Buttons") : QStringLiteral("Knob"));
}

void KeypadWindow::showLamps() {
    const keypad::Lamps& l = model_.lamps();
    const Lamp states[] = {l.run, l.stop, l.jog, l.fwd, l.rev};
    for (int i = 0; i < 5; ++i) {
        lampPicture_[i]->setPixmap(keypad::art::lamp(states[i], kLampSize));
        lampText_[i]->setStyleSheet(
            QStringLiteral("QLabel { color: %1; background: black; font-weight: bold; "
                           "border-radius: 3px; padding: 1px 3px; }")
                .arg(lampColour(states[i])));
        // The state's number (0 White to 3 Transition) is kept as a property of the caption.
        lampText_[i]->setProperty("lamp", static_cast<int>(states[i]));
    }
}

// stepBackward skips the PID items for series 1; the value follows at the next display tick.
void KeypadWindow::cmdDisplayL_Click() {
    try {
        model_.stepBackward();
        lblDisplay_->setText(model_.caption());
    } catch (...) {
        report(QStringLiteral("cmdDisplayL_Click"));
    }
}

void KeypadWindow::cmdDisplayR_Click() {
    try {
        model_.stepForward();
        lblDisplay_->setText(model_.caption());
    } catch (...) {
        report(QStringLiteral("cmdDisplayR_Click"));
    }
}

void KeypadWindow::tmrKeyDisplay_Timer() {
    try {
        // displayed_ keeps the signed value, which nudge steps from when a PID item is shown.
        displayed_ = keypad::itemValue(model_.displayItem(), monitor_);
        // The display has no sign.
        lcdValue_->display(QString::number(std::abs(displayed_), 'f', 1));
    } catch (...) {
        report(QStringLiteral("tmrKeyDisplay_Timer"));
    }
}

void KeypadWindow::tmrKeypad_Timer() {
    try {
        const keypad::Lamps before = model_.lamps();
        model_.applyStatusWord(statusWord_);
        // The lamps repaint and lampsShown is sent only when a lamp changes; a negative status
        // word changes none.
        if (!(model_.lamps() == before)) {
            showLamps();
            emit lampsShown(model_.lamps());
        }
    } catch (...) {
        report(QStringLiteral("tmrKeypad_Timer"));
    }
}

void KeypadWindow::cmdRun_Click() {
    try {
        // Run is refused while the drive reports a fault, and nothing is written.
        if (ctx_.drive.DriveFaultCode != 0) {
            ctx_.prompter.ask({QStringLiteral("Drive Fault(s) Exists"),
                               QStringLiteral("There is a fault present in the drive.") + kLineBreak +
                                   QStringLiteral("Before proceeding, reset all faults using") + kLineBreak +
                                   QStringLiteral("the hardware keypad on the drive."),
                               PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
            return;
        }
        // P9.27 = 1 runs; Stop writes 0.
        link_.Download1(keypad::kRunCommand, 1);
    } catch (...) {
        report(QStringLiteral("cmdRun_Click"));
    }
}

void KeypadWindow::cmdStop_Click() {
    try {
        // Stop has no fault check: it is sent whatever the drive reports.
        link_.Download1(keypad::kRunCommand, 0);
    } catch (...) {
        report(QStringLiteral("cmdStop_Click"));
    }
}

void KeypadWindow::cmdFwdRev_Click() {
    try {
        // Uses the latest status copy: a forward drive (word 0) gets 1; during a direction
        // transition nothing is sent.
        if (const std::optional<int> value = keypad::directionWrite(statusWord_)) {
            link_.Download1(keypad::kDirectionCommand, *value);
        }
    } catch (...) {
        report(QStringLiteral("cmdFwdRev_Click"));
    }
}

void KeypadWindow::cmdKnob_Click() {
    try {
        // P7.00 is read on every click; a failed read (32766) counts as PID mode and refuses the
        // knob.
        if (link_.UploadWhile(keypad::kPidMode, 1) > 0) {
            ctx_.prompter.ask({QStringLiteral("Feature Not Available"),
                               QStringLiteral("Knob not available in PID mode."), PromptIcon::Exclamation,
                               PromptButtons::Ok, PromptAnswer::Ok});
            return;
        }
        if (!knob_->isHidden()) {
            showKnob(false);
        } else {
            // The knob is first moved to the present setpoint without sending it, so showing it
            // does not jump the drive's speed.
            knob_->setHz(monitor_.value(0) / 10.0);
            showKnob(true);
        }
    } catch (...) {
        report(QStringLiteral("cmdKnob_Click"));
    }
}

void KeypadWindow::iKnobX1_MouseDown() {
    try {
        // Pressing the knob puts the setpoint frequency on the display, so the new value can be
        // watched.
        model_.setDisplayItem(keypad::kItemSetpointFrequency);
        lblDisplay_->setText(model_.caption());
    } catch (...) {
        report(QStringLiteral("iKnobX1_MouseDown"));
    }
}

void KeypadWindow::iKnobX1_PositionChangeFinished(double hz) {
    try {
        // Hz to register tenths: 45.67 Hz is written as 457.
        link_.Download1(keypad::kFrequencyCommand, keypad::frequencyRegister(hz));
    } catch (...) {
        report(QStringLiteral("iKnobX1_PositionChangeFinished"));
    }
}

void KeypadWindow::cmdUp_MouseDown() {
    nudge(+1, QStringLiteral("cmdUp_MouseDown"));
}

void KeypadWindow::cmdDown_MouseDown() {
    nudge(-1, QStringLiteral("cmdDown_MouseDown"));
}

// Outside the PID items a press steps the frequency command from monitor entry 0 (setpoint,
// tenths) within P9.26's limits: 600 and +1 write 601, 60.1 Hz. On a PID item it steps the PID
// setpoint from the shown value.
void KeypadWindow::nudge(int step, const QString& procedure) {
    try {
        const int item = model_.displayItem();
        if (item != keypad::kItemPidSetpoint && item != keypad::kItemPidFeedback) {
            model_.setDisplayItem(keypad::kItemSetpointFrequency);
            lblDisplay_->setText(model_.caption());
            if (const std::optional<int> next = keypad::nudged(monitor_.value(0), step, frequencyLimits_)) {
                link_.Download1(keypad::kFrequencyCommand, *next);
            }
            return;
        }
        // The value still shown is the one stepped from, even when it is the feedback's.
        const double shown = displayed_;
        model_.setDisplayItem(keypad::kItemPidSetpoint);
        lblDisplay_->setText(model_.caption());
        const int pidMode = link_.UploadWhile(keypad::kPidMode, 1);
        const int pidSource = link_.UploadWhile(keypad::kPidSource, 1);
        if (!keypad::pidSetpointWritable(pidMode, pidSource)) {
            ctx_.prompter.ask({QStringLiteral("Data Not Sent!"),
                               QStringLiteral("Ensure P7.00 and P7.02 are set properly."),
                               PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
            return;
        }
        // The shown value times ten is the register: 45.3 with +1 writes 454, within P7.10's
        // limits.
        if (const std::optional<int> next = keypad::nudged(shown * 10.0, step, pidLimits_)) {
            link_.Download1(keypad::kPidSetpoint, *next);
        }
    } catch (...) {
        // Up and Down have no report of their own in the drive's manual; the failure is logged
        // like any other of the window's.
        report(procedure);
    }
}

QString KeypadWindow::driveStateText() const {
    // The drive state is read from the status bar label "stbMain_Panel2" of the MDI area's
    // top-level window; without it the text is empty and the close check refuses.
    QWidget* main = frame_.mdiArea() != nullptr ? frame_.mdiArea()->window() : nullptr;
    const auto* panel =
        main != nullptr ? main->findChild<QLabel*>(QStringLiteral("stbMain_Panel2")) : nullptr;
    return panel != nullptr ? panel->text() : QString();
}

bool KeypadWindow::Form_QueryUnload() {
    // closeWithoutCheck sets unchecked_ to skip the stopped-drive test.
    if (!unchecked_ && !keypad::stoppedText(driveStateText())) {
        ctx_.prompter.ask({QStringLiteral("Drive Must Be Stopped!"),
                           QStringLiteral("Drive must be stopped before exiting the Maintenance Keypad."),
                           PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
        return false;
    }
    try {
        // A failed release is reported but does not stop the close.
        link_.opc().data(2).release();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               location(QStringLiteral("Form_QueryUnload")));
    }
    // The timers stop only once the close is allowed; a refused close leaves them running.
    tmrKeyDisplay_->stop();
    tmrKeypad_->stop();
    return true;
}

void KeypadWindow::closeEvent(QCloseEvent* event) {
    if (Form_QueryUnload()) {
        event->accept();
    } else {
        event->ignore();
    }
}

// unchecked_ is set before closing so Form_QueryUnload lets the close through; the subwindow
// deletes the window on close, so the flag is never reset.
void KeypadWindow::closeWithoutCheck() {
    unchecked_ = true;
    closeFrame();
}

void KeypadWindow::closeFrame() {
    closeToolWindow(this);
}

KeypadWindow* keypadWindow(Frame& main) {
    // Searches the whole MDI area for the keypad by object name; null when none is open.
    return main.mdiArea()->findChild<KeypadWindow*>(kWindowName);
}

void installKeypad(Frame& main, AppContext& ctx) {
    main.setCommand(QStringLiteral("mnuKeypad"), [&main, &ctx] {
        try {
            const QString text =
                QStringLiteral("Warning: This function is intended for maintenance purposes only.") +
                kLineBreak + QStringLiteral("The drive must be stopped to change to the proper settings") +
                kLineBreak + QStringLiteral("and to exit the maintenance keypad function.") + kLineBreak +
                kLineBreak +
                QStringLiteral("For proper operation, please ensure the following settings are correct:") +
                kLineBreak + QStringLiteral("P3.00 = 03 or 04 (RS-485 Interface)") + kLineBreak +
                QStringLiteral("P4.00 = 05 (RS-485 Interface)");
            // The settings warning comes before the lookup, so it is shown even when a keypad is
            // already open; Cancel does nothing.
            if (ctx.prompter.ask({QStringLiteral("Proper Settings Required"), text, PromptIcon::Information,
                                  PromptButtons::OkCancel, PromptAnswer::Ok}) != PromptAnswer::Ok) {
                return;
            }
            if (KeypadWindow* open = keypadWindow(main)) {
                raiseToolWindow(main, open);
                return;
            }
            // The constructor runs Form_Load's reads before the window is put on screen.
            showToolWindow(main, new KeypadWindow(ctx, main));
        } catch (const Failure& failure) {
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmMain, mnuKeypad_Click"));
        }
    });
}

} // namespace velmont
