/*
 * Translates between drive register numbers, slot codes and item name strings. For a parameter
 * register, reg − 1 = group × 256 + number, with groups 0..10 and numbers 0..99; registers
 * 0x2101..0x2113 are the status items ST00.00..ST00.18. canonicalOpcItemName accepts loose
 * spellings and rebuilds them through the same builders. opcItemRegister parses a canonical name
 * back into its register, so a name and its register round-trip.
 */
#include "link/OpcItemName.h"

#include <QRegularExpression>

namespace velmont {

namespace {

constexpr int kFirstStatusRegister = 0x2101; // ST00.00
constexpr int kLastStatusRegister = 0x2113;  // ST00.18
constexpr int kLastGroup = 10;
constexpr int kLastNumber = 99;

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString parameterItem(int group, int number) {
    return QStringLiteral("P") + twoDigits(group) + QLatin1Char('.') + twoDigits(number) +
           QStringLiteral("@WORD");
}

} // namespace

QString opcItemName(int reg) {
    // Checked first; status registers lie far above group 10, so they never reach the parameter
    // arithmetic.
    if (reg >= kFirstStatusRegister && reg <= kLastStatusRegister) {
        return QStringLiteral("ST00.") + twoDigits(reg - kFirstStatusRegister) + QStringLiteral("@WORD");
    }
    if (reg < 1) {
        return {};
    }
    // P9.41 is register 2346: 2345 / 256 = 9 and 2345 % 256 = 41, giving "P09.41@WORD".
    const int group = (reg - 1) / 256;
    const int number = (reg - 1) % 256;
    // Numbers 100..255 within a group, and any group above 10, name no item.
    if (group > kLastGroup || number > kLastNumber) {
        return {};
    }
    return parameterItem(group, number);
}

QString opcItemNameOfSlot(int slot) {
    // Slot 1100 has group 11 and is refused; slot 720 gives group 7, number 20.
    if (slot < 0 || slot / 100 > kLastGroup) {
        return {};
    }
    return parameterItem(slot / 100, slot % 100);
}

QString canonicalOpcItemName(const QString& spelling) {
    static const QRegularExpression status(QStringLiteral("^ST0{1,2}\\.(\\d{1,2})(@WORD)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression parameter(QStringLiteral("^P0*(\\d{1,2})\\.(\\d{2})(@WORD)?$"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression code(QStringLiteral("^\\d{1,4}$"));
    const QString text = spelling.trimmed();
    if (const QRegularExpressionMatch m = status.match(text); m.hasMatch()) {
        // Status digits go through opcItemName, so ST00.19 to ST00.99 fall outside the status
        // block and come back empty.
        return opcItemName(kFirstStatusRegister + m.captured(1).toInt());
    }
    if (const QRegularExpressionMatch m = parameter.match(text); m.hasMatch()) {
        const int group = m.captured(1).toInt();
        // Exactly two digits after the dot keep the number at 99 or below, so only the group needs
        // a check.
        return group <= kLastGroup ? parameterItem(group, m.captured(2).toInt()) : QString();
    }
    if (code.match(text).hasMatch()) {
        return opcItemNameOfSlot(text.toInt());
    }
    return {};
}

int opcItemRegister(const QString& spelling) {
    // "Channel1.Device1.P09.41@WORD": the item is what follows the device's two names.
    static const QRegularExpression item(QStringLiteral("(ST0{1,2}\\.\\d{1,2}|P\\d{1,3}\\.\\d{2})(@WORD)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString text = canonicalOpcItemName(spelling);
    if (text.isEmpty()) {
        // This search is not anchored at the start, so a device prefix before the item is skipped;
        // the match is then canonicalized again.
        const QRegularExpressionMatch m = item.match(spelling.trimmed());
        text = m.hasMatch() ? canonicalOpcItemName(m.captured(0)) : QString();
    }
    if (text.isEmpty()) {
        return 0;
    }
    // Canonical text always has a two-digit group right after "P"; for "ST" the group read here is
    // not used.
    const int group = QStringView(text).mid(text.startsWith(QLatin1String("ST")) ? 2 : 1, 2).toInt();
    const int number = QStringView(text).mid(text.indexOf(QLatin1Char('.')) + 1, 2).toInt();
    if (text.startsWith(QLatin1String("ST"))) {
        return kFirstStatusRegister + number;
    }
    // Inverse of opcItemName: P09.41 gives 9 × 256 + 41 + 1 = 2346.
    return group * 256 + number + 1;
}

} // namespace velmont
