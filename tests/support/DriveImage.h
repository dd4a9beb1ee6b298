#pragma once

#include "catalogue/CatalogueConnection.h"
#include "catalogue/Recordset.h"

#include <QFile>
#include <QMap>
#include <QString>

namespace velmont::test {

// The register image of a drive of one type as it leaves the factory, from the catalogue: every
// parameter's register at its default (list parameters at the code of their default line), by
// register number. For the independent pymodbus slave, which serves such an image.
inline QMap<int, int> factoryImage(const QString& cataloguePath, const QString& series, const QString& model,
                                   const QString& rev) {
    QMap<int, int> image;
    CatalogueConnection catalogue(cataloguePath);
    Recordset rows = catalogue.tabParams(series, model, rev);
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        const int slot = rows.value(QStringLiteral("Parameter")).toInt();
        const QVariant factory = rows.value(QStringLiteral("default"));
        int value = qRound(factory.toDouble() / rows.value(QStringLiteral("resolution")).toDouble());
        if (rows.value(QStringLiteral("Extra")).toInt() != 0 && slot != 0 && slot != 2) {
            Recordset lines = catalogue.extraData(series, model, QString::number(slot), rev);
            lines.moveFirst();
            for (int k = 0; k < factory.toInt(); ++k) {
                lines.moveNext();
            }
            value = lines.value(QStringLiteral("Setting")).toString().left(2).toInt();
        }
        image.insert(rows.value(QStringLiteral("Address")).toInt(), value);
    }
    return image;
}

// Adds the status block (fault code 0, stopped, the firmware revision in ST00.16) and writes the
// image as the slave reads it: one "register value" line each.
inline bool writeImage(QMap<int, int> image, int revision, const QString& path) {
    for (int status = 0x2101; status <= 0x2113; ++status) {
        image.insert(status, status == 0x2111 ? revision : 0);
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    for (auto it = image.cbegin(); it != image.cend(); ++it) {
        file.write(QByteArray::number(it.key()) + ' ' + QByteArray::number(it.value()) + '\n');
    }
    return true;
}

} // namespace velmont::test
