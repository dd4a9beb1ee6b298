#include "rules/LogicCheck.h"

#include "app/AppContext.h"
#include "app/BusyScope.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "document/ConfigDocument.h"
#include "link/DriveLink.h"
#include "link/DriveRoute.h"
#include "link/ParameterReads.h"
#include "link/TransferSupport.h"
#include "rules/Numbers.h"

namespace velmont {

namespace {

// The caption both checks leave on the status list after a link failure.
const QString kAbortCaption = QStringLiteral("  Status List ");

DriveLink& driveLink(AppContext& ctx) {
    if (ctx.link == nullptr) {
        throw Failure(err::ObjectNotSet, QStringLiteral("There is no drive link."));
    }
    return *ctx.link;
}

int slotOf(const Recordset& rows) {
    return rows.value(QStringLiteral("Parameter")).toString().trimmed().toInt();
}

// Ends a check whose read found the line dead: the frame usable again, the port closed, the
// user told once, the failure logged.
void abandon(AppContext& ctx, const QString& procedure) {
    DriveLink& link = *ctx.link;
    const int status = link.route().status();
    if (ShellControl* shell = ctx.errors.shell()) {
        shell->enableMainWindow();
        shell->startPollTimer();
        shell->resetPointer();
    }
    link.CloseConnection();
    tellCommError(ctx, kAbortCaption);
    ctx.errors.ErrorLog(QStringLiteral("Mod1 retuned "), QStringLiteral("status code "), status,
                        QStringLiteral(" in basFunctions_") + procedure + QStringLiteral("()."));
    ctx.releaseCatalogue();
}

void logDifference(AppContext& ctx, const QString& line) {
    ctx.statusList.bringToFront();
    ctx.statusList.append(line);
}

void noteDifference(QList<ParameterDifference>* differences, int slot, const QString& configured,
                    const QString& drive) {
    if (differences != nullptr) {
        differences->append({slot, displayCode(slot), configured, drive});
    }
}

// The register value equals the configuration's value times the scale, taken to 15 significant
// digits so that 0.3 x 10 counts as 3 while 12.34 x 10 stays 123.4.
bool sameValue(int read, double expected) {
    return QString::number(expected, 'g', 15).toDouble() == static_cast<double>(read);
}

} // namespace

bool GetReadonly(AppContext& ctx) {
    ConfigDocument& doc = ctx.document;
    try {
        DriveLink& link = driveLink(ctx);
        ctx.ConnectDB();
        Recordset rows = ctx.catalogue().readOnlyParams(doc.CurrentSeries, doc.CurrentModel, doc.CurrentRev);
        ctx.releaseCatalogue();
        const int count = rows.recordCount();
        ParameterReads reads(link, addressesOf(rows));
        const bool paced = !link.fastTransfers() || link.route().isOpc();
        rows.moveFirst();
        for (int n = 0; !rows.eof(); ++n, rows.moveNext()) {
            // A single record is also the last one: it lands where the last of many would.
            ctx.statusList.setProgress(count > 1 ? 900 * n / (count - 1) : 900);
            const int slot = slotOf(rows);
            const auto i = static_cast<size_t>(slot);
            const int raw = reads.value(n);
            if (reads.failed()) {
                abandon(ctx, QStringLiteral("GetReadOnly"));
                return false;
            }
            const QString driveText = registerText(raw, doc.resolution.at(i));
            const auto driveValue = static_cast<float>(leadingNumber(driveText));
            const QString updated =
                QStringLiteral("The read only parameter ") + displayCode(slot) +
                QStringLiteral(" has been updated in your configuration to match the drive.");
            if (!doc.extra.at(i)) {
                if (driveValue != static_cast<float>(leadingNumber(doc.text(slot)))) {
                    logDifference(ctx, updated);
                }
                doc.setText(slot, driveText);
            } else {
                const SlotField& f = doc.field(slot);
                if (driveValue != static_cast<float>(listLineValue(slot, f.listIndex, f.listLines.size()))) {
                    logDifference(ctx, updated);
                }
                doc.setText(slot, QString::number(raw));
                showListValue(doc, slot);
                if (paced) {
                    ctx.pacer.pause(0.4);
                }
            }
            link.reportProgress(QStringLiteral("Reading read-only values"), n + 1, count);
        }
    } catch (const Failure& failure) {
        ctx.releaseCatalogue();
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, GetReadonly()"));
    }
    return true;
}

Verification LogicCheck(AppContext& ctx, QList<ParameterDifference>* differences) {
    // Each good read lets the poll run again; at the end it runs, whatever ended the check.
    BusyScope busy(ctx.errors.shell(), BusyScope::PollTimer | BusyScope::Pointer);
    ConfigDocument& doc = ctx.document;
    Verification result = Verification::Matches;
    try {
        DriveLink& link = driveLink(ctx);
        ctx.ConnectDB();
        Recordset rows = ctx.catalogue().tabParams(doc.CurrentSeries, doc.CurrentModel, doc.CurrentRev);
        ctx.releaseCatalogue();
        ParameterReads reads(link, addressesOf(rows));
        const int total = rows.recordCount();
        int row = 0;
        for (rows.moveFirst(); !rows.eof(); rows.moveNext(), ++row) {
            const int slot = slotOf(rows);
            ctx.statusList.setProgress(slot);
            const float resolution = doc.resolution.at(static_cast<size_t>(slot));
            const double expected = leadingNumber(doc.text(slot)) * scaleOf(resolution);
            const int raw = reads.value(row);
            if (reads.lineFailed()) {
                abandon(ctx, QStringLiteral("LogicCheck"));
                return Verification::LinkFailed;
            }
            link.reportProgress(QStringLiteral("Verifying"), row + 1, total);
            if (reads.failed()) {
                // The drive refused the read or its answer was damaged: this parameter is not
                // verified, and an old value in the control must not pass for its answer.
                logDifference(ctx, QStringLiteral("Validation could not read ") + displayCode(slot) +
                                       QStringLiteral(" from the drive."));
                noteDifference(differences, slot, doc.text(slot), QString());
                result = Verification::Differs;
                continue;
            }
            if (!sameValue(raw, expected)) {
                logDifference(ctx, QStringLiteral("Validation indicates ") + displayCode(slot) +
                                       QStringLiteral(" differs between configuration and drive."));
                noteDifference(differences, slot, doc.text(slot), registerText(raw, resolution));
                result = Verification::Differs;
            }
        }
    } catch (const Failure& failure) {
        ctx.releaseCatalogue();
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, LogicCheck()"));
        // A check that did not reach every parameter has not shown that the drive matches.
        result = Verification::Differs;
    }
    return result;
}

} // namespace velmont
