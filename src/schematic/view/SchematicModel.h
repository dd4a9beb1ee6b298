#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <optional>

namespace velmont {

class ConfigDocument;

namespace schematic {

// The texts the wiring schematic takes from the configuration, each from the editor's field of
// one parameter: a list's displayed text, or the entry's value.
struct SchematicLabels {
    QString di12;                // P3.01, written across DI1 and DI2
    std::array<QString, 4> di;   // P3.02 to P3.05, beside DI3 to DI6
    QString do1;                 // P3.11
    QString do2;                 // P3.12
    QString ai;                  // P4.00
    QString ao;                  // P4.11
    QString model;               // P9.42 from its fourth character on
    std::array<QString, 2> coms; // P9.01, P9.02
    QString load;                // "P2.00-" and P2.00's displayed text
    // The custom volts/hertz curve, only while P2.00's value is 3: "P2.02-" to "P2.07-" and the
    // values ("N/A" for an empty one). Empty lists otherwise.
    QStringList curveCaptions;
    QStringList curveValues;
    std::array<QString, 5> motor; // P0.00 to P0.04
};

SchematicLabels schematicLabels(const ConfigDocument& doc);

// The series digit: the seventh character of P9.42's displayed text ("01: VQ12S0P2 ..."); a null
// character when there is none. '1' marks a VQ1 drive.
QChar seriesDigit(const ConfigDocument& doc);
inline bool isVq1(QChar digit) {
    return digit == QLatin1Char('1');
}

// DI1 to DI3 are drawn as a three-wire circuit (a fixed stop button instead of DI3's device) when
// P3.01's value is 2.
bool threeWireInputs(const ConfigDocument& doc);

// The hot spots, in the order of the guided tour; a hot spot's pointer has the same number.
enum class HotSpot {
    Motor,
    Load,
    Ramps,
    DigitalInputs,
    DigitalOutputs,
    AnalogInput,
    AnalogOutput,
    Pid,
    Protection
};
inline constexpr int kHotSpotCount = 9;

struct HotSpotEntry {
    HotSpot spot;
    const char* toolTip; // empty: the hot spot shows none
    const char* handler; // the name its failures are reported under
    int group;           // the editor's group tab
    int subTab;          // the sub-tab of that group, or -1
};

const HotSpotEntry& hotSpotEntry(HotSpot spot);
// A VQ1 drive has no analog output and no PID: those hot spots do nothing.
bool hotSpotInert(HotSpot spot, QChar digit);
// The pointer the guided tour shows after this hot spot, or -1 when the tour ends there. VQ1
// skips from the analog input to protection.
int nextPointer(HotSpot spot, QChar digit);

// The hot-spot highlighters: 0 motor, 1 load, 2 ramps, 3 digital inputs, 4 analog output, 5 PID,
// 6 digital outputs, 7 analog input, 8 brake resistor, 9 protection, 10 circuit protection and
// line reactor, 11 input devices.
inline constexpr int kHighlighterCount = 12;
// Which highlighters "Show HotSpots" shows for a series digit: VQ1 all but 4, 5 and 8; VQ2 all
// but 11; none for another digit.
QVector<int> highlightersShown(QChar digit);

// The symbol choices a toolbox offers: the code and its name (the tool tip).
struct SymbolChoice {
    QChar code;
    QString name;
};
QVector<SymbolChoice> inputDeviceChoices();
QVector<SymbolChoice> protectionChoices();
QVector<SymbolChoice> reactorChoices();

// ---- The two VQ3 pages: page 1 control wiring, page 2 power wiring ----------------------------

// The VQ3 texts of page 1, as SchematicLabels but for eleven inputs and four outputs.
struct Vq3Labels {
    QString di12;                   // P3.01, written across DI1 and DI2
    std::array<QString, 9> di;      // P3.02 to P3.10, beside DI3 to DI11
    std::array<QString, 4> outputs; // P3.11 to P3.14: R1, DO1, DO2, DO3
    QString ai;                     // P4.00
    QString ao;                     // P4.11
    QString model;                  // P9.42 from its fourth character on (both pages)
    std::array<QString, 2> coms;    // P9.01, P9.02
    std::array<QString, 5> motor;   // P0.00 to P0.04
};
Vq3Labels vq3Labels(const ConfigDocument& doc);

// The VQ3 hot spots in the order of the guided tour: three on page 2, then seven on page 1.
enum class Vq3HotSpot {
    Motor,
    Load,
    EncoderParameters,
    Ramps,
    DigitalInputs,
    DigitalOutputs,
    AnalogInput,
    AnalogOutput,
    Pid,
    Protection
};
inline constexpr int kVq3HotSpotCount = 10;

struct Vq3HotSpotEntry {
    Vq3HotSpot spot;
    int page;    // 1 or 2
    int pointer; // the hot spot's pointer on its page
    const char* toolTip;
    int group;         // the editor's group tab
    int subTab;        // the sub-tab of that group, or -1
    bool marksChanged; // the click counts as a change of the configuration
};
const Vq3HotSpotEntry& vq3HotSpotEntry(Vq3HotSpot spot);
// A VQ1 model digit leaves the analog output and PID hot spots inert, as on the one-page view.
bool vq3HotSpotInert(Vq3HotSpot spot, QChar digit);
// The hot spot the guided tour points at after this one; none when the tour ends there.
std::optional<Vq3HotSpot> vq3NextHotSpot(Vq3HotSpot spot, QChar digit);
// Pointers and highlighters of each page: page 1 pointers 2 to 8 and highlighters 0 to 8, page 2
// pointers 0 to 2 and highlighters 0 to 5.
inline constexpr int kVq3FirstPointer[3] = {0, 2, 0};
inline constexpr int kVq3LastPointer[3] = {0, 8, 2};
inline constexpr int kVq3HighlighterCount[3] = {0, 9, 6};

// The brake resistor's four drawings in click order, and the encoder card's three.
QChar nextBrakeResistorCode(QChar code); // 1 -> 2 -> 3 -> 0 -> 1
QChar nextFeedbackCode(QChar code);      // 1 -> 2 -> 0 -> 1

} // namespace schematic
} // namespace velmont
