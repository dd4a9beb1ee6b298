#pragma once

#include <QString>
#include <array>

namespace velmont {

// Parameter Pg.nn lives in slot g * 100 + nn; every per-slot array covers slots 0..1099.
inline constexpr int kSlotCount = 1100;
inline constexpr int kLastFieldSlot = 1005;

// "P0.05", "P3.17", "P10.05".
QString displayCode(int slot);

// The editor has a text entry for 228 slots (every slot of a group's range) and a drop-down
// list for some of them.
bool slotHasField(int slot);
bool slotHasList(int slot);

// The value a line of a slot's list stands for, and back. A line stands for its position, except
// in P3.02 to P3.10, whose last line stands for 99 (the drive's run-enable function). Not for
// P0.00 and P0.02, whose lines are the values themselves.
inline constexpr int kLastLineValue = 99;
int listLineValue(int slot, int line, qsizetype lineCount);
// -1 when no line of the list stands for the value.
int listLineOf(int slot, int value, qsizetype lineCount);

// Modbus register number of a parameter: group * 256 + number + 1.
int parameterRegister(int slot);

} // namespace velmont
