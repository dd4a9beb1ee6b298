/*
 * Holds the fixed menu table and the rule that enables its commands. Rows are in menu order, with
 * separators as nameless rows, and the sub-menu rows give control names to the sub-menus whose
 * paths the command rows use. commandRow finds a row by control name. needsMet checks a row's
 * needs flags against the current CommandContext.
 */
#include "app/CommandTable.h"

#include <array>
#include <cstring>

namespace velmont {

namespace {

// The element type and count are deduced from the rows. Only mnuStartMenu is checkable, and mnuPID
// alone combines two needs.
constexpr std::array kCommands{
    CommandRow{"mnuNewDetailed", "&File/New", "Detailed Configuration", NeedsNothing, false},
    CommandRow{"mnuNewWizard", "&File/New", "Quick Start Configuration", NeedsNothing, false},
    CommandRow{"mnuSchematicConfig", "&File/New", "Schematic Configuration", NeedsNothing, false},
    CommandRow{"mnuOpenDetailed", "&File", "Open Configuration", NeedsNothing, false},
    CommandRow{nullptr, "&File", nullptr, NeedsNothing, false},
    CommandRow{"mnuSave", "&File", "Save", NeedsFile, false},
    CommandRow{"mnuSaveAs", "&File", "Save As", NeedsNothing, false},
    CommandRow{nullptr, "&File", nullptr, NeedsNothing, false},
    CommandRow{"mnuClose", "&File", "Close Configuration", NeedsFile, false},
    CommandRow{nullptr, "&File", nullptr, NeedsNothing, false},
    CommandRow{"mnuExit", "&File", "E&xit", NeedsNothing, false},

    CommandRow{"mnuAutoDetect", "&Drive", "Auto Detect", NeedsNoLink, false},
    CommandRow{"mnuConnect", "&Drive", "Connect", NeedsNoLink, false},
    CommandRow{"mnuDisconnect", "&Drive", "Disconnect", NeedsLink, false},
    CommandRow{nullptr, "&Drive", nullptr, NeedsNothing, false},
    CommandRow{"mnuUpload", "&Drive", "Upload", NeedsLink, false},
    CommandRow{"mnuDownload", "&Drive", "Download", NeedsLink, false},

    CommandRow{"mnuDetail", "&View", "Detailed", NeedsNothing, false},
    CommandRow{"mnuSchematic", "&View", "Schematic", NeedsDetailed, false},

    CommandRow{"mnuTrend", "&Utilities", "Trend", NeedsLink, false},
    CommandRow{"mnuPID", "&Utilities", "PID Tuning", NeedsLink | NeedsPidSeries, false},
    CommandRow{"mnuKeypad", "&Utilities", "Maintenance Keypad", NeedsLink, false},
    CommandRow{nullptr, "&Utilities", nullptr, NeedsNothing, false},
    CommandRow{"mnuStats", "&Utilities/Current Config", "Display Config Information", NeedsNothing, false},
    CommandRow{"mnuCompare", "&Utilities/Current Config", "Compare Current Config -> Defaults", NeedsFile,
               false},
    CommandRow{"mnuPrintConfig", "&Utilities/Current Config", "Print Current Config", NeedsDetailed, false},
    CommandRow{"mnuFaults", "&Utilities", "Display Drive Faults", NeedsNothing, false},
    CommandRow{"mnuStatusList", "&Utilities", "Show Status List Viewer", NeedsNothing, false},
    CommandRow{"mnuUpdate", "&Utilities", "Change Drive Rating", NeedsFile, false},
    CommandRow{nullptr, "&Utilities", nullptr, NeedsNothing, false},
    CommandRow{"mnuQuickInfo", "&Utilities", "Open Project Navigator", NeedsNothing, false},
    CommandRow{"mnuStartMenu", "&Utilities", "Show Project Navigator At Program Start", NeedsNothing, true},

    CommandRow{"mnuCascade", "&Window", "Cascade", NeedsNothing, false},

    CommandRow{"mnuContents", "&Help", "Contents", NeedsNothing, false},
    CommandRow{"mnuIndex", "&Help", "Index", NeedsNothing, false},
    CommandRow{"mnuSearch", "&Help", "Search", NeedsNothing, false},
    CommandRow{nullptr, "&Help", nullptr, NeedsNothing, false},
    CommandRow{"mnuAbout", "&Help", "About", NeedsNothing, false},
};

// Each path here is the menu of command rows above, so the two tables must use the same spelling.
constexpr std::array kSubMenus{
    SubMenuRow{"&File/New", "mnuNew"},
    SubMenuRow{"&Utilities/Current Config", "mnuCurrentConfig"},
};

} // namespace

// The spans view static tables, so they stay valid for the whole run.
std::span<const CommandRow> commandTable() {
    return kCommands;
}

std::span<const SubMenuRow> subMenuTable() {
    return kSubMenus;
}

const CommandRow* commandRow(const char* name) {
    // A linear scan that skips separators, whose name is null, and returns the first row carrying
    // the name.
    for (const CommandRow& row : kCommands) {
        if (row.name != nullptr && std::strcmp(row.name, name) == 0) {
            return &row;
        }
    }
    return nullptr;
}

// Each set flag is checked on its own and any unmet one fails. NeedsNothing (0) is therefore
// always met, while NeedsLink together with NeedsNoLink never can be.
bool needsMet(unsigned needs, const CommandContext& state) {
    if ((needs & NeedsLink) != 0 && !state.linkUp) {
        return false;
    }
    if ((needs & NeedsNoLink) != 0 && state.linkUp) {
        return false;
    }
    // Series 0 (unknown) and 1 both fail. mnuPID, which also needs the link, is therefore enabled
    // only with a connected drive of series 2 or above.
    if ((needs & NeedsPidSeries) != 0 && state.driveSeries <= 1) {
        return false;
    }
    if ((needs & NeedsFile) != 0 && !state.fileOpen) {
        return false;
    }
    // Only the detailed mode, 1, passes; quick start (2) and schematic (3) do not.
    if ((needs & NeedsDetailed) != 0 && state.configMode != 1) {
        return false;
    }
    return true;
}

} // namespace velmont
