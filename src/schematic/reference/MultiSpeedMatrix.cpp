/*
 * Builds the contents of a multi-speed truth matrix window: its fixed texts, plus one row for each
 * combination of three or four input bits, counting up from all bits off.
 */
#include "schematic/reference/MultiSpeedMatrix.h"

namespace velmont::reference {

MultiSpeedMatrix multiSpeedMatrix(int bitCount) {
    if (bitCount != 3 && bitCount != 4) {
        return {};
    }
    const bool four = bitCount == 4;
    MultiSpeedMatrix m;
    m.windowName = four ? QStringLiteral("frmTruthTable2") : QStringLiteral("frmTruthTable");
    m.caption = QStringLiteral("  Multi-Speed Bit Truth Matrix");
    m.guide =
        four ? QStringLiteral("Setting P3.02, 3.03, 3.04, 3.05, or 3.06  to use Multi-Speed bits requires "
                              "that you also set the functions for the appropriate P5.0X parameters. Use "
                              "the Truth Matrix below as a guide.")
             : QStringLiteral("Setting P3.02, 3.03, 3.04, or 3.05 to use Multi-Speed bits requires that you "
                              "also set the functions for the appropriate P5.0X parameters. Use the Truth "
                              "Matrix below as a guide.");
    m.bitsHeader = QStringLiteral("Multi-Speed Bits");
    m.speedHeader = QStringLiteral("Speed Selection");
    for (int bit = bitCount; bit >= 1; --bit) {
        m.bitHeaders << QStringLiteral("Bit %1").arg(bit);
    }
    // The four-bit window sets its speed texts off from the grid by one blank.
    const QString lead = four ? QStringLiteral(" ") : QString();
    // This gives 8 rows for three bits and 16 for four.
    const int combinations = 1 << bitCount;
    for (int n = 0; n < combinations; ++n) {
        MultiSpeedRow row;
        // Bits are read from the highest down, so with three bits n = 5 gives On, Off, On.
        for (int bit = bitCount - 1; bit >= 0; --bit) {
            row.bits << (((n >> bit) & 1) != 0);
        }
        // Row 0 is the frequency source, and n = 5 gives "P 5.05 Multi-Speed 5", with the
        // parameter number padded to two digits.
        row.speed =
            n == 0 ? lead + QStringLiteral("P 4.00: Source of Frequency")
                   : lead + QStringLiteral("P 5.%1 Multi-Speed %2").arg(n, 2, 10, QLatin1Char('0')).arg(n);
        m.rows << row;
    }
    return m;
}

MultiSpeedMatrix multiSpeedMatrixForSeries(const QString& seriesCode) {
    // "03" gives 3 and so four bits; "01", "02" or text that is not a number (which gives 0) give
    // three.
    return multiSpeedMatrix(seriesCode.trimmed().toInt() > 2 ? 4 : 3);
}

} // namespace velmont::reference
