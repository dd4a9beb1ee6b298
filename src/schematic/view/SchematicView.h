#pragma once

namespace velmont {

class AppContext;
class Frame;
class SchematicWindow;

// The wiring schematic of the open VQ1 or VQ2 configuration (frmSchematic): a child window of the
// frame, created or brought to the front. It shows and changes the symbols of ctx.schematic and
// the labels of ctx.document; the caller has set both. None for a configuration of another
// series (the VQ3 pages are a view of their own).
SchematicWindow* showSchematicView(Frame& main, AppContext& ctx);
// Closes the open schematic view without its save question (the caller has asked about the
// configuration already); the configuration returns to the detailed mode.
void closeSchematicView(Frame& main);

} // namespace velmont
