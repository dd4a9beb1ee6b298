/*
 * The File menu commands for configuration files: open, save, save as and close, with the
 * unsaved-changes prompt that open and close share. The document's text fields drive each choice.
 * ConfigMode 0 means nothing is open, modes 1 and 2 save only the .vqc file, and mode 3 also
 * writes the .vqs drawing beside it. A ConfigPath of a single space means no file yet, so Save
 * passes to Save As. Each command catches a Failure and hands it to the error handler under its
 * own source name.
 */
#include "files/FileCommands.h"

#include "app/AppContext.h"
#include "app/Failure.h"
#include "app/Platform.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "files/ConfigFile.h"
#include "files/SchematicFile.h"
#include "rules/Numbers.h"

#include <QDir>
#include <QFileInfo>

namespace velmont {

namespace {

// The one filter both the open and save dialogs show, so only .vqc files are listed.
const QStringList kConfigFilter{QStringLiteral("config files (*.vqc)")};

// The shell can be null, so every caller checks it before use.
ShellControl* shellOf(AppContext& ctx) {
    return ctx.errors.shell();
}

} // namespace

QString configDialogFolder(const AppContext& ctx) {
    const QString folder = ctx.configFolder();
    // Any folder path that is not an existing directory gets the data root instead, so the dialog
    // never opens on a missing folder.
    return QFileInfo(folder).isDir() ? folder : ctx.env.dataRoot();
}

void askToSaveChanges(AppContext& ctx) {
    const ConfigDocument& doc = ctx.document;
    // ConfigMode is text: trimmed and converted, "0", " " or any non-numeric text give 0, so a
    // closed document never prompts. Saving goes through mnuSave_Click, which may open Save As;
    // cancelling that leaves the changes unsaved and the calling command carries on.
    if (doc.ConfigChanged && doc.ConfigMode.trimmed().toInt() != 0) {
        const PromptAnswer answer = ctx.prompter.ask(
            {QStringLiteral("Unsaved Drive Config Data Exists"),
             QStringLiteral("Unsaved drive configuration data exists. Would you like to save your changes?"),
             PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes});
        if (answer == PromptAnswer::Yes) {
            mnuSave_Click(ctx);
        }
    }
}

void mnuOpenDetailed_Click(AppContext& ctx) {
    ShellControl* shell = shellOf(ctx);
    try {
        PurgeConfigDlls(ctx);
        // The prompt comes before the file dialog, so a Yes saves the configuration that is still
        // open.
        askToSaveChanges(ctx);
        const std::optional<QString> chosen = ctx.prompter.openFileName(
            {QStringLiteral("Open Configuration"), configDialogFolder(ctx), QString(), kConfigFilter});
        if (!chosen) {
            return;
        }
        const QString& path = *chosen;
        // This test is case-sensitive and has no dot: "plant.vqc" passes, "plant.VQC" is refused.
        if (!path.endsWith(QLatin1String("vqc"))) {
            ctx.prompter.ask({QStringLiteral("Non-Supported File Type"),
                              QStringLiteral("The file you selected is not supported."), PromptIcon::Critical,
                              PromptButtons::Ok, PromptAnswer::Ok});
            // Resets the status list to its idle look before the refusal is logged.
            ctx.statusList.setCaption(StatusList::defaultCaption());
            ctx.statusList.setBarVisible(false);
            ctx.statusList.setStatusText(QStringLiteral(" "));
            ctx.errors.ErrorLog(QStringLiteral("Attempted to open non vqc file"), QStringLiteral("Event"), 6,
                                QStringLiteral(" "));
            return;
        }
        if (shell != nullptr) {
            shell->setBusyPointer();
            shell->closeDrawingWindows();
        }
        bool damaged = false;
        if (OpenFile(ctx, path, &damaged)) {
            // Another configuration: the drawing of the one before is not its drawing.
            ctx.schematic.reset(static_cast<int>(leadingNumber(ctx.document.CurrentSeries)));
            ctx.document.ConfigPath = path;
            ctx.document.ConfigFileName = QFileInfo(path).fileName();
            // A damaged file was repaired with defaults: what the editor holds is not what the
            // file says until it is saved.
            ctx.document.ConfigChanged = damaged;
            if (shell != nullptr) {
                shell->showDocumentCaption();
                shell->showEditor();
                shell->showStatusList();
            }
        }
        // Runs whether or not OpenFile succeeded. A Failure skips it and goes to the catch below.
        if (shell != nullptr) {
            shell->resetPointer();
        }
    } catch (const Failure& failure) {
        // A damaged file: the user is told which line stopped the reading.
        ctx.statusList.setCaption(StatusList::defaultCaption());
        ctx.statusList.setBarVisible(false);
        ctx.statusList.setStatusText(QStringLiteral(" "));
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmMain, mnuOpenDetailed_Click"), true);
        // The caption follows what the editor now holds: the previous file's name must not stay
        // on a partial configuration.
        if (shell != nullptr) {
            shell->showDocumentCaption();
        }
    }
}

void mnuSave_Click(AppContext& ctx) {
    try {
        ConfigDocument& doc = ctx.document;
        const int mode = doc.ConfigMode.trimmed().toInt();
        if (mode == 1 || mode == 2) {
            // " " is the no-file marker set by Close, so the user is asked for a name instead.
            if (doc.ConfigPath == QLatin1String(" ")) {
                mnuSaveAs_Click(ctx);
            } else {
                SaveFile(ctx, doc.ConfigPath);
            }
        } else if (mode == 3) {
            // A drawing without a file yet is named first: never " " or ".vqs" in the working folder.
            if (doc.ConfigPath == QLatin1String(" ")) {
                mnuSaveAs_Click(ctx);
            } else if (SaveFile(ctx, doc.ConfigPath)) {
                SaveSchematic(ctx, schematicPathOf(doc.ConfigPath));
            }
        }
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmMain, mnuSave_Click"));
    }
}

void mnuSaveAs_Click(AppContext& ctx) {
    try {
        ConfigDocument& doc = ctx.document;
        const int mode = doc.ConfigMode.trimmed().toInt();
        // With nothing open (mode 0) there is nothing to save, and no dialog is shown.
        if (mode < 1 || mode > 3) {
            return;
        }
        if (mode == 3) {
            ctx.prompter.ask(
                {QStringLiteral("Saving Schematic Configuration."),
                 QStringLiteral("This will save two files:") + kLineBreak +
                     QStringLiteral("One with a .vqc extension which is the parameter list,") + kLineBreak +
                     QStringLiteral(
                         "and one with a .vqs extension which contains the Schematic Drawing Settings."),
                 PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
        }
        const std::optional<QString> chosen =
            ctx.prompter.saveFileName({QStringLiteral("Save Configuration As"), configDialogFolder(ctx),
                                       doc.ConfigFileName.trimmed(), kConfigFilter});
        if (!chosen) {
            return;
        }
        // A name typed without the extension gets it, or Open's filter would hide the file.
        QString path = *chosen;
        // For example "plant" becomes "plant.vqc", while "plant.VQC" is kept as typed.
        if (!path.endsWith(QLatin1String(".vqc"), Qt::CaseInsensitive)) {
            path += QStringLiteral(".vqc");
        }
        if (SaveFile(ctx, path)) {
            // Path and name change only after a successful write, so a failed Save As leaves the
            // earlier file as Save's target.
            doc.ConfigPath = path;
            doc.ConfigFileName = QFileInfo(path).fileName();
            if (mode == 3) {
                // The .vqs takes the new name: "plant.vqc" gives "plant.vqs".
                SaveSchematic(ctx, schematicPathOf(path));
            }
            if (ShellControl* shell = shellOf(ctx)) {
                shell->showDocumentCaption();
            }
        }
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmMain, mnuSaveAs_Click"));
    }
}

void mnuClose_Click(AppContext& ctx) {
    try {
        // The prompt runs while the document still holds the configuration it would save.
        askToSaveChanges(ctx);
        ShellControl* shell = shellOf(ctx);
        if (shell != nullptr) {
            shell->closeDrawingWindows();
            shell->hideEditor();
        }
        ConfigDocument& doc = ctx.document;
        // Mode "0" and the " " markers make a later Save do nothing and stop askToSaveChanges from
        // prompting.
        doc.ConfigMode = QStringLiteral("0");
        doc.CurrentSeries = QStringLiteral(" ");
        doc.CurrentModel = QStringLiteral(" ");
        doc.CurrentRev = QStringLiteral(" ");
        doc.ConfigPath = QStringLiteral(" ");
        doc.ConfigFileName = QStringLiteral(" ");
        // Any changes the user declined to save are dropped here.
        doc.ConfigChanged = false;
        if (shell != nullptr) {
            shell->showPassingCaption(QStringLiteral("  Velmont"));
        }
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmMain, mnuClose_Click"));
    }
}

} // namespace velmont
