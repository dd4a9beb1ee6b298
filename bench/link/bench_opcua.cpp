// Benchmark: the OPC route against the node-opcua server, in real time.
//
// First one read and one write of an item through the route, started and waited for as the upload
// and the download do it, next to the server's own reply time for the same requests: the time
// from the request's last byte leaving the client's socket to the whole answer being in its
// buffer. The program may add at most 2 ms per request.
//
// Then a full upload of the largest model (VQ3 model 08, rev 1.04: 200 parameters) over serial
// (vqsim on a pseudo-terminal, RTU at 19200) and over OPC (the server as the drive's Ethernet
// module in front of vqsim over TCP), each split into the pacing the program must keep, the time
// the line or the server takes, and what is left: the program's own overhead.
//
//     bench_opcua
#include "LinkBench.h"
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/ErrorReporter.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "catalogue/CatalogueConnection.h"
#include "document/ConfigDocument.h"
#include "link/DriveLink.h"
#include "link/ModbusControl.h"
#include "link/OpcUaRoute.h"
#include "link/PeerProcess.h"
#include "link/QtSerialTransport.h"
#include "link/UploadDownload.h"
#include "opcua/NodeServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace velmont;
using bench::Figures;
using bench::QuietShell;
using bench::TimedTransport;
using AnsweringPrompter = bench::TransferPrompter;

namespace {

constexpr int kWarmUp = 50;
constexpr int kRounds = 400;
constexpr double kAllowedOverheadMs = 2.0;
// What DriveLink gives a read of the upload, and a write of the download (the route's default).
constexpr int kReadTimeOutMs = 1000;
constexpr int kWriteTimeOutMs = 0;
constexpr double kWaitLimitSeconds = 5.0;

constexpr double kReadPause = 0.4;      // before every serial read of the upload
constexpr double kPreparePause = 1.0;   // the upload's "Preparing To Upload"
constexpr double kLoaderPauses = 0.6;   // building the document: two pauses of 0.3 s
constexpr double kLoaderPerSlot = 0.01; // ... and one per parameter

const QString kDevice = QStringLiteral("Channel1.Device1");
const QString kItem = QStringLiteral("P00.01@WORD");
const QString kSeries = QStringLiteral("03");
const QString kModel = QStringLiteral("08");
const QString kRev = QStringLiteral("104");

double msOf(qint64 ns) {
    return static_cast<double>(ns) / 1e6;
}

double secondsOf(qint64 ns) {
    return static_cast<double>(ns) / 1e9;
}

void print(const char* what, const Figures& f) {
    std::printf("  %-36s median %7.3f ms   p90 %7.3f ms   max %7.3f ms\n", what, f.medianMs, f.p90Ms,
                f.maxMs);
}

// ---- one request through the route ----

struct Samples {
    std::vector<double> route;    // start to not busy, as the program waits
    std::vector<double> wire;     // the server's reply time
    std::vector<double> overhead; // the difference, request by request
};

// Runs the transaction the given number of times; false, with the reason, when one failed.
bool measure(OpcUaRoute& route, const Pacer& pacer, bool write, int rounds, Samples* samples,
             QString* error) {
    qint64 wireNs = -1;
    const QMetaObject::Connection finished =
        QObject::connect(&route, &DriveRoute::finished, &route,
                         [&route, &wireNs](int) { wireNs = route.client().lastWireNs(); });
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        wireNs = -1;
        const int value = (i % 100) + 1;
        QElapsedTimer took;
        took.start();
        if (write) {
            route.startWriteItem(kItem, value, kWriteTimeOutMs);
        } else {
            route.startReadItems({kItem}, kReadTimeOutMs);
        }
        pacer.waitUntil([&route] { return !route.busy(); }, kWaitLimitSeconds);
        const qint64 routeNs = took.nsecsElapsed();
        const qint64 serverNs = wireNs;
        if (route.busy() || route.status() != 0 || serverNs < 0) {
            *error = QStringLiteral("the %1 ended with status %2")
                         .arg(write ? QStringLiteral("write") : QStringLiteral("read"))
                         .arg(route.busy() ? -1 : route.status());
            ok = false;
        } else if (write) {
            // The next read must see what was written: the figures are of transactions that work.
            route.startReadItems({kItem}, kReadTimeOutMs);
            pacer.waitUntil([&route] { return !route.busy(); }, kWaitLimitSeconds);
            if (route.status() != 0 || route.value(0) != value) {
                *error = QStringLiteral("wrote %1, read back %2").arg(value).arg(route.value(0));
                ok = false;
            }
        }
        if (ok && samples != nullptr) {
            samples->route.push_back(msOf(routeNs));
            samples->wire.push_back(msOf(serverNs));
            samples->overhead.push_back(msOf(routeNs - serverNs));
        }
    }
    QObject::disconnect(finished);
    return ok;
}

// Prints one kind of request; true when the program's share is within the allowance.
bool report(const char* what, const Samples& s) {
    const Figures wire = bench::summarise(s.wire);
    const Figures route = bench::summarise(s.route);
    const Figures overhead = bench::summarise(s.overhead);
    std::printf("OPC %s of 1 item (%s.%s), %d rounds after %d warm-up, standalone server\n", what,
                qPrintable(kDevice), qPrintable(kItem), kRounds, kWarmUp);
    print("server reply time (client's wire)", wire);
    print("route, start to not busy", route);
    print("added by the program (per request)", overhead);
    const bool within = overhead.p90Ms <= kAllowedOverheadMs;
    std::printf(
        "  added by the program: median %.3f ms, p90 %.3f ms, allowed %.1f ms (judged on p90) -> %s\n\n",
        overhead.medianMs, overhead.p90Ms, kAllowedOverheadMs, within ? "within" : "OVER");
    return within;
}

// ---- a full upload ----

struct Upload {
    double total = 0.0;
    double pacing = 0.0;
    double line = 0.0;
    int transactions = 0;
    double overhead() const { return total - pacing - line; }
};

// One program: its own folder with the catalogue, context, prompter and real-time pacer, and a
// serial control that the drive link works on.
struct Program {
    Program() {
        QDir(folder.path()).mkpath(QStringLiteral("Data"));
        QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE),
                    folder.filePath(QStringLiteral("Data/VQ.vqd")));
        env.programFolder = folder.path();
        ctx = std::make_unique<AppContext>(env, prompter, clock, pacer);
        ctx->errors.setShell(&shell);
    }
    ~Program() { ctx->errors.setShell(nullptr); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void attach(link::ModbusControl& mod1) { ctx->link = new DriveLink(*ctx, mod1); } // owned by the control

    // Runs Drive > Upload; false when it did not end with the drive's configuration in the editor.
    bool upload(qint64* ns) {
        prompter.titles.clear();
        QElapsedTimer took;
        took.start();
        mnuUpload_Click(*ctx);
        *ns = took.nsecsElapsed();
        return ctx->document.ConfigMode == QLatin1String("1") &&
               prompter.titles.endsWith(QStringLiteral("Upload Status"));
    }

    QTemporaryDir folder;
    AppEnvironment env = AppEnvironment::forThisProcess();
    AnsweringPrompter prompter;
    SystemClock clock;
    Pacer pacer; // real time, as the program runs
    QuietShell shell;
    std::unique_ptr<AppContext> ctx;
};

int parameterCount() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("VQ.vqd"));
    QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), path);
    CatalogueConnection connection(path);
    return connection.tabParams(kSeries, kModel, kRev).recordCount();
}

bool uploadOverSerial(int parameters, Upload* result, QString* error) {
    test::PeerProcess sim;
    if (!sim.start(QStringLiteral(VQSIM_PROGRAM),
                   {QStringLiteral("--series"), kSeries, QStringLiteral("--model"), kModel,
                    QStringLiteral("--rev"), kRev, QStringLiteral("--mode"), QStringLiteral("rtu")},
                   error)) {
        return false;
    }
    const QString device = sim.waitForLine(QStringLiteral("/"), 10000);
    if (device.isEmpty()) {
        *error = QStringLiteral("vqsim did not start: %1").arg(sim.errorOutput());
        return false;
    }
    Program program;
    auto owned = std::make_unique<TimedTransport>();
    TimedTransport* line = owned.get();
    link::PortMap ports;
    ports.setDevice(0, device);
    link::ModbusControl mod1(std::move(owned), ports);
    QObject::connect(&mod1, &link::ModbusControl::Done, &mod1, [line](int) { line->transactionEnded(); });
    program.attach(mod1);
    mod1.setPLCMode(0);
    mod1.setSettings(QStringLiteral("19200,N,8,2"));
    mod1.setPortOpen(true);
    program.ctx->link->pollTick();
    program.ctx->link->waitWhileBusy();
    if (program.ctx->drive.DriveRev != kRev) {
        *error = QStringLiteral("the serial drive did not answer the poll");
        return false;
    }
    const qint64 lineBefore = line->lineNs;
    const int transactionsBefore = line->transactions;
    qint64 totalNs = 0;
    const bool ok = program.upload(&totalNs);
    result->total = secondsOf(totalNs);
    result->line = secondsOf(line->lineNs - lineBefore);
    result->transactions = line->transactions - transactionsBefore;
    result->pacing = parameters * kReadPause + kPreparePause + kLoaderPauses + parameters * kLoaderPerSlot;
    if (!ok || result->transactions != parameters) {
        *error = QStringLiteral("the serial upload did not complete (%1)")
                     .arg(program.prompter.titles.join(QStringLiteral(", ")));
        return false;
    }
    mod1.setPortOpen(false);
    sim.stop();
    return true;
}

struct Background {
    int statusReads = 0;
};

bool uploadOverOpc(int parameters, Upload* result, Background* background, QString* error) {
    test::DriveGateway gateway;
    if (!gateway.start(kSeries, kModel, kRev, error)) {
        return false;
    }
    Program program;
    link::ModbusControl mod1;
    program.attach(mod1);
    DriveLink& link = *program.ctx->link;
    OpcUaRoute& route = link.opc();
    route.setServer(QStringLiteral("Bench.Gateway"), gateway.server.url());
    const QString refused = link.connectOpc(kDevice);
    if (!refused.isEmpty()) {
        *error = QStringLiteral("Connect over OPC: %1").arg(refused);
        return false;
    }
    link.setConnectTable(QString());
    const auto& drive = program.ctx->drive;
    if (!program.pacer.waitUntil(
            [&drive] { return drive.DriveRev == kRev && drive.MonitorValues[16] == 1.0F; }, 10.0)) {
        *error = QStringLiteral("the status items did not bring the drive");
        return false;
    }
    qint64 wireNs = 0;
    int transactions = 0;
    int failed = 0;
    QObject::connect(&route, &DriveRoute::finished, &route, [&](int status) {
        ++transactions;
        failed += status != 0 ? 1 : 0;
        wireNs += route.client().lastWireNs();
    });
    const int statusReadsBefore = route.data(1).readsDone();
    qint64 totalNs = 0;
    const bool ok = program.upload(&totalNs);
    background->statusReads = route.data(1).readsDone() - statusReadsBefore;
    result->total = secondsOf(totalNs);
    result->line = secondsOf(wireNs);
    result->transactions = transactions;
    result->pacing = kPreparePause + kLoaderPauses + parameters * kLoaderPerSlot;
    if (!ok || transactions != parameters || failed != 0) {
        *error = QStringLiteral("the OPC upload did not complete: %1 reads, %2 failed (%3)")
                     .arg(transactions)
                     .arg(failed)
                     .arg(program.prompter.titles.join(QStringLiteral(", ")));
        return false;
    }
    link.CloseConnection();
    gateway.stop();
    return true;
}

void row(const char* what, double serial, double opc, const char* unit) {
    std::printf("  %-30s %12.2f %-4s %12.2f %s\n", what, serial, unit, opc, unit);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString error;

    // ---- one request through the route against the standalone server ----
    Samples reads;
    Samples writes;
    {
        test::NodeServer server;
        if (!server.start(&error)) {
            std::fprintf(stderr, "bench_opcua: %s\n", qPrintable(error));
            return 1;
        }
        Pacer pacer;
        OpcUaRoute route(pacer);
        route.setServer(QStringLiteral("Bench.Standalone"), server.url());
        const QString refused = route.open(kDevice);
        if (!refused.isEmpty()) {
            std::fprintf(stderr, "bench_opcua: %s\n", qPrintable(refused));
            return 1;
        }
        const bool ok = measure(route, pacer, false, kWarmUp, nullptr, &error) &&
                        measure(route, pacer, false, kRounds, &reads, &error) &&
                        measure(route, pacer, true, kWarmUp, nullptr, &error) &&
                        measure(route, pacer, true, kRounds, &writes, &error);
        route.close();
        server.stop();
        if (!ok) {
            std::fprintf(stderr, "bench_opcua: %s\n", qPrintable(error));
            return 1;
        }
    }
    const bool readWithin = report("read", reads);
    const bool writeWithin = report("write", writes);
    std::printf(
        "  (the route also reads the server's clock every 1.5 s while open, on the same connection)\n\n");

    // ---- a full upload over both routes ----
    const int parameters = parameterCount();
    Upload serial;
    Upload opc;
    Background background;
    if (!uploadOverSerial(parameters, &serial, &error) ||
        !uploadOverOpc(parameters, &opc, &background, &error)) {
        std::fprintf(stderr, "bench_opcua: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("Upload of VQ3 model %s rev %s: %d parameters\n", qPrintable(kModel), qPrintable(kRev),
                parameters);
    std::printf("  %-30s %17s %17s\n", "", "serial RTU 19200", "OPC via gateway");
    row("total", serial.total, opc.total, "s");
    row("prescribed pacing", serial.pacing, opc.pacing, "s");
    row("on the line / server's replies", serial.line, opc.line, "s");
    row("program overhead", serial.overhead(), opc.overhead(), "s");
    row("overhead share of pacing+line", serial.overhead() * 100.0 / (serial.pacing + serial.line),
        opc.overhead() * 100.0 / (opc.pacing + opc.line), "%");
    row("per parameter", serial.total * 1000.0 / parameters, opc.total * 1000.0 / parameters, "ms");
    row("line or reply per read", serial.line * 1000.0 / serial.transactions,
        opc.line * 1000.0 / opc.transactions, "ms");
    row("overhead per read", serial.overhead() * 1000.0 / serial.transactions,
        opc.overhead() * 1000.0 / opc.transactions, "ms");
    std::printf("  serial pacing: %d reads x 0.4 s, 1 s preparing, %.2f s building the document\n",
                parameters, kLoaderPauses + parameters * kLoaderPerSlot);
    std::printf("  serial line time includes the control's %d ms RTU end gap after each reply\n",
                link::ModbusControl::RtuEndGapMs);
    std::printf("  OPC pacing: 1 s preparing, %.2f s building the document (no pause before an OPC read)\n",
                kLoaderPauses + parameters * kLoaderPerSlot);
    std::printf(
        "  OPC speed-up: %.1f times the serial upload's speed overall, %.1f times on the line alone\n",
        serial.total / opc.total, serial.line / opc.line);
    std::printf("  note: over OPC the status items stay subscribed and are read every 1.5 s on the same\n"
                "  connection, behind the same gateway and drive: %d such reads ran during the upload; the\n"
                "  1.5 s settling pause after subscribing them at connect is not counted\n",
                background.statusReads);
    return readWithin && writeWithin ? 0 : 2;
}
