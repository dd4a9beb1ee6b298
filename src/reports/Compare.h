#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace velmont {

class AppContext;
class ConfigDocument;

// Comparison of the open configuration with its model's defaults, written into the status list.

// Seconds Compare waits on every slot, so that the status list repaints and the frame stays
// alive while it walks: 1100 slots take about 11 s.
inline constexpr double kComparePacing = 0.01;

// A default as the catalogue gives it, as an entry shows it: a number in its shortest form, or
// for P0.00 and P0.02 the text of a line.
QString defaultEntryText(const QVariant& value);

// The status list line for one slot whose entry differs in value from its default ("P1.01 -
// Value different from default. Value = 5 Default = 3"); nothing for a slot that the loaded
// model does not use, that has no default or no editor field, or whose entry has the default's
// value (60.0 against 60 is the same value). A default of 0 is compared like any other.
std::optional<QString> differenceFromDefault(const ConfigDocument& doc, int slot);

// Walks every slot in ascending order with the status list showing progress, between a
// "Compare started" and a "Compare complete" line.
void Compare(AppContext& ctx);

// Utilities > Current Config > "Compare Current Config -> Defaults". The frame is locked while
// the walk runs: a file opened or an entry changed half-way would mix two configurations in
// one listing.
void mnuCompare_Click(AppContext& ctx);

} // namespace velmont
