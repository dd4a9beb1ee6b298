/*
 * Holds the detailed editor's fixed layout tables and answers lookups over them. The tables cover
 * the eleven group tabs with their banners, optional reference buttons and pages of inclusive slot
 * ranges; the slot ranges whose display turns every group back to its first page; and the
 * quick-start steps with the slots each step marks. pageOfSlot scans groups in tab order and pages
 * in order, and returns the first range that holds the slot. The tables are constexpr, and
 * groups() and quickStartSteps() return spans over that static storage.
 */
#include "document/EditorLayout.h"

namespace velmont::editor {

namespace {

constexpr PageLayout kGroup0[] = {{"P 0.00 - P 0.04", 0, 7}};
// Outside group 0, each page's caption names its range as group × 100 + parameter; for example "P
// 1.12 - P 1.22" covers slots 112 to 122.
constexpr PageLayout kGroup1[] = {{"P 1.00 - P 1.11", 100, 111}, {"P 1.12 - P 1.22", 112, 122}};
constexpr PageLayout kGroup2[] = {{"P 2.00 - P 2.10", 200, 210}};
constexpr PageLayout kGroup3[] = {
    {"P 3.00 - P 3.10", 300, 310}, {"P 3.11 - P 3.20", 311, 320}, {"P 3.21 - P 3.31", 321, 331}};
// The second page's caption is written without a P before 4.18, as the window has always shown it.
constexpr PageLayout kGroup4[] = {{"P 4.00 - P 4.10", 400, 410}, {"P 4.11 - 4.18", 411, 418}};
constexpr PageLayout kGroup5[] = {{"P 5.00 - P 5.12", 500, 512}, {"P 5.13 - P 5.15", 513, 515}};
constexpr PageLayout kGroup6[] = {
    {"P 6.00 - P 6.12", 600, 612}, {"P 6.13 - P 6.25", 613, 625}, {"P 6.26 - P 6.37", 626, 637}};
constexpr PageLayout kGroup7[] = {
    {"P 7.00 - P 7.11", 700, 711}, {"P 7.12 - P 7.23", 712, 723}, {"P 7.24 - P 7.28", 724, 728}};
constexpr PageLayout kGroup8[] = {{"P 8.00 - P 8.02", 800, 802}};
constexpr PageLayout kGroup9[] = {{"P 9.00 - P 9.12", 900, 912},
                                  {"P 9.13 - P 9.25", 913, 925},
                                  {"P 9.26 - P 9.38", 926, 938},
                                  {"P 9.39 - P 9.42", 939, 942}};
constexpr PageLayout kGroup10[] = {{"P 10.00 - P 10.05", 1000, 1005}};

// The array order is the tab order, so the group index that pageOfSlot returns is also the group
// tab's index; kGroupCount fixes the array size, so adding a group means changing both.
constexpr std::array<GroupLayout, kGroupCount> kGroups{{
    {"P 0.xx", "MOTOR PARAMETERS", "lblP0Banner", nullptr, nullptr, kGroup0},
    {"P 1.xx", "RAMPS", "Label1", nullptr, nullptr, kGroup1},
    {"P 2.xx", "VOLTS / HERTZ SETTINGS", "lblP2Banner", "cmdP200_Truth", "Dependencies", kGroup2},
    {"P 3.xx", "DIGITAL PARAMETERS", "Label4", "cmdTruthMatrix", "Multi-Speed Matrix", kGroup3},
    {"P 4.xx", "ANALOG PARAMETERS", "Label2", nullptr, nullptr, kGroup4},
    {"P 5.xx", "PRESETS", "Label3", "cmdMatrix", "Multi-Speed Matrix", kGroup5},
    {"P 6.xx", "PROTECTION", "Label5", nullptr, nullptr, kGroup6},
    {"P 7.xx", "PID", "Label6", nullptr, nullptr, kGroup7},
    {"P 8.xx", "DISPLAY", "Label7", nullptr, nullptr, kGroup8},
    {"P 9.xx", "COMMUNICATIONS", "Label8", nullptr, nullptr, kGroup9},
    // This button opens the closed-loop diagram, so it says so.
    {"P 10.xx", "ENCODER FEEDBACK", "Label9", "cmdDiagram", "Closed Loop Diagram", kGroup10},
}};

// An inclusive run of slots; a slot equal to first or last is inside.
struct SlotRange {
    int first;
    int last;
};

// The motor page, the V/Hz page, the first analog, preset and display pages.
constexpr SlotRange kResettingRanges[] = {{0, 7}, {200, 210}, {400, 410}, {500, 512}, {800, 802}};

// Each list holds the slots that one quick-start step marks with a dot, in ascending order; a list
// need not be a contiguous run.
constexpr int kDots0[] = {0, 1, 2, 3, 4, 5};
constexpr int kDots1[] = {100, 101, 102, 105};
constexpr int kDots2[] = {200, 202, 210};
constexpr int kDots3[] = {300, 301, 302, 303, 304, 305, 306, 307, 308,
                          309, 310, 311, 312, 313, 314, 316, 317};
constexpr int kDots4[] = {400, 402, 403, 405, 407, 408, 411};
constexpr int kDots7[] = {700, 701, 702, 703, 710, 720, 721};
constexpr int kDots8[] = {800, 801, 802};

// Entries match the steps by position: step 5 uses the P7 dots and step 6 the P8 dots. The last
// step's null name and empty span give it no dots.
constexpr std::array<QuickStartStep, kQuickStartSteps> kSteps{{
    {"Done w/ P0.xx", "wizP0", kDots0},
    {"Done w/ P1.xx", "wizP1", kDots1},
    {"Done w/ P2.xx", "wizP2", kDots2},
    {"Done w/P3.xx", "wizP3", kDots3},
    {"Done w/ P4.xx", "wizP4", kDots4},
    {"Done w/ P7.xx", "wizP7", kDots7},
    {"Done w/ P8.xx", "wizP8", kDots8},
    {"Done w/ P9.xx", nullptr, {}},
}};

} // namespace

std::span<const GroupLayout> groups() {
    return kGroups;
}

// The ranges in the tables do not overlap, so the first match is the only match. A slot between
// ranges, such as 8 or 123, returns nullopt.
std::optional<PagePosition> pageOfSlot(int slot) {
    for (int group = 0; group < kGroupCount; ++group) {
        const auto pages = kGroups[static_cast<size_t>(group)].pages;
        for (size_t page = 0; page < pages.size(); ++page) {
            if (slot >= pages[page].first && slot <= pages[page].last) {
                return PagePosition{group, static_cast<int>(page)};
            }
        }
    }
    return std::nullopt;
}

// For example, 205 lies within 200..210 and returns true, while 211 and 411 fall outside every
// range and return false.
bool resetsEveryPage(int slot) {
    for (const SlotRange& range : kResettingRanges) {
        if (slot >= range.first && slot <= range.last) {
            return true;
        }
    }
    return false;
}

std::span<const QuickStartStep> quickStartSteps() {
    return kSteps;
}

} // namespace velmont::editor
