/*
 * Applies the cross-entry rules of a drive configuration when one entry changes. The series code
 * and revision pick a rule set, and triggerSlots lists the slots whose changes that set checks.
 * Dependent then handles the changed slot: it copies limits into doc.max and doc.min, clamps or
 * resets dependent entries, enables or disables fields, or warns the user. A refusal also restores
 * the changed entry and returns the focus to it. RuleRun holds the document, the prompter and the
 * triggering slot for one call, and any Failure thrown is passed to the error handler.
 */
#include "rules/DependencyRules.h"

#include "app/AppContext.h"
#include "app/Failure.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "rules/Numbers.h"

#include <QList>

namespace velmont {

namespace {

// Made once per Dependent call and bound to the slot that triggered it, which is the slot refuse
// restores.
class RuleRun {
public:
    RuleRun(AppContext& ctx, int trigger) : ctx_(ctx), doc_(ctx.document), trigger_(trigger) {}

    // Rules compare the number that leadingNumber reads from an entry's text, while limits and
    // copies use the raw text.
    double value(int slot) const { return leadingNumber(doc_.text(slot)); }
    QString text(int slot) const { return doc_.text(slot); }

    // Written by a rule: no caption colour, no last accepted value, no further rules.
    void write(int slot, const QString& text) { doc_.setText(slot, text); }

    // Offers only an OK button with OK as the default, and the answer is not used.
    void tell(const QString& title, const QString& message, PromptIcon icon) {
        ctx_.prompter.ask({title, message, icon, PromptButtons::Ok, PromptAnswer::Ok});
    }
    // Shows the message, puts back the text the entry held when it got the focus, and
    // leaves the user in that entry.
    void refuse(const QString& message, const QString& title = QStringLiteral("Invalid Value"),
                PromptIcon icon = PromptIcon::Exclamation) {
        tell(title, message, icon);
        // Restores the triggering slot, not the slot that failed a check, so a refusal in the 701
        // loop puts back P7.01.
        doc_.setText(trigger_, doc_.varFocusValue);
        doc_.requestFocus(trigger_, FocusTarget::Text);
    }

    ConfigDocument& doc() { return doc_; }

private:
    AppContext& ctx_;
    ConfigDocument& doc_;
    int trigger_;
};

// A linear search of a short list.
bool inSets(RuleSet set, std::initializer_list<RuleSet> sets) {
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}

const QString kSpeedSelection = QStringLiteral("P4.00 must be set to 1 to enable speed selection.");

// True only strictly between 13 and 17, so 14, 15, 16 and 13.5 count, while 13 and 17 do not.
bool speedChoice(double v) {
    return v > 13 && v < 17;
}

} // namespace

// Each series code has its own revision list, so revisions 105 to 107 give A under "01" and B
// under "02". Series "03" gives C for revision 100 or 102 and CPlus for 104, and any other pair
// gives None.
RuleSet ruleSetFor(const QString& seriesCode, const QString& revision) {
    static const QStringList a{"105", "106", "107", "108", "109"};
    static const QStringList b{"103", "104", "105", "106", "107"};
    if (seriesCode == QLatin1String("01") && a.contains(revision)) {
        return RuleSet::A;
    }
    if (seriesCode == QLatin1String("02") && b.contains(revision)) {
        return RuleSet::B;
    }
    if (seriesCode == QLatin1String("03") &&
        (revision == QLatin1String("100") || revision == QLatin1String("102"))) {
        return RuleSet::C;
    }
    if (seriesCode == QLatin1String("03") && revision == QLatin1String("104")) {
        return RuleSet::CPlus;
    }
    return RuleSet::None;
}

// Every set starts from the same 16 slots. Sets other than A add 11 more, the C sets add 7, and
// CPlus adds 400 and 413. That gives 16, 27, 34 and 36 slots, sorted ascending.
QList<int> triggerSlots(RuleSet set) {
    if (set == RuleSet::None) {
        return {};
    }
    QList<int> triggers{1, 317, 3, 4, 200, 204, 205, 206, 207, 301, 302, 303, 304, 305, 615, 616};
    if (set != RuleSet::A) {
        triggers << 2 << 700 << 701;
        for (int s = 710; s <= 717; ++s) {
            triggers << s;
        }
    }
    if (set == RuleSet::C || set == RuleSet::CPlus) {
        triggers << 210 << 602;
        for (int s = 306; s <= 310; ++s) {
            triggers << s;
        }
    }
    if (set == RuleSet::CPlus) {
        triggers << 400 << 413;
    }
    std::sort(triggers.begin(), triggers.end());
    return triggers;
}

void Dependent(AppContext& ctx, int slot, const QString& seriesCode, const QString& model,
               const QString& revision) {
    Q_UNUSED(model)
    try {
        const RuleSet set = ruleSetFor(seriesCode, revision);
        // None returns before the document is touched, so unsupported drives get no rules at all.
        if (set == RuleSet::None) {
            return;
        }
        const bool notA = set != RuleSet::A;
        const bool c = inSets(set, {RuleSet::C, RuleSet::CPlus});
        RuleRun run(ctx, slot);
        ConfigDocument& doc = run.doc();

        switch (slot) {
        case 1:
        case 317:
            // P3.17 may not exceed slot 1. For example, with slot 1 at "50" and P3.17 at "60",
            // P3.17 is rewritten to "50".
            doc.max[317] = run.text(1);
            if (run.value(317) > run.value(1)) {
                run.write(317, run.text(1));
            }
            break;
        case 3:
        case 4:
            // The mirror case: slot 4 may not fall below slot 3, and its minimum follows slot 3's
            // text.
            doc.min[4] = run.text(3);
            if (run.value(4) < run.value(3)) {
                run.write(4, run.text(3));
            }
            break;
        case 2:
            if (notA) {
                const QString t = run.text(2);
                // The check compares exact text, so "50.0" is refused even though its number is
                // allowed.
                if (t != QLatin1String("50") && t != QLatin1String("60") && t != QLatin1String("400")) {
                    run.refuse(QStringLiteral("P0.02 must be 50, 60, or 400."), QStringLiteral("Velmont"),
                               PromptIcon::Information);
                }
            }
            break;
        case 200: {
            // Only option 3 makes P2.04 to P2.07 editable. Any other value resets them to their
            // defaults, or to " " when there is none, and turns their captions black. Because
            // write runs no rules, these resets trigger no further checks.
            const bool custom = run.value(200) == 3;
            for (int curve = 204; curve <= 207; ++curve) {
                SlotField& f = doc.field(curve);
                if (!custom) {
                    const QVariant& d = doc.defaultValue.at(static_cast<size_t>(curve));
                    run.write(curve, d.isNull() ? QStringLiteral(" ") : d.toString());
                    f.captionColour = CaptionColour::Black;
                }
                f.textEnabled = custom;
            }
            break;
        }
        case 204:
            // P2.06 ≤ P2.04 ≤ P0.02 must hold. For example, with P2.06 at 10, P2.04 at 60 and
            // P0.02 at 50, the change is refused and P2.04 is restored.
            if (!(run.value(206) <= run.value(204) && run.value(204) <= run.value(2))) {
                run.refuse(QStringLiteral("Value must be greater than or equal to P2.06") + kLineBreak +
                           QStringLiteral("and less than or equal to P0.02."));
            }
            break;
        case 205:
            // The same check for the second curve, bounded by slot 0 instead of slot 2.
            if (!(run.value(207) <= run.value(205) && run.value(205) <= run.value(0))) {
                run.refuse(QStringLiteral("Value must be greater than or equal to P2.07") + kLineBreak +
                           QStringLiteral("and less than or equal to P0.00."));
            }
            break;
        case 206:
            if (!(run.value(206) <= run.value(204))) {
                run.refuse(QStringLiteral("Value must be less than or equal to P2.04."));
            }
            break;
        case 207:
            if (!(run.value(207) <= run.value(205))) {
                run.refuse(QStringLiteral("Value must be less than or equal to P2.05."));
            }
            break;
        case 210:
            if (c && (run.value(210) == 1 || run.value(210) == 3)) {
                run.tell(QStringLiteral("Additional Config Details"),
                         QStringLiteral(
                             "In order to set feedback for P2.10, please refer to your hardware manual") +
                             kLineBreak +
                             QStringLiteral("and review settings for Parameter Groups 0 and 10."),
                         PromptIcon::Information);
            }
            break;
        case 301:
            // The P3.02 list is disabled while P3.01 is 2.
            doc.field(302).listEnabled = run.value(301) != 2;
            break;
        case 302: {
            const QString title = QStringLiteral("Parameter Dependency for P") + QString::number(slot);
            // When P3.01 is 2 it decides Digital Input 3, so the speed check below is skipped.
            if (run.value(301) == 2) {
                run.tell(
                    title,
                    QStringLiteral(
                        "The functionality of Digital Input 3 is being determined by the setting in P3.01"),
                    PromptIcon::Information);
            } else if (speedChoice(run.value(302)) && run.value(400) != 1) {
                run.tell(title, kSpeedSelection, PromptIcon::Information);
            }
            break;
        }
        case 303:
        case 304:
        case 305:
        case 306:
        case 307:
        case 308:
        case 309:
        case 310:
            // P3.03 to P3.05 are checked under every set, and P3.06 to P3.10 only under the C
            // sets. This only warns; the value stays.
            if ((slot <= 305 || c) && speedChoice(run.value(slot)) && run.value(400) != 1) {
                run.tell(QStringLiteral("Parameter Dependency"), kSpeedSelection, PromptIcon::Information);
            }
            break;
        case 400:
        case 413:
            if (set == RuleSet::CPlus) {
                // Under CPlus, 400 and 413 must differ. On a clash the list gets the focus, but
                // nothing is restored.
                const int other = slot == 400 ? 413 : 400;
                if (run.value(slot) == run.value(other)) {
                    run.tell(QStringLiteral("Invalid Value"),
                             QStringLiteral("Value of ") + displayCode(slot) +
                                 QStringLiteral(" must be different than value of ") + displayCode(other) +
                                 QStringLiteral(". Please make another selection."),
                             PromptIcon::Exclamation);
                    doc.requestFocus(slot, FocusTarget::List);
                }
            }
            break;
        case 602:
            // Warns only; slot 300 at 0 means the keypad decides operation.
            if (c && run.value(300) == 0) {
                run.tell(
                    QStringLiteral("Parameter Dependency"),
                    QStringLiteral("This parameter will only work if the Source of Operation, (P3.00) ") +
                        kLineBreak +
                        QStringLiteral(
                            "is set to something other than 00 (Operation determined by digital keypad"),
                    PromptIcon::Information);
            }
            break;
        case 615:
            // Slots 615 and 616 test the same order. Only the message differs, naming the limit
            // the changed entry broke.
            if (!(run.value(616) <= run.value(615))) {
                run.refuse(QStringLiteral("Value must be greater than or equal to P6.16."));
            }
            break;
        case 616:
            if (!(run.value(616) <= run.value(615))) {
                run.refuse(QStringLiteral("Value must be less than or equal to P6.15."));
            }
            break;
        case 700:
            // Values of P4.00 above 1 conflict with PID, which needs P4.00 at 00 or 01.
            if (notA && run.value(700) > 0 && run.value(400) > 1) {
                run.tell(QStringLiteral("Parameter Dependency"),
                         QStringLiteral("To enable PID operation, P4.00 must be set to option 00 or 01."),
                         PromptIcon::Exclamation);
            }
            break;
        case 701:
            if (notA) {
                // Each comparison uses P7.01 as it stands, restored or not.
                for (int limited = 710; limited <= 717; ++limited) {
                    // Each slot from 710 to 717 that is above P7.01 gives its own message, so
                    // several refusals can appear in a row.
                    if (run.value(limited) > run.value(701)) {
                        run.refuse(QStringLiteral("Value must be greater than ") + displayCode(limited) +
                                   QStringLiteral("."));
                    }
                }
            }
            break;
        default:
            if (notA && slot >= 710 && slot <= 717) {
                // Slots 710 to 717 take P7.01's text as their maximum.
                doc.max.at(static_cast<size_t>(slot)) = run.text(701);
            }
            break;
        }
    } catch (const Failure& failure) {
        // The error is reported with the location "basfunctions, Dependent()", and nothing is
        // rethrown.
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basfunctions, Dependent()"));
    }
}

} // namespace velmont
