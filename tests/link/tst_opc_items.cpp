// Item names on an OPC server: one name per register, whatever spelling a window used, and for
// every parameter of every drive type in the shipped catalogue the name its register map gives.
#include "link/OpcItemName.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace velmont;

class TstOpcItems : public QObject {
    Q_OBJECT
private slots:
    // Rows fix the register layout: parameter Pg.nn sits at g*256 + nn + 1 and status item STnn.mm
    // at 0x2100 + mm + 1. So P7.20 is 7*256 + 21 = 0x0715 and ST00.18 is 0x2113. A register
    // outside those ranges maps to the empty name.
    void registersAndSlots_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<QString>("name");
        QTest::newRow("P0.00") << 0x0001 << "P00.00@WORD";
        QTest::newRow("P7.20") << 0x0715 << "P07.20@WORD";
        QTest::newRow("P9.41") << 0x092A << "P09.41@WORD";
        QTest::newRow("P10.05") << 0x0A06 << "P10.05@WORD";
        QTest::newRow("ST00.00") << 0x2101 << "ST00.00@WORD";
        QTest::newRow("ST00.18") << 0x2113 << "ST00.18@WORD";
        // 0x2114 would be ST00.19, one past the last status item the name function accepts.
        QTest::newRow("past the status block") << 0x2114 << "";
        QTest::newRow("number past 99") << 0x0065 << ""; // P0.100 is no parameter
        // 0x0B01 decodes to group 11, number 0, past the last group, 10.
        QTest::newRow("group past 10") << 0x0B01 << "";
        // Register 0 would be number -1 of group 0, because the +1 offset starts P0.00 at 1.
        QTest::newRow("zero") << 0 << "";
    }

    // Only the register-to-name direction is checked here; spellings below checks the reverse.
    void registersAndSlots() {
        QFETCH(int, reg);
        QFETCH(QString, name);
        QCOMPARE(opcItemName(reg), name);
    }

    // Each row gives a spelling a window might use, the one canonical name it must normalise to,
    // and that name's register. Group and number are padded to two digits, and the suffix is
    // upper-cased or added. A spelling that cannot be read gives an empty name and register 0.
    void spellings_data() {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("reg");
        QTest::newRow("canonical") << "P09.41@WORD"
                                   << "P09.41@WORD" << 0x092A;
        QTest::newRow("short status prefix") << "ST0.13@WORD"
                                             << "ST00.13@WORD" << 0x210E;
        QTest::newRow("lower case") << "st00.01@word"
                                    << "ST00.01@WORD" << 0x2102;
        QTest::newRow("three-digit group") << "P010.05@WORD"
                                           << "P10.05@WORD" << 0x0A06;
        QTest::newRow("one-digit group") << "P7.20@Word"
                                         << "P07.20@WORD" << 0x0715;
        QTest::newRow("without the suffix") << "P09.42"
                                            << "P09.42@WORD" << 0x092B;
        // A bare number is read as a slot, group*100 + number: 720 is group 7, number 20, and 1005
        // is group 10, number 5.
        QTest::newRow("slot digits") << "720"
                                     << "P07.20@WORD" << 0x0715;
        QTest::newRow("slot of group ten") << "1005"
                                           << "P10.05@WORD" << 0x0A06;
        // Out-of-range parts are refused rather than wrapped: ST00.19 and P11.00 give no name and
        // register 0.
        QTest::newRow("status number past the block") << "ST00.19@WORD"
                                                      << "" << 0;
        QTest::newRow("group eleven") << "P11.00@WORD"
                                      << "" << 0;
        QTest::newRow("system item") << "_System._DeviceId"
                                     << "" << 0;
        QTest::newRow("empty") << ""
                               << "" << 0;
    }

    // Both functions get the same spelling, so a spelling that canonicalises must also resolve to
    // the register of that name.
    void spellings() {
        QFETCH(QString, spelling);
        QFETCH(QString, name);
        QFETCH(int, reg);
        QCOMPARE(canonicalOpcItemName(spelling), name);
        QCOMPARE(opcItemRegister(spelling), reg);
    }

    // A full item name, device prefix and all, names its register; the device's own names do
    // not (a device called "P01.00" is no parameter).
    void prefixedItems_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("reg");
        QTest::newRow("parameter") << "Channel1.Device1.P09.41@WORD" << 0x092A;
        QTest::newRow("status, short form") << "Channel1.Device1.ST0.02@WORD" << 0x2103;
        QTest::newRow("group ten") << "Line 2.Drive7.P10.05@WORD" << 0x0A06;
        QTest::newRow("system item") << "Channel1.Device1._System._Enabled" << 0;
        // Register 0 stands for no parameter recognised.
        QTest::newRow("device name alone") << "Channel1.P01" << 0;
    }

    void prefixedItems() {
        QFETCH(QString, item);
        QFETCH(int, reg);
        QCOMPARE(opcItemRegister(item), reg);
    }

    // Every parameter row of the catalogue: the register in its Address column and the slot in
    // its Parameter column give the same item, the one the register map spells.
    void everyCatalogueParameter() {
        // Counts every catalogue row read, so an empty or unreadable table fails the final check
        // instead of passing with nothing compared.
        int rows = 0;
        QStringList wrong;
        {
            // A named connection keeps the test off Qt's default connection. The inner scope ends
            // before removeDatabase, so db and query are gone before the connection is removed, as
            // removeDatabase needs.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("items"));
            db.setDatabaseName(QStringLiteral(VELMONT_SHIPPED_CATALOGUE));
            QVERIFY(db.open());
            // DISTINCT folds the many drive types that share a parameter into one row per slot and
            // address pair.
            QSqlQuery query(QStringLiteral("SELECT DISTINCT Parameter, Address FROM tblDriveParameters"), db);
            while (query.next()) {
                ++rows;
                const int slot = query.value(0).toInt();
                const int reg = query.value(1).toInt();
                // The expected name is built from the slot alone: slot 941 gives group 9 and
                // number 41, so P09.41@WORD.
                const QString expected = QStringLiteral("P%1.%2@WORD")
                                             .arg(slot / 100, 2, 10, QLatin1Char('0'))
                                             .arg(slot % 100, 2, 10, QLatin1Char('0'));
                // Three routes must agree with the slot's name: the catalogue's register, the slot
                // itself, and the slot's bare digits read as a spelling.
                if (opcItemName(reg) != expected || opcItemNameOfSlot(slot) != expected ||
                    canonicalOpcItemName(QString::number(slot)) != expected) {
                    // Mismatches are collected rather than failing at once. One run then lists
                    // every wrong row with its register in hex and the name actually produced.
                    wrong << QStringLiteral("%1 at 0x%2: %3").arg(slot).arg(reg, 4, 16).arg(opcItemName(reg));
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("items"));
        // A floor on how many parameter rows the shipped catalogue must hold, so a truncated
        // catalogue fails.
        QVERIFY(rows >= 200);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TstOpcItems)
#include "tst_opc_items.moc"
