#pragma once

#include "link/OpcUaRoute.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmont::pid {

// Register numbers the PID tuning window reads and writes (parameter Pg.nn is g × 256 + nn + 1).
inline constexpr int kPidMode = 0x0701; // P7.00, first of the 11-register block up to P7.10
inline constexpr int kPidBlockSize = 11;
inline constexpr int kPidSetpoint = 0x070B; // P7.10
inline constexpr int kGainBlock = 0x0715;   // P7.20, first of P7.20 to P7.22
inline constexpr int kGainCount = 3;
inline constexpr int kRunCommand = 0x091C; // P9.27

// Entries of the drive's PID values.
inline constexpr int kEntryMode = 0;
inline constexpr int kEntryMaximum = 1;
inline constexpr int kEntrySource = 2;
inline constexpr int kEntrySetpoint = 10;
inline constexpr int kEntryFeedback = 11;

// One of the three gains: P (0), I (1), D (2).
struct Gain {
    int reg;         // P7.20 to P7.22
    int slot;        // 720 to 722, the catalogue's parameter number
    double scale;    // raw register value per displayed unit
    int markChannel; // the plot channel of its change marks
};
const Gain& gain(int index);

// What a gain entry turned out to be.
enum class GainVerdict { Accepted, TooLow, TooHigh };

struct GainCheck {
    GainVerdict verdict = GainVerdict::TooLow;
    double value = 0.0; // the entry as a number (when numeric)
    int raw = 0;        // the register value to write (when accepted)
    QString title;      // the refusal's title and text (when refused)
    QString text;
};

// The entry of gain index against its high limit in displayed units. Text that is not a number
// is refused as a value below 0 is: writing it as 0 would stop the loop of a running drive. No
// catalogue limit (a drive the catalogue does not know) leaves the register's own range, which is
// then the limit the message names.
GainCheck checkGain(int index, const QString& text, std::optional<double> highLimit);

// The highest value a gain register can take, in displayed units (3276.7 for P, 327.67 for I and D).
double registerLimit(int index);

// A gain's register value as the box shows it: plain single-precision text (15 -> "1.5").
QString gainText(int index, double raw);

// The setpoint knob's place in displayed units as the register value of P7.10: tenths, rounded
// half away from zero, within the 16-bit range.
int setpointRegister(double position);

// A raw PID value (P7.01, P7.10, the feedback) in displayed units.
double displayed(double raw);

// PID tuning works only in PID mode (P7.00 > 0) with the setpoint from the serial line
// (P7.02 = 1). A failed read (32766) of P7.02 fails it.
bool pidModeReady(double pidMode, double pidSource);

// The PID items on the third OPC data control: the three mode items at 250 ms, the setpoint,
// gains and feedback at 100 ms, dead band 0.0.
QList<OpcItemRow> opcItemTable(const QString& devicePrefix);

} // namespace velmont::pid
