/*
 * Downloads the loaded configuration to the connected drive. The menu handler checks, in order,
 * that there is a link, that a configuration is loaded, that the drive type matches and that the
 * drive is stopped; it then plans the writes, asks for confirmation and calls DownloadAll.
 * planDownload reads the writable parameters of groups 0 to 10 from the catalogue and turns each
 * document value into a register value, collecting a problem line for any value that cannot be
 * written. DownloadAll plans again, refreshes the read-only values, writes group by group, then
 * verifies with LogicCheck and offers an upload when the drive differs. A BusyScope holds the
 * pointer, the frame and the poll timer, and each way out gives them back.
 */
#include "app/AppContext.h"
#include "app/BusyScope.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "link/DriveLink.h"
#include "link/DriveRoute.h"
#include "link/ParameterReads.h"
#include "link/TransferSupport.h"
#include "link/UploadDownload.h"
#include "rules/LogicCheck.h"
#include "rules/Numbers.h"

#include <optional>

namespace velmont {

namespace {

// Groups P0 to P10 are written; no others.
constexpr int kLastGroup = 10;

// Builds one line of the refusal list. The text is trimmed and clipped to 40 characters for
// display; the message either says the text is not a number or shows the scaled register value it
// would become.
QString problemOf(int slot, const QString& text, float resolution) {
    const QString shown = text.trimmed().left(40);
    // The numeric test runs on the full text, while the message shows only the clipped text.
    if (!isNumericText(text)) {
        return displayCode(slot) + QStringLiteral(" holds \"") + shown +
               QStringLiteral("\", which is not a number.");
    }
    // The scaled value is printed with up to 10 significant digits, so a large out-of-range value
    // is shown whole rather than rounded.
    return displayCode(slot) + QStringLiteral(" = ") + shown + QStringLiteral(" would be ") +
           QString::number(leadingNumber(text) * scaleOf(resolution), 'g', 10) +
           QStringLiteral(" in the drive's register, which holds -32768 to 32767.");
}

// Nothing has been written: the user is told which parameters stop the download.
void refuseValues(AppContext& ctx, const QStringList& problems) {
    // Only an Ok button is offered; every caller returns right after, before anything is written.
    ctx.prompter.ask(
        {QStringLiteral("Value Out Of Range"),
         QStringLiteral("The drive cannot take these values of the configuration:") + kLineBreak +
             problems.join(kLineBreak) + kLineBreak + kLineBreak +
             QStringLiteral("Nothing has been written to the drive. Correct the values and download "
                            "again."),
         PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
}

// A write went unanswered: what was written stays written, and nothing is verified. The serial
// port stays open (the next poll judges the link); an OPC connection is closed.
void endAfterCommError(AppContext& ctx, BusyScope& busy) {
    // Status and route kind are read before the connection is closed, so the log carries the
    // status left by the failed write.
    const int status = ctx.link->route().status();
    const bool opc = ctx.link->route().isOpc();
    // The frame and pointer are given back before the error message is shown.
    busy.restore();
    if (opc) {
        ctx.link->CloseConnection();
    }
    tellCommError(ctx, QStringLiteral(" Status List "));
    ctx.errors.ErrorLog(QStringLiteral("Mod1 retuned "), QStringLiteral("status code "), status,
                        QStringLiteral(" in basCom_DownloadAll()."));
}

// The one caption that progress reports carry, in both the fast and the paced paths.
const QString kDownloading = QStringLiteral("Downloading");

// A group's writes in runs of consecutive registers, each run (at most ParameterReads::kMaxBlock)
// one function 16 request. A run the drive refuses is written again one register at a time, so
// that the registers it takes are not lost with the one it will not; as in the paced download,
// a register refused or answered with a damaged reply is passed over and the verification reports
// it. False when the line failed.
bool writeFast(DriveLink& link, const QList<RegisterWrite>& writes, int& done, int total) {
    const DriveRoute& route = link.route();
    // Splits the writes into runs of consecutive addresses. For example, addresses 100, 101, 102
    // and 105 give a run of 100–102 and then a run of 105. A run is also cut when it reaches
    // ParameterReads::kMaxBlock registers.
    for (qsizetype first = 0; first < writes.size();) {
        qsizetype end = first + 1;
        while (end < writes.size() && end - first < ParameterReads::kMaxBlock &&
               writes[end].address == writes[end - 1].address + 1) {
            ++end;
        }
        QVector<qint16> values;
        for (qsizetype k = first; k < end; ++k) {
            // planDownload only lets through values that downloadRegisterValue accepted, so the
            // narrowing cast to qint16 is applied to planned values only.
            values.append(static_cast<qint16>(writes[k].value));
        }
        link.writeNow(writes[first].address, values);
        // A dead line ends the whole download at once; the retry below is not attempted.
        if (lineFailed(route)) {
            return false;
        }
        // A positive status on a multi-register block is taken as a refusal, and the block is
        // retried one register at a time. A single-register run is not retried, because the retry
        // would repeat the same request. In both branches progress advances once per register, so
        // done ends equal to total.
        if (route.status() > 0 && values.size() > 1) {
            for (qsizetype k = first; k < end; ++k) {
                link.writeNow(writes[k].address, {values[k - first]});
                if (lineFailed(route)) {
                    return false;
                }
                link.reportProgress(kDownloading, ++done, total);
            }
        } else {
            for (qsizetype k = first; k < end; ++k) {
                link.reportProgress(kDownloading, ++done, total);
            }
        }
        first = end;
    }
    return true;
}

// Compares by leading number rather than by text, so differences in formatting alone do not count
// as a mismatch.
bool sameNumber(const QString& a, const QString& b) {
    return leadingNumber(a) == leadingNumber(b);
}

} // namespace

// Series, model and revision must all match; a difference in any one refuses the download.
bool driveMatchesConfiguration(const DriveValues& drive, const ConfigDocument& doc) {
    return sameNumber(drive.DriveSeries, doc.CurrentSeries) &&
           sameNumber(drive.DriveModel, doc.CurrentModel) && sameNumber(drive.DriveRev, doc.CurrentRev);
}

// Appends one list per group from 0 to kLastGroup, even when a group is empty, so the list index
// equals the group number. The catalogue is released on success, and also on a Failure, which is
// then rethrown to the caller.
DownloadPlan planDownload(AppContext& ctx, const QString& series, const QString& model, const QString& rev) {
    DownloadPlan plan;
    const ConfigDocument& doc = ctx.document;
    try {
        ctx.ConnectDB();
        CatalogueConnection& catalogue = ctx.catalogue();
        for (int group = 0; group <= kLastGroup; ++group) {
            Recordset rows = catalogue.writableParamsOfGroup(series, model, rev, QString::number(group));
            QList<RegisterWrite> writes;
            for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
                // The slot number comes from the trimmed "Parameter" column; text that is not a
                // number converts to 0.
                const int slot = rows.value(QStringLiteral("Parameter")).toString().trimmed().toInt();
                const QString text = doc.text(slot);
                const float resolution = doc.resolution.at(static_cast<size_t>(slot));
                const std::optional<int> value = downloadRegisterValue(text, resolution);
                // A value that cannot be written becomes a problem line and is left out of the
                // writes. The loop goes on, so every bad value is listed in one refusal.
                if (!value) {
                    plan.problems.append(problemOf(slot, text, resolution));
                    continue;
                }
                writes.append({slot, rows.value(QStringLiteral("Address")).toInt(), *value});
            }
            plan.groups.append(writes);
        }
    } catch (const Failure&) {
        ctx.releaseCatalogue();
        throw;
    }
    ctx.releaseCatalogue();
    return plan;
}

// Each refusal returns before anything is written. Planning happens before the confirmation, and
// only a Yes goes on to DownloadAll. A Failure is logged with this handler's location text.
void mnuDownload_Click(AppContext& ctx, const TransferHooks& hooks) {
    ShellControl* shell = ctx.errors.shell();
    try {
        // With no link, or a link that is down, the user is offered a connection instead of a
        // download.
        if (ctx.link == nullptr || !ctx.link->linkUp()) {
            offerToConnect(ctx, hooks.showAutoDetect);
            return;
        }
        const ConfigDocument& doc = ctx.document;
        const int mode = doc.ConfigMode.trimmed().toInt();
        // A ConfigMode of 1 or 3 counts as a loaded configuration; any other value is refused.
        if (mode != 1 && mode != 3) {
            ctx.prompter.ask(
                {QStringLiteral("Missing Configuration"),
                 QStringLiteral("You must have a configuration loaded to download to the drive."),
                 PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
            // The poll timer is started again before returning.
            if (shell != nullptr) {
                shell->startPollTimer();
            }
            return;
        }
        const DriveValues& drive = ctx.drive;
        if (!driveMatchesConfiguration(drive, doc)) {
            ctx.prompter.ask(
                {QStringLiteral("Drive Mismatch"),
                 QStringLiteral(
                     "Current configuration does not match connected drive type and/or firmware version.") +
                     kLineBreak +
                     QStringLiteral("From the 'Utilities' menu, click 'Current Config' and then 'Display "
                                    "Config Information' ") +
                     kLineBreak +
                     QStringLiteral(
                         "for details on the model and firmware version of the currently connected drive."),
                 PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
            return;
        }
        // Only the exact run-state text "STOP" allows the download.
        if (drive.RunStateText != QLatin1String("STOP")) {
            ctx.prompter.ask(
                {QStringLiteral("Drive Is Running!"),
                 QStringLiteral("Drive must be stopped before downloading.") + kLineBreak +
                     QStringLiteral("Press the Stop button on the drive's keypad and try again."),
                 PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
            if (shell != nullptr) {
                shell->startPollTimer();
            }
            return;
        }
        // Refused here already, so that the user is not asked to overwrite the drive in vain.
        const DownloadPlan plan = planDownload(ctx, doc.CurrentSeries, doc.CurrentModel, doc.CurrentRev);
        if (!plan.problems.isEmpty()) {
            refuseValues(ctx, plan.problems);
            return;
        }
        const PromptAnswer confirm =
            ctx.prompter.ask({QStringLiteral("Confirm Download"),
                              QStringLiteral("The setup in the VQ AC Drive is about to be overwritten!") +
                                  kLineBreak + QStringLiteral("Are you sure you want to continue?"),
                              PromptIcon::Exclamation, PromptButtons::YesNo, PromptAnswer::No});
        // Closing the dialog, or answering No, ends the download.
        if (confirm != PromptAnswer::Yes) {
            return;
        }
        ctx.prompter.ask({QStringLiteral("Prepare Drive"),
                          QStringLiteral("Please ensure the drive keypad is in 'Display Mode'."),
                          PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
        // Copies: the upload that the download may end with replaces the document's type.
        const QString series = doc.CurrentSeries;
        const QString model = doc.CurrentModel;
        const QString rev = doc.CurrentRev;
        DownloadAll(ctx, QStringLiteral("qryTabParams"), series, model, rev, hooks);
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmMain, mnuDownload_Click"));
    }
}

// Plans again before writing, so callers other than the menu handler are also refused on bad
// values before the drive sees anything. queryName has no effect.
void DownloadAll(AppContext& ctx, const QString& queryName, const QString& series, const QString& model,
                 const QString& rev, const TransferHooks& hooks) {
    Q_UNUSED(queryName) // the parameter definitions always come from the one query
    ShellControl* shell = ctx.errors.shell();
    StatusList& list = ctx.statusList;
    // The download's hold on the frame, given back on every way out.
    std::optional<BusyScope> busy;
    try {
        if (ctx.link == nullptr) {
            throw Failure(err::ObjectNotSet, QStringLiteral("There is no drive link."));
        }
        DriveLink& link = *ctx.link;
        DriveRoute& route = link.route();
        // Every value is known, and fits its register, before the drive sees anything.
        const DownloadPlan plan = planDownload(ctx, series, model, rev);
        if (!plan.problems.isEmpty()) {
            refuseValues(ctx, plan.problems);
            return;
        }
        // The busy hold is taken only after planning succeeds, so a refusal leaves the frame and
        // pointer untouched.
        busy.emplace(shell, BusyScope::Pointer | BusyScope::Frame);
        list.bringToFront();
        list.append(QStringLiteral("Download started ") + ctx.clock.stamp() + QStringLiteral("."));
        list.setBarVisible(true);
        list.setCaption(QStringLiteral("  Status List - Getting 'Read Only' Info From Drive"));
        list.setStatusText(QStringLiteral("Getting 'Read Only' Info From Drive"));
        if (!GetReadonly(ctx)) {
            return; // the link failed; the user has been told and the port is closed
        }
        // A failure reported by the refresh hands the frame back; the writes need it kept out.
        busy->take(BusyScope::Pointer | BusyScope::Frame);

        list.setCaption(QStringLiteral("  Status List - Downloading Config To Drive"));
        list.setStatusText(QStringLiteral("Downloading Configuration To Drive"));
        // Block writes are used only on a serial route with fast transfers enabled; OPC always
        // goes one register at a time.
        const bool fast = link.fastTransfers() && !route.isOpc();
        // Total counts every planned write across all groups, and done advances once per register
        // on both paths.
        int total = 0;
        for (const QList<RegisterWrite>& writes : plan.groups) {
            total += static_cast<int>(writes.size());
        }
        int done = 0;
        for (qsizetype group = 0; group < plan.groups.size(); ++group) {
            // Progress is set per group index: group 0 gives 0, group 10 gives 1000.
            list.setProgress(static_cast<int>(group) * 100);
            const QList<RegisterWrite>& writes = plan.groups[group];
            if (writes.isEmpty()) {
                continue;
            }
            // Takes the poll timer before each non-empty group, then waits for any transaction in
            // flight, so that a poll does not interleave with the writes.
            busy->take(BusyScope::PollTimer);
            link.waitWhileBusy();
            if (fast) {
                if (!writeFast(link, writes, done, total)) {
                    endAfterCommError(ctx, *busy);
                    return;
                }
                continue;
            }
            for (const RegisterWrite& write : writes) {
                // One register per request, as a block write (function 16).
                route.startWriteBlock(write.address, {static_cast<qint16>(write.value)});
                link.waitWhileBusy();
                // Serial: a refusal by the drive (an exception) or a damaged reply is passed over,
                // and the verification reports that parameter; a dead line ends the download.
                // OPC: any write the server does not confirm ends it.
                if (route.isOpc()) {
                    // On OPC, a 0.1 pause follows each write before its result is judged.
                    ctx.pacer.pause(0.1);
                }
                // Serial ends only on a dead line; OPC ends on any failed transaction.
                if (route.isOpc() ? transactionFailed(route) : lineFailed(route)) {
                    endAfterCommError(ctx, *busy);
                    return;
                }
                link.reportProgress(kDownloading, ++done, total);
            }
        }

        list.setCaption(QStringLiteral("  Status List - Verifying Download"));
        list.setStatusText(QStringLiteral("Verifying Download"));
        list.append(QStringLiteral("Verification started ") + ctx.clock.stamp() + QStringLiteral("."));
        // Results other than Matches and Differs fall through, with nothing more done, to the
        // final restore below.
        const Verification verified = LogicCheck(ctx, hooks.verificationDifferences);
        if (verified == Verification::Matches) {
            list.append(QStringLiteral("Download & Verification complete ") + ctx.clock.stamp() +
                        QStringLiteral("."));
            list.setBarVisible(false);
            list.setCaption(StatusList::defaultCaption());
            list.setStatusText(QStringLiteral(" "));
            ctx.prompter.ask({QStringLiteral("Download Status"), QStringLiteral("Download Complete."),
                              PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
            // Gives back the poll timer and the frame after the success message.
            busy->restore(BusyScope::PollTimer | BusyScope::Frame);
        } else if (verified == Verification::Differs) {
            list.setBarVisible(false);
            list.setStatusText(QStringLiteral(" "));
            list.setCaption(StatusList::defaultCaption());
            const PromptAnswer update = ctx.prompter.ask(
                {QStringLiteral("Discrepencies Found"),
                 QStringLiteral(
                     "A validation check has indicated that some parameters in the drive do not ") +
                     kLineBreak +
                     QStringLiteral("match your configuration. The drive may have changed some parameters ") +
                     kLineBreak +
                     QStringLiteral("in response to values being set to parameters that have dependencies ") +
                     kLineBreak +
                     QStringLiteral("on each other. The Status List will display the details of each ") +
                     kLineBreak + QStringLiteral("parameter in question.") + kLineBreak + kLineBreak +
                     QStringLiteral(
                         "Would you like Velmont to update the parameters in your local configuration ") +
                     kLineBreak + QStringLiteral("to match the drive?"),
                 PromptIcon::Exclamation, PromptButtons::YesNo, PromptAnswer::Yes});
            if (update == PromptAnswer::Yes) {
                // The upload replaces the document's type, which is why the caller passes copies
                // of series, model and rev.
                mnuUpload_Click(ctx, hooks);
            }
        }
        // A link failure during the verification has ended everything already, once.
        busy->restore(BusyScope::Frame | BusyScope::Pointer);
    } catch (const Failure& failure) {
        // Releases the busy holds before the status list is reset and the error is shown.
        busy.reset();
        list.setBarVisible(false);
        list.setCaption(StatusList::defaultCaption());
        list.setStatusText(QStringLiteral(" "));
        // Released here as well, for the case where the step that threw still held the catalogue.
        ctx.releaseCatalogue();
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("basComm, DownloadAll()"));
    }
}

} // namespace velmont
