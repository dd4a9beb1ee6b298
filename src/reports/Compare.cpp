/*
 * Compares the open configuration slot by slot with its model's defaults and lists each difference
 * in the status list. Compare runs a fixed sequence: it raises the list, switches to the comparing
 * caption and bar, and writes a start line. It then checks every slot with differenceFromDefault,
 * writes a complete line and restores the display. A Failure during the walk is reported through
 * the error handler, and the display is restored all the same.
 */
#include "reports/Compare.h"

#include "app/AppContext.h"
#include "app/BusyScope.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "document/ConfigDocument.h"
#include "document/Slots.h"
#include "files/ConfigFile.h"
#include "rules/Numbers.h"
#include "tools/StatusList.h"

namespace velmont {

namespace {

const QString kComparingCaption = QStringLiteral("  Status List - Comparing Configuration With Defaults");
const QString kComparingStatus = QStringLiteral("Comparing Configuration With Defaults");

// Shared by the success and failure paths, so the list never stays captioned as comparing with its
// bar showing.
void endProgressDisplay(StatusList& list) {
    list.setCaption(StatusList::defaultCaption());
    list.setStatusText(QStringLiteral(" "));
    list.setBarVisible(false);
}

} // namespace

QString defaultEntryText(const QVariant& value) {
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        return shortestNumber(value.toDouble());
    }
    return value.toString();
}

// Each check ends the slot with no line: a slot without an editor field, one that the loaded model
// fills with neither a text nor a combo entry, or one with a null default.
std::optional<QString> differenceFromDefault(const ConfigDocument& doc, int slot) {
    if (!doc.hasField(slot)) {
        return std::nullopt;
    }
    const auto i = static_cast<size_t>(slot);
    // A model loaded after another keeps the earlier model's defaults in the slots it does not
    // use; only the slots the loaded model fills are its own.
    if (!doc.textSlotUsed.at(i) && !doc.comboSlotUsed.at(i)) {
        return std::nullopt;
    }
    const QVariant& def = doc.defaultValue.at(i);
    if (def.isNull()) {
        return std::nullopt;
    }
    const QString entry = doc.text(slot);
    const QString stated = defaultEntryText(def);
    // Only the leading numbers of the two texts are compared, so the entry's formatting against
    // the default's shortest form is not counted as a difference.
    if (leadingNumber(entry) == leadingNumber(stated)) {
        return std::nullopt;
    }
    return displayCode(slot) + QStringLiteral(" - Value different from default. Value = ") + entry +
           QStringLiteral(" Default = ") + stated;
}

void Compare(AppContext& ctx) {
    StatusList& list = ctx.statusList;
    try {
        list.bringToFront();
        list.setCaption(kComparingCaption);
        list.setStatusText(kComparingStatus);
        list.setBarVisible(true);
        list.append(QStringLiteral("Compare started ") + ctx.clock.stamp() + QStringLiteral("."));
        for (int slot = 0; slot < kSlotCount; ++slot) {
            // The bar moves to the slot index before the pause, so it shows the slot being
            // checked.
            list.setProgress(slot);
            ctx.pacer.pause(kComparePacing);
            if (const std::optional<QString> line = differenceFromDefault(ctx.document, slot)) {
                list.append(*line);
            }
        }
        list.append(QStringLiteral("Compare complete ") + ctx.clock.stamp() + QStringLiteral("."));
        endProgressDisplay(list);
        list.bringToFront();
    } catch (const Failure& failure) {
        // The walk stops at the failing slot; exception types other than Failure are not caught
        // here.
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("basFunctions, Compare()"));
        endProgressDisplay(list);
    }
}

void mnuCompare_Click(AppContext& ctx) {
    try {
        const BusyScope busy(ctx.errors.shell(), BusyScope::Pointer | BusyScope::Frame);
        Compare(ctx);
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmMain, mnuCompare_Click"));
    }
}

} // namespace velmont
