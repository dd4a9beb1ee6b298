/*
 * Commits an editor field when focus leaves it. Text entries are checked for being numeric, then
 * passed through the dependency rules, rounded to the slot's resolution, range-checked and
 * coloured against the catalogue default. List entries are copied into the text and coloured. The
 * document's per-slot vectors are indexed by the slot number, and varLastChance, written by
 * Validate, is what a later out-of-range entry falls back to. Each entry point catches Failure and
 * passes it to the error handler with its own procedure name.
 */
#include "rules/EntryValidation.h"

#include "app/AppContext.h"
#include "app/Failure.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "rules/DependencyRules.h"
#include "rules/Numbers.h"

namespace velmont {

namespace {

// A missing default becomes a single blank, not an empty text.
QString defaultText(const QVariant& value) {
    return value.isNull() ? QStringLiteral(" ") : value.toString();
}

// Limits may hold a number from the catalogue or, after a rule, another parameter's text.
float limitValue(const QVariant& limit) {
    // A text limit goes through leadingNumber, so "50 Hz" gives 50 and a text with no leading
    // number gives 0.
    if (limit.typeId() == QMetaType::QString) {
        return static_cast<float>(leadingNumber(limit.toString()));
    }
    return limit.toFloat();
}

} // namespace

void txtP_GotFocus(AppContext& ctx, int slot) {
    // A single document-wide value, overwritten by each field that receives the focus.
    ctx.document.varFocusValue = ctx.document.text(slot);
}

void WrongDataType(AppContext& ctx, int slot) {
    try {
        ctx.prompter.ask({QStringLiteral("Wrong Data Type"),
                          QStringLiteral("Your entry needs to be numeric.") + kLineBreak +
                              QStringLiteral("The value has been reset to the Parameter's Default.") +
                              QStringLiteral(" Any dependent parameter will also be changed if necessary"),
                          PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok});
        ConfigDocument& doc = ctx.document;
        doc.setText(slot, defaultText(doc.defaultValue.at(static_cast<size_t>(slot))));
        doc.requestFocus(slot, FocusTarget::Text);
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("WrongDataType()"));
    }
}

void Validate(AppContext& ctx, float value, int slot) {
    try {
        ConfigDocument& doc = ctx.document;
        const auto index = static_cast<size_t>(slot);
        const QString code = displayCode(slot);
        // Both sides in single precision, so that an entry equal to a limit is accepted.
        const char* problem = nullptr;
        if (value > limitValue(doc.max.at(index))) {
            problem = " is too high!";
        } else if (value < limitValue(doc.min.at(index))) {
            problem = " is too low!";
        }
        if (problem != nullptr) {
            ctx.prompter.ask({QStringLiteral("Value Out Of Range"),
                              QStringLiteral("The value entered for ") + code + QString::fromLatin1(problem) +
                                  kLineBreak +
                                  QStringLiteral("The parameter will be set to the previous value."),
                              PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
            // The rejected entry is replaced by the last text Validate stored for this slot.
            doc.setText(slot, doc.varLastChance.at(index).toString());
            doc.requestFocus(slot, FocusTarget::Text);
        }
        SlotField& f = doc.field(slot);
        // After a reset, the default comparison uses the number in the field, not the rejected
        // value.
        const float held = problem != nullptr ? static_cast<float>(leadingNumber(f.text)) : value;
        const QVariant& defaultValue = doc.defaultValue.at(index);
        // shortestText makes the float compare as the decimal it came from: 0.1f becomes "0.1" and
        // then 0.1, equal to a default of "0.1", which widening 0.1f to double would not give.
        const bool equal =
            !defaultValue.isNull() && shortestText(held).toDouble() == leadingNumber(defaultValue.toString());
        if (equal) {
            f.captionColour = CaptionColour::Black;
        } else if (slot != 939) {
            f.captionColour = CaptionColour::Red;
        }
        // Runs for accepted and reset entries alike, so varLastChance holds the text this call
        // left in the field.
        doc.varLastChance.at(index) = f.text;
        ctx.errors.DiagTrace(QStringLiteral("Changed value for varLastChance to ") + f.text +
                             QStringLiteral(" for param ") + QString::number(slot));
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, Validate()"));
    }
}

void txtP_LostFocus(AppContext& ctx, int slot) {
    try {
        ConfigDocument& doc = ctx.document;
        const auto index = static_cast<size_t>(slot);
        // The numeric check comes first, so no rule is run on text that is not a number.
        if (!isNumericText(doc.text(slot))) {
            WrongDataType(ctx, slot);
            return;
        }
        // The rules run before rounding, and the text is read again afterwards because a rule may
        // have replaced it.
        if (doc.dependent.at(index)) {
            Dependent(ctx, slot, doc.CurrentSeries, doc.CurrentModel, doc.CurrentRev);
        }
        const int decimals = decimalsOf(doc.resolution.at(index));
        const QString typed = doc.text(slot);
        for (qsizetype i = 0; i < typed.size(); ++i) {
            // Counts the characters after the point: with resolution 0.1 (one decimal), "12.34"
            // has two, so the user is warned and the text is rounded to "12.3".
            if (typed.at(i) == QLatin1Char('.') && typed.size() - i - 1 > decimals) {
                ctx.prompter.ask({QStringLiteral("Invalid Resolution"),
                                  QStringLiteral("The value you entered contains too many decimals.") +
                                      kLineBreak + QStringLiteral("The value will be rounded to ") +
                                      QString::number(decimals) + QStringLiteral(" decimal place(s)."),
                                  PromptIcon::Critical, PromptButtons::Ok, PromptAnswer::Ok});
            }
        }
        QString rounded = roundHalfEven(typed, decimals);
        if (rounded.isEmpty()) {
            // A rule put a text back that is no number; it is reset like any other.
            WrongDataType(ctx, slot);
            return;
        }
        doc.setText(slot, rounded);
        // Validate gets the rounded value, so the limits and the default are compared with what
        // the field shows.
        Validate(ctx, rounded.toFloat(), slot);
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmTabConfig, txtP_LostFocus"));
    }
}

void cmbP_LostFocus(AppContext& ctx, int slot) {
    try {
        ConfigDocument& doc = ctx.document;
        const auto index = static_cast<size_t>(slot);
        SlotField& f = doc.field(slot);
        const QVariant& defaultValue = doc.defaultValue.at(index);
        bool equal = false;
        // Slots 0 and 2 store the chosen line's text and compare it with the default as text;
        // every other slot stores the number from listLineValue and compares numerically.
        if (slot == 0 || slot == 2) {
            doc.setText(slot, f.listText);
            equal = !defaultValue.isNull() && f.listText == defaultValue.toString();
        } else {
            const int value = listLineValue(slot, f.listIndex, f.listLines.size());
            doc.setText(slot, QString::number(value));
            equal = !defaultValue.isNull() && value == leadingNumber(defaultValue.toString());
        }
        // Unlike in Validate, no slot is spared the red caption here.
        f.captionColour = equal ? CaptionColour::Black : CaptionColour::Red;
        // The rules run after the text and caption are set, so they see the newly chosen value.
        if (doc.dependent.at(index)) {
            Dependent(ctx, slot, doc.CurrentSeries, doc.CurrentModel, doc.CurrentRev);
        }
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmTabConfig, cmbP_LostFocus"));
    }
}

} // namespace velmont
