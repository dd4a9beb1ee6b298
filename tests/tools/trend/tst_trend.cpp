// The trend in the program, against vqsim on a pseudo-terminal at the program's own timings (1 s
// status poll, 100 ms sampling, 200 ms redraw), and against the OPC UA test server in front of
// vqsim: the samples follow a frequency ramp as the drive sent it, the rings keep 15,000 samples,
// the span dialog's answers, PID Tuning held while the trend is open, the pens, and the exports.
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "link/CommSettingsWindow.h"
#include "link/DriveLink.h"
#include "link/OpcUaRoute.h"
#include "link/PeerProcess.h"
#include "opcua/NodeServer.h"
#include "support/ProgramOnDrive.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"
#include "tools/trend/SetTrendXDialog.h"
#include "tools/trend/StripChart.h"
#include "tools/trend/TrendWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <qcustomplot.h>

using namespace velmont;
using velmont::test::ScriptedPrompter;

namespace {

constexpr int kFrequencyCommand = 0x091B; // P9.26
constexpr int kRunCommand = 0x091C;       // P9.27
// From the drive's last reply byte to the value in the program: the RTU end-of-frame silence and
// the handling of the reply, with room for a loaded machine.
constexpr qint64 kReplyToMaster = 120;

// The output frequency (raw tenths of a hertz) in each status block reply of vqsim's stamped trace,
// with the time the reply went out.
struct Reply {
    qint64 at = 0;
    int outputFrequency = 0;
};

QList<Reply> statusReplies(const QString& trace) {
    QList<Reply> replies;
    for (const QString& line : trace.split(QLatin1Char('\n'))) {
        const qsizetype space = line.indexOf(QLatin1Char(' '));
        const qsizetype arrow = line.indexOf(QLatin1String(" -> "));
        if (space < 0 || arrow < 0) {
            continue;
        }
        const QByteArray request =
            QByteArray::fromHex(line.mid(space + 1, arrow - space - 1).toLatin1().replace(' ', ""));
        const QByteArray reply = QByteArray::fromHex(line.mid(arrow + 4).toLatin1().replace(' ', ""));
        const auto byte = [](const QByteArray& b, int i) {
            return static_cast<quint8>(b.at(i));
        };
        // A read of the status block from ST00.01 (wire address 0x2101): ST00.03 is its third word.
        if (request.size() != 8 || byte(request, 1) != 0x03 ||
            (byte(request, 2) << 8 | byte(request, 3)) != 0x2101 || reply.size() < 3 + 6 ||
            byte(reply, 1) != 0x03) {
            continue;
        }
        replies.append(
            {line.left(space).toLongLong(), static_cast<qint16>(byte(reply, 7) << 8 | byte(reply, 8))});
    }
    return replies;
}

// The program connected to a VQ2 under vqsim through the connection window, with the system's
// clock: the trend stamps its samples with real time.
struct Fixture {
    explicit Fixture(const QStringList& driveOptions = {}) {
        device = sim.startDrive(QStringLiteral(VQSIM_PROGRAM),
                                QStringList{"--series", "02", "--model", "05", "--rev", "107", "--mode",
                                            "rtu", "--serial-control", "--verbose", "--stamps"} +
                                    driveOptions);
        if (device.isEmpty()) {
            qFatal("vqsim did not start");
        }
        const QString catalogue = folder.cataloguePath();
        if (!QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), catalogue) ||
            !QFile::setPermissions(catalogue, QFile::ReadOwner | QFile::WriteOwner)) {
            qFatal("cannot prepare the test catalogue");
        }
        test::TestCatalogue::mapPort(catalogue, 1, device);
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([] {});
    }
    ~Fixture() { sim.stop(); }

    bool connectDrive() {
        return test::connectSerialDrive(*main) &&
               QTest::qWaitFor(
                   [&] { return main->panel(2)->text() == QLatin1String("Drive Status - STOP, FWD     "); },
                   8000);
    }

    TrendWindow* openTrend() {
        main->runCommand(QStringLiteral("mnuTrend"));
        return trendWindow(*main);
    }

    QString wire() {
        trace += sim.errorOutput();
        return trace;
    }

    test::PeerProcess sim;
    QString device;
    QString trace;
    test::TestFolder folder;
    ScriptedPrompter prompter;
    SystemClock clock;
    Pacer pacer{1.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
};

bool closeTrend(TrendWindow* t, ScriptedPrompter& prompter, PromptAnswer answer) {
    prompter.answer(answer);
    QPointer<QMdiSubWindow> sub(qobject_cast<QMdiSubWindow*>(t->parentWidget()));
    t->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
    return QTest::qWaitFor([&] { return sub.isNull(); }, 1000);
}

} // namespace

class TstTrend : public QObject {
    Q_OBJECT

private slots:
    // Run to 50 Hz on a 10 s ramp: every sample of the output frequency pen is the value of the
    // last status reply the drive sent before it, or, while that reply is still on its way to the
    // program or waiting for the next sampling tick, of the one before.
    void followsAFrequencyRamp() {
        Fixture f({QStringLiteral("--set"), QStringLiteral("P1.01=10.0")});
        QVERIFY(f.connectDrive());
        TrendWindow* t = f.openTrend();
        QVERIFY(t != nullptr);
        QVERIFY(f.main->driveLink().Download1(kFrequencyCommand, 500));
        QVERIFY(f.main->driveLink().Download1(kRunCommand, 1));
        QTest::qWait(8000);
        const trend::SampleRing& pen = t->samples().pen(0);
        const QList<Reply> replies = statusReplies(f.wire());
        QVERIFY2(replies.size() >= 6, qPrintable(QString::number(replies.size())));

        QSet<double> distinct;
        int checked = 0;
        for (int i = 0; i < pen.size(); ++i) {
            const qint64 at = pen.stamp(i);
            // Only samples after the first reply of this trend can be judged.
            qsizetype last = -1;
            for (qsizetype r = 0; r < replies.size() && replies[r].at <= at; ++r) {
                last = r;
            }
            if (last < 1) {
                continue;
            }
            QList<double> allowed{replies[last].outputFrequency / 10.0};
            // The master has the reply only once the line fell silent after it (50 ms in RTU);
            // the next tick takes it.
            if (at - replies[last].at <= kReplyToMaster + trend::kSampleIntervalMs) {
                allowed << replies[last - 1].outputFrequency / 10.0;
            }
            QVERIFY2(allowed.contains(pen.value(i)),
                     qPrintable(QStringLiteral("sample %1 at +%2 ms after a reply: %3, "
                                               "the drive sent %4")
                                    .arg(i)
                                    .arg(at - replies[last].at)
                                    .arg(pen.value(i))
                                    .arg(allowed.front())));
            distinct.insert(pen.value(i));
            ++checked;
        }
        // The drive really ramped while the trend watched: one value per poll.
        QVERIFY2(checked > 50, qPrintable(QString::number(checked)));
        QVERIFY2(distinct.size() >= 5, qPrintable(QString::number(distinct.size())));
        // Ten samples a second, without gaps.
        for (int i = 1; i < pen.size(); ++i) {
            QVERIFY2(pen.stamp(i) - pen.stamp(i - 1) < 300,
                     qPrintable(QString::number(pen.stamp(i) - pen.stamp(i - 1))));
        }
        QVERIFY2(pen.size() >= 60 && pen.size() <= 85, qPrintable(QString::number(pen.size())));
        QVERIFY(f.main->driveLink().Download1(kRunCommand, 0));
    }

    // The rings hold 15,000 samples and drop the oldest; the plot holds what the rings hold. The
    // PID Tuning entry stays unavailable while the trend is open, whatever the poll finds, and
    // comes back when it closes; Cancel on the close question keeps every sample.
    void fullRingsAndThePidEntry() {
        Fixture f;
        QVERIFY(f.connectDrive());
        QAction* pid = f.main->menuEntry(QStringLiteral("mnuPID"));
        QVERIFY(QTest::qWaitFor([&] { return pid->isEnabled(); }, 3000));
        TrendWindow* t = f.openTrend();
        QVERIFY(t != nullptr);
        QVERIFY(!pid->isEnabled());
        QTest::qWait(2500); // two poll ticks refresh the menus
        QVERIFY(!pid->isEnabled());

        const trend::SampleRing& pen = t->samples().pen(6);
        QVERIFY(pen.size() >= 20);
        const qint64 firstStamp = pen.stamp(0);
        for (int i = 0; i < trend::kSamplesHeld + 100; ++i) {
            t->tmrTrend_Timer();
        }
        QCOMPARE(t->samples().set().size(), trend::kSamplesHeld);
        QVERIFY(pen.oldestStamp() > firstStamp);
        QVERIFY(pen.appended() >= trend::kSamplesHeld + 120);
        t->chkPen(6)->setChecked(true);
        t->chart()->redrawNow();
        QCOMPARE(t->chart()->plottedPoints(6), trend::kSamplesHeld);

        const int held = t->samples().set().size();
        QVERIFY(!closeTrend(t, f.prompter, PromptAnswer::Cancel));
        QCOMPARE(f.prompter.prompts().back().title, QStringLiteral(" Unsaved Data May Exist"));
        QCOMPARE(f.prompter.prompts().back().text,
                 QStringLiteral(
                     "Any information collected by this trend will be lost.\rEnsure any needed data has "
                     "been saved before closing."));
        QVERIFY(trendWindow(*f.main) == t);
        QVERIFY(t->samples().set().size() >= held);
        QVERIFY(!pid->isEnabled());
        QVERIFY(closeTrend(t, f.prompter, PromptAnswer::Ok));
        QVERIFY(pid->isEnabled());
    }

    // Box 6 sets the value axis to 800 whether checked or cleared; box 10 switches every pen and
    // each runs its own rule; a pen switched on shows its past samples.
    void pens() {
        Fixture f;
        QVERIFY(f.connectDrive());
        TrendWindow* t = f.openTrend();
        QVERIFY(t != nullptr);
        QTest::qWait(600);
        trend::StripChart* chart = t->chart();
        for (int i = 0; i < trend::kPenCount; ++i) {
            QVERIFY(!chart->channelVisible(i));
            QVERIFY(!t->chkPen(i)->isChecked());
        }
        QCOMPARE(chart->ySpan(0), 500.0);
        t->chkPen(0)->setChecked(true);
        QCOMPARE(chart->ySpan(0), 500.0);
        QCOMPARE(chart->plottedPoints(0), t->samples().pen(0).size());
        t->chkPen(6)->setChecked(true);
        QCOMPARE(chart->ySpan(0), 800.0);
        chart->setYSpan(0, 500.0);
        t->chkPen(6)->setChecked(false);
        QCOMPARE(chart->ySpan(0), 800.0);
        // The bus of a 400 V drive at rest: the value axis holds it.
        t->chkPen(6)->setChecked(true);
        chart->redrawNow();
        QVERIFY(chart->yUpper(0) >= t->samples().pen(6).value(t->samples().pen(6).size() - 1));
        chart->setYSpan(0, 500.0);
        t->chkPen(10)->setChecked(true);
        for (int i = 0; i < trend::kPenCount; ++i) {
            QVERIFY(chart->channelVisible(i));
            QVERIFY(t->chkPen(i)->isChecked());
        }
        QCOMPARE(chart->ySpan(0), 500.0); // box 6 was already checked: no change, no rule
        t->chkPen(10)->setChecked(false);
        for (int i = 0; i < trend::kPenCount; ++i) {
            QVERIFY(!chart->channelVisible(i));
        }
        QCOMPARE(chart->ySpan(0), 800.0);
        QVERIFY(closeTrend(t, f.prompter, PromptAnswer::Ok));
    }

    // The right button opens the plot's menu, whose first entry is the span dialog; accepted
    // spans move the time axis, refused ones leave it with the dialog's messages.
    void spanDialog() {
        Fixture f;
        QVERIFY(f.connectDrive());
        TrendWindow* t = f.openTrend();
        QVERIFY(t != nullptr);
        t->chkPen(0)->setChecked(true);
        QCustomPlot* plot = t->chart()->plot();
        QTest::mouseRelease(plot, Qt::RightButton, {}, plot->rect().center());
        QVERIFY(QTest::qWaitFor([&] { return t->plotMenu()->isVisible(); }, 1000));
        QAction* spanEntry = t->plotMenu()->actions().front();
        QCOMPARE(spanEntry->text(), QStringLiteral("X Axis Time Span..."));
        t->plotMenu()->hide();
        spanEntry->trigger();
        auto* dialog = f.main->findChild<trend::SetTrendXDialog*>(QStringLiteral("frmSetTrendX"));
        QVERIFY(dialog != nullptr && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("  Trend X Axis Time"));
        QCOMPARE(dialog->tag(), QStringLiteral("1"));
        QCOMPARE(dialog->txtXMinutes()->text(), QStringLiteral("5.04"));

        struct Entry {
            const char* text;
            const char* title; // nullptr: accepted
            double minutes;    // the span afterwards
        };
        const Entry entries[] = {
            {"250", nullptr, 250.0},
            {"abc", "Invalid Entry", 250.0},
            {"251", "Value Out Of Range", 250.0},
            {"-1", "Value Out Of Range", 250.0},
            {"0", "Value Out Of Range", 250.0},
            {"0.5", nullptr, 0.5},
            {"12", nullptr, 12.0},
        };
        for (const Entry& e : entries) {
            f.prompter.clear();
            dialog->txtXMinutes()->setText(QLatin1String(e.text));
            QTest::keyClick(dialog->txtXMinutes(), Qt::Key_Return);
            QVERIFY2(std::abs(t->chart()->xSpanDays() * 1440.0 - e.minutes) < 1e-9, e.text);
            QVERIFY(dialog->isVisible());
            if (e.title == nullptr) {
                QVERIFY2(f.prompter.prompts().isEmpty(), e.text);
                QVERIFY(std::abs((t->chart()->xUpper() - t->chart()->xLower()) - e.minutes * 60.0) < 1e-3);
                continue;
            }
            QCOMPARE(f.prompter.prompts().size(), 1);
            QCOMPARE(f.prompter.prompts().front().title, QLatin1String(e.title));
            if (QLatin1String(e.title) == QLatin1String("Invalid Entry")) {
                QCOMPARE(f.prompter.prompts().front().text, QStringLiteral("Pleas enter a valid number."));
                QCOMPARE(f.prompter.prompts().front().icon, PromptIcon::Exclamation);
                QCOMPARE(dialog->txtXMinutes()->text(), QStringLiteral("250"));
            } else {
                QCOMPARE(f.prompter.prompts().front().text, QStringLiteral("Enter a value 0 - 250."));
                QCOMPARE(f.prompter.prompts().front().icon, PromptIcon::None);
            }
        }
        dialog->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        QVERIFY(!dialog->isVisible());
        QVERIFY(closeTrend(t, f.prompter, PromptAnswer::Ok));
    }

    // The CSV holds the rows the rings held when it was asked for, read back value for value;
    // sampling goes on at its pace while the file is written; the PNG is the plot.
    void exports() {
        Fixture f;
        QVERIFY(f.connectDrive());
        TrendWindow* t = f.openTrend();
        QVERIFY(t != nullptr);
        QTest::qWait(1500);
        for (int i = 0; i < trend::kSamplesHeld; ++i) {
            t->tmrTrend_Timer(); // full rings, as after 25 minutes
        }
        t->chkPen(10)->setChecked(true);
        const QString csv = f.folder.path() + QStringLiteral("/trend");
        f.prompter.chooseFile(csv);
        QSignalSpy done(t, &TrendWindow::csvExported);
        const qint64 before = t->samples().pen(0).appended();
        QVERIFY(t->exportCsv());
        const trend::SampleTable asked = t->samples().table();
        QVERIFY(done.wait(10000));
        QCOMPARE(done.front().at(0).toBool(), true);
        QCOMPARE(done.front().at(1).toString(), csv + QStringLiteral(".csv"));
        QVERIFY(t->exportStatus().startsWith(QStringLiteral("15000 samples written to trend.csv")));
        QFile file(csv + QStringLiteral(".csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        trend::SampleTable read;
        QVERIFY(trend::readCsv(file, &read));
        QCOMPARE(read.headers, trend::csvHeaders());
        QCOMPARE(read.stamps.size(), trend::kSamplesHeld);
        QCOMPARE(read.stamps, asked.stamps);
        for (int c = 0; c < trend::kPenCount; ++c) {
            for (int r = 0; r < read.stamps.size(); ++r) {
                if (std::abs(read.columns[c][r] - asked.columns[c][r]) > 1e-6) {
                    QFAIL(qPrintable(QStringLiteral("row %1 pen %2").arg(r).arg(c)));
                }
            }
        }
        // The timer kept sampling while the thread wrote.
        QTest::qWait(350);
        QVERIFY(t->samples().pen(0).appended() > before + 2);

        const QString png = f.folder.path() + QStringLiteral("/plot.png");
        f.prompter.chooseFile(png);
        QVERIFY(t->exportPng());
        QImage picture(png);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), t->chart()->plot()->size());

        // A folder that is not there: the user is told, and the log has it.
        f.prompter.clear();
        f.prompter.chooseFile(f.folder.path() + QStringLiteral("/no/such/folder/trend.csv"));
        QSignalSpy failed(t, &TrendWindow::csvExported);
        QVERIFY(t->exportCsv());
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.front().at(0).toBool(), false);
        QCOMPARE(f.prompter.prompts().back().title, QStringLiteral("Export Failed"));
        QVERIFY(closeTrend(t, f.prompter, PromptAnswer::Ok));
    }

    // Without a link the entry asks whether to connect, and No opens nothing.
    void notConnected() {
        Fixture f;
        f.prompter.answer(PromptAnswer::No);
        QVERIFY(f.openTrend() == nullptr);
        QCOMPARE(f.prompter.prompts().size(), 1);
        QCOMPARE(f.prompter.prompts().front().title, QStringLiteral("No Connection Present"));
        QCOMPARE(
            f.prompter.prompts().front().text,
            QStringLiteral("You don't appear to be connected to a drive.\rWould you like to connect now?"));
        QCOMPARE(f.prompter.prompts().front().icon, PromptIcon::Critical);
    }

    // Over the OPC route: the nine status items on the fourth data control at 100 ms, the samples
    // following the drive's run to 30 Hz, and the group released on close.
    void overOpc() {
        test::DriveGateway gateway;
        QString reason;
        QVERIFY2(gateway.start(QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107"), &reason,
                               {QStringLiteral("--serial-control"), QStringLiteral("--set"),
                                QStringLiteral("P1.01=1.0")}),
                 qPrintable(reason));
        test::TestFolder folder;
        ScriptedPrompter prompter;
        SystemClock clock;
        Pacer pacer{1.0};
        AppContext ctx{folder.environment(), prompter, clock, pacer};
        QVERIFY(test::copyShippedCatalogue(folder));
        QVERIFY(test::pointOpcServerAt(folder.cataloguePath(), QStringLiteral("Orlenda.PelorumServer"),
                                       gateway.server.url()));
        MainWindow main(ctx);
        main.setEndProgram([] {});
        QVERIFY(test::connectOpcDevice(main, QStringLiteral("Orlenda.PelorumServer"),
                                       QStringLiteral("Channel1.Device1")));

        main.runCommand(QStringLiteral("mnuTrend"));
        TrendWindow* t = trendWindow(main);
        QVERIFY(t != nullptr);
        OpcDataControl& data = main.driveLink().opc().data(4);
        QStringList expected;
        for (const char* item : {"ST00.02", "ST00.03", "ST00.04", "ST00.05", "ST00.06", "ST00.07", "ST00.11",
                                 "ST00.12", "ST00.13"}) {
            expected << QStringLiteral("Channel1.Device1.") + QLatin1String(item) + QStringLiteral("@WORD");
        }
        QStringList items = data.items();
        items.sort();
        expected.sort();
        QCOMPARE(items, expected);

        QVERIFY(main.driveLink().Download1(kFrequencyCommand, 300));
        QVERIFY(main.driveLink().Download1(kRunCommand, 1));
        const trend::SampleRing& output = t->samples().pen(0);
        const trend::SampleRing& setpoint = t->samples().pen(9);
        QVERIFY(QTest::qWaitFor([&] { return !output.isEmpty() && output.value(output.size() - 1) == 30.0; },
                                8000));
        QCOMPARE(setpoint.value(setpoint.size() - 1), 30.0);
        // On the way up the pen passed through values between, as the 100 ms items brought them.
        QSet<double> seen;
        for (int i = 0; i < output.size(); ++i) {
            seen.insert(output.value(i));
        }
        QVERIFY2(seen.size() >= 4, qPrintable(QString::number(seen.size())));
        QVERIFY(main.driveLink().Download1(kRunCommand, 0));

        prompter.answer(PromptAnswer::Ok);
        QPointer<QMdiSubWindow> sub(qobject_cast<QMdiSubWindow*>(t->parentWidget()));
        t->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        QVERIFY(QTest::qWaitFor([&] { return sub.isNull(); }, 1000));
        QVERIFY(!data.subscribed());
    }
};

QTEST_MAIN(TstTrend)
#include "tst_trend.moc"
