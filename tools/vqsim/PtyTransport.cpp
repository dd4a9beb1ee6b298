/*
 * Implements SerialTransport over a pseudo-terminal, so the simulated drive is reached at a slave
 * device path instead of a real port. open creates the master side, sets the slave to raw mode,
 * keeps the slave open and watches the master with a QSocketNotifier. onReadable drains all
 * available bytes into inbox_ and signals readyRead, and readAll hands that buffer over. write
 * pushes bytes into the non-blocking master until all are taken, then reports transmitterEmpty.
 */
#include "PtyTransport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace vqsim {

PtyTransport::PtyTransport(QObject* parent) : velmont::link::SerialTransport(parent) {}

PtyTransport::~PtyTransport() {
    close();
}

bool PtyTransport::open(const QString& /*device*/, const velmont::link::LineSettings& /*settings*/,
                        QString* reason) {
    // Opening again starts a new pseudo-terminal with a new slave path; the previous one is closed
    // first.
    close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // Each call runs only if the previous one succeeded. The first failure leaves name null, and
    // the errno from that call becomes the reason.
    const char* name =
        master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0 ? ::ptsname(master_) : nullptr;
    if (name == nullptr) {
        if (reason != nullptr) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        }
        // close releases whatever was already opened, so isOpen is false afterwards.
        close();
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    // The slave is opened here, before any client opens it, so that raw settings can be applied to
    // it.
    slaveHold_ = ::open(name, O_RDWR | O_NOCTTY);
    termios raw{};
    if (slaveHold_ < 0 || ::tcgetattr(slaveHold_, &raw) != 0) {
        if (reason != nullptr) {
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        }
        close();
        return false;
    }
    // Bytes pass untouched: no echo, no line editing, no CR/LF translation.
    ::cfmakeraw(&raw);
    ::tcsetattr(slaveHold_, TCSANOW, &raw);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PtyTransport::onReadable);
    return true;
}

void PtyTransport::close() {
    notifier_.reset();
    if (slaveHold_ >= 0) {
        ::close(slaveHold_);
        slaveHold_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
    inbox_.clear();
}

bool PtyTransport::write(const QByteArray& bytes) {
    qsizetype done = 0;
    int stalls = 0;
    // A partial write resumes where it stopped. Zero bytes, EAGAIN or EINTR each count as a stall
    // followed by a 100 µs sleep, so the wait is bounded to roughly a tenth of a second.
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n =
            ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            emit writeFailed(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        } else if (++stalls > 1000) {
            return false; // nobody reads the other end and its buffer is full
        } else {
            ::usleep(100);
        }
    }
    // transmitterEmpty follows only a complete write. Giving up after too many stalls returns
    // false without emitting writeFailed.
    if (done == bytes.size()) {
        emit transmitterEmpty();
    }
    return done == bytes.size();
}

QByteArray PtyTransport::readAll() {
    QByteArray bytes;
    // Swapping hands over the buffered bytes and leaves inbox_ empty in a single step.
    bytes.swap(inbox_);
    return bytes;
}

void PtyTransport::onReadable() {
    char chunk[512];
    bool any = false;
    while (master_ >= 0) {
        // Reads in 512-byte chunks until nothing more is available, then signals once for the
        // whole batch.
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) {
            inbox_.append(chunk, n);
            any = true;
            continue;
        }
        break; // EAGAIN: all read; EIO cannot come while the slave end is held open
    }
    if (any) {
        emit readyRead();
    }
}

} // namespace vqsim
