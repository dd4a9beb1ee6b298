/*
 * Parses and rounds parameter texts while keeping the decimal digits as typed, not as binary
 * floating point. One compiled pattern, with groups for sign, integer digits, fraction digits and
 * exponent, serves both the numeric check and the rounding, so a text is rounded exactly when it
 * passes isNumericText. leadingNumber uses a looser pattern that is anchored only at the start.
 * shortestText gives the text of a float that validation compares with defaults.
 */
#include "rules/Numbers.h"

#include <QRegularExpression>
#include <array>
#include <charconv>

namespace velmont {

namespace {

const QRegularExpression& numericPattern() {
    // Both digit groups may be empty, so "", "." and "+" match; callers therefore also require a
    // digit in group 2 or 3.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d+))?\\s*$"));
    return pattern;
}

} // namespace

bool isNumericText(const QString& text) {
    const QRegularExpressionMatch m = numericPattern().match(text);
    return m.hasMatch() && (m.capturedLength(2) > 0 || m.capturedLength(3) > 0);
}

double leadingNumber(const QString& text) {
    static const QRegularExpression leading(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch m = leading.match(text);
    // Only the matched prefix is converted: "  -3.5e2V" gives -350.
    return m.hasMatch() ? m.captured(0).trimmed().toDouble() : 0.0;
}

int decimalsOf(float resolution) {
    // Six fixed places with trailing zeros cut: 0.01f prints 0.010000, which trims to 0.01 and
    // gives 2; 1 leaves "1." and gives 0.
    QString written = QString::number(static_cast<double>(resolution), 'f', 6);
    while (written.endsWith(QLatin1Char('0'))) {
        written.chop(1);
    }
    const qsizetype point = written.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : static_cast<int>(written.size() - point - 1);
}

QString roundHalfEven(const QString& numericText, int decimals) {
    const QRegularExpressionMatch m = numericPattern().match(numericText);
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0)) {
        return QString();
    }
    const bool negative = m.captured(1) == QLatin1String("-");
    // value = digits * 10^-scale
    QString digits = m.captured(2) + m.captured(3);
    long long scale = m.capturedLength(3);
    if (m.capturedLength(4) > 0) {
        bool ok = false;
        const long long exponent = m.captured(4).toLongLong(&ok);
        // Bounding the exponent bounds the zero padding that follows.
        if (!ok || exponent > 400 || exponent < -400) {
            return QString();
        }
        scale -= exponent;
    }
    if (scale < 0) {
        digits += QString(static_cast<qsizetype>(-scale), QLatin1Char('0'));
        scale = 0;
    }
    // Example: "12.345e1" to 1 decimal gives digits 12345 and scale 2, so one digit is dropped.
    // The rest, "5", is an exact half, and the kept digits end in an even 4, so there is no
    // round-up and the result is 123.4.
    if (scale > decimals) {
        const auto drop = static_cast<qsizetype>(scale - decimals);
        // Pads so that at least one digit is kept: ".05" to 0 decimals becomes 005, with kept 0
        // and rest 05, and gives 0.
        if (digits.size() < drop + 1) {
            digits = QString(drop + 1 - digits.size(), QLatin1Char('0')) + digits;
        }
        QString kept = digits.left(digits.size() - drop);
        const QString rest = digits.right(drop);
        const QChar first = rest.at(0);
        const bool restBeyondFirstZero =
            std::any_of(rest.begin() + 1, rest.end(), [](QChar c) { return c != QLatin1Char('0'); });
        bool up = first > QLatin1Char('5') || (first == QLatin1Char('5') && restBeyondFirstZero);
        if (first == QLatin1Char('5') && !restBeyondFirstZero) {
            up = (kept.at(kept.size() - 1).digitValue() % 2) == 1;
        }
        if (up) {
            qsizetype i = kept.size() - 1;
            // Carries through nines: "9.96" to 1 decimal has kept 99, which rounds up to 100 and
            // is written as 10.
            while (i >= 0 && kept.at(i) == QLatin1Char('9')) {
                kept[i] = QLatin1Char('0');
                --i;
            }
            if (i < 0) {
                kept.prepend(QLatin1Char('1'));
            } else {
                kept[i] = QChar(kept.at(i).unicode() + 1);
            }
        }
        digits = kept;
        scale = decimals;
    }
    // Format digits with `scale` decimals, then drop trailing zeros and leading zeros.
    const auto places = static_cast<qsizetype>(scale);
    if (digits.size() <= places) {
        digits = QString(places - digits.size() + 1, QLatin1Char('0')) + digits;
    }
    QString whole = digits.left(digits.size() - places);
    QString fraction = digits.right(places);
    while (fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0'))) {
        whole.remove(0, 1);
    }
    QString result = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    // A value that rounds to zero loses its sign, so "-0.01" to 1 decimal gives "0".
    if (negative && result != QLatin1String("0")) {
        result.prepend(QLatin1Char('-'));
    }
    return result;
}

QString shortestText(float value) {
    std::array<char, 64> buffer{};
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // float. The text is not null-terminated, so the length comes from result.ptr.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), result.ptr - buffer.data());
}

} // namespace velmont
