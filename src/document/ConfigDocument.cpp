/*
 * Gives checked access to the per-slot editor fields and records entry edits. Field lookups throw
 * a Failure for a slot without a field, and setText marks the configuration changed and emits
 * textChanged.
 */
#include "document/ConfigDocument.h"

#include "app/Failure.h"

namespace velmont {

ConfigDocument::ConfigDocument() = default;

SlotField& ConfigDocument::field(int slot) {
    return const_cast<SlotField&>(std::as_const(*this).field(slot));
}

const SlotField& ConfigDocument::field(int slot) const {
    if (!hasField(slot)) {
        throw Failure(err::ControlArrayElement, QStringLiteral("Control array element '") +
                                                    QString::number(slot) +
                                                    QStringLiteral("' doesn't exist"));
    }
    return fields_[static_cast<size_t>(slot)];
}

void ConfigDocument::setText(int slot, const QString& text) {
    SlotField& f = field(slot);
    // An identical text returns here, so writing the same value again neither sets ConfigChanged
    // nor signals the views.
    if (f.text == text) {
        return;
    }
    f.text = text;
    ConfigChanged = true;
    emit textChanged(slot);
}

} // namespace velmont
