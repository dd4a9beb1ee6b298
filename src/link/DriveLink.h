#pragma once

#include "link/DriveTelemetry.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

namespace velmont {

class AppContext;

class DriveRoute;
class ModbusRoute;
class OpcUaRoute;

namespace link {
class ModbusControl;
}

// The drive link as the rest of the program uses it: the connection state, the three register
// transactions, the status poll and the completion dispatcher that stores what the drive sent.
// The main window owns the Modbus control; this object works on it.
class DriveLink : public QObject {
    Q_OBJECT
public:
    // What UploadWhile returns when a read failed.
    static constexpr int kUploadError = 32766;
    // Registers of the status block and the identity.
    static constexpr int kFaultRegister = 0x2101;
    static constexpr int kStatusBlock = 0x2102;
    static constexpr int kIdentity = 0x092A;

    DriveLink(AppContext& ctx, link::ModbusControl& mod1);

    // The serial control, for the windows that are about serial settings (connection,
    // auto-detect); register traffic goes through route().
    link::ModbusControl& Mod1;
    // The route register traffic takes: an OPC route while one is connected, the serial route
    // otherwise.
    DriveRoute& route() const;
    // Installs the route of an OPC server connection (null drops it); the serial route stays
    // underneath for the connection window and auto-detect. The link starts with its own OPC UA
    // route installed.
    void useOpcRoute(DriveRoute* route);
    // The link's OPC UA route and its four data controls.
    OpcUaRoute& opc() const { return *opcUa_; }
    // "Channel1.Device1." while an OPC device is connected: the start of every item name.
    QString OpcDevicePrefix() const;
    // Opens the OPC route to a device ("Channel1.Device1") of the server chosen for the OPC route
    // and proves that it answers; empty on success, else why not. The link's health starts
    // cleared: the status items bring it.
    QString connectOpc(const QString& device);
    // Fills the first data control's item table with the status items at the given rate
    // ("1500" when empty), subscribes it and lets the first values settle for 1.5 s.
    void setConnectTable(QString rate);
    // The value-changed events of the four data controls: each stores what it knows by the item.
    void OPCDataValueChanged(int control, const QString& item, const QVariant& value);
    // "True" while the traffic goes through an OPC server, "False" otherwise: a property of the
    // active route, under the name the program's texts use.
    QString OpcLinkActive() const;

    // The link is up when the serial port is open or the OPC link is active.
    bool linkUp() const;
    // Closes the active route and shows "Off-Line " in the connection panel.
    void CloseConnection();

    // Serial route: starts a block read and returns 0 at once; the values arrive through
    // Mod1_Done. OPC route: reads the register's item and returns its value (0 when it failed).
    int Upload(int reg, int quantity);
    // Reads one register and waits for it; kUploadError when the read failed (polling then
    // stays stopped: the caller decides when it resumes).
    int UploadWhile(int reg, int quantity, const QString& code = QString());
    // Writes one register. A refused or timed-out write is logged; true when the drive took it.
    bool Download1(int reg, int value);

    // Fast transfers: on the serial route, upload, download, the read-only refresh and the
    // verification move blocks of consecutive registers without the pauses between requests, and
    // an RTU reply ends as soon as it is whole. Off unless set; the OPC route is not affected.
    void setFastTransfers(bool on);
    bool fastTransfers() const { return fastTransfers_; }
    // Reads registers at once, without the transfers' pauses, and waits for them; true when the
    // drive answered. A failure is logged as UploadWhile logs it, and polling then stays stopped;
    // the route tells the status.
    bool readNow(int first, int quantity);
    // Writes registers with function 16 at once and waits; true when the drive took them. The
    // route tells the status.
    bool writeNow(int first, const QVector<qint16>& values);
    // Tells the listeners of transferProgress.
    void reportProgress(const QString& phase, int done, int total) {
        emit transferProgress(phase, done, total);
    }

    // Waits, serving events, while a transaction runs.
    void waitWhileBusy();

    // The status poll of the main timer: three reads on the serial route and the health test.
    // The cycle ends at the first read that fails, so a silent drive is found one time-out
    // after the tick. A lost link is closed, the identity cleared and the user told once; a
    // link closed by the user while the poll waited is not a lost one. A tick that comes while
    // a poll runs (its waits serve events, the lost-link message included) polls nothing.
    LinkHealth pollTick();
    bool polling() const { return polling_; }

    // Stores the data of the transaction that just finished, by its first register. A failed
    // transaction stores nothing: the values it would have refreshed stay as they were.
    void Mod1_Done(int result);

    // Run state, jog and direction texts from a status word; a negative word changes nothing.
    void decodeStatusWord(int word);

signals:
    // Once per parameter read or written by a transfer: "Uploading", "Reading read-only values",
    // "Downloading" or "Verifying", with how many of its parameters are done out of how many.
    void transferProgress(const QString& phase, int done, int total);

private:
    void logStatus(const QString& where);
    int uploadWhileOpc(int reg, const QString& code);
    // One read of the poll: true when it ran on this connection and succeeded.
    bool pollRead(int reg, int quantity, quint64 connection);
    void clearIdentity();
    // The OPC server stopped answering: the link's health is cleared so the next tick finds it.
    void opcServerLost(const QString& why);

    AppContext& ctx_;
    bool polling_ = false;
    // Counts closings, so that a poll can tell that the link it started on was closed under it.
    quint64 connection_ = 0;
    ModbusRoute* serialRoute_;
    QPointer<DriveRoute> opcRoute_;
    OpcUaRoute* opcUa_;
    // Set when the OPC server itself went silent, so that reads do not blame the module.
    bool opcServerLost_ = false;
    bool fastTransfers_ = false;
};

} // namespace velmont
