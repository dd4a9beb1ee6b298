#pragma once

#include "link/SerialTransport.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>

namespace velmont::test {

// An in-memory serial line for the control's unit tests. Each request written takes the next
// scripted answer: chunks of bytes, each delivered a number of milliseconds after the write.
// Everything the control does to the line is recorded.
class ScriptedLink final : public link::SerialTransport {
    Q_OBJECT
public:
    struct Chunk {
        int delayMs = 0;
        QByteArray bytes;
    };
    using Answer = QList<Chunk>;

    explicit ScriptedLink(QObject* parent = nullptr);

    // Script
    QList<Answer> answers;      // taken in order, one per written request; none left = silence
    bool refuseOpen = false;    // the device is missing or busy
    bool refuseWrite = false;   // write() fails at once
    bool hasRts = true;         // a pseudo-terminal has no RTS line
    int transmitterEmptyMs = 1; // when the last byte has left after a write

    // Record
    QStringList openedDevices;
    link::LineSettings openedSettings;
    QList<QByteArray> written;
    struct RtsChange {
        qint64 atMs; // since the last write
        bool raised;
    };
    QList<RtsChange> rts;
    qint64 transmitterEmptyAtMs = -1;

    // Delivers bytes now, outside any script (a late or stray reply).
    void deliver(const QByteArray& bytes);
    void failRead() { emit readFailed(QStringLiteral("scripted read failure")); }
    void failWrite() { emit writeFailed(QStringLiteral("scripted write failure")); }

    bool open(const QString& device, const link::LineSettings& settings, QString* reason) override;
    void close() override;
    bool isOpen() const override { return open_; }
    bool applySettings(const link::LineSettings& settings) override;
    bool write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    void discardInput() override { inbox_.clear(); }
    bool setRequestToSend(bool raised) override;

private:
    struct Pending {
        qint64 dueMs = 0; // on clock_
        bool transmitterEmpty = false;
        QByteArray bytes;
    };
    void schedule(qint64 delayMs, bool transmitterEmpty, const QByteArray& bytes);
    void pump();

    QElapsedTimer clock_;
    QTimer pumpTimer_;
    QList<Pending> pending_;
    bool open_ = false;
    QByteArray inbox_;
    QElapsedTimer sinceWrite_;
};

} // namespace velmont::test
