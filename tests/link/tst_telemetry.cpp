// The connected drive's values: decoded as the drive means them, and a signal for every real
// change only, so that windows following them redraw when something happened and not more.
#include "link/DriveTelemetry.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmont;

class TstTelemetry : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a raw status word with the run, jog and direction texts it must decode to. A
    // single space is the jog text in the rows without an active jog.
    void statusWordDecoding_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("run");
        QTest::addColumn<QString>("jog");
        QTest::addColumn<QString>("direction");
        QTest::newRow("stopped") << 0x0000 << "STOP"
                                 << " "
                                 << "FWD";
        QTest::newRow("running, reversing to forward") << 0x000B << "RUN"
                                                       << " "
                                                       << "Rev To Fwd Transition";
        QTest::newRow("standby, jog, reverse") << 0x001E << "Standby"
                                               << "JOG Active"
                                               << "REV";
        QTest::newRow("stopping, forward to reverse") << 0x0011 << "Run To Stop Transition"
                                                      << " "
                                                      << "Fwd To Rev Transition";
    }

    void statusWordDecoding() {
        QFETCH(int, word);
        QFETCH(QString, run);
        QFETCH(QString, jog);
        QFETCH(QString, direction);
        // A fresh object per row, so texts left by one row cannot satisfy the next.
        DriveTelemetry t;
        t.setStatusWord(word);
        QCOMPARE(t.values().RunStateText, run);
        QCOMPARE(t.values().JogText, jog);
        QCOMPARE(t.values().DirectionText, direction);
        // A word with the top bit set leaves the texts as they were.
        t.setStatusWord(-32768 | 0x0003);
        // -32768 | 3 is 0x8003 as a 16-bit word, which reads back signed as -32765. The word
        // itself is stored though the texts stay.
        QCOMPARE(t.values().DriveStatusWord, -32765);
        QCOMPARE(t.values().RunStateText, run);
    }

    void signalsFireOnChangesOnly() {
        DriveTelemetry t;
        // One spy per signal, so each count shows which group of values a setter touched.
        QSignalSpy identity(&t, &DriveTelemetry::identityChanged);
        QSignalSpy status(&t, &DriveTelemetry::statusChanged);
        QSignalSpy monitor(&t, &DriveTelemetry::monitorChanged);
        QSignalSpy health(&t, &DriveTelemetry::healthChanged);

        t.clearIdentity(); // already "Not Connected"
        QCOMPARE(identity.size(), 0);
        t.setSeriesAndModel(QStringLiteral("2"), QStringLiteral("5"));
        t.setSeriesAndModel(QStringLiteral("2"), QStringLiteral("5"));
        t.setRevision(QStringLiteral("107"));
        // Two signals: the repeated series and model with equal values emit nothing, and the
        // revision emits once.
        QCOMPARE(identity.size(), 2);
        QCOMPARE(t.values().DriveRev, QStringLiteral("107"));

        t.setStatusWord(3);
        t.setStatusWord(3);
        t.setFaultCode(0);
        // Only the first status word is a change; the repeat and a fault code of 0 leave the count
        // at 1.
        QCOMPARE(status.size(), 1);
        t.setMonitorValue(1, 600.0F);
        t.setMonitorValue(1, 600.0F);
        t.setMonitorValue(17, 1.0F); // there is no entry 17
        // The repeated 600 and the out-of-range entry 17 are both dropped without a signal.
        QCOMPARE(monitor.size(), 1);

        t.setHealth(LinkHealth::Healthy);
        t.setHealth(LinkHealth::Skipped); // a tick inside a running poll
        t.setHealth(LinkHealth::Healthy);
        t.setHealth(LinkHealth::Lost);
        // Two signals from four calls, for the first Healthy and for Lost. Skipped neither signals
        // nor replaces the held Healthy, so the Healthy after it is no change.
        QCOMPARE(health.size(), 2);
        QCOMPARE(t.health(), LinkHealth::Lost);
        t.clearIdentity();
        // With an identity held, clearing it is a change and emits a third time.
        QCOMPARE(identity.size(), 3);
        QCOMPARE(t.values().DriveSeries, QStringLiteral("Not Connected"));
    }
};

QTEST_GUILESS_MAIN(TstTelemetry)
#include "tst_telemetry.moc"
