// The trend's widget-free parts: the sample rings at their real capacity on a fixed clock, the
// pens' values from the monitor registers, the CSV form of the rows read back, and the trend's
// OPC rows.
#include "tools/trend/TrendPens.h"

#include <QBuffer>
#include <QTest>
#include <cmath>

using namespace velmont::trend;

namespace {

// A clock that only moves when told: 100 ms a sample from a fixed start.
constexpr qint64 kStart = 1'767'322'245'000; // 2026-01-02 03:04:05 UTC
// Sample n is stamped n whole intervals after kStart, so n = 3 gives kStart + 3 *
// kSampleIntervalMs and every stamp the tests expect can be computed back from n.
qint64 stampOf(qint64 n) {
    return kStart + n * kSampleIntervalMs;
}

// Builds the 17-register monitor array all at zero and sets only the listed indices; an index must
// be below 17.
QVector<float> monitor(std::initializer_list<std::pair<int, float>> entries) {
    QVector<float> m(17, 0.0F);
    for (const auto& [index, value] : entries) {
        m[index] = value;
    }
    return m;
}

} // namespace

class TrendModelTest : public QObject {
    Q_OBJECT

private slots:
    // The rows cover an empty ring, a partly filled one, an exactly full one, one past full and
    // several wraps, then the trend's own capacity; 24000 samples at 100 ms each is 2400 s, the 40
    // minutes of the row's name.
    void ringKeepsTheNewestAndDropsTheOldest_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<int>("appends");
        QTest::newRow("empty") << 4 << 0;
        QTest::newRow("part filled") << 4 << 3;
        QTest::newRow("exactly full") << 4 << 4;
        QTest::newRow("one past full") << 4 << 5;
        QTest::newRow("wrapped twice and more") << 4 << 11;
        QTest::newRow("the trend's own ring, one past full") << kSamplesHeld << kSamplesHeld + 1;
        QTest::newRow("the trend's own ring, 40 minutes") << kSamplesHeld << 24000;
    }
    // After the appends the ring holds the last min(capacity, appends) samples, oldest at index 0:
    // capacity 4 with 11 appends keeps samples 7 to 10, so index 0 has stamp stampOf(7) and value
    // 3.5.
    void ringKeepsTheNewestAndDropsTheOldest() {
        QFETCH(int, capacity);
        QFETCH(int, appends);
        SampleRing ring(capacity);
        for (int n = 0; n < appends; ++n) {
            ring.append(stampOf(n), n * 0.5);
        }
        const int held = std::min(capacity, appends);
        QCOMPARE(ring.size(), held);
        QCOMPARE(ring.appended(), qint64(appends));
        const int firstHeld = appends - held;
        // A step of held / 50 checks about fifty spread indices in the large rings and every index
        // in the small ones.
        for (int i = 0; i < held; i += std::max(1, held / 50)) {
            QCOMPARE(ring.stamp(i), stampOf(firstHeld + i));
            QCOMPARE(ring.value(i), (firstHeld + i) * 0.5);
        }
        if (held > 0) {
            QCOMPARE(ring.oldestStamp(), stampOf(firstHeld));
            QCOMPARE(ring.newestStamp(), stampOf(appends - 1));
            QCOMPARE(ring.value(held - 1), (appends - 1) * 0.5);
        }
        // A view that drew everything up to sample k finds the rest from this index.
        QCOMPARE(ring.indexOfAppended(appends), held);
        // A view that has drawn nothing must start at index 0.
        QCOMPARE(ring.indexOfAppended(0), 0);
        if (appends > 2) {
            const qint64 k = appends - 2;
            // Only the two newest samples are past k: capacity 4 with 5 appends holds samples 1 to
            // 4, and sample 3 sits at index 2, which is held - 2.
            QCOMPARE(ring.indexOfAppended(k), std::max(0, held - 2));
        }
        // Clearing must reset the appended count as well as the size, and the next append must
        // land at index 0.
        ring.clear();
        QCOMPARE(ring.size(), 0);
        QCOMPARE(ring.appended(), qint64(0));
        ring.append(stampOf(99), 7.0);
        QCOMPARE(ring.value(0), 7.0);
        QCOMPARE(ring.stamp(0), stampOf(99));
    }

    // A row needs exactly one value per channel; short and long rows are refused and leave every
    // channel at its earlier size.
    void rowsOfTheWrongWidthAreRefused() {
        SampleSet set(3, 10);
        QVERIFY(set.appendRow(stampOf(0), {1, 2, 3}));
        QVERIFY(!set.appendRow(stampOf(1), {1, 2}));
        QVERIFY(!set.appendRow(stampOf(1), {1, 2, 3, 4}));
        QCOMPARE(set.size(), 1);
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(set.channel(c).size(), 1);
        }
    }

    void penValuesFollowTheMonitorRegisters() {
        // Raw register integers as the status block gives them.
        const QVector<float> m = monitor(
            {{0, 452}, {1, 447}, {2, 83}, {3, 6512}, {4, 3904}, {5, 1341}, {9, 927}, {10, 555}, {11, 541}});
        // Pen 2 is register 0 times the scale divided by 10, 452 * 2.5 / 10 = 113; pen 1 takes
        // register 5 unscaled, and the other pens take their register divided by 10.
        const QVector<double> pens = penValues(m, 2.5);
        const QVector<double> expected{44.7, 1341, 452 * 2.5 / 10.0, 8.3, 92.7, 390.4, 651.2, 55.5,
                                       54.1, 45.2};
        QCOMPARE(pens.size(), kPenCount);
        for (int i = 0; i < kPenCount; ++i) {
            QVERIFY2(
                std::abs(pens[i] - expected[i]) < 1e-9,
                qPrintable(QStringLiteral("pen %1: %2 instead of %3").arg(i).arg(pens[i]).arg(expected[i])));
        }
        // Without a configuration the scaled pen plots 0; a short monitor array reads as zeros.
        QCOMPARE(penValues(m, 0.0)[2], 0.0);
        // Pen 6 reads register 3, which a two-entry array does not have, so it plots 0.
        QCOMPARE(penValues(QVector<float>(2, 10.0F), 1.0)[6], 0.0);
    }

    // After 250 samples beyond capacity the oldest row kept is sample 250, and pen 0, register 1
    // divided by 10, holds 25.0 there.
    void fullRingsTakeOnlyTheNewestRows() {
        TrendSamples samples;
        const int total = kSamplesHeld + 250;
        for (int n = 0; n < total; ++n) {
            samples.sample(stampOf(n), monitor({{1, static_cast<float>(n % 600)}}), 0.0);
        }
        QCOMPARE(samples.set().size(), kSamplesHeld);
        QCOMPARE(samples.pen(0).oldestStamp(), stampOf(250));
        QCOMPARE(samples.pen(0).value(0), (250 % 600) / 10.0);
        QCOMPARE(samples.pen(9).newestStamp(), stampOf(total - 1));
    }

    void csvReadsBackAsTheRingHeldIt() {
        TrendSamples samples;
        // With 37 samples past capacity the first row written and read back is sample 37.
        const int total = kSamplesHeld + 37; // full and wrapped
        for (int n = 0; n < total; ++n) {
            // Values across the register range, negative ones and tenths among them.
            const auto v = static_cast<float>((n * 37) % 65536 - 32768);
            samples.sample(stampOf(n),
                           monitor({{0, v}, {1, -v}, {2, 83}, {3, 6512}, {5, v}, {10, 1}, {11, -1}}), 1.5);
        }
        const SampleTable held = samples.table();
        QBuffer file;
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(writeCsv(held, file));
        // Writing left the buffer positioned at its end; reading starts again from byte 0.
        file.seek(0);
        const QByteArray head = file.readLine();
        QCOMPARE(head,
                 QByteArray("Time,Output Frequency [Hz],Motor Speed [RPM],Output Hz X P8.01 [Hz x P8.01],"
                            "Output Current [A],Motor Output Current [%],Output Voltage [V],"
                            "DC Bus Voltage [V],PID Setpoint [process units],"
                            "PID Feedback [process units],Frequency Setpoint [Hz]\r\n"));
        file.seek(0);
        SampleTable read;
        QVERIFY(readCsv(file, &read));
        QCOMPARE(read.headers, csvHeaders());
        QCOMPARE(read.stamps.size(), kSamplesHeld);
        QCOMPARE(read.stamps.front(), stampOf(37));
        QCOMPARE(read.stamps.back(), stampOf(total - 1));
        for (int c = 0; c < kPenCount; ++c) {
            const SampleRing& ring = samples.pen(c);
            for (int r = 0; r < kSamplesHeld; ++r) {
                // The text round trip keeps each value within 1e-6 and each stamp exactly, row for
                // row against the ring.
                if (std::abs(read.columns[c][r] - ring.value(r)) > 1e-6 || read.stamps[r] != ring.stamp(r)) {
                    QFAIL(qPrintable(QStringLiteral("row %1 column %2: %3 read back as %4")
                                         .arg(r)
                                         .arg(c)
                                         .arg(ring.value(r))
                                         .arg(read.columns[c][r])));
                }
            }
        }
    }

    // A header with a comma is written in quotes, and quotes inside a header are doubled.
    void csvQuotesWhatNeedsItAndRefusesWhatIsNotItsForm() {
        SampleSet set(2, 4);
        set.appendRow(stampOf(0), {0.1, -2.25});
        const SampleTable table =
            snapshot(set, {QStringLiteral("Head, with comma"), QStringLiteral("say \"hi\"")});
        QBuffer file;
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(writeCsv(table, file));
        const QByteArray text = file.data();
        // Only the fields that need it are quoted; "Time" is written bare.
        QVERIFY2(text.startsWith("Time,\"Head, with comma\",\"say \"\"hi\"\"\"\r\n"), text.constData());
        QVERIFY2(text.contains(",0.1,-2.25\r\n"), text.constData());
        file.seek(0);
        SampleTable read;
        QVERIFY(readCsv(file, &read));
        QCOMPARE(read.headers, table.headers);
        QCOMPARE(read.columns[1].front(), -2.25);

        // The inputs are, in order: an empty file, a first column not named Time, a row with more
        // fields than headers, a time that does not parse, a value that is not a number, and a
        // quote left open.
        const QList<QByteArray> broken{
            "",
            "Stamp,A\r\n",
            "Time,A\r\n2026-01-02 03:04:05.000,1,2\r\n",
            "Time,A\r\nyesterday,1\r\n",
            "Time,A\r\n2026-01-02 03:04:05.000,one\r\n",
            "Time,\"A\r\n",
        };
        for (const QByteArray& bytes : broken) {
            QBuffer in;
            in.setData(bytes);
            QVERIFY(in.open(QIODevice::ReadOnly));
            SampleTable t;
            QVERIFY2(!readCsv(in, &t), bytes.constData());
        }
    }

    // Each of the nine status items is addressed under the given channel and device prefix with an
    // "@WORD" suffix, at rate 100 and deadband 0.0.
    void opcRowsNameTheNineStatusItems() {
        const QList<velmont::OpcItemRow> rows = opcItemTable(QStringLiteral("Channel1.Device1."));
        const QStringList items{"ST00.02", "ST00.03", "ST00.04", "ST00.05", "ST00.06",
                                "ST00.07", "ST00.11", "ST00.12", "ST00.13"};
        QCOMPARE(rows.size(), items.size());
        for (int i = 0; i < rows.size(); ++i) {
            QCOMPARE(rows[i].tag, QStringLiteral("tag"));
            QCOMPARE(rows[i].item, QStringLiteral("Channel1.Device1.") + items[i] + QStringLiteral("@WORD"));
            QCOMPARE(rows[i].rate, QStringLiteral("100"));
            QCOMPARE(rows[i].deadband, QStringLiteral("0.0"));
        }
    }
};

// The trend model needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TrendModelTest)
#include "tst_trend_model.moc"
