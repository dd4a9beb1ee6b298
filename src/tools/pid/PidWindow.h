#pragma once

#include "tools/trend/SampleRing.h"

#include <QVector>
#include <QWidget>
#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace velmont {

class AppContext;
class DriveLink;
class Frame;

namespace keypad {
class Knob;
}
namespace trend {
class StripChart;
}

// frmPID: tunes the drive's PID loop while it works. The plot shows the setpoint and the feedback
// sampled every 100 ms and marks each gain change the drive accepted; the knob writes the setpoint
// (P7.10), the three boxes the gains (P7.20 to P7.22), RUN and STOP the run command.
class PidWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSamples = 15000;
    static constexpr int kChannels = 5;

    PidWindow(AppContext& ctx, Frame& frame, QWidget* parent = nullptr);
    ~PidWindow() override;

    // False when loading found the drive outside PID mode (the message was shown): the window is
    // to go without being shown.
    bool loaded() const { return loaded_; }

    // Refreshes the PID values and the gains from the drive and shows them; false when a read failed.
    bool GetPID();
    void cmdPID_Click(int index);
    void cmdRun_Click();
    void cmdStop_Click();
    void cmdClose_Click();
    void tmrPID_Timer();
    void iKnobX1_PositionChangeFinished(double position);

    trend::StripChart* chart() const { return chart_; }
    const trend::SampleRing& ring(int channel) const { return rings_[static_cast<std::size_t>(channel)]; }
    QLineEdit* txtPID(int index) const { return txtPID_.value(index); }
    QPushButton* cmdPID(int index) const { return cmdPID_.value(index); }
    QPushButton* button(const QString& name) const;
    keypad::Knob* knob() const { return knob_; }
    QTimer* tmrPID() const { return tmrPID_; }
    QLabel* lblDriveStat() const { return lblDriveStat_; }
    QLabel* lblCursorVal() const { return lblCursorVal_; }
    // The high limits of P, I and D for the connected drive, in displayed units; none when the
    // catalogue does not know the drive.
    std::optional<double> gainLimit(int index) const { return limits_.at(static_cast<std::size_t>(index)); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void Form_Load();
    std::optional<double> limitOf(int slot) const;
    void showGain(int index);
    void closeWithoutCheck();
    void closeFrame();
    bool Form_QueryUnload();
    void releaseItems();
    QString driveStateText() const;
    void report(const QString& procedure);

    AppContext& ctx_;
    Frame& frame_;
    DriveLink& link_;
    bool loaded_ = false;
    bool unchecked_ = false;
    std::array<std::optional<double>, 3> limits_;
    // The gains the drive holds as last read or accepted, raw.
    std::array<double, 3> presets_{};
    std::array<trend::SampleRing, kChannels> rings_{trend::SampleRing(kSamples), trend::SampleRing(kSamples),
                                                    trend::SampleRing(kSamples), trend::SampleRing(kSamples),
                                                    trend::SampleRing(kSamples)};

    trend::StripChart* chart_ = nullptr;
    QVector<QLineEdit*> txtPID_;
    QVector<QPushButton*> cmdPID_;
    keypad::Knob* knob_ = nullptr;
    QLabel* lblPIDSetpoint_ = nullptr;
    QLabel* lblCursor_ = nullptr;
    QLabel* lblCursorVal_ = nullptr;
    QLabel* lblDriveStat_ = nullptr;
    QTimer* tmrPID_ = nullptr;
};

// Utilities > PID Tuning (command "mnuPID"): the checks and the settings message, then the window.
void installPid(Frame& main, AppContext& ctx);
// The open PID tuning window, or none.
PidWindow* pidWindow(Frame& main);

} // namespace velmont
