/*
 * Writes the diagnostics report that the About window asks for. Once the user agrees, it writes
 * the system, program, connected-drive and in-memory configuration details, every present
 * parameter slot and the error log into the report file, line by line. Any Failure from opening or
 * writing the file goes to the error handler and ends the report. Only a report written to the end
 * gets the success message.
 */
#include "app/DiagnosticsReport.h"

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmont {

namespace {

// Writes text lines as they are added, so that a report cut short stays on disk as far as
// it got.
class ReportFile {
public:
    explicit ReportFile(const QString& path) : file_(path) {
        if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // A missing folder is told apart from a folder that exists but cannot be written.
            throw Failure(QFileInfo(path).absoluteDir().exists() ? err::FileAccess : err::PathNotFound,
                          QStringLiteral("The report file could not be created: ") + file_.errorString());
        }
    }
    void line(const QString& text) {
        // Each line goes out in the local 8-bit encoding with a CR LF ending, and a short write
        // throws at once.
        const QByteArray bytes = text.toLocal8Bit() + "\r\n";
        if (file_.write(bytes) != bytes.size()) {
            throw Failure(err::FileAccess,
                          QStringLiteral("The report file could not be written: ") + file_.errorString());
        }
    }

private:
    QFile file_;
};

QString slotNumberText(int slot) {
    // Slots under 100 are padded to three digits: 7 gives "007", 42 gives "042", and 941 stays
    // "941".
    return slot < 100 ? QStringLiteral("%1").arg(slot, 3, 10, QLatin1Char('0')) : QString::number(slot);
}

QString fieldText(const ConfigDocument& document, int slot) {
    // Empty for a slot the document does not hold, so the line still appears with nothing after
    // its label.
    return document.hasField(slot) ? document.text(slot) : QString();
}

} // namespace

void writeDiagnosticsReport(AppContext& ctx, const DiagnosticsView& view) {
    try {
        const QString path = ctx.diagnosticsReportPath();
        const PromptAnswer answer =
            ctx.prompter.ask({QStringLiteral("Generating Diagnostic Data"),
                              QStringLiteral("The following diagnostic file will be created:") + kLineBreak +
                                  path + QStringLiteral(".") + kLineBreak,
                              PromptIcon::Information, PromptButtons::OkCancel, PromptAnswer::Ok});
        // Cancel, or any answer but Ok, leaves without creating the file.
        if (answer != PromptAnswer::Ok) {
            return;
        }
        const AppState& s = ctx.state;
        const ConfigDocument& doc = ctx.document;
        // The file is opened only now, after the answer, and is closed when out leaves the try
        // block.
        ReportFile out(path);
        out.line(QStringLiteral("Diagnostic file created ") + ctx.clock.stamp() +
                 QStringLiteral(" and was saved in ") + path);
        out.line(QStringLiteral(" "));
        // Each arg fills the lowest remaining marker, so the third value fills both %3 markers and
        // the build number shows twice.
        out.line(QStringLiteral("Operating System: Version %1.%2.%3 - %4, build %3.")
                     .arg(s.WindowsMajorVersion)
                     .arg(s.WindowsMinorVersion)
                     .arg(s.WindowsBuildNumber)
                     .arg(s.WindowsVersionText));
        out.line(QStringLiteral(" "));
        out.line(QStringLiteral(" "));
        out.line(QStringLiteral("Application info follows --------------------------"));
        out.line(QStringLiteral("Application Path = ") + QDir::toNativeSeparators(ctx.env.programFolder));
        out.line(view.versionText);
        out.line(view.dbVersionText);
        out.line(QStringLiteral("Help File = ") + s.HelpFile);
        out.line(QStringLiteral(" "));
        out.line(QStringLiteral("Connected Drive info follows ----------------------"));
        out.line(view.statusPanel);
        out.line(QStringLiteral("Connection: ") + view.connectionPanel);
        out.line(QStringLiteral("Series: ") + ctx.drive.DriveSeries);
        out.line(QStringLiteral("Model: ") + ctx.drive.DriveModel);
        out.line(QStringLiteral("Rev: ") + ctx.drive.DriveRev);
        out.line(QStringLiteral(" "));
        out.line(QStringLiteral("Config in pc memory follows------------------------"));
        out.line(QStringLiteral("Current config file = ") + doc.ConfigPath);
        out.line(QStringLiteral("Current status of Dirty Data: ") +
                 (doc.ConfigChanged ? QStringLiteral("True") : QStringLiteral("False")));
        out.line(view.drivePanel);
        out.line(QStringLiteral("Series: ") + fieldText(doc, 941));
        out.line(QStringLiteral("Model: ") + fieldText(doc, 942));
        out.line(QStringLiteral("Rev: ") + doc.CurrentRev);
        out.line(QStringLiteral(" "));
        out.line(QStringLiteral("Param - Value"));
        out.line(QStringLiteral("-------------"));
        // Only the slots the document holds are listed, in slot order.
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (doc.hasField(slot)) {
                out.line(slotNumberText(slot) + QStringLiteral(" - ") + doc.text(slot));
            }
        }
        out.line(QStringLiteral(" "));
        out.line(QStringLiteral("Error Log Follows ----------------------------------"));
        out.line(QStringLiteral(" "));
        QFile log(ctx.errorLogPath());
        if (log.open(QIODevice::ReadOnly)) {
            // An empty log splits into one empty piece, which the last-line check below drops, so
            // nothing is written for it.
            const QList<QByteArray> lines = log.readAll().split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i) {
                QByteArray line = lines[i];
                if (line.endsWith('\r')) {
                    line.chop(1);
                }
                // The log ends with a line break; that is not an extra empty line.
                if (i == lines.size() - 1 && line.isEmpty()) {
                    break;
                }
                out.line(QString::fromLocal8Bit(line));
            }
        } else {
            out.line(QStringLiteral("Could not find error log."));
        }
        out.line(QStringLiteral(" "));
        out.line(QStringLiteral("End of diagnostic file"));
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmAbout, cmdDiagnostics_Click"));
        return;
    }
    ctx.prompter.ask({QStringLiteral("Generating Diagnostic Data"),
                      QStringLiteral("Diagnostic Information Has Been Successfully Generated."),
                      PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
}

} // namespace velmont
