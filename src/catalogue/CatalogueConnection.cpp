/*
 * Wraps one SQLite catalogue file in its own named Qt database connection and exposes each
 * catalogue query as a method returning a Recordset. Every read goes through select, which
 * prepares the SQL, binds the values in order to its ? marks and throws a Failure on any error.
 * setQuickScreen is the one write. The connection lives exactly as long as the object.
 */
#include "catalogue/CatalogueConnection.h"

#include "app/Failure.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <atomic>

namespace velmont {

namespace {
// Each connection needs a distinct name in Qt's connection registry. The counter yields
// velmont-catalogue-1, -2 and so on, and being atomic it never hands two threads the same number.
QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("velmont-catalogue-%1").arg(++counter);
}
} // namespace

CatalogueConnection::CatalogueConnection(const QString& path) : name_(nextConnectionName()) {
    // SQLite would create a missing file; a missing catalogue must fail instead.
    if (!QFileInfo(path).isFile()) {
        throw Failure(err::Catalogue, QStringLiteral("Could not find file '") + path + QStringLiteral("'."));
    }
    // Registers the connection under that name; only the constructor and destructor add and remove
    // it.
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    if (!db_.open()) {
        // The error text is taken before the connection is dropped, and db_ is emptied so no
        // handle refers to the connection when it is removed.
        const QString text = db_.lastError().text();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        throw Failure(err::Catalogue, QStringLiteral("The catalogue could not be opened: ") + text);
    }
}

CatalogueConnection::~CatalogueConnection() {
    // Follows the same order as the failed open: close, drop the handle, then remove the name.
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

// Always throws, so no caller continues past a failed prepare or exec.
void CatalogueConnection::fail(const QString& what) const {
    throw Failure(err::Catalogue, what);
}

Recordset CatalogueConnection::select(const QString& sql, const QVariantList& values) {
    QSqlQuery query(db_);
    // Rows are read once, in order, so the query need not keep earlier rows.
    query.setForwardOnly(true);
    if (!query.prepare(sql)) {
        fail(query.lastError().text());
    }
    // Values bind in list order to the ? marks, so the list must follow the SQL, e.g. driveModel
    // binds series, model, then rev.
    for (const QVariant& value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        fail(query.lastError().text());
    }
    // The Recordset is built from the finished query before query is destroyed at the end of this
    // method.
    return Recordset::fromQuery(query);
}

Recordset CatalogueConnection::driveModels() {
    return select(QStringLiteral("Select * from tblDriveModels order by SeriesCode, ModelCode, Rev"), {});
}

Recordset CatalogueConnection::driveModelsByModelCode() {
    // Same table as driveModels, but Rev is left out of the sort.
    return select(QStringLiteral("Select * from tblDriveModels order by SeriesCode, ModelCode"), {});
}

Recordset CatalogueConnection::driveModel(const QString& seriesCode, const QString& modelCode,
                                          const QString& rev) {
    return select(
        QStringLiteral("Select * From tblDriveModels WHERE SeriesCode = ? AND ModelCode = ? AND REV = ?"),
        {seriesCode, modelCode, rev});
}

Recordset CatalogueConnection::driveModelByName(const QString& modelName, const QString& rev) {
    return select(QStringLiteral("Select * from tblDriveModels Where Model = ? AND Rev = ?"),
                  {modelName, rev});
}

Recordset CatalogueConnection::tabParams(const QString& series, const QString& model, const QString& rev) {
    return select(QStringLiteral("Select * From qryTabParams WHERE Series = ? AND Model = ? AND REV = ? "
                                 "ORDER BY SortOrder"),
                  {series, model, rev});
}

Recordset CatalogueConnection::readOnlyParams(const QString& series, const QString& model,
                                              const QString& rev) {
    return select(QStringLiteral("Select * From qryTabParams WHERE Series = ? AND MODEL = ? AND REV = ? "
                                 "AND READONLY = true ORDER BY SortOrder"),
                  {series, model, rev});
}

Recordset CatalogueConnection::writableParamsOfGroup(const QString& series, const QString& model,
                                                     const QString& rev, const QString& group) {
    // P is compared with the group argument, and only rows with READONLY false are kept.
    return select(QStringLiteral("Select * From qryTabParams WHERE Series = ? AND MODEL = ? AND REV = ? "
                                 "AND P = ? AND READONLY = False ORDER BY SortOrder"),
                  {series, model, rev, group});
}

Recordset CatalogueConnection::driveParameter(const QString& series, const QString& model, const QString& rev,
                                              const QString& slot) {
    return select(
        QStringLiteral("Select * From tblDriveParameters WHERE Series = ? AND Model = ? AND REV = ? "
                       "AND PARAMETER = ?"),
        {series, model, rev, slot});
}

Recordset CatalogueConnection::parameterAtAddress(const QString& series, const QString& model,
                                                  const QString& rev, int address) {
    return select(QStringLiteral("Select Parameter from tblDriveParameters WHERE Series = ? AND Model = ? "
                                 "AND Rev = ? AND Address = ? ORDER BY SortOrder"),
                  {series, model, rev, address});
}

Recordset CatalogueConnection::extraData(const QString& series, const QString& model, const QString& slot,
                                         const QString& rev) {
    // Here slot comes before rev, both in the parameters and in the bind list, matching the
    // Parameter and REV markers.
    return select(
        QStringLiteral("Select * From qryExtraData WHERE Series = ? AND Model = ? AND Parameter = ? "
                       "AND REV = ? ORDER BY Position"),
        {series, model, slot, rev});
}

Recordset CatalogueConnection::comSetDefaultAddress() {
    return select(QStringLiteral("Select * from tblComSet WHERE Code = 99 order by Code"), {});
}

Recordset CatalogueConnection::comSet() {
    return select(QStringLiteral("Select * from tblcomset order By Code"), {});
}

Recordset CatalogueConnection::opcServers() {
    return select(QStringLiteral("Select * from tblOPCSevers"), {});
}

Recordset CatalogueConnection::comPorts() {
    return select(QStringLiteral("Select Port, Device from tblComPorts order by Port"), {});
}

Recordset CatalogueConnection::dbVersions() {
    return select(QStringLiteral("Select * from tblDBVER ORDER BY Version"), {});
}

Recordset CatalogueConnection::custInfo() {
    // Selects only the row with RecNum 1, which quickScreenSetting reads as the installation
    // settings.
    return select(QStringLiteral("select * from tblCustInfo where RecNum = 1 "), {});
}

void CatalogueConnection::setQuickScreen(bool on) {
    QSqlQuery query(db_);
    if (!query.prepare(QStringLiteral("UPDATE tblCustInfo SET QuickScreen = ? WHERE RecNum = 1"))) {
        fail(query.lastError().text());
    }
    // The switch is stored as 1 or 0.
    query.addBindValue(on ? 1 : 0);
    if (!query.exec()) {
        fail(query.lastError().text());
    }
    // Zero rows means no RecNum 1 row exists, and that is reported like a missing current record.
    if (query.numRowsAffected() != 1) {
        throw Failure(err::NoCurrentRecord,
                      QStringLiteral("Either BOF or EOF is True, or the current record has been deleted."));
    }
}

} // namespace velmont
