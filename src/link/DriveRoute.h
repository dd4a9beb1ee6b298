#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>
#include <map>

namespace velmont {

// A block of registers read together: the first register number (one-based, as the drive's
// documentation counts them) and how many.
struct RegisterBlock {
    int first = 0;
    int quantity = 1;
    bool operator==(const RegisterBlock&) const = default;
};

// The one way register traffic reaches a drive, whatever carries it: the serial Modbus route
// now, an OPC server later. One transaction at a time; each ends with finished(), whose status
// is 0, the drive's exception code, or a negative line failure (as the Modbus control counts
// them). Values of a read are valid after a status of 0.
class DriveRoute : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Line failures, as the serial control counts them; positive statuses are the drive's
    // exception codes.
    static constexpr int StatusTimeOut = -1;
    static constexpr int StatusChecksum = -2;
    static constexpr int StatusReadFailure = -3;
    static constexpr int StatusBadLength = -4;
    static constexpr int StatusWriteFailure = -5;

    // What the connection state of this route is called where the program's texts name it.
    virtual bool isOpc() const = 0;
    virtual bool isOpen() const = 0;
    virtual bool busy() const = 0;
    // The status of the last transaction, and its first register.
    virtual int status() const = 0;
    virtual int transactionRegister() const = 0;
    virtual qint16 value(int index) const = 0;

    // Each starts a transaction and returns at once; nothing starts while one runs or while the
    // route is closed (busy() tells).
    virtual void startRead(int first, int quantity) = 0;
    virtual void startWriteSingle(int reg, int value) = 0;
    virtual void startWriteBlock(int first, const QVector<qint16>& values) = 0;
    virtual void close() = 0;

    // Item groups a window watches while it is open ("status" for the main window's poll). A
    // route that polls reads them itself; a route whose server reports changes subscribes.
    void watch(const QString& group, const QList<RegisterBlock>& blocks) { watches_[group] = blocks; }
    void unwatch(const QString& group) { watches_.erase(group); }
    QList<RegisterBlock> watched(const QString& group) const {
        const auto it = watches_.find(group);
        return it == watches_.end() ? QList<RegisterBlock>{} : it->second;
    }

signals:
    void finished(int status);

private:
    std::map<QString, QList<RegisterBlock>> watches_;
};

} // namespace velmont
