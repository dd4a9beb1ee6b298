#pragma once

#include "link/OpcUaRoute.h"
#include "tools/trend/SampleRing.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <span>

namespace velmont::trend {

inline constexpr int kPenCount = 10;
// 25 minutes at one sample every 100 ms.
inline constexpr int kSamplesHeld = 15000;
inline constexpr int kSampleIntervalMs = 100;
inline constexpr int kPenDcBus = 6;
inline constexpr int kToggleAll = 10;
// The value axis' span while the DC bus pen is switched on or off: the bus sits near 540-680 V.
inline constexpr double kDcBusSpan = 800.0;

// One pen of the trend: its check box caption, its channel's name and legend entry, the unit of
// its values and its axis (0 "Value", 1 "Motor Speed").
struct PenRow {
    const char* caption;
    const char* name;
    const char* legend;
    const char* unit;
    int axis;
};
std::span<const PenRow> penTable();

// One sample per pen from the monitor values (raw register integers) and the open
// configuration's P8.01 (0 without one).
QVector<double> penValues(const QVector<float>& monitorValues, double p801);

// The CSV column headers: "Output Frequency [Hz]" and so on, in pen order.
QStringList csvHeaders();

// The trend's rows on the fourth OPC data control: nine status items at 100 ms, dead band 0.
QList<OpcItemRow> opcItemTable(const QString& devicePrefix);

// The ten pens' samples, appended every 100 ms whether a pen is shown or not, so that switching
// a pen on shows its past.
class TrendSamples {
public:
    TrendSamples() : set_(kPenCount, kSamplesHeld) {}

    void sample(qint64 stampMs, const QVector<float>& monitorValues, double p801) {
        set_.appendRow(stampMs, penValues(monitorValues, p801));
    }
    const SampleSet& set() const { return set_; }
    const SampleRing& pen(int index) const { return set_.channel(index); }
    SampleTable table() const { return snapshot(set_, csvHeaders()); }

private:
    SampleSet set_;
};

} // namespace velmont::trend
