#pragma once

#include "SimDrive.h"
#include "link/ModbusFrame.h"
#include "link/SerialTransport.h"

#include <QObject>
#include <QTimer>

namespace vqsim {

// The drive's serial port: cuts the incoming byte stream into requests, answers those for its
// node and drops damaged ones without a word, as a Modbus slave does.
class SlaveLink : public QObject {
    Q_OBJECT
public:
    SlaveLink(velmont::link::SerialTransport& transport, SimDrive& drive, velmont::modbus::Mode mode,
              int node, QObject* parent = nullptr);

signals:
    // Every complete request with a good check, and the reply sent (empty when none was).
    void served(const QByteArray& request, const QByteArray& reply);

private:
    void onReadyRead();
    void onQuiet();
    void handleFrame(const QByteArray& raw);

    velmont::link::SerialTransport& transport_;
    SimDrive& drive_;
    velmont::modbus::Mode mode_;
    int node_;
    QByteArray buffer_;
    QTimer quiet_; // RTU: the line went silent; what is left is one frame, or noise
};

} // namespace vqsim
