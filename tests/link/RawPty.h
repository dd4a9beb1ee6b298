#pragma once

#include <QByteArray>
#include <QString>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace velmont::test {

// The master's end of a simulated drive's pseudo-terminal, raw and non-blocking, opened here and
// not by the program's code, so a test sees exactly the bytes the drive puts on the line and when.
class RawPty {
public:
    RawPty() = default;
    RawPty(const RawPty&) = delete;
    RawPty& operator=(const RawPty&) = delete;
    ~RawPty() { close(); }

    bool open(const QString& path) {
        close();
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios raw{};
        if (fd_ < 0 || ::tcgetattr(fd_, &raw) != 0) {
            return false;
        }
        ::cfmakeraw(&raw);
        return ::tcsetattr(fd_, TCSANOW, &raw) == 0;
    }

    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    bool write(const QByteArray& bytes) const {
        return ::write(fd_, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

    // The bytes that came within timeoutMs, as soon as there are any; empty when none came.
    QByteArray readWithin(int timeoutMs) const {
        pollfd readable{fd_, POLLIN, 0};
        if (::poll(&readable, 1, timeoutMs) <= 0) {
            return {};
        }
        char chunk[256];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        return n > 0 ? QByteArray(chunk, static_cast<qsizetype>(n)) : QByteArray();
    }

private:
    int fd_ = -1;
};

} // namespace velmont::test
