#pragma once

#include <QString>
#include <array>

namespace velmont {

class AppContext;

// What the configuration information window shows: the configuration in memory beside the
// connected drive, and whether the catalogue knows that drive. Texts by the window's label
// index (lblStats 0 to 19); the captions (0 to 7) are fixed and left empty here.
struct ConfigInfo {
    static constexpr int kLabelCount = 20;
    std::array<QString, kLabelCount> labels;

    // Label 10: "105" shows as "1.05".
    static QString revisionText(const QString& rev);
    // Labels 11 and 12: a one-digit code from the drive shows with its leading zero.
    static QString driveCode(const QString& code);
};

// Fills the value labels from the document, the connected drive's identity and, while a link
// is open, the catalogue. linkOpen: the serial port is open or the OPC route is active. A
// catalogue failure is thrown as a Failure; the labels filled before it stay in info.
void refreshConfigInfo(AppContext& ctx, bool linkOpen, ConfigInfo& info);

} // namespace velmont
