#pragma once

#include <QString>
#include <QWidget>
#include <array>

class QLabel;
class QPushButton;
class QTimer;

namespace velmont {

class AppContext;
class DriveLink;
class Frame;

// frmStats, "  Current Configuration Information": the series, model and firmware revision of
// the configuration in memory beside those of the connected drive, and whether the catalogue
// knows that drive. Shows what it finds when it loads, once more three seconds later (the
// identity of a drive just connected arrives with the following polls), and on Update.
class StatsWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelCount = 20;
    static constexpr int kSecondLookMs = 3000;

    StatsWindow(AppContext& ctx, const DriveLink& link, QWidget* parent = nullptr);

    void Form_Load();
    void cmdUpdate_Click();
    void tmrStats_Timer();
    void cmdClose_Click();

    QLabel* lblStats(int index) const { return lblStats_.at(static_cast<size_t>(index)); }
    QTimer* tmrStats() const { return tmrStats_; }
    QPushButton* cmdUpdate() const { return cmdUpdate_; }
    QPushButton* cmdClose() const { return cmdClose_; }

signals:
    // Close was clicked: the frame unloads the window.
    void closeRequested();

private:
    void refresh();

    AppContext& ctx_;
    const DriveLink& link_;
    std::array<QLabel*, kLabelCount> lblStats_{};
    QTimer* tmrStats_ = nullptr;
    QPushButton* cmdUpdate_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
};

// Utilities > Current Config > "Display Config Information" (command "mnuStats", also the
// status bar's click and the offer of an upload refused for an unknown drive) and "Compare
// Current Config -> Defaults" (command "mnuCompare").
void installConfigInfo(Frame& main, AppContext& ctx);

// Brings the window up: an open one is hidden and shown again as it is, otherwise a fresh one
// loads.
StatsWindow& showStatsWindow(Frame& main, AppContext& ctx);

} // namespace velmont
