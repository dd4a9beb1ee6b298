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

// Modbus register number of a parameter: group * 256 + number + 1.
int parameterRegister(int slot);

} // namespace velmont
