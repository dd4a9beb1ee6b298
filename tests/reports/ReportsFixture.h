#pragma once

#include "document/Loader.h"
#include "files/ConfigFile.h"
#include "link/ModbusControl.h"
#include "link/TransferFixture.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace velmont::test {

struct DriveType {
    QString series;
    QString model;
    QString rev;
};

// A program context on the shipped catalogue with an offline serial control, as the reports
// see it: a document to load, the status list, the error log.
struct ReportsContext : TransferContext {
    ReportsContext() : TransferContext(std::make_unique<link::ModbusControl>()) {
        QFile::setPermissions(folder.cataloguePath(), QFile::ReadOwner | QFile::WriteOwner);
        shell.document = &doc;
    }

    // The model's definitions and defaults in the editor, as a new detailed configuration.
    void load(const DriveType& type) {
        getParamData(ctx, QStringLiteral("qryTabParams"), type.series, type.model, type.rev);
        doc.ConfigMode = QStringLiteral("1");
        doc.ConfigChanged = false;
        ctx.statusList.clear();
    }

    // The loaded configuration written to a file and opened again, as a user would; the path.
    QString saveAndReopen(const QString& name) {
        const QString path = folder.path(QStringLiteral("Configs/") + name);
        if (!SaveFile(ctx, path) || !OpenFile(ctx, path)) {
            return {};
        }
        // What File > Open does around the reading.
        doc.ConfigPath = path;
        doc.ConfigFileName = QFileInfo(path).fileName();
        ctx.statusList.clear();
        return path;
    }
};

} // namespace velmont::test
