/*
 * Sets up a program folder inside a temporary directory that is removed with the object: Data,
 * Configs and work are made first, path() resolves names in it, and environment() points the
 * program folder, working folder and instance lock there.
 */
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>

namespace velmont::test {

TestFolder::TestFolder() {
    QDir root(dir_.path());
    root.mkpath(QStringLiteral("Data"));
    root.mkpath(QStringLiteral("Configs"));
    root.mkpath(QStringLiteral("work"));
}

QString TestFolder::path(const QString& relative) const {
    return relative.isEmpty() ? dir_.path() : QDir(dir_.path()).filePath(relative);
}

AppEnvironment TestFolder::environment() const {
    AppEnvironment env = AppEnvironment::forThisProcess();
    env.programFolder = dir_.path();
    env.workingFolder = path(QStringLiteral("work"));
    env.instanceLockFile = path(QStringLiteral("instance.lock"));
    return env;
}

QByteArray TestFolder::logBytes() const {
    QFile file(errorLogPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TestFolder::logLines() const {
    QStringList lines = QString::fromLocal8Bit(logBytes()).split(QStringLiteral("\r\n"));
    // Splitting a log that ends with CR LF leaves one empty last entry, which is dropped:
    // "a\r\nb\r\n" gives two lines, not three.
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

} // namespace velmont::test
