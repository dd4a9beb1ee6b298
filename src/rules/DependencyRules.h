#pragma once

#include <QString>

namespace velmont {

class AppContext;

// The fixed rules between parameters. The series and revision choose a rule set; every
// other combination has none.
enum class RuleSet { None, A, B, C, CPlus };

RuleSet ruleSetFor(const QString& seriesCode, const QString& revision);
// The slots that trigger a rule of the set (the catalogue marks exactly these Dependent).
QList<int> triggerSlots(RuleSet set);

// Runs the rules that the committed slot triggers, acting on the document's fields. The
// model plays no part.
void Dependent(AppContext& ctx, int slot, const QString& seriesCode, const QString& model,
               const QString& revision);

} // namespace velmont
