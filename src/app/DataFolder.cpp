/*
 * Picks the folder that holds the catalogue, logs and configurations, and prepares a user's folder
 * with a copy of the installed catalogue when needed. chooseDataFolder tries a given folder, then
 * the program folder, and then prepareUserDataFolder. The copy is refreshed only when the
 * size-and-time stamp stored beside it no longer matches the installed file. Failures return an
 * empty string and set *reason.
 */
#include "app/DataFolder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace velmont {

namespace {

const QString kCatalogue = QStringLiteral("/Data/VQ.vqd");
// Beside the copy: which installed catalogue it was taken from (size and modification time), so
// that a package update is seen whatever the clocks say.
const QString kSource = QStringLiteral("/Data/VQ.vqd.source");

bool writableFolder(const QString& folder) {
    const QFileInfo info(folder);
    return info.isDir() && info.isWritable();
}

// For a 2048-byte file the stamp is "2048", a space, the modification time in milliseconds since
// the epoch, and a newline.
QByteArray sourceStamp(const QFileInfo& installed) {
    return QByteArray::number(installed.size()) + ' ' +
           QByteArray::number(installed.lastModified().toMSecsSinceEpoch()) + '\n';
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // An unreadable or missing stamp file reads as empty, which never equals a stamp, so the
    // catalogue is copied again.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Through a temporary file, so that a copy cut short never passes for a catalogue.
bool copyCatalogue(const QString& from, const QString& to, QString* reason) {
    const QString partial = to + QStringLiteral(".part");
    // QFile::copy will not overwrite an existing file, so a partial file left by an earlier run is
    // removed first. The same holds for rename, which is why the old copy is removed below.
    QFile::remove(partial);
    if (!QFile::copy(from, partial)) {
        *reason = QStringLiteral("cannot copy the catalogue ") + from + QStringLiteral(" to ") + partial;
        return false;
    }
    // The installed file is read-only; the user's copy is written by the program.
    QFile::setPermissions(partial,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::remove(to);
    if (!QFile::rename(partial, to)) {
        *reason = QStringLiteral("cannot put the catalogue in place at ") + to;
        return false;
    }
    return true;
}

} // namespace

QString prepareUserDataFolder(const QString& installedCatalogue, const QString& userFolder, QString* reason) {
    QString folder = QDir(userFolder).absolutePath();
    for (const QString& sub : {QStringLiteral("/Data"), QStringLiteral("/Configs")}) {
        if (!QDir().mkpath(folder + sub)) {
            *reason = QStringLiteral("cannot make the folder ") + folder + sub;
            return {};
        }
    }
    const QFileInfo installed(installedCatalogue);
    const bool haveCopy = QFileInfo::exists(folder + kCatalogue);
    if (!installed.exists()) {
        if (haveCopy) {
            return folder; // the program's own catalogue is gone; the copy still serves
        }
        *reason = QStringLiteral("there is no catalogue at ") + installed.filePath();
        return {};
    }
    const QByteArray stamp = sourceStamp(installed);
    // Equal stamps mean the installed catalogue has not changed since the copy was taken, so the
    // copy is kept with the user's changes.
    if (haveCopy && readAll(folder + kSource) == stamp) {
        return folder;
    }
    if (!copyCatalogue(installed.filePath(), folder + kCatalogue, reason)) {
        return {};
    }
    // Written only after the copy is in place. If this fails, the stamp file keeps its old content
    // or stays absent, so the next call copies again.
    QSaveFile source(folder + kSource);
    if (!source.open(QIODevice::WriteOnly) || source.write(stamp) != stamp.size() || !source.commit()) {
        *reason = QStringLiteral("cannot write ") + folder + kSource;
        return {};
    }
    return folder;
}

QString chooseDataFolder(const QString& programFolder, const QString& given, const QString& userFolder,
                         QString* reason) {
    if (!given.isEmpty()) {
        QString folder = QDir(given).absolutePath();
        if (!QFileInfo::exists(folder + kCatalogue)) {
            *reason = QStringLiteral("there is no catalogue at ") + folder + kCatalogue;
            return {};
        }
        return folder;
    }
    // The program folder is used when its Data folder can be written, without the catalogue check
    // that a given folder gets.
    if (writableFolder(programFolder + QStringLiteral("/Data"))) {
        return programFolder;
    }
    return prepareUserDataFolder(programFolder + kCatalogue, userFolder, reason);
}

QString defaultUserDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velmont");
}

} // namespace velmont
