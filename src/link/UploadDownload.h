#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmont {

class AppContext;
class ConfigDocument;
struct DriveValues;
struct ParameterDifference;

// The Drive menu's transfers between the connected drive and the configuration.

// What the transfers ask of the windows around them.
struct TransferHooks {
    // "Would you like to connect now?" answered Yes.
    std::function<void()> showAutoDetect;
    // "Drive not supported" answered Yes: the configuration information window.
    std::function<void()> showConfigInfo;
    // When given, the download's verification puts each parameter the drive holds otherwise here.
    QList<ParameterDifference>* verificationDifferences = nullptr;
};

// Upload: reads every parameter of the connected drive into a new configuration of its model.
void mnuUpload_Click(AppContext& ctx, const TransferHooks& hooks = {});

// Download: checks that a stopped drive of the configuration's type is connected, asks, and
// writes the configuration with DownloadAll.
void mnuDownload_Click(AppContext& ctx, const TransferHooks& hooks = {});

// Writes every writable parameter of groups P0 to P10 to the drive, one register per request
// (with fast transfers on the serial route, runs of consecutive registers per request),
// after taking the drive's read-only values into the document; then reads everything back and
// offers an upload when the drive holds other values. The parameters always come from the
// catalogue's parameter query; queryName names it for the log.
void DownloadAll(AppContext& ctx, const QString& queryName, const QString& series, const QString& model,
                 const QString& rev, const TransferHooks& hooks = {});

// The drive is of the configuration's series, model and firmware revision: what a download, and a
// comparison of the drive with a file, require.
bool driveMatchesConfiguration(const DriveValues& drive, const ConfigDocument& doc);

// One register write of a download.
struct RegisterWrite {
    int slot = 0;
    int address = 0;
    int value = 0;
};

// Every register write of a download, group by group in the catalogue's order, worked out from
// the document before anything is sent. Each field text that is not a number, or whose register
// value does not fit a signed 16-bit register, gives a line in problems naming the parameter.
struct DownloadPlan {
    QList<QList<RegisterWrite>> groups; // P0 to P10; an empty group is skipped
    QStringList problems;
};
DownloadPlan planDownload(AppContext& ctx, const QString& series, const QString& model, const QString& rev);

} // namespace velmont
