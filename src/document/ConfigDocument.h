#pragma once

#include "document/Slots.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

namespace velmont {

enum class CaptionColour { Grey, Black, Red };

// What the editor shows for one slot. Only slots that have an editor field carry one.
struct SlotField {
    // txtP: the value in display units, or a list's value code
    QString text;
    QString toolTip;
    bool textVisible = false;
    bool textEnabled = true;
    bool textTabStop = false;
    // cmbP: the drop-down list, for the slots that have one
    QStringList listLines;
    int listIndex = -1;
    QString listText; // the displayed text; for P0.00 and P0.02 it is the value itself
    bool listVisible = false;
    bool listEnabled = true;
    bool listTabStop = false;
    // lblP: the caption
    QString caption;
    CaptionColour captionColour = CaptionColour::Black;
    bool captionVisible = false;
    int tabIndex = -1;
};

enum class FocusTarget { Text, List };

// The one configuration the program holds: per slot what the editor fields would hold, the
// per-slot arrays filled from the catalogue, and the document variables.
class ConfigDocument : public QObject {
    Q_OBJECT
public:
    ConfigDocument();

    bool hasField(int slot) const { return slot >= 0 && slot < kSlotCount && slotHasField(slot); }
    bool hasList(int slot) const { return hasField(slot) && slotHasList(slot); }
    // The field of a slot; throws Failure 340 for a slot without a field.
    SlotField& field(int slot);
    const SlotField& field(int slot) const;

    // Setting an entry text marks the configuration changed, as the editor's change event does.
    void setText(int slot, const QString& text);
    QString text(int slot) const { return field(slot).text; }

    // Per-slot arrays.
    std::array<QVariant, kSlotCount> min{};
    std::array<QVariant, kSlotCount> max{};
    std::array<QVariant, kSlotCount> defaultValue{};
    std::array<float, kSlotCount> resolution{};
    std::array<bool, kSlotCount> dependent{};
    std::array<bool, kSlotCount> readOnly{};
    std::array<bool, kSlotCount> extra{};
    std::array<QVariant, kSlotCount> varLastChance{};
    std::array<bool, kSlotCount> textSlotUsed{};
    std::array<bool, kSlotCount> comboSlotUsed{};

    // Document variables; a single blank stands for "none".
    QString CurrentSeries = QStringLiteral(" ");
    QString CurrentModel = QStringLiteral(" ");
    QString CurrentRev = QStringLiteral(" ");
    QString ConfigPath = QStringLiteral(" ");
    QString ConfigFileName = QStringLiteral(" ");
    bool ConfigChanged = false;
    QString ConfigMode = QStringLiteral("0"); // 0 none, 1 detailed, 2 quick start, 3 schematic

    // The connected drive's type as the catalogue knows it.
    QString DetectedSeries;
    QString DetectedModel;
    QString DetectedRev;

    // The text the field held when it received the focus.
    QString varFocusValue;

    // Asks the editor to put the focus on a field (after a refused entry, for example).
    void requestFocus(int slot, FocusTarget target) { emit focusRequested(slot, target); }
    // Tells the views that the fields of many slots changed at once (a load or a clear).
    void announceReset() { emit reset(); }

signals:
    void textChanged(int slot);
    void focusRequested(int slot, velmont::FocusTarget target);
    void reset();

private:
    std::array<SlotField, kSlotCount> fields_{};
};

} // namespace velmont
