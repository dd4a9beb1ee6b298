#pragma once

#include "LineFaults.h"
#include "SimDrive.h"
#include "link/ModbusFrame.h"
#include "link/SerialTransport.h"

#include <QObject>
#include <QQueue>
#include <QTimer>

namespace vqsim {

// The drive's serial port: cuts the incoming byte stream into requests, answers those for its
// node and drops damaged ones without a word, as a Modbus slave does. Its faults() spoil the line
// on demand: silence, late replies, bad checks, an adapter's echo, noise, refusals.
class SlaveLink : public QObject {
    Q_OBJECT
public:
    SlaveLink(velmont::link::SerialTransport& transport, SimDrive& drive, velmont::modbus::Mode mode,
              int node, QObject* parent = nullptr);

    LineFaults& faults() { return faults_; }

signals:
    // Every complete request with a good check, and the bytes sent for it (empty when none were).
    void served(const QByteArray& request, const QByteArray& reply);

private:
    struct Waiting {
        QByteArray raw;  // as it came off the line
        QByteArray body; // node, function, data
    };

    void onReadyRead();
    void onQuiet();
    void arrived(const QByteArray& raw);
    void serveWaiting();
    void serve(const Waiting& request);
    void sendHeld();

    velmont::link::SerialTransport& transport_;
    SimDrive& drive_;
    velmont::modbus::Mode mode_;
    int node_;
    QByteArray buffer_;
    QTimer quiet_; // RTU: the line went silent; what is left is one frame, or noise
    LineFaults faults_;
    // The drive handles one request at a time: while a late reply is held back, what comes in waits.
    QQueue<Waiting> waiting_;
    QTimer held_;
    QByteArray heldRequest_;
    QByteArray heldReply_;
};

} // namespace vqsim
