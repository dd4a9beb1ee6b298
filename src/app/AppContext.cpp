/*
 * Works out where this process keeps its files and opens the shared catalogue connection for the
 * windows and procedures that use it. The environment is built once from the running process. The
 * path functions then choose between fixed public folders, on Windows with a major version above
 * 5, and the data root everywhere else. ConnectDB and catalogue() work as a pair: the first
 * replaces the held connection, and the second hands it out or throws when none is open.
 */
#include "app/AppContext.h"

#include "app/Failure.h"

#include <QCoreApplication>
#include <QDir>

namespace velmont {

AppEnvironment AppEnvironment::forThisProcess() {
    AppEnvironment env;
    env.programFolder = QCoreApplication::applicationDirPath();
    env.workingFolder = QDir::currentPath();
    // One copy per user: the lock lives in the user's runtime folder, or the temporary folder.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // With XDG_RUNTIME_DIR unset or pointing to a missing folder, a home folder named build gives
    // the temporary folder plus /velmont-build.lock.
    env.instanceLockFile = (runtime.isEmpty() || !QDir(runtime).exists() ? QDir::tempPath() : runtime) +
                           QStringLiteral("/velmont-%1.lock").arg(QDir::home().dirName());
#ifdef Q_OS_WIN
    env.windows = true;
    env.systemLibraryFolder = QString(); // chosen by DLLPrep from the system drive
    env.opcSupportLibrary = QStringLiteral("iopc2.dll");
#else
    env.systemLibraryFolder = QStringLiteral(VELMONT_SYSTEM_LIBRARY_FOLDER);
    env.opcSupportLibrary = QStringLiteral(VELMONT_OPC_SUPPORT_LIBRARY);
#endif
    return env;
}

AppContext::AppContext(AppEnvironment environment, Prompter& prompter, const Clock& clock, Pacer& pacer)
    : env(std::move(environment)), prompter(prompter), clock(clock), pacer(pacer),
      errors(prompter, clock, diags, [this] { return errorLogPath(); }) {
    // The drawing is part of the configuration: a symbol changed is a change to save.
    QObject::connect(&schematic, &schematic::SchematicDrawing::changed, &schematic,
                     [this] { document.ConfigChanged = true; });
}

bool AppContext::usesPublicFolders() const {
    // Major version 6 and above qualifies; the default 0, held until the version is set, never
    // does.
    return env.windows && state.WindowsMajorVersion > 5;
}

QString AppContext::cataloguePath() const {
    if (usesPublicFolders()) {
        return QStringLiteral("C:\\Users\\Public\\Orlenda\\Velmont\\Data\\VQ.vqd");
    }
    // dataRoot falls back to the program folder when no data folder is set.
    return QDir::toNativeSeparators(env.dataRoot() + QStringLiteral("/Data/VQ.vqd"));
}

QString AppContext::errorLogPath() const {
    if (usesPublicFolders()) {
        return QStringLiteral("C:\\Users\\Public\\Orlenda\\Velmont\\Logs\\Error.log");
    }
    return QDir::toNativeSeparators(env.dataRoot() + QStringLiteral("/Data/Error.Log"));
}

QString AppContext::configFolder() const {
    if (usesPublicFolders()) {
        return QStringLiteral("C:\\Users\\Public\\Orlenda\\Velmont\\Configs");
    }
    return QDir::toNativeSeparators(env.dataRoot() + QStringLiteral("/Configs"));
}

QString AppContext::diagnosticsReportPath() const {
    if (usesPublicFolders()) {
        return QStringLiteral("C:\\Users\\Public\\Orlenda\\Velmont\\Logs\\Diags.log");
    }
    return QDir::toNativeSeparators(env.dataRoot() + QStringLiteral("/Data/Diags.Log"));
}

QString AppContext::helpFilePath() const {
    return QDir::toNativeSeparators(env.programFolder + QStringLiteral("/Velmont_Help.md"));
}

void AppContext::ConnectDB() {
    // The old connection is closed first, so after a failed open none is held and catalogue()
    // throws.
    state.CatalogueConnection.reset();
    try {
        state.CatalogueConnection = std::make_unique<velmont::CatalogueConnection>(cataloguePath());
    } catch (const Failure& failure) {
        errors.ErrHandler(failure.number, failure.description, QStringLiteral("basMain, ConnectDB()"));
    }
    // Set whether or not the open succeeded.
    state.StepDone = true;
}

velmont::CatalogueConnection& AppContext::catalogue() {
    if (!state.CatalogueConnection) {
        throw Failure(err::ObjectNotSet, QStringLiteral("The catalogue connection is not open."));
    }
    return *state.CatalogueConnection;
}

} // namespace velmont
