/*
 * Drives a QSerialPort for the Modbus control. open takes the device for this process alone
 * (exclusive terminal mode plus a non-blocking flock) and then applies the framing. write records
 * the frame's size and starts a clock. onBytesWritten waits until the whole frame has been handed
 * to the driver, then arms drainTimer_ for the wire time that is left; the timer's timeout emits
 * transmitterEmpty. readyRead is forwarded unchanged, and port errors become readFailed or
 * writeFailed.
 */
#include "link/QtSerialTransport.h"

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#include <sys/ioctl.h>
#endif

namespace velmont::link {

namespace {

// Any letter other than E, O, M or S, 'N' included, maps to no parity.
QSerialPort::Parity toQtParity(char parity) {
    switch (parity) {
    case 'E':
        return QSerialPort::EvenParity;
    case 'O':
        return QSerialPort::OddParity;
    case 'M':
        return QSerialPort::MarkParity;
    case 'S':
        return QSerialPort::SpaceParity;
    default:
        return QSerialPort::NoParity;
    }
}

} // namespace

QtSerialTransport::QtSerialTransport(QObject* parent) : SerialTransport(parent) {
    drainTimer_.setSingleShot(true);
    drainTimer_.setTimerType(Qt::PreciseTimer);
    connect(&drainTimer_, &QTimer::timeout, this, &SerialTransport::transmitterEmpty);
    connect(&port_, &QSerialPort::readyRead, this, &SerialTransport::readyRead);
    connect(&port_, &QSerialPort::bytesWritten, this, &QtSerialTransport::onBytesWritten);
    connect(&port_, &QSerialPort::errorOccurred, this, &QtSerialTransport::onError);
}

QtSerialTransport::~QtSerialTransport() {
    close();
}

bool QtSerialTransport::open(const QString& device, const LineSettings& settings, QString* reason) {
    // Closing first means a reopen starts with no drain pending and no old handle or lock.
    close();
    port_.setPortName(device);
    rtsUnsupported_ = false;
    // canonicalFilePath follows symlinks, so a by-id link to a pseudo-terminal is still
    // recognised. A missing device gives an empty path and is not treated as one.
    pseudoTerminal_ = QFileInfo(device).canonicalFilePath().startsWith(QLatin1String("/dev/pts/"));
    if (!port_.open(QIODevice::ReadWrite)) {
        if (reason != nullptr) {
            *reason = port_.errorString();
        }
        port_.clearError();
        return false;
    }
#ifdef Q_OS_UNIX
    // The port opens in the terminal's exclusive mode; programs that guard a line with an
    // advisory lock on the device (as serial tools do) see it taken, and we see theirs.
    ::ioctl(port_.handle(), TIOCEXCL);
    // LOCK_NB makes flock fail at once instead of waiting. EWOULDBLOCK then means another process
    // holds the lock.
    if (::flock(port_.handle(), LOCK_EX | LOCK_NB) != 0) {
        if (reason != nullptr) {
            *reason = errno == EWOULDBLOCK ? QStringLiteral("the port is in use by another program")
                                           : QString::fromLocal8Bit(std::strerror(errno));
        }
        close();
        return false;
    }
#endif
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!applySettings(settings)) {
        if (reason != nullptr) {
            *reason = port_.errorString();
        }
        close();
        return false;
    }
    // Drops any bytes the port buffered before this program took it.
    port_.clear();
    return true;
}

void QtSerialTransport::close() {
    drainTimer_.stop();
    pendingFrameBytes_ = 0;
    if (port_.isOpen()) {
        port_.close();
    }
    port_.clearError();
}

bool QtSerialTransport::isOpen() const {
    return port_.isOpen();
}

bool QtSerialTransport::applySettings(const LineSettings& settings) {
    // Stored even while closed, because onBytesWritten computes the wire time from these settings.
    settings_ = settings;
    if (!port_.isOpen()) {
        return true;
    }
    // The && short-circuits: if the baud rate is refused, the stop bits are not set at all. The
    // same holds for data bits and parity.
    const bool speed =
        port_.setBaudRate(settings.baud) &&
        port_.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    bool framing = port_.setDataBits(settings.dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8) &&
                   port_.setParity(toQtParity(settings.parity));
    // A pseudo-terminal always carries 8 bits without parity and refuses anything else; there is
    // no wire for the framing to matter on, so the 7-bit settings of ASCII mode must not stop it.
    if (!framing && pseudoTerminal_) {
        // Clears the error the refused setter left, so errorString does not report it later.
        port_.clearError();
        framing = true;
    }
    return speed && framing;
}

bool QtSerialTransport::write(const QByteArray& bytes) {
    if (!port_.isOpen()) {
        return false;
    }
    // A new frame cancels the drain of the previous one; its size and start time replace the old
    // ones.
    drainTimer_.stop();
    writeClock_.start();
    pendingFrameBytes_ = bytes.size();
    // A partial acceptance by the port counts as a failure.
    return port_.write(bytes) == bytes.size();
}

QByteArray QtSerialTransport::readAll() {
    return port_.readAll();
}

void QtSerialTransport::discardInput() {
    if (port_.isOpen()) {
        port_.clear(QSerialPort::Input);
        // readAll after clear empties whatever had already reached Qt's own read buffer.
        port_.readAll();
    }
}

bool QtSerialTransport::setRequestToSend(bool raised) {
    if (!port_.isOpen() || rtsUnsupported_) {
        return false;
    }
    if (port_.setRequestToSend(raised)) {
        return true;
    }
    // A pseudo-terminal has no modem lines; ask once, not on every transaction.
    rtsUnsupported_ = true;
    port_.clearError();
    return false;
}

void QtSerialTransport::onBytesWritten() {
    // bytesWritten can fire several times for one frame. The timer is armed once, only when
    // nothing is left to hand over; a zero count means this frame was already handled.
    if (pendingFrameBytes_ == 0 || port_.bytesToWrite() > 0) {
        return;
    }
    // Rounded up to whole ms. Example: 8 bytes at 19200 baud with 8N1 framing (10 bits each):
    // (8*10*1000 + 19199) / 19200 = 5 ms.
    const qint64 wireMs =
        (pendingFrameBytes_ * settings_.bitsPerCharacter() * 1000 + settings_.baud - 1) / settings_.baud;
    pendingFrameBytes_ = 0;
    // Time already spent since write is subtracted. If the wire time has already passed, the timer
    // starts at 0 and fires on the next event-loop pass.
    drainTimer_.start(static_cast<int>(std::max<qint64>(0, wireMs - writeClock_.elapsed())));
}

void QtSerialTransport::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError: // the adapter was pulled out
        emit readFailed(port_.errorString());
        break;
    case QSerialPort::WriteError:
        emit writeFailed(port_.errorString());
        break;
    // Every other error kind is ignored here.
    default:
        break;
    }
}

} // namespace velmont::link
