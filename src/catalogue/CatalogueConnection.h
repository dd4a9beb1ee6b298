#pragma once

#include "catalogue/Recordset.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

namespace velmont {

// One open connection to the parameter catalogue VQ.vqd. Every statement the program sends
// has a function here; values are always bound as parameters, never joined into the SQL.
// A database failure throws a Failure with err::Catalogue.
class CatalogueConnection {
public:
    explicit CatalogueConnection(const QString& path);
    ~CatalogueConnection();
    CatalogueConnection(const CatalogueConnection&) = delete;
    CatalogueConnection& operator=(const CatalogueConnection&) = delete;

    // Drive models and revisions.
    Recordset driveModels();            // ordered by series, model code, revision
    Recordset driveModelsByModelCode(); // ordered by series, model code
    Recordset driveModel(const QString& seriesCode, const QString& modelCode, const QString& rev);
    Recordset driveModelByName(const QString& modelName, const QString& rev);

    // Parameter definitions of one model and revision, in the editor's visiting order.
    Recordset tabParams(const QString& series, const QString& model, const QString& rev);
    Recordset readOnlyParams(const QString& series, const QString& model, const QString& rev);
    Recordset writableParamsOfGroup(const QString& series, const QString& model, const QString& rev,
                                    const QString& group);
    Recordset driveParameter(const QString& series, const QString& model, const QString& rev,
                             const QString& slot);
    Recordset parameterAtAddress(const QString& series, const QString& model, const QString& rev,
                                 int address);
    // List choices of one parameter, in list order.
    Recordset extraData(const QString& series, const QString& model, const QString& slot, const QString& rev);

    // Installation settings.
    Recordset comSetDefaultAddress();
    Recordset comSet();
    Recordset opcServers();
    // The installation's serial ports (Port 1 to 256, Device), by port; empty when none are mapped.
    Recordset comPorts();
    Recordset dbVersions();
    Recordset custInfo();
    void setQuickScreen(bool on);

private:
    Recordset select(const QString& sql, const QVariantList& values);
    [[noreturn]] void fail(const QString& what) const;

    QString name_;
    QSqlDatabase db_;
};

} // namespace velmont
