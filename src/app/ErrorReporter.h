#pragma once

#include <QString>
#include <functional>

namespace velmont {

class Clock;
class DiagList;
class Prompter;

// The main window as the core procedures see it: the reporter puts it back into a usable
// state after a failure, and long operations show their progress in it.
class ShellControl {
public:
    virtual ~ShellControl() = default;
    virtual void enableMainWindow() = 0;
    // Long operations (upload, download) keep the user out of the frame while they run.
    virtual void disableMainWindow() {}
    virtual void resetPointer() = 0;
    virtual void startPollTimer() = 0;
    virtual void stopPollTimer() = 0;
    virtual void setBusyPointer() {}
    // The frame's caption: the normal one (with the open file's name), or a passing one.
    virtual void showDocumentCaption() {}
    virtual void showPassingCaption(const QString& /*text*/) {}
    virtual void showEditor() {}
    virtual void hideEditor() {}
    virtual void showStatusList() {}
    // Unloads the drawing windows of a schematic configuration.
    virtual void closeDrawingWindows() {}
    // The two-second document timer, which writes stop while they run.
    virtual void stopDocumentTimer() {}
    virtual void startDocumentTimer() {}
    // Status bar panels 1 to 4, and the connection picture of panel 4.
    virtual void setStatusPanel(int /*panel*/, const QString& /*text*/) {}
    virtual void setConnectionPicture(bool /*connected*/) {}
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
