#pragma once

#include <QString>
#include <functional>

namespace velmont {

class Clock;
class DiagList;
class Prompter;

// What the reporter puts back into a usable state after a failure: the main window.
class ShellControl {
public:
    virtual ~ShellControl() = default;
    virtual void enableMainWindow() = 0;
    virtual void resetPointer() = 0;
    virtual void startPollTimer() = 0;
    virtual void stopPollTimer() = 0;
};

// The central failure reporter and the error and event log.
class ErrorReporter {
public:
    ErrorReporter(Prompter& prompter, const Clock& clock, DiagList& diags, std::function<QString()> logPath);

    void setShell(ShellControl* shell) { shell_ = shell; }
    ShellControl* shell() const { return shell_; }
    QString logPath() const { return logPath_(); }

    // Logs a program failure, restores the main window and tells the user on request.
    void ErrHandler(int number, const QString& description, const QString& location,
                    bool showMessage = false);
    // Appends one line: date and time - text, kind, number, detail.
    void ErrorLog(const QString& text, const QString& kind, int number, const QString& detail);
    // A trace line for the diagnostics list, kept only while diagnostics are enabled.
    void DiagTrace(const QString& text);

private:
    Prompter& prompter_;
    const Clock& clock_;
    DiagList& diags_;
    std::function<QString()> logPath_;
    ShellControl* shell_ = nullptr;
};

} // namespace velmont
