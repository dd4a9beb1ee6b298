#pragma once

#include "DriveModel.h"

#include <QMap>
#include <vector>

namespace vqsim {

// The simulated drive behind the Modbus port: its parameter registers, the command registers
// P9.26 to P9.31, the fault records and the status block ST00.00 to ST00.18. Time moves only
// through advance(), so the behaviour is the same in a test as on a pseudo-terminal.
class SimDrive {
public:
    // Modbus exception codes the drive answers with.
    static constexpr int IllegalFunction = 1;
    static constexpr int IllegalAddress = 2;
    static constexpr int IllegalValue = 3;
    // What one request may read or write.
    static constexpr int MaxQuantity = 20;

    static constexpr int StatusBlockFirst = 0x2101; // ST00.00
    static constexpr int StatusBlockLast = 0x2113;  // ST00.18

    // Command and identity registers.
    static constexpr int FrequencyCommand = 0x091B; // P9.26
    static constexpr int RunCommand = 0x091C;       // P9.27
    static constexpr int DirectionCommand = 0x091D; // P9.28
    static constexpr int ExternalFault = 0x091E;    // P9.29
    static constexpr int FaultReset = 0x091F;       // P9.30
    static constexpr int JogCommand = 0x0920;       // P9.31
    static constexpr int FaultRecordFirst = 0x0620; // P6.31, the latest fault
    static constexpr int FaultRecordCount = 6;
    static constexpr int ExternalFaultCode = 7;

    explicit SimDrive(DriveModel model);

    struct ReadResult {
        int exception = 0; // 0 when the values are valid
        std::vector<qint16> values;
    };
    // Registers are the one-based register numbers (the wire carries them minus one).
    ReadResult read(int firstRegister, int quantity) const;
    // All or nothing: a refused value leaves every register as it was. Returns 0 or an exception.
    int write(int firstRegister, const std::vector<qint16>& values);

    // Lets the given time pass: ramps, transitions and the monitor values follow.
    void advance(double seconds);

    // Trips the drive: output off, the code in ST00.00 and on top of the fault records.
    void trip(int faultCode);

    // Sets a parameter register as the keypad would, read-only ones included; for start-up
    // options. False for a register that is not a parameter of the model, or a value outside its
    // limits or list.
    bool preset(int address, int value);

    const DriveModel& model() const { return model_; }
    qint16 value(int address) const;
    double outputFrequency() const { return outputHz_; }
    bool reverse() const { return reverse_; }

    static int parameterRegister(int slot) { return (slot / 100) * 256 + slot % 100 + 1; }

private:
    bool answers(int address) const;
    bool writable(int address) const;
    int checkValue(int address, int value) const; // 0 or IllegalValue
    void store(int address, int value);
    void holdFollowers();
    void refreshStatus();
    double display(int slot) const; // parameter value in display units; 0 when absent
    bool commandsFromSerial() const;

    DriveModel model_;
    QMap<int, int> values_; // register number → value held

    double outputHz_ = 0.0;
    bool reverse_ = false;
    bool jogging_ = false;
    bool jogRamp_ = false;
    bool accelerating_ = false;
    double pidFeedback_ = 0.0;
};

} // namespace vqsim
