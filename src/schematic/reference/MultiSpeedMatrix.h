#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace velmont::reference {

// One row of a multi-speed truth matrix: the state of each multi-speed input bit, the highest bit
// first, and the speed parameter that the combination selects.
struct MultiSpeedRow {
    QList<bool> bits;
    QString speed;
};

// What a multi-speed truth matrix window shows: its name, caption, the guide above the grid, the
// bit column headers (highest bit first) and one row per combination of the bits.
struct MultiSpeedMatrix {
    QString windowName;
    QString caption;
    QString guide;
    QStringList bitHeaders;
    QString bitsHeader;
    QString speedHeader;
    QList<MultiSpeedRow> rows;
};

// The matrix for three bits (VQ1 and VQ2, speeds P5.01 to P5.07) or four bits (VQ3, speeds P5.01
// to P5.15). Any other count of bits gives an empty matrix.
MultiSpeedMatrix multiSpeedMatrix(int bitCount);

// The matrix the editor's multi-speed buttons show for a series code ("01" .. "03").
MultiSpeedMatrix multiSpeedMatrixForSeries(const QString& seriesCode);

} // namespace velmont::reference
