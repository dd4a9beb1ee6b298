// The client against node-opcua, a server nobody here wrote: session set-up, browsing channels and
// devices, reads and writes of WORD items, refusals, time-outs, a renewed channel, answers in many
// chunks, and a server that dies. Then the server as the drive's Ethernet module in front of vqsim:
// the drive's registers and refusals, its line faults and the module's link flag.
#include "DriveModel.h"
#include "SimDrive.h"
#include "app/Pacer.h"
#include "link/PeerProcess.h"
#include "link/opcua/OpcUaClient.h"
#include "link/opcua/OpcUaSync.h"
#include "opcua/NodeServer.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace velmont;
using namespace velmont::opcua;
using velmont::test::NodeServer;

Q_DECLARE_METATYPE(velmont::opcua::StatusCode)

namespace {

// Builds a string NodeId in namespace 1 whose text is "Channel1.<device>.<name>"; for example
// item("Device1", "P09.41@WORD") gives "Channel1.Device1.P09.41@WORD". Every read, write and
// browse of a single item below addresses the server through this one scheme.
NodeId item(const QString& device, const QString& name) {
    return NodeId::stringId(1, QStringLiteral("Channel1.%1.%2").arg(device, name));
}

// The names a browser shows: the children of a node in namespace 1, hidden "_" names left out.
QStringList visibleChildren(const BrowseReply& reply, QStringList* hidden = nullptr) {
    QStringList names;
    for (const ReferenceDescription& r : reply.browse.references) {
        // Only Object nodes in namespace 1 count as channels or devices, so item variables and
        // references into other namespaces never reach the list.
        if (r.nodeId.nodeId.namespaceIndex != 1 || r.nodeClass != NodeClass::Object) {
            continue;
        }
        // Underscore names go into hidden, in the order the server returned them, when the caller
        // passed a list; they are always left out of the result.
        if (r.browseName.name.startsWith(QLatin1Char('_'))) {
            if (hidden != nullptr) {
                hidden->append(r.browseName.name);
            }
            continue;
        }
        // The full node id text is kept, not the browse name, so a device shows as
        // "Channel1.Device1" and can be browsed again by that text.
        names.append(r.nodeId.nodeId.text);
    }
    // Sorted so the comparisons with fixed lists do not depend on the order in which the server
    // returns references.
    names.sort();
    return names;
}

// Blocks through OpcUaSync until the connect ends or 15 seconds pass. The status is written out on
// success too, so callers can report it; only Good counts as connected.
bool waitConnected(OpcUaClient& client, const QString& url, const Pacer& pacer, StatusCode* status) {
    OpcUaSync sync(client, pacer);
    *status = sync.connectToEndpoint(url, 15);
    return *status == Status::Good;
}

// Not among the codes the program itself names.
constexpr StatusCode BadDeviceFailure = 0x808B0000;

// The drive behind the gateway: its series, model and revision as vqsim is started with them.
const QString GatewaySeries = QStringLiteral("02");
// The same three strings start the drive behind the gateway and load the expected model from the
// catalogue, so the drive and the expectation describe one model.
const QString GatewayModel = QStringLiteral("05");
const QString GatewayRev = QStringLiteral("107");

// The item of a parameter register, written out here apart from the program's own naming.
QString parameterItem(int reg) {
    // Register r maps to P<(r-1)/256>.<(r-1)%256>, each part two digits: register 2346 gives
    // 2345/256 = 9 and 2345%256 = 41, so "P09.41@WORD"; register 1 gives "P00.00@WORD".
    return QStringLiteral("P%1.%2@WORD")
        .arg((reg - 1) / 256, 2, 10, QLatin1Char('0'))
        .arg((reg - 1) % 256, 2, 10, QLatin1Char('0'));
}

QString statusItem(int n) {
    // Zero-pads n to two digits, so 18 gives "ST00.18@WORD", the module's link flag in the cases
    // below.
    return QStringLiteral("ST00.%1@WORD").arg(n, 2, 10, QLatin1Char('0'));
}

// The gateway with a session of the program's client to it.
struct Gateway {
    // The three reference members alias parts of this object's own line, so they are only valid
    // for as long as this Gateway lives.
    test::DriveGateway line;
    test::PeerProcess& drive = line.drive;
    test::NodeServer& server = line.server;
    QList<int>& registers = line.registers;
    // Made only after line.start succeeds, so it stays null when the drive or server did not come
    // up.
    std::unique_ptr<OpcUaClient> client;

    // Starts the drive and its server first, then opens a session; on any failure it returns false
    // with the reason written to reason, which line.start may leave empty.
    bool start(const Pacer& pacer, QString* reason) {
        if (!line.start(GatewaySeries, GatewayModel, GatewayRev, reason)) {
            return false;
        }
        client = std::make_unique<OpcUaClient>();
        StatusCode status = Status::Good;
        if (!waitConnected(*client, server.url(), pacer, &status)) {
            *reason = QStringLiteral("no session: %1 %2").arg(statusName(status), client->lastError());
            return false;
        }
        return true;
    }

    // Closes the session, with up to 5 seconds to finish, before the line stops, so the client
    // says goodbye to a server that is still up. A Gateway whose client was never made skips that
    // step.
    void stop(const Pacer& pacer) {
        if (client) {
            OpcUaSync(*client, pacer).disconnect(5);
        }
        line.stop();
    }
};

} // namespace

// One in-memory server and one session serve most cases, made once in initTestCase; the gateway is
// made on demand and kept until cleanupTestCase.
class TstOpcUaServer : public QObject {
    Q_OBJECT

    Pacer pacer_;
    NodeServer server_;
    std::unique_ptr<OpcUaClient> client_;
    // Empty means the shared server and session came up; otherwise init fails each case with this
    // text.
    QString serverProblem_;

    // Each call wraps the shared client in a new OpcUaSync; it relies on client_ having been made
    // in initTestCase.
    OpcUaSync sync() { return OpcUaSync(*client_, pacer_); }

    std::unique_ptr<Gateway> gateway_;
    QString gatewayProblem_;

    // The gateway is started by the first case that needs it and kept for the others.
    Gateway* gateway() {
        // Only the first call starts the gateway. A failed start stays recorded in gatewayProblem_
        // and is not retried, so every later gateway case fails at once with the same reason.
        if (!gateway_) {
            gateway_ = std::make_unique<Gateway>();
            if (!gateway_->start(pacer_, &gatewayProblem_) && gatewayProblem_.isEmpty()) {
                // An empty problem means success here, so a failed start that gave no reason gets
                // a generic one.
                gatewayProblem_ = QStringLiteral("the gateway did not come up");
            }
        }
        // Callers must check for null; gatewaySync below assumes a started gateway.
        return gatewayProblem_.isEmpty() ? gateway_.get() : nullptr;
    }
    // Valid only after gateway() has returned non-null, since it dereferences the gateway's
    // client.
    OpcUaSync gatewaySync() { return OpcUaSync(*gateway_->client, pacer_); }

private slots:
    void initTestCase() {
        // A failed start returns before any client exists; serverProblem_ then carries the reason
        // into init.
        if (!server_.start(&serverProblem_)) {
            return;
        }
        client_ = std::make_unique<OpcUaClient>();
        StatusCode status = Status::Good;
        if (!waitConnected(*client_, server_.url(), pacer_, &status)) {
            serverProblem_ =
                QStringLiteral("no session: %1 %2").arg(statusName(status), client_->lastError());
        }
    }

    // Runs before every case, the gateway cases included, so a broken shared server fails them
    // too.
    void init() {
        if (!serverProblem_.isEmpty()) {
            QFAIL(qPrintable(serverProblem_));
        }
    }

    // The shared session is closed before its server stops, then the gateway is taken down.
    void cleanupTestCase() {
        if (client_) {
            sync().disconnect(5);
        }
        server_.stop();
        if (gateway_) {
            gateway_->stop(pacer_);
        }
    }

    // A case that failed half-way leaves no line fault behind for the next.
    void cleanup() {
        // Runs after every case; "clear" goes to the drive only when a gateway was started and its
        // drive process is still running.
        if (gateway_ && gateway_->drive.running()) {
            QVERIFY(gateway_->drive.command(QStringLiteral("clear")));
        }
    }

    void browsesChannelsAndDevices() {
        QCOMPARE(client_->state(), OpcUaClient::State::Connected);
        // Browsing starts at the standard Objects folder, a numeric id in namespace 0.
        const BrowseReply objects = sync().browse(NodeId::numericId(0, Nodes::ObjectsFolder), 5);
        QCOMPARE(statusName(objects.result), QStringLiteral("Good"));
        QStringList hidden;
        const QStringList channels = visibleChildren(objects, &hidden);
        QCOMPARE(channels, QStringList{QStringLiteral("Channel1")});
        QCOMPARE(hidden, QStringList{QStringLiteral("_System")});
        QStringList devices;
        // Each channel is browsed by the id text visibleChildren returned. hidden keeps growing
        // across these calls, so it ends up holding both the top-level _System and the
        // device-level hidden names such as _Hidden.
        for (const QString& channel : channels) {
            const BrowseReply r = sync().browse(NodeId::stringId(1, channel), 5);
            QCOMPARE(statusName(r.result), QStringLiteral("Good"));
            devices += visibleChildren(r, &hidden);
        }
        QCOMPARE(devices,
                 (QStringList{QStringLiteral("Channel1.Device1"), QStringLiteral("Channel1.Device2")}));
        QVERIFY(hidden.contains(QStringLiteral("_Hidden")));
        // The device's items carry the browse names the item names are made of.
        const BrowseReply items = sync().browse(NodeId::stringId(1, QStringLiteral("Channel1.Device1")), 5);
        QStringList names;
        // The raw browse names are taken here, not visibleChildren, because items are variables
        // and that helper keeps only Objects.
        for (const ReferenceDescription& r : items.browse.references) {
            names << r.browseName.name;
        }
        QVERIFY(names.contains(QStringLiteral("P09.41@WORD")));
        QVERIFY(names.contains(QStringLiteral("ST00.18@WORD")));
        // Each device's own _System folder is hidden from a browser like the others.
        hidden.clear();
        // The result is dropped; the call is made only to fill hidden with the device's underscore
        // names.
        visibleChildren(items, &hidden);
        QCOMPARE(hidden, QStringList{QStringLiteral("_System")});
    }

    void readsSeveralItemsInOneRequest() {
        // The first four are identity items of Device1 and Device2 with known values; the fifth
        // names an item that does not exist, to show one bad item does not fail the whole read.
        const QList<NodeId> nodes = {item("Device1", "P09.41@WORD"), item("Device1", "P09.42@WORD"),
                                     item("Device2", "ST00.16@WORD"), item("Device1", "ST00.18@WORD"),
                                     item("Device1", "P77.77@WORD")};
        const ReadReply reply = sync().read(nodes, 5);
        QCOMPARE(statusName(reply.result), QStringLiteral("Good"));
        QCOMPARE(reply.values.size(), nodes.size());
        // Covers only the first four values; the fifth is checked on its own below for a per-value
        // BadNodeIdUnknown while the request as a whole stays Good.
        const QList<int> expected = {2, 5, 107, 1};
        for (int i = 0; i < expected.size(); ++i) {
            qint16 v = 0;
            QCOMPARE(statusName(reply.values[i].status), QStringLiteral("Good"));
            // toSignedWord reads the 16 bits as signed, and the type check after it confirms the
            // item still travels as UInt16.
            QVERIFY(reply.values[i].value.toSignedWord(&v));
            QCOMPARE(int(v), expected[i]);
            QCOMPARE(reply.values[i].value.type, BuiltinType::UInt16);
        }
        QCOMPARE(statusName(reply.values[4].status), statusName(Status::BadNodeIdUnknown));
    }

    void writesAndReadsBack_data() {
        // Rows cover zero, a plain value and both edges of a signed 16-bit word, which cross the
        // wire as UInt16 bit patterns.
        QTest::addColumn<int>("value");
        QTest::newRow("positive") << 1234;
        QTest::newRow("minus one") << -1;
        QTest::newRow("most negative") << -32768;
        QTest::newRow("largest") << 32767;
        QTest::newRow("zero") << 0;
    }

    void writesAndReadsBack() {
        QFETCH(int, value);
        // The item is written on Device2; Device1's item of the same name is expected to read 0
        // afterwards, which shows each device keeps its own storage.
        const NodeId node = item("Device2", "P00.05@WORD");
        QCOMPARE(statusName(sync().write(node, Variant::signedWord(static_cast<qint16>(value)), 5)),
                 QStringLiteral("Good"));
        const WordRead back = sync().readWord(node, 5);
        QCOMPARE(statusName(back.result), QStringLiteral("Good"));
        QCOMPARE(statusName(back.quality), QStringLiteral("Good"));
        QCOMPARE(int(back.value), value);
        // The other drive's item of the same name was not touched.
        QCOMPARE(int(sync().readWord(item("Device1", "P00.05@WORD"), 5).value), 0);
    }

    void refusedWrites_data() {
        QTest::addColumn<QString>("node");
        // Kind 0 sends Variant::word, kind 1 sends Variant::int32, so the type mismatch row can
        // offer the wrong type.
        QTest::addColumn<int>("kind"); // 0 a WORD, 1 an Int32
        QTest::addColumn<int>("value");
        QTest::addColumn<StatusCode>("status");
        // 1001 is one past the range; the case then writes 1000 and expects Good, which leaves
        // 1000 in Device1's P00.10 for later cases.
        QTest::newRow("above the parameter's range") << "P00.10@WORD" << 0 << 1001 << Status::BadOutOfRange;
        QTest::newRow("read-only status item") << "ST00.16@WORD" << 0 << 5 << Status::BadNotWritable;
        QTest::newRow("Int32 into a WORD") << "P00.03@WORD" << 1 << 5 << Status::BadTypeMismatch;
        QTest::newRow("unknown item") << "P99.99@WORD" << 0 << 5 << Status::BadNodeIdUnknown;
    }

    void refusedWrites() {
        QFETCH(QString, node);
        QFETCH(int, kind);
        QFETCH(int, value);
        QFETCH(StatusCode, status);
        const NodeId id = item("Device1", node);
        // Read before the write, so a refused write can be shown to have changed nothing.
        const WordRead before = sync().readWord(id, 5);
        const Variant v = kind == 0 ? Variant::word(static_cast<quint16>(value)) : Variant::int32(value);
        QCOMPARE(statusName(sync().write(id, v, 5)), statusName(status));
        const WordRead after = sync().readWord(id, 5);
        QCOMPARE(after.quality, before.quality);
        // An unknown item has no value to compare, so only its quality is compared; the value is
        // checked only when the item was readable.
        if (before.quality == Status::Good) {
            QCOMPARE(after.value, before.value);
        }
        // The same range check lets a value inside the range through.
        if (status == Status::BadOutOfRange) {
            QCOMPARE(statusName(sync().write(id, Variant::word(1000), 5)), QStringLiteral("Good"));
            QCOMPARE(int(sync().readWord(id, 5).value), 1000);
        }
    }

    // Samples two status items for about 2.3 seconds, one pair every 0.15 seconds plus the round
    // trips, so at most about 15 samples. The ramp must take at least 5 distinct values and the
    // run flag exactly 0 and 1.
    void statusBlockMoves() {
        const NodeId ramp = item("Device1", "ST00.03@WORD");
        const NodeId run = item("Device1", "ST00.01@WORD");
        QSet<int> ramps;
        QSet<int> runs;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 2300) {
            ramps.insert(sync().readWord(ramp, 5).value);
            runs.insert(sync().readWord(run, 5).value);
            pacer_.pause(0.15);
        }
        QVERIFY2(ramps.size() >= 5, qPrintable(QString::number(ramps.size())));
        QCOMPARE(runs, (QSet<int>{0, 1}));
    }

    void requestTimesOutAndLeavesNothingBehind() {
        // A server that stops answering (stopped, not closed): the request ends with BadTimeout.
        server_.signal(SIGSTOP);
        QElapsedTimer t;
        t.start();
        // A time-out of 0.5 seconds; the expected window of 450 to 1400 ms below allows scheduling
        // slack around it.
        const ReadReply reply = sync().read({item("Device1", "P09.41@WORD")}, 0.5);
        const qint64 took = t.elapsed();
        // Resumed before any check, so a failing comparison cannot leave the shared server stopped
        // for every later case.
        server_.signal(SIGCONT);
        QCOMPARE(statusName(reply.result), statusName(Status::BadTimeout));
        QVERIFY2(took >= 450 && took < 1400, qPrintable(QString::number(took)));
        // Zero pending shows the timed-out request was removed from the client's table, not left
        // waiting.
        QCOMPARE(client_->pendingCount(), 0);
        // The late answer is dropped, and the next request gets its own answer.
        const WordRead next = sync().readWord(item("Device1", "P09.42@WORD"), 5);
        QCOMPARE(statusName(next.result), QStringLiteral("Good"));
        // P09.42 reads 5 while the timed-out request asked for P09.41, which reads 2, so a late
        // answer delivered to the wrong caller would show as a wrong value.
        QCOMPARE(int(next.value), 5);
        QCOMPARE(client_->state(), OpcUaClient::State::Connected);
    }

    void requestsOutTogether() {
        // Several requests out at once, answered each to its own caller.
        QMap<quint32, int> expected;
        // Keyed by the id in each reply, which must match the id read() returned when the request
        // was sent.
        QMap<quint32, int> got;
        for (const auto& [name, value] :
             {std::pair{"P09.41@WORD", 2}, {"P09.42@WORD", 5}, {"ST00.16@WORD", 107}, {"ST00.18@WORD", 1}}) {
            const quint32 id =
                client_->read({item("Device1", QLatin1String(name))}, [&got](const ReadReply& r) {
                    // -999 stays when the reply is not Good or has no value, so such a reply shows
                    // up as a mismatch in the final compare.
                    qint16 v = -999;
                    if (r.result == Status::Good && !r.values.isEmpty()) {
                        r.values.first().value.toSignedWord(&v);
                    }
                    got.insert(r.id, v);
                });
            expected.insert(id, value);
        }
        // Checked before any waiting, so all four must still be in flight.
        QCOMPARE(client_->pendingCount(), 4);
        // Waits up to 5 seconds for every callback; got then must equal expected id by id.
        QVERIFY(pacer_.waitUntil([&] { return got.size() == expected.size(); }, 5));
        QCOMPARE(got, expected);
    }

    void manyItemsInManyChunks_data() {
        // The small receive buffer forces answers in many chunks; the second row keeps a large
        // buffer but caps references per browse at 40, forcing continuation points.
        QTest::addColumn<quint32>("buffer");
        QTest::addColumn<quint32>("perBrowse");
        QTest::newRow("small buffer") << quint32(8192) << quint32(0);
        QTest::newRow("continuation points") << quint32(65536) << quint32(40);
    }

    void manyItemsInManyChunks() {
        QFETCH(quint32, buffer);
        QFETCH(quint32, perBrowse);
        // The static server and its problem text are shared by both rows: the first row starts it
        // and the second row stops it at its end.
        static NodeServer big;
        static QString problem;
        static bool started = false;
        QStringList items;
        QList<NodeId> nodes;
        // 300 items P01.00 to P03.99, each holding a*100+b, so P02.07 holds 207; they are handed
        // to the server as one --items list.
        for (int a = 1; a <= 3; ++a) {
            for (int b = 0; b < 100; ++b) {
                const QString name = QStringLiteral("P%1.%2@WORD")
                                         .arg(a, 2, 10, QLatin1Char('0'))
                                         .arg(b, 2, 10, QLatin1Char('0'));
                items << QStringLiteral("%1=%2").arg(name).arg(a * 100 + b);
                nodes << item("Device1", name);
            }
        }
        if (!started) {
            // Set before the start so a failed start is not retried; its problem then fails both
            // rows.
            started = true;
            big.start(&problem, {QStringLiteral("--items"), items.join(QLatin1Char(','))});
        }
        if (!problem.isEmpty()) {
            QFAIL(qPrintable(problem));
        }
        OpcUaClient::Options options;
        options.receiveBufferSize = buffer;
        options.maxReferencesPerBrowse = perBrowse;
        OpcUaClient client(options);
        StatusCode status = Status::Good;
        QVERIFY2(waitConnected(client, big.url(), pacer_, &status), qPrintable(client.lastError()));
        OpcUaSync s(client, pacer_);
        qInfo("server buffers: receive %u, send %u", client.serverLimits().receiveBufferSize,
              client.serverLimits().sendBufferSize);
        const BrowseReply browsed = s.browse(NodeId::stringId(1, QStringLiteral("Channel1.Device1")), 10);
        QCOMPARE(statusName(browsed.result), QStringLiteral("Good"));
        // The 300 added items are part of this count; the whole list arrives as one Good reply,
        // gathered across continuation points in the second row.
        QCOMPARE(browsed.browse.references.size(), 11 + 2 + 19 + 300 + 1); // and the _System folder
        // node-opcua takes our receive buffer as its own: a request of 300 items no longer fits one
        // chunk, and it is refused here before it is sent; the connection carries on.
        const int slice = client.serverLimits().receiveBufferSize < 16384 ? 100 : 300;
        // The full 300-item read is tried only when it has to be split: with less than 16384 bytes
        // of server receive buffer reads go as three slices of 100, otherwise as one of 300.
        if (slice < nodes.size()) {
            QCOMPARE(statusName(s.read(nodes, 5).result), statusName(Status::BadRequestTooLarge));
        }
        QList<DataValue> values;
        // at takes 0, 100 and 200 for slices of 100, or only 0 for a single slice, and values is
        // appended in order.
        for (int at = 0; at < nodes.size(); at += slice) {
            const ReadReply read = s.read(nodes.mid(at, slice), 10);
            QCOMPARE(statusName(read.result), QStringLiteral("Good"));
            values += read.values;
        }
        QCOMPARE(values.size(), nodes.size());
        for (int i = 0; i < nodes.size(); ++i) {
            qint64 v = -1;
            QVERIFY(values[i].value.toInt64(&v));
            // The index maps back to its item: i = 250 gives (2+1)*100 + 50 = 350, the value of
            // P03.50.
            QCOMPARE(v, qint64((i / 100 + 1) * 100 + i % 100));
        }
        s.disconnect(5);
        // Stopped only after the last row, so the first row's server is reused by the second.
        if (QTest::currentDataTag() == QLatin1String("continuation points")) {
            big.stop();
        }
    }

    void unreachableEndpoints_data() {
        // Rows pair a kind of peer with a connect time-out and the status the client must end
        // with; the last row gives a URL with the wrong scheme.
        QTest::addColumn<int>("peer"); // 0 nobody listening, 1 a silent listener, 2 one that talks nonsense
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("connectTimeoutMs");
        QTest::addColumn<StatusCode>("status");
        QTest::newRow("refused") << 0 << QString() << 3000 << Status::BadCommunicationError;
        QTest::newRow("silent") << 1 << QString() << 1500 << Status::BadTimeout;
        QTest::newRow("not OPC UA") << 2 << QString() << 3000 << Status::BadTcpMessageTypeInvalid;
        QTest::newRow("not an address")
            << 0 << QStringLiteral("http://127.0.0.1:4840") << 1500 << Status::BadTcpEndpointUrlInvalid;
    }

    void unreachableEndpoints() {
        QFETCH(int, peer);
        QFETCH(QString, url);
        QFETCH(int, connectTimeoutMs);
        QFETCH(StatusCode, status);
        QTcpServer listener;
        // Port 0 lets the system pick a free port; closing the listener at once leaves a port
        // nobody listens on.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const quint16 port = listener.serverPort();
        if (peer == 0) {
            listener.close(); // its port is now one nobody listens on
        }
        // A silent peer accepts and never writes; peer 2 answers with an HTTP line, which is not
        // an OPC UA message. The socket belongs to the listener and goes with it.
        connect(&listener, &QTcpServer::newConnection, this, [&] {
            QTcpSocket* s = listener.nextPendingConnection();
            if (peer == 2) {
                s->write("HTTP/1.1 400 Bad Request\r\n\r\n");
            }
        });
        if (url.isEmpty()) {
            url = QStringLiteral("opc.tcp://127.0.0.1:%1").arg(port);
        }
        OpcUaClient::Options options;
        options.connectTimeoutMs = connectTimeoutMs;
        OpcUaClient client(options);
        int ends = 0;
        StatusCode ended = Status::Good;
        // Counts every disconnected signal; exactly one is expected, checked after a further
        // pause.
        connect(&client, &OpcUaClient::disconnected, this, [&](StatusCode s, const QString&) {
            ++ends;
            ended = s;
        });
        // Ticks of a timer show that the event loop kept running while the client waited.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        QElapsedTimer t;
        t.start();
        client.connectToEndpoint(url);
        // The wait allows the connect time-out plus 2 seconds, for example 1500 ms gives 3.5
        // seconds.
        QVERIFY(pacer_.waitUntil([&] { return ends > 0; }, connectTimeoutMs / 1000.0 + 2));
        const qint64 took = t.elapsed();
        QCOMPARE(statusName(ended), statusName(status));
        QVERIFY(!client.lastError().isEmpty());
        // The end must come within 500 ms of the configured connect time-out.
        QVERIFY2(took <= connectTimeoutMs + 500, qPrintable(QString::number(took)));
        // At least half the ticks a free loop would give: after 1500 ms about 75 are possible and
        // 37 are required.
        QVERIFY(ticks >= took / 20 / 2);
        // The pause gives a second disconnected signal time to arrive, so ends can be checked to
        // be exactly 1.
        pacer_.pause(0.2);
        QCOMPARE(ends, 1);
        QCOMPARE(client.state(), OpcUaClient::State::Disconnected);
        const ReadReply r = OpcUaSync(client, pacer_).read({item("Device1", "P09.41@WORD")}, 1);
        // A failed client refuses new requests with BadNotConnected instead of trying to send
        // them.
        QCOMPARE(statusName(r.result), statusName(Status::BadNotConnected));
    }

    void renewsTheSecureChannel() {
        OpcUaClient::Options options;
        // A short requested lifetime so renewal happens within the case; the server may revise it,
        // and 2500 to 10000 ms is accepted.
        options.requestedLifetimeMs = 4000;
        OpcUaClient client(options);
        StatusCode status = Status::Good;
        QVERIFY2(waitConnected(client, server_.url(), pacer_, &status), qPrintable(client.lastError()));
        const quint32 lifetime = client.revisedLifetimeMs();
        QVERIFY2(lifetime >= 2500 && lifetime <= 10000, qPrintable(QString::number(lifetime)));
        const quint32 firstToken = client.tokenId();
        QElapsedTimer t;
        t.start();
        qint64 renewedAfter = -1;
        // Only the first renewal's time is kept, measured from just after connecting.
        connect(&client, &OpcUaClient::channelRenewed, this, [&] {
            if (renewedAfter < 0) {
                renewedAfter = t.elapsed();
            }
        });
        // Reads go on across the renewal.
        int reads = 0;
        // Reads every quarter second until one second past the lifetime; each must succeed with
        // value 2, so no read may fail across the renewal.
        while (t.elapsed() < qint64(lifetime) + 1000) {
            const WordRead w = OpcUaSync(client, pacer_).readWord(item("Device1", "P09.41@WORD"), 3);
            QCOMPARE(statusName(w.result), QStringLiteral("Good"));
            QCOMPARE(int(w.value), 2);
            ++reads;
            pacer_.pause(0.25);
        }
        qInfo("lifetime %u ms, renewed after %lld ms, %d reads", lifetime, renewedAfter, reads);
        QVERIFY(client.renewals() >= 1);
        // The renewal must come before the lifetime runs out, and the token id must then differ
        // from the first.
        QVERIFY(renewedAfter > 0 && renewedAfter < qint64(lifetime));
        QVERIFY(client.tokenId() != firstToken);
        QCOMPARE(client.state(), OpcUaClient::State::Connected);
        OpcUaSync(client, pacer_).disconnect(5);
    }

    void closesInOrder() {
        OpcUaClient client;
        StatusCode status = Status::Good;
        QVERIFY2(waitConnected(client, server_.url(), pacer_, &status), qPrintable(client.lastError()));
        QList<StatusCode> ends;
        connect(&client, &OpcUaClient::disconnected, this, [&](StatusCode s, const QString&) { ends << s; });
        // The disconnect finishes asynchronously; the pause after the wait catches any second
        // signal, and exactly one Good end is expected.
        client.disconnectFromServer();
        QVERIFY(pacer_.waitUntil([&] { return !ends.isEmpty(); }, 5));
        pacer_.pause(0.3);
        QCOMPARE(ends, QList<StatusCode>{Status::Good});
        QCOMPARE(client.state(), OpcUaClient::State::Disconnected);
    }

    void serverKilledMidSession() {
        // A server of its own, so killing it leaves the shared server for the other cases.
        NodeServer doomed;
        QString problem;
        QVERIFY2(doomed.start(&problem), qPrintable(problem));
        OpcUaClient client;
        StatusCode status = Status::Good;
        QVERIFY2(waitConnected(client, doomed.url(), pacer_, &status), qPrintable(client.lastError()));
        QList<StatusCode> ends;
        connect(&client, &OpcUaClient::disconnected, this, [&](StatusCode s, const QString&) { ends << s; });
        // A request out when the server dies ends with the connection, not at its time-out.
        doomed.signal(SIGSTOP);
        ReadReply outstanding;
        bool answered = false;
        // The request's own time-out is far longer than the 3 seconds allowed below, so an answer
        // in time can only come from the closed connection.
        client.read(
            {item("Device1", "P09.41@WORD")},
            [&](const ReadReply& r) {
                outstanding = r;
                answered = true;
            },
            20000);
        // The pause lets the request go out to the stopped server before it is killed.
        pacer_.pause(0.2);
        QElapsedTimer t;
        t.start();
        doomed.signal(SIGKILL);
        QVERIFY(pacer_.waitUntil([&] { return answered && !ends.isEmpty(); }, 5));
        QVERIFY(t.elapsed() < 3000);
        QCOMPARE(statusName(outstanding.result), statusName(Status::BadConnectionClosed));
        pacer_.pause(0.5);
        QCOMPARE(ends, QList<StatusCode>{Status::BadConnectionClosed});
        // The killed connection leaves no request pending, and later reads are refused with
        // BadNotConnected.
        QCOMPARE(client.pendingCount(), 0);
        const ReadReply after = OpcUaSync(client, pacer_).read({item("Device1", "P09.41@WORD")}, 1);
        QCOMPARE(statusName(after.result), statusName(Status::BadNotConnected));
        QCOMPARE(ends.size(), 1);
    }

    // Every device tells its name and that it is enabled, in both modes of the server.
    void devicesCarryTheirSystemItems_data() {
        // The same checks run against the in-memory server and against the gateway, for both
        // devices.
        QTest::addColumn<bool>("throughGateway");
        QTest::addColumn<QString>("device");
        QTest::newRow("in memory, Device1") << false << QStringLiteral("Device1");
        QTest::newRow("in memory, Device2") << false << QStringLiteral("Device2");
        QTest::newRow("gateway, Device1") << true << QStringLiteral("Device1");
        QTest::newRow("gateway, Device2") << true << QStringLiteral("Device2");
    }

    void devicesCarryTheirSystemItems() {
        QFETCH(bool, throughGateway);
        QFETCH(QString, device);
        // Each gateway row fails with the gateway's recorded reason when it could not be started.
        if (throughGateway && gateway() == nullptr) {
            QFAIL(qPrintable(gatewayProblem_));
        }
        OpcUaSync s = throughGateway ? gatewaySync() : sync();
        // _DeviceId must be a String equal to the device name, and _Enabled a Boolean that
        // displays as "true".
        const ReadReply reply = s.read({item(device, QStringLiteral("_System._DeviceId")),
                                        item(device, QStringLiteral("_System._Enabled"))},
                                       5);
        QCOMPARE(statusName(reply.result), QStringLiteral("Good"));
        QCOMPARE(reply.values.size(), 2);
        QCOMPARE(reply.values[0].value.type, BuiltinType::String);
        QCOMPARE(reply.values[0].value.toDisplayString(), device);
        QCOMPARE(reply.values[1].value.type, BuiltinType::Boolean);
        QCOMPARE(reply.values[1].value.toDisplayString(), QStringLiteral("true"));
        const BrowseReply folder =
            s.browse(NodeId::stringId(1, QStringLiteral("Channel1.%1._System").arg(device)), 5);
        QStringList names;
        for (const ReferenceDescription& r : folder.browse.references) {
            names << r.browseName.name;
        }
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("_DeviceId"), QStringLiteral("_Enabled")}));
    }

    // Every parameter register of the catalogue and the status block, all in one request, hold what
    // the drive holds: a drive of the same model fresh from the catalogue.
    void gatewayServesTheDrivesRegisters() {
        Gateway* g = gateway();
        QVERIFY2(g != nullptr, qPrintable(gatewayProblem_));
        // The expectation is a drive fresh from the catalogue, so it holds only while the gateway
        // drive still has its starting values; gatewayWrites writes back what it changed.
        const vqsim::SimDrive expected(vqsim::loadDriveModel(QStringLiteral(VELMONT_SHIPPED_CATALOGUE),
                                                             GatewaySeries, GatewayModel, GatewayRev));
        QList<NodeId> nodes;
        QList<int> registers;
        // Every parameter register the gateway line knows, paired in order with its item so a
        // mismatch can name both.
        for (const int reg : std::as_const(g->registers)) {
            nodes << item("Device1", parameterItem(reg));
            registers << reg;
        }
        // Status items ST00.00 to ST00.17, mapped to registers from StatusBlockFirst on; ST00.18,
        // the link flag, is checked on its own.
        for (int n = 0; n <= 17; ++n) {
            nodes << item("Device1", statusItem(n));
            registers << vqsim::SimDrive::StatusBlockFirst + n;
        }
        const ReadReply reply = gatewaySync().read(nodes, 10);
        QCOMPARE(statusName(reply.result), QStringLiteral("Good"));
        QCOMPARE(reply.values.size(), nodes.size());
        QStringList wrong;
        for (int i = 0; i < nodes.size(); ++i) {
            qint16 v = 0;
            const DataValue& got = reply.values[i];
            // A value counts as wrong on a bad status, a type other than UInt16, a failed
            // conversion or a different value; all are collected first, so one run reports every
            // mismatch.
            if (got.status != Status::Good || got.value.type != BuiltinType::UInt16 ||
                !got.value.toSignedWord(&v) || v != expected.value(registers[i])) {
                wrong << QStringLiteral("%1: %2 %3, drive holds %4")
                             .arg(nodes[i].text, statusName(got.status), got.value.toDisplayString())
                             .arg(expected.value(registers[i]));
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
        // The identity the program detects a drive by, from vqsim's own start-up options.
        QCOMPARE(int(gatewaySync().readWord(item("Device1", "P09.41@WORD"), 5).value), 2);
        QCOMPARE(int(gatewaySync().readWord(item("Device1", "P09.42@WORD"), 5).value), 5);
        QCOMPARE(int(gatewaySync().readWord(item("Device1", "ST00.16@WORD"), 5).value), 107);
        QCOMPARE(int(gatewaySync().readWord(item("Device1", "ST00.18@WORD"), 5).value), 1);
        // A register the model does not have has no item.
        QCOMPARE(statusName(gatewaySync().readWord(item("Device1", "P99.99@WORD"), 5).quality),
                 statusName(Status::BadNodeIdUnknown));
    }

    // A write goes to the drive, which takes it or refuses it; a read right after gives what the
    // drive holds then.
    void gatewayWrites_data() {
        QTest::addColumn<QString>("name");
        // Values are signed so the range rows can reach one past each limit; the fault column is a
        // drive command sent before the write.
        QTest::addColumn<int>("value"); // the register's 16-bit pattern, signed
        QTest::addColumn<QString>("fault");
        QTest::addColumn<StatusCode>("status");
        // P1.01, the acceleration time: a number with limits.
        const vqsim::DriveModel model = vqsim::loadDriveModel(QStringLiteral(VELMONT_SHIPPED_CATALOGUE),
                                                              GatewaySeries, GatewayModel, GatewayRev);
        // P1.01 goes through the drive's own register mapping, and its limits come from the
        // catalogue entry for that register.
        const int accel = vqsim::SimDrive::parameterRegister(101);
        const vqsim::ParameterRegister limits = model.registers.value(accel);
        // There must be room between the limits for a middle value different from both of them.
        QVERIFY(limits.maximum > limits.minimum + 1);
        const QString accelItem = parameterItem(accel);
        // The midpoint of the limits, for example 300 for limits 0 and 600.
        const int inside = (limits.minimum + limits.maximum) / 2;
        QTest::newRow("inside the limits") << accelItem << inside << QString() << Status::Good;
        QTest::newRow("at the upper limit") << accelItem << limits.maximum << QString() << Status::Good;
        QTest::newRow("above the upper limit")
            << accelItem << limits.maximum + 1 << QString() << Status::BadOutOfRange;
        QTest::newRow("below the lower limit")
            << accelItem << limits.minimum - 1 << QString() << Status::BadOutOfRange;
        QTest::newRow("the drive's identity")
            << QStringLiteral("P09.41@WORD") << 3 << QString() << Status::BadNotWritable;
        QTest::newRow("a status item") << statusItem(16) << 5 << QString() << Status::BadNotWritable;
        // The drive is told to refuse; the write must end with BadDeviceFailure and leave the
        // register unchanged.
        QTest::newRow("the drive refuses with exception 04")
            << accelItem << inside - 1 << QStringLiteral("exception 4 1") << BadDeviceFailure;
    }

    void gatewayWrites() {
        QFETCH(QString, name);
        QFETCH(int, value);
        QFETCH(QString, fault);
        QFETCH(StatusCode, status);
        Gateway* g = gateway();
        QVERIFY2(g != nullptr, qPrintable(gatewayProblem_));
        const NodeId node = item("Device1", name);
        // Read first so both outcomes can be checked: the written value on Good, the old value on
        // any refusal.
        const WordRead before = gatewaySync().readWord(node, 5);
        QCOMPARE(statusName(before.quality), QStringLiteral("Good"));
        if (!fault.isEmpty()) {
            // Sent just before the write; cleanup clears it afterwards even when the case fails.
            QVERIFY(g->drive.command(fault));
        }
        QCOMPARE(statusName(gatewaySync().write(node, Variant::signedWord(static_cast<qint16>(value)), 5)),
                 statusName(status));
        const WordRead after = gatewaySync().readWord(node, 5);
        QCOMPARE(statusName(after.quality), QStringLiteral("Good"));
        QCOMPARE(int(after.value), status == Status::Good ? value : int(before.value));
        // An accepted write is undone by writing back the old value, so the drive is left as it
        // was for later cases.
        if (status == Status::Good) {
            QCOMPARE(statusName(gatewaySync().write(node, Variant::signedWord(before.value), 5)),
                     QStringLiteral("Good"));
        }
    }

    // The drive's line faults show through: the read of an item fails with a status of its own,
    // and the module's link flag ST00.18 drops when the drive gave no usable answer. It stays down
    // after the fault is gone until the drive has answered again.
    void gatewayShowsLineFaults_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<StatusCode>("status");
        // flag is the expected link flag after the fault; atLeastMs is the least time the failed
        // read may take, 900 ms for a silent or late drive and 0 for faults answered at once.
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("atLeastMs");
        QTest::newRow("silent drive") << QStringLiteral("silent on") << Status::BadTimeout << 0 << 900;
        QTest::newRow("bad crc") << QStringLiteral("badcheck on") << Status::BadCommunicationError << 0 << 0;
        QTest::newRow("noise before the reply")
            << QStringLiteral("noise 2 ff") << Status::BadCommunicationError << 0 << 0;
        QTest::newRow("reply too late") << QStringLiteral("late 1300 1") << Status::BadTimeout << 0 << 900;
        // A refusal is still an answer from the drive, so the link flag stays at 1; the line
        // faults above drop it to 0.
        QTest::newRow("refusal") << QStringLiteral("exception 4") << BadDeviceFailure << 1 << 0;
        QTest::newRow("address refused") << QStringLiteral("exception 2") << Status::BadNotReadable << 1 << 0;
    }

    void gatewayShowsLineFaults() {
        QFETCH(QString, fault);
        QFETCH(StatusCode, status);
        QFETCH(int, flag);
        QFETCH(int, atLeastMs);
        Gateway* g = gateway();
        QVERIFY2(g != nullptr, qPrintable(gatewayProblem_));
        const NodeId series = item("Device1", "P09.41@WORD");
        const NodeId link = item("Device1", "ST00.18@WORD");
        // Both identity and link flag are checked as healthy before the fault, so the fault is the
        // only change.
        QCOMPARE(int(gatewaySync().readWord(series, 5).value), 2);
        QCOMPARE(int(gatewaySync().readWord(link, 5).value), 1);

        QVERIFY(g->drive.command(fault));
        QElapsedTimer clock;
        clock.start();
        const WordRead failed = gatewaySync().readWord(series, 5);
        const qint64 took = clock.elapsed();
        // The service itself succeeds; the drive's fault shows only in the value's quality.
        QCOMPARE(statusName(failed.result), QStringLiteral("Good"));
        QCOMPARE(statusName(failed.quality), statusName(status));
        // Every fault must end the read within 1500 ms, and no sooner than the row's floor.
        QVERIFY2(took >= atLeastMs && took < 1500, qPrintable(QString::number(took)));
        QCOMPARE(int(gatewaySync().readWord(link, 5).value), flag);

        QVERIFY(g->drive.command(QStringLiteral("clear")));
        if (fault.startsWith(QLatin1String("late"))) {
            pacer_.pause(0.6); // the late reply comes and goes between transactions
        }
        // After clear the flag still shows the fault, until the next read of the drive below gets
        // an answer.
        QCOMPARE(int(gatewaySync().readWord(link, 5).value), flag);
        const WordRead again = gatewaySync().readWord(series, 5);
        QCOMPARE(statusName(again.quality), QStringLiteral("Good"));
        QCOMPARE(int(again.value), 2);
        // Only after the drive answered the series read does the flag return to 1.
        QCOMPARE(int(gatewaySync().readWord(link, 5).value), 1);
    }

    // Items read one after another, each a request of its own: the time each takes above the
    // drive's own (nothing on a TCP stream) is the gateway's and the client's.
    void gatewayReadTime() {
        Gateway* g = gateway();
        QVERIFY2(g != nullptr, qPrintable(gatewayProblem_));
        // Registers are cycled with the modulo, so 400 reads spread over the whole list however
        // long it is.
        constexpr int Reads = 400;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < Reads; ++i) {
            const WordRead r = gatewaySync().readWord(
                item("Device1", parameterItem(g->registers[i % g->registers.size()])), 5);
            QCOMPARE(statusName(r.quality), QStringLiteral("Good"));
        }
        // Total nanoseconds to milliseconds per read: 2e9 ns over 400 reads gives 5 ms each,
        // against a limit of 15.
        const double each = static_cast<double>(clock.nsecsElapsed()) / 1e6 / Reads;
        qInfo("%d reads through the gateway, %.2f ms each", Reads, each);
        QVERIFY2(each < 15.0, qPrintable(QString::number(each)));
    }

    void gatewayWithoutDriveRefusesToStart() {
        // Listening on port 0 and closing at once yields a port with no drive behind it.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        QTemporaryDir dir;
        // A register list of one entry, so the server has what it needs to start except a
        // reachable drive.
        QFile file(dir.filePath(QStringLiteral("registers.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0x092A\n");
        file.close();
        NodeServer refused;
        QString output;
        // refusal runs the server with these arguments and captures its output; the value it
        // returns must be 2.
        QCOMPARE(refused.refusal({QStringLiteral("--gateway"), QStringLiteral("127.0.0.1:%1").arg(port),
                                  QStringLiteral("--registers"), file.fileName()},
                                 &output),
                 2);
        QVERIFY2(output.contains(QStringLiteral("cannot reach the drive at 127.0.0.1:%1").arg(port)),
                 qPrintable(output));
        // The server must not announce readiness after failing to reach the drive.
        QVERIFY2(!output.contains(QLatin1String("ready")), qPrintable(output));
    }
};

QTEST_GUILESS_MAIN(TstOpcUaServer)
#include "tst_opcua_server.moc"
