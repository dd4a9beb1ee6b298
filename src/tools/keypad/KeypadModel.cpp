/*
 * Holds the keypad's rules apart from its widgets: which monitor entry and scale each display item
 * uses, how the status word's bits set the five lamps and the direction write, and how knob
 * positions and Up/Down presses become register values inside limits. It also builds the OPC item
 * rows. KeypadModel keeps the display item and the lamps between timer ticks; its display cycle
 * passes over the PID items only for series 1.
 */
#include "tools/keypad/KeypadModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmont::keypad {

namespace {

// monitorEntry indexes the monitor values and divisor scales the raw integer: item 0 reads entry 1
// and divides by 10, so 600 shows 60.0.
struct Item {
    const char* caption;
    int monitorEntry;
    double divisor;
};

// Entry k of the monitor values is status register ST00.(k + 2).
constexpr Item kItems[kItemCount] = {
    {"Output Frequency in Hz", 1, 10.0},
    {"Motor Speed in RPM", 5, 1.0},
    {"Scaled Frequency in Hz", 6, 100.0},
    {"Output Current in Amps", 2, 10.0},
    {"Motor Load in %", 9, 10.0},
    {"Output Voltage", 4, 10.0},
    {"DC Bus Voltage", 3, 10.0},
    {"PID Setpoint", 10, 10.0},
    {"PID Feedback Signal (PV)", 11, 10.0},
    {"Setpoint Frequency in Hz", 0, 10.0},
};

// The keypad's status items in table order; the three PID rows (9 to 11) only for series 2 on.
constexpr const char* kOpcItems[] = {
    "ST00.02@WORD", "ST00.03@WORD", "ST00.04@WORD", "ST00.05@WORD", "ST00.06@WORD",
    "ST00.07@WORD", "ST00.08@WORD", "ST00.09@WORD", "ST00.11@WORD", "ST00.10@WORD",
    "ST00.12@WORD", "ST00.13@WORD", "P08.01@WORD",
};
// Rows 9 to 11 of kOpcItems are left empty for series 1 and lower.
constexpr int kFirstPidRow = 9;
constexpr int kLastPidRow = 11;

// Clamping before the cast keeps a large double inside int; callers round first, so the truncating
// cast does not change the value.
int clamp16(double value) {
    return static_cast<int>(std::clamp(value, -32768.0, 32767.0));
}

} // namespace

QString itemCaption(int item) {
    return item >= 0 && item < kItemCount ? QString::fromLatin1(kItems[item].caption) : QString();
}

// An unknown item, or monitor values too short for its entry (such as none read yet), shows 0.
double itemValue(int item, const QVector<float>& monitorValues) {
    if (item < 0 || item >= kItemCount || kItems[item].monitorEntry >= monitorValues.size()) {
        return 0.0;
    }
    return static_cast<double>(monitorValues[kItems[item].monitorEntry]) / kItems[item].divisor;
}

// Bits 0 and 1 give run state, bit 2 jog, bits 3 and 4 direction. Word 11: 11 & 3 = 3 lights RUN
// and darkens STOP, 11 & 4 = 0 darkens JOG, 11 & 24 = 8 lights FWD with REV in transition.
Lamps lampsFor(int statusWord, Lamps previous) {
    if (statusWord < 0) {
        return previous;
    }
    Lamps lamps = previous;
    switch (statusWord & 3) {
    case 0:
        lamps.stop = Lamp::On;
        lamps.run = Lamp::Off;
        break;
    case 1:
        lamps.run = Lamp::Transition;
        lamps.stop = Lamp::On;
        break;
    case 3:
        lamps.run = Lamp::On;
        lamps.stop = Lamp::Off;
        break;
    // Here statusWord & 3 is 2.
    default: // standby: RUN and STOP stay as they were
        break;
    }
    lamps.jog = (statusWord & 4) != 0 ? Lamp::On : Lamp::Off;
    switch (statusWord & 24) {
    case 0:
        lamps.fwd = Lamp::On;
        lamps.rev = Lamp::Off;
        break;
    case 8:
        lamps.fwd = Lamp::On;
        lamps.rev = Lamp::Transition;
        break;
    case 16:
        lamps.fwd = Lamp::Transition;
        lamps.rev = Lamp::On;
        break;
    // Here statusWord & 24 is 24: reversed.
    default:
        lamps.fwd = Lamp::Off;
        lamps.rev = Lamp::On;
        break;
    }
    return lamps;
}

// Word 0 (forward) writes 1, word 24 (reversed) writes 0; 8 and 16, the transitions, write
// nothing.
std::optional<int> directionWrite(int statusWord) {
    if (statusWord < 0) {
        return std::nullopt;
    }
    switch (statusWord & 24) {
    case 0:
        return 1;
    case 24:
        return 0;
    default:
        return std::nullopt;
    }
}

// Example: 60, 1750 and 3500 give 60 × 3500 ÷ 1750 = 120 Hz. A zero maximum speed gives 0,
// rejected as not positive.
std::optional<double> knobMaximum(int baseFrequency, int baseSpeed, int maximumSpeed, int uploadError) {
    if (baseFrequency == uploadError || baseSpeed == uploadError || maximumSpeed == uploadError ||
        baseSpeed <= 0) {
        return std::nullopt;
    }
    const double maximum = static_cast<double>(baseFrequency) * maximumSpeed / baseSpeed;
    if (!std::isfinite(maximum) || maximum <= 0.0) {
        return std::nullopt;
    }
    return maximum;
}

int frequencyRegister(double hz) {
    return clamp16(std::round(hz * 10.0));
}

// The small epsilons absorb binary rounding: max 0.3 at resolution 0.1 is 2.9999999999999996
// steps, floored to 2 without it and to 3 with it. A resolution of 0 or less counts as 1.
RegisterLimits registerLimits(std::optional<double> min, std::optional<double> max, double resolution) {
    RegisterLimits limits;
    const double step = resolution > 0.0 ? resolution : 1.0;
    if (min.has_value()) {
        limits.min = clamp16(std::ceil(*min / step - 1e-9));
    }
    if (max.has_value()) {
        limits.max = clamp16(std::floor(*max / step + 1e-9));
    }
    return limits;
}

// The present value is rounded first: 499.6 with +1 is 500 + 1 = 501, rejected when the maximum is
// 500.
std::optional<int> nudged(double present, int step, RegisterLimits limits) {
    const double next = std::round(present) + step;
    if (!std::isfinite(next) || next < limits.min || next > limits.max) {
        return std::nullopt;
    }
    return static_cast<int>(next);
}

// pidMode must be positive and pidSource exactly 1.
bool pidSetpointWritable(int pidMode, int pidSource) {
    return pidMode > 0 && pidSource == 1;
}

// The rows keep their positions: an empty row stands in for each skipped PID item, so row k is
// always kOpcItems[k].
QList<OpcItemRow> opcItemTable(const QString& devicePrefix, int seriesNumber) {
    QList<OpcItemRow> table;
    for (int row = 0; row < static_cast<int>(std::size(kOpcItems)); ++row) {
        if (row >= kFirstPidRow && row <= kLastPidRow && seriesNumber <= 1) {
            table.append(OpcItemRow{});
            continue;
        }
        table.append({QStringLiteral("tag"), devicePrefix + QLatin1String(kOpcItems[row]),
                      QStringLiteral("100"), QStringLiteral("0.0")});
    }
    return table;
}

// Case-sensitive: a text containing "STOP" passes, "Stopped" does not, and an empty text fails.
bool stoppedText(const QString& driveStateText) {
    return driveStateText.contains(QLatin1String("STOP"), Qt::CaseSensitive);
}

bool KeypadModel::skipped(int item) const {
    // Only series 1 is skipped here; other series, 0 included, cycle through every item.
    return series_ == 1 && (item == kItemPidSetpoint || item == kItemPidFeedback);
}

void KeypadModel::setDisplayItem(int item) {
    if (item >= 0 && item < kItemCount) {
        item_ = item;
    }
}

// Wraps 9 to 0; for series 1 from item 6 the loop passes 7 and 8 and lands on 9. At most two items
// are skipped, so the loop ends.
void KeypadModel::stepForward() {
    do {
        item_ = (item_ + 1) % kItemCount;
    } while (skipped(item_));
}

// Backward from 9 for series 1 passes 8 and 7 to land on 6; from 0 it wraps to 9.
void KeypadModel::stepBackward() {
    do {
        item_ = (item_ + kItemCount - 1) % kItemCount;
    } while (skipped(item_));
}

} // namespace velmont::keypad
