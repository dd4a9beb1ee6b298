#pragma once

#include "app/AppContext.h"

#include <QTemporaryDir>

namespace velmont::test {

// A program folder of its own for one test: Data/, Configs/, a working folder and the
// instance lock inside a temporary folder.
class TestFolder {
public:
    TestFolder();

    QString path(const QString& relative = QString()) const;
    QString cataloguePath() const { return path(QStringLiteral("Data/VQ.vqd")); }
    QString errorLogPath() const { return path(QStringLiteral("Data/Error.Log")); }
    AppEnvironment environment() const;
    // The lines of the error log, without their line ends.
    QStringList logLines() const;
    QByteArray logBytes() const;

private:
    QTemporaryDir dir_;
};

} // namespace velmont::test
