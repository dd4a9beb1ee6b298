#pragma once

#include <QString>

namespace velmont {

class AppContext;

// The File menu's configuration commands.

// Asks whether to save unsaved changes (when there are any and a configuration is open) and
// saves on Yes.
void askToSaveChanges(AppContext& ctx);

void mnuOpenDetailed_Click(AppContext& ctx);
void mnuSave_Click(AppContext& ctx);
void mnuSaveAs_Click(AppContext& ctx);
void mnuClose_Click(AppContext& ctx);

// The folder offered for configuration files: the Configs folder, or the program folder when
// it does not exist.
QString configDialogFolder(const AppContext& ctx);

} // namespace velmont
