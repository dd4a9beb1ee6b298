#include "tools/pid/PidModel.h"

#include "link/OpcItemName.h"
#include "rules/Numbers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmont::pid {

namespace {

constexpr std::array<Gain, kGainCount> kGains = {{
    {0x0715, 720, 10.0, 2},
    {0x0716, 721, 100.0, 3},
    {0x0717, 722, 100.0, 4},
}};

constexpr int kRegisterMaximum = 32767;

int clamp16(double value) {
    // The cast truncates toward zero, so callers round first.
    return static_cast<int>(std::clamp(value, -32768.0, 32767.0));
}

GainCheck refusedLow() {
    GainCheck check;
    check.verdict = GainVerdict::TooLow;
    check.title = QStringLiteral("Value Too Low!");
    check.text = QStringLiteral("Value must be 0 or greater.");
    return check;
}

} // namespace

const Gain& gain(int index) {
    // An out-of-range index picks the nearest gain: -1 gives P, 5 gives D.
    return kGains.at(static_cast<std::size_t>(std::clamp(index, 0, kGainCount - 1)));
}

double registerLimit(int index) {
    return kRegisterMaximum / gain(index).scale;
}

GainCheck checkGain(int index, const QString& text, std::optional<double> highLimit) {
    if (!isNumericText(text)) {
        return refusedLow();
    }
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // NaN, infinity and negatives are refused as too low, keeping the parsed value.
    if (!ok || !std::isfinite(v) || v < 0.0) {
        GainCheck check = refusedLow();
        check.value = v;
        return check;
    }
    // The register holds no more than its 16 bits, whatever the catalogue says.
    const double limit = std::min(highLimit.value_or(registerLimit(index)), registerLimit(index));
    GainCheck check;
    check.value = v;
    if (v > limit) {
        check.verdict = GainVerdict::TooHigh;
        check.title = QStringLiteral("Value Too High!");
        check.text = QStringLiteral("Value entered is greater than the parameter's high range of ") +
                     shortestText(static_cast<float>(limit)) + QStringLiteral(".");
        return check;
    }
    check.verdict = GainVerdict::Accepted;
    check.raw = clamp16(std::round(v * gain(index).scale));
    return check;
}

QString gainText(int index, double raw) {
    return shortestText(static_cast<float>(raw / gain(index).scale));
}

int setpointRegister(double position) {
    // A knob at 12.35 gives 123.5, rounded to 124.
    return clamp16(std::round(position * 10.0));
}

double displayed(double raw) {
    return raw / 10.0;
}

bool pidModeReady(double pidMode, double pidSource) {
    // An exact comparison, so any source other than 1.0 fails.
    return pidMode > 0.0 && pidSource == 1.0;
}

QList<OpcItemRow> opcItemTable(const QString& devicePrefix) {
    const struct {
        int reg;
        const char* rate;
    } rows[] = {
        {0x0701, "250"}, {0x0702, "250"}, {0x0703, "250"}, {0x070B, "100"},
        {0x0715, "100"}, {0x0716, "100"}, {0x0717, "100"}, {0x210E, "100"},
    };
    QList<OpcItemRow> table;
    for (const auto& row : rows) {
        table.append({QStringLiteral("tag"), devicePrefix + opcItemName(row.reg), QLatin1String(row.rate),
                      QStringLiteral("0.0")});
    }
    return table;
}

} // namespace velmont::pid
