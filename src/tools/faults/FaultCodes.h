#pragma once

#include <QString>

namespace velmont::faults {

// The drive keeps its last six trips in P6.31 (the present fault) to P6.36, newest first, and
// shifts them down on every trip.
inline constexpr int kRecordCount = 6;
// P6.31 as the one-based register number: 6 x 256 + 31 + 1.
inline constexpr int kFirstRecordRegister = 0x0620;

// What a record label shows before anything was read.
inline constexpr const char* kNotReadYet = "N/A";
// What a record label shows when its read failed: the drive's answer is not known, and the
// previous text must not pass for it.
inline constexpr const char* kCouldNotBeRead = "Could Not Be Read";

// Record index 0 to 5 (P6.31 to P6.36).
int recordRegister(int index);
// The parameter code that names the record's OPC item: "631" to "636".
QString recordCode(int index);
// "P6.31 - Present Fault Record:" ... "P6.36 - 6th Most Recent Fault Record:".
QString recordCaption(int index);

// The explanation of a fault code as the drive's documentation words it; a code the drive does
// not document reads "Unknown Fault Code (n)" with the number as the drive sent it.
QString faultText(int code);

} // namespace velmont::faults
