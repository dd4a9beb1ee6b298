// The configuration report on the shipped catalogue: the file beside the configuration against a
// golden copy, the value column for short and long captions, list texts, unused parameters left
// out, the viewer asked once, an uploaded configuration asking where the report goes, and a
// report that cannot be written.
#include "ReportsFixture.h"
#include "reports/ConfigReport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace velmont;
using test::DriveType;
using test::ReportsContext;

namespace {

const DriveType kVq2{QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107")};

// The slots the fixture gives captions of chosen lengths.
constexpr int kShortCaptionSlot = 1;  // P0.01
constexpr int kLongCaptionSlot = 101; // P1.01

// A VQ2 configuration as a user would leave it: one caption of 30 and one of 70 characters,
// saved as pump.vqc; the viewer seam records what it is asked to show.
struct ReportFixture : ReportsContext {
    ReportFixture() {
        load(kVq2);
        configPath = saveAndReopen(QStringLiteral("pump.vqc"));
        doc.field(kShortCaptionSlot).caption =
            QStringLiteral("  ") + QString(30, QLatin1Char('S')) + QStringLiteral(" ");
        doc.field(kLongCaptionSlot).caption = QString(70, QLatin1Char('L'));
        ctx.openInViewer = [this](const QString& path) {
            shown.append(path);
            return viewerAnswers;
        };
    }
    QString configPath;
    QStringList shown;
    bool viewerAnswers = true;
};

QStringList fileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.removeLast(); // after the last line end
    }
    return lines;
}

} // namespace

class TstConfigReport : public QObject {
    Q_OBJECT

private slots:
    void reportBesideTheConfigurationMatchesTheGoldenCopy() {
        ReportFixture f;
        QVERIFY(!f.configPath.isEmpty());
        // The loaded captions as the report will print them, before the fixture's two edits.
        const QString written = ConfigReport(f.ctx);
        const QString expectedPath = QFileInfo(f.configPath).absolutePath() + QStringLiteral("/pump.txt");
        QCOMPARE(written, expectedPath);
        QCOMPARE(f.shown, QStringList{expectedPath});
        QVERIFY(f.prompter.prompts().isEmpty());

        QFile report(written);
        QVERIFY(report.open(QIODevice::ReadOnly));
        const QByteArray bytes = report.readAll();
        const QString golden = QStringLiteral(VELMONT_TEST_FIXTURES "/config-report-vq2.txt");
        if (qEnvironmentVariableIsSet("VELMONT_WRITE_GOLDEN")) {
            QFile out(golden);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QFile expected(golden);
        QVERIFY(expected.open(QIODevice::ReadOnly));
        QCOMPARE(bytes, expected.readAll());
    }

    // What the golden copy holds, checked from the document itself.
    void columnsListTextsAndUnusedParameters() {
        ReportFixture f;
        const QString written = ConfigReport(f.ctx);
        const QStringList lines = fileLines(written);
        QVERIFY(lines.size() > 20);
        QCOMPARE(lines.mid(0, 10),
                 (QStringList{
                     QString(), QString(), QStringLiteral("Orlenda VQ Drives Configuration Report"),
                     QStringLiteral("Report Generated: 2026-01-02 03:04:05"),
                     QStringLiteral("Config Name: pump.vqc"),
                     QStringLiteral("Model: ") + f.doc.field(942).listText.mid(3),
                     QStringLiteral("Rev: 1.07"), QString(),
                     QStringLiteral("Parameter") + QString(50, QLatin1Char(' ')) + QStringLiteral("Value"),
                     QStringLiteral("---------") + QString(50, QLatin1Char(' ')) + QStringLiteral("-----")}));

        // 30 characters: the value at column 60 of the same line; 70: at column 60 of the next.
        const QString shortCaption(30, QLatin1Char('S'));
        const qsizetype s =
            lines.indexOf(shortCaption + QString(29, QLatin1Char(' ')) + f.doc.text(kShortCaptionSlot));
        QVERIFY2(s > 0, qPrintable(f.doc.text(kShortCaptionSlot)));
        const qsizetype l = lines.indexOf(QString(70, QLatin1Char('L')));
        QVERIFY(l > 0);
        const SlotField& longField = f.doc.field(kLongCaptionSlot);
        const QString longValue =
            f.doc.hasList(kLongCaptionSlot) && longField.listVisible ? longField.listText : longField.text;
        QCOMPARE(lines.at(l + 1), QString(59, QLatin1Char(' ')) + longValue);

        // Every used parameter once, in slot order, lists by their displayed text; grey ones not.
        int listed = 0;
        int grey = 0;
        qsizetype at = 9;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            if (!f.doc.hasField(slot)) {
                continue;
            }
            const SlotField& field = f.doc.field(slot);
            const QString caption = field.caption.trimmed();
            if (field.captionColour == CaptionColour::Grey) {
                ++grey;
                QVERIFY2(!lines.contains(caption.leftJustified(59, QLatin1Char(' ')) + field.text),
                         qPrintable(caption));
                continue;
            }
            const bool list = f.doc.hasList(slot) && field.listVisible;
            const QString value = list ? field.listText : field.text;
            const QString row =
                caption.size() < 60 ? caption.leftJustified(59, QLatin1Char(' ')) + value : caption;
            const qsizetype found = lines.indexOf(row, at + 1);
            QVERIFY2(found > at, qPrintable(QStringLiteral("slot %1: %2").arg(slot).arg(row)));
            at = found;
            listed += list ? 1 : 0;
            if (list) {
                // The choice's text, not its position or code alone.
                QVERIFY2(value.contains(QLatin1Char(':')) || slot == 0 || slot == 2, qPrintable(value));
            }
        }
        QVERIFY(listed > 10);
        QVERIFY2(grey > 0, "the VQ2 model leaves some parameters unused");
    }

    // After an upload the configuration has no file: the user is asked where the report goes;
    // Cancel writes nothing and shows nothing.
    void configurationWithoutAFile() {
        ReportFixture f;
        f.doc.ConfigPath = QStringLiteral(" ");
        f.doc.ConfigFileName = QStringLiteral(" ");
        f.prompter.chooseFile(std::nullopt);
        QCOMPARE(ConfigReport(f.ctx), QString());
        QVERIFY(f.shown.isEmpty());

        const QString chosen = f.folder.path(QStringLiteral("Configs/uploaded"));
        f.prompter.chooseFile(chosen);
        QCOMPARE(ConfigReport(f.ctx), chosen + QStringLiteral(".txt"));
        QCOMPARE(f.shown, QStringList{chosen + QStringLiteral(".txt")});
        QVERIFY(fileLines(chosen + QStringLiteral(".txt")).contains(QStringLiteral("Config Name:  ")));
        QVERIFY(f.folder.logLines().filter(QStringLiteral("ConfigReport")).isEmpty());
    }

    // A report that cannot be written (its folder is a file) is reported with its place and the
    // status list is left clean; a report that nothing can show says where it is.
    void failures() {
        ReportFixture f;
        const QString blocker = f.folder.path(QStringLiteral("Configs/site"));
        {
            QFile file(blocker);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        f.doc.ConfigPath = blocker + QStringLiteral("/pump.vqc");
        f.ctx.statusList.setBarVisible(true);
        f.ctx.statusList.setStatusText(QStringLiteral("Loading"));
        QCOMPARE(ConfigReport(f.ctx), QString());
        QVERIFY(f.shown.isEmpty());
        QVERIFY(!f.folder.logLines().filter(QStringLiteral("basFunctions, ConfigReport()")).isEmpty());
        QVERIFY(!f.ctx.statusList.barVisible());
        QCOMPARE(f.ctx.statusList.statusText(), QStringLiteral(" "));

        f.doc.ConfigPath = f.configPath;
        const QString reportPath = configReportPath(f.configPath);
        f.viewerAnswers = false;
        f.prompter.clear();
        QCOMPARE(ConfigReport(f.ctx), reportPath);
        QCOMPARE(f.prompter.prompts().size(), 1);
        QVERIFY(f.prompter.prompts().front().text.contains(reportPath));
    }
};

QTEST_MAIN(TstConfigReport)
#include "tst_configreport.moc"
