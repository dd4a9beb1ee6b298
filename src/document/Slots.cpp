/*
 * Maps editor slots to parameter codes and Modbus registers, and answers which slots get an entry
 * and a drop-down list from two fixed range tables, searched in order on every call. The list
 * helpers translate between a list line and the value it stands for.
 */
#include "document/Slots.h"

#include <utility>

namespace velmont {

namespace {

struct GroupFields {
    int first;
    int last;
};

// Slot ranges of the editor, group by group.
constexpr std::array<GroupFields, 11> kGroups{{
    {0, 7},
    {100, 122},
    {200, 210},
    {300, 331},
    {400, 418},
    {500, 515},
    {600, 637},
    {700, 728},
    {800, 802},
    {900, 942},
    {1000, 1005},
}};

// Slots whose field has a drop-down list, as inclusive ranges.
constexpr auto kListSlots = std::to_array<std::pair<int, int>>({
    {0, 0},     {2, 2},     {5, 5},     {100, 100},   {107, 107},   {200, 200}, {208, 208}, {210, 210},
    {300, 314}, {331, 331}, {400, 401}, {404, 405},   {411, 411},   {413, 414}, {418, 418}, {600, 607},
    {630, 636}, {700, 700}, {702, 702}, {704, 704},   {727, 727},   {800, 800}, {802, 802}, {900, 904},
    {907, 908}, {927, 931}, {939, 942}, {1001, 1001}, {1005, 1005},
});

// The digital input functions P3.02 to P3.10 end their lists with the value 99.
bool lastLineIs99(int slot) {
    return slot >= 302 && slot <= 310;
}

} // namespace

QString displayCode(int slot) {
    if (slot < 10) {
        return QStringLiteral("P0.0") + QString::number(slot);
    }
    if (slot < 100) {
        return QStringLiteral("P0.") + QString::number(slot);
    }
    const QString digits = QString::number(slot);
    // For groups 1 and up, 317 gives "317", split into "3" and "17" as "P3.17"; 1005 gives
    // "P10.05".
    return QStringLiteral("P") + digits.left(digits.size() - 2) + QStringLiteral(".") + digits.right(2);
}

bool slotHasField(int slot) {
    for (const GroupFields& group : kGroups) {
        if (slot >= group.first && slot <= group.last) {
            return true;
        }
    }
    return false;
}

bool slotHasList(int slot) {
    for (const auto& [first, last] : kListSlots) {
        if (slot >= first && slot <= last) {
            return true;
        }
    }
    return false;
}

int listLineValue(int slot, int line, qsizetype lineCount) {
    if (lastLineIs99(slot) && lineCount > 0 && line == lineCount - 1) {
        return kLastLineValue;
    }
    return line;
}

int listLineOf(int slot, int value, qsizetype lineCount) {
    if (lastLineIs99(slot) && lineCount > 0) {
        if (value == kLastLineValue) {
            return static_cast<int>(lineCount - 1);
        }
        // The last position is taken by 99.
        --lineCount;
    }
    return value >= 0 && value < lineCount ? value : -1;
}

int parameterRegister(int slot) {
    // Slot 317: 3 * 256 + 17 + 1 = 786.
    return (slot / 100) * 256 + slot % 100 + 1;
}

} // namespace velmont
