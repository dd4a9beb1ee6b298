#pragma once

#include <array>
#include <optional>
#include <span>

namespace velmont::editor {

// Where the detailed editor shows each parameter: one group tab per parameter group, and
// inside it pages that each carry a run of slots.

struct PageLayout {
    const char* caption; // as the page's tab shows it
    int first;           // slot range, inclusive
    int last;
};

struct GroupLayout {
    const char* tabCaption; // "P 0.xx"
    const char* title;      // the banner above the pages
    const char* titleName;  // the banner label's control name
    const char* buttonName; // the group's reference button, or nullptr
    const char* buttonText; //
    std::span<const PageLayout> pages;
};

inline constexpr int kGroupCount = 11;

// The 11 groups in tab order (tab index = group number).
std::span<const GroupLayout> groups();

struct PagePosition {
    int group;
    int page;
};

// The group tab and page that hold a slot; nothing for a slot the editor has no field for.
std::optional<PagePosition> pageOfSlot(int slot);

// Bringing these slots to the front first turns every group's pages back to their first page;
// for every other slot only its own group's pages change.
bool resetsEveryPage(int slot);

// Quick-start steps 0..7 end with the step-done buttons; steps 0..6 mark their parameters with
// green dots (wizP0, wizP1, wizP2, wizP3, wizP4, wizP7, wizP8), step 7 has none.
inline constexpr int kQuickStartSteps = 8;

struct QuickStartStep {
    const char* buttonText;      // the step-done button
    const char* dotName;         // name of the step's dot array, or nullptr
    std::span<const int> marked; // the slots that carry a dot
};

std::span<const QuickStartStep> quickStartSteps();

} // namespace velmont::editor
