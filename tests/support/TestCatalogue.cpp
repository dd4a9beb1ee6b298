/*
 * Creates a SQLite catalogue from the schema script and fills its tables with prepared inserts,
 * each failure thrown as std::runtime_error with the driver's message. Every connection gets a
 * name unique in the process, and writeSmall builds a three-model catalogue from these helpers.
 */
#include "support/TestCatalogue.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <stdexcept>

namespace velmont::test {

namespace {
// Shared by the constructor and mapPort, so no two connections opened here ever share a name.
int counter = 0;
}

TestCatalogue::TestCatalogue(const QString& path)
    : name_(QStringLiteral("test-catalogue-%1").arg(++counter)) {
    // Deleting the file first means the schema always runs on an empty database and no rows from
    // an earlier test remain.
    QFile::remove(path);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db_.setDatabaseName(path);
    if (!db_.open()) {
        throw std::runtime_error("cannot create test catalogue");
    }
    QFile schema(QStringLiteral(VELMONT_SCHEMA_SQL));
    if (!schema.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read schema.sql");
    }
    QString text = QString::fromUtf8(schema.readAll());
    // Line comments are stripped before splitting on ';', so a semicolon inside a comment cannot
    // cut a statement, and comment-only chunks become blank and are skipped.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    for (const QString& statement : text.split(QLatin1Char(';'))) {
        if (!statement.trimmed().isEmpty()) {
            exec(statement);
        }
    }
}

// db_ is reset to an empty handle before removeDatabase so that no QSqlDatabase object still
// refers to the connection being removed.
TestCatalogue::~TestCatalogue() {
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

void TestCatalogue::exec(const QString& sql, const QVariantList& values) {
    QSqlQuery query(db_);
    if (!query.prepare(sql)) {
        throw std::runtime_error(
            ("prepare failed: " + query.lastError().text() + " in " + sql).toStdString());
    }
    for (const QVariant& v : values) {
        query.addBindValue(v);
    }
    if (!query.exec()) {
        throw std::runtime_error(("exec failed: " + query.lastError().text() + " in " + sql).toStdString());
    }
}

// The series name comes from the code's last character: "01" gives "VQ1 Series".
void TestCatalogue::addModel(const QString& seriesCode, const QString& modelCode, const QString& model,
                             const QString& rev, const QString& revDate) {
    exec(
        QStringLiteral("INSERT INTO tblDriveModels (SeriesCode, Series, ModelCode, Model, Rev, RevDate) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {seriesCode, QStringLiteral("VQ%1 Series").arg(seriesCode.right(1)), modelCode, model, rev, revDate});
}

// The register address is derived from the slot as group*256 + index + 1, where group = slot/100
// and index = slot%100: slot 5 gives 6, slot 939 gives 9*256 + 39 + 1 = 2344. SortOrder rises with
// every row added, across all models.
void TestCatalogue::addParameter(const ParamRow& r) {
    exec(QStringLiteral(
             "INSERT INTO tblDriveParameters (Series, Model, Rev, Parameter, P, Address, min, max, "
             "\"default\", resolution, Dependent, ReadOnly, Extra, ToolTipText, Description, SortOrder) "
             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {r.series, r.model, r.rev, QString::number(r.slot), QString::number(r.slot / 100),
          (r.slot / 100) * 256 + r.slot % 100 + 1, r.min, r.max, r.defaultValue, r.resolution,
          r.dependent ? 1 : 0, r.readOnly ? 1 : 0, r.extra ? 1 : 0, r.toolTip, r.description, ++sortOrder_});
}

void TestCatalogue::addChoice(const QString& series, const QString& model, const QString& rev, int slot,
                              int position, const QString& setting) {
    exec(QStringLiteral("INSERT INTO tblExtraData (Series, Model, Rev, Parameter, Position, Setting) "
                        "VALUES (?, ?, ?, ?, ?, ?)"),
         {series, model, rev, QString::number(slot), position, setting});
}

void TestCatalogue::addDbVersion(const QString& version, const QString& released) {
    exec(QStringLiteral("INSERT INTO tblDBVER (Version, Released) VALUES (?, ?)"), {version, released});
}

// Clearing the table first keeps tblCustInfo at exactly one row, RecNum 1.
void TestCatalogue::setQuickScreen(bool on) {
    exec(QStringLiteral("DELETE FROM tblCustInfo"));
    exec(QStringLiteral("INSERT INTO tblCustInfo (RecNum, QuickScreen) VALUES (1, ?)"), {on ? 1 : 0});
}

// Opens its own short-lived connection to the file at path, so it also works on a catalogue not
// built by this object; the inner scope destroys db and query before removeDatabase runs.
void TestCatalogue::mapPort(const QString& path, int port, const QString& device) {
    const QString name = QStringLiteral("test-catalogue-ports-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open()) {
            throw std::runtime_error("cannot open the catalogue to map a port");
        }
        QSqlQuery query(db);
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO tblComPorts (Port, Device) VALUES (?, ?)"));
        query.addBindValue(port);
        query.addBindValue(device);
        if (!query.exec()) {
            throw std::runtime_error(("mapping a port failed: " + query.lastError().text()).toStdString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// Each of the three models gets the same three parameters: P0.01, a dependent value from 0.1 to
// 99.9 with default 4.2 in steps of 0.1; P0.05, a list parameter with default 1; and 939,
// read-only with no default, tooltip or description.
void TestCatalogue::writeSmall(const QString& path, bool quickScreen) {
    TestCatalogue c(path);
    c.addModel(QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("VQ1-2S04"), QStringLiteral("105"),
               QStringLiteral("2010-02-15"));
    c.addModel(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("VQ2-4T22"), QStringLiteral("110"),
               QStringLiteral("2014-11-24"));
    c.addModel(QStringLiteral("03"), QStringLiteral("11"), QStringLiteral("VQ3-4T75"), QStringLiteral("104"),
               QStringLiteral("2016-11-07"));
    for (const auto& [series, model, rev] :
         {std::tuple{"01", "02", "105"}, std::tuple{"02", "05", "110"}, std::tuple{"03", "11", "104"}}) {
        const QString s = QString::fromLatin1(series);
        const QString m = QString::fromLatin1(model);
        const QString v = QString::fromLatin1(rev);
        c.addParameter({s, m, v, 1, 0.1, 99.9, 4.2, 0.1, true, false, false,
                        QStringLiteral("Motor rated current"),
                        QStringLiteral("P0.01 Motor Rated Current (A)")});
        c.addParameter(
            {s, m, v, 5, 0, 2, 1, 1, false, false, true, QVariant(), QStringLiteral("P0.05 Control Mode")});
        for (int k = 0; k < 3; ++k) {
            // Produces the lines "00: Mode 0" to "02: Mode 2", whose first two characters give
            // each line's code.
            c.addChoice(s, m, v, 5, k, QStringLiteral("0%1: Mode %1").arg(k));
        }
        c.addParameter({s, m, v, 939, 0, 9.99, QVariant(), 0.01, false, true, false, QVariant(), QVariant()});
    }
    c.addDbVersion(QStringLiteral("1.00"), QStringLiteral("2010-03-01"));
    c.addDbVersion(QStringLiteral("1.01"), QStringLiteral("2012-05-14"));
    c.setQuickScreen(quickScreen);
    c.exec(QStringLiteral("INSERT INTO tblComSet (Code, Address) VALUES (99, '1')"));
    // The OPC server row has no EndpointUrl; pointOpcServerAt fills it in for a running test
    // server.
    c.exec(QStringLiteral("INSERT INTO tblOPCSevers (ProgID) VALUES ('Velmont.OPCUA.1')"));
}

} // namespace velmont::test
