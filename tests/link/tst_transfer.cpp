// Upload, download and their checks against a scripted serial line: register values, the
// refusals that must leave the drive untouched, the exact requests on the wire, and every end of
// the read-only refresh and the verification.
#include "app/Failure.h"
#include "document/Loader.h"
#include "link/DriveRoute.h"
#include "link/ModbusFrame.h"
#include "link/ScriptedLink.h"
#include "link/TransferFixture.h"
#include "link/TransferSupport.h"
#include "link/UploadDownload.h"
#include "rules/LogicCheck.h"
#include "support/TestCatalogue.h"

#include <QTest>
#include <functional>

using namespace velmont;
using link::ModbusControl;
using test::ScriptedLink;

using Answers = QList<ScriptedLink::Answer>;
using Setup = std::function<void(struct Fixture&)>;
using Texts = QMap<int, QString>;
// Registers the answer list and the setup callable as metatypes so QTest data columns can carry
// them.
Q_DECLARE_METATYPE(Answers)
Q_DECLARE_METATYPE(Setup)

namespace {

// Series, model and revision of the three drive types in the test catalogue. A drive reporting 2
// and 5 is taken as model A, since identities are compared as numbers.
const QString kSeriesA = QStringLiteral("02"), kModelA = QStringLiteral("05"), kRevA = QStringLiteral("110");
const QString kSeriesB = QStringLiteral("03"), kModelB = QStringLiteral("11"), kRevB = QStringLiteral("104");
const QString kSeriesC = QStringLiteral("01"), kModelC = QStringLiteral("02"), kRevC = QStringLiteral("109");

// Two small models. A: P0.01 (0.1 A), the list P0.05, P1.01 (0.1 s) and the read-only P9.39
// (0.01). B: P0.01, the read-only fault record P6.31 (a list) and a read-only P9.39 in whole
// numbers. C: only a read-only digital input P3.05, whose last line is the value 99.
void writeCatalogue(const QString& path) {
    // Writes a fresh catalogue into the fixture's folder. Slots are group*100 + number, so 101 is
    // P1.01 and 939 is P9.39. In each parameter record the last two booleans mark read-only and
    // list parameters.
    test::TestCatalogue c(path);
    c.addModel(kSeriesA, kModelA, QStringLiteral("VQ2 test"), kRevA, QStringLiteral("2014-11-24"));
    c.addModel(kSeriesB, kModelB, QStringLiteral("VQ3 test"), kRevB, QStringLiteral("2016-11-07"));
    c.addParameter({kSeriesA, kModelA, kRevA, 1, 0.1, 99.9, 4.2, 0.1, false, false, false, QVariant(),
                    QStringLiteral("Motor Rated Current")});
    c.addParameter({kSeriesA, kModelA, kRevA, 5, 0, 2, 1, 1, false, false, true, QVariant(), QVariant()});
    // List choices are numbered from 0, and each text begins with its two-digit code, e.g. "01:
    // Mode 1".
    for (int k = 0; k < 3; ++k) {
        c.addChoice(kSeriesA, kModelA, kRevA, 5, k, QStringLiteral("0%1: Mode %1").arg(k));
    }
    c.addParameter(
        {kSeriesA, kModelA, kRevA, 101, 0.1, 3000, 10, 0.1, false, false, false, QVariant(), QVariant()});
    c.addParameter(
        {kSeriesA, kModelA, kRevA, 939, 0, 9.99, 1.1, 0.01, false, true, false, QVariant(), QVariant()});

    c.addParameter(
        {kSeriesB, kModelB, kRevB, 1, 0.1, 99.9, 4.2, 0.1, false, false, false, QVariant(), QVariant()});
    c.addParameter({kSeriesB, kModelB, kRevB, 631, 0, 3, 0, 1, false, true, true, QVariant(), QVariant()});
    for (int k = 0; k < 4; ++k) {
        c.addChoice(kSeriesB, kModelB, kRevB, 631, k, QStringLiteral("0%1: Fault %1").arg(k));
    }
    c.addParameter(
        {kSeriesB, kModelB, kRevB, 939, 0, 999, 104, 1, false, true, false, QVariant(), QVariant()});

    c.addModel(kSeriesC, kModelC, QStringLiteral("VQ1 test"), kRevC, QStringLiteral("2013-10-21"));
    c.addParameter({kSeriesC, kModelC, kRevC, 305, 0, 99, 0, 1, false, true, true, QVariant(), QVariant()});
    // The fourth line of P3.05's list carries code 99, so its line index 3 and its value differ;
    // the input-list tests rely on this.
    const QStringList inputs{QStringLiteral("00: No function"), QStringLiteral("01: External fault"),
                             QStringLiteral("02: External reset"), QStringLiteral("99: Run enable")};
    for (int k = 0; k < inputs.size(); ++k) {
        c.addChoice(kSeriesC, kModelC, kRevC, 305, k, inputs[k]);
    }
}

// A big-endian 16-bit word as Modbus sends it; only the low 16 bits are kept, so -5 becomes ff fb.
QByteArray word(int value) {
    QByteArray bytes;
    bytes.append(static_cast<char>((value >> 8) & 0xFF));
    bytes.append(static_cast<char>(value & 0xFF));
    return bytes;
}

// Wraps a response body, which starts with unit address 1, in an RTU frame as a one-part scripted
// answer.
ScriptedLink::Answer framed(const QByteArray& body) {
    return {{1, modbus::frameRtu(body)}};
}
ScriptedLink::Answer readOf(int value) {
    // Reply to a one-register read: function 3, byte count 2, then the value.
    return framed(QByteArray::fromHex("010302") + word(value));
}
ScriptedLink::Answer writeEcho(int registerNumber) {
    // Reply to a one-register function 16 write, which echoes the starting address (register minus
    // one) and the count 1.
    return framed(QByteArray::fromHex("0110") + word(registerNumber - 1) + word(1));
}
// Exception reply: the function with its top bit set, then the code. Function 0x10 with code 3
// gives 90 03.
ScriptedLink::Answer refusal(int function, int code) {
    QByteArray body = QByteArray::fromHex("01");
    body.append(static_cast<char>(function | 0x80));
    body.append(static_cast<char>(code));
    return framed(body);
}
ScriptedLink::Answer damaged(int registerNumber) {
    // A write echo whose final byte, part of the RTU CRC, is XORed with 0x5A so the frame fails
    // its check.
    QByteArray bytes = modbus::frameRtu(QByteArray::fromHex("0110") + word(registerNumber - 1) + word(1));
    bytes[bytes.size() - 1] = static_cast<char>(bytes.at(bytes.size() - 1) ^ 0x5A);
    return {{1, bytes}};
}
// An answer with nothing in it: the request goes unanswered and the control times out.
const ScriptedLink::Answer kSilence{};

// The requests of a download of model A in the order they go out: the read-only P9.39, the three
// writable parameters with function 16 and one register, then all four read back.
QString readRequest(int registerNumber) {
    // Expected body of a one-register read, as the space-separated hex that requests() produces.
    return QString::fromLatin1((QByteArray::fromHex("0103") + word(registerNumber - 1) + word(1)).toHex(' '));
}
// writeRequest(0x0002, 42) gives 01 10 00 01 00 01 02 00 2a: address, count 1, byte count 2, then
// the value.
QString writeRequest(int registerNumber, int value) {
    return QString::fromLatin1((QByteArray::fromHex("0110") + word(registerNumber - 1) + word(1) +
                                QByteArray::fromHex("02") + word(value))
                                   .toHex(' '));
}

// Comes before TransferContext among Fixture's bases. line is therefore initialised before
// control() runs for that base, and the pointer it stores is not overwritten afterwards.
struct LineHolder {
    ScriptedLink* line = nullptr;
    std::unique_ptr<ModbusControl> control() {
        auto owned = std::make_unique<ScriptedLink>();
        line = owned.get();
        auto mod1 = std::make_unique<ModbusControl>(std::move(owned), link::PortMap{});
        // 150 ms keeps the silent-drive rows short.
        mod1->setMsgTimeOut(150);
        return mod1;
    }
};

} // namespace

// Every test builds its own Fixture, so scripted answers, queued prompt answers and the log belong
// to one row only.
struct Fixture : LineHolder, test::TransferContext {
    Fixture() : TransferContext(control()) {
        // The catalogue is written before anything loads from it; the port stays closed until
        // connectDrive or a test opens it.
        writeCatalogue(folder.cataloguePath());
        // Whether the user was kept out and the poll stopped while each transaction ran.
        QObject::connect(mod1.get(), &ModbusControl::Done, mod1.get(),
                         [this](int) { guarded.append(!shell.enabled && !shell.pollTimer); });
    }
    // One entry per finished transaction, in the order they finished.
    QList<bool> guarded;
    // Also false when nothing was sent, so a test cannot pass it without traffic.
    bool allGuarded() const { return !guarded.isEmpty() && !guarded.contains(false); }

    void load(const QString& s, const QString& m, const QString& r) {
        // Loads the model's parameters and marks the configuration as a full one (mode 1) and
        // unchanged. The status list is cleared so later checks see only the operation's own
        // lines.
        getParamData(ctx, QStringLiteral("qryTabParams"), s, m, r);
        doc.ConfigMode = QStringLiteral("1");
        doc.ConfigChanged = false;
        ctx.statusList.clear();
    }
    // The port open and the drive as the poll reports it.
    void connectDrive(const QString& s, const QString& m, const QString& r,
                      const QString& run = QStringLiteral("STOP")) {
        // Opens the port and sets the identity and run text the poll would have set, keeping the
        // jog and direction texts already held.
        mod1->setPortOpen(true);
        ctx.telemetry.setIdentity(s, m, r);
        ctx.telemetry.setStatusTexts(run, ctx.drive.JogText, ctx.drive.DirectionText);
    }
    QStringList requests() const {
        QStringList sent;
        for (const QByteArray& bytes : line->written) {
            // Unframes each written RTU frame and keeps only its body, so comparisons leave out
            // address framing and CRC.
            sent.append(QString::fromLatin1(modbus::unframe(modbus::Mode::Rtu, bytes).body.toHex(' ')));
        }
        return sent;
    }
    QStringList logLines() const { return folder.logLines(); }
    bool direct = false; // call the writer without the menu command's checks
};

class TstTransfer : public QObject {
    Q_OBJECT
private slots:
    void aReadWaitsForTheTransactionOnTheLine();
    void downloadRegisterValues_data();
    void downloadRegisterValues();
    void everyRegisterValueSurvivesTheRoundTrip();
    void uploadedTexts_data();
    void uploadedTexts();
    void downloadStopsBeforeTheDrive_data();
    void downloadStopsBeforeTheDrive();
    void uploadStopsBeforeTheDrive_data();
    void uploadStopsBeforeTheDrive();
    void downloadEnds_data();
    void downloadEnds();
    void uploadEnds_data();
    void uploadEnds();
    void aReportedRefreshFailureStillKeepsTheUserOut();
    void readOnlyRefresh_data();
    void readOnlyRefresh();
    void readOnlyInputList_data();
    void readOnlyInputList();
    void theLastPositionOfAnInputListIsNoValue();
    void verification_data();
    void verification();
};

// A read asked for while another transaction is still on the line (a poll read, a tool's write)
// waits for it and then reads its own register; it never hands back the other one's data.
void TstTransfer::aReadWaitsForTheTransactionOnTheLine() {
    // A connected drive, though this test drives the route and UploadWhile directly.
    Fixture f;
    f.connectDrive(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"));
    // The answer to the route's own two-register read. Its delay keeps that transaction open when
    // UploadWhile is called.
    ScriptedLink::Answer identity = framed(QByteArray::fromHex("010304") + word(2) + word(5));
    identity.first().delayMs = 40; // still on the line when the read is asked for
    f.line->answers << identity << readOf(123);
    f.ctx.link->route().startRead(0x092A, 2);
    QVERIFY(f.ctx.link->route().busy());
    // UploadWhile must return 123, the second answer, not a value from the pending read; the
    // requests show its read went out after the first.
    QCOMPARE(f.ctx.link->UploadWhile(0x0103, 1), 123);
    QCOMPARE(f.requests(), (QStringList{QStringLiteral("01 03 09 29 00 02"), readRequest(0x0103)}));
}

void TstTransfer::downloadRegisterValues_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("resolution");
    QTest::addColumn<int>("expected"); // kRefused when nothing may be written
    // A sentinel outside every 16-bit value. The test method compares the literal 99999 because
    // this constant exists only here.
    constexpr int kRefused = 99999;
    // Each row names the text, the register's resolution and the register value that text /
    // resolution must round to.
    const auto row = [](const char* name, const char* text, float resolution, int expected) {
        QTest::newRow(name) << QString::fromLatin1(text) << resolution << expected;
    };
    row("on the grid", "12.5", 0.1F, 125);
    // 60.05 / 0.1 is 600.5, a half, rounded to the even 600. The rows below do the same: 7.5 goes
    // up to 8 and 6.5 down to 6.
    row("60.05 at 0.1: the half goes to the even 600", "60.05", 0.1F, 600);
    row("0.25 at 0.1: the half goes to the even 2", "0.25", 0.1F, 2);
    // Read as decimal text, 0.35 / 0.1 is exactly 3.5 and goes to the even 4; a binary double
    // would land just under the half.
    row("0.35 at 0.1: a half as written, not 0.3499...", "0.35", 0.1F, 4);
    row("12.34 at 0.1 is rounded", "12.34", 0.1F, 123);
    row("7.5 whole numbers", "7.5", 1.0F, 8);
    row("6.5 whole numbers", "6.5", 1.0F, 6);
    row("negative half", "-2.5", 1.0F, -2);
    row("hundredths", "1.05", 0.01F, 105);
    row("thousandths", "-32.768", 0.001F, -32768);
    row("list code", "03", 1.0F, 3);
    row("blanks around", " 12.5 ", 0.1F, 125);
    row("exponent", "1e2", 1.0F, 100);
    // 32767 and -32768 are the limits of a signed 16-bit register; one resolution step beyond
    // either is refused.
    row("largest register", "3276.7", 0.1F, 32767);
    row("smallest register", "-3276.8", 0.1F, -32768);
    row("one step beyond the largest", "3276.8", 0.1F, kRefused);
    row("one step below the smallest", "-3276.9", 0.1F, kRefused);
    row("32768 whole", "32768", 1.0F, kRefused);
    // 32767.5 rounds to the even 32768, which no longer fits.
    row("a half that rounds beyond", "32767.5", 1.0F, kRefused);
    row("huge exponent", "1e400", 1.0F, kRefused);
    row("letters", "fast", 1.0F, kRefused);
    row("empty", "", 1.0F, kRefused);
    row("a blank", " ", 1.0F, kRefused);
    // Only a dot is a decimal point, and any trailing text makes the whole value unreadable.
    row("decimal comma", "12,5", 0.1F, kRefused);
    row("number with a unit", "12.5 Hz", 0.1F, kRefused);
}

void TstTransfer::downloadRegisterValues() {
    QFETCH(QString, text);
    QFETCH(float, resolution);
    QFETCH(int, expected);
    // An empty optional means nothing may be written for that text.
    const std::optional<int> value = downloadRegisterValue(text, resolution);
    if (expected == 99999) {
        // On failure the message shows the value that was wrongly produced.
        QVERIFY2(!value, qPrintable(QString::number(value.value_or(0))));
    } else {
        QVERIFY(value.has_value());
        QCOMPARE(*value, expected);
    }
}

// What an upload shows for a register is what a download of that text writes back, for every
// 16-bit value and every resolution of the catalogue.
void TstTransfer::everyRegisterValueSurvivesTheRoundTrip() {
    // All 65536 values at each of four resolutions; QFAIL stops at the first value whose text
    // writes back a different register.
    for (const float resolution : {1.0F, 0.1F, 0.01F, 0.001F}) {
        for (int raw = -32768; raw <= 32767; ++raw) {
            // For example raw 125 at 0.1 shows 12.5, which must download as 125 again.
            const QString text = registerText(raw, resolution);
            const std::optional<int> back = downloadRegisterValue(text, resolution);
            if (!back || *back != raw) {
                QFAIL(qPrintable(QStringLiteral("%1 at %2 shows \"%3\", which writes %4")
                                     .arg(raw)
                                     .arg(static_cast<double>(resolution))
                                     .arg(text)
                                     .arg(back ? QString::number(*back) : QStringLiteral("nothing"))));
            }
        }
    }
}

// Rows give the slot, the raw register, the resolution and the text an upload shows for it.
void TstTransfer::uploadedTexts_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("raw");
    QTest::addColumn<float>("resolution");
    QTest::addColumn<QString>("expected");
    QTest::newRow("shortest tenths") << 101 << 125 << 0.1F << QStringLiteral("12.5");
    // Shortest form: a whole result loses its decimals and no binary noise is printed, so 3 at 0.1
    // shows as 0.3.
    QTest::newRow("whole value at 0.1") << 101 << 100 << 0.1F << QStringLiteral("10");
    QTest::newRow("3 at 0.1 without binary noise") << 1 << 3 << 0.1F << QStringLiteral("0.3");
    QTest::newRow("negative hundredths") << 404 << -5 << 0.01F << QStringLiteral("-0.05");
    QTest::newRow("largest tenths") << 404 << 32767 << 0.1F << QStringLiteral("3276.7");
    QTest::newRow("zero") << 404 << 0 << 0.01F << QStringLiteral("0");
    // Slot 939 always shows two decimals, keeping a trailing zero even at resolution 1, while slot
    // 938 at the same value shows 5.
    QTest::newRow("P9.39 two decimals") << 939 << 104 << 0.01F << QStringLiteral("1.04");
    QTest::newRow("P9.39 trailing zero kept") << 939 << 110 << 0.01F << QStringLiteral("1.10");
    QTest::newRow("P9.39 whole numbers") << 939 << 5 << 1.0F << QStringLiteral("5.00");
    QTest::newRow("other slots whole") << 938 << 5 << 1.0F << QStringLiteral("5");
}

void TstTransfer::uploadedTexts() {
    QFETCH(int, slot);
    QFETCH(int, raw);
    QFETCH(float, resolution);
    QFETCH(QString, expected);
    QCOMPARE(uploadedText(slot, raw, resolution), expected);
}

// Each refusal ends before a single byte goes to the drive and leaves the frame usable.
void TstTransfer::downloadStopsBeforeTheDrive_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("textHas"); // in the last prompt
    // Whether the showAutoDetect hook must run.
    QTest::addColumn<bool>("autoDetect");
    // A loaded model A with a matching drive that reports STOP; each row then spoils one
    // condition.
    const auto ready = [](Fixture& f) {
        f.load(kSeriesA, kModelA, kRevA);
        f.connectDrive(QStringLiteral("2"), QStringLiteral("5"), kRevA);
    };
    // The user agrees to connect, so the auto-detect hook runs instead of a download.
    QTest::newRow("not connected, connect now") << Setup([](Fixture& f) {
        f.load(kSeriesA, kModelA, kRevA);
        f.prompter.answer(PromptAnswer::Yes);
    }) << QStringList{QStringLiteral("No Connection Present")}
                                                << QStringList{QStringLiteral("connected to a drive")}
                                                << true;
    QTest::newRow("not connected, later") << Setup([](Fixture& f) {
        f.load(kSeriesA, kModelA, kRevA);
        f.prompter.answer(PromptAnswer::No);
    }) << QStringList{QStringLiteral("No Connection Present")}
                                          << QStringList{} << false;
    // Modes 0 and 2 are both refused as a missing configuration.
    QTest::newRow("no configuration") << Setup([ready](Fixture& f) {
        ready(f);
        f.doc.ConfigMode = QStringLiteral("0");
    }) << QStringList{QStringLiteral("Missing Configuration")}
                                      << QStringList{} << false;
    QTest::newRow("quick start configuration") << Setup([ready](Fixture& f) {
        ready(f);
        f.doc.ConfigMode = QStringLiteral("2");
    }) << QStringList{QStringLiteral("Missing Configuration")}
                                               << QStringList{} << false;
    QTest::newRow("other revision") << Setup([ready](Fixture& f) {
        ready(f);
        f.ctx.telemetry.setRevision(QStringLiteral("109"));
    }) << QStringList{QStringLiteral("Drive Mismatch")}
                                    << QStringList{QStringLiteral("firmware version")} << false;
    QTest::newRow("other model") << Setup([ready](Fixture& f) {
        ready(f);
        f.ctx.telemetry.setSeriesAndModel(f.ctx.drive.DriveSeries, QStringLiteral("6"));
    }) << QStringList{QStringLiteral("Drive Mismatch")}
                                 << QStringList{} << false;
    // A series the poll lost counts as a mismatch, not as no connection.
    QTest::newRow("identity lost by the poll") << Setup([ready](Fixture& f) {
        ready(f);
        f.ctx.telemetry.setSeriesAndModel(QStringLiteral("Not Connected"), f.ctx.drive.DriveModel);
    }) << QStringList{QStringLiteral("Drive Mismatch")}
                                               << QStringList{} << false;
    // Any run text other than STOP refuses, an empty one included.
    for (const char* state : {"RUN", "Standby", "Run To Stop Transition", ""}) {
        QTest::newRow(qPrintable(QStringLiteral("drive state \"%1\"").arg(QLatin1String(state))))
            << Setup([ready, state](Fixture& f) {
                   ready(f);
                   f.ctx.telemetry.setStatusTexts(QString::fromLatin1(state), f.ctx.drive.JogText,
                                                  f.ctx.drive.DirectionText);
               })
            << QStringList{QStringLiteral("Drive Is Running!")} << QStringList{QStringLiteral("stopped")}
            << false;
    }
    // The identity is compared as numbers: the download gets as far as the confirmation.
    QTest::newRow("revision written as 110.0, declined") << Setup([ready](Fixture& f) {
        ready(f);
        f.ctx.telemetry.setRevision(QStringLiteral("110.0"));
        f.prompter.answer(PromptAnswer::No);
    }) << QStringList{QStringLiteral("Confirm Download")} << QStringList{QStringLiteral("overwritten")}
                                                         << false;
    // 3276.8 at 0.1 is 32768, one past the largest register, so the menu refuses before the drive
    // is asked anything.
    QTest::newRow("value beyond a register") << Setup([ready](Fixture& f) {
        ready(f);
        f.doc.setText(101, QStringLiteral("3276.8"));
    }) << QStringList{QStringLiteral("Value Out Of Range")}
                                             << QStringList{QStringLiteral("P1.01 = 3276.8 would be 32768"),
                                                            QStringLiteral("Nothing has been written")}
                                             << false;
    // Both out-of-range values appear in one prompt: -4000 at 0.1 is -40000, and 1e9 cannot fit
    // either.
    QTest::newRow("two values beyond, both named")
        << Setup([ready](Fixture& f) {
               ready(f);
               f.doc.setText(1, QStringLiteral("-4000"));
               f.doc.setText(101, QStringLiteral("1e9"));
           })
        << QStringList{QStringLiteral("Value Out Of Range")}
        << QStringList{QStringLiteral("P0.01 = -4000 would be -40000"), QStringLiteral("P1.01 = 1e9")}
        << false;
    QTest::newRow("not a number") << Setup([ready](Fixture& f) {
        ready(f);
        f.doc.setText(101, QStringLiteral("fast"));
    }) << QStringList{QStringLiteral("Value Out Of Range")}
                                  << QStringList{QStringLiteral(
                                         "P1.01 holds \"fast\", which is not a number.")}
                                  << false;
    // The writer itself refuses too, whoever calls it.
    QTest::newRow("DownloadAll called directly") << Setup([ready](Fixture& f) {
        ready(f);
        f.doc.setText(1, QStringLiteral("4000"));
        f.direct = true;
    }) << QStringList{QStringLiteral("Value Out Of Range")}
                                                 << QStringList{QStringLiteral("P0.01 = 4000 would be 40000")}
                                                 << false;
}

void TstTransfer::downloadStopsBeforeTheDrive() {
    QFETCH(Setup, setup);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, textHas);
    QFETCH(bool, autoDetect);
    Fixture f;
    bool autoDetectShown = false;
    // The hook records whether the auto-detect window would have opened.
    TransferHooks hooks;
    hooks.showAutoDetect = [&autoDetectShown] {
        autoDetectShown = true;
    };
    f.shell.pollTimer = false; // whatever stopped it, a refusal leaves polling on where the Part says so
    setup(f);
    // Kept to show that a refusal never writes into the configuration.
    const QString before = f.doc.text(101);
    if (f.direct) {
        DownloadAll(f.ctx, QStringLiteral("qryTabParams"), kSeriesA, kModelA, kRevA, hooks);
    } else {
        mnuDownload_Click(f.ctx, hooks);
    }
    // These checks hold for every row: prompt titles in order, the last prompt's text, hook use,
    // an untouched line, and an enabled frame with no busy pointer and no status line.
    QCOMPARE(f.doc.text(101), before);
    QCOMPARE(f.prompter.titles(), titles);
    for (const QString& part : textHas) {
        QVERIFY2(f.prompter.prompts().last().text.contains(part),
                 qPrintable(f.prompter.prompts().last().text));
    }
    QCOMPARE(autoDetectShown, autoDetect);
    // On failure the message lists the requests that were sent.
    QVERIFY2(f.line->written.isEmpty(), qPrintable(f.requests().join(QLatin1Char('|'))));
    QVERIFY(f.shell.enabled);
    QCOMPARE(f.shell.busyPointers, 0);
    QVERIFY(f.ctx.statusList.lines().isEmpty());
}

// Rows give the setup, the prompt titles, whether any hook ran, and the error log lines after
// their time stamp.
void TstTransfer::uploadStopsBeforeTheDrive_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("hookRan");
    QTest::addColumn<QStringList>("log");
    // Queued answers are used in prompt order: No to the unsaved-changes prompt, then Yes to
    // connecting, which opens auto-detect.
    QTest::newRow("unsaved changes, not connected")
        << Setup([](Fixture& f) {
               f.load(kSeriesA, kModelA, kRevA);
               f.doc.setText(101, QStringLiteral("20"));
               f.prompter.answer(PromptAnswer::No);
               f.prompter.answer(PromptAnswer::Yes);
           })
        << QStringList{QStringLiteral("Unsaved Drive Config Data Exists"),
                       QStringLiteral("No Connection Present")}
        << true << QStringList{};
    QTest::newRow("declined") << Setup([](Fixture& f) {
        f.load(kSeriesA, kModelA, kRevA);
        f.connectDrive(QStringLiteral("2"), QStringLiteral("5"), kRevA);
        f.prompter.answer(PromptAnswer::No);
    }) << QStringList{QStringLiteral("Verification Required")}
                              << false << QStringList{};
    // Revision 107 is not in the test catalogue. After the user agrees to verification, the upload
    // is refused as unsupported and one log line is written.
    QTest::newRow("drive type not in the catalogue")
        << Setup([](Fixture& f) {
               f.load(kSeriesA, kModelA, kRevA);
               f.connectDrive(QStringLiteral("2"), QStringLiteral("5"), QStringLiteral("107"));
               f.prompter.answer(PromptAnswer::Yes);
               f.prompter.answer(PromptAnswer::Yes);
           })
        << QStringList{QStringLiteral("Verification Required"), QStringLiteral("Drive not supported")} << true
        << QStringList{QStringLiteral(" - Connected Drive Not Supported, Communication, 107, ")};
}

// Refusals leave the open configuration exactly as it was and the drive unasked.
void TstTransfer::uploadStopsBeforeTheDrive() {
    QFETCH(Setup, setup);
    QFETCH(QStringList, titles);
    QFETCH(bool, hookRan);
    QFETCH(QStringList, log);
    Fixture f;
    setup(f);
    // Polling is marked stopped after setup, so the atRest check below needs the upload to have
    // put it back.
    f.shell.pollTimer = false;
    // Text, series and mode are captured before the upload to show that a refusal touches none of
    // them.
    const QString text = f.doc.text(101);
    const QString series = f.doc.CurrentSeries;
    const QString mode = f.doc.ConfigMode;
    bool ran = false;
    TransferHooks hooks;
    hooks.showAutoDetect = [&ran] {
        ran = true;
    };
    hooks.showConfigInfo = [&ran] {
        ran = true;
    };
    mnuUpload_Click(f.ctx, hooks);
    QCOMPARE(f.prompter.titles(), titles);
    QCOMPARE(ran, hookRan);
    QCOMPARE(f.doc.text(101), text);
    QCOMPARE(f.doc.CurrentSeries, series);
    QCOMPARE(f.doc.ConfigMode, mode);
    QVERIFY(f.line->written.isEmpty());
    QCOMPARE(f.logLines().size(), log.size());
    for (qsizetype i = 0; i < log.size(); ++i) {
        // Each log line is the fixed stamp followed by the expected text.
        QCOMPARE(f.logLines()[i], Fixture::stamp() + log[i]);
    }
    // Only rows that end with an open port check that the shell came back to rest.
    if (f.mod1->PortOpen()) {
        QVERIFY(f.shell.atRest()); // the declined and refused uploads put polling back on
    }
}

void TstTransfer::downloadEnds_data() {
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("requests");
    QTest::addColumn<QStringList>("lines"); // status list lines, without their time
    // Whether the port is still open at the end.
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("log"); // the error log's last line, without its time; empty for none

    // P9.39 is 9*256 + 39 + 1 = 0x0928; it is read-only, so the download only reads it.
    const QString p939 = readRequest(0x0928);
    // Writable parameters in request order: P0.01 at 4.2 / 0.1 = 42, P0.05 with list code 1, and
    // P1.01 at 12.5 / 0.1 = 125.
    const QStringList writes{writeRequest(0x0002, 42), writeRequest(0x0006, 1), writeRequest(0x0102, 125)};
    const QStringList reads{readRequest(0x0002), readRequest(0x0006), readRequest(0x0102), p939};
    const Answers written{writeEcho(0x0002), writeEcho(0x0006), writeEcho(0x0102)};
    // Read-back answers in request order, with P9.39 last at 110 for its 1.10.
    const Answers readBack{readOf(42), readOf(1), readOf(125), readOf(110)};
    const QString started = QStringLiteral("Download started");
    const QString verifying = QStringLiteral("Verification started");
    const QString aborted = QStringLiteral("Operation aborted due to comm error");
    // The prompts seen before any request: the confirmation, then the instruction to prepare the
    // drive.
    const QStringList confirmed{QStringLiteral("Confirm Download"), QStringLiteral("Prepare Drive")};

    QTest::newRow("verified") << (Answers{readOf(110)} + written + readBack)
                              << (confirmed + QStringList{QStringLiteral("Download Status")})
                              << (QStringList{p939} + writes + reads)
                              << QStringList{started, verifying,
                                             QStringLiteral("Download & Verification complete")}
                              << true << QString();
    // The corrupted echo to P0.05 does not stop the download, and the read-back still finds the
    // written values.
    QTest::newRow("a damaged answer to a write is passed over")
        << (Answers{readOf(110), writeEcho(0x0002), damaged(0x0006), writeEcho(0x0102)} + readBack)
        << (confirmed + QStringList{QStringLiteral("Download Status")})
        << (QStringList{p939} + writes + reads)
        << QStringList{started, verifying, QStringLiteral("Download & Verification complete")} << true
        << QString();
    // The exception on P0.05's write leaves the drive's 2. The writes after it still go out, and
    // the read-back reports only P0.05 as different.
    QTest::newRow("drive refuses one value, the rest still goes")
        << (Answers{readOf(110), writeEcho(0x0002), refusal(0x10, 3), writeEcho(0x0102), readOf(42),
                    readOf(2), readOf(125), readOf(110)})
        << (confirmed + QStringList{QStringLiteral("Discrepencies Found")})
        << (QStringList{p939} + writes + reads)
        << QStringList{started, verifying,
                       QStringLiteral("Validation indicates P0.05 differs between configuration and drive.")}
        << true << QString();
    // A silent first read ends the operation before any write, and the log names the read-only
    // step.
    QTest::newRow("silence while reading the read-only values")
        << Answers{kSilence} << (confirmed + QStringList{QStringLiteral("Error")}) << QStringList{p939}
        << QStringList{started, aborted} << false
        << QStringLiteral("Mod1 retuned , status code , -1,  in basFunctions_GetReadOnly().");
    // Silence after the second write leaves P1.01 unsent, yet the port stays open.
    QTest::newRow("silence during the writes")
        << Answers{readOf(110), writeEcho(0x0002), kSilence}
        << (confirmed + QStringList{QStringLiteral("Error")}) << QStringList{p939, writes[0], writes[1]}
        << QStringList{started, aborted} << true
        << QStringLiteral("Mod1 retuned , status code , -1,  in basCom_DownloadAll().");
    // Only two verification reads go out; the second goes unanswered.
    QTest::newRow("silence during the verification")
        << (Answers{readOf(110)} + written + Answers{readOf(42), kSilence})
        << (confirmed + QStringList{QStringLiteral("Error")})
        << (QStringList{p939} + writes + reads.mid(0, 2)) << QStringList{started, verifying, aborted} << false
        << QStringLiteral("Mod1 retuned , status code , -1,  in basFunctions_LogicCheck().");
}

// A download of model A, request by request, and each of its ends.
void TstTransfer::downloadEnds() {
    QFETCH(Answers, answers);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, lines);
    QFETCH(bool, portOpen);
    QFETCH(QString, log);
    Fixture f;
    f.load(kSeriesA, kModelA, kRevA);
    // 12.5 at 0.1 is the 125 that the rows expect to see written to P1.01.
    f.doc.setText(101, QStringLiteral("12.5"));
    f.doc.ConfigChanged = false;
    f.connectDrive(QStringLiteral("2"), QStringLiteral("5"), kRevA);
    f.line->answers = answers;
    f.prompter.answer(PromptAnswer::Yes); // Confirm Download
    f.prompter.answer(PromptAnswer::Ok);  // Prepare Drive
    f.prompter.answer(PromptAnswer::No);  // Discrepencies Found: keep the configuration
    mnuDownload_Click(f.ctx);

    QCOMPARE(f.prompter.titles(), titles);
    QCOMPARE(f.requests(), requests);
    QStringList seen;
    for (const QString& line : f.ctx.statusList.lines()) {
        // A line ending in the stamp and a dot loses both and the space before the stamp, so
        // "Download started <stamp>." compares as "Download started".
        seen.append(line.endsWith(Fixture::stamp() + QStringLiteral("."))
                        ? line.left(line.size() - Fixture::stamp().size() - 2)
                        : line);
    }
    QCOMPARE(seen, lines);
    QCOMPARE(f.mod1->PortOpen(), portOpen);
    if (log.isEmpty()) {
        QVERIFY2(f.logLines().isEmpty(), qPrintable(f.logLines().join(QLatin1Char('\n'))));
    } else {
        QVERIFY(!f.logLines().isEmpty());
        // A log line is the stamp, " - " and the text.
        QCOMPARE(f.logLines().last(), Fixture::stamp() + QStringLiteral(" - ") + log);
    }
    if (titles.last() == QLatin1String("Error")) {
        QCOMPARE(
            f.prompter.prompts().last().text,
            QStringLiteral("A communication problem has been encountered.\rPlease correct the problem and "
                           "restart the operation."));
        // After an error the caption has one leading space when the port stayed open and two when
        // it was closed.
        QCOMPARE(f.ctx.statusList.caption(),
                 portOpen ? QStringLiteral(" Status List ") : QStringLiteral("  Status List "));
    } else {
        QCOMPARE(f.ctx.statusList.caption(), StatusList::defaultCaption());
    }
    // However the download ended, the progress bar is hidden and the status text is reset to a
    // single space.
    QVERIFY(!f.ctx.statusList.barVisible());
    QCOMPARE(f.ctx.statusList.statusText(), QStringLiteral(" "));
    QVERIFY(f.shell.atRest());
    // Every transaction ran with the frame disabled and polling stopped.
    QVERIFY(f.allGuarded());
    QCOMPARE(f.doc.text(101), QStringLiteral("12.5")); // a download never changes the configuration's values
}

void TstTransfer::uploadEnds_data() {
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("texts"); // P0.01, P6.31, P9.39 afterwards
    QTest::addColumn<int>("faultChoice");   // P6.31's list line
    // The configuration mode afterwards: "1" after a complete upload, "0" when it ended early.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("log");
    QTest::newRow("complete") << Answers{readOf(55), readOf(2), readOf(5)}
                              << QStringList{QStringLiteral("Verification Required"),
                                             QStringLiteral("Upload Status")}
                              << QStringList{QStringLiteral("5.5"), QStringLiteral("02"),
                                             QStringLiteral("5.00")}
                              << 2 << QStringLiteral("1") << true << QString();
    // After silence on P6.31, the P0.01 already read stays, and the rest keep the catalogue
    // defaults 00 and 104.
    QTest::newRow("silence keeps what was read")
        << Answers{readOf(55), kSilence}
        << QStringList{QStringLiteral("Verification Required"), QStringLiteral("Error")}
        << QStringList{QStringLiteral("5.5"), QStringLiteral("00"), QStringLiteral("104")} << 0
        << QStringLiteral("0") << false << QStringLiteral("ModOCX Error, Communication, -1, ");
    // Exception code 2 ends the upload the same way, and the code appears in the log line.
    QTest::newRow("an exception ends it as well")
        << Answers{readOf(55), refusal(0x03, 2)}
        << QStringList{QStringLiteral("Verification Required"), QStringLiteral("Error")}
        << QStringList{QStringLiteral("5.5"), QStringLiteral("00"), QStringLiteral("104")} << 0
        << QStringLiteral("0") << false << QStringLiteral("ModOCX Error, Communication, 2, ");
    // Code 9 is none of P6.31's four choices: the upload stops with the raw 9 shown and the error
    // logged, while the port stays open.
    QTest::newRow("a code the list does not have")
        << Answers{readOf(55), readOf(9)} << QStringList{QStringLiteral("Verification Required")}
        << QStringList{QStringLiteral("5.5"), QStringLiteral("9"), QStringLiteral("104")} << 0
        << QStringLiteral("0") << true
        << QStringLiteral(
               "frmMain, mnuUpload_Click, Program, 380, Invalid property value: P6.31 holds 9, which is "
               "not one of its choices");
}

// An upload of model B from a drive that answers as scripted.
void TstTransfer::uploadEnds() {
    QFETCH(Answers, answers);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, texts);
    QFETCH(int, faultChoice);
    QFETCH(QString, mode);
    QFETCH(bool, portOpen);
    QFETCH(QString, log);
    Fixture f;
    // A path naming another file, so the test can see the upload drop it from the caption and the
    // path.
    f.doc.ConfigPath = QStringLiteral("/somewhere/else.vqc");
    f.doc.ConfigFileName = QStringLiteral("else.vqc");
    // The shell reads this document, so the captions it sets can be recorded.
    f.shell.document = &f.doc;
    f.connectDrive(QStringLiteral("3"), QStringLiteral("11"), kRevB);
    f.line->answers = answers;
    f.prompter.answer(PromptAnswer::Yes); // Verification Required
    f.prompter.answer(PromptAnswer::No);  // Upload Status: do not save
    mnuUpload_Click(f.ctx);

    QCOMPARE(f.prompter.titles(), titles);
    // One request per scripted answer, because each row that fails stops after its failing answer.
    QCOMPARE(f.requests(), (QStringList{readRequest(0x0002), readRequest(0x0620), readRequest(0x0928)}.mid(
                               0, answers.size())));
    QCOMPARE((QStringList{f.doc.text(1), f.doc.text(631), f.doc.text(939)}), texts);
    QCOMPARE(f.doc.field(631).listIndex, faultChoice);
    QCOMPARE(f.doc.ConfigMode, mode);
    QCOMPARE(f.doc.CurrentSeries, kSeriesB);
    QCOMPARE(f.doc.ConfigPath,
             QStringLiteral(" ")); // a save can never overwrite another configuration's file
    // However the upload ended, the caption stopped naming the replaced file once the reads began.
    QVERIFY(!f.shell.captions.isEmpty());
    // The first caption already names no file, only the changed mark.
    QCOMPARE(f.shell.captions.first(), QStringLiteral("  *"));
    QVERIFY(!f.shell.captions.join(QLatin1Char('|')).contains(QLatin1String("else.vqc")));
    QVERIFY(f.doc.ConfigChanged);
    QCOMPARE(f.mod1->PortOpen(), portOpen);
    QVERIFY(f.shell.atRest());
    QVERIFY(f.allGuarded());
    const QStringList& lines = f.ctx.statusList.lines();
    QCOMPARE(lines.first(), QStringLiteral("Upload started ") + Fixture::stamp() + QStringLiteral("."));
    if (log.isEmpty()) {
        QVERIFY(f.logLines().isEmpty());
        // varLastChance keeps P6.31's uploaded list text.
        QCOMPARE(f.doc.varLastChance.at(631).toString(), QStringLiteral("02"));
        // The editor opens once after a complete upload and never after a failure.
        QCOMPARE(f.shell.editorShown, 1);
        // P0.01 (5.5 against 4.2) and P6.31 (2 against 0) are listed as different from their
        // defaults.
        QCOMPARE(lines,
                 (QStringList{
                     QStringLiteral("Upload started 2026-01-02 03:04:05."),
                     QStringLiteral("2026-01-02 03:04:05 - P0.01 - Value different from default. Value = 5.5 "
                                    "Default = 4.2"),
                     QStringLiteral("2026-01-02 03:04:05 - P6.31 - Value different from default. Value = 2 "
                                    "Default = 0"),
                     QStringLiteral("Upload of Drive Model , Rev. 1.04 completed 2026-01-02 03:04:05.")}));
        QVERIFY(f.doc.ConfigChanged);
    } else {
        QCOMPARE(f.logLines().last(), Fixture::stamp() + QStringLiteral(" - ") + log);
        QCOMPARE(f.shell.editorShown, 0);
    }
    if (titles.last() == QLatin1String("Error")) {
        // The abort line appears exactly once.
        QCOMPARE(f.listLines(QStringLiteral("Operation aborted due to comm error")).size(), 1);
        QCOMPARE(f.ctx.statusList.caption(), QStringLiteral(" Status List "));
    }
}

// A read-only list value the catalogue does not know is reported by the refresh, which gives the
// frame back; the writes that follow must still run with the user kept out.
void TstTransfer::aReportedRefreshFailureStillKeepsTheUserOut() {
    // Model B has one writable parameter, P0.01, and a read-only list P6.31 whose answer 9 is not
    // a choice.
    Fixture f;
    f.load(kSeriesB, kModelB, kRevB);
    f.connectDrive(QStringLiteral("3"), QStringLiteral("11"), kRevB);
    // Answers in order: the refresh of P6.31, the write of P0.01, then the verification reads of
    // P0.01, P6.31 and P9.39.
    f.line->answers = {readOf(9), writeEcho(0x0002), readOf(42), readOf(9), readOf(104)};
    f.prompter.answer(PromptAnswer::Yes);
    f.prompter.answer(PromptAnswer::Ok);
    mnuDownload_Click(f.ctx);
    QCOMPARE(f.requests(), (QStringList{readRequest(0x0620), writeRequest(0x0002, 42), readRequest(0x0002),
                                        readRequest(0x0620), readRequest(0x0928)}));
    // The unknown list code is logged by the refresh, and the download still goes on to write.
    QVERIFY(f.logLines().first().contains(QStringLiteral("basFunctions, GetReadonly(), Program, 380")));
    // Five transactions, each checked to have run with the frame disabled and polling off.
    QCOMPARE(f.guarded.size(), 5);
    QVERIFY(f.allGuarded());
    QVERIFY(f.shell.atRest());
}

void TstTransfer::readOnlyRefresh_data() {
    QTest::addColumn<bool>("modelB");
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<Texts>("after");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("bar");
    // Builds the status line for a read-only value replaced by the drive's.
    const auto updated = [](const char* code) {
        return QStringLiteral(
                   "The read only parameter %1 has been updated in your configuration to match the drive.")
            .arg(QLatin1String(code));
    };
    // A single read-only record takes the bar to the end of this phase, as the last of many would.
    QTest::newRow("one record, normalised without a line")
        << false << Texts{{939, QStringLiteral("1.10")}} << Answers{readOf(110)} << true
        << Texts{{939, QStringLiteral("1.1")}} << QStringList{} << 900;
    // 111 at 0.01 is 1.11, which differs from 1.1, so the configuration takes it over and one line
    // is written.
    QTest::newRow("one record, updated")
        << false << Texts{{939, QStringLiteral("1.1")}} << Answers{readOf(111)} << true
        << Texts{{939, QStringLiteral("1.11")}} << QStringList{updated("P9.39")} << 900;
    // Model B with no edits: P6.31 moves from its default 00 to the drive's 02 and gets a line,
    // while P9.39's 104 equals the default and gets none.
    QTest::newRow("list and number") << true << Texts{} << Answers{readOf(2), readOf(104)} << true
                                     << Texts{{631, QStringLiteral("02")}, {939, QStringLiteral("104")}}
                                     << QStringList{updated("P6.31")} << 900;
    // Silence on the first read leaves both defaults in place and the bar at 0.
    QTest::newRow("silence") << true << Texts{} << Answers{kSilence} << false
                             << Texts{{631, QStringLiteral("00")}, {939, QStringLiteral("104")}}
                             << QStringList{QStringLiteral(
                                    "Operation aborted due to comm error 2026-01-02 03:04:05.")}
                             << 0;
    // The value read before the exception is kept and reported, and the bar still ends at 900.
    QTest::newRow("an exception") << true << Texts{} << Answers{readOf(3), refusal(0x03, 2)} << false
                                  << Texts{{631, QStringLiteral("03")}, {939, QStringLiteral("104")}}
                                  << QStringList{updated("P6.31"),
                                                 QStringLiteral("Operation aborted due to comm error "
                                                                "2026-01-02 03:04:05.")}
                                  << 900;
}

void TstTransfer::readOnlyRefresh() {
    QFETCH(bool, modelB);
    QFETCH(Texts, texts);
    QFETCH(Answers, answers);
    QFETCH(bool, completed);
    QFETCH(Texts, after);
    QFETCH(QStringList, lines);
    QFETCH(int, bar);
    Fixture f;
    if (modelB) {
        f.load(kSeriesB, kModelB, kRevB);
    } else {
        f.load(kSeriesA, kModelA, kRevA);
    }
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        f.doc.setText(it.key(), it.value());
    }
    f.mod1->setPortOpen(true);
    f.line->answers = answers;
    // GetReadonly returns true only when every read-only value was read.
    QCOMPARE(GetReadonly(f.ctx), completed);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        QCOMPARE(f.doc.text(it.key()), it.value());
    }
    if (modelB) {
        QCOMPARE(f.doc.field(631).listIndex, f.doc.text(631).toInt());
    }
    QCOMPARE(f.ctx.statusList.lines(), lines);
    QCOMPARE(f.ctx.statusList.progress(), bar);
    // A failed refresh closes the port.
    QCOMPARE(f.mod1->PortOpen(), completed);
    QCOMPARE(f.prompter.titles(), completed ? QStringList{} : QStringList{QStringLiteral("Error")});
    if (!completed) {
        QCOMPARE(f.ctx.statusList.caption(), QStringLiteral("  Status List "));
        QVERIFY(f.logLines().last().endsWith(QStringLiteral(" in basFunctions_GetReadOnly().")));
        // After a failure the frame is given back: enabled, polling on, no busy pointer.
        QVERIFY(f.shell.enabled && f.shell.pollTimer && f.shell.busyPointers == 0);
    }
}

void TstTransfer::readOnlyInputList_data() {
    QTest::addColumn<QString>("held"); // the configuration's P3.05 before the refresh
    QTest::addColumn<int>("raw");
    QTest::addColumn<QString>("text"); // P3.05 after it
    QTest::addColumn<int>("line");
    QTest::addColumn<bool>("updated");
    QTest::newRow("run enable in both") << "99" << 99 << "99" << 3 << false;
    QTest::newRow("the drive holds run enable") << "01" << 99 << "99" << 3 << true;
    QTest::newRow("the drive left run enable") << "99" << 2 << "02" << 2 << true;
}

// The last line of a digital input is the value 99 when the drive's read-only values are
// compared with the configuration's and taken over.
void TstTransfer::readOnlyInputList() {
    QFETCH(QString, held);
    QFETCH(int, raw);
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(bool, updated);
    Fixture f;
    f.load(kSeriesC, kModelC, kRevC);
    // Sets the list line from the held text before the refresh compares it.
    f.doc.setText(305, held);
    showListValue(f.doc, 305);
    f.mod1->setPortOpen(true);
    f.line->answers = {readOf(raw)};
    QVERIFY(GetReadonly(f.ctx));
    // P3.05 is register 3*256 + 5 + 1 = 0x0306.
    QCOMPARE(f.requests(), QStringList{readRequest(0x0306)});
    QCOMPARE(f.doc.text(305), text);
    QCOMPARE(f.doc.field(305).listIndex, line);
    QCOMPARE(f.ctx.statusList.lines(),
             updated ? QStringList{QStringLiteral("The read only parameter P3.05 has been updated in your "
                                                  "configuration to match the drive.")}
                     : QStringList{});
    QVERIFY(f.logLines().isEmpty());
}

// The drive's 3 in a list of four lines whose last is 99 names no line: it must not pass for 99.
void TstTransfer::theLastPositionOfAnInputListIsNoValue() {
    Fixture f;
    f.load(kSeriesC, kModelC, kRevC);
    // 3 is the index of the last line, but it is no code in the list.
    f.doc.setText(305, QStringLiteral("3"));
    try {
        showListValue(f.doc, 305);
        QFAIL(qPrintable(QStringLiteral("3 shown as \"%1\"").arg(f.doc.field(305).listText)));
    } catch (const Failure& failure) {
        // The failure is thrown as an exception carrying the invalid-property number and naming
        // the slot and its value.
        QCOMPARE(failure.number, err::InvalidProperty);
        QVERIFY(failure.description.contains(QLatin1String("P3.05 holds 3")));
    }
    // The list line stays at 0; the failed lookup does not move it.
    QCOMPARE(f.doc.field(305).listIndex, 0);
}

void TstTransfer::verification_data() {
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<Answers>("answers");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("requests");
    const auto differs = [](const char* code) {
        return QStringLiteral("Validation indicates %1 differs between configuration and drive.")
            .arg(QLatin1String(code));
    };
    // Model A texts matching the "equal" answers: 0.3 / 0.1 is 3, 12.5 / 0.1 is 125 and 1.1 / 0.01
    // is 110.
    const Texts plain{{1, QStringLiteral("0.3")},
                      {5, QStringLiteral("01")},
                      {101, QStringLiteral("12.5")},
                      {939, QStringLiteral("1.1")}};
    // Reads go out for P0.01, P0.05, P1.01 and P9.39, in that order.
    QTest::newRow("equal: 0.3 x 10 counts as 3")
        << plain << Answers{readOf(3), readOf(1), readOf(125), readOf(110)} << int(Verification::Matches)
        << QStringList{} << 4;
    Texts tooFine = plain;
    tooFine[101] = QStringLiteral("12.34");
    // 12.34 at 0.1 is no exact register value, so even the drive's 123 counts as a difference.
    QTest::newRow("more decimals than the resolution")
        << tooFine << Answers{readOf(3), readOf(1), readOf(123), readOf(110)} << int(Verification::Differs)
        << QStringList{differs("P1.01")} << 4;
    // 4 against 3 and 126 against 125 each get their own line; the check keeps reading after a
    // difference.
    QTest::newRow("each difference its own line")
        << plain << Answers{readOf(4), readOf(1), readOf(126), readOf(110)} << int(Verification::Differs)
        << QStringList{differs("P0.01"), differs("P1.01")} << 4;
    // The control still holds the 1 read before; a refused read must not pass for P0.05's 1.
    Texts sameAsBefore = plain;
    // P0.01 = 0.1 expects 1, the value the first read leaves in the control.
    sameAsBefore[1] = QStringLiteral("0.1");
    QTest::newRow("a refused read is not a match")
        << sameAsBefore << Answers{readOf(1), refusal(0x03, 2), readOf(125), readOf(110)}
        << int(Verification::Differs)
        << QStringList{QStringLiteral("Validation could not read P0.05 from the drive.")} << 4;
    // After the silence no more requests go out: two requests, with P0.01's difference already
    // listed.
    QTest::newRow("silence ends it at once")
        << plain << Answers{readOf(4), kSilence, readOf(125), readOf(110)} << int(Verification::LinkFailed)
        << QStringList{differs("P0.01"),
                       QStringLiteral("Operation aborted due to comm error 2026-01-02 03:04:05.")}
        << 2;
}

void TstTransfer::verification() {
    QFETCH(Texts, texts);
    QFETCH(Answers, answers);
    QFETCH(int, result);
    QFETCH(QStringList, lines);
    QFETCH(int, requests);
    Fixture f;
    f.load(kSeriesA, kModelA, kRevA);
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        f.doc.setText(it.key(), it.value());
    }
    f.mod1->setPortOpen(true);
    f.line->answers = answers;
    // Polling is marked stopped, so the last check shows that LogicCheck put it back.
    f.shell.pollTimer = false;
    // The result is compared as int because the Verification values travel as int in the data
    // rows.
    QCOMPARE(int(LogicCheck(f.ctx)), result);
    QCOMPARE(f.ctx.statusList.lines(), lines);
    QCOMPARE(f.requests().size(), requests);
    QCOMPARE(f.doc.text(101), texts.value(101)); // the check changes nothing
    const bool failed = result == int(Verification::LinkFailed);
    // Only a link failure closes the port.
    QCOMPARE(f.mod1->PortOpen(), !failed);
    QCOMPARE(f.prompter.titles(), failed ? QStringList{QStringLiteral("Error")} : QStringList{});
    if (failed) {
        QCOMPARE(f.logLines().last(),
                 Fixture::stamp() +
                     QStringLiteral(" - Mod1 retuned , status code , -1,  in basFunctions_LogicCheck()."));
    }
    QVERIFY(f.shell.enabled && f.shell.pollTimer && f.shell.busyPointers == 0);
}

QTEST_GUILESS_MAIN(TstTransfer)
#include "tst_transfer.moc"
