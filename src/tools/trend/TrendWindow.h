#pragma once

#include "tools/trend/TrendPens.h"

#include <QPointer>
#include <QThread>
#include <QVector>
#include <QWidget>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

class QTimer;
class QToolButton;

namespace velmont {

class AppContext;
class DriveLink;
class Frame;

namespace trend {
class StripChart;
}

// frmTrend: ten live drive values against time. It never asks the drive anything: every 100 ms it
// appends the monitor values the status poll (or, on the OPC route, its own item group) keeps
// current to the pens' rings, and the chart draws from them at its own capped pace. The samples
// can be written out as CSV and the plot as a PNG picture while sampling goes on.
class TrendWindow final : public QWidget {
    Q_OBJECT
public:
    TrendWindow(AppContext& ctx, Frame& frame, QWidget* parent = nullptr);
    ~TrendWindow() override;

    void tmrTrend_Timer();
    // Box index 0 to 10 changed state.
    void chkPen_Click(int index);
    // The right button was released on the plot: the span dialog, export, cursor.
    void trend1_RightClick(const QPoint& pos);
    // Opens frmSetTrendX on this plot.
    void openSpanDialog();
    // Asks where, then writes the samples held now; the rows are copied at once and written on a
    // thread of their own, so sampling never waits for the disk. False when nothing was started.
    bool exportCsv();
    bool exportPng();

    trend::StripChart* chart() const { return trend1_; }
    const trend::TrendSamples& samples() const { return samples_; }
    QCheckBox* chkPen(int index) const { return chkPen_.value(index); }
    QTimer* tmrTrend() const { return tmrTrend_; }
    QMenu* plotMenu() const { return plotMenu_; }
    // The last export's outcome as the window shows it.
    QString exportStatus() const;
    bool exporting() const { return exportThread_ != nullptr; }

signals:
    // A CSV export ended: true when the file holds the rows.
    void csvExported(bool ok, const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Load();
    bool Form_QueryUnload();
    void buildWidgets();
    void closeWithoutQuestion();
    double p801() const;
    void report(const QString& procedure);

    AppContext& ctx_;
    Frame& frame_;
    DriveLink& link_;
    trend::TrendSamples samples_;
    trend::StripChart* trend1_ = nullptr;
    QVector<QCheckBox*> chkPen_;
    QTimer* tmrTrend_ = nullptr;
    QMenu* plotMenu_ = nullptr;
    QToolButton* cursorButton_ = nullptr;
    QLabel* exportStatus_ = nullptr;
    QPointer<QThread> exportThread_;
    bool unasked_ = false;
    bool loaded_ = false;
    // Box 10 is setting the others: each of them still runs its own rule.
    bool togglingAll_ = false;
};

// Utilities > Trend (command "mnuTrend", and the toolbar's Trend button).
void installTrend(Frame& main, AppContext& ctx);
// The open trend, or none.
TrendWindow* trendWindow(Frame& main);

} // namespace velmont
