/*
 * Adapts the DriveRoute interface to a Modbus control held by reference, so the control must
 * outlive the route. Queries read the control's properties directly. Each start method fills the
 * properties one transaction needs (data type, quantity or values, address, function) and sets the
 * action last. Completion reaches callers through the control's Done signal, relayed as finished.
 */
#include "link/ModbusRoute.h"

#include "link/ModbusControl.h"

namespace velmont {

ModbusRoute::ModbusRoute(link::ModbusControl& mod1, QObject* parent) : DriveRoute(parent), mod1_(mod1) {
    connect(&mod1_, &link::ModbusControl::Done, this, &DriveRoute::finished);
}

bool ModbusRoute::isOpen() const {
    return mod1_.PortOpen();
}

bool ModbusRoute::busy() const {
    return mod1_.Busy();
}

int ModbusRoute::status() const {
    return mod1_.Status();
}

int ModbusRoute::transactionRegister() const {
    return mod1_.TransactionAddr();
}

qint16 ModbusRoute::value(int index) const {
    return mod1_.Data(index);
}

void ModbusRoute::startRead(int first, int quantity) {
    mod1_.setDataType(0);
    mod1_.setDataQty(quantity);
    mod1_.setDataAddr(first);
    mod1_.setFunction(link::ModbusControl::ReadHoldingRegisters);
    mod1_.setAction(1);
}

// A single write sets no quantity; its one value goes into data slot 0.
void ModbusRoute::startWriteSingle(int reg, int value) {
    mod1_.setDataType(0);
    mod1_.setData(0, value);
    mod1_.setDataAddr(reg);
    mod1_.setFunction(link::ModbusControl::WriteSingleRegister);
    mod1_.setAction(1);
}

void ModbusRoute::startWriteBlock(int first, const QVector<qint16>& values) {
    mod1_.setDataType(0);
    mod1_.setDataQty(static_cast<int>(values.size()));
    for (qsizetype i = 0; i < values.size(); ++i) {
        mod1_.setData(static_cast<int>(i), values[i]);
    }
    mod1_.setDataAddr(first);
    mod1_.setFunction(link::ModbusControl::WriteMultipleRegisters);
    mod1_.setAction(1);
}

void ModbusRoute::close() {
    mod1_.setPortOpen(false);
}

} // namespace velmont
