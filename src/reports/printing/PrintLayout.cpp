/*
 * Converts, bounds and steps print margins, and works out how a drawing is cut across paper
 * sheets. layOutPages turns the margins from the settings' unit into inches to get the printable
 * rectangle. FitPages stretches equal slices of the drawing over exactly the wanted grid. Every
 * other method chooses a single scale, counts the sheets needed on each axis, and cuts the drawing
 * into slices the size of the printable area. Pages come out row by row; each page's source is in
 * drawing units and its target is in inches from the sheet's corner.
 */
#include "reports/printing/PrintLayout.h"

#include <algorithm>
#include <cmath>

namespace velmont::printing {

namespace {

// Sheets needed for a printed length; a hair over a whole sheet from rounding is no new sheet.
int sheetsFor(double printed, double printable) {
    // Example: 10.0000000001 inches printed on 10 printable gives a ratio just above 1;
    // subtracting 1e-9 makes the ceiling 1 sheet, not 2. A zero length still gives 1.
    return std::max(1, static_cast<int>(std::ceil(printed / printable - 1e-9)));
}

double round2(double value) {
    // Example: 1.234 becomes 123.4, which rounds to 123, giving 1.23.
    return std::round(value * 100.0) / 100.0;
}

} // namespace

double toInches(double value, MarginUnit unit) {
    return unit == MarginUnit::Centimeters ? value / kCentimetresPerInch : value;
}

double fromInches(double inches, MarginUnit unit) {
    return unit == MarginUnit::Centimeters ? inches * kCentimetresPerInch : inches;
}

double keepMargin(double value, MarginUnit unit) {
    // The upper bound is 3.0 in inches, or 7.62 in centimetres.
    const double widest = round2(fromInches(kMaxMarginInches, unit));
    // NaN and infinite input both become a zero margin.
    if (!std::isfinite(value)) {
        return 0.0;
    }
    // Example in inches: 3.456 rounds to 3.46 and is then clamped to 3.0; a negative value becomes
    // 0.
    return std::clamp(round2(value), 0.0, widest);
}

double convertMargin(double value, MarginUnit from, MarginUnit to) {
    // The conversion goes through inches. Example: 0.5 inches gives 1.27 cm, and 1.27 cm gives
    // back 0.5 inches.
    return keepMargin(fromInches(toInches(value, from), to), to);
}

QString formatMargin(double value) {
    return QString::number(value, 'f', 2);
}

double stepMargin(const QString& shown, int direction, MarginUnit unit) {
    // The trimmed text loses its last character. Example: "0.55" becomes "0.5", so a step up gives
    // 0.6 and a step down gives 0.4. Empty text reads as 0, so a step down is clamped back to 0.
    const double base = shown.trimmed().chopped(std::min<qsizetype>(1, shown.trimmed().size())).toDouble();
    // Any direction that is not negative, zero included, counts as a step up.
    return keepMargin(base + 0.1 * (direction < 0 ? -1 : 1), unit);
}

PageGrid layOutPages(const QSizeF& drawing, const QSizeF& paper, const PrintSettings& settings) {
    PageGrid grid;
    const Margins& m = settings.margins;
    const double left = toInches(m.left, settings.unit);
    const double top = toInches(m.top, settings.unit);
    const double width = paper.width() - left - toInches(m.right, settings.unit);
    const double height = paper.height() - top - toInches(m.bottom, settings.unit);
    // An empty or negative drawing, or margins that use up the paper, gives a grid of 0 by 0 with
    // no pages, so count() is 0.
    if (drawing.width() <= 0 || drawing.height() <= 0 || width <= 0 || height <= 0) {
        return grid;
    }
    // Wanted counts below 1 are treated as 1, which keeps the divisions and multiplications below
    // safe.
    const int wantedAcross = std::max(1, settings.wantedAcross);
    const int wantedDown = std::max(1, settings.wantedDown);

    if (settings.method == PrintMethod::FitPages) {
        // Stretched over exactly the wanted sheets, each axis on its own.
        grid.across = wantedAcross;
        grid.down = wantedDown;
        // Example: a drawing of 960 by 664 over 2 across and 1 down gives slices of 480 by 664.
        // Each slice is stretched over the whole printable area, so the two axes can scale
        // differently.
        const double sliceW = drawing.width() / wantedAcross;
        const double sliceH = drawing.height() / wantedDown;
        for (int row = 0; row < grid.down; ++row) {
            for (int column = 0; column < grid.across; ++column) {
                grid.pages.append({column, row, QRectF(column * sliceW, row * sliceH, sliceW, sliceH),
                                   QRectF(left, top, width, height)});
            }
        }
        return grid;
    }

    // One scale for both axes (inches of paper per drawing unit), then cut into sheets.
    double scale = 1.0 / kDrawingUnitsPerInch;
    if (settings.method == PrintMethod::Zoom) {
        // Example: 200% gives 2/96 inches per unit. A zoom below 1% is treated as 1%.
        scale = std::max(1, settings.zoomPercent) / 100.0 / kDrawingUnitsPerInch;
    } else if (settings.method == PrintMethod::FitPagesKeepProportions) {
        // Example: drawing 960 by 600 on a printable area of 10 by 7.5 inches, one sheet each way:
        // min(10/960, 7.5/600) = 10/960. The drawing prints 10 by 6.25 inches and fits the width
        // exactly.
        scale = std::min(wantedAcross * width / drawing.width(), wantedDown * height / drawing.height());
    }
    const double printedW = drawing.width() * scale;
    const double printedH = drawing.height() * scale;
    grid.across = sheetsFor(printedW, width);
    grid.down = sheetsFor(printedH, height);
    // A drawing that fits one sheet's width or height is centred on it when fitted.
    const bool fitted = settings.method == PrintMethod::FitPagesKeepProportions;
    // Continuing that example: across and down are both 1, so offsetY = (7.5 - 6.25) / 2 = 0.625
    // inches and offsetX = 0.
    const double offsetX = fitted && grid.across == 1 ? (width - printedW) / 2.0 : 0.0;
    const double offsetY = fitted && grid.down == 1 ? (height - printedH) / 2.0 : 0.0;
    // Each sheet holds printable size divided by scale in drawing units. Example: at 200%, a 10 by
    // 7.5 inch area holds 480 by 360 units.
    const double sliceW = width / scale;
    const double sliceH = height / scale;
    for (int row = 0; row < grid.down; ++row) {
        for (int column = 0; column < grid.across; ++column) {
            // Slices in the last row or column are clipped to the drawing. Example: with 600 units
            // of height and slices of 360, the second row carries only 240.
            const QRectF source = QRectF(column * sliceW, row * sliceH, sliceW, sliceH)
                                      .intersected(QRectF(QPointF(0, 0), drawing));
            // Each target starts at the margin corner and keeps the shared scale, so a clipped
            // slice also prints smaller: 240 units at 2/96 gives 5 inches.
            const QRectF target(left + offsetX, top + offsetY, source.width() * scale,
                                source.height() * scale);
            grid.pages.append({column, row, source, target});
        }
    }
    return grid;
}

} // namespace velmont::printing
