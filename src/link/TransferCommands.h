#pragma once

namespace velmont {

class AppContext;
class Frame;

// Routes the Drive menu's "Upload" and "Download" (and their toolbar buttons) to the transfers.
// "Connect now?" answered Yes runs the "mnuAutoDetect" command; "Drive not supported" answered
// Yes runs "mnuStats", the configuration information window.
void installTransferCommands(Frame& main, AppContext& ctx);

} // namespace velmont
