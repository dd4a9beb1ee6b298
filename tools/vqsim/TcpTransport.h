#pragma once

#include "link/SerialTransport.h"

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace vqsim {

// The drive's Modbus line carried over a TCP stream on 127.0.0.1: the same RTU or ASCII frames as
// on a serial line, without the MBAP header of Modbus TCP, for a master that reaches the drive
// through a network (a gateway module in the tests). One master at a time: while one is
// connected, a second connection is left waiting, unserved, and taken up once the first has gone.
class TcpTransport final : public velmont::link::SerialTransport {
    Q_OBJECT
public:
    // port 0 lets the system choose a free one; port() tells which once open.
    explicit TcpTransport(quint16 port, QObject* parent = nullptr);
    ~TcpTransport() override;

    // Listens; device and settings mean nothing here (no wire).
    bool open(const QString& device, const velmont::link::LineSettings& settings, QString* reason) override;
    void close() override;
    bool isOpen() const override { return server_.isListening(); }
    bool applySettings(const velmont::link::LineSettings&) override { return true; }
    // Bytes for no connected master are lost, as on a line nobody listens to.
    bool write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    void discardInput() override { inbox_.clear(); }
    bool setRequestToSend(bool) override { return false; }

    quint16 port() const { return server_.serverPort(); }
    bool hasMaster() const { return !client_.isNull(); }

private:
    void takeNextMaster();
    void onReadable();
    void onMasterGone();

    quint16 requestedPort_;
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
    QByteArray inbox_;
};

} // namespace vqsim
