#pragma once

#include "link/DriveRoute.h"
#include "link/opcua/OpcUaClient.h"

#include <QList>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <array>
#include <map>
#include <memory>

namespace velmont {

class Pacer;
class OpcUaRoute;

// One row of an OPC item table: the word "tag", the full item name (device prefix included), the
// update rate in ms and the dead band, all texts. A row with an empty item name is passed over.
struct OpcItemRow {
    QString tag;
    QString item;
    QString rate;
    QString deadband;
};

// One of the main window's OPC data controls: an item set of its own on the route's one server
// connection. Subscribed items are read at their table's rate; each value that differs from the
// last one read (or is read for the first time) is reported by valueChanged. The first control
// carries the status items; the keypad, PID tuning and the trend each subscribe on their own.
class OpcDataControl final : public QObject {
    Q_OBJECT
public:
    OpcDataControl(OpcUaRoute& route, QString name);

    QString name() const { return name_; }
    // Forgets every item and stops reading them.
    void reset();
    // Adds the rows to the item set and starts reading them. A row that is not "tag", a whole
    // positive rate and a number for the dead band is refused with a Failure, and nothing of the
    // table is taken then.
    void subscribe(const QList<OpcItemRow>& table);
    // Stops the reads and forgets the item set; values reported so far stay where they went.
    void release();
    // The full names of the items in the set.
    QStringList items() const;
    bool subscribed() const { return !groups_.empty(); }
    // Reads finished and reads that got no answer, for the benchmark and the tests.
    int readsDone() const { return readsDone_; }

signals:
    // An item's new value: a signed 16-bit number for WORD items, else as the server sent it.
    void valueChanged(const QString& item, const QVariant& value);
    // A subscription read got no answer (the route's own check of the server tells whether the
    // server is gone).
    void readFailed(velmont::opcua::StatusCode status, const QString& why);

private:
    struct Group {
        QStringList items;
        std::unique_ptr<QTimer> timer;
        quint32 pending = 0;
    };
    void readGroup(int rate);

    OpcUaRoute& route_;
    QString name_;
    std::map<int, Group> groups_; // by update rate in ms
    std::map<QString, QVariant> last_;
    int readsDone_ = 0;
};

// The OPC route: register traffic through an OPC UA server that publishes the drive's registers
// as WORD items under a device ("Channel1.Device1"). A transaction reads or writes items on the
// connection of the first data control and ends with finished(): 0, a positive code for an item
// the server refused (2 unknown or not writable, 3 a value out of range, 4 anything else), or
// StatusTimeOut when the server did not answer. The route stays open after its server is lost,
// until it is closed: the link's health, not the route, tells that the server has gone. While open
// the route reads the server's own clock every 1.5 s; a server that does not answer that within
// 3 s counts as lost.
class OpcUaRoute final : public DriveRoute {
    Q_OBJECT
public:
    // The item quality of OPC data: good, uncertain, bad.
    static constexpr int QualityGood = 192;
    static constexpr int QualityUncertain = 64;
    static constexpr int QualityBad = 0;
    // The reply time-out of a transaction whose caller gives none.
    static constexpr int kDefaultTimeOutMs = 3000;

    explicit OpcUaRoute(const Pacer& pacer, QObject* parent = nullptr);
    ~OpcUaRoute() override;

    // The server chosen in the connection window: its identifier and where it is reached.
    void setServer(const QString& progId, const QString& endpointUrl);
    QString progId() const { return progId_; }
    QString endpointUrl() const { return endpointUrl_; }

    // Connects to the server, finds the device ("Channel1.Device1") and proves that the server
    // answers by reading the module's link flag. Waits, serving events, at most connectSeconds
    // for the connection and a few seconds for each step. Empty on success, else the reason.
    QString open(const QString& device, double connectSeconds = 5.0);
    // "Channel1.Device1." while open: every item's name starts with it.
    QString devicePrefix() const { return prefix_; }

    bool isOpc() const override { return true; }
    bool isOpen() const override { return open_; }
    bool busy() const override { return transaction_ != 0; }
    int status() const override { return status_; }
    int transactionRegister() const override { return register_; }
    qint16 value(int index) const override;
    // The last transaction's item quality (of its first item) and the server's own status code.
    int quality() const { return quality_; }
    opcua::StatusCode result() const { return result_; }

    void startRead(int first, int quantity) override;
    void startWriteSingle(int reg, int value) override;
    void startWriteBlock(int first, const QVector<qint16>& values) override;
    // Items by name (without the device prefix, in any spelling the program uses); a time-out of
    // 0 takes the default.
    void startReadItems(const QStringList& items, int timeoutMs);
    void startWriteItem(const QString& item, int value, int timeoutMs);
    // Ends the last transaction as unanswered without asking the server (the module reports no
    // link to the drive): status StatusTimeOut, bad quality.
    void markUnanswered();
    // Releases every data control, closes the session and the connection.
    void close() override;

    // The four data controls, 1 to 4.
    OpcDataControl& data(int n);
    opcua::OpcUaClient& client() { return *client_; }
    // The node of an item of the open device; the name is taken as it is.
    opcua::NodeId nodeOf(const QString& fullItem) const;

signals:
    // The server stopped answering (its clock could not be read in time) or the connection broke.
    void serverLost(const QString& why);

private:
    void writeItems(const QStringList& items, const QVector<qint16>& values, int timeoutMs);
    // Asks the server for its own clock: no answer in time means the server is gone.
    void probeServer();
    void begin(int reg);
    // The server answered: the first refused item decides the status; a quality of -1 is taken
    // from that item.
    void complete(const QList<opcua::StatusCode>& itemStatuses, int quality);
    void end(opcua::StatusCode result, const QString& why);
    int nextTransaction() { return ++lastTransaction_ == 0 ? ++lastTransaction_ : lastTransaction_; }

    const Pacer& pacer_;
    std::unique_ptr<opcua::OpcUaClient> client_;
    std::array<std::unique_ptr<OpcDataControl>, 4> data_;
    QString progId_;
    QString endpointUrl_;
    QString prefix_;
    opcua::NodeId device_;
    bool open_ = false;
    QTimer probe_;
    quint32 probePending_ = 0;

    int transaction_ = 0;
    int lastTransaction_ = 0;
    int register_ = 0;
    int status_ = 0;
    int quality_ = QualityBad;
    opcua::StatusCode result_ = opcua::Status::Good;
    QVector<qint16> values_;
};

// The route's status for an OPC status code: 0 for good and uncertain, a positive code like a
// drive's exception for an item the server refused, StatusTimeOut for no answer at all.
int routeStatusOf(opcua::StatusCode code, bool serviceLevel);

} // namespace velmont
