/*
 * Registers the upload and download commands on the main frame. The hooks capture main by
 * reference, so the frame must outlive these commands. Each command keeps its own copy of the
 * hooks.
 */
#include "link/TransferCommands.h"

#include "app/Frame.h"
#include "link/UploadDownload.h"

namespace velmont {

void installTransferCommands(Frame& main, AppContext& ctx) {
    TransferHooks hooks;
    hooks.showAutoDetect = [&main] {
        main.runCommand(QStringLiteral("mnuAutoDetect"));
    };
    hooks.showConfigInfo = [&main] {
        main.runCommand(QStringLiteral("mnuStats"));
    };
    main.setCommand(QStringLiteral("mnuUpload"), [&ctx, hooks] { mnuUpload_Click(ctx, hooks); });
    main.setCommand(QStringLiteral("mnuDownload"), [&ctx, hooks] { mnuDownload_Click(ctx, hooks); });
}

} // namespace velmont
