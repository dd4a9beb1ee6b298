#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace velmont {

class AppContext;

// The schematic file (".vqs") keeps the drawing of a configuration beside its ".vqc": four
// comment lines (the time of writing, a warning, a note, a title), "@" + the configuration
// file's path, then the code line, one character per symbol of the drawing, with no line end
// after it. CR LF between lines.

// The schematic file of a configuration file: the same path with ".vqs" for its extension.
QString schematicPathOf(const QString& configPath);
// The configuration file of a schematic file.
QString configPathOf(const QString& schematicPath);

// The lines SaveSchematic writes for the open drawing, without line ends.
QStringList schematicFileLines(const AppContext& ctx);

// Writes the drawing to path through a temporary file in the same folder, so a failed save
// leaves the previous file as it was; the configuration then counts as saved. A failure is
// reported and told; false then.
bool SaveSchematic(AppContext& ctx, const QString& path);

// What a schematic file holds once checked: its code lines, or why it cannot be one.
struct SchematicFileRead {
    enum class Outcome { Read, Missing, Refused };
    Outcome outcome = Outcome::Missing;
    QStringList codeLines;
    QString problem; // why it was refused, for the message
};

// Reads and checks a schematic file without applying anything. A file that is too large, holds
// an overlong line or bytes no text file holds, or has no code line, is refused.
SchematicFileRead readSchematicFile(const QString& path);

// Tells the user why a schematic file was refused.
void tellSchematicRefused(AppContext& ctx, const QString& path, const QString& problem);

// Applies a schematic file to the drawing of the open configuration and puts the configuration
// in schematic mode. False when the file does not exist, or was refused (the user is told, and
// the drawing and configuration stay as they were). A short code line changes only the symbols
// it reaches; a character that is not one of a symbol's codes leaves that symbol as it was.
bool OpenSchematic(AppContext& ctx, const QString& path);

// View > Schematic: the drawing of the open configuration, read from its schematic file when
// there is one, then shown; the configuration is in schematic mode from then on, so Save writes
// both files.
void mnuSchematic_Click(AppContext& ctx, const std::function<void()>& showDrawing);

// Opens a schematic file chosen by the user together with its configuration file. Refused, with
// the open configuration untouched, when the schematic file is damaged or the configuration
// file is missing or not supported.
void mnuOpenSchematic_Click(AppContext& ctx, const std::function<void()>& showDrawing);

} // namespace velmont
