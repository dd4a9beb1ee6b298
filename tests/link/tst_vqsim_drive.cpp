// The simulated drive without a port: registers from the catalogue, refusals, parameters that
// hold each other, commands, ramps and transitions, faults, and its Modbus answers on raw bytes.
#include "DriveModel.h"
#include "SimDrive.h"
#include "SlaveProtocol.h"
#include "app/Failure.h"
#include "link/ModbusFrame.h"

#include <QTest>
#include <cmath>

using vqsim::SimDrive;

namespace {

// Maps a slot written as group × 100 + number (reg(101) for P1.01, reg(939) for P9.39) to the
// drive's register address. The row names in this file use that spelling.
int reg(int slot) {
    return SimDrive::parameterRegister(slot);
}
// Status register n, counted from the first register of the status block; st(1) is ST00.01.
int st(int n) {
    return SimDrive::StatusBlockFirst + n;
}

// Loads from the catalogue shipped with the build. An unknown series, model or revision throws
// velmont::Failure rather than giving a drive, as unknownModelIsRefused checks.
SimDrive makeDrive(const char* series, const char* model, const char* rev) {
    return SimDrive(vqsim::loadDriveModel(QStringLiteral(VELMONT_SHIPPED_CATALOGUE),
                                          QString::fromLatin1(series), QString::fromLatin1(model),
                                          QString::fromLatin1(rev)));
}

// A VQ2 taking run, stop, direction and frequency from the serial port.
SimDrive serialDrive() {
    // Presets go around the serial write path, and their bool results are not checked here;
    // presetsKeepToTheLimits shows they return false on a refused value.
    SimDrive drive = makeDrive("02", "05", "107");
    drive.preset(reg(300), 3);
    drive.preset(reg(400), 5);
    return drive;
}

// Steps simulated time in fixed 50 ms ticks, so times are rounded to the nearest tick. lround
// keeps 1.0 / 0.05, which floating point may give as just under 20, from losing a tick, and it
// turns 0.15 s into exactly 3 ticks.
void runFor(SimDrive& drive, double seconds) {
    const auto ticks = std::lround(seconds / 0.05);
    for (long i = 0; i < ticks; ++i) {
        drive.advance(0.05);
    }
}

// Spaces are stripped first so frames can be written byte by byte, as in "01 03 00 00".
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

using RegisterValues = QList<QPair<int, int>>; // register, value

} // namespace

// Every slot builds its own drive, so no state passes from one test to the next. Each _data slot
// feeds its rows to the slot of the same name.
class TstVqsimDrive : public QObject {
    Q_OBJECT
private slots:
    void registersStartAtTheCatalogueDefaults_data();
    void registersStartAtTheCatalogueDefaults();
    void unknownModelIsRefused();
    void whichRegistersAnswer_data();
    void whichRegistersAnswer();
    void writesAreCheckedAndAllOrNothing_data();
    void writesAreCheckedAndAllOrNothing();
    void presetsKeepToTheLimits();
    void parametersHeldBelowOthers();
    void runRampsToTheSetpointAndStops();
    void commandsNeedTheSerialCommandSource();
    void directionChangePassesThroughZero();
    void jogOnlyWhereTheSeriesHasIt();
    void faultTripRecordsAndReset();
    void monitorValuesAtSteadySpeed();
    void modbusAnswersOnRawBytes_data();
    void modbusAnswersOnRawBytes();
    void broadcastWritesWithoutAnswer();
};

// Rows list only the registers worth checking per model. st(16) mirrors the revision also held in
// P9.39, while P9.41 and P9.42 give the loaded series and model numbers.
void TstVqsimDrive::registersStartAtTheCatalogueDefaults_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("rev");
    QTest::addColumn<RegisterValues>("expected");
    using L = RegisterValues;
    // P0.00 holds the voltage itself, P3.02 the code of its list line, numbers their value / resolution.
    QTest::newRow("VQ2 model 05 rev 1.07")
        << "02"
        << "05"
        << "107" << L{{reg(0), 230},  {reg(1), 100},   {reg(2), 60},  {reg(101), 100}, {reg(302), 3},
                      {reg(406), 10}, {reg(939), 107}, {reg(941), 2}, {reg(942), 5},   {st(16), 107},
                      {reg(631), 0},  {reg(926), 0},   {st(0), 0},    {st(1), 0}};
    QTest::newRow("VQ1 model 01 rev 1.04")
        << "01"
        << "01"
        << "104" << L{{reg(0), 230}, {reg(939), 104}, {reg(941), 1}, {reg(942), 1}, {st(16), 104}};
    QTest::newRow("VQ3 model 01 rev 1.04")
        << "03"
        << "01"
        << "104" << L{{reg(939), 104}, {reg(941), 3}, {reg(942), 1}, {st(16), 104}};
}

// Registers are compared one by one, so a failure names the address in four hex digits, what it
// held and what was expected.
void TstVqsimDrive::registersStartAtTheCatalogueDefaults() {
    QFETCH(QString, series);
    QFETCH(QString, model);
    QFETCH(QString, rev);
    QFETCH(RegisterValues, expected);
    const SimDrive drive(
        vqsim::loadDriveModel(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), series, model, rev));
    for (const auto& [address, value] : expected) {
        QVERIFY2(drive.value(address) == value, qPrintable(QStringLiteral("register 0x%1 holds %2, not %3")
                                                               .arg(address, 4, 16, QLatin1Char('0'))
                                                               .arg(drive.value(address))
                                                               .arg(value)));
    }
}

// A revision the catalogue lacks and a catalogue file that does not exist both end in the same
// exception, not in a default drive.
void TstVqsimDrive::unknownModelIsRefused() {
    QVERIFY_THROWS_EXCEPTION(velmont::Failure, makeDrive("02", "05", "999"));
    QVERIFY_THROWS_EXCEPTION(
        velmont::Failure, vqsim::loadDriveModel(QStringLiteral("/nonexistent/VQ.vqd"), QStringLiteral("02"),
                                                QStringLiteral("05"), QStringLiteral("107")));
}

// Exception 0 means success; otherwise it is the code read returns. The status block takes 19
// registers from st(0), so starting at st(1) with 19 runs one register past it. A read may span 1
// to 20 registers.
void TstVqsimDrive::whichRegistersAnswer_data() {
    QTest::addColumn<QString>("series");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<int>("exception");
    QTest::newRow("P7.00 to P7.10 at once") << "02" << reg(700) << 11 << 0;
    QTest::newRow("status block ST00.01 to ST00.16") << "02" << st(1) << 16 << 0;
    QTest::newRow("whole status block") << "02" << st(0) << 19 << 0;
    QTest::newRow("past the status block") << "02" << st(1) << 19 << SimDrive::IllegalAddress;
    QTest::newRow("fault records P6.31 to P6.36") << "02" << 0x0620 << 6 << 0;
    QTest::newRow("identity P9.41 and P9.42") << "01" << 0x092A << 2 << 0;
    QTest::newRow("past the last number of group 1") << "02" << reg(118) << 2 << SimDrive::IllegalAddress;
    QTest::newRow("no group 7 on VQ1") << "01" << reg(700) << 1 << SimDrive::IllegalAddress;
    QTest::newRow("no group 10 on VQ2") << "02" << reg(1000) << 1 << SimDrive::IllegalAddress;
    QTest::newRow("group 10 on VQ3") << "03" << reg(1000) << 1 << 0;
    QTest::newRow("register 0") << "02" << 0 << 1 << SimDrive::IllegalAddress;
    QTest::newRow("20 registers") << "02" << reg(600) << 20 << 0;
    QTest::newRow("21 registers") << "02" << reg(600) << 21 << SimDrive::IllegalValue;
    QTest::newRow("0 registers") << "02" << reg(600) << 0 << SimDrive::IllegalValue;
}

void TstVqsimDrive::whichRegistersAnswer() {
    QFETCH(QString, series);
    QFETCH(int, first);
    QFETCH(int, quantity);
    QFETCH(int, exception);
    // Model 01 is used for every series, with revision 107 for VQ2 and 104 for the others. Only
    // the series changes which groups answer in these rows.
    const SimDrive drive(
        vqsim::loadDriveModel(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), series, QStringLiteral("01"),
                              series == QLatin1String("02") ? QStringLiteral("107") : QStringLiteral("104")));
    const SimDrive::ReadResult result = drive.read(first, quantity);
    QCOMPARE(result.exception, exception);
    // A refused read carries no values at all, never a partial list.
    QCOMPARE(int(result.values.size()), exception == 0 ? quantity : 0);
}

// Rows cover range limits, list membership and read-only registers. They also cover multi-register
// writes, where one bad value must leave the earlier good one unwritten too.
void TstVqsimDrive::writesAreCheckedAndAllOrNothing_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<int>("exception");
    using L = QList<int>;
    QTest::newRow("P1.01 at its maximum") << reg(101) << L{30000} << 0;
    QTest::newRow("P1.01 above its maximum") << reg(101) << L{30001} << SimDrive::IllegalValue;
    QTest::newRow("P1.01 below its minimum") << reg(101) << L{0} << SimDrive::IllegalValue;
    QTest::newRow("P0.00 a listed voltage") << reg(0) << L{208} << 0;
    QTest::newRow("P0.00 an unlisted voltage") << reg(0) << L{231} << SimDrive::IllegalValue;
    QTest::newRow("P3.02 run enable, code 99") << reg(302) << L{99} << 0;
    QTest::newRow("P3.02 code 19 names no choice") << reg(302) << L{19} << SimDrive::IllegalValue;
    QTest::newRow("P0.06 rated current is read-only") << reg(6) << L{50} << SimDrive::IllegalAddress;
    QTest::newRow("P9.39 firmware is read-only") << reg(939) << L{200} << SimDrive::IllegalAddress;
    QTest::newRow("P6.31 fault record is read-only") << reg(631) << L{0} << SimDrive::IllegalAddress;
    QTest::newRow("status word is read-only") << st(1) << L{3} << SimDrive::IllegalAddress;
    QTest::newRow("P9.26 command is writable") << reg(926) << L{600} << 0;
    QTest::newRow("P1.13, a register the model lacks, swallows the write") << reg(113) << L{5} << 0;
    QTest::newRow("two good values") << reg(101) << L{50, 60} << 0;
    QTest::newRow("second value bad") << reg(101) << L{50, 0} << SimDrive::IllegalValue;
    QTest::newRow("second register read-only") << reg(5) << L{1, 50} << SimDrive::IllegalAddress;
}

void TstVqsimDrive::writesAreCheckedAndAllOrNothing() {
    QFETCH(int, first);
    QFETCH(QList<int>, values);
    QFETCH(int, exception);
    SimDrive drive = makeDrive("02", "05", "107");
    // Values are saved before the write so that a refused write can be shown to change nothing,
    // including the registers ahead of the failing one.
    std::vector<qint16> before;
    std::vector<qint16> wanted;
    for (int i = 0; i < values.size(); ++i) {
        before.push_back(drive.value(first + i));
        wanted.push_back(static_cast<qint16>(values[i]));
    }
    QCOMPARE(drive.write(first, wanted), exception);
    for (int i = 0; i < values.size(); ++i) {
        // A register counts as stored only if the model has it and the whole write returned 0. For
        // P1.13 the write returns 0, yet the register still reads as before. In "second value bad"
        // the 50 for P1.01 is dropped along with the 0.
        const bool kept = drive.model().registers.contains(first + i) && exception == 0;
        QCOMPARE(drive.value(first + i),
                 kept ? wanted[static_cast<std::size_t>(i)] : before[static_cast<std::size_t>(i)]);
    }
}

// Presets keep to the same choice lists and limits as serial writes but report refusal as false
// rather than an exception code. A refused preset leaves the register alone, so P0.01 still holds
// 100.
void TstVqsimDrive::presetsKeepToTheLimits() {
    SimDrive drive = makeDrive("02", "05", "107");
    QVERIFY(drive.preset(reg(300), 3));
    QCOMPARE(drive.value(reg(300)), qint16(3));
    QVERIFY(!drive.preset(reg(300), 5)); // P3.00 has no choice 05
    QVERIFY(!drive.preset(reg(1), 990)); // 99.0 A for a 10 A drive's motor
    QVERIFY(!drive.preset(reg(113), 1)); // not a parameter of this model
    QCOMPARE(drive.value(reg(1)), qint16(100));
}

// Some parameters are capped by others. The write is accepted with code 0, but the value read
// afterwards is clamped to the parameter that governs it.
void TstVqsimDrive::parametersHeldBelowOthers() {
    SimDrive drive = makeDrive("02", "05", "107");
    QCOMPARE(drive.value(reg(317)), qint16(100)); // 10.0 A, at the motor's 10.0 A
    // Lowering the motor current pulls the detection level down with it...
    QCOMPARE(drive.write(reg(1), {55}), 0);
    QCOMPARE(drive.value(reg(317)), qint16(55));
    // ...and a level above the motor current is taken but held at it, as a download then shows.
    QCOMPARE(drive.write(reg(317), {80}), 0);
    QCOMPARE(drive.value(reg(317)), qint16(55));
    QCOMPARE(drive.write(reg(317), {30}), 0);
    QCOMPARE(drive.value(reg(317)), qint16(30));
    // Lower frequency limit at or below the upper one.
    QCOMPARE(drive.write(reg(616), {500}), 0);
    // P6.16 was set to 500 first; bringing the upper limit P6.15 down to 400 drags it to 400.
    QCOMPARE(drive.write(reg(615), {400}), 0);
    QCOMPARE(drive.value(reg(616)), qint16(400));
    // PID setpoints at or below the feedback full scale.
    QCOMPARE(drive.write(reg(701), {200}), 0);
    // Writing the feedback full scale P7.01 = 200 leaves the setpoint P7.10 at 200.
    QCOMPARE(drive.value(reg(710)), qint16(200));
}

// Frequencies are in tenths of a hertz, so 300 is 30.0 Hz. st(2) shows the setpoint at once, while
// st(3) follows the ramp.
void TstVqsimDrive::runRampsToTheSetpointAndStops() {
    SimDrive drive = serialDrive();
    QCOMPARE(drive.write(SimDrive::FrequencyCommand, {300}), 0); // 30.0 Hz
    QCOMPARE(drive.value(st(2)), qint16(300));
    QCOMPARE(drive.write(SimDrive::RunCommand, {1}), 0);
    runFor(drive, 1.0);
    // P1.01 = 10 s from 0 to the 60 Hz base frequency: 6 Hz after one second.
    QCOMPARE(drive.value(st(3)), qint16(60));
    QCOMPARE(drive.value(st(1)) & 3, 3);
    // At 6 Hz/s the remaining 24 Hz take 4 s, so five more seconds leave the output held at the 30
    // Hz setpoint without overshoot.
    runFor(drive, 5.0);
    QCOMPARE(drive.value(st(3)), qint16(300));
    QCOMPARE(drive.value(st(1)), qint16(3)); // RUN, no jog, forward

    // Deceleration runs at the same 6 Hz/s: 30 Hz falls to 24 Hz in one second and reaches 0
    // within the next four.
    QCOMPARE(drive.write(SimDrive::RunCommand, {0}), 0);
    runFor(drive, 1.0);
    QCOMPARE(drive.value(st(3)), qint16(240));
    QCOMPARE(drive.value(st(1)), qint16(1)); // running down to stop
    runFor(drive, 5.0);
    QCOMPARE(drive.value(st(3)), qint16(0));
    QCOMPARE(drive.value(st(1)), qint16(0));
    QCOMPARE(drive.value(st(4)), qint16(0)); // no current at standstill

    // A run command with a setpoint of 0 Hz: standby.
    QCOMPARE(drive.write(SimDrive::FrequencyCommand, {0}), 0);
    // The run command is on with a 0 Hz setpoint, so st(1) reads 2 rather than 3 or 0.
    QCOMPARE(drive.write(SimDrive::RunCommand, {1}), 0);
    runFor(drive, 0.5);
    QCOMPARE(drive.value(st(1)), qint16(2));

    // Coasting (P1.00 = 1) drops the output at once.
    QCOMPARE(drive.write(SimDrive::FrequencyCommand, {300}), 0);
    // From standby, 30 Hz takes 5 s at 6 Hz/s, so 6 s puts the drive at its setpoint before
    // coasting is switched on.
    runFor(drive, 6.0);
    QCOMPARE(drive.write(reg(100), {1}), 0);
    QCOMPARE(drive.write(SimDrive::RunCommand, {0}), 0);
    runFor(drive, 0.05);
    QCOMPARE(drive.value(st(3)), qint16(0));
}

// Run and frequency writes are stored and read back while the keypad is the command source, but
// they move nothing.
void TstVqsimDrive::commandsNeedTheSerialCommandSource() {
    SimDrive drive = makeDrive("02", "05", "107"); // P3.00 = 0: keypad
    QCOMPARE(drive.write(SimDrive::FrequencyCommand, {300}), 0);
    QCOMPARE(drive.write(SimDrive::RunCommand, {1}), 0);
    runFor(drive, 2.0);
    QCOMPARE(drive.value(SimDrive::RunCommand), qint16(1)); // reads back what was written
    QCOMPARE(drive.value(st(1)), qint16(0));
    QCOMPARE(drive.value(st(3)), qint16(0));
    // Run and stop from the serial port, but the frequency from the keypad (P4.00 = 0): 0 Hz.
    QCOMPARE(drive.write(reg(300), {3}), 0);
    // The run command written earlier is still 1, so switching P3.00 to the serial port starts the
    // drive at once. P4.00 is still 0, so the setpoint is 0 Hz, hence standby status 2.
    runFor(drive, 0.5);
    QCOMPARE(drive.value(st(1)), qint16(2));
}

// 12 Hz takes 2 s to reach at 6 Hz/s, so 3 s leaves the drive steady at 120.
void TstVqsimDrive::directionChangePassesThroughZero() {
    SimDrive drive = serialDrive();
    drive.write(SimDrive::FrequencyCommand, {120});
    drive.write(SimDrive::RunCommand, {1});
    runFor(drive, 3.0);
    QCOMPARE(drive.value(st(3)), qint16(120));
    drive.write(SimDrive::DirectionCommand, {1});
    runFor(drive, 1.0); // decelerating at 6 Hz/s from 12 Hz
    QCOMPARE(drive.value(st(3)), qint16(60));
    QCOMPARE(drive.value(st(1)), qint16(3 | 16)); // running, forward to reverse
    // Zero is reached 2 s after the direction change, so 0.5 s later the drive runs in reverse at
    // 3 Hz. Three more seconds bring it back to 12 Hz and hold it there.
    runFor(drive, 1.5);
    QVERIFY(drive.reverse());
    QCOMPARE(drive.value(st(1)), qint16(3 | 24)); // running in reverse
    runFor(drive, 3.0);
    QCOMPARE(drive.value(st(3)), qint16(120));
    drive.write(SimDrive::DirectionCommand, {0});
    runFor(drive, 0.5);
    QCOMPARE(drive.value(st(1)), qint16(3 | 8)); // reverse to forward
    // Standing still, a direction command is taken at once.
    drive.write(SimDrive::RunCommand, {0});
    // Five seconds is ample to stop from 12 Hz, so the direction bits alone (24) show the switch
    // to reverse within a single tick.
    runFor(drive, 5.0);
    drive.write(SimDrive::DirectionCommand, {1});
    runFor(drive, 0.05);
    QCOMPARE(drive.value(st(1)), qint16(24));
}

// The same jog command goes to a VQ2 and to a VQ1, both set to take commands from the serial port.
void TstVqsimDrive::jogOnlyWhereTheSeriesHasIt() {
    SimDrive vq2 = serialDrive();
    QCOMPARE(vq2.write(SimDrive::JogCommand, {1}), 0);
    runFor(vq2, 3.0); // P1.05 = 1 s to base frequency: at the 6 Hz jog frequency P5.00 at once
    QCOMPARE(vq2.value(st(3)), qint16(60));
    QCOMPARE(vq2.value(st(1)), qint16(3 | 4));
    QCOMPARE(vq2.write(SimDrive::JogCommand, {0}), 0);
    // Three 50 ms ticks cover the 0.1 s the 60 Hz/s jog ramp needs from 6 Hz. The ordinary 10 s
    // ramp would shed only 0.9 Hz in that time.
    runFor(vq2, 0.15); // down on the jog ramp too, not on the 10 s of P1.02
    QCOMPARE(vq2.value(st(3)), qint16(0));
    QCOMPARE(vq2.value(st(1)), qint16(0));

    SimDrive vq1 = makeDrive("01", "01", "104");
    vq1.preset(reg(300), 3);
    QCOMPARE(vq1.write(SimDrive::JogCommand, {1}), 0); // VQ1 has no P9.31: taken, kept nowhere
    runFor(vq1, 1.0);
    // Reading back 0 rather than 1 shows the jog write was not stored.
    QCOMPARE(vq1.value(SimDrive::JogCommand), qint16(0));
    QCOMPARE(vq1.value(st(1)), qint16(0));
}

// Fault records start at 0x0620 (P6.31), newest first. The two trips fill the first two records,
// and the reset clears the active fault in st(0) so the drive can run.
void TstVqsimDrive::faultTripRecordsAndReset() {
    SimDrive drive = serialDrive();
    drive.trip(3);
    drive.trip(4);
    drive.write(SimDrive::FaultReset, {1});
    QCOMPARE(drive.value(st(0)), qint16(0));
    drive.write(SimDrive::FrequencyCommand, {300});
    drive.write(SimDrive::RunCommand, {1});
    runFor(drive, 2.0);
    QVERIFY(drive.value(st(3)) > 0);

    // External fault from the serial port: output off at once, code 7 on top of the records.
    QCOMPARE(drive.write(SimDrive::ExternalFault, {1}), 0);
    QCOMPARE(drive.value(st(0)), qint16(SimDrive::ExternalFaultCode));
    QCOMPARE(drive.value(st(3)), qint16(0));
    // The new code 7 pushes the two earlier trips down one place, and the fourth record was never
    // filled.
    const QList<int> records = {drive.value(0x0620), drive.value(0x0621), drive.value(0x0622),
                                drive.value(0x0623)};
    QCOMPARE(records, (QList<int>{7, 4, 3, 0}));
    runFor(drive, 1.0);
    QCOMPARE(drive.value(st(1)) & 3, 0);

    // No run while the fault is there; a reset does nothing while its cause remains.
    QCOMPARE(drive.write(SimDrive::RunCommand, {0}), 0);
    // The run command was still 1. Writing 0 is accepted while faulted, but a new 1 is refused
    // with IllegalValue, so a stop can still be sent.
    QCOMPARE(drive.write(SimDrive::RunCommand, {1}), SimDrive::IllegalValue);
    QCOMPARE(drive.write(SimDrive::FaultReset, {1}), 0);
    QCOMPARE(drive.value(st(0)), qint16(SimDrive::ExternalFaultCode));
    // Clearing ExternalFault first is what lets the next reset take effect.
    QCOMPARE(drive.write(SimDrive::ExternalFault, {0}), 0);
    QCOMPARE(drive.write(SimDrive::FaultReset, {1}), 0);
    QCOMPARE(drive.value(st(0)), qint16(0));
    QCOMPARE(drive.value(SimDrive::FaultReset), qint16(0)); // reads back 0
    QCOMPARE(drive.value(0x0620), qint16(7));               // the records stay
    QCOMPARE(drive.write(SimDrive::RunCommand, {1}), 0);
}

// PID is switched on with setpoint 50.0 so the process value in st(13) can be seen settling.
// Thirty seconds leaves ample time after the 10 s ramp to 60 Hz.
void TstVqsimDrive::monitorValuesAtSteadySpeed() {
    SimDrive drive = serialDrive();
    drive.write(reg(710), {500}); // PID setpoint 50.0
    drive.write(reg(700), {1});   // PID on
    drive.write(SimDrive::FrequencyCommand, {600});
    drive.write(SimDrive::RunCommand, {1});
    runFor(drive, 30.0);
    QCOMPARE(drive.value(st(3)), qint16(600));         // 60.0 Hz
    QCOMPARE(drive.value(st(6)), qint16(2300));        // output voltage P0.00 at base frequency
    QCOMPARE(drive.value(st(7)), qint16(1750));        // motor speed P0.03 at base frequency
    QCOMPARE(drive.value(st(8)), qint16(6000));        // 60 Hz × P8.01 1.0, × 100
    // 3253 matches 230 × √2 ≈ 325.3 V in tenths of a volt.
    QCOMPARE(drive.value(st(5)), qint16(3253));        // 230 V supply rectified
    QCOMPARE(drive.value(st(4)), qint16(90));          // 0.9 × the motor's 10 A at full speed
    QCOMPARE(drive.value(st(11)), qint16(900));        // motor load 90 %
    QCOMPARE(drive.value(st(10)), qint16(1000));       // analog output at full scale
    QCOMPARE(drive.value(st(12)), qint16(500));        // PID setpoint
    QVERIFY(std::abs(drive.value(st(13)) - 500) <= 1); // the process has followed
    QCOMPARE(drive.value(st(17)), qint16(1));          // relay R1: running
    // The scaled frequency is held at 327.67.
    drive.write(reg(801), {100});
    // Raising P8.01 pushes 60 Hz × P8.01 × 100 past 32767, the largest qint16. The register is
    // held there instead of wrapping to a negative value.
    runFor(drive, 0.05);
    QCOMPARE(drive.value(st(8)), qint16(32767));
}

// Frames hold the node address and the Modbus PDU with no CRC. An exception reply sets the top bit
// of the function code, then gives 01 for an unknown function, 02 for a bad address, or 03 for a
// bad value or malformed request. In the first row, 00 E6 and 00 64 are 230 and 100, the defaults
// of P0.00 and P0.01.
void TstVqsimDrive::modbusAnswersOnRawBytes_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply"); // empty: no reply
    // Wire addresses are register numbers minus one.
    QTest::newRow("read P0.00 and P0.01") << hex("01 03 00 00 00 02") << hex("01 03 04 00 E6 00 64");
    // Wire address 0x0929 is register 0x092A (P9.41); the reply holds series 2 and model 5.
    QTest::newRow("read identity") << hex("01 03 09 29 00 02") << hex("01 03 04 00 02 00 05");
    QTest::newRow("read past the group") << hex("01 03 01 13 00 01") << hex("01 83 02");
    // 0x15 is 21 registers, one over the 20 that read accepts.
    QTest::newRow("read too many") << hex("01 03 06 00 00 15") << hex("01 83 03");
    // A single write is answered by echoing the request; 0x37 is 55.
    QTest::newRow("write P1.01") << hex("01 06 01 01 00 37") << hex("01 06 01 01 00 37");
    // 0x7531 is 30001, one above P1.01's maximum.
    QTest::newRow("write P1.01 out of range") << hex("01 06 01 01 75 31") << hex("01 86 03");
    QTest::newRow("write read-only P9.39") << hex("01 06 09 27 00 01") << hex("01 86 02");
    QTest::newRow("write multiple P1.01, P1.02")
        << hex("01 10 01 01 00 02 04 00 37 00 38") << hex("01 10 01 01 00 02");
    // A good multiple write is answered with start address and count only. Two registers need a
    // byte count of 4, so 3 is refused even though the body holds three bytes.
    QTest::newRow("write multiple, byte count wrong")
        << hex("01 10 01 01 00 02 03 00 37 00") << hex("01 90 03");
    QTest::newRow("read with a short body") << hex("01 03 00 00 00") << hex("01 83 03");
    QTest::newRow("unknown function") << hex("01 2B 0E 01 00") << hex("01 AB 01");
    QTest::newRow("read coils is not a drive function") << hex("01 01 00 00 00 01") << hex("01 81 01");
    // A frame for another node, or one holding only the node byte, gets no reply at all rather
    // than an exception.
    QTest::newRow("another node") << hex("02 03 00 00 00 01") << QByteArray();
    QTest::newRow("node and nothing else") << hex("01") << QByteArray();
}

// The drive answers as node 1, and nullopt stands for silence. Comparing hex strings prints
// readable bytes on a mismatch.
void TstVqsimDrive::modbusAnswersOnRawBytes() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    SimDrive drive = makeDrive("02", "05", "107");
    const std::optional<QByteArray> answer = vqsim::answerRequest(drive, 1, request);
    QCOMPARE(answer.has_value(), !reply.isEmpty());
    if (answer) {
        QCOMPARE(answer->toHex(' '), reply.toHex(' '));
    }
}

// Node 0 is broadcast: the write is applied, as P1.01 holding 0x37 shows, but neither it nor a
// broadcast read is answered.
void TstVqsimDrive::broadcastWritesWithoutAnswer() {
    SimDrive drive = makeDrive("02", "05", "107");
    QVERIFY(!vqsim::answerRequest(drive, 1, hex("00 06 01 01 00 37")).has_value());
    QCOMPARE(drive.value(reg(101)), qint16(0x37));
    QVERIFY(!vqsim::answerRequest(drive, 1, hex("00 03 00 00 00 01")).has_value());
}

// Runs the slots without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TstVqsimDrive)
#include "tst_vqsim_drive.moc"
