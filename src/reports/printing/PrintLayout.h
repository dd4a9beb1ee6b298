#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

namespace velmont::printing {

// How a drawing is put on paper: unscaled, scaled by a ratio, stretched over the wanted pages, or
// fitted to the wanted pages keeping its proportions ("Full Page" is the last over one page).
enum class PrintMethod { OriginalSize = 1, Zoom = 2, FitPages = 3, FitPagesKeepProportions = 4 };
// The unit of the margins, by the numbers the setup dialog hands over.
enum class MarginUnit { Inches = 5, Centimeters = 7 };

inline constexpr double kCentimetresPerInch = 2.54;
// A drawing unit is a screen pixel: 96 to the inch at original size.
inline constexpr double kDrawingUnitsPerInch = 96.0;
// The widest margin kept, in inches; narrower paper keeps at least a third of itself printable.
inline constexpr double kMaxMarginInches = 3.0;

struct Margins {
    double left = 0.5;
    double right = 0.5;
    double top = 0.5;
    double bottom = 0.5;
};

struct PrintSettings {
    PrintMethod method = PrintMethod::FitPages;
    int zoomPercent = 100;
    int wantedAcross = 1;
    int wantedDown = 1;
    MarginUnit unit = MarginUnit::Inches;
    Margins margins; // in `unit`
};

// One sheet: the part of the drawing it carries (drawing units) and where that part goes on the
// sheet (inches from the sheet's top left corner).
struct PrintPage {
    int column = 0;
    int row = 0;
    QRectF source;
    QRectF target;
};

// The sheets a drawing needs, row by row, left to right.
struct PageGrid {
    int across = 0;
    int down = 0;
    QVector<PrintPage> pages;
    int count() const { return across * down; }
};

// Lays a drawing of `drawing` units (kDrawingUnitsPerInch to the inch) out on sheets of `paper`
// inches (orientation applied) with the settings. Never fewer than one sheet; a drawing or a
// printable area without size gives none.
PageGrid layOutPages(const QSizeF& drawing, const QSizeF& paper, const PrintSettings& settings);

double toInches(double value, MarginUnit unit);
double fromInches(double inches, MarginUnit unit);
// A margin as kept: between 0 and the widest margin of its unit, rounded to hundredths.
double keepMargin(double value, MarginUnit unit);
// A margin's value in the other unit, as kept.
double convertMargin(double value, MarginUnit from, MarginUnit to);
// Margins are shown as "#0.00": at least one digit before the point, two after it.
QString formatMargin(double value);
// One step of a margin's up-down: the shown text without its last character, plus or minus 0.1
// (`direction` 1 or -1), as kept.
double stepMargin(const QString& shown, int direction, MarginUnit unit);

} // namespace velmont::printing
