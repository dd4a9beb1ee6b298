#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace velmont {

class AppContext;
class DriveLink;
class Frame;

// One proving read of the drive scan: a node address, a Modbus mode and line settings.
struct DetectTrial {
    int node = 1;
    int plcMode = 1; // the control's PLCMode: 1 ASCII, 0 RTU
    QString settings;

    // "Node Address 1 - ASCII Mode - 4800,N,7,2"
    QString text() const;
};

// The scan, in order: node addresses 1 to 247 (all the control can address); for each, ASCII
// then RTU; for each mode, twelve speeds and framings from 4800 to 38400 baud.
inline constexpr int kDetectLastNode = 247;
inline constexpr int kDetectTrialsPerNode = 24;
inline constexpr int kDetectTrialCount = kDetectLastNode * kDetectTrialsPerNode;
// Trial 0 is the first one made; index must be below kDetectTrialCount.
DetectTrial detectTrial(int index);

// frmAutoDetect: finds a drive on a chosen port when its node address and line settings are
// not known. One proving read (P0.00) per trial until a drive answers; the port is then left
// open with the settings that worked, and the next poll of the main window takes over.
//
// The scan runs inside the Detect click and waits with events served, so Cancel and Close reach
// it both between trials and while a trial waits for its reply.
class AutoDetectWindow final : public QWidget {
    Q_OBJECT
public:
    // The reply time-out of a trial, the drive's own answer time with a margin.
    static constexpr int kTrialTimeOutMs = 3000;

    // Works on the control behind driveLink; the shell (pointer, poll timer, status panel) is
    // the one of the error reporter.
    AutoDetectWindow(AppContext& ctx, DriveLink& driveLink, QWidget* parent = nullptr);

    // Fresh port list, empty log; also what a re-opening after Close does.
    void Form_Load();
    void cmdTryComPort_Click();
    void cmdCancel_Click();
    void cmdClose_Click();

    // False after Close, until Form_Load.
    bool loaded() const { return loaded_; }
    bool scanning() const { return scanning_; }
    // Each trial's time-out, given to the control's MsgTimeOut (1 to 30000 ms).
    void setTrialTimeOut(int ms) { trialTimeOutMs_ = ms; }
    int trialTimeOut() const { return trialTimeOutMs_; }

    QComboBox* cmbPort() const { return cmbPort_; }
    QLabel* lblState() const { return lblState_; }
    QListWidget* lstStatus() const { return lstStatus_; }
    QPushButton* cmdTryComPort() const { return cmdTryComPort_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    QPushButton* cmdClose() const { return cmdClose_; }

signals:
    // Close was clicked: the frame hides the window.
    void closeRequested();

protected:
    // The frame's close box does what Close does.
    void closeEvent(QCloseEvent* event) override;

private:
    // The trials from node 1 on, until a drive answers, Cancel or Close, or the last node.
    void scan();
    void unload();
    void showPortDevice();
    void log(const QString& line);

    AppContext& ctx_;
    DriveLink& link_;
    QComboBox* cmbPort_ = nullptr;
    QLabel* lblState_ = nullptr;
    QListWidget* lstStatus_ = nullptr;
    QPushButton* cmdTryComPort_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
    QPushButton* cmdClose_ = nullptr;

    // Cancel and Close ask the running scan to stop; it checks before every trial and while a
    // trial waits.
    bool cancelRequested_ = false;
    bool scanning_ = false;
    bool loaded_ = false;
    int trialTimeOutMs_ = kTrialTimeOutMs;
};

// Drive > Auto Detect and the toolbar's "Auto Detect" button (command "mnuAutoDetect"), and the
// command "cancelAutoDetect", which stops a running scan as Cancel does (for the end of the program).
void installAutoDetectWindow(Frame& main, AppContext& ctx);

// Brings the window up, creating it on first use and loading it afresh after a Close. Upload and
// download offer it when no drive is connected.
AutoDetectWindow& showAutoDetectWindow(Frame& main, AppContext& ctx);

} // namespace velmont
