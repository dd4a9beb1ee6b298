#include "files/SchematicCommands.h"

#include "app/AppContext.h"
#include "app/Frame.h"
#include "files/SchematicFile.h"
#include "schematic/view/SchematicView.h"

namespace velmont {

namespace {

// The drawing of the open configuration: the one-page view of a VQ1 or VQ2 drive, or the two
// pages of a VQ3 drive.
void showDrawing(Frame& main, AppContext& ctx) {
    showSchematicView(main, ctx);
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
