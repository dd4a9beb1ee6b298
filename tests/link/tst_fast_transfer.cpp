// Fast transfers against drives on pseudo-terminals: the simulated drive vqsim in RTU mode (its
// trace shows every request) and the independent pymodbus peer. A fast upload must give the very
// document a paced one gives, blocks must keep to 20 registers, a refused block must be read or
// written again register by register, an RTU reply must end as soon as it is whole, and a drive
// that goes silent must end a fast upload as it ends a paced one.
#include "DriveModel.h"
#include "SimDrive.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "catalogue/CatalogueConnection.h"
#include "document/Loader.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveRoute.h"
#include "link/ModbusFrame.h"
#include "link/PeerProcess.h"
#include "link/ScriptedLink.h"
#include "link/TransferFixture.h"
#include "link/TransferSupport.h"
#include "link/UploadDownload.h"
#include "rules/LogicCheck.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <climits>

using namespace velmont;

struct DriveType {
    QString series, model, rev;
};
Q_DECLARE_METATYPE(DriveType)

namespace {

const DriveType kVq1{QStringLiteral("01"), QStringLiteral("06"), QStringLiteral("109")};
const DriveType kVq2{QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107")};
const DriveType kVq3{QStringLiteral("03"), QStringLiteral("08"), QStringLiteral("104")};

// The reply time-out the connection window gives the control.
constexpr int kProgramTimeOutMs = 3000;
// Short enough to keep the other tests quick, long enough for a loaded machine.
constexpr int kTestTimeOutMs = 300;

using test::WireRequest;

QList<WireRequest> ofFunction(const QList<WireRequest>& requests, int function) {
    QList<WireRequest> found;
    std::copy_if(requests.cbegin(), requests.cend(), std::back_inserter(found),
                 [function](const WireRequest& r) { return r.function == function; });
    return found;
}

int largest(const QList<WireRequest>& requests) {
    int most = 0;
    for (const WireRequest& r : requests) {
        most = std::max(most, r.quantity);
    }
    return most;
}

// Every field of the document as the editor would show it: text, list line and enabled state.
QStringList snapshot(const ConfigDocument& doc) {
    QStringList fields;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!doc.hasField(slot)) {
            continue;
        }
        const SlotField& f = doc.field(slot);
        fields.append(QStringLiteral("%1=%2|%3|%4|%5")
                          .arg(displayCode(slot), f.text)
                          .arg(f.listIndex)
                          .arg(f.listText)
                          .arg(f.textEnabled));
    }
    return fields;
}

// The parameter rows of a model: register, slot and whether the drive lets it be written.
struct Row {
    int slot = 0;
    int address = 0;
    bool writable = false;
};
QList<Row> rowsOf(const QString& catalogue, const DriveType& type) {
    CatalogueConnection connection(catalogue);
    Recordset rows = connection.tabParams(type.series, type.model, type.rev);
    QList<Row> result;
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        result.append({rows.value(QStringLiteral("Parameter")).toInt(),
                       rows.value(QStringLiteral("Address")).toInt(),
                       rows.value(QStringLiteral("ReadOnly")).toInt() == 0 &&
                           rows.value(QStringLiteral("P")).toInt() <= 10});
    }
    return result;
}

// The most registers a fast transfer may ask for at once: the longest run of consecutive
// registers among the rows, up to 20; with the run's first register.
struct Run {
    int first = 0;
    int length = 0;
};
Run longestRun(const QList<Row>& rows) {
    Run best;
    Run current;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0 && rows[i].address == rows[i - 1].address + 1 && current.length < 20) {
            ++current.length;
        } else {
            current = {rows[i].address, 1};
        }
        if (current.length > best.length) {
            best = current;
        }
    }
    return best;
}

// What transferProgress told for one phase: its done counts in order, and the totals it gave.
struct PhaseProgress {
    QList<int> done;
    QSet<int> totals;
};
PhaseProgress progressOf(const QSignalSpy& spy, const QString& phase) {
    PhaseProgress p;
    for (const QList<QVariant>& call : spy) {
        if (call.at(0).toString() == phase) {
            p.done.append(call.at(1).toInt());
            p.totals.insert(call.at(2).toInt());
        }
    }
    return p;
}
bool countsOnceEach(const PhaseProgress& p, int total) {
    QList<int> expected;
    for (int k = 1; k <= total; ++k) {
        expected.append(k);
    }
    return p.done == expected && p.totals == QSet<int>{total};
}

} // namespace

// A program context on a real serial port, and the drive it talks to.
struct FastBench : test::TransferContext {
    FastBench() : TransferContext(std::make_unique<link::ModbusControl>()) {}

    test::PeerProcess sim;
    test::ModbusPeer peer;
    QString failure;

    // vqsim in RTU mode with its trace on.
    bool startSim(const DriveType& type, const QStringList& presets = {}, int timeOutMs = kTestTimeOutMs) {
        QStringList options{
            QStringLiteral("--series"), type.series, QStringLiteral("--model"), type.model,
            QStringLiteral("--rev"),    type.rev,    QStringLiteral("--mode"),  QStringLiteral("rtu"),
            QStringLiteral("--verbose")};
        for (const QString& p : presets) {
            options << QStringLiteral("--set") << p;
        }
        const QString device = sim.startDrive(QStringLiteral(VQSIM_PROGRAM), options);
        if (device.isEmpty()) {
            failure = QStringLiteral("vqsim did not start");
            return false;
        }
        return connect(device, timeOutMs);
    }

    // The pymodbus peer in RTU mode serving the given register image.
    bool startPeer(const QMap<int, int>& image) {
        QFile file(folder.path(QStringLiteral("image.txt")));
        if (!file.open(QIODevice::WriteOnly)) {
            failure = file.errorString();
            return false;
        }
        for (auto it = image.cbegin(); it != image.cend(); ++it) {
            file.write(QByteArray::number(it.key()) + ' ' + QByteArray::number(it.value()) + '\n');
        }
        file.close();
        return peer.start(QStringLiteral("rtu"), 1, &failure, {QStringLiteral("--image"), file.fileName()}) &&
               connect(peer.masterDevice(), 1000);
    }

    bool connect(const QString& path, int timeOutMs) {
        link::PortMap ports;
        ports.setDevice(0, path);
        try {
            mod1->setPortMap(ports);
            mod1->setPLCMode(0);
            mod1->setMsgTimeOut(timeOutMs);
            mod1->setPortOpen(true);
        } catch (const Failure& f) {
            failure = f.description;
            return false;
        }
        ctx.link->pollTick();
        ctx.link->waitWhileBusy();
        return true;
    }

    // The trace of the requests since the last call. The simulator writes each line as it
    // answers, so a line may come a little after its reply: read until the trace has been quiet
    // for a while.
    QString trace() {
        QString collected;
        for (QString more = QStringLiteral("-"); !more.isEmpty();) {
            QTest::qWait(150);
            more = sim.errorOutput();
            collected += more;
        }
        return collected;
    }

    void upload() {
        prompter.clear();
        if (doc.ConfigChanged) {
            prompter.answer(PromptAnswer::No); // Unsaved Drive Config Data Exists
        }
        prompter.answer(PromptAnswer::Yes); // Verification Required
        prompter.answer(PromptAnswer::No);  // Upload Status: no save
        mnuUpload_Click(ctx);
    }

    void load(const DriveType& type) {
        getParamData(ctx, QStringLiteral("qryTabParams"), type.series, type.model, type.rev);
        doc.ConfigMode = QStringLiteral("1");
        doc.ConfigChanged = false;
        ctx.statusList.clear();
    }

    // A register read straight from the control, outside the code under test; INT_MIN on failure.
    int readRegister(int address) {
        ctx.link->waitWhileBusy();
        mod1->setFunction(link::ModbusControl::ReadHoldingRegisters);
        mod1->setDataQty(1);
        mod1->setDataAddr(address);
        mod1->setAction(1);
        ctx.link->waitWhileBusy();
        return mod1->Status() == 0 ? mod1->Data(0) : INT_MIN;
    }
};

class TstFastTransfer : public QObject {
    Q_OBJECT
private slots:
    void fastUploadGivesThePacedDocument_data();
    void fastUploadGivesThePacedDocument();
    void fastUploadFromAnIndependentPeer();
    void fastDownloadWritesBlocks_data();
    void fastDownloadWritesBlocks();
    void refusedValueWritesNothing_data();
    void refusedValueWritesNothing();
    void refusedBlockIsReadAgainOneByOne();
    void refusedBlockIsWrittenAgainOneByOne();
    void unreadableRegisterLosesNoNeighbour();
    void replyEndsWhenWhole_data();
    void replyEndsWhenWhole();
    void endOnLengthOnAnEchoingLine_data();
    void endOnLengthOnAnEchoingLine();
    void driveGoesSilentMidUpload_data();
    void driveGoesSilentMidUpload();
    void connectionWindowSwitch();
};

void TstFastTransfer::fastUploadGivesThePacedDocument_data() {
    QTest::addColumn<DriveType>("type");
    QTest::addColumn<QStringList>("presets");
    const QStringList common{QStringLiteral("P1.01=12.5"), QStringLiteral("P3.05=99"),
                             QStringLiteral("P6.31=4"), QStringLiteral("P8.01=2.5"),
                             QStringLiteral("P9.26=12.5")};
    QTest::newRow("VQ1") << kVq1 << (common + QStringList{QStringLiteral("P0.01=2.5")});
    QTest::newRow("VQ2") << kVq2 << (common + QStringList{QStringLiteral("P2.00=3")});
    QTest::newRow("VQ3") << kVq3 << (common + QStringList{QStringLiteral("P3.10=99")});
}

// The same drive uploaded paced, then fast: every field the same; the fast one asks in blocks of
// consecutive registers, 20 at the most, and tells its progress once per parameter.
void TstFastTransfer::fastUploadGivesThePacedDocument() {
    QFETCH(DriveType, type);
    QFETCH(QStringList, presets);
    FastBench b;
    QVERIFY2(b.startSim(type, presets), qPrintable(b.failure));
    const QList<Row> catalogueRows = rowsOf(b.folder.cataloguePath(), type);
    const int rows = static_cast<int>(catalogueRows.size());
    QSignalSpy progress(b.ctx.link, &DriveLink::transferProgress);
    b.trace();

    b.upload();
    QCOMPARE(b.prompter.titles().last(), QStringLiteral("Upload Status"));
    const QStringList paced = snapshot(b.doc);
    const QList<WireRequest> pacedReads = ofFunction(test::rtuRequestsIn(b.trace()), 0x03);
    QVERIFY(countsOnceEach(progressOf(progress, QStringLiteral("Uploading")), rows));
    QCOMPARE(largest(pacedReads), 1);
    QCOMPARE(pacedReads.size(), rows);

    progress.clear();
    b.ctx.link->setFastTransfers(true);
    b.upload();
    QCOMPARE(b.prompter.titles().last(), QStringLiteral("Upload Status"));
    QCOMPARE(snapshot(b.doc), paced);
    QVERIFY(countsOnceEach(progressOf(progress, QStringLiteral("Uploading")), rows));
    const QList<WireRequest> fastReads = ofFunction(test::rtuRequestsIn(b.trace()), 0x03);
    QCOMPARE(largest(fastReads), longestRun(catalogueRows).length);
    int registers = 0;
    for (const WireRequest& r : fastReads) {
        QVERIFY(!r.refused);
        registers += r.quantity;
    }
    QCOMPARE(registers, rows); // each parameter once, nothing more
    QVERIFY(fastReads.size() < rows / 4);
    QVERIFY(b.folder.logLines().isEmpty());
    QVERIFY(b.shell.atRest());
}

// A slave nobody here wrote: pymodbus serving a VQ3 drive's register image, uploaded paced and fast.
void TstFastTransfer::fastUploadFromAnIndependentPeer() {
    FastBench b;
    const DriveType& type = kVq3;
    vqsim::SimDrive drive(vqsim::loadDriveModel(b.folder.cataloguePath(), type.series, type.model, type.rev));
    QVERIFY(drive.preset(0x0102, 125));
    QVERIFY(drive.preset(0x0802, 25));
    QMap<int, int> image;
    for (const int address : drive.model().registers.keys()) {
        image.insert(address, drive.value(address));
    }
    for (int status = 0x2101; status <= 0x2113; ++status) {
        image.insert(status, status == 0x2111 ? 104 : 0); // ST00.16: the firmware revision
    }
    QVERIFY2(b.startPeer(image), qPrintable(b.failure));
    QCOMPARE(b.ctx.drive.DriveRev, QStringLiteral("104"));

    QElapsedTimer clock;
    clock.start();
    b.upload();
    const qint64 pacedMs = clock.elapsed();
    QCOMPARE(b.prompter.titles().last(), QStringLiteral("Upload Status"));
    const QStringList paced = snapshot(b.doc);
    QCOMPARE(b.doc.text(101), QStringLiteral("12.5"));
    QCOMPARE(b.doc.text(801), QStringLiteral("2.5"));

    b.ctx.link->setFastTransfers(true);
    clock.restart();
    b.upload();
    const qint64 fastMs = clock.elapsed();
    QCOMPARE(b.prompter.titles().last(), QStringLiteral("Upload Status"));
    QCOMPARE(snapshot(b.doc), paced);
    qInfo("pymodbus peer, VQ3 upload without pauses: one register a request %lld ms, fast %lld ms", pacedMs,
          fastMs);
    QVERIFY(b.folder.logLines().isEmpty());
    QVERIFY(b.shell.atRest());
}

void TstFastTransfer::fastDownloadWritesBlocks_data() {
    QTest::addColumn<DriveType>("type");
    QTest::newRow("VQ1") << kVq1;
    QTest::newRow("VQ2") << kVq2;
    QTest::newRow("VQ3") << kVq3;
}

// Every writable parameter written once, in function 16 blocks of at most 20, the drive holding
// the edited values afterwards, and the block verification finding nothing.
void TstFastTransfer::fastDownloadWritesBlocks() {
    QFETCH(DriveType, type);
    FastBench b;
    QVERIFY2(b.startSim(type, {QStringLiteral("P6.31=4")}), qPrintable(b.failure));
    b.ctx.link->setFastTransfers(true);
    b.load(type);
    // Values the drive accepts that differ from its factory settings.
    const QMap<int, QString> edits{
        {101, QStringLiteral("12.5")}, {102, QStringLiteral("7.5")}, {801, QStringLiteral("2.5")}};
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        b.doc.setText(it.key(), it.value());
    }
    QList<int> writable;
    int readOnly = 0;
    const QList<Row> rows = rowsOf(b.folder.cataloguePath(), type);
    for (const Row& row : rows) {
        if (row.writable) {
            writable.append(row.address);
        } else {
            ++readOnly;
        }
    }
    QSignalSpy progress(b.ctx.link, &DriveLink::transferProgress);
    b.trace();
    b.prompter.answer(PromptAnswer::Yes); // Confirm Download
    b.prompter.answer(PromptAnswer::Ok);  // Prepare Drive
    b.prompter.answer(PromptAnswer::Ok);  // Download Status

    mnuDownload_Click(b.ctx);

    QCOMPARE(b.prompter.titles(),
             (QStringList{QStringLiteral("Confirm Download"), QStringLiteral("Prepare Drive"),
                          QStringLiteral("Download Status")}));
    QCOMPARE(b.prompter.prompts().last().text, QStringLiteral("Download Complete."));
    QCOMPARE(b.doc.text(631), QStringLiteral("04"));
    const QList<WireRequest> requests = test::rtuRequestsIn(b.trace());
    QVERIFY(ofFunction(requests, 0x06).isEmpty());
    const QList<WireRequest> writes = ofFunction(requests, 0x10);
    QList<int> written;
    for (const WireRequest& w : writes) {
        QVERIFY(!w.refused);
        for (int k = 0; k < w.quantity; ++k) {
            written.append(w.address + k);
        }
    }
    QVERIFY(largest(writes) > 1);
    QVERIFY(largest(writes) <= 20);
    std::sort(written.begin(), written.end());
    std::sort(writable.begin(), writable.end());
    QCOMPARE(written, writable);
    QVERIFY(largest(ofFunction(requests, 0x03)) <= 20);
    QVERIFY(countsOnceEach(progressOf(progress, QStringLiteral("Downloading")),
                           static_cast<int>(writable.size())));
    QVERIFY(countsOnceEach(progressOf(progress, QStringLiteral("Reading read-only values")), readOnly));
    QVERIFY(countsOnceEach(progressOf(progress, QStringLiteral("Verifying")), static_cast<int>(rows.size())));
    QCOMPARE(b.readRegister(0x0102), 125);
    QCOMPARE(b.readRegister(0x0103), 75);
    QCOMPARE(b.readRegister(0x0802), 25);
    QVERIFY(b.shell.atRest());
}

void TstFastTransfer::refusedValueWritesNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("not a number") << QStringLiteral("12,5");
    QTest::newRow("beyond a register") << QStringLiteral("3276.8");
}

// A value the plan refuses stops the fast download before the drive sees any write.
void TstFastTransfer::refusedValueWritesNothing() {
    QFETCH(QString, text);
    FastBench b;
    QVERIFY2(b.startSim(kVq2), qPrintable(b.failure));
    b.ctx.link->setFastTransfers(true);
    b.load(kVq2);
    b.doc.setText(101, text);
    b.trace();
    b.prompter.answer(PromptAnswer::Ok);

    mnuDownload_Click(b.ctx);

    QCOMPARE(b.prompter.titles(), QStringList{QStringLiteral("Value Out Of Range")});
    QVERIFY(b.prompter.prompts().first().text.contains(QStringLiteral("P1.01")));
    const QList<WireRequest> requests = test::rtuRequestsIn(b.trace());
    QVERIFY(ofFunction(requests, 0x10).isEmpty());
    QVERIFY(ofFunction(requests, 0x06).isEmpty());
    QVERIFY(b.shell.atRest());
}

// The drive refuses the first block of a fast upload once: its registers are read one by one and
// the upload ends with the same document as a paced one.
void TstFastTransfer::refusedBlockIsReadAgainOneByOne() {
    FastBench b;
    QVERIFY2(b.startSim(kVq2, {QStringLiteral("P0.01=5.5"), QStringLiteral("P1.01=12.5")}),
             qPrintable(b.failure));
    b.upload();
    const QStringList paced = snapshot(b.doc);
    b.trace();
    b.ctx.link->setFastTransfers(true);
    QVERIFY(b.sim.command(QStringLiteral("exception 2 1")));

    b.upload();

    QCOMPARE(b.prompter.titles().last(), QStringLiteral("Upload Status"));
    QCOMPARE(snapshot(b.doc), paced);
    const QList<WireRequest> reads = ofFunction(test::rtuRequestsIn(b.trace()), 0x03);
    QVERIFY(reads.size() > 2);
    const WireRequest refused = reads.first();
    QVERIFY(refused.refused);
    QVERIFY(refused.quantity > 1);
    for (int k = 0; k < refused.quantity; ++k) {
        const WireRequest& single = reads.at(1 + k);
        QCOMPARE(single.address, refused.address + k);
        QCOMPARE(single.quantity, 1);
        QVERIFY(!single.refused);
    }
    QVERIFY(reads.at(1 + refused.quantity).quantity > 1); // blocks again after it
}

// A value the drive will not take inside a block: the block is refused, written again register by
// register, so that its neighbours still reach the drive; the verification names only that one.
void TstFastTransfer::refusedBlockIsWrittenAgainOneByOne() {
    FastBench b;
    QVERIFY2(b.startSim(kVq2), qPrintable(b.failure));
    b.ctx.link->setFastTransfers(true);
    b.load(kVq2);
    const int factory = b.readRegister(0x0102);
    b.doc.setText(101, QStringLiteral("3000.1")); // fits a register, beyond the drive's limit
    b.doc.setText(102, QStringLiteral("7.5"));
    b.trace();
    b.prompter.answer(PromptAnswer::Yes); // Confirm Download
    b.prompter.answer(PromptAnswer::Ok);  // Prepare Drive
    b.prompter.answer(PromptAnswer::No);  // Discrepencies Found: no upload

    mnuDownload_Click(b.ctx);

    QCOMPARE(b.prompter.titles().last(), QStringLiteral("Discrepencies Found"));
    QCOMPARE(
        b.listLines(QStringLiteral("Validation ")),
        QStringList{QStringLiteral("Validation indicates P1.01 differs between configuration and drive.")});
    const QList<WireRequest> writes = ofFunction(test::rtuRequestsIn(b.trace()), 0x10);
    const auto block = std::find_if(writes.cbegin(), writes.cend(), [](const WireRequest& w) {
        return w.address <= 0x0102 && w.address + w.quantity > 0x0102;
    });
    QVERIFY(block != writes.cend());
    QVERIFY(block->refused && block->quantity > 1);
    const qsizetype at = block - writes.cbegin();
    for (int k = 0; k < block->quantity; ++k) {
        const WireRequest& single = writes.at(at + 1 + k);
        QCOMPARE(single.address, block->address + k);
        QCOMPARE(single.quantity, 1);
        QCOMPARE(single.refused, single.address == 0x0102);
    }
    QCOMPARE(b.readRegister(0x0103), 75);

    QList<ParameterDifference> differences;
    QCOMPARE(LogicCheck(b.ctx, &differences), Verification::Differs);
    QCOMPARE(differences.size(), 1);
    QCOMPARE(differences[0].slot, 101);
    QCOMPARE(differences[0].code, QStringLiteral("P1.01"));
    QCOMPARE(differences[0].configured, QStringLiteral("3000.1"));
    QCOMPARE(differences[0].drive, registerText(factory, 0.1F));
}

// A register the slave does not have, in the middle of a run: the verification's block is refused,
// its registers read one by one, and only that parameter is reported, as unread. pymodbus answers
// a read that covers an address it lacks with exception 02.
void TstFastTransfer::unreadableRegisterLosesNoNeighbour() {
    FastBench b;
    const DriveType& type = kVq3;
    vqsim::SimDrive drive(vqsim::loadDriveModel(b.folder.cataloguePath(), type.series, type.model, type.rev));
    QMap<int, int> image;
    for (const int address : drive.model().registers.keys()) {
        image.insert(address, drive.value(address));
    }
    for (int status = 0x2101; status <= 0x2113; ++status) {
        image.insert(status, status == 0x2111 ? 104 : 0);
    }
    image.remove(0x0106); // P1.05
    image.insert(0x0102, 125);
    QVERIFY2(b.startPeer(image), qPrintable(b.failure));
    b.ctx.link->setFastTransfers(true);
    b.load(type);
    // The configuration as the drive holds it, but for one value.
    for (const Row& row : rowsOf(b.folder.cataloguePath(), type)) {
        if (image.contains(row.address)) {
            b.doc.setText(row.slot, registerText(image.value(row.address), b.doc.resolution.at(row.slot)));
        }
    }
    b.doc.setText(101, QStringLiteral("8"));
    QSignalSpy progress(b.ctx.link, &DriveLink::transferProgress);

    QList<ParameterDifference> differences;
    QCOMPARE(LogicCheck(b.ctx, &differences), Verification::Differs);

    QCOMPARE(
        b.listLines(QStringLiteral("Validation ")),
        (QStringList{QStringLiteral("Validation indicates P1.01 differs between configuration and drive."),
                     QStringLiteral("Validation could not read P1.05 from the drive.")}));
    QCOMPARE(differences.size(), 2);
    QCOMPARE(differences[0].code, QStringLiteral("P1.01"));
    QCOMPARE(differences[0].configured, QStringLiteral("8"));
    QCOMPARE(differences[0].drive, QStringLiteral("12.5"));
    QCOMPARE(differences[1].slot, 105);
    QCOMPARE(differences[1].drive, QString());
    QVERIFY(countsOnceEach(progressOf(progress, QStringLiteral("Verifying")),
                           static_cast<int>(rowsOf(b.folder.cataloguePath(), type).size())));
    QVERIFY(b.mod1->PortOpen());
}

void TstFastTransfer::replyEndsWhenWhole_data() {
    QTest::addColumn<QString>("fault"); // vqsim's fault command, or none
    QTest::addColumn<int>("status");    // of every transaction
    QTest::addColumn<bool>("early");    // with fast transfers, the reply ends before the gap
    QTest::newRow("whole reply") << QString() << 0 << true;
    QTest::newRow("refused") << QStringLiteral("exception 2") << 2 << true;
    QTest::newRow("echoing adapter") << QStringLiteral("echo on") << 0 << true;
    // A reply with a wrong check is never whole: only the gap ends it.
    QTest::newRow("damaged") << QStringLiteral("badcheck on") << int(link::ModbusControl::StatusChecksum)
                             << false;
}

// On a pseudo-terminal there is no wire time: a reply ends on its length in a few milliseconds,
// while with fast transfers off every reply still waits for the 50 ms of silence. Measured as the
// median of a 20-register read and of a 4-register write.
void TstFastTransfer::replyEndsWhenWhole() {
    QFETCH(QString, fault);
    QFETCH(int, status);
    QFETCH(bool, early);
    FastBench b;
    QVERIFY2(b.startSim(kVq2), qPrintable(b.failure));
    DriveLink& link = *b.ctx.link;
    constexpr int kRounds = 15;
    const Run run = longestRun(rowsOf(b.folder.cataloguePath(), kVq2));
    QCOMPARE(run.length, 20);
    // The first four of P1.xx written back with what the drive holds.
    QVERIFY(link.readNow(0x0102, 4));
    QVector<qint16> values;
    for (int k = 0; k < 4; ++k) {
        values.append(link.route().value(k));
    }
    if (!fault.isEmpty()) {
        QVERIFY(b.sim.command(fault));
    }
    QList<int> statuses;
    const auto median = [](QList<qint64> nanoseconds) {
        std::sort(nanoseconds.begin(), nanoseconds.end());
        return static_cast<double>(nanoseconds.at(nanoseconds.size() / 2)) / 1e6;
    };
    const auto measure = [&](double* readMs, double* writeMs) {
        QList<qint64> reads;
        QList<qint64> writes;
        QElapsedTimer clock;
        for (int n = 0; n < kRounds; ++n) {
            clock.start();
            link.readNow(run.first, run.length);
            reads.append(clock.nsecsElapsed());
            statuses.append(link.route().status());
            clock.start();
            link.writeNow(0x0102, values);
            writes.append(clock.nsecsElapsed());
            statuses.append(link.route().status());
        }
        *readMs = median(reads);
        *writeMs = median(writes);
    };
    double pacedRead = 0;
    double pacedWrite = 0;
    double fastRead = 0;
    double fastWrite = 0;
    measure(&pacedRead, &pacedWrite);
    link.setFastTransfers(true);
    QVERIFY(b.mod1->endOnLength());
    measure(&fastRead, &fastWrite);
    qInfo("median transaction: read of 20 registers %.1f ms paced, %.1f ms fast; write of 4 %.1f ms paced, "
          "%.1f ms fast",
          pacedRead, fastRead, pacedWrite, fastWrite);
    QCOMPARE(statuses, QList<int>(qsizetype{4} * kRounds, status));
    const double gap = link::ModbusControl::RtuEndGapMs;
    QVERIFY(pacedRead >= gap);
    QVERIFY(pacedWrite >= gap);
    if (early) {
        QVERIFY(fastRead < gap / 2.0);
        QVERIFY(fastWrite < gap / 2.0);
    } else {
        QVERIFY(fastRead >= gap);
        QVERIFY(fastWrite >= gap);
    }
    link.setFastTransfers(false);
    QVERIFY(!b.mod1->endOnLength());
}

void TstFastTransfer::endOnLengthOnAnEchoingLine_data() {
    QTest::addColumn<bool>("apart"); // echo and reply separated by more than the end gap
    QTest::newRow("one burst") << false;
    QTest::newRow("apart") << true;
}

// An adapter with local echo hands back each request before the reply. A reply ended on its
// length must still be the drive's, not the copy: a write of one register is answered with a copy
// of itself, so before the line is known to echo a lone copy waits for the gap, and once it is
// known the first copy is passed over.
void TstFastTransfer::endOnLengthOnAnEchoingLine() {
    QFETCH(bool, apart);
    auto owned = std::make_unique<test::ScriptedLink>();
    test::ScriptedLink& line = *owned;
    link::ModbusControl control(std::move(owned), link::PortMap{});
    control.setMsgTimeOut(300);
    control.setEndOnLength(true);
    control.setPortOpen(true);
    const auto rtu = [](const char* hex) {
        return modbus::frameRtu(QByteArray::fromHex(hex));
    };
    const int replyDelay = apart ? 80 : 0;
    QElapsedTimer clock;
    const auto run = [&](int function, int address, int value) {
        control.setFunction(function);
        control.setDataQty(1);
        control.setDataAddr(address);
        control.setData(0, value);
        clock.start();
        control.setAction(1);
        Pacer(1.0).waitUntil([&control] { return !control.Busy(); }, 2.0);
        return clock.elapsed();
    };
    // A write of one register on a line not yet known to echo: the copy alone is the answer, but
    // only the gap can tell.
    line.answers << test::ScriptedLink::Answer{{0, rtu("01 06 09 1a 01 2c")}};
    QVERIFY(run(link::ModbusControl::WriteSingleRegister, 0x091B, 300) >= link::ModbusControl::RtuEndGapMs);
    QCOMPARE(control.Status(), 0);
    // A read learns that the line echoes, and ends as soon as the reply behind the copy is whole.
    line.answers << test::ScriptedLink::Answer{{0, rtu("01 03 00 10 00 01")},
                                               {replyDelay, rtu("01 03 02 01 2c")}};
    QVERIFY(run(link::ModbusControl::ReadHoldingRegisters, 17, 0) <
            replyDelay + link::ModbusControl::RtuEndGapMs);
    QCOMPARE(control.Status(), 0);
    QCOMPARE(control.Data(0), qint16(300));
    // Now the first copy of a write is the echo; the second, the drive's answer, ends it.
    line.answers << test::ScriptedLink::Answer{{0, rtu("01 06 09 1a 00 07")},
                                               {replyDelay, rtu("01 06 09 1a 00 07")}};
    const qint64 writeMs = run(link::ModbusControl::WriteSingleRegister, 0x091B, 7);
    QCOMPARE(control.Status(), 0);
    // The scripted line schedules on whole milliseconds of its own clock, so the answer may come up
    // to 1 ms before a full replyDelay on this one; ending on the echo would take no time at all.
    QVERIFY2(writeMs >= replyDelay - 1, qPrintable(QStringLiteral("write ended after %1 ms").arg(writeMs)));
    QVERIFY(writeMs < replyDelay + link::ModbusControl::RtuEndGapMs);
    // Nothing of the write was left over for the next request.
    line.answers << test::ScriptedLink::Answer{{0, rtu("01 03 00 10 00 01")},
                                               {replyDelay, rtu("01 03 02 00 07")}};
    run(link::ModbusControl::ReadHoldingRegisters, 17, 0);
    QCOMPARE(control.Status(), 0);
    QCOMPARE(control.Data(0), qint16(7));
}

void TstFastTransfer::driveGoesSilentMidUpload_data() {
    QTest::addColumn<bool>("fast");
    QTest::newRow("paced") << false;
    QTest::newRow("fast") << true;
}

// The drive falls silent after a hundred parameters, at the program's own time-out: one
// communication message after one time-out, what was read kept, the port closed.
void TstFastTransfer::driveGoesSilentMidUpload() {
    QFETCH(bool, fast);
    FastBench b;
    QVERIFY2(b.startSim(kVq2, {QStringLiteral("P1.01=12.5")}, kProgramTimeOutMs), qPrintable(b.failure));
    b.ctx.link->setFastTransfers(fast);
    QElapsedTimer silentFor;
    QObject::connect(b.ctx.link, &DriveLink::transferProgress, b.ctx.link,
                     [&](const QString&, int done, int) {
                         if (done == 100 && !silentFor.isValid()) {
                             QVERIFY(b.sim.command(QStringLiteral("silent on")));
                             silentFor.start();
                         }
                     });
    b.prompter.answer(PromptAnswer::Yes); // Verification Required

    mnuUpload_Click(b.ctx);

    QVERIFY(silentFor.isValid());
    const qint64 elapsed = silentFor.elapsed();
    QCOMPARE(b.prompter.titles(),
             (QStringList{QStringLiteral("Verification Required"), QStringLiteral("Error")}));
    QCOMPARE(b.ctx.statusList.lines().last(),
             QStringLiteral("Operation aborted due to comm error 2026-01-02 03:04:05."));
    QCOMPARE(b.folder.logLines().last(),
             test::TransferContext::stamp() + QStringLiteral(" - ModOCX Error, Communication, -1, "));
    QVERIFY2(elapsed >= kProgramTimeOutMs && elapsed < kProgramTimeOutMs + 1500,
             qPrintable(QString::number(elapsed)));
    QCOMPARE(b.doc.text(101), QStringLiteral("12.5")); // read before the drive went
    QVERIFY(!b.mod1->PortOpen());
    QVERIFY(b.shell.atRest());
}

// The connection window's check box is the link's switch, off at first, and a window opened again
// shows the link's setting.
void TstFastTransfer::connectionWindowSwitch() {
    test::TransferContext t(std::make_unique<link::ModbusControl>());
    DriveLink& link = *t.ctx.link;
    {
        CommSettingsWindow window(t.ctx);
        window.show();
        QCheckBox* box = window.chkFast();
        QCOMPARE(box->text(), QStringLiteral("Fast transfers (block reads and writes)"));
        QVERIFY(!box->isChecked());
        QVERIFY(!link.fastTransfers());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        QVERIFY(link.fastTransfers());
        QVERIFY(t.mod1->endOnLength());
        // Whole inside the window and clear of every button.
        QVERIFY(window.rect().contains(box->geometry()));
        QVERIFY(box->sizeHint().width() <= box->width());
        for (const QPushButton* button : window.findChildren<QPushButton*>()) {
            QVERIFY(!button->geometry().intersects(box->geometry()));
        }
    }
    CommSettingsWindow again(t.ctx);
    QVERIFY(again.chkFast()->isChecked());
    again.chkFast()->setChecked(false);
    QVERIFY(!link.fastTransfers());
    QVERIFY(!t.mod1->endOnLength());
}

QTEST_MAIN(TstFastTransfer)
#include "tst_fast_transfer.moc"
