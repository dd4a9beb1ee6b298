#pragma once

#include "app/DiagList.h"
#include "app/ErrorReporter.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/Recordset.h"
#include "document/ConfigDocument.h"
#include "link/DriveTelemetry.h"
#include "schematic/drawing/SchematicDrawing.h"
#include "tools/StatusList.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmont {

class Clock;
class DriveLink;
class Pacer;
class Prompter;

// Where the program lives and what it trusts. Worked out once from the running process;
// tests build their own in temporary folders.
struct AppEnvironment {
    QString programFolder;       // the folder of the executable
    QString dataFolder;          // the catalogue, logs and configurations; the program folder when empty
    QString workingFolder;       // the process's current folder
    QString instanceLockFile;    // held while one copy of the program runs
    QString systemLibraryFolder; // the trusted location of the OPC support library
    QString opcSupportLibrary;   // its file name
    bool windows = false;        // the path set depends on the platform

    static AppEnvironment forThisProcess();
    QString dataRoot() const { return dataFolder.isEmpty() ? programFolder : dataFolder; }
};

// Process-wide state of the shell.
struct AppState {
    QString SystemDrive;
    QString WindowsVersionText;
    int WindowsMajorVersion = 0;
    int WindowsMinorVersion = 0;
    int WindowsPlatformId = 0;
    int WindowsBuildNumber = 0;
    QString HelpFile;
    bool StepDone = false;
    std::unique_ptr<velmont::CatalogueConnection> CatalogueConnection;
    std::optional<Recordset> CustInfoRecordset;
};

// Owns the process-wide state and hands it, with the seams, to windows and procedures.
class AppContext {
public:
    AppContext(AppEnvironment environment, Prompter& prompter, const Clock& clock, Pacer& pacer);

    // Folders: the fixed public folders on Windows Vista and later, the data folder otherwise.
    bool usesPublicFolders() const;
    QString cataloguePath() const;
    QString errorLogPath() const;
    QString configFolder() const;
    QString diagnosticsReportPath() const;
    QString helpFilePath() const;

    // Opens a fresh catalogue connection into state.CatalogueConnection; failures are logged.
    void ConnectDB();
    // The open connection; throws a Failure when ConnectDB did not succeed.
    velmont::CatalogueConnection& catalogue();
    void releaseCatalogue() { state.CatalogueConnection.reset(); }

    AppEnvironment env;
    Prompter& prompter;
    const Clock& clock;
    Pacer& pacer;
    AppState state;
    DiagList diags;
    ErrorReporter errors;
    ConfigDocument document;
    // The connected drive: written by the drive link only, followed by windows and tools.
    DriveTelemetry telemetry;
    const DriveValues& drive = telemetry.values();
    StatusList statusList;
    // The open configuration's wiring schematic: the symbols chosen on it.
    schematic::SchematicDrawing schematic;
    // The drive link of the main window; none before the main window exists.
    DriveLink* link = nullptr;
    // Shows a file in the system's viewer for its kind (the desktop's "open"); false when nothing
    // could show it. The main window fills it in; tests put their own.
    std::function<bool(const QString& path)> openInViewer;
};

} // namespace velmont
