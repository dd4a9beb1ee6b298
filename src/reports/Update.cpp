/*
 * Moves the open configuration to another catalogue model or revision while keeping the values the
 * target accepts. updateTargets offers the catalogue rows of the configuration's series and later
 * series. Update parses the chosen line and copies every enabled entry's text. It then sets the
 * document's identity from the catalogue and reloads the editor through getParamData. Each stored
 * value goes back through carryOver, which checks the new limits and, for list slots, uses
 * carriedListLine. The status list shows each step, and the pacer pauses on every slot.
 */
#include "reports/Update.h"

#include "app/AppContext.h"
#include "app/BusyScope.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "document/Slots.h"
#include "rules/Numbers.h"
#include "tools/StatusList.h"

#include <array>

namespace velmont {

namespace {

// Slot of P9.41, whose text is the series code.
constexpr int kSeriesSlot = 941;

// The step name goes into both the list's caption and its status text.
void showStep(StatusList& list, const QString& step) {
    list.setCaption(QStringLiteral("  Status List - ") + step);
    list.setStatusText(step);
}

// Used on success and on failure alike, so the bar and caption are always reset.
void endProgressDisplay(StatusList& list) {
    list.setBarVisible(false);
    list.setCaption(StatusList::defaultCaption());
    list.setStatusText(QStringLiteral(" "));
}

// "<model> @ rev. <rev>": the model is what stands before the blank and "@", the revision the
// last three characters.
UpdateTarget parseLine(const QString& line) {
    UpdateTarget target;
    const qsizetype at = line.indexOf(QLatin1Char('@'));
    // "VQ34T011 @ rev. 104" gives the model "VQ34T011" with the blank before "@" chopped; a line
    // without "@" is the model as a whole.
    target.model = at < 0 ? line : line.left(at).chopped(at > 0 ? 1 : 0);
    // Takes the last three characters, so "104" from the example.
    target.rev = line.right(3);
    return target;
}

// An entry the user can change: its text entry, or its drop-down list, is enabled.
bool entryEnabled(const ConfigDocument& doc, int slot) {
    const SlotField& f = doc.field(slot);
    // A text entry that is enabled is enough; a list counts only when the slot has one and it is
    // enabled.
    return f.textEnabled || (doc.hasList(slot) && f.listEnabled);
}

// Whether the target accepts a stored value, and if so, shows it: the entry, the list line and
// the caption's colour. A value outside the target's limits, or one its list does not offer,
// keeps what the reload gave the field: the target's default.
void carryOver(ConfigDocument& doc, int slot, const QString& stored) {
    const auto i = static_cast<size_t>(slot);
    // The throw ends the whole verifying walk through Update's catch, so the slots after this one
    // keep the target's defaults.
    if (!isNumericText(stored)) {
        throw Failure(err::TypeMismatch, QStringLiteral("Type mismatch: ") + displayCode(slot) +
                                             QStringLiteral(" holds \"") + stored + QStringLiteral("\""));
    }
    const double v = stored.trimmed().toDouble();
    const QVariant& min = doc.min.at(i);
    const QVariant& max = doc.max.at(i);
    // A missing limit means the value is not carried; the bounds are inclusive, so a value equal
    // to min or max is accepted.
    if (min.isNull() || max.isNull() || v < min.toDouble() || v > max.toDouble()) {
        return;
    }
    SlotField& f = doc.field(slot);
    int line = -1;
    // A slot flagged in extra takes the value only when its list has a matching line, even when
    // the value is inside the limits.
    if (doc.extra.at(i)) {
        line = carriedListLine(slot, f.listLines, stored);
        if (line < 0) {
            return;
        }
    }
    doc.setText(slot, stored);
    const QVariant& def = doc.defaultValue.at(i);
    // For example, a carried 50 against a default whose leading number is 60 turns the caption
    // red; a missing default does too.
    f.captionColour =
        def.isNull() || leadingNumber(def.toString()) != v ? CaptionColour::Red : CaptionColour::Black;
    if (line >= 0) {
        f.listIndex = line;
        f.listText = f.listLines.at(line);
    }
}

} // namespace

QString noModelsLine() {
    return QStringLiteral("No models available to update to.");
}

std::vector<UpdateTarget> updateTargets(AppContext& ctx) {
    // Without a P9.41 field the series is empty, and every series code is >= "", so all rows
    // qualify.
    const QString series = ctx.document.hasField(kSeriesSlot) ? ctx.document.text(kSeriesSlot) : QString();
    std::vector<UpdateTarget> targets;
    ctx.ConnectDB();
    Recordset rows = ctx.catalogue().driveModels();
    ctx.releaseCatalogue();
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        UpdateTarget target{rows.value(QStringLiteral("SeriesCode")).toString(),
                            rows.value(QStringLiteral("ModelCode")).toString(),
                            rows.value(QStringLiteral("Model")).toString(),
                            rows.value(QStringLiteral("Rev")).toString()};
        // Two-digit codes as text: "03" >= "02".
        if (target.seriesCode >= series) {
            targets.push_back(std::move(target));
        }
    }
    return targets;
}

// Revisions compare as integers ("103" < "104"); non-numeric text reads as 0.
bool isLowerRevision(const ConfigDocument& doc, const UpdateTarget& target) {
    return target.seriesCode.trimmed() == doc.CurrentSeries.trimmed() &&
           target.rev.trimmed().toInt() < doc.CurrentRev.trimmed().toInt();
}

Prompt lowerRevisionWarning() {
    return {QStringLiteral("Lower Revision"),
            QStringLiteral("The selected revision is lower than the configuration's.") + kLineBreak +
                QStringLiteral("Settings the older firmware lacks will take their defaults."),
            PromptIcon::Exclamation, PromptButtons::Ok, PromptAnswer::Ok};
}

int carriedListLine(int slot, const QStringList& lines, const QString& stored) {
    const QString value = stored.trimmed();
    // For P0.00 and P0.02 the whole trimmed value must equal a line exactly.
    if (slot == 0 || slot == 2) {
        return static_cast<int>(lines.indexOf(value));
    }
    const double code = value.toDouble();
    for (qsizetype line = 0; line < lines.size(); ++line) {
        const QString& text = lines.at(line);
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        // Needs a numeric code before the first colon that equals the value as a double, so "99.0"
        // matches "99: Run enable"; the first such line wins.
        if (colon > 0 && isNumericText(text.left(colon)) && text.left(colon).toDouble() == code) {
            return static_cast<int>(line);
        }
    }
    return -1;
}

void Update(AppContext& ctx, const QString& chosenLine, const std::function<void()>& closeDialog) {
    StatusList& list = ctx.statusList;
    ConfigDocument& doc = ctx.document;
    ShellControl* shell = ctx.errors.shell();
    // BusyScope sets the busy pointer and frame state; restore() is called explicitly before each
    // dialog.
    BusyScope busy(shell, BusyScope::Pointer | BusyScope::Frame);
    bool editorHidden = false;
    try {
        list.bringToFront();
        list.setBarVisible(true);
        showStep(list, QStringLiteral("Updating Configuration"));
        list.append(QStringLiteral("Configuration update started ") + ctx.clock.stamp() +
                    QStringLiteral("."));
        ctx.pacer.pause(kUpdateStartPause);

        showStep(list, QStringLiteral("Storing Existing Data"));
        // Slots without a field, or with disabled entries, stay empty and are skipped by the
        // verifying walk.
        std::array<QString, kSlotCount> stored{};
        for (int slot = 0; slot < kSlotCount; ++slot) {
            list.setProgress(slot);
            ctx.pacer.pause(kUpdatePacing);
            if (doc.hasField(slot) && entryEnabled(doc, slot)) {
                stored.at(static_cast<size_t>(slot)) = doc.text(slot);
            }
        }

        showStep(list, QStringLiteral("Loading New Data"));
        const UpdateTarget chosen = parseLine(chosenLine);
        ctx.ConnectDB();
        Recordset record = ctx.catalogue().driveModelByName(chosen.model, chosen.rev);
        record.moveFirst();
        // The identity changes before the reload, so a reload that fails leaves the document
        // naming the target.
        doc.CurrentSeries = record.value(QStringLiteral("SeriesCode")).toString();
        doc.CurrentModel = record.value(QStringLiteral("ModelCode")).toString();
        doc.CurrentRev = record.value(QStringLiteral("Rev")).toString();
        ctx.releaseCatalogue();
        // The dialog closes once the target is found and before the editor is hidden.
        if (closeDialog) {
            closeDialog();
        }
        if (shell != nullptr) {
            shell->hideEditor();
            // Tracked so the catch shows the editor again only when it was hidden.
            editorHidden = true;
        }
        // The limits, defaults and used flags that carryOver reads are those present after this
        // call.
        getParamData(ctx, QStringLiteral("qryTabParams"), doc.CurrentSeries, doc.CurrentModel,
                     doc.CurrentRev);
        if (shell != nullptr) {
            shell->showEditor();
            editorHidden = false;
        }
        list.bringToFront();

        showStep(list, QStringLiteral("Verifying Configuration Data"));
        for (int slot = 0; slot < kSlotCount; ++slot) {
            list.setProgress(slot);
            ctx.pacer.pause(kUpdatePacing);
            const QString& text = stored.at(static_cast<size_t>(slot));
            const auto i = static_cast<size_t>(slot);
            // A blank entry holds no value; a slot the target does not use has no limits of
            // its own to carry a value into.
            if (text.trimmed().isEmpty() || !(doc.textSlotUsed.at(i) || doc.comboSlotUsed.at(i))) {
                continue;
            }
            carryOver(doc, slot, text);
        }
        // The custom V/f curve's points are open exactly when P2.00 selects the custom curve, as
        // after a load; the carried P2.00 decides, not the target's default.
        if (doc.comboSlotUsed.at(200)) {
            // Leading number 3 opens points P2.04 to P2.07; any other value closes them.
            const bool custom = leadingNumber(doc.text(200)) == 3.0;
            for (int curve = 204; curve <= 207; ++curve) {
                doc.field(curve).textEnabled = custom;
            }
        }
        // Announced after carrying over, so views show the final values.
        doc.announceReset();

        list.append(QStringLiteral("Configuration update complete ") + ctx.clock.stamp() +
                    QStringLiteral("."));
        list.setProgress(0);
        endProgressDisplay(list);
        // The configuration now belongs to the target model and no file holds it yet.
        doc.ConfigChanged = true;
        if (shell != nullptr) {
            shell->showDocumentCaption();
        }
        // Restored before the modal prompt, so the user answers it with the normal pointer.
        busy.restore();
        ctx.prompter.ask({QStringLiteral("Update Complete"),
                          QStringLiteral("Your current configuration has been updated.") + kLineBreak +
                              QStringLiteral("Remember to save your new configuration to ensure the changes "
                                             "are not lost."),
                          PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
        ctx.releaseCatalogue();
    } catch (const Failure& failure) {
        // A Failure thrown between connecting and releasing would otherwise leave the catalogue
        // held.
        ctx.releaseCatalogue();
        doc.announceReset();
        // A reload that failed half-way leaves the editor with what it filled so far; the user
        // must still see it.
        if (editorHidden) {
            // editorHidden is set only when shell is non-null, so shell is valid here.
            shell->showEditor();
        }
        busy.restore();
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("basFunctions, Update()"));
        endProgressDisplay(list);
    }
}

bool configurationToUpdate(AppContext& ctx) {
    // Only a single blank counts as no configuration; an empty path passes this check.
    if (ctx.document.ConfigPath == QLatin1String(" ")) {
        ctx.prompter.ask({QStringLiteral("No Configuration Loaded"),
                          QStringLiteral("Please load a configuration to update."), PromptIcon::Exclamation,
                          PromptButtons::Ok, PromptAnswer::Ok});
        return false;
    }
    return true;
}

} // namespace velmont
