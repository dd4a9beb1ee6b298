#pragma once

namespace velmont {

class AppContext;
class Frame;

// Registers the schematic commands with the frame: View > Schematic ("mnuSchematic"), the open
// schematic command of the project navigator ("mnuOpenSchematic") and "frmSchematic", which
// shows the drawing of a configuration just created in schematic mode.
void installSchematicCommands(Frame& main, AppContext& ctx);

} // namespace velmont
