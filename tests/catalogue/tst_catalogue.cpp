/*
 * Checks CatalogueConnection's queries against a small catalogue that initTestCase builds once in
 * a temporary directory, and also against the shipped catalogue. Rows are inserted out of order,
 * so each expected order has to come from the query itself. Every test opens its own connection to
 * path_, runs a lookup, and compares its rows through column. failureNumber turns a thrown Failure
 * into its number so that error cases can be compared as well. QtTest runs the slots in
 * declaration order, and hostileValuesChangeNothing relies on theSettingsSwitchIsWrittenBack
 * having left QuickScreen on, as initTestCase also set it.
 */
#include "app/Failure.h"
#include "catalogue/CatalogueConnection.h"
#include "support/TestCatalogue.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmont;
using velmont::test::ParamRow;
using velmont::test::TestCatalogue;

namespace {

// Rewinds with moveFirst before reading, so the list holds every row from the first one, as
// strings, in the order the query returned them.
QStringList column(Recordset rs, const QString& field) {
    QStringList values;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        values << rs.value(field).toString();
    }
    return values;
}

// Returns the number of the Failure the action throws, or 0 when it returns normally; exceptions
// of any other type pass through to QtTest.
int failureNumber(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& failure) {
        return failure.number;
    }
    return 0;
}

} // namespace

class TestCatalogueAccess : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Points into dir_, so the catalogue file lives exactly as long as the temporary directory.
    QString path_;

private slots:
    // Runs once before every other slot; all later tests read the rows written here.
    void initTestCase() {
        path_ = dir_.filePath(QStringLiteral("VQ.vqd"));
        TestCatalogue c(path_);
        // Inserted out of order, so that ordering is the query's work.
        c.addModel("02", "05", "VQ2-4T22", "110", "2014-11-24");
        c.addModel("01", "02", "VQ1-2S04", "106", "2010-11-08");
        c.addModel("01", "02", "VQ1-2S04", "105", "2010-02-15");
        c.addModel("01", "01", "VQ1-2S02", "105", "2010-02-15");
        // The apostrophe in the name makes driveModelByName carry a quote inside a value;
        // lookupsFindExactlyTheirType expects that row back.
        c.addModel("02", "07", "VQ2 O'Neil", "110", "2014-11-24");
        // Every parameter and choice row shares this one series, model and revision key.
        const QString s = QStringLiteral("02"), m = QStringLiteral("05"), r = QStringLiteral("110");
        // The value in the tenth place marks a row read-only: readOnlyParams is expected to return
        // exactly 202 and 939, the two rows with it true.
        c.addParameter({s,
                        m,
                        r,
                        0,
                        230,
                        460,
                        QStringLiteral("460"),
                        1,
                        false,
                        false,
                        true,
                        {},
                        QStringLiteral("P0.00 Motor Rated Voltage")});
        c.addParameter({s, m, r, 1, 0.1, 99.9, 4.2, 0.1, true, false, false, QStringLiteral("tip"),
                        QStringLiteral("P0.01 Motor Rated Current")});
        // 201 and 202 share group 2 and differ only in the read-only flag, so
        // writableParamsOfGroup("2") must return 201 alone.
        c.addParameter({s, m, r, 201, 0, 400, 50, 0.1, false, false, false, {}, QStringLiteral("P2.01")});
        c.addParameter({s, m, r, 202, 0, 400, 50, 0.1, false, true, false, {}, QStringLiteral("P2.02")});
        c.addParameter(
            {s, m, r, 939, 0, 9.99, 1.1, 0.01, false, true, false, {}, QStringLiteral("P9.39 Firmware")});
        // As the expected rows show, a parameter's group is its number divided by 100, so 1005
        // belongs to group 10 and not to group 1.
        c.addParameter({s, m, r, 1005, 0, 3, 0, 1, false, false, false, {}, QStringLiteral("P10.05")});
        // The choices of parameter 5 are inserted as 2, 1, 0, so their ascending order has to come
        // from extraData.
        for (int k = 2; k >= 0; --k) {
            c.addChoice(s, m, r, 5, k, QStringLiteral("0%1: choice %1").arg(k));
        }
        // Versions are inserted out of order; settingsTables expects the last row to be 1.02.
        c.addDbVersion("1.00", "2010-03-01");
        c.addDbVersion("1.02", "2013-02-18");
        c.addDbVersion("1.01", "2011-10-03");
        c.setQuickScreen(true);
        // Codes go in as 3, 1, 99 and come back as 1, 3, 99; only row 99 has an Address, and it is
        // the one comSetDefaultAddress returns.
        c.exec("INSERT INTO tblComSet (Code, Baud, BaudDefault) VALUES (3, '19200', 1)");
        c.exec("INSERT INTO tblComSet (Code, Baud) VALUES (1, '4800')");
        c.exec("INSERT INTO tblComSet (Code, Address) VALUES (99, '1')");
        c.exec("INSERT INTO tblOPCSevers (ProgID) VALUES ('Velmont.OPCUA.1')");
    }

    void modelListsAreOrdered() {
        CatalogueConnection db(path_);
        Recordset all = db.driveModels();
        // The expected order agrees with sorting by series, then model code, then revision; the
        // two 105 rows are told apart only by model code.
        QCOMPARE(all.recordCount(), 5);
        QCOMPARE(column(all, "Rev"), QStringList({"105", "105", "106", "110", "110"}));
        QCOMPARE(column(all, "ModelCode"), QStringList({"01", "02", "02", "05", "07"}));
        // The first, third and fifth columns are read by position.
        all.moveFirst();
        QCOMPARE(all.value(0).toString(), QStringLiteral("01"));
        QCOMPARE(all.value(2).toString(), QStringLiteral("01"));
        QCOMPARE(all.value(4).toString(), QStringLiteral("105"));
        // Here the model codes already rise in the same order, so this expects the same list as
        // driveModels.
        QCOMPARE(column(db.driveModelsByModelCode(), "ModelCode"),
                 QStringList({"01", "02", "02", "05", "07"}));
    }

    void lookupsFindExactlyTheirType() {
        CatalogueConnection db(path_);
        // All three keys must match: revision 106 finds one row, and 107, which does not exist for
        // that model, finds none.
        QCOMPARE(column(db.driveModel("01", "02", "106"), "RevDate"), QStringList({"2010-11-08"}));
        QCOMPARE(db.driveModel("01", "02", "107").recordCount(), 0);
        QCOMPARE(column(db.driveModelByName("VQ2 O'Neil", "110"), "ModelCode"), QStringList({"07"}));
        QCOMPARE(column(db.driveParameter("02", "05", "110", "201"), "max"), QStringList({"400"}));
        // The expected rows show the address as group × 256 + index + 1, so P10.05 is 10 × 256 + 5
        // + 1 = 2566 and maps to parameter 1005.
        QCOMPARE(column(db.parameterAtAddress("02", "05", "110", 10 * 256 + 5 + 1), "Parameter"),
                 QStringList({"1005"}));
        // 0x0999 falls between the stored parameters' addresses, so it matches no row.
        QCOMPARE(db.parameterAtAddress("02", "05", "110", 0x0999).recordCount(), 0);
    }

    void parameterRowsComeInVisitingOrderWithFieldsMatchedWithoutCase() {
        CatalogueConnection db(path_);
        Recordset rows = db.tabParams("02", "05", "110");
        // The order is numeric: sorted as text, "1005" would come before "201".
        QCOMPARE(column(rows, "Parameter"), QStringList({"0", "1", "201", "202", "939", "1005"}));
        rows.moveFirst();
        for (const char* name : {"REV", "Rev", "rev"}) {
            QCOMPARE(rows.value(QString::fromLatin1(name)).toString(), QStringLiteral("110"));
        }
        QCOMPARE(rows.value("default").toString(), QStringLiteral("460"));
        rows.moveNext();
        QVERIFY(rows.value("dependent").toBool());
        QCOMPARE(rows.value("resolution").toFloat(), 0.1f);
        // Parameter 1 is group 0, index 1, which gives 0 × 256 + 1 + 1 = 2.
        QCOMPARE(rows.value("Address").toInt(), 2);
        QCOMPARE(column(db.readOnlyParams("02", "05", "110"), "Parameter"), QStringList({"202", "939"}));
        QCOMPARE(column(db.writableParamsOfGroup("02", "05", "110", "2"), "Parameter"), QStringList({"201"}));
        QCOMPARE(column(db.writableParamsOfGroup("02", "05", "110", "10"), "Parameter"),
                 QStringList({"1005"}));
    }

    void listChoicesComeInListOrder() {
        CatalogueConnection db(path_);
        // Unlike the other lookups, extraData takes the parameter third and the revision last.
        QCOMPARE(column(db.extraData("02", "05", "5", "110"), "Setting"),
                 QStringList({"00: choice 0", "01: choice 1", "02: choice 2"}));
    }

    void settingsTables() {
        CatalogueConnection db(path_);
        QCOMPARE(column(db.comSet(), "Code"), QStringList({"1", "3", "99"}));
        QCOMPARE(column(db.comSetDefaultAddress(), "Address"), QStringList({"1"}));
        QCOMPARE(column(db.opcServers(), "ProgID"), QStringList({"Velmont.OPCUA.1"}));
        Recordset versions = db.dbVersions();
        // moveLast lands on the highest version, which is also the latest date.
        versions.moveLast();
        QCOMPARE(versions.value(0).toString(), QStringLiteral("1.02"));
        QCOMPARE(versions.value(1).toString(), QStringLiteral("2013-02-18"));
    }

    // One connection writes and is then destroyed before a fresh one reads, so the value has to
    // reach the file. The loop ends on true, which later tests rely on.
    void theSettingsSwitchIsWrittenBack() {
        for (bool on : {false, true}) {
            {
                CatalogueConnection db(path_);
                db.setQuickScreen(on);
            }
            CatalogueConnection db(path_);
            Recordset row = db.custInfo();
            row.moveFirst();
            QCOMPARE(row.value("QuickScreen").toBool(), on);
        }
    }

    // A value read from a file, a drive, a list or the user never changes a statement.
    void hostileValuesChangeNothing_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("always true") << "01' OR '1'='1";
        QTest::newRow("second statement") << "01'; DROP TABLE tblDriveModels; --";
        QTest::newRow("union") << "x' UNION SELECT * FROM tblDriveParameters --";
        QTest::newRow("comment") << "05' --";
        QTest::newRow("wildcard") << "%";
        QTest::newRow("double quotes") << "\"02\"";
        QTest::newRow("update") << "1; UPDATE tblCustInfo SET QuickScreen = 0";
    }
    void hostileValuesChangeNothing() {
        QFETCH(QString, value);
        CatalogueConnection db(path_);
        // Each string argument of each lookup takes the hostile value in turn, one position at a
        // time. No stored key equals such a string, so every lookup must return no rows.
        const QList<std::function<Recordset()>> statements = {
            [&] { return db.driveModel(value, "02", "105"); },
            [&] { return db.driveModel("01", value, "105"); },
            [&] { return db.driveModel("01", "02", value); },
            [&] { return db.driveModelByName(value, "110"); },
            [&] { return db.tabParams("02", value, "110"); },
            [&] { return db.tabParams("02", "05", value); },
            [&] { return db.readOnlyParams(value, "05", "110"); },
            [&] { return db.writableParamsOfGroup("02", "05", "110", value); },
            [&] { return db.driveParameter("02", "05", "110", value); },
            [&] { return db.extraData("02", "05", value, "110"); },
            [&] { return db.extraData("02", value, "5", "110"); },
        };
        for (const auto& statement : statements) {
            QCOMPARE(statement().recordCount(), 0);
        }
        // The full model list, all six parameter rows and QuickScreen still set show that the DROP
        // and UPDATE pieces never ran.
        QCOMPARE(db.driveModels().recordCount(), 5);
        QCOMPARE(db.tabParams("02", "05", "110").recordCount(), 6);
        Recordset settings = db.custInfo();
        settings.moveFirst();
        QVERIFY(settings.value("QuickScreen").toBool());
    }

    void aMissingFileFailsWithoutBeingCreated() {
        // The parent directory does not exist either, so the connection must fail and leave no
        // file behind.
        const QString missing = dir_.filePath(QStringLiteral("missing/VQ.vqd"));
        QCOMPARE(failureNumber([&] { CatalogueConnection db(missing); }), err::Catalogue);
        QVERIFY(!QFile::exists(missing));
    }

    void aFileThatIsNoCatalogueFailsOnItsFirstRead() {
        const QString junk = dir_.filePath(QStringLiteral("junk.vqd"));
        QFile file(junk);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'j'));
        file.close();
        // Both the constructor and the first read sit inside the lambda, so the test passes
        // whichever of the two throws err::Catalogue.
        QCOMPARE(failureNumber([&] {
                     CatalogueConnection db(junk);
                     db.driveModels();
                 }),
                 err::Catalogue);
    }

    void readingWithoutACurrentRecordFails() {
        CatalogueConnection db(path_);
        // An empty result has no current record, so reading any field fails.
        Recordset none = db.driveModel("09", "09", "999");
        QCOMPARE(failureNumber([&] { none.value("Model"); }), err::NoCurrentRecord);
        Recordset one = db.driveModel("01", "01", "105");
        // An unknown field on a valid row fails with 3265, a number distinct from
        // err::NoCurrentRecord.
        QCOMPARE(failureNumber([&] { one.value("NoSuchField"); }), 3265);
        // Stepping past the only row reaches eof, and reading fails again.
        one.moveNext();
        QVERIFY(one.eof());
        QCOMPARE(failureNumber([&] { one.value("Model"); }), err::NoCurrentRecord);
    }

    void theShippedCatalogueStartsEverySeries() {
        CatalogueConnection db(QStringLiteral(VELMONT_SHIPPED_CATALOGUE));
        Recordset models = db.driveModels();
        QSet<QString> series;
        for (models.moveFirst(); !models.eof(); models.moveNext()) {
            series.insert(models.value("SeriesCode").toString());
            if (models.value("ModelCode").toString().size() != 2) {
                QFAIL("model codes have two characters");
            }
        }
        QCOMPARE(series, QSet<QString>({"01", "02", "03"}));
        for (const QString& s : {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")}) {
            Recordset first = db.driveModels();
            // The loop has no eof check; the series comparison above has already proved that each
            // series has at least one model.
            for (first.moveFirst(); first.value("SeriesCode").toString() != s; first.moveNext()) {
            }
            // The first model of each series in driveModels order must have parameter rows.
            QVERIFY(db.tabParams(s, first.value("ModelCode").toString(), first.value("Rev").toString())
                        .recordCount() > 0);
        }
        Recordset settings = db.custInfo();
        settings.moveFirst();
        QVERIFY(settings.value("QuickScreen").toBool());
    }
};

// Provides main with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestCatalogueAccess)
#include "tst_catalogue.moc"
