#pragma once

namespace velmont {

class AppContext;
class Frame;
class SchematicWindow;

// The wiring schematic of the open VQ1 or VQ2 configuration (frmSchematic): a child window of the
// frame, created or brought to the front. It shows and changes the symbols of ctx.schematic and
// the labels of ctx.document; the caller has set both. For a VQ3 configuration it shows the two
// VQ3 pages instead (page 1 in front) and gives none.
SchematicWindow* showSchematicView(Frame& main, AppContext& ctx);
// Closes the open schematic view, or both VQ3 pages, without the save question (the caller has
// asked about the configuration already); the configuration returns to the detailed mode.
void closeSchematicView(Frame& main);

} // namespace velmont
