// Benchmark: a full upload, then a full download with its read-only refresh and verification, of
// the largest model (VQ3 model 08, rev 1.04: 200 parameters) against vqsim on a pseudo-terminal,
// in real time. The time is split into the pacing the program must keep (0.4 s before each read,
// and the fixed pauses of the upload), the transactions on the line (request written to reply
// handled), and what is left: the program's own overhead, which must stay under 5 % of the other
// two.
//
//     bench_transfer [--mode rtu|ascii]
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
#include "link/PeerProcess.h"
#include "link/QtSerialTransport.h"
#include "link/UploadDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using namespace velmont;
using bench::QuietShell;
using bench::TimedTransport;
using AnsweringPrompter = bench::TransferPrompter;

namespace {

// Pacing is computed from these constants rather than measured, so they must keep step with the
// pauses the upload, download and document loader actually take. A read pause counts for every
// upload read, every download read and every read-only list.
constexpr double kReadPause = 0.4;      // before every read of the upload and the checks
constexpr double kPreparePause = 1.0;   // the upload's "Preparing To Upload"
constexpr double kLoaderPauses = 0.6;   // building the document: two pauses of 0.3 s
constexpr double kLoaderPerSlot = 0.01; // ... and one per parameter
// Upper bound for overhead as a fraction of pacing plus line time; report compares against it with
// a strict less-than.
constexpr double kAllowedOverhead = 0.05;

// The same series, model and revision select the catalogue rows, start vqsim and are checked
// against the polled drive, so the counts and the simulated drive describe one model.
const QString kSeries = QStringLiteral("03");
const QString kModel = QStringLiteral("08");
const QString kRev = QStringLiteral("104");

// total is measured wall time, pacing is computed from the constants, and line and transactions
// are differences in the timed transport's running totals taken around one phase.
struct Phase {
    const char* name = "";
    double total = 0.0;
    double pacing = 0.0;
    double line = 0.0;
    int transactions = 0;
    QString pacingParts;
};

bool report(const Phase& p, int parameters) {
    const double overhead = p.total - p.pacing - p.line;
    const double share = overhead / (p.pacing + p.line);
    std::printf("%s\n", p.name);
    std::printf("  total                      %8.2f s   %7.1f ms per parameter\n", p.total,
                p.total * 1000.0 / parameters);
    std::printf("  prescribed pacing          %8.2f s   (%s)\n", p.pacing, qPrintable(p.pacingParts));
    std::printf("  transactions on the line   %8.2f s   %d transactions, %.1f ms each\n", p.line,
                p.transactions, p.transactions > 0 ? p.line * 1000.0 / p.transactions : 0.0);
    std::printf("  program overhead           %8.2f s   %.2f %% of pacing plus transactions (limit %.0f %%) "
                "-> %s\n\n",
                overhead, share * 100.0, kAllowedOverhead * 100.0,
                share < kAllowedOverhead ? "within" : "OVER");
    return share < kAllowedOverhead;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Only an argument exactly equal to "ascii" selects ASCII, so "--mode ascii" works through its
    // second word; anything else runs RTU.
    const bool ascii = app.arguments().contains(QStringLiteral("ascii"));

    QTemporaryDir folder;
    QDir(folder.path()).mkpath(QStringLiteral("Data"));
    const QString catalogue = folder.filePath(QStringLiteral("Data/VQ.vqd"));
    if (!QFile::copy(QStringLiteral(VELMONT_CATALOGUE), catalogue)) {
        std::fprintf(stderr, "bench_transfer: no catalogue at %s\n", VELMONT_CATALOGUE);
        return 1;
    }
    int parameters = 0;
    int readOnly = 0;
    int readOnlyLists = 0;
    {
        CatalogueConnection connection(catalogue);
        Recordset rows = connection.tabParams(kSeries, kModel, kRev);
        parameters = rows.recordCount();
        for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
            if (rows.value(QStringLiteral("ReadOnly")).toInt() != 0) {
                ++readOnly;
                readOnlyLists += rows.value(QStringLiteral("Extra")).toInt() != 0 ? 1 : 0;
            }
        }
    }

    test::PeerProcess sim;
    QString reason;
    if (!sim.start(QStringLiteral(VQSIM_PROGRAM),
                   {QStringLiteral("--series"), kSeries, QStringLiteral("--model"), kModel,
                    QStringLiteral("--rev"), kRev, QStringLiteral("--mode"),
                    ascii ? QStringLiteral("ascii") : QStringLiteral("rtu")},
                   &reason)) {
        std::fprintf(stderr, "bench_transfer: %s\n", qPrintable(reason));
        return 1;
    }
    // Waits up to 10 s for a vqsim output line matching "/", used as the device path; an empty
    // result means the simulator gave none.
    const QString device = sim.waitForLine(QStringLiteral("/"), 10000);
    if (device.isEmpty()) {
        std::fprintf(stderr, "bench_transfer: vqsim did not start: %s\n", qPrintable(sim.errorOutput()));
        return 1;
    }

    AppEnvironment env = AppEnvironment::forThisProcess();
    env.programFolder = folder.path();
    AnsweringPrompter prompter;
    SystemClock clock;
    Pacer pacer; // real time, as the program runs
    AppContext ctx(env, prompter, clock, pacer);
    QuietShell shell;
    ctx.errors.setShell(&shell);
    // The raw pointer is kept before ownership moves into the control, so line time and
    // transaction count can still be read afterwards.
    auto owned = std::make_unique<TimedTransport>();
    TimedTransport* line = owned.get();
    link::PortMap ports;
    ports.setDevice(0, device);
    link::ModbusControl mod1(std::move(owned), ports);
    // Each Done closes the transport's current timing, so line time runs from request written to
    // reply handled.
    QObject::connect(&mod1, &link::ModbusControl::Done, &mod1, [line](int) { line->transactionEnded(); });
    ctx.link = new DriveLink(ctx, mod1); // owned by the control
    mod1.setPLCMode(ascii ? 1 : 0);
    mod1.setSettings(QStringLiteral("19200,N,8,2"));
    mod1.setPortOpen(true);
    // One poll fills ctx.drive. Checking the revision and the STOP state confirms vqsim answers
    // before anything is timed.
    ctx.link->pollTick();
    ctx.link->waitWhileBusy();
    if (ctx.drive.DriveRev != kRev || ctx.drive.RunStateText != QLatin1String("STOP")) {
        std::fprintf(stderr, "bench_transfer: the drive did not answer the poll\n");
        return 1;
    }

    std::printf(
        "VQ3 model %s rev %s: %d parameters, %d read-only (%d of them lists); %s on a pseudo-terminal\n\n",
        qPrintable(kModel), qPrintable(kRev), parameters, readOnly, readOnlyLists, ascii ? "ASCII" : "RTU");

    Phase upload;
    upload.name = "Upload";
    // Totals are sampled first so the poll's transaction is excluded by difference.
    const double linesBefore = line->lineSeconds();
    const int transactionsBefore = line->transactions;
    QElapsedTimer clockUpload;
    clockUpload.start();
    mnuUpload_Click(ctx);
    upload.total = static_cast<double>(clockUpload.nsecsElapsed()) / 1e9;
    upload.line = line->lineSeconds() - linesBefore;
    upload.transactions = line->transactions - transactionsBefore;
    // For 200 parameters: 200 × 0.4 + 1 + 0.6 + 200 × 0.01 = 83.6 s.
    upload.pacing = parameters * kReadPause + kPreparePause + kLoaderPauses + parameters * kLoaderPerSlot;
    upload.pacingParts = QStringLiteral("%1 reads x 0.4 s, 1 s preparing, %2 s building the document")
                             .arg(parameters)
                             .arg(kLoaderPauses + parameters * kLoaderPerSlot, 0, 'f', 2);
    // Configuration mode "1" and one transaction per parameter mark a completed upload; otherwise
    // the messages shown are printed to explain why.
    if (ctx.document.ConfigMode != QLatin1String("1") || upload.transactions != parameters) {
        std::fprintf(stderr, "bench_transfer: the upload did not complete (%s)\n",
                     qPrintable(prompter.titles.join(QStringLiteral(", "))));
        return 1;
    }

    Phase download;
    download.name = "Download with read-only refresh and verification";
    const double linesMid = line->lineSeconds();
    const int transactionsMid = line->transactions;
    // Clearing the upload's messages lets the last-title check below see only the download's.
    prompter.titles.clear();
    QElapsedTimer clockDownload;
    clockDownload.start();
    mnuDownload_Click(ctx);
    download.total = static_cast<double>(clockDownload.nsecsElapsed()) / 1e9;
    download.line = line->lineSeconds() - linesMid;
    download.transactions = line->transactions - transactionsMid;
    // Every parameter and every read-only parameter costs one 0.4 s read, and each read-only list
    // adds another 0.4 s. For example, 200 parameters with 20 read-only, 5 of them lists, give 220
    // × 0.4 + 5 × 0.4 = 90 s.
    download.pacing = (readOnly + parameters) * kReadPause + readOnlyLists * kReadPause;
    download.pacingParts = QStringLiteral("%1 reads x 0.4 s, 0.4 s after each of %2 read-only lists")
                               .arg(readOnly + parameters)
                               .arg(readOnlyLists);
    // The download counts as verified only when the last message shown is "Download Status".
    if (prompter.titles.isEmpty() || prompter.titles.last() != QLatin1String("Download Status")) {
        std::fprintf(stderr, "bench_transfer: the download did not verify (%s)\n",
                     qPrintable(prompter.titles.join(QStringLiteral(", "))));
        return 1;
    }
    // Both phases are always reported; exit code 2 marks overhead over the limit, apart from the
    // setup failures that return 1.
    const bool uploadOk = report(upload, parameters);
    const bool downloadOk = report(download, parameters);
    ctx.errors.setShell(nullptr);
    sim.stop();
    return uploadOk && downloadOk ? 0 : 2;
}
