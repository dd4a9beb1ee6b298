#pragma once

#include <QWidget>
#include <array>

class QFrame;
class QLabel;
class QPushButton;

namespace velmont {

class AppContext;
class Frame;

// frmFaults: the drive's six fault records (P6.31 to P6.36), each explained in words. It reads
// once when it loads and again on Read; it holds nothing after Close, so the next opening starts
// from "N/A" and reads again.
class FaultsWindow final : public QWidget {
    Q_OBJECT
public:
    // Label indices: 0 to 5 are the fixed captions, 11 to 16 the record texts in the same order.
    static constexpr int kFirstTextLabel = 11;

    FaultsWindow(AppContext& ctx, Frame& main, QWidget* parent = nullptr);

    // Texts back to "N/A", then the first read.
    void Form_Load();
    void cmdRead_Click();
    void cmdClose_Click();
    // Sets the label of that index to the explanation of the code.
    void FaultCodes(int code, int index);

    // False after Close, until Form_Load.
    bool loaded() const { return loaded_; }
    bool reading() const { return reading_; }

    // Index 0 to 5 or 11 to 16; null for the indices the window does not have.
    QLabel* lblFaults(int index) const;
    QPushButton* cmdRead() const { return cmdRead_; }
    QPushButton* cmdClose() const { return cmdClose_; }

signals:
    // Close was clicked: the frame hides the window.
    void closeRequested();

protected:
    // The frame's close box does what Close does.
    void closeEvent(QCloseEvent* event) override;

private:
    void readRecords();
    void readOverSerial();
    void readOverOpc();
    void showNotRead(int fromIndex);

    AppContext& ctx_;
    Frame& main_;
    QFrame* recFaults_ = nullptr;
    std::array<QLabel*, 17> lblFaults_{};
    QPushButton* cmdRead_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    bool loaded_ = false;
    bool reading_ = false;
};

// Utilities > "Display Drive Faults" (command "mnuFaults"): loads the window when it is not
// loaded, which reads at once; a window already open is only brought forward.
void installFaultsWindow(Frame& main, AppContext& ctx);

// The window as the command leaves it.
FaultsWindow& showFaultsWindow(Frame& main, AppContext& ctx);

} // namespace velmont
