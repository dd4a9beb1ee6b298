/*
 * Tests the P2.00 dependency-table windows shown in an MDI area, and the tables behind them. For
 * each of the three series, showP200TruthTable opens a subwindow whose caption, rows and red note
 * are checked; asking again returns that same window, and its close button removes it. p200Table
 * is also checked directly for cells of series 2 and 3, and unknown series codes open nothing.
 */
#include "rules/P200TruthTable.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

using namespace velmont;

class TestP200Windows : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a series code, the caption expected for it, and the table's last row, the
    // custom-curve row (P2.00 = 3), whose defaults differ by series.
    void oneWindowPerSeries_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("customRow");
        QTest::newRow("VQ1") << "01"
                             << "  P2.00 Parmeter Dependencies - VQ1"
                             << QStringList{"3", "by setting (default 1.5 Hz)", "by setting (default 10.0 V)",
                                            "by setting (default 1.5 Hz)", "by setting (default 10.0 V)"};
        QTest::newRow("VQ2") << "02"
                             << "  P2.00 Parmeter Dependencies - VQ2"
                             << QStringList{"3", "by setting (default 1.5 Hz)", "by setting (default 20.0 V)",
                                            "by setting (default 1.5 Hz)", "by setting (default 20.0 V)"};
        QTest::newRow("VQ3") << "03"
                             << "  P2.00 Parmeter Dependencies - VQ3"
                             << QStringList{"3", "by setting (default 0.5 Hz)", "by setting (default 10.0 V)",
                                            "by setting (default 0.5 Hz)", "by setting (default 10.0 V)"};
    }
    void oneWindowPerSeries() {
        QFETCH(QString, series);
        QFETCH(QString, caption);
        QFETCH(QStringList, customRow);
        QMdiArea area;
        area.resize(1000, 700);
        area.show();
        P200TruthTableWindow* window = showP200TruthTable(area, series);
        QVERIFY(window != nullptr);
        QCOMPARE(window->windowTitle(), caption);
        // Every series gives four rows, and the custom-curve row is the last.
        QCOMPARE(window->table().rows.size(), 4);
        QCOMPARE(window->table().rows.last(), customRow);
        QLabel* note = window->findChild<QLabel*>("lblNote");
        QCOMPARE(
            note->text(),
            QStringLiteral("Note: P2.04 and P2.06 above are the values for 440 volt models. For 220 volt "
                           "models, divide the value by 2."));
        QCOMPARE(note->palette().color(QPalette::WindowText), QColor(Qt::red));
        // Asking again brings the same window to the front.
        QCOMPARE(showP200TruthTable(area, series), window);
        QCOMPARE(area.subWindowList().size(), 1);
        QTest::mouseClick(window->findChild<QPushButton*>("cmdClose"), Qt::LeftButton);
        // The subwindow goes away only after the click's events are processed, so the count is
        // polled with QTRY_COMPARE.
        QTRY_COMPARE(area.subWindowList().size(), 0);
    }

    // p200Table takes the series as a number, not the two-digit code; each cell of row 1 holds
    // three values separated by slashes.
    void theVq2TableCarriesAllThreeBaseFrequencies() {
        const P200Table t = p200Table(2);
        QCOMPARE(t.rows[1], QStringList({"1", "2.2 / 3.0 / 1.5 Hz", "46.0 / 46.0 / 20.0 V",
                                         "1.3 / 1.5 / 1.5 Hz", "28.0 / 36.0 / 20.0 V"}));
        QCOMPARE(p200Table(3).rows[1][4], QStringLiteral("22.0 / 26.0 / 26.0 V"));
    }

    // Series 04 and a blank code both give a null window and add nothing to the area; the area
    // need not be shown for this.
    void otherSeriesOpenNothing() {
        QMdiArea area;
        QVERIFY(showP200TruthTable(area, "04") == nullptr);
        QVERIFY(showP200TruthTable(area, " ") == nullptr);
        QVERIFY(area.subWindowList().isEmpty());
    }
};

QTEST_MAIN(TestP200Windows)
#include "tst_p200windows.moc"
