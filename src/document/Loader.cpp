/*
 * Fills the configuration document from the catalogue for one drive type, and looks up the
 * connected drive in the catalogue. getParamData clears every field, reopens them all, reads the
 * type's parameter rows and greys every caption as unused. It then walks the rows in order,
 * storing each slot's limits and flags, showing its default as entry text or list choice, and
 * giving tab positions in row order. GetDrive and GetP query the catalogue with the connected
 * drive's series, model and revision, and release the catalogue afterwards. Failures go to the
 * error handler, except those raised by getParamData's own row walk, which propagate.
 */
#include "document/Loader.h"

#include "app/AppContext.h"
#include "app/BusyScope.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "document/ConfigDocument.h"

namespace velmont {

namespace {

// ClearObjects, Labels and ConnectDB report completion through StepDone; the loader waits
// for it after each. They run to completion, so the wait ends at once.
void waitForStep(AppContext& ctx) {
    // getParamData clears StepDone before each step, so this wait can pass only once the step has
    // set it again.
    ctx.pacer.waitUntil([&ctx] { return ctx.state.StepDone; }, 5.0);
}

QString padded(const QString& code) {
    // A code shorter than two characters gets a leading zero: "5" becomes "05", "12" stays as it
    // is, and an empty code becomes "0".
    return code.size() < 2 ? QStringLiteral("0") + code : code;
}

// A fill starts from the new configuration's own states: whatever a rule or the previous model
// locked is open again, and the rows then lock the read-only fields and P2.00 its curve points.
void enableEveryField(ConfigDocument& doc) {
    for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
        if (doc.hasField(slot)) {
            SlotField& f = doc.field(slot);
            f.textEnabled = true;
            f.listEnabled = true;
        }
    }
}

} // namespace

QString notUsedCaption(int slot) {
    // The three-space indent matches the captions that getParamData writes for used parameters, so
    // both kinds line up.
    return QStringLiteral("   ") + displayCode(slot) + QStringLiteral(" - Not used for selected drive/rev.");
}

// Resets every field's list, entry text, caption and visibility, but leaves enabled states, tab
// stops and tab indexes alone. Because the text goes through setText, a field that held text marks
// the configuration changed.
void ClearObjects(AppContext& ctx) {
    try {
        ConfigDocument& doc = ctx.document;
        for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
            if (!doc.hasField(slot)) {
                continue;
            }
            SlotField& f = doc.field(slot);
            f.listLines.clear();
            f.listIndex = -1;
            f.listText.clear();
            doc.setText(slot, QString());
            f.captionColour = CaptionColour::Black;
            f.caption.clear();
            f.listVisible = false;
            f.textVisible = false;
            f.captionVisible = false;
        }
        // A single reset signal after the loop lets the views refresh every slot at once instead
        // of once per field.
        doc.announceReset();
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, ClearObjects()"));
    }
    // StepDone is set even after a failure, so the loader's wait does not run to its limit.
    ctx.state.StepDone = true;
}

// Marks every field with a grey "not used" caption. getParamData overwrites the caption of each
// slot its rows name, so only the slots no row names keep it.
void Labels(AppContext& ctx) {
    try {
        ConfigDocument& doc = ctx.document;
        for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
            if (!doc.hasField(slot)) {
                continue;
            }
            SlotField& f = doc.field(slot);
            f.caption = notUsedCaption(slot);
            f.captionColour = CaptionColour::Grey;
            f.captionVisible = true;
        }
        doc.announceReset();
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("basFunctions, Labels()"));
    }
    ctx.state.StepDone = true;
}

// Appends the Setting column of each extra-data row to the slot's list lines, in row order. Lines
// already present stay, so this call fills the list cleanly only after ClearObjects has emptied
// it. The catalogue is released on both the success and the failure path.
void getExtraData(AppContext& ctx, const QString& series, const QString& model, const QString& revision,
                  int slot) {
    try {
        ctx.ConnectDB();
        Recordset choices = ctx.catalogue().extraData(series, model, QString::number(slot), revision);
        SlotField& f = ctx.document.field(slot);
        for (choices.moveFirst(); !choices.eof(); choices.moveNext()) {
            f.listLines.append(choices.value(QStringLiteral("Setting")).toString());
        }
        ctx.releaseCatalogue();
    } catch (const Failure& failure) {
        ctx.releaseCatalogue();
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, getExtraData()"));
    }
}

bool getParamData(AppContext& ctx, const QString& source, const QString& series, const QString& model,
                  const QString& revision) {
    Q_UNUSED(source) // the parameter definitions always come from the one query
    ConfigDocument& doc = ctx.document;
    ctx.statusList.bringToFront();
    // The used-slot flags are cleared first, so any slot that the new rows do not name ends up
    // marked unused.
    doc.textSlotUsed.fill(false);
    doc.comboSlotUsed.fill(false);
    ctx.pacer.pause(0.3);
    ctx.state.StepDone = false;
    ClearObjects(ctx);
    waitForStep(ctx);
    enableEveryField(doc);
    ctx.pacer.pause(0.3);

    ctx.state.StepDone = false;
    ctx.ConnectDB();
    waitForStep(ctx);
    // The recordset is kept and walked after the catalogue has been released.
    Recordset rows = ctx.catalogue().tabParams(series, model, revision);
    ctx.releaseCatalogue();
    // The first row's Series, Model and Rev become the document's current type, and the extra-data
    // queries below use these stored values.
    rows.moveFirst();
    doc.CurrentSeries = rows.value(QStringLiteral("Series")).toString();
    doc.CurrentModel = rows.value(QStringLiteral("Model")).toString();
    doc.CurrentRev = rows.value(QStringLiteral("Rev")).toString();
    ctx.state.StepDone = false;
    Labels(ctx);
    waitForStep(ctx);

    // tabPosition counts rows, not used fields: the third row gets tab index 2 whether it becomes
    // a list or an entry.
    for (int tabPosition = 0; !rows.eof(); ++tabPosition) {
        // The Parameter column is text: " 105 " trims and converts to slot 105, while text that
        // does not convert gives 0.
        const int slot = rows.value(QStringLiteral("Parameter")).toString().trimmed().toInt();
        // An unknown slot aborts the whole fill with a Failure. Fields filled by earlier rows keep
        // their new values.
        if (!doc.hasField(slot)) {
            throw Failure(err::ControlArrayElement, QStringLiteral("Control array element '") +
                                                        QString::number(slot) +
                                                        QStringLiteral("' doesn't exist"));
        }
        const auto index = static_cast<size_t>(slot);
        ctx.statusList.setProgress(slot);
        ctx.pacer.pause(0.01);

        doc.min[index] = rows.value(QStringLiteral("min"));
        doc.max[index] = rows.value(QStringLiteral("max"));
        doc.defaultValue[index] = rows.value(QStringLiteral("default"));
        doc.resolution[index] = rows.value(QStringLiteral("resolution")).toFloat();
        doc.dependent[index] = rows.value(QStringLiteral("Dependent")).toBool();
        doc.readOnly[index] = rows.value(QStringLiteral("ReadOnly")).toBool();
        doc.extra[index] = rows.value(QStringLiteral("Extra")).toBool();

        const QVariant defaultValue = doc.defaultValue[index];
        // A null default becomes a single blank, so the entry still differs from the cleared empty
        // text.
        QString entry = defaultValue.isNull() ? QStringLiteral(" ") : defaultValue.toString();
        const QVariant tip = rows.value(QStringLiteral("ToolTipText"));
        const QVariant description = rows.value(QStringLiteral("Description"));

        SlotField& f = doc.field(slot);
        // A parameter without a caption in the catalogue is still used: it is named by its
        // display code, in black like every other used parameter.
        f.caption =
            QStringLiteral("   ") + (description.isNull() ? displayCode(slot) : description.toString());
        f.captionColour = CaptionColour::Black;
        f.toolTip = tip.isNull() ? QString() : tip.toString();
        // Every entry differs from the text ClearObjects left behind, so any fill that reaches
        // this line leaves ConfigChanged true.
        doc.setText(slot, entry);
        f.textVisible = true;

        // An extra slot shows the list over the entry. It must have a list control, and its
        // choices come from the catalogue's extra data.
        if (doc.extra[index]) {
            if (!doc.hasList(slot)) {
                throw Failure(err::ControlArrayElement, QStringLiteral("No list for ") + displayCode(slot));
            }
            f.listVisible = true;
            f.tabIndex = tabPosition;
            f.listTabStop = true;
            doc.comboSlotUsed[index] = true;
            getExtraData(ctx, doc.CurrentSeries, doc.CurrentModel, doc.CurrentRev, slot);
            // The entry goes through double and is then truncated: "3.0" gives 3, "2.7" gives 2,
            // and a blank gives 0.
            const int v = static_cast<int>(entry.trimmed().toDouble());
            // For P0.00 and P0.02 the list shows the number itself. The index is that text's
            // position among the lines, or -1 when no line matches exactly.
            if (slot == 0 || slot == 2) {
                f.listText = QString::number(v);
                f.listIndex = static_cast<int>(f.listLines.indexOf(f.listText));
            } else {
                // Every other list maps the value to a line through listLineOf; a negative result
                // stops the fill with a Failure.
                const int line = listLineOf(slot, v, f.listLines.size());
                if (line < 0) {
                    throw Failure(err::InvalidProperty,
                                  QStringLiteral("Invalid property value: ") + displayCode(slot) +
                                      QStringLiteral(" has no choice ") + QString::number(v));
                }
                f.listIndex = line;
                f.listText = f.listLines[line];
                // The entry becomes the first two characters of the chosen line, which is the
                // list's value code.
                entry = f.listText.left(2);
                doc.setText(slot, entry);
            }
        } else {
            f.textTabStop = true;
            f.tabIndex = tabPosition;
            doc.textSlotUsed[index] = true;
        }
        // Read-only locks both controls only after the value and choice are set, so the value
        // stays shown but cannot be edited.
        if (doc.readOnly[index]) {
            f.textEnabled = false;
            f.listEnabled = false;
        }
        // P2.00 gates slots 204 to 207: they are editable only when its entry reads 3 (for example
        // "3" or "3.0"), and any other value disables them.
        if (slot == 200) {
            const bool custom = entry.trimmed().toDouble() == 3.0;
            for (int curve = 204; curve <= 207; ++curve) {
                doc.field(curve).textEnabled = custom;
            }
        }
        rows.moveNext();
        // varLastChance takes the final entry text, after any list mapping has changed it.
        doc.varLastChance[index] = entry;
    }
    doc.announceReset();
    return true;
}

// The series is queried with a leading "0" and the model padded to two characters; for example,
// series "1" and model "5" are queried as "01" and "05". If any row exists, the detected type is
// stored and true is returned.
bool GetDrive(AppContext& ctx) {
    BusyScope busy(ctx.errors.shell(), BusyScope::PollTimer);
    bool known = false;
    try {
        const QString series = QStringLiteral("0") + ctx.drive.DriveSeries;
        const QString model = padded(ctx.drive.DriveModel);
        ctx.ConnectDB();
        const Recordset rows = ctx.catalogue().tabParams(series, model, ctx.drive.DriveRev);
        if (rows.recordCount() > 0) {
            ctx.document.DetectedSeries = padded(ctx.drive.DriveSeries);
            ctx.document.DetectedModel = model;
            ctx.document.DetectedRev = ctx.drive.DriveRev;
            known = true;
        }
    } catch (const Failure& failure) {
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("basFunctions, GetDrive()"));
    }
    // The busy state is restored and the catalogue released after the try block, so both happen on
    // the success and the failure path.
    busy.restore();
    ctx.releaseCatalogue();
    return known;
}

// Returns the display code of the parameter at a drive address for the connected drive. When
// several rows match, the last row is used; the result is empty when there is no row or the query
// fails.
QString GetP(AppContext& ctx, int address) {
    QString code;
    try {
        ctx.ConnectDB();
        Recordset rows =
            ctx.catalogue().parameterAtAddress(QStringLiteral("0") + ctx.drive.DriveSeries,
                                               padded(ctx.drive.DriveModel), ctx.drive.DriveRev, address);
        if (rows.recordCount() > 0) {
            rows.moveLast();
            code = displayCode(rows.value(QStringLiteral("Parameter")).toString().trimmed().toInt());
        }
        ctx.releaseCatalogue();
    } catch (const Failure& failure) {
        ctx.releaseCatalogue();
        ctx.errors.ErrHandler(failure.number, failure.description, QStringLiteral("basFunctions, GetP()"));
    }
    return code;
}

} // namespace velmont
