// The PID tuning window's widget-free part: the gain entry check with its refusals and register
// values, the texts the boxes show, the setpoint's register value, the mode check and the OPC item
// table.
#include "link/DriveLink.h"
#include "tools/pid/PidModel.h"

#include <QTest>
#include <optional>

using namespace velmont;
using velmont::pid::GainVerdict;

// The declarations let QTest data columns carry GainVerdict and std::optional<double> values.
Q_DECLARE_METATYPE(velmont::pid::GainVerdict)
Q_DECLARE_METATYPE(std::optional<double>)

class TstPidModel : public QObject {
    Q_OBJECT

private slots:
    // Index 0 is P, 1 is I, 2 is D; raw is checked only on acceptance, and message is empty when
    // the entry is accepted.
    void gainEntries_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("limit");
        QTest::addColumn<GainVerdict>("verdict");
        QTest::addColumn<int>("raw");
        QTest::addColumn<QString>("message");
        const std::optional<double> none;
        const QString low = QStringLiteral("Value must be 0 or greater.");
        // P is stored in tenths, so 1.5 becomes 15.
        QTest::newRow("P 1.5") << 0 << "1.5" << std::optional<double>(10) << GainVerdict::Accepted << 15
                               << "";
        // The limit is inclusive: exactly 10 is accepted as 100.
        QTest::newRow("P at its limit")
            << 0 << "10" << std::optional<double>(10) << GainVerdict::Accepted << 100 << "";
        QTest::newRow("P 0") << 0 << "0" << std::optional<double>(10) << GainVerdict::Accepted << 0 << "";
        QTest::newRow("P blanks around")
            << 0 << " 2.5 " << std::optional<double>(10) << GainVerdict::Accepted << 25 << "";
        // 1.26 becomes 12.6 tenths and rounds to 13.
        QTest::newRow("P rounds to tenths")
            << 0 << "1.26" << std::optional<double>(10) << GainVerdict::Accepted << 13 << "";
        QTest::newRow("I hundredths")
            << 1 << "0.57" << std::optional<double>(100) << GainVerdict::Accepted << 57 << "";
        QTest::newRow("D 0.005 rounds up")
            << 2 << "0.005" << std::optional<double>(1) << GainVerdict::Accepted << 1 << "";
        // The message prints the limit without trailing zeros: 10, 1, 2.5.
        QTest::newRow("P above the limit")
            << 0 << "10.1" << std::optional<double>(10) << GainVerdict::TooHigh << 0
            << "Value entered is greater than the parameter's high range of 10.";
        QTest::newRow("D above a fractional limit")
            << 2 << "1.01" << std::optional<double>(1) << GainVerdict::TooHigh << 0
            << "Value entered is greater than the parameter's high range of 1.";
        QTest::newRow("I limit 2.5") << 1 << "3" << std::optional<double>(2.5) << GainVerdict::TooHigh << 0
                                     << "Value entered is greater than the parameter's high range of 2.5.";
        // Negative, non-numeric, empty, unit-suffixed, nan, inf and overflowing entries all get
        // the same Too Low refusal; there is no separate verdict for text that is not a number.
        QTest::newRow("D -1") << 2 << "-1" << std::optional<double>(1) << GainVerdict::TooLow << 0 << low;
        QTest::newRow("P -0.01") << 0 << "-0.01" << std::optional<double>(10) << GainVerdict::TooLow << 0
                                 << low;
        QTest::newRow("abc") << 0 << "abc" << std::optional<double>(10) << GainVerdict::TooLow << 0 << low;
        QTest::newRow("empty") << 1 << "" << std::optional<double>(100) << GainVerdict::TooLow << 0 << low;
        QTest::newRow("number with a unit")
            << 0 << "2 s" << std::optional<double>(10) << GainVerdict::TooLow << 0 << low;
        QTest::newRow("nan") << 0 << "nan" << std::optional<double>(10) << GainVerdict::TooLow << 0 << low;
        // With no limit at all, inf and 1e999 are still Too Low rather than Too High.
        QTest::newRow("inf") << 0 << "inf" << none << GainVerdict::TooLow << 0 << low;
        QTest::newRow("huge exponent") << 0 << "1e999" << none << GainVerdict::TooLow << 0 << low;
        // A drive the catalogue does not know: the register's range is the limit.
        QTest::newRow("unknown drive P at the register's end")
            << 0 << "3276.7" << none << GainVerdict::Accepted << 32767 << "";
        QTest::newRow("unknown drive P past the register's end")
            << 0 << "3276.8" << none << GainVerdict::TooHigh << 0
            << "Value entered is greater than the parameter's high range of 3276.7.";
        QTest::newRow("unknown drive I past the register's end")
            << 1 << "400" << none << GainVerdict::TooHigh << 0
            << "Value entered is greater than the parameter's high range of 327.67.";
        // A catalogue limit above the register's range does not widen it: 500 is refused against
        // 327.67, not against 1000.
        QTest::newRow("catalogue limit beyond the register")
            << 2 << "500" << std::optional<double>(1000) << GainVerdict::TooHigh << 0
            << "Value entered is greater than the parameter's high range of 327.67.";
    }
    // Every row compares the verdict and the message; only acceptances check raw and an empty
    // title, and each refusal has its own fixed title.
    void gainEntries() {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(std::optional<double>, limit);
        QFETCH(GainVerdict, verdict);
        QFETCH(int, raw);
        QFETCH(QString, message);
        const pid::GainCheck check = pid::checkGain(index, text, limit);
        QCOMPARE(check.verdict, verdict);
        QCOMPARE(check.text, message);
        switch (verdict) {
        case GainVerdict::Accepted:
            QCOMPARE(check.raw, raw);
            QVERIFY(check.title.isEmpty());
            break;
        case GainVerdict::TooLow:
            QCOMPARE(check.title, QStringLiteral("Value Too Low!"));
            break;
        case GainVerdict::TooHigh:
            QCOMPARE(check.title, QStringLiteral("Value Too High!"));
            break;
        }
    }

    // Each gain's register, catalogue slot and the ring channel its mark goes to: registers 0x0715
    // to 0x0717 and channels 2 to 4 run in P, I, D order.
    void gainsTheirRegistersAndMarks() {
        QCOMPARE(pid::gain(0).reg, 0x0715);
        QCOMPARE(pid::gain(1).reg, 0x0716);
        QCOMPARE(pid::gain(2).reg, 0x0717);
        QCOMPARE(pid::gain(0).slot, 720);
        QCOMPARE(pid::gain(2).slot, 722);
        QCOMPARE(pid::gain(0).markChannel, 2);
        QCOMPARE(pid::gain(1).markChannel, 3);
        QCOMPARE(pid::gain(2).markChannel, 4);
    }

    // The inverse of the entry scaling: a raw register value shown without trailing zeros, for
    // example P 10 gives "1" and I 157 gives "1.57".
    void boxTexts_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("P 10") << 0 << 10.0 << "1";
        QTest::newRow("P 15") << 0 << 15.0 << "1.5";
        QTest::newRow("I 1") << 1 << 1.0 << "0.01";
        QTest::newRow("I 157") << 1 << 157.0 << "1.57";
        QTest::newRow("D 0") << 2 << 0.0 << "0";
        QTest::newRow("D 10") << 2 << 10.0 << "0.1";
    }
    void boxTexts() {
        QFETCH(int, index);
        QFETCH(double, raw);
        QFETCH(QString, text);
        QCOMPARE(pid::gainText(index, raw), text);
    }

    // The knob position is stored in tenths, rounded half up: 45.67 and 45.65 give 457, and 45.64
    // gives 456.
    void setpointRegister_data() {
        QTest::addColumn<double>("position");
        QTest::addColumn<int>("reg");
        QTest::newRow("45.67") << 45.67 << 457;
        QTest::newRow("45.65 half up") << 45.65 << 457;
        QTest::newRow("45.64") << 45.64 << 456;
        QTest::newRow("0") << 0.0 << 0;
        QTest::newRow("999.9") << 999.9 << 9999;
        // 5000 would be 50000 tenths and is held at the register's 32767.
        QTest::newRow("beyond 16 bits") << 5000.0 << 32767;
    }
    void setpointRegister() {
        QFETCH(double, position);
        QFETCH(int, reg);
        QCOMPARE(pid::setpointRegister(position), reg);
    }

    // Ready only when the mode is above 0 and the setpoint source is exactly 1; mode 2 counts as
    // ready, source 0 or 2 does not.
    void modeCheck_data() {
        QTest::addColumn<double>("mode");
        QTest::addColumn<double>("source");
        QTest::addColumn<bool>("ready");
        QTest::newRow("PID from the serial line") << 1.0 << 1.0 << true;
        QTest::newRow("mode 2") << 2.0 << 1.0 << true;
        QTest::newRow("PID off") << 0.0 << 1.0 << false;
        QTest::newRow("setpoint from the keypad") << 1.0 << 2.0 << false;
        QTest::newRow("setpoint source 0") << 1.0 << 0.0 << false;
        // Two failed reads return DriveLink::kUploadError and must never count as ready.
        QTest::newRow("failed reads")
            << double(DriveLink::kUploadError) << double(DriveLink::kUploadError) << false;
    }
    void modeCheck() {
        QFETCH(double, mode);
        QFETCH(double, source);
        QFETCH(bool, ready);
        QCOMPARE(pid::pidModeReady(mode, source), ready);
    }

    // The prefix is appended as given, trailing dot included; the eight rows come in the listed
    // order, the first three at rate 250 and the rest at 100, all with tag "tag" and deadband
    // "0.0" as text.
    void opcItems() {
        const QList<OpcItemRow> table = pid::opcItemTable(QStringLiteral("Channel1.Device1."));
        const QStringList items = {"P07.00@WORD", "P07.01@WORD", "P07.02@WORD", "P07.10@WORD",
                                   "P07.20@WORD", "P07.21@WORD", "P07.22@WORD", "ST00.13@WORD"};
        QCOMPARE(table.size(), items.size());
        for (int i = 0; i < table.size(); ++i) {
            QCOMPARE(table[i].tag, QStringLiteral("tag"));
            QCOMPARE(table[i].item, QStringLiteral("Channel1.Device1.") + items[i]);
            QCOMPARE(table[i].rate, i < 3 ? QStringLiteral("250") : QStringLiteral("100"));
            QCOMPARE(table[i].deadband, QStringLiteral("0.0"));
        }
    }
};

// No widgets are involved, so QTEST_GUILESS_MAIN runs without a GUI application.
QTEST_GUILESS_MAIN(TstPidModel)
#include "tst_pid_model.moc"
