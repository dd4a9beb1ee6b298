#pragma once

#include "tools/trend/SampleRing.h"

#include <QColor>
#include <QElapsedTimer>
#include <QVector>
#include <QWidget>

class QCustomPlot;
class QCPAxis;
class QCPGraph;
class QCPItemStraightLine;
class QTimer;

namespace velmont::trend {

// How one channel is drawn.
struct ChannelStyle {
    QString name;   // the channel's name ("Output Frequency")
    QString legend; // as the legend lists it; empty: not in the legend (gain marks)
    QColor colour;
    int axis = 0;         // 0: the "Value" axis on the left, 1: the second axis on the right
    bool markers = false; // up-pointing triangles only, no line
};

// A strip chart over channels of samples that someone else appends: a time axis with the newest
// sample at the right edge, a left "Value" axis and an optional right axis, both following the
// data, a legend with each channel's value at the data cursor, and a data cursor.
//
// The chart never draws on an append: a timer of its own looks at the rings at most five times a
// second, and only while the chart is visible, and adds what is new to the plot. On one user
// interface thread a plot that draws at the sampling rate starves the drive link.
class StripChart final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRedrawIntervalMs = 200;

    explicit StripChart(QWidget* parent = nullptr);
    ~StripChart() override;

    // The channels and where their samples are. The rings must outlive the chart.
    void setChannels(const QVector<ChannelStyle>& styles, const QVector<const SampleRing*>& rings);
    void setAxisTitles(const QString& valueTitle, const QString& secondTitle);
    // The second axis is shown only when a channel uses it.
    void setSecondAxisColour(const QColor& colour);

    void setChannelVisible(int channel, bool visible);
    bool channelVisible(int channel) const;

    // The time span in days (1 minute = 1/1440 day), and the least span of the value axes.
    double xSpanDays() const { return xSpanDays_; }
    void setXSpanDays(double days);
    double ySpan(int axis) const { return ySpan_[axis]; }
    void setYSpan(int axis, double span);

    // The data cursor: a vertical line at a time, attached to one channel whose value it shows.
    bool cursorVisible() const { return cursorVisible_; }
    void setCursorVisible(bool visible);
    int cursorChannel() const { return cursorChannel_; }
    void setCursorChannel(int channel);
    // The time of the cursor in seconds since the epoch; follows the newest sample until placed.
    void setCursorTime(double seconds);
    // The cursor channel's value at the cursor: the sample at or before it; NaN without one.
    double cursorValue() const;
    // A channel's value at the cursor (or its newest while the cursor is hidden); NaN without one.
    double valueAtCursor(int channel) const;

    // Draws what is new now, whatever the pace (after a change the user made).
    void redrawNow();
    // How many times the plot was drawn, and the longest draw in milliseconds.
    int redraws() const { return redraws_; }
    double longestRedrawMs() const { return longestRedrawMs_; }
    // The range the time axis shows, in seconds since the epoch.
    double xLower() const;
    double xUpper() const;
    double yLower(int axis) const;
    double yUpper(int axis) const;
    // How many points a channel's graph holds.
    int plottedPoints(int channel) const;

    QCustomPlot* plot() const { return plot_; }
    // The plot as a PNG picture of its present size.
    bool savePng(const QString& path);

signals:
    // The right mouse button was released on the plot, at that place of the chart.
    void rightClicked(const QPoint& pos);
    // The user moved the cursor or attached it to another channel.
    void cursorMoved(double value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void tick();
    void addNewSamples(int channel);
    void placeAxes();
    void placeCursor();
    void fillLegend();
    void mousePressed(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);

    QCustomPlot* plot_ = nullptr;
    QTimer* redrawTimer_ = nullptr;
    QVector<ChannelStyle> styles_;
    QVector<const SampleRing*> rings_;
    QVector<QCPGraph*> graphs_;
    QVector<qint64> drawn_; // per channel: samples appended when it was last drawn
    class LegendTable;
    LegendTable* legend_ = nullptr;
    QCPItemStraightLine* cursorLine_ = nullptr;
    double xSpanDays_ = 0.0035;
    double ySpan_[2] = {500.0, 2000.0};
    bool cursorVisible_ = false;
    int cursorChannel_ = 0;
    double cursorTime_ = 0.0;
    bool cursorPlaced_ = false;
    int redraws_ = 0;
    double longestRedrawMs_ = 0.0;
};

} // namespace velmont::trend
