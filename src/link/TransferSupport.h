#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace velmont {

class AppContext;
class ConfigDocument;
class DriveRoute;
class Recordset;

// What upload, download and verification share: how a parameter's value becomes a register
// value and back, how a list parameter shows a value read from the drive, and how a transfer
// ends when the line fails.

// Register counts per display unit: 10 for a resolution of 0.1, 1 for 1 (never below 1).
int scaleOf(float resolution);

// The text of a register value in display units, in its shortest form: 125 at 0.1 is "12.5",
// -5 at 0.01 is "-0.05". Worked out on the decimal digits, so no binary noise shows.
QString registerText(int raw, float resolution);

// P9.39 (the firmware revision) is always shown with two decimals: 5 at resolution 1 is "5.00".
QString uploadedText(int slot, int raw, float resolution);

// The register value a field text is written as: the number times the scale, halves going to the
// even neighbour (60.05 at 0.1 is 600, 0.25 at 0.1 is 2). Nothing when the text is not a number
// or the result does not fit a signed 16-bit register.
std::optional<int> downloadRegisterValue(const QString& text, float resolution);

// Shows the value now in a list parameter's field in its list: P0.00 and P0.02 list the values
// themselves; 99 in P3.02 to P3.10 is their last line; elsewhere the value is the line's position
// and the field takes the line's two-digit code. Throws Failure 380 naming the parameter when the
// list has no such line.
void showListValue(ConfigDocument& doc, int slot);

// The "Address" of every row of a catalogue query, in order; the query is left at its first row.
QList<int> addressesOf(Recordset& rows);

// The transaction that just ended never reached the drive or its answer never came back: no
// reply in time, the port failed or is closed. A drive's exception or a damaged reply is not one.
bool lineFailed(const DriveRoute& route);
// The transaction did not bring a good answer, whatever the reason.
bool transactionFailed(const DriveRoute& route);

// "You don't appear to be connected to a drive.": Yes runs showAutoDetect when there is one.
void offerToConnect(AppContext& ctx, const std::function<void()>& showAutoDetect);

// The last part of every end after a communication failure: the status list is told and put back
// at rest under the given caption, and the user gets the communication message.
void tellCommError(AppContext& ctx, const QString& caption);

} // namespace velmont
