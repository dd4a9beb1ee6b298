#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace velmont {

class AppContext;

// The configuration file (".vqc"): a header naming the drive type, the path and time of
// writing, two comment lines, then one line per editor field: the slot code (3 digits, or 4
// for series 3 and up) immediately followed by the value text. CR LF line ends.

// The lines SaveFile writes for the open configuration, without line ends.
QStringList configFileLines(const AppContext& ctx, const QString& path);

// Writes the open configuration to path through a temporary file in the same folder, so a
// failed save leaves the previous file as it was. Then shows the save progress. True when the
// file was written.
bool SaveFile(AppContext& ctx, const QString& path);

// Reads a configuration file into the document. True when the file was found and its drive
// type is supported. A line naming a slot without an editor field stops the reading with a
// Failure, keeping the lines read before it; the document then belongs to no file (a Save asks
// for a name), so the partial configuration can never overwrite the file that was open before.
// A file that lacks lines of its model, holds a value that is not a number or repeats a slot
// opens with the model's defaults in those places, each listed in the status list and the whole
// told in a message; damaged is then set, and the document counts as changed.
bool OpenFile(AppContext& ctx, const QString& path, bool* damaged = nullptr);

// Checks one value read from a file against the loaded definition: out-of-range values fall
// back to the default, differences from the default are logged and turn the caption red.
void ValidateFile(AppContext& ctx, int slot, const QString& value);
// The same check for a value read from a drive, already in display units.
void ValidateUpload(AppContext& ctx, int slot, const QVariant& value);

// Replaces the file at path with bytes through a temporary file in the same folder, renamed over
// it once complete: a failure (a full disk, a folder that does not exist) throws a Failure and
// leaves the previous file as it was.
void writeFileSafely(const QString& path, const QByteArray& bytes);

// Numbers as the file and log lines write them: the shortest decimal form.
QString shortestNumber(double value);

} // namespace velmont
