#pragma once

#include "link/OpcUaRoute.h"

#include <QList>
#include <QString>
#include <QVector>
#include <optional>

namespace velmont::keypad {

// Register numbers the keypad reads and writes (parameter Pg.nn is g × 256 + nn + 1).
inline constexpr int kBaseFrequency = 0x0003;    // P0.02
inline constexpr int kBaseSpeed = 0x0004;        // P0.03
inline constexpr int kMaximumSpeed = 0x0005;     // P0.04
inline constexpr int kPidMode = 0x0701;          // P7.00
inline constexpr int kPidSource = 0x0703;        // P7.02
inline constexpr int kPidSetpoint = 0x070B;      // P7.10
inline constexpr int kFrequencyCommand = 0x091B; // P9.26
inline constexpr int kRunCommand = 0x091C;       // P9.27
inline constexpr int kDirectionCommand = 0x091D; // P9.28

// Display items: what the seven-segment display shows, by number.
inline constexpr int kItemCount = 10;
inline constexpr int kItemPidSetpoint = 7;
inline constexpr int kItemPidFeedback = 8;
inline constexpr int kItemSetpointFrequency = 9;

// The caption of a display item ("Output Frequency in Hz" for 0).
QString itemCaption(int item);
// The value a display item shows, from the monitor values (raw register integers).
double itemValue(int item, const QVector<float>& monitorValues);

// A lamp's colour: white until the first status word, then off (grey), on (red) or in a
// transition (yellow).
enum class Lamp { White, Off, On, Transition };

struct Lamps {
    Lamp run = Lamp::White;
    Lamp stop = Lamp::White;
    Lamp jog = Lamp::White;
    Lamp fwd = Lamp::White;
    Lamp rev = Lamp::White;
    bool operator==(const Lamps&) const = default;
};

// The lamps after a status word: a negative word (no valid status yet) changes nothing, and the
// standby state keeps RUN and STOP as they were.
Lamps lampsFor(int statusWord, Lamps previous);

// What Fwd / Rev writes to P9.28 for a status word: 1 to reverse a forward drive, 0 to bring a
// reversed one forward, nothing without a valid status or during a direction transition.
std::optional<int> directionWrite(int statusWord);

// The knob's maximum in Hz from the raw values of P0.02, P0.03 and P0.04: P0.02 × P0.04 ÷ P0.03.
// Nothing when a read failed (the upload error value), the base speed is not positive or the
// result is not a positive number: the knob then keeps the maximum it has.
std::optional<double> knobMaximum(int baseFrequency, int baseSpeed, int maximumSpeed, int uploadError);

// The register value of a knob position in Hz: tenths, rounded half away from zero, within the
// 16-bit range.
int frequencyRegister(double hz);

// A parameter's register limits (raw, within the signed 16-bit range).
struct RegisterLimits {
    int min = -32768;
    int max = 32767;
};
// The limits of a parameter from its catalogue limits and resolution; the 16-bit range when the
// catalogue has none.
RegisterLimits registerLimits(std::optional<double> min, std::optional<double> max, double resolution);

// One Up (+1) or Down (-1) press from a present register value: the next value, or nothing when
// that step would leave the limits (a value already at or past the limit in the direction of the
// press stays where it is).
std::optional<int> nudged(double present, int step, RegisterLimits limits);

// The PID setpoint may be written from the keypad only in PID mode (P7.00 > 0) with the setpoint
// taken from the serial line (P7.02 = 1); a failed read (32766) fails the test.
bool pidSetpointWritable(int pidMode, int pidSource);

// The keypad's rows on its OPC data control: 13 rows of "tag", item, "100", "0.0"; for a series 1
// drive the three PID rows stay empty.
QList<OpcItemRow> opcItemTable(const QString& devicePrefix, int seriesNumber);

// The close check: the drive state text of the status bar must name the stopped state.
bool stoppedText(const QString& driveStateText);

// The window's state apart from its widgets: the display item and its cycle, the lamps.
class KeypadModel {
public:
    // Series 1 drives have no PID loop: the cycle passes over the PID items.
    void setSeriesNumber(int series) { series_ = series; }
    int seriesNumber() const { return series_; }

    int displayItem() const { return item_; }
    QString caption() const { return itemCaption(item_); }
    void setDisplayItem(int item);
    void stepForward();
    void stepBackward();

    const Lamps& lamps() const { return lamps_; }
    void applyStatusWord(int statusWord) { lamps_ = lampsFor(statusWord, lamps_); }

private:
    bool skipped(int item) const;

    int series_ = 2;
    int item_ = 0;
    Lamps lamps_;
};

} // namespace velmont::keypad
