#pragma once

#include "link/DriveTelemetry.h"
#include "tools/keypad/KeypadModel.h"

#include <QDial>
#include <QVector>
#include <QWidget>

class QLCDNumber;
class QLabel;
class QPushButton;
class QTimer;

namespace velmont {

class AppContext;
class DriveLink;
class Frame;

namespace keypad {

// The speed knob: positions in hundredths of a hertz, so that a position between two register
// steps is what is rounded on its way to the drive; arrow keys step 0.1 Hz, page keys and the
// mouse wheel 1 Hz. The PID tuning window turns it into its setpoint knob (its own unit and a
// finer wheel).
class Knob final : public QDial {
    Q_OBJECT
public:
    explicit Knob(QWidget* parent = nullptr);
    double hz() const { return value() / 100.0; }
    void setHz(double hz);
    void setMaximumHz(double hz);
    double maximumHz() const { return maximum() / 100.0; }
    // The text after the number under the knob (" Hz"), and one wheel notch in hundredths.
    void setUnit(const QString& unit) { unit_ = unit; }
    void setWheelStep(int hundredths) { wheelStep_ = hundredths; }

signals:
    // The knob was pressed with the mouse.
    void pressed();
    // The user let go of the knob, or moved it by keyboard or wheel: its new place.
    void positionChangeFinished(double hz);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool setting_ = false;
    QString unit_ = QStringLiteral(" Hz");
    int wheelStep_ = 100;
};

} // namespace keypad

// frmKeypad: an on-screen copy of the drive's keypad. It shows one live value at a time, lights
// the RUN / STOP / JOG / FWD / REV lamps from the status word and sends run, stop, direction and
// speed (or PID setpoint) commands, each one register write. What it shows comes from the
// telemetry's change signals; its two timers only pace the display and the lamps.
class KeypadWindow final : public QWidget {
    Q_OBJECT
public:
    KeypadWindow(AppContext& ctx, Frame& frame, QWidget* parent = nullptr);
    ~KeypadWindow() override;

    // Subscribes the keypad's items on the second OPC data control and lets them settle.
    void loadOPC();

    void cmdDisplayL_Click();
    void cmdDisplayR_Click();
    void cmdRun_Click();
    void cmdStop_Click();
    void cmdFwdRev_Click();
    void cmdKnob_Click();
    void cmdUp_MouseDown();
    void cmdDown_MouseDown();
    void iKnobX1_MouseDown();
    void iKnobX1_PositionChangeFinished(double hz);
    void tmrKeyDisplay_Timer();
    void tmrKeypad_Timer();

    const keypad::KeypadModel& model() const { return model_; }
    bool pidModeAtLoad() const { return pidModeAtLoad_; }
    QLabel* lblDisplay() const { return lblDisplay_; }
    QLCDNumber* lcdValue() const { return lcdValue_; }
    // The lamp texts in order RUN, STOP, JOG, FWD, REV.
    const QVector<QLabel*>& lamps() const { return lampText_; }
    keypad::Knob* knob() const { return knob_; }
    QPushButton* button(const QString& name) const;
    QTimer* tmrKeyDisplay() const { return tmrKeyDisplay_; }
    QTimer* tmrKeypad() const { return tmrKeypad_; }
    // The value the display holds.
    double displayedValue() const { return displayed_; }

signals:
    // The lamps changed at a lamp tick.
    void lampsShown(const velmont::keypad::Lamps& lamps);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Form_Load();
    void buildWidgets();
    void showLamps();
    void showKnob(bool knob);
    void nudge(int step, const QString& procedure);
    // The window goes with the link or the program: no stopped-drive check then.
    void closeWithoutCheck();
    void closeFrame();
    bool Form_QueryUnload();
    QString driveStateText() const;
    int seriesNumber() const;
    keypad::RegisterLimits limitsOf(int slot) const;
    void report(const QString& procedure);

    AppContext& ctx_;
    Frame& frame_;
    DriveLink& link_;
    keypad::KeypadModel model_;
    // The drive as the telemetry last told it.
    int statusWord_ = -1;
    QVector<float> monitor_;
    double displayed_ = 0.0;
    bool pidModeAtLoad_ = false;
    bool unchecked_ = false;
    keypad::RegisterLimits frequencyLimits_;
    keypad::RegisterLimits pidLimits_;

    QWidget* displayPanel_ = nullptr;
    QLabel* lblDisplay_ = nullptr;
    QLCDNumber* lcdValue_ = nullptr;
    QVector<QLabel*> lampPicture_;
    QVector<QLabel*> lampText_;
    keypad::Knob* knob_ = nullptr;
    QPushButton* cmdUp_ = nullptr;
    QPushButton* cmdDown_ = nullptr;
    QPushButton* cmdKnob_ = nullptr;
    QTimer* tmrKeyDisplay_ = nullptr;
    QTimer* tmrKeypad_ = nullptr;
};

// Utilities > Maintenance Keypad (command "mnuKeypad"): the settings message, then the window.
void installKeypad(Frame& main, AppContext& ctx);
// The open keypad, or none.
KeypadWindow* keypadWindow(Frame& main);

} // namespace velmont
