/*
 * Runs start-up in a fixed order: the single-instance lock, environment probes and library checks,
 * then the catalogue, the installation settings and the windows. Any step that refuses start shows
 * a message and returns its own StartupResult. A Failure from the later steps is reported through
 * ErrHandler, and Main still returns Running, so main enters the event loop.
 */
#include "app/Startup.h"

#include "app/AppContext.h"
#include "app/DiagList.h"
#include "app/Failure.h"
#include "app/Platform.h"
#include "app/Prompter.h"

#include <QLockFile>

namespace velmont {

namespace {

// Shows a critical box ending in the given code; the caller then returns its refusal result.
void refuseStart(AppContext& ctx, const QString& code) {
    ctx.prompter.ask({QStringLiteral("Error Loading Program"),
                      QStringLiteral("An issue occured while loading Velmont.") + kLineBreak +
                          QStringLiteral("Please contact support.") + kLineBreak + kLineBreak + code,
                      PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
}

} // namespace

void Custinfo(AppContext& ctx) {
    try {
        // On a Failure the recordset stays as it was, so quickScreenSetting throws later if it was
        // never set.
        ctx.state.CustInfoRecordset = ctx.catalogue().custInfo();
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("basMain, Custinfo()"));
    }
}

bool quickScreenSetting(AppContext& ctx) {
    if (!ctx.state.CustInfoRecordset) {
        throw Failure(err::ObjectNotSet, QStringLiteral("The installation settings have not been read."));
    }
    Recordset& settings = *ctx.state.CustInfoRecordset;
    // Reads the first row, the only one that custInfo selects.
    settings.moveFirst();
    return settings.value(QStringLiteral("QuickScreen")).toBool();
}

StartupResult Main(AppContext& ctx, StartupWindows& windows, QLockFile& instanceLock) {
    try {
        // tryLock(0) returns at once instead of waiting for another instance to let go.
        instanceLock.setStaleLockTime(0);
        if (!instanceLock.tryLock(0)) {
            ctx.prompter.ask(
                {QStringLiteral("Velmont"),
                 QStringLiteral("Velmont is already running.") + kLineBreak +
                     QStringLiteral("You may only have one instance of Velmont running at a time."),
                 PromptIcon::None, PromptButtons::Ok, PromptAnswer::Ok});
            return StartupResult::SecondInstance;
        }
        ctx.state.HelpFile = ctx.helpFilePath();
        ctx.document.ConfigPath = QStringLiteral(" ");
        ctx.document.ConfigFileName = QStringLiteral(" ");
        ctx.state.WindowsVersionText = GetWindowsVersion(ctx);
        // The system drive is stored before DLLPrep, which builds its Windows path from it, and
        // configuration libraries are purged before either library check.
        ctx.state.SystemDrive = GetSystemDrive(ctx);
        PurgeConfigDlls(ctx);
        if (!DLLPrep(ctx)) {
            refuseStart(ctx, QStringLiteral("Error 719286:02"));
            return StartupResult::LibraryNotTrusted;
        }
        if (CheckAppPath4Crap(ctx)) {
            refuseStart(ctx, QStringLiteral("Error 719286:03"));
            return StartupResult::LibraryInWorkingFolder;
        }
        windows.touchMainWindow();
        ctx.ConnectDB();
        Custinfo(ctx);
        windows.loadEditorHidden();
        ctx.document.ConfigMode = QStringLiteral("0");
        windows.showMainWindow();
        // The settings are read only after the main window shows and are released right after,
        // since nothing later here uses them.
        if (quickScreenSetting(ctx)) {
            windows.showNavigator();
        }
        ctx.state.CustInfoRecordset.reset();
        ctx.releaseCatalogue();
        windows.showSplash();
        windows.setEditorNormal();
        ctx.document.ConfigChanged = false;
        ctx.state.StepDone = false;
        ctx.diags.enabled = false;
    } catch (const Failure& failure) {
        // Resetting and releasing here as well keeps a failed start from holding the catalogue
        // open.
        ctx.state.CustInfoRecordset.reset();
        ctx.releaseCatalogue();
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("basMain, Main()"));
    }
    return StartupResult::Running;
}

} // namespace velmont
