#pragma once

#include <QString>

namespace velmont {

class AppContext;

// Creates a new configuration of the document's CurrentSeries/CurrentModel/CurrentRev from the
// catalogue defaults, opens it in the window of the mode ("Detailed", "Wizard", "Schematic")
// and saves it at once to ConfigPath. False when it failed (the failure is reported).
bool StartNewConfig(AppContext& ctx, const QString& mode);

} // namespace velmont
