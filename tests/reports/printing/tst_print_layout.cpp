// The page layout of printing alone: sheets needed and what each sheet carries for every method,
// the margin steps in "#0.00" and the unit conversion.

#include "reports/printing/PrintLayout.h"

#include <QTest>

using namespace velmont::printing;

// Registers PrintSettings with the meta-type system so QTest::addColumn<PrintSettings> and QFETCH
// can carry whole settings in the data rows of sheetsForEachMethod.
Q_DECLARE_METATYPE(PrintSettings)

namespace {

// Landscape letter, in inches.
const QSizeF kLetter(11.0, 8.5);

// Sets only the method, the wanted sheets and the zoom; margins and unit keep the PrintSettings
// defaults, which every expected rectangle below takes to be half an inch on each side in inches.
PrintSettings make(PrintMethod method, int across = 1, int down = 1, int zoom = 100) {
    PrintSettings s;
    s.method = method;
    s.wantedAcross = across;
    s.wantedDown = down;
    s.zoomPercent = zoom;
    return s;
}

} // namespace

// Exercises the layout and margin helpers as plain functions, with no printer, dialog or widget,
// which is why the GUI-less test main is enough.
class TestPrintLayout : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a drawing in pixels, the settings, the sheets expected across and down, and
    // the first sheet's target in page inches. Drawings convert at 96 pixels per inch, so 960 x
    // 600 is 10 x 6.25 inches, exactly the printable width of 10.
    void sheetsForEachMethod_data() {
        QTest::addColumn<QSizeF>("drawing");
        QTest::addColumn<PrintSettings>("settings");
        QTest::addColumn<int>("across");
        QTest::addColumn<int>("down");
        QTest::addColumn<QRectF>("firstTarget");
        // Printable area with half-inch margins: 10 x 7.5 inches at (0.5, 0.5).
        QTest::newRow("original fits")
            << QSizeF(960, 600) << make(PrintMethod::OriginalSize) << 1 << 1 << QRectF(0.5, 0.5, 10, 6.25);
        QTest::newRow("original twice as wide")
            << QSizeF(1920, 600) << make(PrintMethod::OriginalSize) << 2 << 1 << QRectF(0.5, 0.5, 10, 6.25);
        // 1000 pixels are about 10.42 inches, just past the 10 printable inches, so a second sheet
        // carries the last 0.42 inch while the first target stays 10 wide.
        QTest::newRow("original a little too wide")
            << QSizeF(1000, 600) << make(PrintMethod::OriginalSize) << 2 << 1 << QRectF(0.5, 0.5, 10, 6.25);
        // 1000 pixels of height are about 10.42 inches against 7.5 printable, so two sheets down;
        // the width is 800 / 96, about 8.33 inches, on one sheet across.
        QTest::newRow("original too tall") << QSizeF(800, 1000) << make(PrintMethod::OriginalSize) << 1 << 2
                                           << QRectF(0.5, 0.5, 800 / 96.0, 7.5);
        // At 50 percent, 1920 x 600 becomes 10 x 3.125 inches and fits one sheet; at 200 percent,
        // 960 x 600 becomes 20 x 12.5 inches, needing 2 across and 2 down.
        QTest::newRow("zoom half") << QSizeF(1920, 600) << make(PrintMethod::Zoom, 1, 1, 50) << 1 << 1
                                   << QRectF(0.5, 0.5, 10, 3.125);
        QTest::newRow("zoom double") << QSizeF(960, 600) << make(PrintMethod::Zoom, 1, 1, 200) << 2 << 2
                                     << QRectF(0.5, 0.5, 10, 7.5);
        // FitPages spreads the drawing over exactly the wanted sheets whatever its shape, so every
        // target fills the whole 10 x 7.5 printable area.
        QTest::newRow("stretch over 2 x 1")
            << QSizeF(960, 600) << make(PrintMethod::FitPages, 2, 1) << 2 << 1 << QRectF(0.5, 0.5, 10, 7.5);
        QTest::newRow("stretch over 1 x 3")
            << QSizeF(960, 600) << make(PrintMethod::FitPages, 1, 3) << 1 << 3 << QRectF(0.5, 0.5, 10, 7.5);
        // Full page: one sheet, proportions kept, centred on the free axis.
        QTest::newRow("full page wide drawing")
            << QSizeF(1920, 600) << make(PrintMethod::FitPagesKeepProportions) << 1 << 1
            << QRectF(0.5, 0.5 + (7.5 - 3.125) / 2, 10, 3.125);
        // A 600 x 1200 drawing is half as wide as tall, so the 7.5 inch height limits it to 3.75
        // inches wide, centred at x = 0.5 + (10 - 3.75) / 2 = 3.625.
        QTest::newRow("full page tall drawing")
            << QSizeF(600, 1200) << make(PrintMethod::FitPagesKeepProportions) << 1 << 1
            << QRectF(0.5 + (10 - 3.75) / 2, 0.5, 3.75, 7.5);
        // Kept proportions over 2 x 1 wanted: the height limits it, one sheet across is enough.
        QTest::newRow("keep over 2 x 1 of a tall drawing")
            << QSizeF(600, 1200) << make(PrintMethod::FitPagesKeepProportions, 2, 1) << 1 << 1
            << QRectF(0.5 + (10 - 3.75) / 2, 0.5, 3.75, 7.5);
        // 960 x 600 keeps its 1.6 ratio over 30 inches across, giving 18.75 inches high; that
        // needs 3 of the 7.5 inch rows, so all 3 x 3 sheets are used.
        QTest::newRow("keep over 3 x 3")
            << QSizeF(960, 600) << make(PrintMethod::FitPagesKeepProportions, 3, 3) << 3 << 3
            << QRectF(0.5, 0.5, 10, 7.5);
    }
    // Beyond the counts and the first target, checked within 1e-6, every sheet must keep the
    // invariants below.
    void sheetsForEachMethod() {
        QFETCH(QSizeF, drawing);
        QFETCH(PrintSettings, settings);
        QFETCH(int, across);
        QFETCH(int, down);
        QFETCH(QRectF, firstTarget);
        const PageGrid grid = layOutPages(drawing, kLetter, settings);
        QCOMPARE(grid.across, across);
        QCOMPARE(grid.down, down);
        QCOMPARE(grid.pages.size(), across * down);
        const PrintPage& first = grid.pages.first();
        QVERIFY2(qAbs(first.target.x() - firstTarget.x()) < 1e-6 &&
                     qAbs(first.target.y() - firstTarget.y()) < 1e-6 &&
                     qAbs(first.target.width() - firstTarget.width()) < 1e-6 &&
                     qAbs(first.target.height() - firstTarget.height()) < 1e-6,
                 qPrintable(QStringLiteral("first target %1,%2 %3x%4")
                                .arg(first.target.x())
                                .arg(first.target.y())
                                .arg(first.target.width())
                                .arg(first.target.height())));
        // The sheets carry the whole drawing once, in order, each inside its printable area.
        const QRectF printable(0.5, 0.5, 10, 7.5);
        // The sources tile the drawing once: each lies inside the drawing, none is empty, and
        // their areas add up to width times height within 1e-3.
        double area = 0;
        for (int i = 0; i < grid.pages.size(); ++i) {
            const PrintPage& page = grid.pages.at(i);
            // Sheets come row by row: index i sits at column i % across and row i / across, so in
            // a 2 x 2 grid index 3 is column 1, row 1.
            QCOMPARE(page.column, i % across);
            QCOMPARE(page.row, i / across);
            // The 1e-6 widening lets rectangles that touch the edge pass despite floating-point
            // rounding.
            QVERIFY(QRectF(QPointF(0, 0), drawing).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(page.source));
            QVERIFY(printable.adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(page.target));
            QVERIFY(page.source.width() > 0 && page.source.height() > 0);
            area += page.source.width() * page.source.height();
        }
        QVERIFY(qAbs(area - drawing.width() * drawing.height()) < 1e-3);
        // Unstretched methods keep the drawing's proportions on every sheet.
        if (settings.method != PrintMethod::FitPages) {
            for (const PrintPage& page : grid.pages) {
                QVERIFY(qAbs(page.target.width() / page.source.width() -
                             page.target.height() / page.source.height()) < 1e-9);
            }
        }
    }

    // 2.54 centimetres is one inch on every side, leaving 9 x 6.5 printable inches at (1, 1). The
    // 10 inch drawing needs 2 sheets; the second starts at 9 * 96 = 864 pixels and prints 1 inch
    // wide.
    void marginsInCentimetresNarrowThePrintableArea() {
        PrintSettings s = make(PrintMethod::OriginalSize);
        s.unit = MarginUnit::Centimeters;
        s.margins = {2.54, 2.54, 2.54, 2.54};
        // 10 inches of drawing on 9 printable inches: two sheets across, the second from 9 inches on.
        const PageGrid grid = layOutPages(QSizeF(960, 600), kLetter, s);
        QCOMPARE(grid.across, 2);
        QCOMPARE(grid.down, 1);
        QCOMPARE(grid.pages.at(0).target.topLeft(), QPointF(1, 1));
        QVERIFY(qAbs(grid.pages.at(1).source.left() - 9 * 96) < 1e-6);
        QVERIFY(qAbs(grid.pages.at(1).target.width() - 1.0) < 1e-6);
    }

    // A drawing of zero width, and margins leaving too little of the sheet, both give an empty
    // page list rather than sheets of zero or negative size.
    void nothingToLayOut() {
        QVERIFY(layOutPages(QSizeF(0, 600), kLetter, make(PrintMethod::OriginalSize)).pages.isEmpty());
        PrintSettings wide = make(PrintMethod::FitPagesKeepProportions);
        wide.margins = {6, 6, 1, 1};
        QVERIFY(layOutPages(QSizeF(960, 600), kLetter, wide).pages.isEmpty());
    }

    // The unit column is cast to MarginUnit; by the conversions in marginUnits_data, 5 is inches
    // and 7 centimetres. Steps work on the shown text with its last digit dropped: "1.27" becomes
    // 1.2, then 1.3 up or 1.1 down. Upward steps stop at 3.00 inches or 7.62 centimetres, and
    // downward steps stop at zero.
    void marginSteps_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("unit");
        QTest::addColumn<QString>("kept");
        QTest::newRow("up") << "0.50" << 1 << 5 << "0.60";
        QTest::newRow("down") << "0.50" << -1 << 5 << "0.40";
        QTest::newRow("not below zero") << "0.00" << -1 << 5 << "0.00";
        QTest::newRow("from a tenth") << "0.10" << -1 << 5 << "0.00";
        QTest::newRow("widest inches") << "3.00" << 1 << 5 << "3.00";
        QTest::newRow("widest centimetres") << "7.62" << 1 << 7 << "7.62";
        QTest::newRow("last digit dropped") << "1.27" << 1 << 7 << "1.30";
        QTest::newRow("last digit dropped down") << "1.27" << -1 << 7 << "1.10";
        QTest::newRow("two digits before the point") << "5.00" << 1 << 7 << "5.10";
    }
    void marginSteps() {
        QFETCH(QString, shown);
        QFETCH(int, direction);
        QFETCH(int, unit);
        QFETCH(QString, kept);
        QCOMPARE(formatMargin(stepMargin(shown, direction, static_cast<MarginUnit>(unit))), kept);
    }

    // Conversion multiplies or divides by 2.54: 0.5 inch is 1.27 centimetres, 1.27 centimetres is
    // back to 0.50, 3 inches is 7.62; the same unit and zero come back unchanged.
    void marginUnits_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("shown");
        QTest::newRow("half inch") << 0.5 << 5 << 7 << "1.27";
        QTest::newRow("back to inches") << 1.27 << 7 << 5 << "0.50";
        QTest::newRow("widest") << 3.0 << 5 << 7 << "7.62";
        QTest::newRow("same unit") << 0.6 << 5 << 5 << "0.60";
        QTest::newRow("zero") << 0.0 << 7 << 5 << "0.00";
    }
    void marginUnits() {
        QFETCH(double, value);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, shown);
        QCOMPARE(
            formatMargin(convertMargin(value, static_cast<MarginUnit>(from), static_cast<MarginUnit>(to))),
            shown);
    }
};

// QTEST_GUILESS_MAIN starts only a core application, enough for functions that draw nothing.
QTEST_GUILESS_MAIN(TestPrintLayout)
#include "tst_print_layout.moc"
