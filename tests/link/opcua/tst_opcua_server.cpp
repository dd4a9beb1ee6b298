// The client against node-opcua, a server nobody here wrote: session set-up, browsing channels and
// devices, reads and writes of WORD items, refusals, time-outs, a renewed channel, answers in many
// chunks, and a server that dies.
#include "app/Pacer.h"
#include "link/PeerProcess.h"
#include "link/opcua/OpcUaClient.h"
#include "link/opcua/OpcUaSync.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace velmont;
using namespace velmont::opcua;

Q_DECLARE_METATYPE(velmont::opcua::StatusCode)

namespace {

// One node-opcua server with its certificates in a private folder.
class NodeServer {
public:
    bool start(QString* reason, const QStringList& more = {}) {
        const QString node = QStringLiteral(VELMONT_NODE);
        if (!dir_.isValid()) {
            *reason = QStringLiteral("no temporary folder");
            return false;
        }
        if (!QFileInfo::exists(QStringLiteral(VELMONT_OPCUA_SERVER_DIR "/node_modules/node-opcua"))) {
            *reason = QStringLiteral("node-opcua is not installed in " VELMONT_OPCUA_SERVER_DIR
                                     " (scripts/install-deps.sh installs it)");
            return false;
        }
        QStringList args = {QStringLiteral(VELMONT_OPCUA_SERVER_DIR "/server.js"), QStringLiteral("--port"),
                            QStringLiteral("0"), QStringLiteral("--pki"), dir_.path()};
        args += more;
        if (!process_.start(node, args, reason)) {
            return false;
        }
        const QString line = process_.waitForLine(QStringLiteral("ready "), 30000);
        port_ = line.mid(6).toInt();
        if (port_ <= 0) {
            *reason = QStringLiteral("the server did not come up: %1").arg(process_.errorOutput());
            process_.stop();
            return false;
        }
        return true;
    }
    QString url() const { return QStringLiteral("opc.tcp://127.0.0.1:%1").arg(port_); }
    qint64 pid() const { return process_.pid(); }
    void signal(int sig) const {
        if (process_.running()) {
            ::kill(static_cast<pid_t>(process_.pid()), sig);
        }
    }
    void stop() { process_.stop(); }

private:
    QTemporaryDir dir_;
    test::PeerProcess process_;
    int port_ = 0;
};

NodeId item(const QString& device, const QString& name) {
    return NodeId::stringId(1, QStringLiteral("Channel1.%1.%2").arg(device, name));
}

// The names a browser shows: the children of a node in namespace 1, hidden "_" names left out.
QStringList visibleChildren(const BrowseReply& reply, QStringList* hidden = nullptr) {
    QStringList names;
    for (const ReferenceDescription& r : reply.browse.references) {
        if (r.nodeId.nodeId.namespaceIndex != 1 || r.nodeClass != NodeClass::Object) {
            continue;
        }
        if (r.browseName.name.startsWith(QLatin1Char('_'))) {
            if (hidden != nullptr) {
                hidden->append(r.browseName.name);
            }
            continue;
        }
        names.append(r.nodeId.nodeId.text);
    }
    names.sort();
    return names;
}

bool waitConnected(OpcUaClient& client, const QString& url, const Pacer& pacer, StatusCode* status) {
    OpcUaSync sync(client, pacer);
    *status = sync.connectToEndpoint(url, 15);
    return *status == Status::Good;
}

} // namespace

class TstOpcUaServer : public QObject {
    Q_OBJECT

    Pacer pacer_;
    NodeServer server_;
    std::unique_ptr<OpcUaClient> client_;
    QString serverProblem_;

    OpcUaSync sync() { return OpcUaSync(*client_, pacer_); }

private slots:
    void initTestCase() {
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

    void init() {
        if (!serverProblem_.isEmpty()) {
            QFAIL(qPrintable(serverProblem_));
        }
    }

    void cleanupTestCase() {
        if (client_) {
            sync().disconnect(5);
        }
        server_.stop();
    }

    void browsesChannelsAndDevices() {
        QCOMPARE(client_->state(), OpcUaClient::State::Connected);
        const BrowseReply objects = sync().browse(NodeId::numericId(0, Nodes::ObjectsFolder), 5);
        QCOMPARE(statusName(objects.result), QStringLiteral("Good"));
        QStringList hidden;
        const QStringList channels = visibleChildren(objects, &hidden);
        QCOMPARE(channels, QStringList{QStringLiteral("Channel1")});
        QCOMPARE(hidden, QStringList{QStringLiteral("_System")});
        QStringList devices;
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
        for (const ReferenceDescription& r : items.browse.references) {
            names << r.browseName.name;
        }
        QVERIFY(names.contains(QStringLiteral("P09.41@WORD")));
        QVERIFY(names.contains(QStringLiteral("ST00.18@WORD")));
    }

    void readsSeveralItemsInOneRequest() {
        const QList<NodeId> nodes = {item("Device1", "P09.41@WORD"), item("Device1", "P09.42@WORD"),
                                     item("Device2", "ST00.16@WORD"), item("Device1", "ST00.18@WORD"),
                                     item("Device1", "P77.77@WORD")};
        const ReadReply reply = sync().read(nodes, 5);
        QCOMPARE(statusName(reply.result), QStringLiteral("Good"));
        QCOMPARE(reply.values.size(), nodes.size());
        const QList<int> expected = {2, 5, 107, 1};
        for (int i = 0; i < expected.size(); ++i) {
            qint16 v = 0;
            QCOMPARE(statusName(reply.values[i].status), QStringLiteral("Good"));
            QVERIFY(reply.values[i].value.toSignedWord(&v));
            QCOMPARE(int(v), expected[i]);
            QCOMPARE(reply.values[i].value.type, BuiltinType::UInt16);
        }
        QCOMPARE(statusName(reply.values[4].status), statusName(Status::BadNodeIdUnknown));
    }

    void writesAndReadsBack_data() {
        QTest::addColumn<int>("value");
        QTest::newRow("positive") << 1234;
        QTest::newRow("minus one") << -1;
        QTest::newRow("most negative") << -32768;
        QTest::newRow("largest") << 32767;
        QTest::newRow("zero") << 0;
    }

    void writesAndReadsBack() {
        QFETCH(int, value);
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
        QTest::addColumn<int>("kind"); // 0 a WORD, 1 an Int32
        QTest::addColumn<int>("value");
        QTest::addColumn<StatusCode>("status");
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
        const WordRead before = sync().readWord(id, 5);
        const Variant v = kind == 0 ? Variant::word(static_cast<quint16>(value)) : Variant::int32(value);
        QCOMPARE(statusName(sync().write(id, v, 5)), statusName(status));
        const WordRead after = sync().readWord(id, 5);
        QCOMPARE(after.quality, before.quality);
        if (before.quality == Status::Good) {
            QCOMPARE(after.value, before.value);
        }
        // The same range check lets a value inside the range through.
        if (status == Status::BadOutOfRange) {
            QCOMPARE(statusName(sync().write(id, Variant::word(1000), 5)), QStringLiteral("Good"));
            QCOMPARE(int(sync().readWord(id, 5).value), 1000);
        }
    }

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
        const ReadReply reply = sync().read({item("Device1", "P09.41@WORD")}, 0.5);
        const qint64 took = t.elapsed();
        server_.signal(SIGCONT);
        QCOMPARE(statusName(reply.result), statusName(Status::BadTimeout));
        QVERIFY2(took >= 450 && took < 1400, qPrintable(QString::number(took)));
        QCOMPARE(client_->pendingCount(), 0);
        // The late answer is dropped, and the next request gets its own answer.
        const WordRead next = sync().readWord(item("Device1", "P09.42@WORD"), 5);
        QCOMPARE(statusName(next.result), QStringLiteral("Good"));
        QCOMPARE(int(next.value), 5);
        QCOMPARE(client_->state(), OpcUaClient::State::Connected);
    }

    void requestsOutTogether() {
        // Several requests out at once, answered each to its own caller.
        QMap<quint32, int> expected;
        QMap<quint32, int> got;
        for (const auto& [name, value] :
             {std::pair{"P09.41@WORD", 2}, {"P09.42@WORD", 5}, {"ST00.16@WORD", 107}, {"ST00.18@WORD", 1}}) {
            const quint32 id =
                client_->read({item("Device1", QLatin1String(name))}, [&got](const ReadReply& r) {
                    qint16 v = -999;
                    if (r.result == Status::Good && !r.values.isEmpty()) {
                        r.values.first().value.toSignedWord(&v);
                    }
                    got.insert(r.id, v);
                });
            expected.insert(id, value);
        }
        QCOMPARE(client_->pendingCount(), 4);
        QVERIFY(pacer_.waitUntil([&] { return got.size() == expected.size(); }, 5));
        QCOMPARE(got, expected);
    }

    void manyItemsInManyChunks_data() {
        QTest::addColumn<quint32>("buffer");
        QTest::addColumn<quint32>("perBrowse");
        QTest::newRow("small buffer") << quint32(8192) << quint32(0);
        QTest::newRow("continuation points") << quint32(65536) << quint32(40);
    }

    void manyItemsInManyChunks() {
        QFETCH(quint32, buffer);
        QFETCH(quint32, perBrowse);
        static NodeServer big;
        static QString problem;
        static bool started = false;
        QStringList items;
        QList<NodeId> nodes;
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
        QCOMPARE(browsed.browse.references.size(), 11 + 2 + 19 + 300);
        // node-opcua takes our receive buffer as its own: a request of 300 items no longer fits one
        // chunk, and it is refused here before it is sent; the connection carries on.
        const int slice = client.serverLimits().receiveBufferSize < 16384 ? 100 : 300;
        if (slice < nodes.size()) {
            QCOMPARE(statusName(s.read(nodes, 5).result), statusName(Status::BadRequestTooLarge));
        }
        QList<DataValue> values;
        for (int at = 0; at < nodes.size(); at += slice) {
            const ReadReply read = s.read(nodes.mid(at, slice), 10);
            QCOMPARE(statusName(read.result), QStringLiteral("Good"));
            values += read.values;
        }
        QCOMPARE(values.size(), nodes.size());
        for (int i = 0; i < nodes.size(); ++i) {
            qint64 v = -1;
            QVERIFY(values[i].value.toInt64(&v));
            QCOMPARE(v, qint64((i / 100 + 1) * 100 + i % 100));
        }
        s.disconnect(5);
        if (QTest::currentDataTag() == QLatin1String("continuation points")) {
            big.stop();
        }
    }

    void unreachableEndpoints_data() {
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
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        const quint16 port = listener.serverPort();
        if (peer == 0) {
            listener.close(); // its port is now one nobody listens on
        }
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
        QVERIFY(pacer_.waitUntil([&] { return ends > 0; }, connectTimeoutMs / 1000.0 + 2));
        const qint64 took = t.elapsed();
        QCOMPARE(statusName(ended), statusName(status));
        QVERIFY(!client.lastError().isEmpty());
        QVERIFY2(took <= connectTimeoutMs + 500, qPrintable(QString::number(took)));
        QVERIFY(ticks >= took / 20 / 2);
        pacer_.pause(0.2);
        QCOMPARE(ends, 1);
        QCOMPARE(client.state(), OpcUaClient::State::Disconnected);
        const ReadReply r = OpcUaSync(client, pacer_).read({item("Device1", "P09.41@WORD")}, 1);
        QCOMPARE(statusName(r.result), statusName(Status::BadNotConnected));
    }

    void renewsTheSecureChannel() {
        OpcUaClient::Options options;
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
        connect(&client, &OpcUaClient::channelRenewed, this, [&] {
            if (renewedAfter < 0) {
                renewedAfter = t.elapsed();
            }
        });
        // Reads go on across the renewal.
        int reads = 0;
        while (t.elapsed() < qint64(lifetime) + 1000) {
            const WordRead w = OpcUaSync(client, pacer_).readWord(item("Device1", "P09.41@WORD"), 3);
            QCOMPARE(statusName(w.result), QStringLiteral("Good"));
            QCOMPARE(int(w.value), 2);
            ++reads;
            pacer_.pause(0.25);
        }
        qInfo("lifetime %u ms, renewed after %lld ms, %d reads", lifetime, renewedAfter, reads);
        QVERIFY(client.renewals() >= 1);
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
        client.disconnectFromServer();
        QVERIFY(pacer_.waitUntil([&] { return !ends.isEmpty(); }, 5));
        pacer_.pause(0.3);
        QCOMPARE(ends, QList<StatusCode>{Status::Good});
        QCOMPARE(client.state(), OpcUaClient::State::Disconnected);
    }

    void serverKilledMidSession() {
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
        client.read(
            {item("Device1", "P09.41@WORD")},
            [&](const ReadReply& r) {
                outstanding = r;
                answered = true;
            },
            20000);
        pacer_.pause(0.2);
        QElapsedTimer t;
        t.start();
        doomed.signal(SIGKILL);
        QVERIFY(pacer_.waitUntil([&] { return answered && !ends.isEmpty(); }, 5));
        QVERIFY(t.elapsed() < 3000);
        QCOMPARE(statusName(outstanding.result), statusName(Status::BadConnectionClosed));
        pacer_.pause(0.5);
        QCOMPARE(ends, QList<StatusCode>{Status::BadConnectionClosed});
        QCOMPARE(client.pendingCount(), 0);
        const ReadReply after = OpcUaSync(client, pacer_).read({item("Device1", "P09.41@WORD")}, 1);
        QCOMPARE(statusName(after.result), statusName(Status::BadNotConnected));
        QCOMPARE(ends.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstOpcUaServer)
#include "tst_opcua_server.moc"
