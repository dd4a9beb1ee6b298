#pragma once

#include "link/DriveRoute.h"

namespace velmont {

namespace link {
class ModbusControl;
}

// The serial route: register traffic through the Modbus control Mod1, one property protocol
// spoken in one place. Watched groups are read by the status poll.
class ModbusRoute final : public DriveRoute {
    Q_OBJECT
public:
    explicit ModbusRoute(link::ModbusControl& mod1, QObject* parent = nullptr);

    bool isOpc() const override { return false; }
    bool isOpen() const override;
    bool busy() const override;
    int status() const override;
    int transactionRegister() const override;
    qint16 value(int index) const override;

    void startRead(int first, int quantity) override;
    void startWriteSingle(int reg, int value) override;
    void startWriteBlock(int first, const QVector<qint16>& values) override;
    void close() override;

private:
    link::ModbusControl& mod1_;
};

} // namespace velmont
