/*
 * Helpers shared by the upload and download transfers. They convert between raw register values
 * and text by a parameter's resolution, match list fields to their lines, classify how a route's
 * last transaction ended, and show the no-connection and comm-error prompts.
 */
#include "link/TransferSupport.h"

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Prompter.h"
#include "catalogue/Recordset.h"
#include "document/ConfigDocument.h"
#include "link/DriveRoute.h"
#include "rules/Numbers.h"

#include <cmath>
#include <limits>

namespace velmont {

namespace {

// The number of decimals d when the resolution is exactly 10^-d (every resolution the catalogue
// uses); nothing for any other step.
std::optional<int> decimalResolution(float resolution) {
    // The negated comparison also rejects NaN, not just zero and negatives.
    if (!(resolution > 0.0F)) {
        return std::nullopt;
    }
    const int decimals = decimalsOf(resolution);
    // A step such as 0.25 times any power of ten is never 1, so it takes the general float path.
    if (std::abs(static_cast<double>(resolution) * std::pow(10.0, decimals) - 1.0) > 1e-5) {
        return std::nullopt;
    }
    return decimals;
}

bool fitsRegister(double value) {
    // The range is that of a signed 16-bit register: -32768..32767.
    return value >= std::numeric_limits<qint16>::min() && value <= std::numeric_limits<qint16>::max();
}

} // namespace

int scaleOf(float resolution) {
    if (!(resolution > 0.0F)) {
        return 1;
    }
    // Example: 0.1 gives 10, and 0.3 gives lround(3.33) = 3. A resolution above 2 rounds to 0 and
    // is held at 1.
    return static_cast<int>(std::max(1L, std::lround(1.0 / static_cast<double>(resolution))));
}

QString registerText(int raw, float resolution) {
    const std::optional<int> decimals = decimalResolution(resolution);
    if (!decimals) {
        return shortestText(resolution * static_cast<float>(raw));
    }
    // The value is widened to long long before abs, so the most negative int cannot overflow. The
    // sign is put back at the end.
    QString digits = QString::number(std::abs(static_cast<long long>(raw)));
    const auto places = static_cast<qsizetype>(*decimals);
    if (digits.size() <= places) {
        digits.prepend(QString(places + 1 - digits.size(), QLatin1Char('0')));
    }
    // Example: raw -5 with 2 decimals pads "5" to "005", giving whole "0" and fraction "05", so
    // the text is "-0.05". Raw 120 with 1 decimal gives "12", because the fraction "0" is chopped.
    QString whole = digits.left(digits.size() - places);
    QString fraction = digits.right(places);
    while (fraction.endsWith(QLatin1Char('0'))) {
        fraction.chop(1);
    }
    QString text = fraction.isEmpty() ? whole : whole + QLatin1Char('.') + fraction;
    if (raw < 0) {
        text.prepend(QLatin1Char('-'));
    }
    return text;
}

QString uploadedText(int slot, int raw, float resolution) {
    if (slot == 939) {
        // This slot is always shown with exactly two fixed decimals, taken from the leading number
        // of its register text.
        return QString::number(leadingNumber(registerText(raw, resolution)), 'f', 2);
    }
    return registerText(raw, resolution);
}

std::optional<int> downloadRegisterValue(const QString& text, float resolution) {
    if (!isNumericText(text)) {
        return std::nullopt;
    }
    double value = 0.0;
    if (const std::optional<int> decimals = decimalResolution(resolution)) {
        // Rounded on the digits as written, so that a half is a half (0.35 is not 0.34999...).
        const QString rounded = roundHalfEven(text, *decimals);
        // An empty result from roundHalfEven means the text could not be rounded, so no value is
        // given.
        if (rounded.isEmpty()) {
            return std::nullopt;
        }
        // Example: "0.35" at one decimal rounds to "0.4", and round(0.4*10) gives 4. The outer
        // round removes float error from the multiplication.
        value = std::round(rounded.toDouble() * std::pow(10.0, *decimals));
    } else {
        // Under the default rounding mode, nearbyint sends ties to even. Example: 0.25 at scale 2
        // gives 0.5, which becomes 0.
        value = std::nearbyint(leadingNumber(text) * scaleOf(resolution)); // ties go to even
    }
    // A result outside the register range yields nothing. Example: 3276.8 at resolution 0.1
    // becomes 32768.
    if (!std::isfinite(value) || !fitsRegister(value)) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

void showListValue(ConfigDocument& doc, int slot) {
    SlotField& f = doc.field(slot);
    if (slot == 0 || slot == 2) {
        f.listText = f.text;
        // These two slots keep their text as list text; listIndex is -1 when no line matches it.
        f.listIndex = static_cast<int>(f.listLines.indexOf(f.text));
        return;
    }
    const double n = leadingNumber(f.text);
    // Only whole numbers within the qint16 range are looked up. Anything else goes straight to the
    // Failure.
    const bool whole = n == std::floor(n) && std::abs(n) <= std::numeric_limits<qint16>::max();
    const int line = whole ? listLineOf(slot, static_cast<int>(n), f.listLines.size()) : -1;
    if (line < 0) {
        throw Failure(err::InvalidProperty, QStringLiteral("Invalid property value: ") + displayCode(slot) +
                                                QStringLiteral(" holds ") + f.text.trimmed() +
                                                QStringLiteral(", which is not one of its choices"));
    }
    f.listIndex = line;
    f.listText = f.listLines[line];
    // After the line is matched, the field's text becomes the first two characters of that line.
    doc.setText(slot, f.listText.left(2));
}

QList<int> addressesOf(Recordset& rows) {
    QList<int> addresses;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        addresses.append(rows.value(QStringLiteral("Address")).toInt());
    }
    // The recordset is rewound so the caller can walk the rows again from the start.
    rows.moveFirst();
    return addresses;
}

bool lineFailed(const DriveRoute& route) {
    const int status = route.status();
    // A route still busy, closed, timed out, or with a read or write failure counts as a lost
    // line. A drive's refusal (any other nonzero status) does not, though transactionFailed counts
    // it.
    return route.busy() || !route.isOpen() || status == DriveRoute::StatusTimeOut ||
           status == DriveRoute::StatusReadFailure || status == DriveRoute::StatusWriteFailure;
}

bool transactionFailed(const DriveRoute& route) {
    return route.busy() || !route.isOpen() || route.status() != 0;
}

void offerToConnect(AppContext& ctx, const std::function<void()>& showAutoDetect) {
    const PromptAnswer answer =
        ctx.prompter.ask({QStringLiteral("No Connection Present"),
                          QStringLiteral("You don't appear to be connected to a drive.") + kLineBreak +
                              QStringLiteral("Would you like to connect now?"),
                          PromptIcon::Critical, PromptButtons::YesNo, PromptAnswer::Yes});
    // The hook may be empty; it is only called when set and the answer is Yes.
    if (answer == PromptAnswer::Yes && showAutoDetect) {
        showAutoDetect();
    }
}

void tellCommError(AppContext& ctx, const QString& caption) {
    StatusList& list = ctx.statusList;
    list.append(QStringLiteral("Operation aborted due to comm error ") + ctx.clock.stamp() +
                QStringLiteral("."));
    // The status text, bar and caption are reset before the modal prompt, so the window shows the
    // aborted state while the prompt is open.
    list.setStatusText(QStringLiteral(" "));
    list.setBarVisible(false);
    list.setCaption(caption);
    ctx.prompter.ask({QStringLiteral("Error"),
                      QStringLiteral("A communication problem has been encountered.") + kLineBreak +
                          QStringLiteral("Please correct the problem and restart the operation."),
                      PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
}

} // namespace velmont
