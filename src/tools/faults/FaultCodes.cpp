/*
 * Turns the drive's fault-record registers and fault codes into the register numbers, OPC item
 * codes, captions and texts the fault viewer shows. Record index i (0 to 5) stands for P6.31 + i
 * throughout, so the three record functions stay in step by adding the same index to their first
 * value.
 */
#include "tools/faults/FaultCodes.h"

#include <array>

namespace velmont::faults {

namespace {

// Index = fault code.
constexpr std::array<const char*, 21> kFaultTexts = {
    "No Faults Occurred",
    "Over-Current (oc)",
    "Over-Voltage (ov)",
    "Overheat (oH)",
    "Overload (oL)",
    "Overload 1 (oL1)",
    "Overload 2 (oL2)",
    "External Fault (EF)",
    "CPU Failure 1 (CF1)",
    "CPU Failure 2 (CF2)",
    "CPU Failure 3 (CF3)",
    "Hardware Protection Fault (HPF)",
    "Over-Current During Accel (OCA)",
    "Over-Current During Decel (OCd)",
    "Over-Current During Steady State (OCn)",
    "Ground Fault or Fuse Failure (GFF)",
    "Reserved",
    "Input Power 3 Phase Loss",
    "External Base Block (bb)",
    "Auto Adjust Accel/Decel Failure (cFA)",
    "Software Protection Fault",
};

// One caption per record, in the same newest-first order as the registers.
constexpr std::array<const char*, kRecordCount> kRecordCaptions = {
    "P6.31 - Present Fault Record:",         "P6.32 - 2nd Most Recent Fault Record:",
    "P6.33 - 3rd Most Recent Fault Record:", "P6.34 - 4th Most Recent Fault Record:",
    "P6.35 - 5th Most Recent Fault Record:", "P6.36 - 6th Most Recent Fault Record:",
};

} // namespace

// Index 2 gives 0x0622, the register of P6.33.
int recordRegister(int index) {
    return kFirstRecordRegister + index;
}

// Index 2 gives "633".
QString recordCode(int index) {
    return QString::number(631 + index);
}

QString recordCaption(int index) {
    // at() throws std::out_of_range for an index outside 0 to 5.
    return QString::fromLatin1(kRecordCaptions.at(static_cast<std::size_t>(index)));
}

// A code out of the table's range keeps its number: 25 reads "Unknown Fault Code (25)", -1 reads
// "Unknown Fault Code (-1)".
QString faultText(int code) {
    if (code >= 0 && code < static_cast<int>(kFaultTexts.size())) {
        return QString::fromLatin1(kFaultTexts[static_cast<std::size_t>(code)]);
    }
    return QStringLiteral("Unknown Fault Code (") + QString::number(code) + QLatin1Char(')');
}

} // namespace velmont::faults
