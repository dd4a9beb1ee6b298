#pragma once

#include <QString>
#include <QStringList>

namespace velmont {

class AppContext;
class ConfigDocument;
class Frame;

// The configuration report: every parameter the model uses, its caption and its value, in a text
// file beside the configuration file, for the user to read and print.

// Where the value column starts (1-based, as a printed page counts).
inline constexpr int kReportValueColumn = 60;

// The report's lines, from the document as the editor shows it: captions in grey (parameters the
// model does not use) and slots without a field are passed over; a list shows its displayed text.
QStringList configReportLines(const ConfigDocument& doc, const QString& generatedAt);

// The report file of a configuration file: its extension replaced by ".txt".
QString configReportPath(const QString& configPath);

// Writes the report of the open configuration and opens it in the system's viewer (the context's
// viewer seam). A configuration that has no file yet (an upload) asks where the report goes.
// Returns the report's path, or empty when nothing was written (cancelled or failed; failures
// are reported with "basFunctions, ConfigReport()").
QString ConfigReport(AppContext& ctx);

// Utilities > Current Config > Print Current Config (command "mnuPrintConfig").
void installConfigReport(Frame& main, AppContext& ctx);

} // namespace velmont
