/*
 * Helpers shared by the bench programs. BenchFolder creates a throwaway program folder holding a
 * copy of the catalogue, and environment() points an AppContext at that folder. largestModel scans
 * a catalogue for the drive type with the most parameter rows. median sorts timings and returns
 * the middle one.
 */
#include "BenchSupport.h"

#include "catalogue/CatalogueConnection.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace velmont::bench {

BenchFolder::BenchFolder() {
    QDir(dir_.path()).mkpath(QStringLiteral("Data"));
    // QFile::copy does not overwrite and its result is not checked. The temporary folder was just
    // created, so the target does not exist yet.
    QFile::copy(QStringLiteral(VELMONT_CATALOGUE), dir_.filePath(QStringLiteral("Data/VQ.vqd")));
}

AppEnvironment BenchFolder::environment() const {
    AppEnvironment env = AppEnvironment::forThisProcess();
    env.programFolder = dir_.path();
    return env;
}

DriveType largestModel(const QString& cataloguePath, const QString& series) {
    DriveType largest;
    CatalogueConnection db(cataloguePath);
    Recordset models = db.driveModels();
    for (models.moveFirst(); !models.eof(); models.moveNext()) {
        const QString s = models.value(QStringLiteral("SeriesCode")).toString();
        if (!series.isEmpty() && s != series) {
            continue;
        }
        const QString m = models.value(QStringLiteral("ModelCode")).toString();
        const QString r = models.value(QStringLiteral("Rev")).toString();
        const int n = db.tabParams(s, m, r).recordCount();
        // The strict comparison keeps the first type met when rows tie. If no row matches the
        // series filter, the default DriveType comes back, with empty codes and 0 rows.
        if (n > largest.rows) {
            largest = {s, m, r, n};
        }
    }
    return largest;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For an even count this takes the upper middle value. For example, {4,1,3,2} sorts to
    // {1,2,3,4} and index 2 gives 3. An empty vector yields 0.
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace velmont::bench
