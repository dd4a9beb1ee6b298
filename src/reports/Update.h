#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace velmont {

class AppContext;
class ConfigDocument;
struct Prompt;

// Change of drive rating: the open configuration moves to another model or revision of its own
// series or a later one, keeping every value the target accepts.

// Seconds Update waits before it starts and on every slot of its two walks (1100 slots each),
// so that the status list repaints: about 23 s besides the reload's own pauses.
inline constexpr double kUpdateStartPause = 1.0;
inline constexpr double kUpdatePacing = 0.01;

// One model and revision of the catalogue the configuration may move to.
struct UpdateTarget {
    QString seriesCode;
    QString modelCode;
    QString model;
    QString rev;

    // "VQ34T011 - 11 kW / 15 HP, 460 V 3-ph @ rev. 104"
    QString line() const { return model + QStringLiteral(" @ rev. ") + rev; }
};

// The line the dialog shows when no model qualifies.
QString noModelsLine();

// Every model and revision of the configuration's series (the text of P9.41) and of later series,
// by series, model code and revision. Lower series are never offered.
std::vector<UpdateTarget> updateTargets(AppContext& ctx);

// True when the target is an earlier firmware revision of the configuration's own series.
bool isLowerRevision(const ConfigDocument& doc, const UpdateTarget& target);
// The warning shown for such a target; it only informs, the change goes ahead.
Prompt lowerRevisionWarning();

// The list line a stored list value is carried to: the line whose leading code equals the value
// ("99: Run enable" for 99), for P0.00 and P0.02 the line that is the value itself; -1 when the
// list has no such line.
int carriedListLine(int slot, const QStringList& lines, const QString& stored);

// Moves the configuration to the model and revision of the chosen dialog line ("<model> @ rev.
// <rev>"): stores the enabled entries, reloads the editor with the target's definitions, and
// carries over every stored value the target accepts; the others keep the target's default.
// closeDialog is called once the target is found, before the reload. A failure is reported
// with its location and ends the change where it was.
void Update(AppContext& ctx, const QString& chosenLine, const std::function<void()>& closeDialog = {});

// The refusal of Utilities > "Change Drive Rating" without a configuration: true when a
// configuration is loaded, otherwise the user is told and false is returned.
bool configurationToUpdate(AppContext& ctx);

} // namespace velmont
