#pragma once

#include <QString>
#include <optional>

namespace velmont {

// Two different questions about a parameter's text:
//  - is it a number the user may commit (isNumericText)?
//  - what value does a rule read from it (leadingNumber)?

// True for an optional sign, digits with at most one decimal point, an optional exponent,
// with blanks around; at least one digit. Nothing locale-dependent (no group separators).
bool isNumericText(const QString& text);

// The number at the start of the text, 0 when there is none ("12.5 Hz" is 12.5, "Hz" is 0).
double leadingNumber(const QString& text);

// Decimal places of a resolution written out: 1 gives 0, 0.1 gives 1, 0.01 gives 2.
int decimalsOf(float resolution);

// The shortest decimal text of a numeric text rounded to the given decimal places, halves
// going to the even digit, computed on the decimal digits as typed (12.34 -> 12.3,
// 2.5 -> 2, 5.50 -> 5.5, 6.5 -> 6, 7.5 -> 8). Empty when the text is not numeric.
QString roundHalfEven(const QString& numericText, int decimals);

// The shortest decimal text that reads back as the same single-precision value (0.1f -> "0.1").
QString shortestText(float value);

} // namespace velmont
