/*
 * Reports program failures to the user and appends them, with other events, to a log file whose
 * path is fetched on every write. ErrHandler runs the sequence: re-enable the main window through
 * the optional ShellControl, prompt if asked, log, then restore the pointer and the poll timer.
 * ErrorLog reports its own file failures with a prompt instead of throwing. DiagTrace feeds the
 * in-memory diagnostics list only while that list is enabled.
 */
#include "app/ErrorReporter.h"

#include "app/Clock.h"
#include "app/DiagList.h"
#include "app/Failure.h"
#include "app/Prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmont {

ErrorReporter::ErrorReporter(Prompter& prompter, const Clock& clock, DiagList& diags,
                             std::function<QString()> logPath)
    : prompter_(prompter), clock_(clock), diags_(diags), logPath_(std::move(logPath)) {}

void ErrorReporter::ErrHandler(int number, const QString& description, const QString& location,
                               bool showMessage) {
    try {
        // The frame is enabled before any prompt so the message box is not left over a disabled
        // window; with no shell set, every step on the frame is skipped.
        if (shell_ != nullptr) {
            shell_->enableMainWindow();
        }
        if (showMessage) {
            prompter_.ask({QStringLiteral("Generating Error"),
                           QStringLiteral("An error has occurred and is being logged.") + kLineBreak +
                               QStringLiteral("Error Number: ") + QString::number(number) + kLineBreak +
                               QStringLiteral("Description: ") + description + kLineBreak +
                               QStringLiteral("Location: ") + location,
                           PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
        }
        // Every call is logged whether or not the user is told, always with the kind "Program".
        ErrorLog(location, QStringLiteral("Program"), number, description);
        // Pointer and poll timer are restored only after logging, so a failure that stopped the
        // poll resumes it.
        if (shell_ != nullptr) {
            shell_->resetPointer();
            shell_->startPollTimer();
        }
    } catch (const Failure& failure) {
        if (shell_ != nullptr) {
            shell_->enableMainWindow();
        }
        prompter_.ask({QStringLiteral("Error Generated"),
                       QStringLiteral("An error has occurred in sub ErrHandler()") + kLineBreak +
                           QStringLiteral("Error Number: ") + QString::number(failure.number) + kLineBreak +
                           QStringLiteral("Error Description: ") + failure.description + kLineBreak +
                           QStringLiteral("Please contact your software vendor."),
                       PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
    }
}

void ErrorReporter::ErrorLog(const QString& text, const QString& kind, int number, const QString& detail) {
    const QString path = logPath_();
    // One CRLF-terminated line, e.g. "<stamp> - frmMain, tmrMain, Program, 75, Path/File access
    // error: ..." for a failure logged by the main timer.
    const QString line = clock_.stamp() + QStringLiteral(" - ") + text + QStringLiteral(", ") + kind +
                         QStringLiteral(", ") + QString::number(number) + QStringLiteral(", ") + detail +
                         QStringLiteral("\r\n");
    QFile file(path);
    int failureNumber = 0;
    QString failureText;
    // The folder is checked first, so a missing folder reports 76 rather than the 75 that a failed
    // open would give.
    if (!QFileInfo(path).absoluteDir().exists()) {
        failureNumber = err::PathNotFound;
        failureText = QStringLiteral("Path not found: ") + QFileInfo(path).absolutePath();
    } else if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        failureNumber = err::FileAccess;
        failureText = QStringLiteral("Path/File access error: ") + file.errorString();
    } else {
        const QByteArray bytes = line.toLocal8Bit();
        // A short write or a failed flush also counts as an access failure.
        if (file.write(bytes) != bytes.size() || !file.flush()) {
            failureNumber = err::FileAccess;
            failureText = QStringLiteral("Path/File access error: ") + file.errorString();
        }
        file.close();
    }
    // File failures are shown, not thrown, so ErrHandler's own catch never sees them.
    if (failureNumber != 0) {
        prompter_.ask({QStringLiteral("Error Generated"),
                       QStringLiteral("An error has occurred in sub ErrorLog()") + kLineBreak +
                           QStringLiteral("Error Number: ") + QString::number(failureNumber) + kLineBreak +
                           QStringLiteral("Error Description: ") + failureText + kLineBreak +
                           QStringLiteral("Please contact your software vendor."),
                       PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
    }
}

void ErrorReporter::DiagTrace(const QString& text) {
    // While diagnostics are off the line is dropped, not buffered.
    if (diags_.enabled) {
        diags_.append(clock_.stamp() + QStringLiteral(" - ") + text);
    }
}

} // namespace velmont
