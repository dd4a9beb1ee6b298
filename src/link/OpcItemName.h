#pragma once

#include <QString>

namespace velmont {

// The one way a register becomes the name of its item on an OPC server (without the device
// prefix): "P" + two-digit group + "." + two-digit number + "@WORD" for parameter Pg.nn
// (P9.41 is "P09.41@WORD", P10.05 is "P10.05@WORD"), "ST00." + two digits + "@WORD" for status
// register ST00.nn. Empty for a register that is neither.
QString opcItemName(int reg);
// The same for a slot (g × 100 + nn).
QString opcItemNameOfSlot(int slot);

// Any spelling of an item that the program's windows have used, in its canonical form:
// "ST0.13@WORD" and "st00.13@word" are "ST00.13@WORD", "P010.05@WORD" is "P10.05@WORD",
// a code "720" (slot digits) is "P07.20@WORD". Empty when the text names no register.
QString canonicalOpcItemName(const QString& spelling);

// The register an item stands for, in any of those spellings (a device prefix before the item
// is passed over); 0 when the text names no register.
int opcItemRegister(const QString& spelling);

} // namespace velmont
