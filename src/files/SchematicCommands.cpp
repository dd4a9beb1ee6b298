#include "files/SchematicCommands.h"

#include "app/AppContext.h"
#include "app/Frame.h"
#include "app/Prompter.h"
#include "files/SchematicFile.h"
#include "rules/Numbers.h"
#include "schematic/view/SchematicView.h"

namespace velmont {

namespace {

// The drawing of the open configuration, or a message when its series has no view yet: the
// configuration and its drawing stay open and are saved together all the same.
void showDrawing(Frame& main, AppContext& ctx) {
    if (showSchematicView(main, ctx) == nullptr) {
        ctx.prompter.ask(
            {QStringLiteral("Schematic View Not Available"),
             QStringLiteral("The schematic view of VQ%1 drives is not available in this version.")
                     .arg(static_cast<int>(leadingNumber(ctx.document.CurrentSeries))) +
                 kLineBreak +
                 QStringLiteral("The drawing settings are kept and saved with the configuration."),
             PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok});
    }
}

} // namespace

void installSchematicCommands(Frame& main, AppContext& ctx) {
    const auto show = [&main, &ctx] {
        showDrawing(main, ctx);
    };
    main.setCommand(QStringLiteral("mnuSchematic"), [&ctx, show] { mnuSchematic_Click(ctx, show); });
    main.setCommand(QStringLiteral("mnuOpenSchematic"), [&ctx, show] { mnuOpenSchematic_Click(ctx, show); });
    main.setCommand(QStringLiteral("frmSchematic"), show);
}

} // namespace velmont
