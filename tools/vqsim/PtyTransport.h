#pragma once

#include "link/SerialTransport.h"

#include <QSocketNotifier>
#include <memory>

namespace vqsim {

// The drive's end of a new pseudo-terminal. Its other end (slavePath()) is what the program,
// or any Modbus master, opens as its serial port.
class PtyTransport final : public velmont::link::SerialTransport {
    Q_OBJECT
public:
    explicit PtyTransport(QObject* parent = nullptr);
    ~PtyTransport() override;

    // Makes the pseudo-terminal; device and settings mean nothing here (no wire).
    bool open(const QString& device, const velmont::link::LineSettings& settings, QString* reason) override;
    void close() override;
    bool isOpen() const override { return master_ >= 0; }
    bool applySettings(const velmont::link::LineSettings&) override { return true; }
    bool write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    void discardInput() override { inbox_.clear(); }
    bool setRequestToSend(bool) override { return false; }

    QString slavePath() const { return slavePath_; }

private:
    void onReadable();

    int master_ = -1;
    // Held open so that the master never sees a hang-up while no program has the port open.
    int slaveHold_ = -1;
    QString slavePath_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray inbox_;
};

} // namespace vqsim
