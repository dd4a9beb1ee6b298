/*
 * Builds a new configuration from the catalogue defaults of the document's CurrentSeries,
 * CurrentModel and CurrentRev, then saves it at once through mnuSave_Click with ConfigMode set to
 * "1", "2" or "3" for the Detailed, Wizard or Schematic mode. The status list shows a busy bar and
 * logs a start and a completion line around the work. Any Failure thrown inside the try unwinds to
 * the one catch, which restores the pointer, hides the bar, reports through ErrHandler and returns
 * false. A mode matching none of the three loads the data but neither marks nor saves it.
 */
#include "document/NewConfig.h"

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "files/FileCommands.h"
#include "rules/Numbers.h"

namespace velmont {

bool StartNewConfig(AppContext& ctx, const QString& mode) {
    // Null is allowed: each use of the shell below is checked, and the rest of the work does not
    // depend on it.
    ShellControl* shell = ctx.errors.shell();
    StatusList& list = ctx.statusList;
    try {
        if (shell != nullptr) {
            shell->closeDrawingWindows();
            shell->setBusyPointer();
        }
        list.setBarVisible(true);
        list.setStatusText(QStringLiteral("Preparing for new config"));
        list.append(QStringLiteral("New File operation started ") + ctx.clock.stamp() + QStringLiteral("."));
        ConfigDocument& doc = ctx.document;
        getParamData(ctx, QStringLiteral("qryTabParams"), doc.CurrentSeries, doc.CurrentModel,
                     doc.CurrentRev);
        // A new configuration has a new drawing, saved beside it in schematic mode.
        ctx.schematic.reset(static_cast<int>(leadingNumber(doc.CurrentSeries)));
        if (mode == QLatin1String("Detailed")) {
            if (shell != nullptr) {
                shell->showEditor();
            }
            doc.ConfigChanged = true;
            doc.ConfigMode = QStringLiteral("1");
            mnuSave_Click(ctx);
        } else if (mode == QLatin1String("Wizard")) {
            doc.ConfigChanged = true;
            doc.ConfigMode = QStringLiteral("2");
            mnuSave_Click(ctx);
        } else if (mode == QLatin1String("Schematic")) {
            doc.ConfigChanged = true;
            doc.ConfigMode = QStringLiteral("3");
            mnuSave_Click(ctx);
        }
        if (shell != nullptr) {
            shell->resetPointer();
        }
        list.setBarVisible(false);
        list.setStatusText(QStringLiteral(" "));
        list.append(QStringLiteral("New File operation completed ") + ctx.clock.stamp() +
                    QStringLiteral("."));
        return true;
    } catch (const Failure& failure) {
        if (shell != nullptr) {
            shell->resetPointer();
        }
        list.setBarVisible(false);
        list.setStatusText(QStringLiteral(" "));
        ctx.errors.ErrHandler(failure.number, failure.description,
                              QStringLiteral("frmNewConfigDialog, StartNewConfig"));
        return false;
    }
}

} // namespace velmont
