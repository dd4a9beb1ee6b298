#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

namespace velmont::link {

// Speed and character framing of a serial line, as the control's Settings text gives them:
// "19200,N,8,1" is 19200 baud, no parity, 8 data bits, 1 stop bit.
struct LineSettings {
    int baud = 19200;
    char parity = 'N'; // N, E, O, M (mark) or S (space)
    int dataBits = 8;  // 7 or 8
    int stopBits = 1;  // 1 or 2
    bool operator==(const LineSettings&) const = default;

    // Bits on the wire per character: start, data, parity, stop.
    int bitsPerCharacter() const { return 1 + dataBits + (parity == 'N' ? 0 : 1) + stopBits; }
};

// nullopt for any text that is not exactly four fields of the forms above.
std::optional<LineSettings> parseLineSettings(const QString& text);
QString formatLineSettings(const LineSettings& settings);

// The byte stream under the Modbus control. Production uses a serial port; the tests put a
// scripted in-memory link or a pseudo-terminal here.
class SerialTransport : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens the device for this program alone. False, with a reason, when the device is missing,
    // held by another program, or refuses the settings.
    virtual bool open(const QString& device, const LineSettings& settings, QString* reason) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Changes speed and framing of the open line; false when the device refuses them.
    virtual bool applySettings(const LineSettings& settings) = 0;

    // Queues the bytes for sending; false when the port refused them at once.
    virtual bool write(const QByteArray& bytes) = 0;
    virtual QByteArray readAll() = 0;
    // Drops whatever was received and not yet read (a late reply of an earlier request).
    virtual void discardInput() = 0;

    // Raises or drops RTS. False when the line has no RTS (a pseudo-terminal, some adapters).
    virtual bool setRequestToSend(bool raised) = 0;

signals:
    void readyRead();
    // The last byte written has left the transmitter.
    void transmitterEmpty();
    void readFailed(const QString& reason);
    void writeFailed(const QString& reason);
};

} // namespace velmont::link
