#pragma once

#include "link/ModbusFrame.h"
#include "link/PortMap.h"
#include "link/SerialTransport.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>
#include <memory>

namespace velmont::link {

// The serial Modbus master: the main window's Mod1. A caller sets the properties, writes 1 to
// Action, and then waits while Busy or handles Done. One transaction at a time, each sent once
// and never retried. Property names are the ones the rest of the program knows the control by.
//
// Property writes with a value out of range, and opening a port that is missing or held by
// another program, throw velmont::Failure with err::InvalidProperty (380).
class ModbusControl : public QObject {
    Q_OBJECT
public:
    // Function values.
    static constexpr int ReadHoldingRegisters = 2;   // Modbus 03
    static constexpr int WriteSingleRegister = 5;    // Modbus 06
    static constexpr int WriteMultipleRegisters = 7; // Modbus 16

    // Status values besides 0 (success) and a drive's exception code (positive).
    static constexpr int StatusTimeOut = -1;
    static constexpr int StatusChecksum = -2;
    static constexpr int StatusReadFailure = -3;
    static constexpr int StatusBadLength = -4;
    static constexpr int StatusWriteFailure = -5;

    // RTU: a reply ends when the line has been quiet this long.
    static constexpr int RtuEndGapMs = 50;
    // RTS drops this long after the transmitter has emptied.
    static constexpr int RtsDropDelayMs = 10;

    static constexpr int DataSize = 256;

    // The program's control: a serial port through the default port table.
    explicit ModbusControl(QObject* parent = nullptr);
    // Any transport: a scripted link in unit tests, a pseudo-terminal through the port table.
    ModbusControl(std::unique_ptr<SerialTransport> transport, PortMap ports, QObject* parent = nullptr);
    ~ModbusControl() override;

    ModbusControl(const ModbusControl&) = delete;
    ModbusControl& operator=(const ModbusControl&) = delete;

    // 0-based port position, 0 to 255: 0 is "Com 1". Cannot change while the port is open.
    int ComPort() const { return comPort_; }
    void setComPort(int value);
    // Node address of the drive, 1 to 247.
    int NodeAddr() const { return nodeAddr_; }
    void setNodeAddr(int value);
    // 0 RTU, 1 ASCII.
    int PLCMode() const { return plcMode_; }
    void setPLCMode(int value);
    // "baud,parity,data bits,stop bits"; default "19200,N,8,1". Applied at once to an open port.
    QString Settings() const;
    void setSettings(const QString& value);
    // True opens the port for this program alone; False closes it (ending a running transaction).
    bool PortOpen() const;
    void setPortOpen(bool value);
    // Reply time-out, 1 to 30000 ms.
    int MsgTimeOut() const { return msgTimeOut_; }
    void setMsgTimeOut(int value);
    // Always 0: plain 16-bit registers.
    int DataType() const { return dataType_; }
    void setDataType(int value);
    // Number of registers, 1 to 256 (one request carries at most 125 reads or 123 writes).
    int DataQty() const { return dataQty_; }
    void setDataQty(int value);
    // One-based register number, 1 to 9999; the request carries DataAddr − 1.
    int DataAddr() const { return dataAddr_; }
    void setDataAddr(int value);
    // ReadHoldingRegisters, WriteSingleRegister or WriteMultipleRegisters.
    int Function() const { return function_; }
    void setFunction(int value);
    // Register values, entries 0 to 255, signed 16-bit. Reads fill entries 0 to DataQty − 1 on
    // success only; a failed transaction leaves them as they were.
    qint16 Data(int index) const;
    void setData(int index, int value);
    // Writing 1 starts a transaction; ignored while Busy or with the port closed.
    void setAction(int value);
    bool Busy() const { return busy_; }
    // The register number of the transaction running or last finished. DataAddr may already
    // name the next one (a caller sets it while a transaction runs, and Action is then ignored).
    int TransactionAddr() const { return transactionAddr_; }
    // Result of the last transaction: 0, an exception code, or one of the Status values above.
    int Status() const { return status_; }

    // The device behind ComPort, for showing to the user.
    QString devicePath() const { return ports_.devicePath(comPort_); }
    const PortMap& portMap() const { return ports_; }
    // Cannot change while the port is open.
    void setPortMap(const PortMap& ports);

    // RTU: a reply also ends as soon as it is whole (the length its function gives, a good CRC),
    // without waiting for the end gap; anything short of that still ends on the gap. Off unless
    // set; the drive link turns it on with fast transfers.
    bool endOnLength() const { return endOnLength_; }
    void setEndOnLength(bool value) { endOnLength_ = value; }

signals:
    // Once at the end of every transaction, after Busy has fallen; the argument is Status.
    void Done(int result);

private:
    void onReadyRead();
    void onEndGap();
    // With endOnLength: ends the transaction when what has arrived is a whole reply.
    bool endIfWhole();
    void onTimeOut();
    void send();
    void finish(int status, const modbus::Reply* reply = nullptr);
    void handleReply(const modbus::Reply& reply);
    void requireClosed(const char* property) const;

    std::unique_ptr<SerialTransport> transport_;
    PortMap ports_;

    int comPort_ = 0;
    int nodeAddr_ = 1;
    int plcMode_ = 0;
    LineSettings settings_;
    int msgTimeOut_ = 3000;
    int dataType_ = 0;
    int dataQty_ = 1;
    int dataAddr_ = 1;
    int function_ = ReadHoldingRegisters;
    std::array<qint16, DataSize> data_{};
    bool busy_ = false;
    int status_ = 0;

    // The transaction in flight.
    modbus::Mode mode_ = modbus::Mode::Rtu;
    modbus::Request request_;
    QByteArray sent_;
    int transactionAddr_ = 1;
    QByteArray received_;
    // The line hands us our own requests back (an adapter with local echo); learnt per opening.
    bool lineEchoes_ = false;
    bool echoSkipped_ = false;
    // After a transaction that ended without a whole reply, a late or damaged reply may still
    // be on its way: the next request waits until the line has been quiet for the end gap.
    bool quietBeforeSend_ = false;
    bool waitingForQuiet_ = false;
    QElapsedTimer lastByte_;
    QTimer quietTimer_;
    QTimer timeOutTimer_;
    QTimer endGapTimer_;
    QTimer rtsTimer_;
    QTimer deferredFailure_;
    int deferredStatus_ = 0;
    bool endOnLength_ = false;
};

} // namespace velmont::link
