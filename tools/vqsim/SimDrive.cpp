/*
 * Simulates one drive's Modbus register map on top of a DriveModel. values_ holds every register
 * value: parameters are seeded from their catalogue defaults, and the status block is computed
 * from the simulated motor. read and write check the quantity, the addresses and the values before
 * changing anything. store applies the side effects of the fault and reset registers, and
 * holdFollowers then keeps dependent parameters at or below their leaders. advance moves the
 * output frequency along the configured ramps over one time step. refreshStatus follows every
 * change, because status registers 1 to 18 are derived there.
 */
#include "SimDrive.h"

#include <algorithm>
#include <cmath>

namespace vqsim {

namespace {

constexpr int MotorRatedVoltage = 0;      // P0.00
constexpr int MotorRatedCurrent = 1;      // P0.01
constexpr int BaseFrequency = 2;          // P0.02
constexpr int BaseSpeed = 3;              // P0.03
constexpr int StopMethod = 100;           // P1.00: 1 coasts
constexpr int AccelTime = 101;            // P1.01
constexpr int DecelTime = 102;            // P1.02
constexpr int JogAccelTime = 105;         // P1.05
constexpr int CurrentDetection = 317;     // P3.17
constexpr int CommandSource = 300;        // P3.00: 3 and 4 are the serial port
constexpr int FrequencySource = 400;      // P4.00: 5 is the serial port
constexpr int JogFrequency = 500;         // P5.00
constexpr int UpperFrequency = 615;       // P6.15
constexpr int LowerFrequency = 616;       // P6.16
constexpr int PidMode = 700;              // P7.00
constexpr int PidFullScale = 701;         // P7.01
constexpr int PidSetpoint = 710;          // P7.10
constexpr int LastPidMultiSetpoint = 717; // P7.17
constexpr int DisplayScaling = 801;       // P8.01
constexpr int FrequencyCommandSlot = 926; // P9.26

// A parameter held at or below another one, as the drive itself keeps them.
struct HeldBelow {
    int follower;
    int leader;
};

std::vector<HeldBelow> heldBelowRules() {
    // The rules compare display values, so a follower and a leader with different resolutions are
    // still compared in the same units. P7.10 to P7.17 all follow P7.01.
    std::vector<HeldBelow> rules = {{CurrentDetection, MotorRatedCurrent}, {LowerFrequency, UpperFrequency}};
    for (int slot = PidSetpoint; slot <= LastPidMultiSetpoint; ++slot) {
        rules.push_back({slot, PidFullScale});
    }
    return rules;
}

qint16 clamp16(double value) {
    // Rounds to the nearest integer, then saturates, so 40000 becomes 32767 rather than wrapping.
    return static_cast<qint16>(std::clamp<long>(std::lround(value), -32768, 32767));
}

bool isCommandRegister(int address) {
    // Every address from FrequencyCommand through JogCommand counts as a command register.
    return address >= SimDrive::FrequencyCommand && address <= SimDrive::JogCommand;
}

int statusRegister(int n) {
    return SimDrive::StatusBlockFirst + n;
}

} // namespace

SimDrive::SimDrive(DriveModel model) : model_(std::move(model)) {
    // Every catalogue register starts at its default in register units. Registers the model lacks
    // are not inserted and read as 0.
    for (const ParameterRegister& reg : std::as_const(model_.registers)) {
        values_.insert(reg.address, reg.initial);
    }
    holdFollowers();
    refreshStatus();
}

qint16 SimDrive::value(int address) const {
    // Truncated to 16 bits, the width a Modbus register carries.
    return static_cast<qint16>(values_.value(address, 0));
}

double SimDrive::display(int slot) const {
    const auto reg = model_.registers.constFind(parameterRegister(slot));
    // A slot the model lacks displays as 0.0. Callers such as advance treat that as unset; for
    // example, the base frequency then falls back to 60 Hz.
    return reg == model_.registers.cend() ? 0.0 : values_.value(reg->address, 0) * reg->resolution;
}

bool SimDrive::answers(int address) const {
    if (address >= StatusBlockFirst && address <= StatusBlockLast) {
        return true;
    }
    if (address < 1) {
        return false;
    }
    // Worked: address 259 is group 1, number 2. It answers if any model of the series has P1.02 or
    // a higher number in group 1, even though this model may lack it and answer 0.
    const int group = (address - 1) / 256;
    const int number = (address - 1) % 256;
    const auto last = model_.lastNumberOfGroup.constFind(group);
    return last != model_.lastNumberOfGroup.cend() && number <= *last;
}

bool SimDrive::writable(int address) const {
    if (!answers(address) || (address >= StatusBlockFirst && address <= StatusBlockLast)) {
        return false;
    }
    const auto reg = model_.registers.constFind(address);
    // The command registers are marked read-only in the catalogue only to keep them out of a
    // configuration download; the drive takes them from the serial port.
    return reg == model_.registers.cend() || !reg->readOnly || isCommandRegister(address);
}

int SimDrive::checkValue(int address, int value) const {
    const auto reg = model_.registers.constFind(address);
    if (reg == model_.registers.cend()) {
        return 0; // a register the model lacks takes anything and keeps nothing
    }
    // List registers are checked only for membership in choices; all others are checked against
    // the range.
    if (!reg->choices.isEmpty() ? !reg->choices.contains(value)
                                : (value < reg->minimum || value > reg->maximum)) {
        return IllegalValue;
    }
    // Run is refused while status register 0 holds a fault code; stop (0) is still accepted.
    if (address == RunCommand && value == 1 && this->value(statusRegister(0)) != 0) {
        return IllegalValue; // no run while a fault is present
    }
    return 0;
}

SimDrive::ReadResult SimDrive::read(int firstRegister, int quantity) const {
    ReadResult result;
    // The quantity is checked before any address, so a request that is too long fails with
    // IllegalValue even if its addresses are also bad.
    if (quantity < 1 || quantity > MaxQuantity) {
        result.exception = IllegalValue;
        return result;
    }
    for (int address = firstRegister; address < firstRegister + quantity; ++address) {
        if (!answers(address)) {
            result.exception = IllegalAddress;
            // A single unanswered address in the range fails the whole read, with no partial
            // values returned.
            result.values.clear();
            return result;
        }
        result.values.push_back(value(address));
    }
    return result;
}

int SimDrive::write(int firstRegister, const std::vector<qint16>& values) {
    const int quantity = static_cast<int>(values.size());
    if (quantity < 1 || quantity > MaxQuantity) {
        return IllegalValue;
    }
    // Three passes make the write all-or-nothing: first every address, then every value, and only
    // then storing. A refusal therefore leaves every register unchanged.
    for (int i = 0; i < quantity; ++i) {
        if (!writable(firstRegister + i)) {
            return IllegalAddress;
        }
    }
    for (int i = 0; i < quantity; ++i) {
        if (const int refused = checkValue(firstRegister + i, values[static_cast<std::size_t>(i)])) {
            return refused;
        }
    }
    for (int i = 0; i < quantity; ++i) {
        store(firstRegister + i, values[static_cast<std::size_t>(i)]);
    }
    // Followers and status are brought up to date once for the whole block.
    holdFollowers();
    refreshStatus();
    return 0;
}

bool SimDrive::preset(int address, int value) {
    // preset skips writable's read-only check and store's side effects, so it can set registers
    // the catalogue marks read-only, but never a register the model lacks.
    if (!model_.registers.contains(address) || checkValue(address, value) != 0) {
        return false;
    }
    values_[address] = value;
    holdFollowers();
    refreshStatus();
    return true;
}

void SimDrive::store(int address, int value) {
    if (!model_.registers.contains(address)) {
        return;
    }
    switch (address) {
    case ExternalFault:
        // The value is kept, and a value of 1 also trips with ExternalFaultCode.
        values_[address] = value;
        if (value == 1) {
            trip(ExternalFaultCode);
        }
        return;
    case FaultReset: {
        const int fault = this->value(statusRegister(0));
        // A reset does nothing while the external fault that caused the trip is still held at 1.
        const bool causeRemains = fault == ExternalFaultCode && this->value(ExternalFault) == 1;
        if (value == 1 && !causeRemains) {
            values_[statusRegister(0)] = 0;
        }
        // The reset register always reads back 0, so each reset needs a fresh write of 1.
        values_[address] = 0;
        return;
    }
    default:
        values_[address] = value;
        return;
    }
}

void SimDrive::holdFollowers() {
    // A rule is skipped when the model lacks its follower or its leader.
    for (const HeldBelow& rule : heldBelowRules()) {
        const auto follower = model_.registers.constFind(parameterRegister(rule.follower));
        if (follower == model_.registers.cend() ||
            !model_.registers.contains(parameterRegister(rule.leader))) {
            continue;
        }
        const double leader = display(rule.leader);
        if (display(rule.follower) > leader) {
            // Example: a lower frequency of 70.0 Hz against an upper frequency of 60.0 Hz sets the
            // lower one to 60.0 in its own resolution, clamped to its catalogue range.
            values_[follower->address] =
                std::clamp(toRegister(leader, follower->resolution), follower->minimum, follower->maximum);
        }
    }
}

void SimDrive::trip(int faultCode) {
    // Shifts the fault history one place older, working from the end backwards so that no entry is
    // overwritten before it is copied. The oldest entry drops off, and positions the model lacks
    // are skipped.
    for (int i = FaultRecordCount - 1; i > 0; --i) {
        if (model_.registers.contains(FaultRecordFirst + i)) {
            values_[FaultRecordFirst + i] = values_.value(FaultRecordFirst + i - 1, 0);
        }
    }
    if (model_.registers.contains(FaultRecordFirst)) {
        values_[FaultRecordFirst] = faultCode;
    }
    // Status register 0 is set even when the model has no fault history registers.
    values_[statusRegister(0)] = faultCode;
    outputHz_ = 0.0; // the output switches off at once; the motor coasts
    jogging_ = false;
    jogRamp_ = false;
    accelerating_ = false;
    refreshStatus();
}

bool SimDrive::commandsFromSerial() const {
    const int source = value(parameterRegister(CommandSource));
    return source == 3 || source == 4;
}

void SimDrive::advance(double seconds) {
    // A zero or negative step changes nothing, not even the status.
    if (seconds <= 0.0) {
        return;
    }
    const bool fault = value(statusRegister(0)) != 0;
    const bool serial = commandsFromSerial();
    const bool run = serial && !fault && value(RunCommand) == 1;
    // Run takes precedence over jog, and jog exists only from series 2 on.
    const bool jog = serial && !fault && !run && model_.seriesNumber() >= 2 && value(JogCommand) == 1;
    // Without serial control the current direction stays as it is.
    const bool wantReverse = serial ? value(DirectionCommand) == 1 : reverse_;
    const double base = display(BaseFrequency) > 0.0 ? display(BaseFrequency) : 60.0;

    // Only frequency source 5 takes the serial frequency command; any other source gives a 0 Hz
    // setpoint. The upper limit applies only when it is set.
    double setpoint = value(parameterRegister(FrequencySource)) == 5 ? display(FrequencyCommandSlot) : 0.0;
    if (display(UpperFrequency) > 0.0) {
        setpoint = std::min(setpoint, display(UpperFrequency));
    }
    // The lower limit raises only a nonzero setpoint, so a setpoint of 0 still brings the motor to
    // a stop.
    if (setpoint > 0.0) {
        setpoint = std::max(setpoint, display(LowerFrequency));
    }
    const double target = run ? setpoint : jog ? display(JogFrequency) : 0.0;
    // A jog ends on the jog ramp too, down to standstill.
    if (jog) {
        jogRamp_ = true;
    } else if (run || outputHz_ <= 0.0) {
        // The jog ramp is dropped once the drive runs or reaches standstill.
        jogRamp_ = false;
    }
    jogging_ = jog;

    if (!run && !jog && value(parameterRegister(StopMethod)) == 1) {
        outputHz_ = 0.0; // coast to stop
    }
    if (!run && !jog && outputHz_ <= 0.0) {
        reverse_ = wantReverse; // standing still: the direction is simply taken
    }
    // Reversing while commanded works in stages: head for 0 Hz first, flip the direction at
    // standstill, then ramp to the target on later steps.
    const bool turning = (run || jog) && wantReverse != reverse_;
    const double heading = turning ? 0.0 : target;
    // Ramp times under 0.1 s count as 0.1 s. The rate is the base frequency per ramp time: base 60
    // Hz with a 10 s acceleration gives 6 Hz/s, so a 0.5 s step adds 3 Hz.
    const double accel = std::max(0.1, display(jogRamp_ ? JogAccelTime : AccelTime));
    const double decel = std::max(0.1, display(jogRamp_ ? JogAccelTime : DecelTime));
    if (outputHz_ < heading) {
        outputHz_ = std::min(heading, outputHz_ + base / accel * seconds);
        accelerating_ = true;
    } else {
        outputHz_ = std::max(heading, outputHz_ - base / decel * seconds);
        // accelerating_ is also false while holding speed, because equal output and heading take
        // this branch.
        accelerating_ = false;
    }
    if (turning && outputHz_ <= 0.0) {
        reverse_ = wantReverse;
    }

    // A process that follows the PID setpoint while the motor turns, and sags when it stops.
    const double pidTarget =
        model_.seriesNumber() >= 2 && display(PidMode) > 0.0 && outputHz_ > 0.0 ? display(PidSetpoint) : 0.0;
    // A first-order lag with a 2 s time constant: after 2 s about 63% of the gap to pidTarget is
    // closed, whatever step sizes were used.
    pidFeedback_ += (pidTarget - pidFeedback_) * (1.0 - std::exp(-seconds / 2.0));
    refreshStatus();
}

void SimDrive::refreshStatus() {
    // Repeats advance's decisions from the current registers, so the status is correct between
    // steps too, for example straight after a write.
    const bool fault = value(statusRegister(0)) != 0;
    const bool serial = commandsFromSerial();
    const bool run = serial && !fault && value(RunCommand) == 1;
    const bool jog = serial && !fault && !run && model_.seriesNumber() >= 2 && value(JogCommand) == 1;
    const bool wantReverse = serial ? value(DirectionCommand) == 1 : reverse_;
    const double base = display(BaseFrequency) > 0.0 ? display(BaseFrequency) : 60.0;
    const double setpoint =
        value(parameterRegister(FrequencySource)) == 5 ? display(FrequencyCommandSlot) : 0.0;
    const double f = outputHz_;
    const bool series1 = model_.seriesNumber() < 2;

    int word = 0;
    if (run || jog) {
        const double target = run ? setpoint : display(JogFrequency);
        // Bits 0 and 1 (3) when commanded with an output or a target above 0; bit 1 alone when
        // commanded toward 0 Hz from standstill; bit 0 alone while the output winds down without a
        // command.
        word |= (f > 0.0 || target > 0.0) ? 3 : 2;
    } else if (f > 0.0) {
        word |= 1;
    }
    // Bit 2 marks jogging, and only together with a run bit.
    if (jogging_ && (word & 3) != 0) {
        word |= 4;
    }
    // 8 or 16 while turning around, chosen by the current direction; 24 for steady reverse.
    if ((run || jog) && wantReverse != reverse_ && f > 0.0) {
        word |= reverse_ ? 8 : 16;
    } else if (reverse_) {
        word |= 24;
    }

    // A rated current under 0.1 A counts as 0.1 A, which keeps the ratios below finite.
    const double motorCurrent = std::max(0.1, display(MotorRatedCurrent));
    const double ratio = std::min(1.0, f / base);
    // Worked: rated 10 A at 30 Hz with a 60 Hz base gives ratio 0.5 and 10 × (0.35 + 0.275) = 6.25
    // A, plus 2.5 A while accelerating.
    const double current =
        f > 0.0 ? motorCurrent * (0.35 + 0.55 * ratio) + (accelerating_ ? 0.25 * motorCurrent : 0.0) : 0.0;
    const double dcBus =
        model_.supplyVoltage * std::sqrt(2.0) * (f > 0.0 && !accelerating_ && !run ? 1.03 : 1.0);
    const double scaling = display(DisplayScaling) > 0.0 ? display(DisplayScaling) : 1.0;

    values_[statusRegister(1)] = word;
    // Frequencies, currents, voltages and the temperature are held in tenths.
    values_[statusRegister(2)] = clamp16(setpoint * 10.0);
    values_[statusRegister(3)] = clamp16(f * 10.0);
    values_[statusRegister(4)] = clamp16(current * 10.0);
    values_[statusRegister(5)] = clamp16(dcBus * 10.0);
    values_[statusRegister(6)] = clamp16(display(MotorRatedVoltage) * ratio * 10.0);
    values_[statusRegister(7)] = clamp16(display(BaseSpeed) * f / base);
    // Capped at 327.67 before multiplying by 100, so the scaled display fits a signed 16-bit
    // register.
    values_[statusRegister(8)] = clamp16(std::min(f * scaling, 327.67) * 100.0);
    // The temperature rises from 25 °C at no load to 40 °C at rated current.
    values_[statusRegister(9)] = clamp16((25.0 + 15.0 * current / motorCurrent) * 10.0);
    values_[statusRegister(10)] = series1 ? 0 : clamp16(ratio * 1000.0);
    values_[statusRegister(11)] = clamp16(current / motorCurrent * 1000.0);
    values_[statusRegister(12)] =
        series1 || display(PidMode) <= 0.0 ? 0 : clamp16(display(PidSetpoint) * 10.0);
    values_[statusRegister(13)] = series1 ? 0 : clamp16(pidFeedback_ * 10.0);
    values_[statusRegister(14)] = 0;
    values_[statusRegister(15)] = 0;
    // The firmware revision as a number: rev "107" reads 107.
    values_[statusRegister(16)] = model_.rev.toInt();
    values_[statusRegister(17)] = (word & 3) == 3 ? 1 : 0; // relay R1: running
    values_[statusRegister(18)] = 0;                       // only the Ethernet module sets this
}

} // namespace vqsim
