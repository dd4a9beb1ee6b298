/*
 * Builds the texts of value labels 8 to 19 for the configuration information window. It reads the
 * configuration in memory, the connected drive's identity and, while a link is open, the
 * catalogue. refreshConfigInfo fills the drive codes in labels 11 and 12 before calling
 * lookUpDrive, which uses those two labels as its search keys.
 */
#include "reports/ConfigInfo.h"

#include "app/AppContext.h"
#include "catalogue/CatalogueConnection.h"
#include "catalogue/Recordset.h"
#include "document/ConfigDocument.h"
#include "link/DriveValues.h"

namespace velmont {

namespace {

// The drive's identity fields hold this exact text until the drive has reported them; it is
// compared as it stands.
const QString kNotConnected = QStringLiteral("Not Connected");

// The chosen line of an identity list (P9.41, P9.42) without its code: "02: VQ2 Series" shows
// as "VQ2 Series".
QString chosenLine(const ConfigDocument& doc, int slot) {
    // A slot without a list gives an empty label.
    return doc.hasList(slot) ? doc.field(slot).listText.mid(4) : QString();
}

// Clears labels first to last inclusive; at() throws std::out_of_range for an index outside 0 to
// 19.
void blank(ConfigInfo& info, int first, int last) {
    for (int i = first; i <= last; ++i) {
        info.labels.at(static_cast<size_t>(i)).clear();
    }
}

// Labels 17 to 19: the catalogue's name of the connected drive, or "Drive Not Supported".
void lookUpDrive(AppContext& ctx, ConfigInfo& info) {
    auto& l = info.labels;
    const DriveValues& drive = ctx.drive;
    // Just after connecting the identity is not read yet; that is no verdict on the drive.
    if (drive.DriveSeries == kNotConnected || drive.DriveModel == kNotConnected ||
        drive.DriveRev == kNotConnected) {
        blank(info, 17, 19);
        return;
    }
    try {
        ctx.ConnectDB();
        // Searches by the zero-padded codes already in labels 11 and 12, but by the drive's raw
        // revision rather than the dotted text in label 13.
        const Recordset rows = ctx.catalogue().driveModel(l[11], l[12], drive.DriveRev);
        ctx.releaseCatalogue();
        if (rows.recordCount() > 0) {
            l[17] = rows.value(QStringLiteral("Series")).toString();
            // Only the first eight characters of the model name fit the label.
            l[18] = rows.value(QStringLiteral("Model")).toString().left(8);
            l[19].clear();
        } else {
            l[17] = QStringLiteral("Drive");
            l[18] = QStringLiteral("Not");
            l[19] = QStringLiteral("Supported");
        }
    } catch (...) {
        ctx.releaseCatalogue();
        throw;
    }
}

} // namespace

QString ConfigInfo::revisionText(const QString& rev) {
    // Always puts a dot after the first character: "7" gives "7." and an empty revision gives ".".
    return rev.left(1) + QStringLiteral(".") + rev.mid(1);
}

QString ConfigInfo::driveCode(const QString& code) {
    // "3" gives "03", an empty code gives "0", and "12" is unchanged.
    return code.size() < 2 ? QStringLiteral("0") + code : code;
}

void refreshConfigInfo(AppContext& ctx, bool linkOpen, ConfigInfo& info) {
    const ConfigDocument& doc = ctx.document;
    const DriveValues& drive = ctx.drive;
    auto& l = info.labels;
    l[8] = doc.CurrentSeries;
    l[9] = doc.CurrentModel;
    l[10] = ConfigInfo::revisionText(doc.CurrentRev);
    // Non-numeric or blank ConfigMode reads as 0, so labels 15 to 19 are cleared.
    if (doc.ConfigMode.trimmed().toInt() != 0) {
        l[15] = chosenLine(doc, 941);
        l[16] = chosenLine(doc, 942);
    } else {
        blank(info, 15, 19);
    }
    l[11] = ConfigInfo::driveCode(drive.DriveSeries);
    l[12] = ConfigInfo::driveCode(drive.DriveModel);
    // Without this check the placeholder would be dotted as "N.ot Connected".
    l[13] = drive.DriveRev == kNotConnected ? kNotConnected : ConfigInfo::revisionText(drive.DriveRev);
    if (linkOpen) {
        lookUpDrive(ctx, info);
    } else {
        blank(info, 17, 19);
    }
    l[14] = doc.ConfigPath;
}

} // namespace velmont
