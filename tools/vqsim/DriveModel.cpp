/*
 * Builds a DriveModel from the catalogue in three steps: the drive's identity row gives its supply
 * voltage, its parameter table gives one ParameterRegister per row, and the parameter tables of
 * every model and revision in the same series give the highest parameter number of each group.
 * Limits and defaults are converted into register units with toRegister. List parameters take
 * their allowed values from the leading codes of their list lines via listLineCode.
 * velmont::Failure is thrown when there is no identity row or no parameter row, so a returned
 * model always has at least one register.
 */
#include "DriveModel.h"

#include "app/Failure.h"
#include "catalogue/CatalogueConnection.h"

#include <QRegularExpression>
#include <cmath>

namespace vqsim {

using velmont::Failure;

// A resolution of zero or below counts as 1, so there is no division by zero; lround rounds halves
// away from zero, so 2.5 at resolution 1 gives 3.
int toRegister(double value, double resolution) {
    if (resolution <= 0.0) {
        resolution = 1.0;
    }
    return static_cast<int>(std::lround(value / resolution));
}

// Only leading whitespace followed by digits counts: "  7 Hz" gives 7 and "Off" gives -1, so
// callers drop lines without a code by testing for a negative result.
int listLineCode(const QString& line) {
    static const QRegularExpression code(QStringLiteral("^\\s*(\\d+)"));
    const QRegularExpressionMatch match = code.match(line);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

namespace {

// Slots 0 and 2 list the values themselves (460 V, 60 Hz); every other list line starts with
// its code.
bool listHoldsValues(int slot) {
    return slot == 0 || slot == 2;
}

} // namespace

DriveModel loadDriveModel(const QString& cataloguePath, const QString& series, const QString& model,
                          const QString& rev) {
    velmont::CatalogueConnection catalogue(cataloguePath);
    DriveModel drive;
    drive.series = series;
    drive.model = model;
    drive.rev = rev;

    velmont::Recordset identity = catalogue.driveModel(series, model, rev);
    // Without a row for this series, model and revision nothing further is queried.
    if (identity.recordCount() == 0) {
        throw Failure(velmont::err::NoCurrentRecord,
                      QStringLiteral("The catalogue has no drive of series %1, model %2, revision %3")
                          .arg(series, model, rev));
    }
    identity.moveFirst();
    // A null SupplyVoltage leaves the struct's default in place.
    if (!identity.isNull(QStringLiteral("SupplyVoltage"))) {
        drive.supplyVoltage = identity.value(QStringLiteral("SupplyVoltage")).toInt();
    }

    velmont::Recordset params = catalogue.tabParams(series, model, rev);
    for (params.moveFirst(); !params.eof(); params.moveNext()) {
        ParameterRegister reg;
        reg.slot = params.value(QStringLiteral("Parameter")).toInt();
        reg.address = params.value(QStringLiteral("Address")).toInt();
        reg.resolution = params.value(QStringLiteral("resolution")).toDouble();
        // This is the same fallback as toRegister's, stored here so that every later use of the
        // resolution in the simulator works with a positive value.
        if (reg.resolution <= 0.0) {
            reg.resolution = 1.0;
        }
        reg.readOnly = params.value(QStringLiteral("ReadOnly")).toInt() != 0;
        const QVariant initial = params.value(QStringLiteral("default"));
        const bool isList = params.value(QStringLiteral("Extra")).toInt() != 0;
        if (isList) {
            // The list lines are fetched by the slot number as text. Their order matters, because
            // a default that is not a value is an index into them.
            velmont::Recordset lines = catalogue.extraData(series, model, QString::number(reg.slot), rev);
            QStringList texts;
            for (lines.moveFirst(); !lines.eof(); lines.moveNext()) {
                texts << lines.value(QStringLiteral("Setting")).toString();
            }
            for (const QString& text : texts) {
                const int value = listLineCode(text);
                // A line without a leading code adds no choice, but it still takes up a position
                // in texts.
                if (value >= 0) {
                    reg.choices << value;
                }
            }
            if (listHoldsValues(reg.slot)) {
                // For slots 0 and 2 the default is itself list text, so its code is the value:
                // "460" gives 460.
                reg.initial = listLineCode(initial.toString());
            } else {
                const int position = initial.toInt();
                // Otherwise the default is a position. With lines "00: Off" and "03: External
                // reset", default 1 gives 3; a position outside the list gives 0.
                reg.initial = position >= 0 && position < texts.size() ? listLineCode(texts[position]) : 0;
            }
        } else {
            reg.initial = toRegister(initial.toDouble(), reg.resolution);
        }
        // Limits are converted even for list parameters, whose values are checked against choices
        // instead whenever any choices were found.
        reg.minimum = toRegister(params.value(QStringLiteral("min")).toDouble(), reg.resolution);
        reg.maximum = toRegister(params.value(QStringLiteral("max")).toDouble(), reg.resolution);
        // The map is keyed by register address, so a later row with the same address replaces the
        // earlier one.
        drive.registers.insert(reg.address, reg);
    }
    if (drive.registers.isEmpty()) {
        throw Failure(velmont::err::NoCurrentRecord,
                      QStringLiteral("The catalogue holds no parameters for series %1, model %2, revision %3")
                          .arg(series, model, rev));
    }

    // Register ranges of the groups: over every model and revision of the series.
    velmont::Recordset models = catalogue.driveModels();
    for (models.moveFirst(); !models.eof(); models.moveNext()) {
        if (models.value(QStringLiteral("SeriesCode")).toString() != series) {
            continue;
        }
        velmont::Recordset others =
            catalogue.tabParams(series, models.value(QStringLiteral("ModelCode")).toString(),
                                models.value(QStringLiteral("Rev")).toString());
        for (others.moveFirst(); !others.eof(); others.moveNext()) {
            const int slot = others.value(QStringLiteral("Parameter")).toInt();
            // operator[] creates a missing group at 0. Slot 317 is group 3, number 17, which
            // raises that group's highest number to at least 17.
            int& last = drive.lastNumberOfGroup[slot / 100];
            last = std::max(last, slot % 100);
        }
    }
    return drive;
}

} // namespace vqsim
