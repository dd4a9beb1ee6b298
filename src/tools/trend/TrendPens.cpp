/*
 * Holds the ten pens the trend records in one fixed order and turns a row of raw monitor words
 * into ten values in that order. penTable, penValues and csvHeaders all follow that order, so a
 * value's index, its CSV header and its table row name the same pen. opcItemTable builds one item
 * row for each of nine fixed monitor entries under a device prefix.
 */
#include "tools/trend/TrendPens.h"

#include <array>

namespace velmont::trend {

namespace {

// Order fixes meaning: penValues returns its values and csvHeaders its headers in this same order,
// so index i is the same pen in all three.
constexpr std::array kPens{
    PenRow{"Output Frequency", "Output Frequency", "Output Frequency", "Hz", 0},
    PenRow{"Motor Speed", "Motor Speed", "Motor Speed", "RPM", 1},
    PenRow{"Output Hz X P8.01", "Output Hz X P8.01", "Output Hz X P8.01", "Hz x P8.01", 0},
    PenRow{"Output Current", "Output Current", "Output Current", "A", 0},
    PenRow{"Output Current (%)", "Motor Output Current", "Mtr Output Cur. (%)", "%", 0},
    PenRow{"Output Voltage", "Output Voltage", "Output Voltage", "V", 0},
    PenRow{"DC Bus Voltage", "DC Bus Voltage", "DC Bus Voltage", "V", 0},
    PenRow{"PID Setpoint", "PID Setpoint", "PID Setpoint", "process units", 0},
    PenRow{"PID Feedback", "PID Feedback", "PID Feedback", "process units", 0},
    PenRow{"Frequency Setpoint", "Frequency Setpoint", "Frequency Setpoint", "Hz", 0},
};

// The monitor entries behind the nine status items of the trend's OPC rows.
constexpr std::array kOpcItems{
    "ST00.02@WORD", "ST00.03@WORD", "ST00.04@WORD", "ST00.05@WORD", "ST00.06@WORD",
    "ST00.07@WORD", "ST00.11@WORD", "ST00.12@WORD", "ST00.13@WORD",
};

} // namespace

std::span<const PenRow> penTable() {
    return kPens;
}

QVector<double> penValues(const QVector<float>& m, double p801) {
    // QVector::value gives 0 for an index past the end, so a short row yields zeros rather than
    // failing.
    const auto at = [&m](int i) {
        return static_cast<double>(m.value(i));
    };
    // The raw words are in tenths except motor speed. Example: m[0] = 600 and p801 = 1.5 give 90
    // for the scaled pen and 60 for the frequency setpoint.
    return {
        at(1) / 10.0,        // output frequency
        at(5),               // motor speed
        at(0) * p801 / 10.0, // setpoint frequency scaled by P8.01
        at(2) / 10.0,        // output current
        at(9) / 10.0,        // output current in % of the motor's rating
        at(4) / 10.0,        // output voltage
        at(3) / 10.0,        // DC bus
        at(10) / 10.0,       // PID setpoint
        at(11) / 10.0,       // PID feedback
        at(0) / 10.0,        // frequency setpoint
    };
}

QStringList csvHeaders() {
    QStringList headers;
    for (const PenRow& pen : kPens) {
        // Example: "Output Frequency" with unit "Hz" gives "Output Frequency [Hz]".
        headers << QLatin1String(pen.name) + QStringLiteral(" [") + QLatin1String(pen.unit) +
                       QLatin1Char(']');
    }
    return headers;
}

// One row per entry of kOpcItems, nine in all, each address being the prefix followed by the
// entry: prefix "D1." gives "D1.ST00.02@WORD".
QList<OpcItemRow> opcItemTable(const QString& devicePrefix) {
    QList<OpcItemRow> rows;
    for (const char* item : kOpcItems) {
        rows.append({QStringLiteral("tag"), devicePrefix + QLatin1String(item), QStringLiteral("100"),
                     QStringLiteral("0.0")});
    }
    return rows;
}

} // namespace velmont::trend
