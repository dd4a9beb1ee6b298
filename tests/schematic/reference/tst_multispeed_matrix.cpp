// The multi-speed truth matrices as tables: which bits each row shows and which speed it selects,
// for the three-bit and the four-bit window, with their exact texts.

#include "schematic/reference/MultiSpeedMatrix.h"

#include <QTest>

using namespace velmont::reference;

using Bits = QList<bool>;
// Registering QList<bool> as a metatype lets it serve as a data column.
Q_DECLARE_METATYPE(Bits)

class TstMultiSpeedMatrix : public QObject {
    Q_OBJECT

private slots:
    // Bits are listed highest first, so row 6 of the three-bit table reads On On Off. Four-bit
    // speed texts start with one blank, and row 0 names P 4.00 with a colon while the other rows
    // have none.
    void rowShowsTheBitsOfItsNumberAndItsSpeed_data() {
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<int>("row");
        QTest::addColumn<Bits>("bits");
        QTest::addColumn<QString>("speed");
        QTest::newRow("3 bits, row 0")
            << 3 << 0 << Bits{false, false, false} << "P 4.00: Source of Frequency";
        QTest::newRow("3 bits, row 1") << 3 << 1 << Bits{false, false, true} << "P 5.01 Multi-Speed 1";
        QTest::newRow("3 bits, row 2") << 3 << 2 << Bits{false, true, false} << "P 5.02 Multi-Speed 2";
        QTest::newRow("3 bits, row 4") << 3 << 4 << Bits{true, false, false} << "P 5.04 Multi-Speed 4";
        QTest::newRow("3 bits, row 6") << 3 << 6 << Bits{true, true, false} << "P 5.06 Multi-Speed 6";
        QTest::newRow("3 bits, row 7") << 3 << 7 << Bits{true, true, true} << "P 5.07 Multi-Speed 7";
        QTest::newRow("4 bits, row 0")
            << 4 << 0 << Bits{false, false, false, false} << " P 4.00: Source of Frequency";
        QTest::newRow("4 bits, row 1")
            << 4 << 1 << Bits{false, false, false, true} << " P 5.01 Multi-Speed 1";
        QTest::newRow("4 bits, row 6") << 4 << 6 << Bits{false, true, true, false} << " P 5.06 Multi-Speed 6";
        QTest::newRow("4 bits, row 8")
            << 4 << 8 << Bits{true, false, false, false} << " P 5.08 Multi-Speed 8";
        QTest::newRow("4 bits, row 9") << 4 << 9 << Bits{true, false, false, true} << " P 5.09 Multi-Speed 9";
        QTest::newRow("4 bits, row 10")
            << 4 << 10 << Bits{true, false, true, false} << " P 5.10 Multi-Speed 10";
        QTest::newRow("4 bits, row 15")
            << 4 << 15 << Bits{true, true, true, true} << " P 5.15 Multi-Speed 15";
    }

    void rowShowsTheBitsOfItsNumberAndItsSpeed() {
        QFETCH(int, bitCount);
        QFETCH(int, row);
        QFETCH(Bits, bits);
        QFETCH(QString, speed);
        const MultiSpeedMatrix m = multiSpeedMatrix(bitCount);
        // A table has 2^bitCount rows: 8 for three bits, 16 for four.
        QCOMPARE(m.rows.size(), 1 << bitCount);
        QCOMPARE(m.rows.at(row).bits, bits);
        QCOMPARE(m.rows.at(row).speed, speed);
    }

    // Every row of both tables: its bits read as a binary number (highest bit first) give the row,
    // and the speed names that number; no combination is missing or shown twice.
    void everyRowMatchesItsNumber() {
        for (const int bitCount : {3, 4}) {
            const MultiSpeedMatrix m = multiSpeedMatrix(bitCount);
            QCOMPARE(m.rows.size(), 1 << bitCount);
            for (int n = 0; n < m.rows.size(); ++n) {
                const MultiSpeedRow& row = m.rows.at(n);
                QCOMPARE(row.bits.size(), bitCount);
                int value = 0;
                // Reading highest first, {On, Off, On, Off} builds the value as 1, 2, 5, 10.
                for (const bool bit : row.bits) {
                    value = value * 2 + (bit ? 1 : 0);
                }
                // Since each row's bits equal its own index and the row count is 2^bitCount, every
                // combination appears exactly once.
                QCOMPARE(value, n);
                // Row 0 names the frequency source, not a multi-speed, so it is left out of the
                // name check.
                if (n > 0) {
                    QVERIFY2(row.speed.endsWith(QStringLiteral(" Multi-Speed %1").arg(n)),
                             qPrintable(row.speed));
                }
            }
        }
    }

    void windowsTextsAndHeaders() {
        const MultiSpeedMatrix three = multiSpeedMatrix(3);
        QCOMPARE(three.windowName, QStringLiteral("frmTruthTable"));
        QCOMPARE(three.caption, QStringLiteral("  Multi-Speed Bit Truth Matrix"));
        QCOMPARE(three.guide,
                 QStringLiteral("Setting P3.02, 3.03, 3.04, or 3.05 to use Multi-Speed bits requires "
                                "that you also set the functions for the appropriate P5.0X "
                                "parameters. Use the Truth Matrix below as a guide."));
        QCOMPARE(three.bitsHeader, QStringLiteral("Multi-Speed Bits"));
        QCOMPARE(three.speedHeader, QStringLiteral("Speed Selection"));
        QCOMPARE(three.bitHeaders, (QStringList{"Bit 3", "Bit 2", "Bit 1"}));

        const MultiSpeedMatrix four = multiSpeedMatrix(4);
        QCOMPARE(four.windowName, QStringLiteral("frmTruthTable2"));
        QCOMPARE(four.caption, QStringLiteral("  Multi-Speed Bit Truth Matrix"));
        // Two blanks after 3.06, as the window has always read.
        QCOMPARE(four.guide,
                 QStringLiteral("Setting P3.02, 3.03, 3.04, 3.05, or 3.06  to use Multi-Speed bits "
                                "requires that you also set the functions for the appropriate P5.0X "
                                "parameters. Use the Truth Matrix below as a guide."));
        QCOMPARE(four.bitsHeader, QStringLiteral("Multi-Speed Bits"));
        QCOMPARE(four.speedHeader, QStringLiteral("Speed Selection"));
        QCOMPARE(four.bitHeaders, (QStringList{"Bit 4", "Bit 3", "Bit 2", "Bit 1"}));
    }

    // Series "01" and "02" use the three-bit window and "03" uses the four-bit one. " 3 ", with
    // blanks and no leading zero, also selects the four-bit window, and a blank series falls back
    // to the three-bit one.
    void seriesPicksItsMatrix_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("window");
        QTest::newRow("VQ1") << "01"
                             << "frmTruthTable";
        QTest::newRow("VQ2") << "02"
                             << "frmTruthTable";
        QTest::newRow("VQ3") << "03"
                             << "frmTruthTable2";
        QTest::newRow("VQ3 with blanks") << " 3 "
                                         << "frmTruthTable2";
        QTest::newRow("no configuration") << " "
                                          << "frmTruthTable";
    }

    void seriesPicksItsMatrix() {
        QFETCH(QString, series);
        QFETCH(QString, window);
        QCOMPARE(multiSpeedMatrixForSeries(series).windowName, window);
    }

    // A bit count other than 3 or 4, including 0 and negatives, gives no rows and no window name.
    void otherBitCountsGiveNoTable() {
        for (const int bitCount : {0, 2, 5, -1}) {
            const MultiSpeedMatrix m = multiSpeedMatrix(bitCount);
            QVERIFY(m.rows.isEmpty());
            QVERIFY(m.windowName.isEmpty());
        }
    }
};

// The tables need no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TstMultiSpeedMatrix)
#include "tst_multispeed_matrix.moc"
