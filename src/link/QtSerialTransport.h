#pragma once

#include "link/SerialTransport.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>

namespace velmont::link {

// The serial transport of the program: a real port, a USB adapter or a pseudo-terminal.
class QtSerialTransport final : public SerialTransport {
    Q_OBJECT
public:
    explicit QtSerialTransport(QObject* parent = nullptr);
    ~QtSerialTransport() override;

    bool open(const QString& device, const LineSettings& settings, QString* reason) override;
    void close() override;
    bool isOpen() const override;
    bool applySettings(const LineSettings& settings) override;
    bool write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    void discardInput() override;
    bool setRequestToSend(bool raised) override;

private:
    void onBytesWritten();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    LineSettings settings_;
    // The kernel tells when bytes are handed to the driver, not when they have left the wire;
    // the rest is the wire time of the frame at the line's speed.
    QTimer drainTimer_;
    QElapsedTimer writeClock_;
    qint64 pendingFrameBytes_ = 0;
    bool rtsUnsupported_ = false;
    bool pseudoTerminal_ = false;
};

} // namespace velmont::link
