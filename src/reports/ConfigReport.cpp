/*
 * Writes the open configuration's parameters as a plain-text report and then opens it.
 * configReportLines builds a header followed by one aligned row per used parameter. ConfigReport
 * picks the path, either beside the configuration file or chosen by the user, writes the lines
 * through QSaveFile and commits them. Failures are reported and end with an empty result.
 * installConfigReport binds the menu command and shows the busy pointer around the call.
 */
#include "reports/ConfigReport.h"

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/ErrorReporter.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "files/FileCommands.h"

#include <QFileInfo>
#include <QSaveFile>

namespace velmont {

namespace {

// Location passed to both the error handler and the log entry.
const QString kLocation = QStringLiteral("basFunctions, ConfigReport()");
// CRLF ends each file line, and also splits a wrapped row inside a single list entry.
const QString kLineEnd = QStringLiteral("\r\n");

// A caption and its value with the value at the value column; a caption that reaches the column
// puts the value at the column of the next line.
QString reportRow(const QString& caption, const QString& value) {
    // 59 columns of caption and padding put the value in column 60; "Parameter" (9 characters)
    // gets 50 blanks.
    const int width = kReportValueColumn - 1;
    if (caption.size() < kReportValueColumn) {
        return caption.leftJustified(width, QLatin1Char(' ')) + value;
    }
    // A wrapped row is one list entry holding an embedded line break, so it becomes two lines in
    // the file.
    return caption + kLineEnd + QString(width, QLatin1Char(' ')) + value;
}

} // namespace

QStringList configReportLines(const ConfigDocument& doc, const QString& generatedAt) {
    const QString rev = doc.CurrentRev;
    // The two empty strings become two blank lines at the top of the file.
    QStringList lines{
        QString(),
        QString(),
        QStringLiteral("Orlenda VQ Drives Configuration Report"),
        QStringLiteral("Report Generated: ") + generatedAt,
        QStringLiteral("Config Name: ") + doc.ConfigFileName,
        QStringLiteral("Model: ") + (doc.hasList(942) ? doc.field(942).listText.mid(3) : QString()),
        QStringLiteral("Rev: ") + rev.left(1) + QStringLiteral(".") + rev.right(2),
        QString(),
        reportRow(QStringLiteral("Parameter"), QStringLiteral("Value")),
        reportRow(QStringLiteral("---------"), QStringLiteral("-----")),
    };
    // Rows follow slot order, from 0 up to kSlotCount - 1.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!doc.hasField(slot)) {
            continue;
        }
        const SlotField& f = doc.field(slot);
        if (f.captionColour == CaptionColour::Grey) {
            continue; // the model does not use it
        }
        // A list's text is shown only when the slot has a list and that list is visible; otherwise
        // the text entry is shown.
        const QString value = doc.hasList(slot) && f.listVisible ? f.listText : f.text;
        // The caption is trimmed before it is measured, so its padding blanks cannot push it past
        // the column.
        lines.append(reportRow(f.caption.trimmed(), value));
    }
    return lines;
}

QString configReportPath(const QString& configPath) {
    // Removes exactly four characters: "C:/cfg/pump.cfg" becomes "C:/cfg/pump.txt".
    return configPath.left(configPath.size() - 4) + QStringLiteral(".txt");
}

QString ConfigReport(AppContext& ctx) {
    const ConfigDocument& doc = ctx.document;
    try {
        QString path;
        if (doc.ConfigPath.trimmed().isEmpty()) {
            // An uploaded configuration has no file to stand beside: the user says where.
            QString name = doc.ConfigFileName.trimmed();
            if (name.isEmpty()) {
                name = QStringLiteral("Drive Configuration");
            }
            // The suggested name is built from completeBaseName, so "Drive Configuration" suggests
            // "Drive Configuration.txt".
            const std::optional<QString> chosen =
                ctx.prompter.saveFileName({QStringLiteral("Save Configuration Report"),
                                           configDialogFolder(ctx),
                                           QFileInfo(name).completeBaseName() + QStringLiteral(".txt"),
                                           {QStringLiteral("Text Files (*.txt)")}});
            // On cancel, nothing is written and no error is reported.
            if (!chosen) {
                return {};
            }
            path = *chosen;
            // The check ignores case, so "R.TXT" is kept as it is and gets no second extension.
            if (!path.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)) {
                path += QStringLiteral(".txt");
            }
        } else {
            path = configReportPath(doc.ConfigPath);
        }
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
        // write leaves any earlier report in place.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            throw Failure(err::FileAccess, QStringLiteral("Path/File access error: ") + path);
        }
        const QStringList lines = configReportLines(doc, ctx.clock.stamp());
        for (const QString& line : lines) {
            file.write((line + kLineEnd).toUtf8());
        }
        if (!file.commit()) {
            throw Failure(err::FileAccess, QStringLiteral("Path/File access error: ") + path);
        }
        // Covers both an unset viewer and a viewer that reports failure.
        if (!ctx.openInViewer || !ctx.openInViewer(path)) {
            // Written, but nothing shows it: say where it is rather than seem to do nothing.
            ctx.errors.ErrorLog(QStringLiteral("No viewer opened ") + path, QStringLiteral("Report"), 0,
                                kLocation);
            ctx.prompter.ask({QStringLiteral("Configuration Report"),
                              QStringLiteral("The report was written to") + kLineBreak + path + kLineBreak +
                                  QStringLiteral("but no program was found to show it."),
                              PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
        }
        // The path is returned even when no viewer showed the file.
        return path;
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description, kLocation);
        if (ShellControl* shell = ctx.errors.shell()) {
            shell->resetPointer();
        }
        ctx.statusList.setBarVisible(false);
        ctx.statusList.setStatusText(QStringLiteral(" "));
        return {};
    }
}

void installConfigReport(Frame& main, AppContext& ctx) {
    // The command holds ctx by reference, so the context must outlive the frame's command.
    main.setCommand(QStringLiteral("mnuPrintConfig"), [&ctx] {
        try {
            ShellControl* shell = ctx.errors.shell();
            if (shell != nullptr) {
                shell->setBusyPointer();
            }
            ConfigReport(ctx);
            if (shell != nullptr) {
                shell->resetPointer();
            }
        } catch (const Failure& failure) {
            // ConfigReport reports its own Failures, so this catch sees only those thrown outside
            // it, such as by the pointer calls.
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmMain, mnuPrintConfig_Click"));
        }
    });
}

} // namespace velmont
