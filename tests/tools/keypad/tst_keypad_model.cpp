// The keypad's model on its own: the display items and their cycle, the lamps from the status
// word, what Fwd / Rev writes, the knob's maximum and value, the Up / Down limits, the PID check,
// the OPC item table and the close check.
#include "link/DriveLink.h"
#include "tools/keypad/KeypadModel.h"

#include <QTest>

using namespace velmont;
using namespace velmont::keypad;

// Registers Lamps with the meta-type system so it can be a QTest data column and be read back by
// QFETCH in the lamp rows.
Q_DECLARE_METATYPE(velmont::keypad::Lamps)

namespace {

// Builds a Lamps value in the order RUN, STOP, JOG, FWD, REV, so each data row reads left to right
// in that order.
Lamps lamps(Lamp run, Lamp stop, Lamp jog, Lamp fwd, Lamp rev) {
    return {run, stop, jog, fwd, rev};
}

// One-letter names keep the lamp rows short: W is the white start before any status, G is Off, R
// is On and Y is Transition.
constexpr Lamp W = Lamp::White;
constexpr Lamp G = Lamp::Off;
constexpr Lamp R = Lamp::On;
constexpr Lamp Y = Lamp::Transition;

} // namespace

class TstKeypadModel : public QObject {
    Q_OBJECT

private slots:
    // Each item names its value and scales the raw monitor entry it comes from.
    void itemsShowTheirMonitorEntry_data() {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<double>("value");
        // Monitor entry k holds 1000 + k, so the value tells which entry was taken.
        QTest::newRow("0") << 0 << "Output Frequency in Hz" << 100.1;
        QTest::newRow("1") << 1 << "Motor Speed in RPM" << 1005.0;
        QTest::newRow("2") << 2 << "Scaled Frequency in Hz" << 10.06;
        QTest::newRow("3") << 3 << "Output Current in Amps" << 100.2;
        QTest::newRow("4") << 4 << "Motor Load in %" << 100.9;
        QTest::newRow("5") << 5 << "Output Voltage" << 100.4;
        QTest::newRow("6") << 6 << "DC Bus Voltage" << 100.3;
        QTest::newRow("7") << 7 << "PID Setpoint" << 101.0;
        QTest::newRow("8") << 8 << "PID Feedback Signal (PV)" << 101.1;
        QTest::newRow("9") << 9 << "Setpoint Frequency in Hz" << 100.0;
    }
    void itemsShowTheirMonitorEntry() {
        QFETCH(int, item);
        QFETCH(QString, caption);
        QFETCH(double, value);
        QVector<float> monitor(17);
        for (int k = 0; k < monitor.size(); ++k) {
            monitor[k] = static_cast<float>(1000 + k);
        }
        QCOMPARE(itemCaption(item), caption);
        QCOMPARE(itemValue(item, monitor), value);
    }

    // Forwards and backwards through the whole cycle; a series 1 drive passes over the PID items.
    void displayCycle_data() {
        QTest::addColumn<int>("series");
        QTest::addColumn<QList<int>>("forwards");
        QTest::newRow("VQ2") << 2 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
        QTest::newRow("VQ3") << 3 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
        // Items 7 and 8 are the two PID items, so the VQ1 row goes from 6 straight to 9; every row
        // ends at 0 because stepping past 9 wraps.
        QTest::newRow("VQ1") << 1 << QList<int>{1, 2, 3, 4, 5, 6, 9, 0};
    }
    void displayCycle() {
        QFETCH(int, series);
        QFETCH(QList<int>, forwards);
        KeypadModel model;
        model.setSeriesNumber(series);
        QCOMPARE(model.displayItem(), 0);
        QCOMPARE(model.caption(), QStringLiteral("Output Frequency in Hz"));
        QList<int> seen;
        for (qsizetype i = 0; i < forwards.size(); ++i) {
            model.stepForward();
            seen << model.displayItem();
        }
        QCOMPARE(seen, forwards);
        QList<int> backwards;
        for (qsizetype i = 0; i < forwards.size(); ++i) {
            model.stepBackward();
            backwards << model.displayItem();
        }
        // Backwards from 0 visits the forward list in reverse without its final 0, then lands on 0
        // again: for VQ1 that is 9, 6, 5, 4, 3, 2, 1, 0.
        QList<int> expected(forwards.rbegin() + 1, forwards.rend());
        expected << forwards.last();
        QCOMPARE(backwards, expected);
    }

    // Every lamp from the status word, from the white start and from lamps already lit.
    void lampsFromTheStatusWord_data() {
        QTest::addColumn<Lamps>("before");
        QTest::addColumn<int>("word");
        QTest::addColumn<Lamps>("after");
        const Lamps white = lamps(W, W, W, W, W);
        const Lamps running = lamps(R, G, G, R, G);
        // Negative words return the lamps they were given: -1 keeps the white start, and -32768,
        // only the top bit, keeps lit lamps.
        QTest::newRow("no status yet") << white << -1 << white;
        QTest::newRow("top bit set keeps lit lamps") << running << -32768 << running;
        // Bits 0 and 1 set RUN and STOP (0 stopped, 1 run to stop, 3 running, 2 leaves both as
        // they were), bit 2 lights JOG, and bits 3 and 4 set the direction (0 forward, 8 reverse
        // to forward, 16 forward to reverse, 24 reverse).
        QTest::newRow("stopped, forward") << white << 0 << lamps(G, R, G, R, G);
        QTest::newRow("run to stop") << running << 1 << lamps(Y, R, G, R, G);
        QTest::newRow("running") << white << 3 << lamps(R, G, G, R, G);
        QTest::newRow("standby keeps RUN and STOP, white") << white << 2 << lamps(W, W, G, R, G);
        QTest::newRow("standby keeps RUN and STOP, running") << running << 2 << running;
        QTest::newRow("jog") << white << 3 + 4 << lamps(R, G, R, R, G);
        QTest::newRow("rev to fwd") << running << 3 + 8 << lamps(R, G, G, R, Y);
        QTest::newRow("fwd to rev") << running << 3 + 16 << lamps(R, G, G, Y, R);
        QTest::newRow("reverse") << running << 3 + 24 << lamps(R, G, G, G, R);
        // 0x0100 + 24 is 280: bit 8 changes nothing, and the low bits, stopped and reverse, light
        // STOP and REV.
        QTest::newRow("higher bits ignored") << white << 0x0100 + 24 << lamps(G, R, G, G, R);
    }
    void lampsFromTheStatusWord() {
        QFETCH(Lamps, before);
        QFETCH(int, word);
        QFETCH(Lamps, after);
        QCOMPARE(lampsFor(word, before), after);
        KeypadModel model;
        QCOMPARE(model.lamps(), lamps(W, W, W, W, W));
    }

    // Fwd / Rev reverses a settled direction and writes nothing without a status or mid-turn.
    void directionWrites_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("write"); // -1: nothing
        // -5 stands for no status; 1 is written from a settled forward (0 or 3), 0 from a settled
        // reverse (24), and nothing while bits 3 and 4 are 8 or 16.
        QTest::newRow("no status") << -5 << -1;
        QTest::newRow("forward, stopped") << 0 << 1;
        QTest::newRow("forward, running") << 3 << 1;
        QTest::newRow("rev to fwd") << 3 + 8 << -1;
        QTest::newRow("fwd to rev") << 3 + 16 << -1;
        QTest::newRow("reverse") << 3 + 24 << 0;
    }
    void directionWrites() {
        QFETCH(int, word);
        QFETCH(int, write);
        const std::optional<int> value = directionWrite(word);
        QCOMPARE(value.value_or(-1), write);
    }

    // P0.02 × P0.04 ÷ P0.03, unless a read failed or the values make no maximum.
    void knobMaximumFromTheMotorData_data() {
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("baseSpeed");
        QTest::addColumn<int>("maxSpeed");
        QTest::addColumn<double>("maximum"); // 0: none
        // 60 × 3500 ÷ 1750 gives 120 Hz; equal speeds leave the base frequency, as 50 Hz in the
        // next row.
        QTest::newRow("60 Hz, 1750 of 3500 rpm") << 60 << 1750 << 3500 << 120.0;
        QTest::newRow("50 Hz, equal speeds") << 50 << 1450 << 1450 << 50.0;
        // A kUploadError in any read gives no maximum, as do a zero base speed, the divisor, and a
        // negative maximum speed, which makes the result negative.
        QTest::newRow("failed base frequency") << DriveLink::kUploadError << 1750 << 1750 << 0.0;
        QTest::newRow("failed base speed") << 60 << DriveLink::kUploadError << 1750 << 0.0;
        QTest::newRow("failed maximum speed") << 60 << 1750 << DriveLink::kUploadError << 0.0;
        QTest::newRow("zero base speed") << 60 << 0 << 1750 << 0.0;
        QTest::newRow("negative result") << 60 << 1750 << -1 << 0.0;
    }
    void knobMaximumFromTheMotorData() {
        QFETCH(int, base);
        QFETCH(int, baseSpeed);
        QFETCH(int, maxSpeed);
        QFETCH(double, maximum);
        // kUploadError is passed as the value that marks a failed read, and value_or(0.0) turns no
        // maximum into the 0 the rows expect.
        QCOMPARE(knobMaximum(base, baseSpeed, maxSpeed, DriveLink::kUploadError).value_or(0.0), maximum);
    }

    void knobPositionToRegister_data() {
        QTest::addColumn<double>("hz");
        QTest::addColumn<int>("reg");
        // Tenths of a hertz, rounded to the nearest: 12.34 gives 123.4, so 123, and 12.35 gives
        // 124.
        QTest::newRow("12.34") << 12.34 << 123;
        QTest::newRow("12.35") << 12.35 << 124;
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("60") << 60.0 << 600;
        // 5000 Hz would be 50000, past the signed 16-bit range, so it is held at 32767.
        QTest::newRow("past 16 bits") << 5000.0 << 32767;
    }
    void knobPositionToRegister() {
        QFETCH(double, hz);
        QFETCH(int, reg);
        QCOMPARE(frequencyRegister(hz), reg);
    }

    // Up and Down step one unit, never past the parameter's limits nor the 16-bit range.
    void upDownStayWithinLimits_data() {
        QTest::addColumn<double>("present");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("write"); // -99999: nothing
        QTest::newRow("up") << 123.0 << 1 << 0 << 4000 << 124;
        QTest::newRow("down") << 123.0 << -1 << 0 << 4000 << 122;
        // The present value is rounded before the step: 501.6 becomes 502, so Up writes 503.
        QTest::newRow("PID value rounds") << 501.6 << 1 << 0 << 9999 << 503;
        QTest::newRow("down at the minimum") << 0.0 << -1 << 0 << 4000 << -99999;
        QTest::newRow("up at the maximum") << 4000.0 << 1 << 0 << 4000 << -99999;
        // The stepped value is what must fall inside the limits: from 4100 Down gives 4099, still
        // above 4000, and from -5 Down gives -6, below 0, so neither is written.
        QTest::newRow("up past the maximum") << 4100.0 << 1 << 0 << 4000 << -99999;
        QTest::newRow("down from past the maximum") << 4100.0 << -1 << 0 << 4000 << -99999;
        QTest::newRow("down from past the minimum") << -5.0 << -1 << 0 << 4000 << -99999;
        // At the ends of the 16-bit range the stepped value no longer fits a signed 16-bit
        // register, so nothing is written even with the widest limits.
        QTest::newRow("up at 16 bits") << 32767.0 << 1 << -32768 << 32767 << -99999;
        QTest::newRow("down at 16 bits") << -32768.0 << -1 << -32768 << 32767 << -99999;
    }
    void upDownStayWithinLimits() {
        QFETCH(double, present);
        QFETCH(int, step);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, write);
        QCOMPARE(nudged(present, step, {min, max}).value_or(-99999), write);
    }

    void limitsFromTheCatalogue() {
        // Limits are the catalogue's minimum and maximum divided by the resolution: 400 ÷ 0.1
        // gives 4000 and 999.9 ÷ 0.1 gives 9999.
        const RegisterLimits frequency = registerLimits(0.0, 400.0, 0.1);
        QCOMPARE(frequency.min, 0);
        QCOMPARE(frequency.max, 4000);
        const RegisterLimits setpoint = registerLimits(0.0, 999.9, 0.1);
        QCOMPARE(setpoint.max, 9999);
        // With no catalogue limits the full signed 16-bit range stands; ±10000 ÷ 0.01 would be
        // ±1000000, so it is held at -32768 and 32767.
        const RegisterLimits none = registerLimits(std::nullopt, std::nullopt, 0.1);
        QCOMPARE(none.min, -32768);
        QCOMPARE(none.max, 32767);
        const RegisterLimits wide = registerLimits(-10000.0, 10000.0, 0.01);
        QCOMPARE(wide.min, -32768);
        QCOMPARE(wide.max, 32767);
    }

    void pidSetpointNeedsPidModeAndTheSerialSource_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("source");
        QTest::addColumn<bool>("writable");
        // Writable needs the source read as 1 (serial) and a mode other than 0; a failed mode read
        // counts like PID mode, a failed source read like a source other than serial.
        QTest::newRow("PID from serial") << 1 << 1 << true;
        QTest::newRow("PID from keypad") << 1 << 0 << false;
        QTest::newRow("no PID") << 0 << 1 << false;
        QTest::newRow("failed source read") << 1 << DriveLink::kUploadError << false;
        QTest::newRow("failed mode read, serial source") << DriveLink::kUploadError << 1 << true;
    }
    void pidSetpointNeedsPidModeAndTheSerialSource() {
        QFETCH(int, mode);
        QFETCH(int, source);
        QFETCH(bool, writable);
        QCOMPARE(pidSetpointWritable(mode, source), writable);
    }

    // 13 rows; a series 1 drive leaves the three PID rows empty.
    void opcItemTable_data() {
        QTest::addColumn<int>("series");
        QTest::addColumn<QStringList>("items");
        // Nine status items fill rows 0 to 8, the three PID items rows 9 to 11 and P08.01 row 12;
        // ST00.10 sits among the PID items.
        const QStringList head = {"ST00.02@WORD", "ST00.03@WORD", "ST00.04@WORD",
                                  "ST00.05@WORD", "ST00.06@WORD", "ST00.07@WORD",
                                  "ST00.08@WORD", "ST00.09@WORD", "ST00.11@WORD"};
        const QStringList pid = {"ST00.10@WORD", "ST00.12@WORD", "ST00.13@WORD"};
        const QStringList tail = {"P08.01@WORD"};
        // A series 1 drive keeps 13 rows, with empty strings holding the PID rows' places so
        // P08.01 stays in row 12.
        QTest::newRow("VQ1") << 1 << head + QStringList{"", "", ""} + tail;
        QTest::newRow("VQ2") << 2 << head + pid + tail;
        QTest::newRow("VQ3") << 3 << head + pid + tail;
    }
    void opcItemTable() {
        QFETCH(int, series);
        QFETCH(QStringList, items);
        const QString prefix = QStringLiteral("Channel1.Device1.");
        const QList<OpcItemRow> table = keypad::opcItemTable(prefix, series);
        QCOMPARE(table.size(), 13);
        for (qsizetype row = 0; row < table.size(); ++row) {
            const OpcItemRow& r = table[row];
            if (items[row].isEmpty()) {
                QVERIFY2(r.item.isEmpty() && r.tag.isEmpty(), qPrintable(QString::number(row)));
                continue;
            }
            // Each filled row carries the literal tag "tag", the prefix joined to the item name, a
            // rate of 100 and a deadband of 0.0, all as strings.
            QCOMPARE(r.tag, QStringLiteral("tag"));
            QCOMPARE(r.item, prefix + items[row]);
            QCOMPARE(r.rate, QStringLiteral("100"));
            QCOMPARE(r.deadband, QStringLiteral("0.0"));
        }
    }

    void closeNeedsTheStoppedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("stopped");
        // Only the upper-case STOP status passes: lower-case "stop" and the run-to-stop text,
        // which holds "Stop", are both refused, so the check is case-sensitive.
        QTest::newRow("stopped") << "Drive Status - STOP, FWD     " << true;
        QTest::newRow("running") << "Drive Status - RUN, FWD     " << false;
        QTest::newRow("run to stop") << "Drive Status - Run To Stop Transition, FWD     " << false;
        QTest::newRow("lower case") << "Drive Status - stop" << false;
        QTest::newRow("offline") << "Drive Status - Offline" << false;
        QTest::newRow("communication error") << "Drive Status - Communication Error" << false;
    }
    void closeNeedsTheStoppedText() {
        QFETCH(QString, text);
        QFETCH(bool, stopped);
        QCOMPARE(stoppedText(text), stopped);
    }
};

// Runs the tests under a core application without widgets, since only the model and its free
// functions are exercised.
QTEST_GUILESS_MAIN(TstKeypadModel)
#include "tst_keypad_model.moc"
