// Upload, download and verification against drives on pseudo-terminals: the simulated drive
// vqsim for one model of each series, and the independent pymodbus peer serving a register image
// made here from the catalogue.
#include "DriveModel.h"
#include "SimDrive.h"
#include "app/Failure.h"
#include "catalogue/CatalogueConnection.h"
#include "document/Loader.h"
#include "link/ModbusFrame.h"
#include "link/PeerProcess.h"
#include "link/TransferFixture.h"
#include "link/TransferSupport.h"
#include "link/UploadDownload.h"
#include "rules/EntryValidation.h"
#include "support/DriveImage.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <climits>

using namespace velmont;

// Identifies one drive for the simulator and the catalogue. series, model and rev are the codes
// passed to vqsim and to the catalogue queries. The two text fields are what the program's status
// lines print for that drive.
struct DriveType {
    QString series, model, rev;
    QString modelName; // as the catalogue lists it after the code
    QString revText;   // "1.07"
};
// Lets DriveType travel through QTest::addColumn and QFETCH in the data-driven tests below.
Q_DECLARE_METATYPE(DriveType)

namespace {

// Each constant pairs the code strings with their display forms. For example, rev "109" is shown
// as revText "1.09", and that text is expected at the end of the "Upload of Drive Model" status
// line.
const DriveType kVq1{QStringLiteral("01"), QStringLiteral("06"), QStringLiteral("109"),
                     QStringLiteral("VQ14T1P5 - 1.5 kW / 2 HP, 460 V 3-ph"), QStringLiteral("1.09")};
const DriveType kVq2{QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"),
                     QStringLiteral("VQ22T2P2 - 2.2 kW / 3 HP, 230 V 3-ph"), QStringLiteral("1.07")};
const DriveType kVq3{QStringLiteral("03"), QStringLiteral("08"), QStringLiteral("104"),
                     QStringLiteral("VQ34T011 - 11 kW / 15 HP, 460 V 3-ph"), QStringLiteral("1.04")};

using Texts = QMap<int, QString>;

// One parameter definition of the loaded model.
struct Row {
    // The parameter number as the document indexes it, taken from the catalogue's "Parameter"
    // column. For example, P1.01 is slot 101 and P10.05 is slot 1005.
    int slot = 0;
    // The register that holds this parameter on the drive, from the catalogue's "Address" column.
    // It is the key used both in compareWithRegisters and in the map of wanted writes.
    int address = 0;
    // The register step in display units. scaleOf turns it into the integer factor used when a
    // field's text is converted to a register count.
    float resolution = 1.0F;
    // A non-zero ReadOnly entry in the catalogue. The download test expects such registers never
    // to appear among the writes on the wire.
    bool readOnly = false;
    // Taken from the catalogue's "P" column; the tests read it but do not use it afterwards.
    int group = 0;
};

// Opens its own catalogue connection, so rows can be listed independently of the program's loaded
// document and used as an outside reference for checking it.
QList<Row> rowsOf(const QString& catalogue, const DriveType& type) {
    CatalogueConnection connection(catalogue);
    // tabParams is the same per-model query the program loads from, so each Row matches one slot
    // that the document holds for this drive.
    Recordset rows = connection.tabParams(type.series, type.model, type.rev);
    QList<Row> result;
    // Walks the recordset from the first row until eof and keeps the catalogue's order. A model
    // with no parameters gives an empty list, and the callers then check nothing.
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        result.append(
            {rows.value(QStringLiteral("Parameter")).toInt(), rows.value(QStringLiteral("Address")).toInt(),
             rows.value(QStringLiteral("resolution")).toFloat(),
             rows.value(QStringLiteral("ReadOnly")).toInt() != 0, rows.value(QStringLiteral("P")).toInt()});
    }
    // Returned by value; the connection closes when it goes out of scope at the end of the
    // function.
    return result;
}

// "P1.01=12.5" as the simulator's --set takes it, applied to a drive in this process so that the
// test knows every register the simulator holds without asking it over the line.
bool preset(vqsim::SimDrive& drive, const QString& text) {
    // The three captures are the group, the two-digit index and the value. For "P1.01=12.5" they
    // are "1", "01" and "12.5". The value may be negative, as in "-12.5".
    static const QRegularExpression form(QStringLiteral("^P(\\d{1,2})\\.(\\d{2})=(-?[0-9.]+)$"));
    const QRegularExpressionMatch m = form.match(text);
    // Builds the slot as group times 100 plus index. "P1.01" gives 1*100+1 = 101, and "P10.05"
    // gives 1000+5 = 1005.
    const int slot = m.captured(1).toInt() * 100 + m.captured(2).toInt();
    // Maps the slot to the same register number that vqsim uses, so this in-process drive and the
    // simulator that was given the same --set agree on where each value is stored.
    const int address = vqsim::SimDrive::parameterRegister(slot);
    // The model's register table decides which addresses exist. A preset aimed at a register the
    // model lacks returns false, and the caller reports that preset text.
    const auto reg = drive.model().registers.constFind(address);
    // Both a failed match and an unknown register reject the preset, so a mistyped preset in the
    // data table fails the test instead of being silently ignored.
    if (!m.hasMatch() || reg == drive.model().registers.cend()) {
        return false;
    }
    // Parsed as a double, so "12.5" and "99" go through the same path.
    const double value = m.captured(3).toDouble();
    // A list parameter stores its choice number as it stands ("P3.05=99" stores 99). A numeric one
    // is scaled by its resolution through toRegister.
    return drive.preset(address, reg->choices.isEmpty() ? vqsim::toRegister(value, reg->resolution)
                                                        : static_cast<int>(value));
}

// One write a drive received, from the simulator's trace of requests.
struct WireWrite {
    // The Modbus function code of the request: 0x10 for a block write, or 0x06 for a
    // single-register write.
    int function = 0;
    // The starting address from the request plus one. The raw request bytes 01 01 therefore give
    // 0x0102.
    int address = 0; // register number
    // The register count from a block write. A single-register write always counts as 1.
    int quantity = 0;
    // True when the reply's function byte has its top bit set, which in Modbus marks an exception
    // response.
    bool refused = false; // answered with an exception
};

// Parses the simulator's verbose trace, where each exchange is one line of spaced hex: the
// request, then " -> ", then the reply. Only writes are kept.
QList<WireWrite> writesIn(const QString& trace) {
    QList<WireWrite> writes;
    for (const QString& line : trace.split(QLatin1Char('\n'))) {
        // Lines without the arrow are other simulator output and are skipped.
        const qsizetype arrow = line.indexOf(QLatin1String(" -> "));
        if (arrow < 0) {
            continue;
        }
        // Removes the spaces before decoding the hex. left(arrow) is the request and mid(arrow +
        // 4) skips the four characters of " -> " to reach the reply.
        const QByteArray request = QByteArray::fromHex(line.left(arrow).toLatin1().replace(' ', ""));
        const QByteArray reply = QByteArray::fromHex(line.mid(arrow + 4).toLatin1().replace(' ', ""));
        // Both sides use ASCII framing because SimBench::start passes "--mode ascii". unframe
        // strips the framing and leaves the body: unit, function, then data.
        const QByteArray body = modbus::unframe(modbus::Mode::Ascii, request).body;
        // A write request needs at least 6 body bytes (unit, function, a two-byte address and two
        // more bytes). Reads and short or damaged frames are ignored here.
        if (body.size() < 6 || (body.at(1) != 0x10 && body.at(1) != 0x06)) {
            continue;
        }
        // Reads body bytes as unsigned values, so a byte of 0x80 or above does not sign-extend
        // into the address or quantity arithmetic.
        const auto at = [&body](int i) {
            return static_cast<quint8>(body.at(i));
        };
        // The reply body is decoded separately. A reply shorter than 2 bytes, including a missing
        // one, counts as not refused.
        const QByteArray answer = modbus::unframe(modbus::Mode::Ascii, reply).body;
        // The address and quantity are big-endian. For a function 0x10 request with bytes 01 01 00
        // 01 this gives address 0x0102 and quantity 1.
        writes.append({at(1), (at(2) << 8 | at(3)) + 1, at(1) == 0x10 ? (at(4) << 8 | at(5)) : 1,
                       answer.size() >= 2 && (static_cast<quint8>(answer.at(1)) & 0x80) != 0});
    }
    // Writes are kept in the order they were traced, which is the order they went out on the line.
    return writes;
}

} // namespace

// A program context on a real serial port, and the simulated drive it talks to.
struct SimBench : test::TransferContext {
    SimBench() : TransferContext(std::make_unique<link::ModbusControl>()) {}

    // Used only when behindCable is set. The simulator sits on one end of the pair and the program
    // on the other.
    test::PtyPair pair;
    // The vqsim process. Its error output carries the --verbose trace that writesIn reads.
    test::PeerProcess sim;
    // The path the program opened: either the simulator's printed device or the pair's other end.
    QString device;
    // Holds the reason that start or connect returned false, so each test can show it through
    // QVERIFY2.
    QString failure;

    // behindCable: the simulator answers on one end of a socat pair, so that stopping it leaves
    // the line silent, as a pulled cable does.
    bool start(const DriveType& type, const QStringList& presets, bool behindCable = false,
               bool verbose = false) {
        // These arguments select the same series, model and revision that later tests load from
        // the catalogue, so the simulator and the document describe the same drive.
        QStringList arguments = {
            QStringLiteral("--series"), type.series, QStringLiteral("--model"), type.model,
            QStringLiteral("--rev"),    type.rev,    QStringLiteral("--mode"),  QStringLiteral("ascii")};
        // The pair must be running before vqsim starts, because vqsim is told to open endB. If the
        // pair fails, its reason is already in failure.
        if (behindCable) {
            if (!pair.start(&failure)) {
                return false;
            }
            // The program is given endA at the end of start, not endB, so stopping vqsim leaves
            // endA open but unanswered.
            arguments << QStringLiteral("--device") << pair.endB();
        }
        // Verbose mode is what produces the request trace. Tests that inspect writes pass true
        // here.
        if (verbose) {
            arguments << QStringLiteral("--verbose");
        }
        // Each preset becomes its own --set pair, in the same text form that preset() parses in
        // this process.
        for (const QString& p : presets) {
            arguments << QStringLiteral("--set") << p;
        }
        // VQSIM_PROGRAM is a build-time macro that supplies the simulator's path.
        if (!sim.start(QStringLiteral(VQSIM_PROGRAM), arguments, &failure)) {
            return false;
        }
        // Waits up to 10 seconds for a line containing "/", taken as the device path that vqsim
        // announces. An empty result means it exited or never printed one.
        const QString printed = sim.waitForLine(QStringLiteral("/"), 10000);
        if (printed.isEmpty()) {
            failure = QStringLiteral("vqsim did not start: ") + sim.errorOutput();
            return false;
        }
        // With a cable the program must use endA. Otherwise it uses the pseudo-terminal that vqsim
        // printed.
        device = behindCable ? pair.endA() : printed;
        // Connects with PLC mode 1 and a 300 ms message time-out. The short time-out keeps the
        // silent-line cases in driveStopsAnswering quick.
        return connect(device, 1, 300);
    }

    // Device index 0 is the only entry in the map. plcMode and timeOutMs differ between the
    // simulator (1, 300) and the pymodbus peer (0, 1000).
    bool connect(const QString& path, int plcMode, int timeOutMs) {
        link::PortMap ports;
        ports.setDevice(0, path);
        // The control reports failures by throwing Failure, often when the port is opened. The
        // description becomes the test's failure text.
        try {
            mod1->setPortMap(ports);
            mod1->setPLCMode(plcMode);
            mod1->setMsgTimeOut(timeOutMs);
            mod1->setPortOpen(true);
        } catch (const Failure& f) {
            failure = f.description;
            return false;
        }
        return true;
    }

    // One poll, as the main timer runs it: identity, run state and firmware revision.
    void identify() {
        // pollTick starts the requests asynchronously. waitWhileBusy blocks until they finish, so
        // ctx.drive holds the identity when identify returns.
        ctx.link->pollTick();
        ctx.link->waitWhileBusy();
    }

    // A register read straight from the control, outside the code under test; INT_MIN on failure.
    int readRegister(int address) {
        // Waits first so that no poll or transfer is still using the control when its function and
        // address are changed.
        ctx.link->waitWhileBusy();
        // A fresh single-register read with function 3. It bypasses the code under test, so it
        // checks what the drive really holds.
        mod1->setFunction(link::ModbusControl::ReadHoldingRegisters);
        mod1->setDataQty(1);
        mod1->setDataAddr(address);
        // setAction(1) starts the request, and the second wait lets it complete before Status and
        // Data are read.
        mod1->setAction(1);
        ctx.link->waitWhileBusy();
        // A zero status means the read succeeded. INT_MIN cannot equal any 16-bit register value,
        // so a failed read always breaks the comparison.
        return mod1->Status() == 0 ? mod1->Data(0) : INT_MIN;
    }

    void load(const DriveType& type) {
        // Loads the model's parameter definitions and defaults into the document, in the same way
        // the program does before a download.
        getParamData(ctx, QStringLiteral("qryTabParams"), type.series, type.model, type.rev);
        // Marks the document as a drive configuration with no changes and clears the status list.
        // Later checks of the full status text then see only the lines the transfer writes.
        doc.ConfigMode = QStringLiteral("1");
        doc.ConfigChanged = false;
        ctx.statusList.clear();
    }

    // Every field of the document against the registers: the text written back gives the register,
    // and a list shows the line the register names.
    void compareWithRegisters(const DriveType& type, const std::function<int(int)>& registerAt) {
        // The catalogue drives the walk, so each parameter of the model is checked, including ones
        // the document might have skipped.
        for (const Row& row : rowsOf(folder.cataloguePath(), type)) {
            // registerAt is the reference: a local SimDrive for vqsim, or the image map for the
            // peer. A missing address gives INT_MIN, which cannot match.
            const int raw = registerAt(row.address);
            const QString text = doc.text(row.slot);
            const QString where =
                QStringLiteral("%1: \"%2\" for register %3").arg(displayCode(row.slot), text).arg(raw);
            // Converting the shown text back through downloadRegisterValue must return exactly the
            // register value. A rounding slip of one step in either direction fails here with the
            // slot, text and raw value.
            QVERIFY2(downloadRegisterValue(text, row.resolution) == raw, qPrintable(where));
            // varLastChance holds the last committed text of each slot, and it must agree with
            // what the field shows.
            QCOMPARE(doc.varLastChance.at(static_cast<size_t>(row.slot)).toString(), text);
            // extra marks list-backed slots. Numeric slots have nothing more to check.
            if (!doc.extra.at(static_cast<size_t>(row.slot))) {
                continue;
            }
            const SlotField& f = doc.field(row.slot);
            // Slots 0 and 2 show the whole chosen line as their text, so the selected line itself
            // must equal the text.
            if (row.slot == 0 || row.slot == 2) {
                QVERIFY2(f.listIndex >= 0 && f.listLines[f.listIndex] == text, qPrintable(where));
            } else if (row.slot >= 302 && row.slot <= 310 && raw == 99) {
                QVERIFY2(f.listIndex == f.listLines.size() - 1 && text == QLatin1String("99"),
                         qPrintable(where));
            } else {
                QVERIFY2(f.listIndex == raw && f.listLines[raw].left(2) == text, qPrintable(where));
            }
        }
    }
};

class TstTransferPeers : public QObject {
    Q_OBJECT
private slots:
    // Each test with a _data companion is data-driven. QTest runs it once per row that the
    // companion adds.
    void uploadTakesTheDrivesRegisters_data();
    void uploadTakesTheDrivesRegisters();
    void downloadWritesEveryWritableParameter_data();
    void downloadWritesEveryWritableParameter();
    void runEnableChosenInTheEditorReachesTheDrive_data();
    void runEnableChosenInTheEditorReachesTheDrive();
    void driveThatChangesOrRefusesAValue_data();
    void driveThatChangesOrRefusesAValue();
    void driveStopsAnswering_data();
    void driveStopsAnswering();
    void uploadFromAnIndependentPeer();
};

// Each row gives the drive, the --set presets that put it in a known state, the field texts
// expected after upload, and whether the custom-curve fields 204–207 should end enabled.
void TstTransferPeers::uploadTakesTheDrivesRegisters_data() {
    QTest::addColumn<DriveType>("type");
    QTest::addColumn<QStringList>("presets");
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<bool>("customCurve");
    // These presets apply to every model. Each one has a matching expected text in shared: P6.31=4
    // is expected as "04" because it is a list, and 12.5 stays "12.5".
    const QStringList common = {QStringLiteral("P1.01=12.5"), QStringLiteral("P3.05=99"),
                                QStringLiteral("P6.31=4"), QStringLiteral("P8.01=2.5"),
                                QStringLiteral("P9.26=12.5")};
    const Texts shared{{101, QStringLiteral("12.5")},
                       {305, QStringLiteral("99")},
                       {631, QStringLiteral("04")},
                       {801, QStringLiteral("2.5")},
                       {926, QStringLiteral("12.5")}};
    // P0.01 lowered: the drive holds P3.17 at it, and the upload shows what the drive holds.
    Texts vq1 = shared;
    // The expected text for P3.17 equals the P0.01 preset because the drive holds P3.17 at that
    // value. 939 shows the firmware revision in the same form as revText.
    vq1.insert({{0, QStringLiteral("400")},
                {1, QStringLiteral("2.5")},
                {317, QStringLiteral("2.5")},
                {200, QStringLiteral("01")},
                {939, QStringLiteral("1.09")}});
    QTest::newRow("VQ1") << kVq1
                         << (common + QStringList{QStringLiteral("P0.00=400"), QStringLiteral("P0.01=2.5"),
                                                  QStringLiteral("P2.00=1")})
                         << vq1 << false;
    // VQ2 alone has P2.00 set to 3, and it is the only row where the curve fields are expected to
    // be enabled after the upload.
    Texts vq2 = shared;
    vq2.insert({{0, QStringLiteral("220")},
                {1, QStringLiteral("5.5")},
                {317, QStringLiteral("5.5")},
                {200, QStringLiteral("03")},
                {939, QStringLiteral("1.07")}});
    QTest::newRow("VQ2") << kVq2
                         << (common + QStringList{QStringLiteral("P0.00=220"), QStringLiteral("P0.01=5.5"),
                                                  QStringLiteral("P2.00=3")})
                         << vq2 << true;
    // VQ3 also presets P3.10 and P10.05, a slot that the other two rows do not set.
    Texts vq3 = shared;
    vq3.insert({{0, QStringLiteral("400")},
                {1, QStringLiteral("15.5")},
                {317, QStringLiteral("15.5")},
                {200, QStringLiteral("01")},
                {310, QStringLiteral("99")},
                {939, QStringLiteral("1.04")},
                {1005, QStringLiteral("01")}});
    QTest::newRow("VQ3") << kVq3
                         << (common + QStringList{QStringLiteral("P0.00=400"), QStringLiteral("P0.01=15.5"),
                                                  QStringLiteral("P2.00=1"), QStringLiteral("P3.10=99"),
                                                  QStringLiteral("P10.05=1")})
                         << vq3 << false;
}

// The expected drive is built in this process from the same catalogue and presets. Its registers
// are the reference, and the simulator is never asked for them.
void TstTransferPeers::uploadTakesTheDrivesRegisters() {
    QFETCH(DriveType, type);
    QFETCH(QStringList, presets);
    QFETCH(Texts, texts);
    QFETCH(bool, customCurve);
    SimBench b;
    QVERIFY2(b.start(type, presets), qPrintable(b.failure));
    // The poll must run first so that the program knows the drive's series, model and revision
    // before the upload picks a model.
    b.identify();
    QCOMPARE(b.ctx.drive.DriveRev, type.rev);
    vqsim::SimDrive expected(
        vqsim::loadDriveModel(b.folder.cataloguePath(), type.series, type.model, type.rev));
    for (const QString& p : presets) {
        QVERIFY2(preset(expected, p), qPrintable(p));
    }
    // Answers are queued in the order the prompts will come. Any change in the number or order of
    // prompts shows up in the titles comparison.
    b.prompter.answer(PromptAnswer::Yes); // Verification Required
    b.prompter.answer(PromptAnswer::No);  // Upload Status: no save

    mnuUpload_Click(b.ctx);

    QCOMPARE(b.prompter.titles(),
             (QStringList{QStringLiteral("Verification Required"), QStringLiteral("Upload Status")}));
    QCOMPARE(b.doc.CurrentSeries, type.series);
    QCOMPARE(b.doc.CurrentModel, type.model);
    QCOMPARE(b.doc.CurrentRev, type.rev);
    QCOMPARE(b.doc.ConfigMode, QStringLiteral("1"));
    // A finished upload leaves the document as a drive configuration (mode "1") marked as changed.
    QVERIFY(b.doc.ConfigChanged);
    b.compareWithRegisters(type, [&expected](int address) { return int(expected.value(address)); });
    // The per-field checks stop here so that one bad conversion does not bury the report under
    // many follow-on failures.
    if (QTest::currentTestFailed()) {
        return;
    }
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        QCOMPARE(b.doc.text(it.key()), it.value());
    }
    // Checks that P3.05 held at 99 selects the run-enable line, so listText begins with "99:".
    QVERIFY(b.doc.field(305).listText.startsWith(QLatin1String("99:")));
    for (int curve = 204; curve <= 207; ++curve) {
        QCOMPARE(b.doc.field(curve).textEnabled, customCurve);
    }
    // The values that differ from the model's defaults are in the list, P9.39 never.
    QCOMPARE(b.listLines(
                  QStringLiteral("2026-01-02 03:04:05 - P1.01 - Value different from default. Value = 12.5"))
                 .size(),
             1);
    QCOMPARE(b.listLines(QStringLiteral("2026-01-02 03:04:05 - P9.39")).size(), 0);
    QCOMPARE(b.ctx.statusList.lines().last(), QStringLiteral("Upload of Drive Model  ") + type.modelName +
                                                  QStringLiteral(", Rev. ") + type.revText +
                                                  QStringLiteral(" completed 2026-01-02 03:04:05."));
    // The upload leaves the port open and the shell idle, and an upload that succeeds writes
    // nothing to the error log.
    QVERIFY(b.mod1->PortOpen());
    QVERIFY(b.shell.atRest());
    QVERIFY(b.folder.logLines().isEmpty());
}

// One row per series, so every model's full parameter table is written once.
void TstTransferPeers::downloadWritesEveryWritableParameter_data() {
    QTest::addColumn<DriveType>("type");
    QTest::newRow("VQ1") << kVq1;
    QTest::newRow("VQ2") << kVq2;
    QTest::newRow("VQ3") << kVq3;
}

// Every writable parameter edited one step (or one list line) away from its factory setting; the
// drive holds read-only values other than the factory's.
void TstTransferPeers::downloadWritesEveryWritableParameter() {
    // P6.31 and P9.26 are preset away from their factory values. The download must read them back
    // and report two read-only updates.
    QFETCH(DriveType, type);
    SimBench b;
    QVERIFY2(b.start(type, {QStringLiteral("P6.31=4"), QStringLiteral("P9.26=12.5")}, false, true),
             qPrintable(b.failure));
    b.identify();
    // b.load must run after identify, so the document's model matches the drive that the poll
    // found.
    b.load(type);

    // readOnly collects the registers that must never be written. wanted maps each writable
    // register to the value its edited text should produce.
    const QList<Row> rows = rowsOf(b.folder.cataloguePath(), type);
    QMap<int, int> wanted; // register -> value, for every writable parameter
    QSet<int> readOnly;
    for (const Row& row : rows) {
        if (row.readOnly) {
            readOnly.insert(row.address);
            continue;
        }
        const auto i = static_cast<size_t>(row.slot);
        SlotField& f = b.doc.field(row.slot);
        int value = 0;
        if (b.doc.extra.at(i)) {
            const int next = static_cast<int>((f.listIndex + 1) % f.listLines.size());
            // Slots 0 and 2 commit the whole line. Others commit the first two characters, so "04:
            // ..." gives text "04" and value 4.
            const QString text =
                row.slot == 0 || row.slot == 2 ? f.listLines[next] : f.listLines[next].left(2);
            b.doc.setText(row.slot, text);
            value = text.toInt();
        } else {
            const int scale = scaleOf(row.resolution);
            // The number of decimals follows the scale: 1 gives 0 places, 10 gives 1, 100 gives 2,
            // and anything else gives 3.
            const int decimals = scale == 1 ? 0 : scale == 10 ? 1 : scale == 100 ? 2 : 3;
            const int low = qRound(b.doc.min.at(i).toDouble() * scale);
            const int high = qRound(b.doc.max.at(i).toDouble() * scale);
            const int factory = qRound(b.doc.defaultValue.at(i).toDouble() * scale);
            // Steps one count below the factory value when there is room, otherwise one above,
            // capped at the maximum. With scale 10, factory 5.0 and min 0, value 49 becomes text
            // "4.9".
            value = factory > low ? factory - 1 : std::min(factory + 1, high);
            // The text is written at the resolution's precision, so it converts back to exactly
            // the chosen count.
            b.doc.setText(row.slot, QString::number(static_cast<double>(value) / scale, 'f', decimals));
        }
        wanted.insert(row.address, value);
    }
    // An empty map would let the wire checks pass with nothing written.
    QVERIFY(!wanted.isEmpty());
    // The queued answers cover the three prompts of a clean download: the confirm, the prepare
    // request and the final status.
    b.prompter.answer(PromptAnswer::Yes); // Confirm Download
    b.prompter.answer(PromptAnswer::Ok);  // Prepare Drive
    b.prompter.answer(PromptAnswer::Ok);  // Download Status

    mnuDownload_Click(b.ctx);

    QCOMPARE(b.prompter.titles(),
             (QStringList{QStringLiteral("Confirm Download"), QStringLiteral("Prepare Drive"),
                          QStringLiteral("Download Status")}));
    QCOMPARE(b.prompter.prompts().last().text, QStringLiteral("Download Complete."));
    // stamp is the shared fixed-clock timestamp text, so the status lines are compared in full.
    const QString stamp = test::TransferContext::stamp();
    QCOMPARE(
        b.ctx.statusList.lines(),
        (QStringList{
            QStringLiteral("Download started ") + stamp + QStringLiteral("."),
            QStringLiteral(
                "The read only parameter P6.31 has been updated in your configuration to match the drive."),
            QStringLiteral(
                "The read only parameter P9.26 has been updated in your configuration to match the drive."),
            QStringLiteral("Verification started ") + stamp + QStringLiteral("."),
            QStringLiteral("Download & Verification complete ") + stamp + QStringLiteral("."),
        }));
    // The read-only fields now show the drive's values, not the factory ones that load put in the
    // document.
    QCOMPARE(b.doc.text(631), QStringLiteral("04"));
    QCOMPARE(b.doc.text(926), QStringLiteral("12.5"));

    // On the wire: each writable register once, with function 16 and one register; nothing else.
    const QList<WireWrite> writes = writesIn(b.sim.errorOutput());
    // The writes are gathered here and sorted, then compared with the ascending keys of wanted, so
    // a duplicate, a missing register or an extra register all fail.
    QList<int> written;
    for (const WireWrite& w : writes) {
        // Even single registers must go out as function 0x10 block writes of one register.
        QCOMPARE(w.function, 0x10);
        QCOMPARE(w.quantity, 1);
        QVERIFY2(!w.refused, qPrintable(QString::number(w.address, 16)));
        QVERIFY2(!readOnly.contains(w.address), qPrintable(QString::number(w.address, 16)));
        written.append(w.address);
    }
    QList<int> expectedWritten = wanted.keys();
    std::sort(written.begin(), written.end());
    QCOMPARE(written, expectedWritten);
    // And the drive holds them.
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // A read-back through the control, independent of the verification inside the download.
        QCOMPARE(b.readRegister(it.key()), it.value());
    }
    // After a download the port stays open and the shell is back at rest.
    QVERIFY(b.mod1->PortOpen());
    QVERIFY(b.shell.atRest());
}

// lastLine is the zero-based index of the final list line for the digital inputs. A model's list
// therefore has lastLine + 1 lines.
void TstTransferPeers::runEnableChosenInTheEditorReachesTheDrive_data() {
    QTest::addColumn<DriveType>("type");
    QTest::addColumn<int>("lastLine"); // the position of "99: Run enable" in the model's lists
    QTest::newRow("VQ1") << kVq1 << 18;
    QTest::newRow("VQ2") << kVq2 << 19;
    QTest::newRow("VQ3") << kVq3 << 21;
}

// Every digital input set to its last line, run enable, the way the editor commits a list: the
// drive takes 99 for each, the verification finds nothing, and an upload shows the same lines.
void TstTransferPeers::runEnableChosenInTheEditorReachesTheDrive() {
    // The simulator starts with no presets but in verbose mode, so refusals can be looked for in
    // its trace.
    QFETCH(DriveType, type);
    QFETCH(int, lastLine);
    SimBench b;
    QVERIFY2(b.start(type, {}, false, true), qPrintable(b.failure));
    b.identify();
    b.load(type);
    QList<int> inputs;
    for (const Row& row : rowsOf(b.folder.cataloguePath(), type)) {
        // The digital-input slots are the ones from 302 to 310 that this model defines.
        if (row.slot >= 302 && row.slot <= 310) {
            inputs.append(row.slot);
        }
    }
    // Series 03 has all nine inputs. The other two series have four each.
    QCOMPARE(inputs.size(), type.series == QLatin1String("03") ? 9 : 4);
    for (const int slot : std::as_const(inputs)) {
        SlotField& f = b.doc.field(slot);
        QCOMPARE(f.listLines.size(), lastLine + 1);
        // Sets the index and the shown line, then calls the focus-loss handler, as the editor does
        // when a list field is left.
        f.listIndex = lastLine;
        f.listText = f.listLines.at(lastLine);
        cmbP_LostFocus(b.ctx, slot);
        // The committed text is the register value 99, not the line number, as
        // compareWithRegisters expects for these slots.
        QCOMPARE(b.doc.text(slot), QStringLiteral("99"));
    }
    // Choosing run enable on every input raises no prompt.
    QVERIFY(b.prompter.prompts().isEmpty());
    b.prompter.answer(PromptAnswer::Yes); // Confirm Download
    b.prompter.answer(PromptAnswer::Ok);  // Prepare Drive
    b.prompter.answer(PromptAnswer::Ok);  // Download Status

    mnuDownload_Click(b.ctx);

    QCOMPARE(b.prompter.titles(),
             (QStringList{QStringLiteral("Confirm Download"), QStringLiteral("Prepare Drive"),
                          QStringLiteral("Download Status")}));
    // No "Validation " line means the verification found the drive holding what was written.
    QCOMPARE(b.listLines(QStringLiteral("Validation ")), QStringList{});
    for (const WireWrite& w : writesIn(b.sim.errorOutput())) {
        QVERIFY2(!w.refused, qPrintable(QString::number(w.address, 16)));
    }
    for (const int slot : std::as_const(inputs)) {
        // Each input's register holds 99 on the drive itself.
        QCOMPARE(b.readRegister(vqsim::SimDrive::parameterRegister(slot)), 99);
    }

    // clear forgets the download's prompts so the titles check covers only the upload. The
    // document is marked unsaved, so the upload asks about it first, and No goes on without
    // saving.
    b.prompter.clear();
    b.prompter.answer(PromptAnswer::No);  // Unsaved Drive Config Data Exists
    b.prompter.answer(PromptAnswer::Yes); // Verification Required
    b.prompter.answer(PromptAnswer::No);  // Upload Status
    mnuUpload_Click(b.ctx);
    QCOMPARE(b.prompter.titles(),
             (QStringList{QStringLiteral("Unsaved Drive Config Data Exists"),
                          QStringLiteral("Verification Required"), QStringLiteral("Upload Status")}));
    // The upload maps 99 back to the last line, so the editor shows the same choice again.
    for (const int slot : std::as_const(inputs)) {
        QCOMPARE(b.doc.text(slot), QStringLiteral("99"));
        QCOMPARE(b.doc.field(slot).listIndex, lastLine);
    }
    QVERIFY(b.shell.atRest());
}

// Each row gives the field edits, the parameter the verification reports, the answer to the
// discrepancy prompt, the texts expected afterwards, and the register expected to be refused.
void TstTransferPeers::driveThatChangesOrRefusesAValue_data() {
    QTest::addColumn<Texts>("edits");
    QTest::addColumn<QString>("differs");
    QTest::addColumn<bool>("update");
    QTest::addColumn<Texts>("after");
    QTest::addColumn<int>("refusedRegister"); // 0: none expected
    // The drive holds P3.17 at or below P0.01; the upload offered afterwards takes its value.
    QTest::newRow("held below another parameter")
        << Texts{{1, QStringLiteral("5")}, {317, QStringLiteral("8")}} << QStringLiteral("P3.17") << true
        << Texts{{1, QStringLiteral("5")}, {317, QStringLiteral("5")}} << 0;
    // Beyond the drive's limit: refused with an exception, the next parameter still written.
    QTest::newRow("refused with an exception")
        << Texts{{101, QStringLiteral("3000.1")}, {102, QStringLiteral("7.5")}} << QStringLiteral("P1.01")
        << false << Texts{{101, QStringLiteral("3000.1")}, {102, QStringLiteral("7.5")}} << 0x0102;
}

// The same six answers are queued for both rows. When the update answer is No, no upload follows
// and the last three are never used.
void TstTransferPeers::driveThatChangesOrRefusesAValue() {
    QFETCH(Texts, edits);
    QFETCH(QString, differs);
    QFETCH(bool, update);
    QFETCH(Texts, after);
    QFETCH(int, refusedRegister);
    SimBench b;
    // Both rows use the VQ2 simulator in verbose mode, so the refusal can be read from the trace.
    QVERIFY2(b.start(kVq2, {}, false, true), qPrintable(b.failure));
    b.identify();
    b.load(kVq2);
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        b.doc.setText(it.key(), it.value());
    }
    b.prompter.answer(PromptAnswer::Yes); // Confirm Download
    b.prompter.answer(PromptAnswer::Ok);  // Prepare Drive
    // This third answer replies to "Discrepencies Found". Yes accepts the drive's values through
    // the upload that follows.
    b.prompter.answer(update ? PromptAnswer::Yes : PromptAnswer::No);
    b.prompter.answer(PromptAnswer::No);  // Unsaved Drive Config Data Exists
    b.prompter.answer(PromptAnswer::Yes); // Verification Required
    b.prompter.answer(PromptAnswer::No);  // Upload Status

    mnuDownload_Click(b.ctx);

    const QStringList downloaded{QStringLiteral("Confirm Download"), QStringLiteral("Prepare Drive"),
                                 QStringLiteral("Discrepencies Found")};
    const QStringList uploaded{QStringLiteral("Unsaved Drive Config Data Exists"),
                               QStringLiteral("Verification Required"), QStringLiteral("Upload Status")};
    // The upload prompts appear only when the update was accepted.
    QCOMPARE(b.prompter.titles(), update ? downloaded + uploaded : downloaded);
    // Index 2 is the discrepancy prompt in both rows. It shows the exclamation icon and ends with
    // the question about updating the configuration.
    QCOMPARE(b.prompter.prompts()[2].icon, PromptIcon::Exclamation);
    QVERIFY(b.prompter.prompts()[2].text.endsWith(
        QStringLiteral("Would you like Velmont to update the parameters in your local configuration \rto "
                       "match the drive?")));
    // Exactly one validation line names the parameter that differs, and no completion line follows
    // it.
    QCOMPARE(b.listLines(QStringLiteral("Validation ")),
             QStringList{QStringLiteral("Validation indicates ") + differs +
                         QStringLiteral(" differs between configuration and drive.")});
    QCOMPARE(b.listLines(QStringLiteral("Download & Verification complete")).size(), 0);
    // In the first row the drive's 5 replaces the 8 in P3.17. In the second the edited texts stay,
    // because the update was declined.
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        QCOMPARE(b.doc.text(it.key()), it.value());
    }
    const QList<WireWrite> writes = writesIn(b.sim.errorOutput());
    for (const WireWrite& w : writes) {
        // Only the expected register is marked refused. With refusedRegister 0, every write must
        // have been accepted.
        QCOMPARE(w.refused, w.address == refusedRegister);
    }
    if (refusedRegister != 0) {
        // P1.02's register follows P1.01's, and the drive holds it as 75 for the edited "7.5".
        // This shows the transfer went on after the exception.
        QCOMPARE(b.readRegister(refusedRegister + 1), 75); // P1.02, written after the refusal
    }
    QVERIFY(b.mod1->PortOpen());
    QVERIFY(b.shell.atRest());
}

// Each phase runs twice, once behind a cable and once with the simulator's own terminal, and each
// phase has its own error-log pattern.
void TstTransferPeers::driveStopsAnswering_data() {
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("phase"); // the status text during which the drive goes
    QTest::addColumn<int>("from");      // ... once the bar reaches this
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("log"); // pattern of the last error log line after its time; %1 the status
    QTest::addColumn<bool>("cable");  // false: the simulator's own pseudo-terminal goes with it
    // The patterns are regular expressions, so the parentheses and full stop in the function names
    // are escaped. The %1 placeholder is filled with the status code.
    const QString upload = QStringLiteral("ModOCX Error, Communication, %1, ");
    const QString readOnly =
        QStringLiteral("Mod1 retuned , status code , %1,  in basFunctions_GetReadOnly\\(\\)\\.");
    const QString writing =
        QStringLiteral("Mod1 retuned , status code , %1,  in basCom_DownloadAll\\(\\)\\.");
    const QString verifying =
        QStringLiteral("Mod1 retuned , status code , %1,  in basFunctions_LogicCheck\\(\\)\\.");
    // from is the progress value at which the simulator is stopped. portOpen is true only for the
    // writing phase, which leaves the port open.
    for (const bool cable : {true, false}) {
        const QString how = cable ? QStringLiteral(", line silent") : QStringLiteral(", terminal gone");
        QTest::newRow(qPrintable(QStringLiteral("upload") + how))
            << true << QStringLiteral("Uploading Data From Drive") << 300 << false << upload << cable;
        QTest::newRow(qPrintable(QStringLiteral("download, reading the read-only values") + how))
            << false << QStringLiteral("Getting 'Read Only' Info From Drive") << 400 << false << readOnly
            << cable;
        QTest::newRow(qPrintable(QStringLiteral("download, writing") + how))
            << false << QStringLiteral("Downloading Configuration To Drive") << 300 << true << writing
            << cable;
        QTest::newRow(qPrintable(QStringLiteral("download, verifying") + how))
            << false << QStringLiteral("Verifying Download") << 500 << false << verifying << cable;
    }
}

// The drive goes silent in the middle (the simulator stops behind a line that stays): one
// communication message, what was read kept, the port closed or left as the operation leaves it.
void TstTransferPeers::driveStopsAnswering() {
    // The status codes allowed in the log depend on cable, so the regular expression is built
    // after the transfer has run.
    QFETCH(bool, upload);
    QFETCH(QString, phase);
    QFETCH(int, from);
    QFETCH(bool, portOpen);
    QFETCH(QString, log);
    QFETCH(bool, cable);
    SimBench b;
    // The presets give known values: P1.01 should be read before the drive stops, and P8.01 should
    // never be reached.
    QVERIFY2(b.start(kVq2,
                     {QStringLiteral("P1.01=12.5"), QStringLiteral("P8.01=2.5"), QStringLiteral("P6.31=4")},
                     cable),
             qPrintable(b.failure));
    b.identify();
    // The drive is polled once and must report STOP before any transfer starts.
    QCOMPARE(b.ctx.drive.RunStateText, QStringLiteral("STOP"));
    // Starts at -1 so the handler stops the simulator only once, at the first progress value in
    // the chosen phase at or above from.
    int stoppedAt = -1;
    // The connection lives on the status list, so it fires synchronously inside the transfer,
    // between its own requests.
    QObject::connect(&b.ctx.statusList, &StatusList::progressChanged, &b.ctx.statusList, [&](int progress) {
        if (stoppedAt < 0 && b.ctx.statusList.statusText() == phase && progress >= from) {
            stoppedAt = progress;
            b.sim.stop();
        }
    });
    // The upload needs only the Verification Required answer. The download needs Confirm and
    // Prepare and must have a loaded document. The Error prompt takes the prompter's default.
    if (upload) {
        b.prompter.answer(PromptAnswer::Yes);
        mnuUpload_Click(b.ctx);
    } else {
        b.load(kVq2);
        b.prompter.answer(PromptAnswer::Yes);
        b.prompter.answer(PromptAnswer::Ok);
        mnuDownload_Click(b.ctx);
    }
    // Proves that the drive really stopped within the chosen phase, not before it.
    QVERIFY(stoppedAt >= from);
    const QStringList before =
        upload ? QStringList{QStringLiteral("Verification Required")}
               : QStringList{QStringLiteral("Confirm Download"), QStringLiteral("Prepare Drive")};
    // Only one Error prompt appears after the questions the operation had already asked, whatever
    // phase it stopped in.
    QCOMPARE(b.prompter.titles(), before + QStringList{QStringLiteral("Error")});
    QCOMPARE(b.listLines(QStringLiteral("Operation aborted due to comm error ")).size(), 1);
    QCOMPARE(b.ctx.statusList.lines().last(),
             QStringLiteral("Operation aborted due to comm error 2026-01-02 03:04:05."));
    // The bar is hidden again, and the port is open or closed as this phase's row expects.
    QVERIFY(!b.ctx.statusList.barVisible());
    QCOMPARE(b.mod1->PortOpen(), portOpen);
    // A silent line gives the time-out; a terminal that went away may fail the read or the write.
    const QRegularExpression expectedLog(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(test::TransferContext::stamp() + QStringLiteral(" - ")) +
        log.arg(cable ? QStringLiteral("-1") : QStringLiteral("(-1|-3|-5)"))));
    QVERIFY2(expectedLog.match(b.folder.logLines().last()).hasMatch(),
             qPrintable(b.folder.logLines().last()));
    if (upload) {
        // On upload, P1.01 keeps the 12.5 read before the stop, P8.01 keeps its factory 1, and
        // ConfigPath stays a single space.
        QCOMPARE(b.doc.text(101), QStringLiteral("12.5")); // read before the drive went
        QCOMPARE(b.doc.text(801), QStringLiteral("1"));    // never read: the factory setting stays
        QCOMPARE(b.doc.ConfigPath, QStringLiteral(" "));
    }
    QVERIFY(b.shell.atRest());
}

// The upload against a slave nobody here wrote: pymodbus in RTU mode serving a VQ3 drive's
// register image, built from the catalogue's factory settings with some values changed.
void TstTransferPeers::uploadFromAnIndependentPeer() {
    // The peer is a separate pymodbus process, so the uploaded values do not depend on any code in
    // this project.
    SimBench b;
    const DriveType& type = kVq3;
    // The register image holds factory values. The series and model registers must already match
    // VQ3 before anything is changed.
    QMap<int, int> image = test::factoryImage(b.folder.cataloguePath(), type.series, type.model, type.rev);
    QCOMPARE(image.value(0x092A), 3); // P9.41, the series
    QCOMPARE(image.value(0x092B), 8); // P9.42, the model
    // Changed values in raw counts. For example, 155 at register 0x0002 must read as "15.5", and
    // -125 at 0x091B as "-12.5".
    const QMap<int, int> changed{{0x0001, 400}, {0x0002, 155}, {0x0102, 125}, {0x0306, 99},
                                 {0x0620, 4},   {0x0802, 25},  {0x091B, -125}};
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        image.insert(it.key(), it.value());
    }
    const QString imagePath = b.folder.path(QStringLiteral("image.txt"));
    // 104 is written as the firmware revision, which the poll must read back as DriveRev "104".
    QVERIFY(test::writeImage(image, 104, imagePath)); // ST00.16: the firmware revision

    test::ModbusPeer peer;
    QString reason;
    // RTU mode with unit 1, serving the image file that was just written.
    QVERIFY2(peer.start(QStringLiteral("rtu"), 1, &reason, {QStringLiteral("--image"), imagePath}),
             qPrintable(reason));
    // PLC mode 0 and a 1000 ms time-out are used for this peer, unlike the simulator's 1 and 300.
    QVERIFY2(b.connect(peer.masterDevice(), 0, 1000), qPrintable(b.failure));
    b.identify();
    // The poll reports series and model without a leading zero, here "3" and "8", unlike the
    // zero-padded codes in DriveType.
    QCOMPARE(b.ctx.drive.DriveSeries, QStringLiteral("3"));
    QCOMPARE(b.ctx.drive.DriveModel, QStringLiteral("8"));
    QCOMPARE(b.ctx.drive.DriveRev, QStringLiteral("104"));
    // Yes answers Verification Required. No answers Upload Status, so nothing is saved.
    b.prompter.answer(PromptAnswer::Yes);
    b.prompter.answer(PromptAnswer::No);

    mnuUpload_Click(b.ctx);

    QCOMPARE(b.prompter.titles(),
             (QStringList{QStringLiteral("Verification Required"), QStringLiteral("Upload Status")}));
    // Addresses the image lacks give INT_MIN, which fails compareWithRegisters and names the slot.
    b.compareWithRegisters(type, [&image](int address) { return image.value(address, INT_MIN); });
    if (QTest::currentTestFailed()) {
        return;
    }
    // Spot checks that the changed registers show up as the expected field texts.
    QCOMPARE(b.doc.text(0), QStringLiteral("400"));
    QCOMPARE(b.doc.text(1), QStringLiteral("15.5"));
    QCOMPARE(b.doc.text(101), QStringLiteral("12.5"));
    QCOMPARE(b.doc.text(305), QStringLiteral("99"));
    QCOMPARE(b.doc.text(631), QStringLiteral("04"));
    QCOMPARE(b.doc.text(801), QStringLiteral("2.5"));
    QCOMPARE(b.doc.text(926), QStringLiteral("-12.5"));
    QCOMPARE(b.doc.text(939), QStringLiteral("1.04"));
    QCOMPARE(b.ctx.statusList.lines().last(),
             QStringLiteral("Upload of Drive Model  ") + type.modelName +
                 QStringLiteral(", Rev. 1.04 completed 2026-01-02 03:04:05."));
    QVERIFY(b.shell.atRest());
    // The peer is stopped only on the path where every check passed. An earlier return skips this
    // call.
    peer.stop();
}

// Runs without a widget application, since these tests drive the transfers through the context and
// not through windows.
QTEST_GUILESS_MAIN(TstTransferPeers)
#include "tst_transfer_peers.moc"
