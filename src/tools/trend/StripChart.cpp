/*
 * Draws channels of samples held in SampleRing objects as a scrolling time plot beside a legend
 * table. setChannels makes one graph per channel and resets how much of each ring was drawn. A 200
 * ms timer calls tick, which redraws only while the chart is visible and only when some ring's
 * appended count differs from what was drawn. A redraw copies new samples into the graphs as
 * seconds since the epoch, fits the time and value axes, places the cursor line and refills the
 * legend before drawing. The cursor either sits where the user put it or follows the right edge of
 * the time axis.
 */
#include "tools/trend/StripChart.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <qcustomplot.h>

namespace velmont::trend {

namespace {

// Turns the span in days into axis seconds: the default 0.0035 day is 302.4 s.
constexpr double kSecondsPerDay = 86400.0;
const QColor kBackground(0x10, 0x12, 0x16);
const QColor kGrid(0x3a, 0x3f, 0x48);
const QColor kAxisText(0xe0, 0xe4, 0xea);

void styleAxis(QCPAxis* axis) {
    axis->setBasePen(QPen(kAxisText));
    axis->setTickPen(QPen(kAxisText));
    axis->setSubTickPen(QPen(kAxisText));
    axis->setTickLabelColor(kAxisText);
    axis->setLabelColor(kAxisText);
    axis->grid()->setPen(QPen(kGrid, 1, Qt::DotLine));
}

// A channel with no value at the cursor (NaN) shows "-"; others show two decimals, 12.3 as
// "12.30".
QString valueText(double v) {
    return std::isfinite(v) ? QString::number(v, 'f', 2) : QStringLiteral("-");
}

} // namespace

// The pen table beside the plot: each listed channel with its colour and its value at the
// cursor.
class StripChart::LegendTable final : public QTableWidget {
public:
    // Starts with no rows: fillLegend sets the row count to the listed, visible channels.
    explicit LegendTable(QWidget* parent) : QTableWidget(0, 2, parent) {
        setObjectName(QStringLiteral("legend"));
        setHorizontalHeaderLabels({QStringLiteral("      Pen"), QStringLiteral("Y Val.")});
        verticalHeader()->hide();
        horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::NoFocus);
        setShowGrid(false);
        setFixedWidth(220);
        setStyleSheet(
            QStringLiteral("QTableWidget { background: #101216; color: #e0e4ea; border: 1px solid #3a3f48; }"
                           "QHeaderView::section { background: #22262d; color: #e0e4ea; border: 0; }"));
        verticalHeader()->setDefaultSectionSize(18);
    }
};

StripChart::StripChart(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    plot_ = new QCustomPlot(this);
    plot_->setObjectName(QStringLiteral("plot"));
    plot_->setBackground(QBrush(kBackground));
    plot_->setNoAntialiasingOnDrag(true);
    // Only plottables can be selected by clicking, and a click on a graph is what moves the cursor
    // to its channel.
    plot_->setInteractions(QCP::iSelectPlottables);
    plot_->setMinimumSize(200, 150);
    // The plot is drawn by tick() only: a resize or expose repaints the last picture.
    plot_->setPlottingHint(QCP::phCacheLabels, true);
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->yAxis2}) {
        styleAxis(axis);
    }
    // Keys are seconds since the epoch, the unit this ticker reads, so the labels show clock time.
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeFormat(QStringLiteral("hh:mm:ss"));
    // Labels of eight characters: four of them fit the narrowest plot without touching.
    ticker->setTickStepStrategy(QCPAxisTicker::tssMeetTickCount);
    ticker->setTickCount(4);
    plot_->xAxis->setTicker(ticker);
    plot_->xAxis->setLabel(QStringLiteral("Time"));
    for (QCPAxis* axis : {plot_->yAxis, plot_->yAxis2}) {
        axis->setNumberFormat(QStringLiteral("f"));
        axis->setNumberPrecision(1);
    }
    plot_->yAxis->setLabel(QStringLiteral("Y-Axis 1"));
    plot_->yAxis2->setVisible(false);
    // Made once and kept; placeCursor puts both of its points at one time, which makes the line
    // vertical.
    cursorLine_ = new QCPItemStraightLine(plot_);
    cursorLine_->setPen(QPen(QColor(0xff, 0xff, 0xff), 1, Qt::DashLine));
    cursorLine_->setVisible(false);
    cursorLine_->setSelectable(false);
    layout->addWidget(plot_, 1);
    legend_ = new LegendTable(this);
    layout->addWidget(legend_);

    connect(plot_, &QCustomPlot::mousePress, this, &StripChart::mousePressed);
    connect(plot_, &QCustomPlot::mouseRelease, this, &StripChart::mouseReleased);
    // A click on anything that is not one of this chart's graphs gives index -1 and is ignored;
    // setCursorChannel further ignores channels without a legend entry.
    connect(plot_, &QCustomPlot::plottableClick, this,
            [this](QCPAbstractPlottable* plottable, int, QMouseEvent*) {
                const auto* graph = qobject_cast<QCPGraph*>(plottable);
                const int channel = static_cast<int>(graphs_.indexOf(const_cast<QCPGraph*>(graph)));
                if (channel >= 0) {
                    setCursorChannel(channel);
                }
            });

    redrawTimer_ = new QTimer(this);
    redrawTimer_->setInterval(kRedrawIntervalMs);
    connect(redrawTimer_, &QTimer::timeout, this, &StripChart::tick);
    // Runs from construction on; tick itself skips the work while the chart is hidden.
    redrawTimer_->start();
}

StripChart::~StripChart() = default;

// Replaces every graph. drawn_ starts at 0 for each channel, so the first redraw copies every
// sample the rings still hold. Channel c draws rings[c], so the two vectors go index by index.
void StripChart::setChannels(const QVector<ChannelStyle>& styles, const QVector<const SampleRing*>& rings) {
    plot_->clearGraphs();
    graphs_.clear();
    styles_ = styles;
    rings_ = rings;
    drawn_ = QVector<qint64>(styles.size(), 0);
    bool second = false;
    for (const ChannelStyle& style : styles_) {
        // An axis of 1 goes right, any other value left. The right axis shows if at least one
        // channel uses it: axes {0, 1, 0} show it, {0, 0} hide it.
        QCPAxis* valueAxis = style.axis == 1 ? plot_->yAxis2 : plot_->yAxis;
        second = second || style.axis == 1;
        QCPGraph* graph = plot_->addGraph(plot_->xAxis, valueAxis);
        graph->setName(style.name);
        graph->setAdaptiveSampling(true);
        if (style.markers) {
            graph->setLineStyle(QCPGraph::lsNone);
            graph->setScatterStyle(
                QCPScatterStyle(QCPScatterStyle::ssTriangle, style.colour, style.colour, 9));
        } else {
            graph->setPen(QPen(style.colour, 1.5));
        }
        // Marker channels cannot be selected; line channels are drawn 2.5 wide while selected as
        // the cursor's channel.
        graph->setSelectable(style.markers ? QCP::stNone : QCP::stWhole);
        graph->selectionDecorator()->setPen(QPen(style.colour, 2.5));
        graphs_ << graph;
    }
    plot_->yAxis2->setVisible(second);
    fillLegend();
    redrawNow();
}

void StripChart::setAxisTitles(const QString& valueTitle, const QString& secondTitle) {
    plot_->yAxis->setLabel(valueTitle);
    plot_->yAxis2->setLabel(secondTitle);
}

void StripChart::setSecondAxisColour(const QColor& colour) {
    plot_->yAxis2->setBasePen(QPen(colour, 2));
    plot_->yAxis2->setLabelColor(colour);
}

// Out-of-range channels are ignored. The legend follows at once; the plot and the axis fit follow
// at the next redraw.
void StripChart::setChannelVisible(int channel, bool visible) {
    if (channel < 0 || channel >= graphs_.size()) {
        return;
    }
    graphs_[channel]->setVisible(visible);
    fillLegend();
}

bool StripChart::channelVisible(int channel) const {
    return channel >= 0 && channel < graphs_.size() && graphs_[channel]->visible();
}

void StripChart::setXSpanDays(double days) {
    xSpanDays_ = days;
    redrawNow();
}

// Any axis but 1 means the left one; the new least span shows at the next redraw.
void StripChart::setYSpan(int axis, double span) {
    ySpan_[axis == 1 ? 1 : 0] = span;
}

// Hiding forgets the placed time, so a cursor shown again starts at the right edge and follows the
// newest sample.
void StripChart::setCursorVisible(bool visible) {
    cursorVisible_ = visible;
    cursorLine_->setVisible(visible);
    if (!visible) {
        cursorPlaced_ = false;
    }
    placeCursor();
    fillLegend();
    plot_->replot();
}

// Channels outside the styles or with no legend text cannot carry the cursor. The chosen graph
// gets its whole data range selected, which draws it thicker; every other graph's selection is
// cleared.
void StripChart::setCursorChannel(int channel) {
    if (channel < 0 || channel >= styles_.size() || styles_[channel].legend.isEmpty()) {
        return;
    }
    cursorChannel_ = channel;
    for (int i = 0; i < graphs_.size(); ++i) {
        graphs_[i]->setSelection(i == channel ? QCPDataSelection(graphs_[i]->data()->dataRange())
                                              : QCPDataSelection());
    }
    fillLegend();
    emit cursorMoved(cursorValue());
}

// Pins the cursor: from now on placeCursor keeps this time instead of the right edge. The plot is
// not drawn here; mousePressed replots after the call.
void StripChart::setCursorTime(double seconds) {
    cursorTime_ = seconds;
    cursorPlaced_ = true;
    placeCursor();
    fillLegend();
    emit cursorMoved(cursorValue());
}

// A hidden or unplaced cursor gives the channel's newest value; a missing or empty ring gives NaN.
double StripChart::valueAtCursor(int channel) const {
    if (channel < 0 || channel >= rings_.size() || rings_[channel] == nullptr || rings_[channel]->isEmpty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const SampleRing& ring = *rings_[channel];
    if (!cursorVisible_ || !cursorPlaced_) {
        return ring.value(ring.size() - 1);
    }
    // The sample at or before the cursor: stamps only grow, so halve the range.
    const auto at = static_cast<qint64>(std::floor(cursorTime_ * 1000.0));
    int lo = 0;
    int hi = ring.size(); // first index stamped after the cursor
    // Example: stamps 1000, 2000, 3000 ms and a cursor at 2.5 s give at = 2500; the search ends
    // with lo = 2 and returns the 2000 ms sample. A cursor at 0.5 s leaves lo = 0, so NaN.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (ring.stamp(mid) <= at) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo == 0 ? std::numeric_limits<double>::quiet_NaN() : ring.value(lo - 1);
}

double StripChart::cursorValue() const {
    return valueAtCursor(cursorChannel_);
}

// The order matters: the axes are fitted to the samples just added, the cursor follows the new
// right edge, and the legend reads values at that cursor before the picture is drawn.
void StripChart::redrawNow() {
    for (int c = 0; c < graphs_.size(); ++c) {
        addNewSamples(c);
    }
    placeAxes();
    placeCursor();
    fillLegend();
    QElapsedTimer took;
    took.start();
    // Drawn and repainted at once, so the time taken covers the whole draw.
    plot_->replot(QCustomPlot::rpImmediateRefresh);
    ++redraws_;
    longestRedrawMs_ = std::max(longestRedrawMs_, static_cast<double>(took.nsecsElapsed()) / 1e6);
}

double StripChart::xLower() const {
    return plot_->xAxis->range().lower;
}

double StripChart::xUpper() const {
    return plot_->xAxis->range().upper;
}

double StripChart::yLower(int axis) const {
    return (axis == 1 ? plot_->yAxis2 : plot_->yAxis)->range().lower;
}

double StripChart::yUpper(int axis) const {
    return (axis == 1 ? plot_->yAxis2 : plot_->yAxis)->range().upper;
}

int StripChart::plottedPoints(int channel) const {
    return channel >= 0 && channel < graphs_.size() ? graphs_[channel]->data()->size() : 0;
}

bool StripChart::savePng(const QString& path) {
    return plot_->savePng(path, plot_->width(), plot_->height());
}

void StripChart::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Hidden, the chart drew nothing: catch up at once.
    redrawNow();
}

void StripChart::tick() {
    // A hidden chart does nothing here; showEvent catches up when it is shown.
    if (!isVisible()) {
        return;
    }
    bool fresh = false;
    for (int c = 0; c < rings_.size(); ++c) {
        // A ring counts as new when its appended count differs from drawn_ either way, so a
        // cleared ring also triggers a redraw.
        fresh = fresh || (rings_[c] != nullptr && rings_[c]->appended() != drawn_[c]);
    }
    if (fresh) {
        redrawNow();
    }
}

void StripChart::addNewSamples(int channel) {
    const SampleRing* ring = rings_.value(channel);
    if (ring == nullptr) {
        return;
    }
    QCPGraph* graph = graphs_[channel];
    // A cleared ring restarts its appended count, so a count below drawn_ means the graph's points
    // belong to samples that are gone.
    if (ring->appended() < drawn_[channel]) {
        graph->data()->clear(); // the ring was cleared
        drawn_[channel] = 0;
    }
    // Example: a ring of 100 that has had 250 appends holds numbers 150 to 249; with 230 drawn,
    // from = 80 and count = 20. If the drawn number has already dropped out, from is 0 and the
    // whole ring is added.
    const int from = ring->indexOfAppended(drawn_[channel]);
    const int count = ring->size() - from;
    if (count > 0) {
        QVector<double> keys(count);
        QVector<double> values(count);
        for (int i = 0; i < count; ++i) {
            keys[i] = static_cast<double>(ring->stamp(from + i)) / 1000.0;
            values[i] = ring->value(from + i);
        }
        // Stamps only grow, so the keys are passed as already sorted.
        graph->addData(keys, values, true);
    }
    if (!ring->isEmpty()) {
        // What dropped out of the ring drops out of the plot.
        graph->data()->removeBefore(static_cast<double>(ring->oldestStamp()) / 1000.0);
    }
    // Recorded on every call, even with nothing new, so tick sees this channel as drawn.
    drawn_[channel] = ring->appended();
}

// The time axis ends at the newest stamp of any ring, or at the present time when every ring is
// empty, so an empty chart still shows a window ending now.
void StripChart::placeAxes() {
    double newest = std::numeric_limits<double>::lowest();
    for (const SampleRing* ring : rings_) {
        if (ring != nullptr && !ring->isEmpty()) {
            newest = std::max(newest, static_cast<double>(ring->newestStamp()) / 1000.0);
        }
    }
    if (newest == std::numeric_limits<double>::lowest()) {
        newest = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    }
    const QCPRange keys(newest - xSpanDays_ * kSecondsPerDay, newest);
    plot_->xAxis->setRange(keys);
    // Each value axis shows at least its span from zero (or from below zero) and grows to hold
    // what the shown channels plot in the time range.
    QCPAxis* const axes[2] = {plot_->yAxis, plot_->yAxis2};
    for (int a = 0; a < 2; ++a) {
        double lo = 0.0;
        double hi = 0.0;
        for (int c = 0; c < graphs_.size(); ++c) {
            if (styles_[c].axis != a || !graphs_[c]->visible()) {
                continue;
            }
            bool found = false;
            const QCPRange range = graphs_[c]->getValueRange(found, QCP::sdBoth, keys);
            if (found) {
                lo = std::min(lo, range.lower);
                hi = std::max(hi, range.upper);
            }
        }
        // Left axis with least span 500: data from 0 to 60 gives 0 to 500; data from -20 to 800
        // gives a span of 861 and the range -20 to 841. lo and hi start at 0, so zero is always in
        // range.
        const double span = std::max(ySpan_[a], (hi - lo) * 1.05);
        axes[a]->setRange(lo, lo + span);
    }
}

// An unplaced cursor sits at the right edge, where the newest sample is; while hidden, the line is
// left where it was.
void StripChart::placeCursor() {
    if (!cursorVisible_) {
        return;
    }
    if (!cursorPlaced_) {
        cursorTime_ = plot_->xAxis->range().upper;
    }
    cursorLine_->point1->setCoords(cursorTime_, 0);
    cursorLine_->point2->setCoords(cursorTime_, 1);
}

// Counts the listed, visible channels first so the table has exactly that many rows, then fills
// the rows in channel order, reusing items from earlier fills and making any that are missing.
void StripChart::fillLegend() {
    int rows = 0;
    for (int c = 0; c < styles_.size(); ++c) {
        rows += styles_[c].legend.isEmpty() || !channelVisible(c) ? 0 : 1;
    }
    legend_->setRowCount(rows);
    int row = 0;
    for (int c = 0; c < styles_.size(); ++c) {
        if (styles_[c].legend.isEmpty() || !channelVisible(c)) {
            continue;
        }
        auto* name = legend_->item(row, 0);
        if (name == nullptr) {
            name = new QTableWidgetItem;
            legend_->setItem(row, 0, name);
        }
        auto* value = legend_->item(row, 1);
        if (value == nullptr) {
            value = new QTableWidgetItem;
            value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            legend_->setItem(row, 1, value);
        }
        QPixmap swatch(14, 4);
        swatch.fill(styles_[c].colour);
        name->setIcon(QIcon(swatch));
        QFont font = legend_->font();
        font.setBold(cursorVisible_ && c == cursorChannel_);
        name->setFont(font);
        name->setText(styles_[c].legend);
        // Each listed channel's value at the cursor, or its newest value while the cursor is
        // hidden.
        value->setText(valueText(valueAtCursor(c)));
        ++row;
    }
}

void StripChart::mousePressed(QMouseEvent* event) {
    // Left presses move the cursor only while it shows: the pixel under the mouse becomes a time
    // on the x axis, and the cursor is pinned there.
    if (event->button() == Qt::LeftButton && cursorVisible_) {
        setCursorTime(plot_->xAxis->pixelToCoord(event->position().x()));
        plot_->replot();
    }
}

void StripChart::mouseReleased(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The position is turned from plot coordinates into chart coordinates, the place
        // rightClicked reports.
        emit rightClicked(plot_->mapTo(this, event->position().toPoint()));
    }
}

} // namespace velmont::trend
