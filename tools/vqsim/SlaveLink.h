#pragma once

#include "LineFaults.h"
#include "SimDrive.h"
#include "link/ModbusFrame.h"
#include "link/SerialTransport.h"

#include <QList>
#include <QObject>
#include <QQueue>
#include <QTimer>
#include <chrono>
#include <map>
#include <optional>

namespace vqsim {

// The drives' serial port: cuts the incoming byte stream into requests, hands each to the drive
// at its node (one or several drives share the line) and drops damaged ones without a word, as a
// Modbus slave does. Its faults() spoil the line on demand: silence, late replies, bad checks, an
// adapter's echo, noise, refusals; faults(node) do the same for one drive only.
class SlaveLink : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    // One drive on the line and the node address it answers at.
    struct Station {
        int node = 1;
        SimDrive* drive = nullptr;
    };

    SlaveLink(velmont::link::SerialTransport& transport, SimDrive& drive, velmont::modbus::Mode mode,
              int node, QObject* parent = nullptr);
    SlaveLink(velmont::link::SerialTransport& transport, const QList<Station>& stations,
              velmont::modbus::Mode mode, QObject* parent = nullptr);

    // The faults of the line, met by every request to any of its drives.
    LineFaults& faults() { return faults_; }
    // The faults of the drive at this node alone; nullptr when no drive answers there.
    LineFaults* faults(int node);
    bool serves(int node) const;
    // A command for the line (no node: the line and every drive) or for one drive.
    void apply(const TargetedCommand& command);
    // Parses and applies "silent on", "node 3 late 500" and the rest; false with the reason, and
    // nothing changed, when it is not a command or names a node no drive answers at.
    bool command(const QString& text, QString* reason);

    // Answers at the pace of a real line: every character takes this long on the wire, and a
    // reply starts turnaround after the request has crossed.
    void setWireTiming(Clock::duration character, Clock::duration turnaround);

signals:
    // Every complete request with a good check, and the bytes sent for it (empty when none were);
    // emitted once the reply's last byte has been written.
    void served(const QByteArray& request, const QByteArray& reply);

private:
    struct Waiting {
        QByteArray raw;  // as it came off the line
        QByteArray body; // node, function, data
        Clock::time_point arrived;
    };

    void onReadyRead();
    void onQuiet();
    void arrived(const QByteArray& raw);
    void serveWaiting();
    void serve(const Waiting& request);
    void hold(const QByteArray& request, const QByteArray& reply, Clock::time_point due);
    void sendHeld();
    const Station* station(int node) const;

    velmont::link::SerialTransport& transport_;
    QList<Station> stations_;
    velmont::modbus::Mode mode_;
    QByteArray buffer_;
    QTimer quiet_; // RTU: the line went silent; what is left is one frame, or noise
    LineFaults faults_;
    std::map<int, LineFaults> driveFaults_;
    // The line carries one frame at a time: while a reply is held back (late, or still crossing
    // the wire), what comes in waits.
    QQueue<Waiting> waiting_;
    QTimer held_;
    bool holding_ = false;
    QByteArray heldRequest_;
    QByteArray heldReply_;
    Clock::time_point heldDue_;
    std::optional<Clock::duration> character_; // set with wire timing
    Clock::duration turnaround_{};
    Clock::time_point lineFree_; // when the last frame has finished crossing the wire
};

} // namespace vqsim
