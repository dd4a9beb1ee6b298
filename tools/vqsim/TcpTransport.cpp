/*
 * Acts as the drive's serial port by listening on a local TCP port and serving one master at a
 * time. Later connections wait in the server's queue until the current master leaves. Incoming
 * bytes collect in an inbox, readyRead announces them, and readAll hands them over and empties it.
 * open ignores the device name and line settings.
 */
#include "TcpTransport.h"

#include <QHostAddress>

namespace vqsim {

TcpTransport::TcpTransport(quint16 port, QObject* parent)
    : velmont::link::SerialTransport(parent), requestedPort_(port) {
    connect(&server_, &QTcpServer::newConnection, this, &TcpTransport::takeNextMaster);
}

TcpTransport::~TcpTransport() {
    close();
}

bool TcpTransport::open(const QString& /*device*/, const velmont::link::LineSettings& /*settings*/,
                        QString* reason) {
    // Closing first means a reopen drops the previous master, the listener and any pending input.
    close();
    if (!server_.listen(QHostAddress::LocalHost, requestedPort_)) {
        if (reason != nullptr) {
            *reason = server_.errorString();
        }
        return false;
    }
    return true;
}

void TcpTransport::close() {
    if (client_) {
        // Cutting its signals first keeps abort from reaching onMasterGone, which would take the
        // next master while closing.
        client_->disconnect(this);
        client_->abort();
        client_->deleteLater();
        client_ = nullptr;
    }
    server_.close();
    inbox_.clear();
}

void TcpTransport::takeNextMaster() {
    // At most one client: the loop stops once one is taken and skips connections that already
    // closed.
    while (!client_ && server_.hasPendingConnections()) {
        QTcpSocket* next = server_.nextPendingConnection();
        if (next->state() != QAbstractSocket::ConnectedState) {
            next->deleteLater(); // gave up while it waited
            continue;
        }
        client_ = next;
        // Each reply goes out at once, as on a serial line, not held back to fill a segment.
        next->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(next, &QTcpSocket::readyRead, this, &TcpTransport::onReadable);
        connect(next, &QTcpSocket::disconnected, this, &TcpTransport::onMasterGone);
        // transmitterEmpty fires only when everything queued has been written.
        connect(next, &QTcpSocket::bytesWritten, this, [this, next] {
            if (next->bytesToWrite() == 0) {
                emit transmitterEmpty();
            }
        });
        if (next->bytesAvailable() > 0) {
            onReadable(); // it spoke while it waited
        }
    }
}

void TcpTransport::onReadable() {
    if (!client_) {
        return;
    }
    const QByteArray bytes = client_->readAll();
    if (!bytes.isEmpty()) {
        inbox_ += bytes;
        emit readyRead();
    }
}

void TcpTransport::onMasterGone() {
    if (client_) {
        client_->disconnect(this);
        client_->deleteLater();
        client_ = nullptr;
    }
    // Leftover bytes from the departed master are dropped so the next one starts clean.
    inbox_.clear();
    takeNextMaster();
}

bool TcpTransport::write(const QByteArray& bytes) {
    if (!client_ || client_->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    // A short write counts as a failure and is reported through writeFailed.
    if (client_->write(bytes) != bytes.size()) {
        emit writeFailed(client_->errorString());
        return false;
    }
    client_->flush();
    return true;
}

QByteArray TcpTransport::readAll() {
    QByteArray bytes;
    // Swapping hands over the inbox and empties it in one step.
    bytes.swap(inbox_);
    return bytes;
}

} // namespace vqsim
