#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmont::cli {

// What velmont-cli exits with; a script tells the outcome by this alone.
enum ExitCode : int {
    ExitOk = 0,          // everything asked was done and matched
    ExitDifferences = 1, // done, and the drive or files differ (verify, diff, a download's check)
    ExitUsage = 2,       // the command line itself is wrong
    ExitLink = 3,        // the port could not be opened, or a drive did not answer
    ExitRefused = 4,     // a check refused a file or the drive; nothing was written
    ExitSomeFailed = 5,  // backup: some drives were saved, others failed
    ExitProgram = 6,     // the program failed in a way the log explains
};

// One entry of the connection window's protocol list: mode and character framing.
struct LineProtocol {
    const char* name; // as given on the command line: "rtu-8n2"
    int plcMode;      // 0 RTU, 1 ASCII
    const char* settingsSuffix;
};
const LineProtocol* protocolNamed(const QString& name);
QStringList protocolNames();

// How to reach one drive on a serial line; the defaults are the connection window's.
struct LineOptions {
    QString port; // "Com 9", "9" or a device path
    int baud = 19200;
    QString protocol = QStringLiteral("rtu-8n2");
    int node = 1;
    int timeoutMs = 3000; // reply time-out of each request
    bool fast = false;    // block reads and writes, no pacing
    QString opcServer;    // the OPC route: a server of the catalogue's list, by its name
    QString opcDevice;    // ... and its device ("Channel1.Device1"); the serial port otherwise

    QString settings() const; // "19200,N,8,2"
};

// "1-247", "1,3,5-8": the numbers in the order given, each once, all within [low, high].
std::optional<QList<int>> parseNumberList(const QString& text, int low, int high);

} // namespace velmont::cli
