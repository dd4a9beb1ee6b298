#pragma once

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "cli/CliOptions.h"
#include "cli/CliPrompter.h"
#include "link/PortMap.h"

#include <QString>
#include <memory>

namespace velmont {
class DriveLink;
namespace link {
class ModbusControl;
}
} // namespace velmont

namespace velmont::cli {

class Output;

// What a command ends with: its exit code and the one-line message of a failure.
struct Outcome {
    int code = ExitOk;
    QString message;
};

// One run of velmont-cli: the program's context with the command line's prompter, and the drive
// link over a serial port, as the main window holds them.
class Session {
public:
    Session(const QString& dataFolder, Output& out);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    AppContext& ctx() { return ctx_; }
    CliPrompter& prompter() { return prompter_; }
    DriveLink& link() { return *link_; }
    Output& out() { return out_; }

    // Pauses that only give a window time to show progress return at once; the waits for the
    // drive's answers keep their real time.
    void leaveOutDisplayPauses() { pacer_.setTimeScale(0.0); }

    // The installation's port table (the catalogue's rows over the built-in rule).
    link::PortMap ports();
    // Port position and device of "Com 9", "9" or a device path; position -1 when the text is none
    // of these. A device path is put behind the last port of the table for this run.
    int resolvePort(const QString& port, link::PortMap& ports, QString* device);

    // Opens the port with the options' settings (not proving anything). Empty, or the reason.
    QString openLine(const LineOptions& options);
    // Proves the drive at the node with one read of P0.00, then reads its fault code, status and
    // identity as the status poll does, each read within timeoutMs. Empty when it answered, else
    // the reason.
    QString proveDrive(int node, int timeoutMs);
    // Opens the OPC route to a device of a server of the catalogue's list (the first when none is
    // named), subscribes the status items and waits for them as Connect does. Empty, or the reason.
    QString connectOpc(const QString& server, const QString& device);
    // openLine and proveDrive at the options' node, or connectOpc when a device is named.
    QString connect(const LineOptions& options);
    void disconnect();
    // "Com 9 (/dev/pts/4) at 19200,N,8,2, RTU, node 1" for messages.
    QString where(int node) const;

    // Opens a configuration file as File > Open does. Refused (with the message why) when the file
    // is missing, is not a configuration file, names a drive the catalogue does not have, has a
    // line the reading stops at, or is damaged (a value repaired with a default) unless repaired
    // files are accepted, when the message becomes a note on standard error.
    Outcome openConfiguration(const QString& path, bool acceptRepaired = false);

    // Logs a command's failure in the error log, as the program logs its own events.
    void logFailure(const QString& command, const Outcome& outcome);

    // The model name the catalogue gives the connected drive ("VQ2-05"), empty when it has none.
    QString connectedModelName();

private:
    Output& out_;
    CliPrompter prompter_;
    SystemClock clock_;
    Pacer pacer_;
    AppContext ctx_;
    std::unique_ptr<link::ModbusControl> mod1_;
    DriveLink* link_;
    QString portName_;
    QString opcWhere_;
    QString device_;
};

} // namespace velmont::cli
