#pragma once

#include <QString>

namespace velmont {

class AppContext;

// What the About window and the main window's status bar show, for the report.
struct DiagnosticsView {
    QString versionText;     // lblVersion
    QString dbVersionText;   // lblDBVER
    QString drivePanel;      // status panel 1: drive against document
    QString statusPanel;     // status panel 2: drive state
    QString connectionPanel; // status panel 4
};

// Asks for confirmation, writes the diagnostics report file and tells the user.
void writeDiagnosticsReport(AppContext& ctx, const DiagnosticsView& view);

} // namespace velmont
