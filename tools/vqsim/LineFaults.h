#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace vqsim {

// One line of the fault commands, parsed: what to switch, to what, and for how many requests.
struct FaultCommand {
    enum class Kind { Silent, Late, BadCheck, Echo, Noise, Exception, Clear };
    Kind kind = Kind::Clear;
    // Silent, BadCheck, Echo: 1 on, 0 off. Late: milliseconds. Noise: stray bytes. Exception:
    // the code. 0 is off throughout.
    int value = 0;
    quint8 noiseByte = 0x00;
    int count = -1; // requests it lasts before it goes off again; -1 until changed
};

// Reads "late 500", "noise 3 ff 2", "clear" and the rest; nullopt with the reason when the text
// is not a command (nothing is switched then).
std::optional<FaultCommand> parseFaultCommand(const QString& text, QString* reason);

// A fault command and whom it is for: one drive of the line ("node 3 silent on"), or, without the
// prefix, the line and every drive on it (node 0).
struct TargetedCommand {
    int node = 0;
    FaultCommand command;
};

// Reads a fault command with or without its "node <n>" prefix. echo and noise are faults of the
// line, not of one drive, and take no prefix.
std::optional<TargetedCommand> parseTargetedCommand(const QString& text, QString* reason);

// The faults the drive's port shows on the line. Each setting lasts until changed, or for a
// number of requests to the drive and then goes off.
class LineFaults {
public:
    // What the port does with one request to the drive.
    struct Plan {
        bool silent = false;
        int lateMs = 0;
        bool badCheck = false;
        int noise = 0;
        quint8 noiseByte = 0x00;
        int exception = 0; // refuse with this code instead of answering; 0 answers
    };

    void apply(const FaultCommand& command);
    // Parses and applies one command; false with the reason, and nothing changed, when it is not one.
    bool apply(const QString& text, QString* reason);

    // Whether the adapter sends this frame straight back. Any frame on the line is echoed, but only
    // a request to the drive (forDrive) uses up the echo's count, as it does every other count.
    bool echo(bool forDrive);
    // The faults in force for a request to the drive, using up one of each count.
    Plan take();

private:
    struct Setting {
        int value = 0;
        int left = -1; // requests still to go; -1 until changed

        void set(int to, int count);
        int use();
    };

    Setting silent_;
    Setting late_;
    Setting badCheck_;
    Setting echo_;
    Setting noise_;
    Setting exception_;
    quint8 noiseByte_ = 0x00;
};

} // namespace vqsim
