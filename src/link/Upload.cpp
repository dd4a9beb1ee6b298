#include "app/AppContext.h"
#include "app/BusyScope.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "files/ConfigFile.h"
#include "files/FileCommands.h"
#include "link/DriveLink.h"
#include "link/DriveRoute.h"
#include "link/ParameterReads.h"
#include "link/TransferSupport.h"
#include "link/UploadDownload.h"
#include "rules/Numbers.h"

#include <optional>

namespace velmont {

namespace {

// The catalogue has no parameters for the connected drive's type: the open document stays.
void refuseUnsupportedDrive(AppContext& ctx, const TransferHooks& hooks) {
    const PromptAnswer answer = ctx.prompter.ask(
        {QStringLiteral("Drive not supported"),
         QStringLiteral("Program does not support connected drive model/rev.") + kLineBreak +
             QStringLiteral("Would you like to open the Current Config screen to view details?"),
         PromptIcon::Critical, PromptButtons::YesNo, PromptAnswer::Yes});
    if (answer == PromptAnswer::Yes && hooks.showConfigInfo) {
        hooks.showConfigInfo();
    }
    ctx.errors.ErrorLog(QStringLiteral("Connected Drive Not Supported"), QStringLiteral("Communication"),
                        static_cast<int>(leadingNumber(ctx.drive.DriveRev)), QString());
}

// A read found the line dead: the fields read so far stay, the port is closed, and the user
// is told with the frame given back.
void endAfterCommError(AppContext& ctx, BusyScope& busy) {
    DriveLink& link = *ctx.link;
    const int status = link.route().status();
    busy.restore();
    link.CloseConnection();
    ctx.document.announceReset();
    tellCommError(ctx, QStringLiteral(" Status List "));
    ctx.errors.ErrorLog(QStringLiteral("ModOCX Error"), QStringLiteral("Communication"), status, QString());
}

// An OPC read came back without a value: the fields read so far stay in the editor, the link
// stays as it is (the next poll judges it), and the user is told once.
void endInterrupted(AppContext& ctx, BusyScope& busy) {
    busy.restore();
    ctx.document.announceReset();
    StatusList& list = ctx.statusList;
    ctx.prompter.ask({QStringLiteral("Upload Aborted"),
                      QStringLiteral("Upload was interrupted due to a communication issue.") + kLineBreak +
                          QStringLiteral("Some data may not have been retrieved from the drive."),
                      PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
    list.setCaption(StatusList::defaultCaption());
    list.setStatusText(QStringLiteral(" "));
    list.setBarVisible(false);
    ctx.errors.ErrHandler(DriveLink::kUploadError, QStringLiteral("uploadWhile returned 32766"),
                          QStringLiteral("frmMain, mnuUpload_Click, uploadWhile returned 32766"));
}

// Puts one value read from the drive into its slot's field (and list), as a file load would.
void takeValue(AppContext& ctx, int slot, int raw, float resolution) {
    ConfigDocument& doc = ctx.document;
    const auto i = static_cast<size_t>(slot);
    // The check sees the value itself; the field may show it differently (P9.39's two decimals).
    ValidateUpload(ctx, slot, registerText(raw, resolution));
    doc.setText(slot, uploadedText(slot, raw, resolution));
    if (doc.extra.at(i)) {
        showListValue(doc, slot);
    }
    if (slot == 200) {
        const bool custom = leadingNumber(doc.text(200)) == 3.0;
        for (int curve = 204; curve <= 207; ++curve) {
            doc.field(curve).textEnabled = custom;
        }
    }
    doc.varLastChance.at(i) = doc.text(slot);
}

} // namespace

void mnuUpload_Click(AppContext& ctx, const TransferHooks& hooks) {
    ShellControl* shell = ctx.errors.shell();
    // The upload's hold on the frame; given back on every way out, a failure included.
    std::optional<BusyScope> busy;
    ConfigDocument& doc = ctx.document;
    StatusList& list = ctx.statusList;
    try {
        askToSaveChanges(ctx);
        if (ctx.link == nullptr || !ctx.link->linkUp()) {
            offerToConnect(ctx, hooks.showAutoDetect);
            return;
        }
        DriveLink& link = *ctx.link;
        const PromptAnswer proceed = ctx.prompter.ask(
            {QStringLiteral("Verification Required"),
             QStringLiteral(
                 "Any configuration information loaded in PC memory will be overwritten. Do you wish "
                 "to proceed?"),
             PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes});
        if (proceed != PromptAnswer::Yes) {
            list.setCaption(StatusList::defaultCaption());
            list.setStatusText(QStringLiteral(" "));
            if (shell != nullptr) {
                shell->startPollTimer();
            }
            return;
        }
        busy.emplace(shell, BusyScope::Pointer | BusyScope::Frame | BusyScope::PollTimer);
        if (!GetDrive(ctx)) {
            refuseUnsupportedDrive(ctx, hooks);
            return;
        }
        // The catalogue look-up let the poll run again; no poll may come between the reads.
        busy->take(BusyScope::PollTimer | BusyScope::DocumentTimer);
        list.bringToFront();
        list.setProgress(0);
        list.setBarVisible(true);
        list.setCaption(QStringLiteral("  Status List - Preparing To Upload"));
        list.setStatusText(QStringLiteral("Preparing To Upload"));
        if (!link.fastTransfers() || link.route().isOpc()) {
            ctx.pacer.pause(1.0);
        }
        list.append(QStringLiteral("Upload started ") + ctx.clock.stamp() + QStringLiteral("."));
        list.setProgress(10);

        getParamData(ctx, QStringLiteral("qryTabParams"), doc.DetectedSeries, doc.DetectedModel,
                     doc.DetectedRev);
        // This is a new configuration: a save must not land in the file of the one it replaced.
        doc.ConfigPath = QStringLiteral(" ");
        doc.ConfigFileName = QStringLiteral(" ");
        // From here the editor holds the drive's values, read so far: the caption must not
        // name the file it replaced, even when the upload stops on a communication error.
        doc.ConfigChanged = true;
        if (shell != nullptr) {
            shell->showDocumentCaption();
        }
        list.setCaption(QStringLiteral("  Status List - Uploading Data From Drive"));
        list.setStatusText(QStringLiteral("Uploading Data From Drive"));
        list.setProgress(1);

        ctx.ConnectDB();
        Recordset rows = ctx.catalogue().tabParams(doc.CurrentSeries, doc.CurrentModel, doc.CurrentRev);
        ctx.releaseCatalogue();
        ParameterReads reads(link, addressesOf(rows));
        const int total = rows.recordCount();
        int row = 0;
        for (rows.moveFirst(); !rows.eof(); rows.moveNext(), ++row) {
            const QString parameter = rows.value(QStringLiteral("Parameter")).toString().trimmed();
            const int slot = parameter.toInt();
            list.setProgress(slot);
            const int raw = reads.value(row, parameter);
            if (link.route().isOpc()) {
                if (raw == DriveLink::kUploadError) {
                    endInterrupted(ctx, *busy);
                    return;
                }
            } else if (reads.failed()) {
                endAfterCommError(ctx, *busy);
                return;
            }
            takeValue(ctx, slot, raw, rows.value(QStringLiteral("resolution")).toFloat());
            link.reportProgress(QStringLiteral("Uploading"), row + 1, total);
        }

        doc.announceReset();
        if (shell != nullptr) {
            shell->showEditor();
        }
        doc.ConfigMode = QStringLiteral("1");
        busy->restore(BusyScope::Pointer);
        list.setCaption(StatusList::defaultCaption());
        list.setStatusText(QStringLiteral(" "));
        list.setBarVisible(false);
        const QString rev = ctx.drive.DriveRev;
        list.append(QStringLiteral("Upload of ") + QStringLiteral("Drive Model ") +
                    doc.field(942).listText.mid(3) + QStringLiteral(", Rev. ") + rev.left(1) +
                    QStringLiteral(".") + rev.right(2) + QStringLiteral(" completed ") + ctx.clock.stamp() +
                    QStringLiteral("."));
        doc.ConfigChanged = true;
        // Polling resumes for the question; the frame stays locked until it is answered.
        busy->restore(BusyScope::PollTimer | BusyScope::DocumentTimer);
        if (shell != nullptr) {
            shell->showDocumentCaption();
        }
        const PromptAnswer save =
            ctx.prompter.ask({QStringLiteral("Upload Status"),
                              QStringLiteral("The upload is complete.") + kLineBreak +
                                  QStringLiteral("Would you like to save your data?"),
                              PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes});
        if (save == PromptAnswer::Yes) {
            mnuSave_Click(ctx);
        }
        busy->restore(BusyScope::Frame);
        list.bringToFront();
    } catch (const Failure& failure) {
        ctx.releaseCatalogue();
        busy.reset();
        list.setCaption(StatusList::defaultCaption());
        list.setStatusText(QStringLiteral(" "));
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmMain, mnuUpload_Click"));
        doc.ConfigMode = QStringLiteral("0");
        list.setBarVisible(false);
        doc.announceReset();
    }
}

} // namespace velmont
