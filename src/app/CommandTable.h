#pragma once

#include <span>

namespace velmont {

// What a command needs before it may be used. The main window enables a menu entry or toolbar
// button only when its command exists and every need is met; nothing else switches them.
enum CommandNeed : unsigned {
    NeedsNothing = 0,
    NeedsLink = 1U << 0,      // a drive connected
    NeedsNoLink = 1U << 1,    // no drive connected: connecting, scanning for one
    NeedsPidSeries = 1U << 2, // the connected drive has a PID loop (every series but the first)
    NeedsFile = 1U << 3,      // a configuration that a file holds
    NeedsDetailed = 1U << 4,  // a configuration in the detailed editor
};

// One row per menu entry, in menu order. A row without a name is a separator.
struct CommandRow {
    const char* name;    // the entry's control name, e.g. "mnuUpload"; the command runs by it
    const char* menu;    // "&File", or a sub-menu: "&File/New"
    const char* caption; // as the menu shows it
    unsigned needs;      // CommandNeed flags
    bool checkable;
};

// Sub-menus and the control names their own entries carry.
struct SubMenuRow {
    const char* path; // "&File/New"
    const char* name; // "mnuNew"
};

std::span<const CommandRow> commandTable();
std::span<const SubMenuRow> subMenuTable();
// The row of a command, or null for a name no entry carries.
const CommandRow* commandRow(const char* name);

// What the enabling of commands is derived from.
struct CommandContext {
    bool linkUp = false;
    int driveSeries = 0; // numeric value of the connected drive's series; 0 while unknown
    bool fileOpen = false;
    int configMode = 0; // 0 none, 1 detailed, 2 quick start, 3 schematic
};

bool needsMet(unsigned needs, const CommandContext& state);

} // namespace velmont
