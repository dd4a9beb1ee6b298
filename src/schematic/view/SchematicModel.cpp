/*
 * Reads from a ConfigDocument the texts, series digit and wiring mode that the schematic pages
 * show, and holds the fixed tables behind their hot spots and symbol toolboxes. Slots are
 * addressed by parameter number: slot 301 is P3.01, and slots 0 to 4 are P0.00 to P0.04. The
 * hot-spot tables are looked up by enum value. The guided tour steps through the same enums and
 * skips the inert analog output and PID spots of a VQ1 drive. The brake resistor and encoder card
 * symbols step through their codes in fixed cycles.
 */
#include "schematic/view/SchematicModel.h"

#include "document/ConfigDocument.h"

namespace velmont::schematic {

namespace {

// A list's displayed text; the entry's value for a slot without a list; empty for a slot the
// configuration does not have.
QString displayed(const ConfigDocument& doc, int slot) {
    if (!doc.hasField(slot)) {
        return {};
    }
    return doc.hasList(slot) ? doc.field(slot).listText : doc.field(slot).text;
}

// Unlike displayed(), this is the entry's own text even when the slot has a list; listValue and
// the curve values rely on that.
QString value(const ConfigDocument& doc, int slot) {
    return doc.hasField(slot) ? doc.field(slot).text : QString();
}

// A list value as its number: "3", "03" and " 3" are all 3; -1 for anything else.
int listValue(const ConfigDocument& doc, int slot) {
    bool ok = false;
    // An empty or missing slot fails toInt and gives -1, so a configuration without P2.00 never
    // fills the curve lists.
    const int number = value(doc, slot).trimmed().toInt(&ok);
    return ok ? number : -1;
}

// hotSpotEntry indexes this table by HotSpot value, so the rows must stay in the enum's order. The
// columns are spot, tool tip, handler name, group tab and sub-tab. Load has no tool tip. Only
// Ramps (group 1, sub-tab 0) and DigitalOutputs (group 3, sub-tab 1) name a sub-tab.
constexpr std::array<HotSpotEntry, kHotSpotCount> kHotSpots{{
    {HotSpot::Motor, "Click To Set Motor Settings", "lblSchematic_Click", 0, -1},
    {HotSpot::Load, "", "imgLoad_Click", 2, -1},
    {HotSpot::Ramps, "Click To Set Ramp Settings", "lblSchematic_Click", 1, 0},
    {HotSpot::DigitalInputs, "Click To Set Digital Input Settings", "lblSchematic_Click", 3, -1},
    {HotSpot::DigitalOutputs, "Click To Set Digital Output Settings", "lblSchematic_Click", 3, 1},
    {HotSpot::AnalogInput, "Click To Set Analog Input Settings", "lblSchematic_Click", 4, -1},
    {HotSpot::AnalogOutput, "Click To Set Analog Output Settings", "lblSchematic_Click", 4, -1},
    {HotSpot::Pid, "Click To Set PID Settings", "lblSchematic_Click", 7, -1},
    {HotSpot::Protection, "Click To Set Protection Settings", "lblSchematic_Click", 6, -1},
}};

} // namespace

SchematicLabels schematicLabels(const ConfigDocument& doc) {
    SchematicLabels labels;
    labels.di12 = displayed(doc, 301);
    for (int i = 0; i < 4; ++i) {
        labels.di[static_cast<size_t>(i)] = displayed(doc, 302 + i);
    }
    labels.do1 = displayed(doc, 311);
    labels.do2 = displayed(doc, 312);
    labels.ai = displayed(doc, 400);
    labels.ao = displayed(doc, 411);
    // mid(3) drops the list index and colon, so "01: VQ12S0P2" becomes " VQ12S0P2", which
    // trimmed() turns into "VQ12S0P2".
    labels.model = displayed(doc, 942).mid(3).trimmed();
    labels.coms = {displayed(doc, 901), displayed(doc, 902)};
    labels.load = QStringLiteral("P2.00-") + displayed(doc, 200);
    // Only value 3 fills the two curve lists; any other value, or a missing P2.00, leaves both
    // empty.
    if (listValue(doc, 200) == 3) {
        for (int slot = 202; slot <= 207; ++slot) {
            // slot - 200 runs from 2 to 7, so the six captions are "P2.02-" to "P2.07-", each
            // paired with the value at the same index.
            labels.curveCaptions << QStringLiteral("P2.0%1-").arg(slot - 200);
            const QString v = value(doc, slot);
            labels.curveValues << (v.isEmpty() ? QStringLiteral("N/A") : v);
        }
    }
    for (int i = 0; i < 5; ++i) {
        labels.motor[static_cast<size_t>(i)] = value(doc, i);
    }
    return labels;
}

QChar seriesDigit(const ConfigDocument& doc) {
    const QString line = doc.hasList(942) ? doc.field(942).listText : QString();
    // Index 6 is the seventh character; in "01: VQ12S0P2" that is the '1' after "VQ". A text of
    // six characters or fewer, or a slot without a list, gives a null QChar. isVq1 rejects it and
    // highlightersShown returns nothing for it.
    return line.size() > 6 ? line.at(6) : QChar();
}

bool threeWireInputs(const ConfigDocument& doc) {
    // This compares the raw text rather than using listValue, so only exactly "2" or "02" selects
    // three-wire inputs; " 2" does not.
    const QString v = value(doc, 301);
    return v == QLatin1String("2") || v == QLatin1String("02");
}

const HotSpotEntry& hotSpotEntry(HotSpot spot) {
    return kHotSpots.at(static_cast<size_t>(spot));
}

bool hotSpotInert(HotSpot spot, QChar digit) {
    return isVq1(digit) && (spot == HotSpot::AnalogOutput || spot == HotSpot::Pid);
}

// Pointer numbers equal the enum values. For example, Ramps (2) leads to 3. On a VQ1 drive,
// AnalogInput (5) jumps to Protection (8), passing the inert AnalogOutput and Pid. Protection ends
// the tour.
int nextPointer(HotSpot spot, QChar digit) {
    if (spot == HotSpot::Protection) {
        return -1;
    }
    if (spot == HotSpot::AnalogInput && isVq1(digit)) {
        return static_cast<int>(HotSpot::Protection);
    }
    return static_cast<int>(spot) + 1;
}

QVector<int> highlightersShown(QChar digit) {
    QVector<int> shown;
    if (digit != QLatin1Char('1') && digit != QLatin1Char('2')) {
        return shown;
    }
    for (int i = 0; i < kHighlighterCount; ++i) {
        // VQ1 leaves out 4, 5 and 8, which gives 0 to 3, 6, 7 and 9 to 11. VQ2 leaves out only 11,
        // which gives 0 to 10. The list stays in ascending order.
        const bool left = isVq1(digit) ? (i == 4 || i == 5 || i == 8) : i == 11;
        if (!left) {
            shown << i;
        }
    }
    return shown;
}

QVector<SymbolChoice> inputDeviceChoices() {
    return {{QLatin1Char('0'), QStringLiteral("N.O. Toggle / Switch")},
            {QLatin1Char('3'), QStringLiteral("N.C. Toggle / Switch")},
            {QLatin1Char('4'), QStringLiteral("None")}};
}

QVector<SymbolChoice> protectionChoices() {
    return {{QLatin1Char('0'), QStringLiteral("3 Phase Circuit Breaker")},
            {QLatin1Char('1'), QStringLiteral("Disconnect")},
            {QLatin1Char('2'), QStringLiteral("Fused Disconnect")}};
}

QVector<SymbolChoice> reactorChoices() {
    // Each reactor named for what it is; a reactor's choice called a circuit breaker would
    // mislead the technician.
    return {{QLatin1Char('0'), QStringLiteral("3 Phase Line Reactor")},
            {QLatin1Char('1'), QStringLiteral("3 Phase Line Reactor, Enclosed")}};
}

Vq3Labels vq3Labels(const ConfigDocument& doc) {
    Vq3Labels labels;
    labels.di12 = displayed(doc, 301);
    for (int i = 0; i < 9; ++i) {
        labels.di[static_cast<size_t>(i)] = displayed(doc, 302 + i);
    }
    for (int i = 0; i < 4; ++i) {
        labels.outputs[static_cast<size_t>(i)] = displayed(doc, 311 + i);
    }
    labels.ai = displayed(doc, 400);
    labels.ao = displayed(doc, 411);
    labels.model = displayed(doc, 942).mid(3).trimmed();
    labels.coms = {displayed(doc, 901), displayed(doc, 902)};
    for (int i = 0; i < 5; ++i) {
        labels.motor[static_cast<size_t>(i)] = value(doc, i);
    }
    return labels;
}

namespace {

// vq3HotSpotEntry indexes this table by Vq3HotSpot value, so the rows keep the enum's order. The
// columns are page, pointer on that page, tool tip, group tab, sub-tab and marksChanged. The
// page-2 pointers 0 to 2 and the page-1 pointers 2 to 8 match kVq3FirstPointer and
// kVq3LastPointer. Only Load and EncoderParameters count a click as a change.
constexpr std::array<Vq3HotSpotEntry, kVq3HotSpotCount> kVq3HotSpots{{
    {Vq3HotSpot::Motor, 2, 0, "Click To Set Motor Settings", 0, -1, false},
    {Vq3HotSpot::Load, 2, 1, "Click To Open Volts/Hertz Settings", 2, -1, true},
    {Vq3HotSpot::EncoderParameters, 2, 2, "Click To Set Encoder Feedback Settings", 10, -1, true},
    {Vq3HotSpot::Ramps, 1, 2, "Click To Set Ramp Settings", 1, 0, false},
    {Vq3HotSpot::DigitalInputs, 1, 3, "Click To Set Digital Input Settings", 3, -1, false},
    {Vq3HotSpot::DigitalOutputs, 1, 4, "Click To Set Digital Output Settings", 3, 1, false},
    {Vq3HotSpot::AnalogInput, 1, 5, "Click To Set Analog Input Settings", 4, -1, false},
    {Vq3HotSpot::AnalogOutput, 1, 6, "Click To Set Analog Output Settings", 4, -1, false},
    {Vq3HotSpot::Pid, 1, 7, "Click To Set PID Settings", 7, -1, false},
    {Vq3HotSpot::Protection, 1, 8, "Click To Set Protection Settings", 6, -1, false},
}};

} // namespace

const Vq3HotSpotEntry& vq3HotSpotEntry(Vq3HotSpot spot) {
    return kVq3HotSpots.at(static_cast<size_t>(spot));
}

bool vq3HotSpotInert(Vq3HotSpot spot, QChar digit) {
    return isVq1(digit) && (spot == Vq3HotSpot::AnalogOutput || spot == Vq3HotSpot::Pid);
}

// After EncoderParameters (2) the tour moves to Ramps (3), crossing from page 2 to page 1. A VQ1
// digit skips from AnalogInput straight to Protection, where the tour ends.
std::optional<Vq3HotSpot> vq3NextHotSpot(Vq3HotSpot spot, QChar digit) {
    if (spot == Vq3HotSpot::Protection) {
        return std::nullopt;
    }
    if (spot == Vq3HotSpot::AnalogInput && isVq1(digit)) {
        return Vq3HotSpot::Protection;
    }
    return static_cast<Vq3HotSpot>(static_cast<int>(spot) + 1);
}

QChar nextBrakeResistorCode(QChar code) {
    switch (code.toLatin1()) {
    case '1':
        return QLatin1Char('2');
    case '2':
        return QLatin1Char('3');
    case '3':
        return QLatin1Char('0');
    // Any other character, including '0' and a null QChar, restarts the cycle at '1'.
    default:
        return QLatin1Char('1');
    }
}

QChar nextFeedbackCode(QChar code) {
    switch (code.toLatin1()) {
    case '1':
        return QLatin1Char('2');
    case '2':
        return QLatin1Char('0');
    // '0' and any unknown code both lead to '1', which closes the cycle 1, 2, 0.
    default:
        return QLatin1Char('1');
    }
}

} // namespace velmont::schematic
