/*
 * Tests reading and writing configuration files without a window. Each test builds a Fixture with
 * the shipped catalogue and a fixed clock, loads a drive type with getParamData, then calls
 * SaveFile, OpenFile or the File menu handlers. A saved file has a '#' header naming series, model
 * and revision, four more header lines, then one line per slot: a slot code of three digits below
 * series 03 and four from it, followed by the value. snapshot records each field's text, list
 * index, enabled state and caption colour so a round trip can be compared field by field.
 * differenceFromFile reads a file apart from the program's reader as an independent check.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "catalogue/CatalogueConnection.h"
#include "document/Loader.h"
#include "document/Slots.h"
#include "files/ConfigFile.h"
#include "files/FileCommands.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// Folder of the hand-written fixture files, fixed at build time.
const QString kFixtures = QStringLiteral(VELMONT_TEST_FIXTURES);

struct Fixture {
    // The catalogue is copied in the constructor body, after folder has been built.
    Fixture() { QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath()); }
    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    ConfigDocument& doc = ctx.document;

    QString path(const QString& name) const { return folder.path(QStringLiteral("Configs/") + name); }
    // Fills the document with the parameter table of series s, model m and revision r, then sets
    // mode "1", the mode the detailed entry uses.
    void load(const QString& s, const QString& m, const QString& r) {
        getParamData(ctx, QStringLiteral("qryTabParams"), s, m, r);
        doc.ConfigMode = QStringLiteral("1");
    }
    // Opens a file through the File menu's command, as the user would.
    void openThroughMenu(const QString& file) {
        prompter.chooseFile(file);
        mnuOpenDetailed_Click(ctx);
    }
    // A missing or unreadable file yields an empty array, so comparing it with expected bytes
    // fails instead of stopping the test.
    QByteArray bytes(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // WriteOnly replaces any earlier content, so the file holds exactly content afterwards.
    void write(const QString& file, const QByteArray& content) const {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
};

// One field's visible state. The defaulted == compares all four members, which is what a round
// trip must keep.
struct SlotState {
    QString text;
    int listIndex;
    bool enabled;
    CaptionColour colour;
    bool operator==(const SlotState&) const = default;
};

// Covers slots 0 to kLastFieldSlot that have a field, keyed by slot, so two snapshots of the same
// model line up key by key.
QMap<int, SlotState> snapshot(const ConfigDocument& doc) {
    QMap<int, SlotState> state;
    for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
        if (doc.hasField(slot)) {
            const SlotField& f = doc.field(slot);
            state.insert(slot, {f.text, f.listIndex, f.textEnabled, f.captionColour});
        }
    }
    return state;
}

// What a file says, read independently of the program's reader: the slot and value of every
// parameter line, in the layout its header's series chooses. Empty when the document holds
// exactly those values in every field the loaded model shows; otherwise the first difference.
QString differenceFromFile(const ConfigDocument& doc, const QByteArray& bytes) {
    // Split on LF with any trailing CR removed, so CR LF and LF-only files give the same lines.
    QStringList lines = QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    // The two characters after '#' give the series: "#0303104" yields 3 and four-digit codes,
    // "#0203107" yields 2 and three-digit codes.
    const int codeLength = lines.value(0).mid(1, 2).toInt() >= 3 ? 4 : 3;
    QMap<int, QString> values;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString& line = lines[n];
        bool ok = false;
        // With three digits, "0038000" gives slot 3 and the value "8000"; with four, "100502"
        // gives slot 1005 and the value "02".
        const int slot = line.left(codeLength).toInt(&ok);
        // A line must start with a digit and run past three characters, so header lines and bare
        // codes are skipped. A slot given twice keeps its last value.
        if (ok && line.size() > 3 && line.at(0).isDigit()) {
            values.insert(slot, line.mid(codeLength));
        }
    }
    for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
        // Only fields the loaded model shows are checked; hidden ones need not appear in the file.
        if (!doc.hasField(slot) || !doc.field(slot).textVisible) {
            continue;
        }
        if (!values.contains(slot)) {
            return QStringLiteral("%1 is not in the file").arg(displayCode(slot));
        }
        bool ok = false;
        // Compared as numbers, so "01" in the file matches "1" in the field. A value that does not
        // parse always counts as a difference.
        const double inFile = values.value(slot).toDouble(&ok);
        if (!ok || inFile != doc.text(slot).toDouble()) {
            return QStringLiteral("%1 holds \"%2\", the file \"%3\"")
                .arg(displayCode(slot), doc.text(slot), values.value(slot).left(20));
        }
    }
    return {};
}

// Names the colour for failure messages; every colour other than grey and black is reported as
// red.
const char* colourName(CaptionColour c) {
    return c == CaptionColour::Grey ? "grey" : c == CaptionColour::Black ? "black" : "red";
}

} // namespace

// Each test builds its own Fixture, so files and document state do not carry from one test to the
// next.
class TestConfigFile : public QObject {
    Q_OBJECT
private slots:
    // Every model and revision: a new configuration, saved and opened again, is the same
    // document; an edited one too.
    void everyShippedTypeSurvivesSaveAndOpen() {
        Fixture f;
        // The catalogue's list of drive models drives the loop; type names the current row in
        // failure messages.
        Recordset models = CatalogueConnection(f.folder.cataloguePath()).driveModels();
        int types = 0;
        for (models.moveFirst(); !models.eof(); models.moveNext(), ++types) {
            const QString s = models.value("SeriesCode").toString();
            const QString m = models.value("ModelCode").toString();
            const QString r = models.value("Rev").toString();
            const QString type = s + "/" + m + "/" + r;
            f.load(s, m, r);
            // One edit within the limits, so that a red caption must survive as well.
            if (f.doc.field(101).textVisible) {
                f.doc.setText(101, QStringLiteral("12.5"));
                f.doc.field(101).captionColour = CaptionColour::Red;
            }
            // Taken before the save, so anything the save or the next open changes shows up in the
            // comparison.
            const QMap<int, SlotState> before = snapshot(f.doc);
            const QString file = f.path(QStringLiteral("round.vqc"));
            QVERIFY2(SaveFile(f.ctx, file), qPrintable(type));
            // Split on CR LF, the separator the program writes.
            const QStringList lines = QString::fromLocal8Bit(f.bytes(file)).split(QStringLiteral("\r\n"));
            const bool vq3 = s.toInt() >= 3;
            QCOMPARE(lines.first(), "#" + s + m + r);
            // The header line plus four more, then 228 parameter lines from series 03 or 222 below
            // it, plus the empty tail. For a series 02 file that is 5 + 222 + 1 = 228 entries.
            QCOMPARE(lines.size(), 5 + (vq3 ? 228 : 222) + 1); // the last CR LF leaves an empty tail
            // The first parameter line is slot 0 and the last is slot 1005 or 942, in the code
            // width of the series.
            QCOMPARE(lines[5].left(vq3 ? 4 : 3), vq3 ? QStringLiteral("0000") : QStringLiteral("000"));
            QCOMPARE(lines[lines.size() - 2].left(vq3 ? 4 : 3),
                     vq3 ? QStringLiteral("1005") : QStringLiteral("942"));
            QVERIFY(lines.contains(vq3 ? QStringLiteral("0317") + f.doc.text(317)
                                       : QStringLiteral("317") + f.doc.text(317)));

            f.doc.ConfigChanged = true;
            f.ctx.statusList.clear();
            QVERIFY2(OpenFile(f.ctx, file), qPrintable(type));
            const QMap<int, SlotState> after = snapshot(f.doc);
            // Every slot present before must match after; slots that appear only after the open
            // are not checked.
            for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
                const SlotState& b = it.value();
                const SlotState& a = after.value(it.key());
                QVERIFY2(a == b, qPrintable(QStringLiteral("%1 %2: '%3' %4 %5 %6 became '%7' %8 %9 %10")
                                                .arg(type, displayCode(it.key()), b.text)
                                                .arg(b.listIndex)
                                                .arg(b.enabled)
                                                .arg(colourName(b.colour), a.text)
                                                .arg(a.listIndex)
                                                .arg(a.enabled)
                                                .arg(colourName(a.colour))));
            }
        }
        // At least nine types must have been tried, so a catalogue query returning few rows fails
        // here.
        QVERIFY(types >= 9);
    }

    // values.vqc holds a handful of values. Out-of-range ones are replaced by the default and
    // logged with the limit; in-range values that differ from the default are kept and logged.
    // With the fixed clock the lines compare exactly.
    void handWrittenFileOpensWithExactlyTheseLogLines() {
        Fixture f;
        f.openThroughMenu(kFixtures + QStringLiteral("/values.vqc"));
        const QString t = QStringLiteral("2026-01-02 03:04:05");
        // The few lines of a hand-written file leave the rest of the model missing: reported
        // apart, one line each (checked elsewhere); here the lines about the values it holds.
        QStringList valueLines;
        for (const QString& line : f.ctx.statusList.lines()) {
            if (!line.contains(QLatin1String("Parameter missing from the file")) &&
                !line.contains(QLatin1String("The file is damaged"))) {
                valueLines << line;
            }
        }
        // For example, P0.01 reads 0.5, below its minimum 1.4, so the default 7 is loaded, as
        // text(1) shows. P0.03 keeps 8000, and its caption turns red.
        QCOMPARE(
            valueLines,
            QStringList({
                "Open File operation started " + t + ".",
                t + " - P0.01 - Value too low. Value = 0.5 Min = 1.4 Parameter's default of 7 was loaded.",
                t + " - P0.03 - Value different from default. Value = 8000 Default = 1750",
                t + " - P1.01 - Value too high. Value = 5000 Max = 3000 Parameter's default of 10 was "
                    "loaded.",
                t + " - P3.02 - Value different from default. Value = 99 Default = 3",
                t + " - P3.03 - Value different from default. Value = 1 Default = 4",
                t + " - P9.39 - Value different from default. Value = 7.5 Default = 1.07",
                "Open File operation completed " + t + ".",
            }));
        QCOMPARE(f.doc.text(1), QStringLiteral("7"));
        QCOMPARE(f.doc.text(3), QStringLiteral("8000"));
        QCOMPARE(f.doc.field(3).captionColour, CaptionColour::Red);
        QCOMPARE(f.doc.text(101), QStringLiteral("10"));
        // 99 in P3.02 selects the last line and the entry keeps 99.
        QCOMPARE(f.doc.text(302), QStringLiteral("99"));
        // The value 99 selects the list's last line.
        QCOMPARE(f.doc.field(302).listIndex, f.doc.field(302).listLines.size() - 1);
        QVERIFY(f.doc.field(302).listText.startsWith(QStringLiteral("99:")));
        // Other lists take the line at the value and its first two characters.
        QCOMPARE(f.doc.field(303).listIndex, 1);
        QCOMPARE(f.doc.text(303), QStringLiteral("01"));
        QCOMPARE(f.doc.ConfigPath, kFixtures + QStringLiteral("/values.vqc"));
        QCOMPARE(f.doc.ConfigFileName, QStringLiteral("values.vqc"));
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
        QVERIFY(f.doc.ConfigChanged); // the defaults it lacked were filled in
        // The chooser's title is recorded first, then the damage report for the lines the file
        // lacks.
        QCOMPARE(f.prompter.titles(), (QStringList{QStringLiteral("Open Configuration"),
                                                   QStringLiteral("Damaged Configuration File")}));
        // The edited path line was ignored: nothing refers to it.
        QVERIFY(!f.ctx.statusList.lines().join("\n").contains("Somewhere"));
    }

    // Every line of the model is missing: the defaults stand in, and that is said.
    void aFileWithoutParameterLinesOpensAsTheDefaultsAndIsReported() {
        Fixture f;
        bool damaged = false;
        // Called directly rather than through the menu, so only the damage message is recorded,
        // with no chooser.
        QVERIFY(OpenFile(f.ctx, kFixtures + QStringLiteral("/no-parameters.vqc"), &damaged));
        QVERIFY(damaged);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Damaged Configuration File")});
        QVERIFY(
            f.prompter.prompts().first().text.contains(QLatin1String(" parameter(s) missing, 0 value(s)")));
        QCOMPARE(f.doc.text(1), QStringLiteral("7"));
        QCOMPARE(f.doc.text(3), QStringLiteral("1750"));
        QCOMPARE(f.doc.CurrentSeries + f.doc.CurrentModel + f.doc.CurrentRev, QStringLiteral("0203107"));
    }

    void lineFeedOnlyFilesAreRead() {
        Fixture f;
        QVERIFY(OpenFile(f.ctx, kFixtures + QStringLiteral("/lf-only.vqc")));
        QCOMPARE(f.doc.text(1), QStringLiteral("2.5"));
    }

    // Every row must be refused with the same title: empty, short, unknown, quoted or binary
    // headers alike.
    void unsupportedAndMissingFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("title");
        QTest::newRow("empty file") << QByteArray() << "Non-Supported Drive Model";
        QTest::newRow("short header") << QByteArray("#02\r\n0015\r\n") << "Non-Supported Drive Model";
        QTest::newRow("unknown revision") << QByteArray("#0203999\r\n") << "Non-Supported Drive Model";
        QTest::newRow("SQL in the header") << QByteArray("#02' OR '1'='1\r\n") << "Non-Supported Drive Model";
        QTest::newRow("statement in the header")
            << QByteArray("#0203107'; DROP TABLE tblDriveModels; --\r\n") << "Non-Supported Drive Model";
        QTest::newRow("binary header")
            << QByteArray("\x00\xff\xfe#\x01\x02", 6) << "Non-Supported Drive Model";
    }
    void unsupportedAndMissingFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, title);
        Fixture f;
        // A loaded, edited document that a refused file must leave as it was.
        f.load("02", "03", "107");
        f.doc.setText(1, QStringLiteral("3.3"));
        f.doc.ConfigChanged = false;
        const QString file = f.path(QStringLiteral("hostile.vqc"));
        f.write(file, content);
        f.openThroughMenu(file);
        QCOMPARE(f.prompter.titles().last(), title);
        // The editor is untouched and the catalogue intact.
        QCOMPARE(f.doc.text(1), QStringLiteral("3.3"));
        // The catalogue still lists its models after headers containing quote characters were
        // read.
        QCOMPARE(CatalogueConnection(f.folder.cataloguePath()).driveModels().recordCount() > 60, true);
        // The status lines after the first record the refusal and the stop, each carrying the
        // fixed time.
        QCOMPARE(f.ctx.statusList.lines().mid(1, 2),
                 QStringList({"2026-01-02 03:04:05File contains information for unsupported drive.",
                              "File open operation stopped 2026-01-02 03:04:05."}));
    }

    void aMissingFileIsReported() {
        Fixture f;
        // OpenFile returns false, and the one prompt names the path it looked for.
        QVERIFY(!OpenFile(f.ctx, f.path(QStringLiteral("gone.vqc"))));
        QCOMPARE(f.prompter.titles(), QStringList({"File missing"}));
        QCOMPARE(f.prompter.prompts().first().text,
                 "Error loading file.\rCould not find " + f.path(QStringLiteral("gone.vqc")) + ".");
    }

    // Refused by its extension even though its header is valid, with exactly one log line.
    void aFileOfAnotherKindIsRefusedAndLogged() {
        Fixture f;
        const QString file = f.path(QStringLiteral("notes.txt"));
        f.write(file, "#0203107\r\n");
        f.openThroughMenu(file);
        QCOMPARE(f.prompter.titles().last(), QStringLiteral("Non-Supported File Type"));
        QCOMPARE(f.folder.logLines(),
                 QStringList({"2026-01-02 03:04:05 - Attempted to open non vqc file, Event, 6,  "}));
    }

    // A damaged line stops the reading with a message and a log line; the lines before it stay.
    void damagedLinesStopTheReading_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<int>("number");
        // Every row sets slot 3 to 8000 on the file's sixth line; the seventh line is the damaged
        // one, and nothing after it is read. With series 02's three-digit codes, "999123" names
        // slot 999 and "30550" gives slot 305 the value 50.
        QTest::newRow("slot without a field") << QByteArray("0038000\r\n999123\r\n0012.5\r\n") << 340;
        QTest::newRow("slot past the editor") << QByteArray("0038000\r\n99991\r\n") << 340;
        QTest::newRow("choice that does not exist") << QByteArray("0038000\r\n30550\r\n") << 380;
        QTest::newRow("negative choice") << QByteArray("0038000\r\n303-2\r\n") << 380;
        // Run enable is 99; the position of its line is no value of an input list.
        QTest::newRow("position of the last input line") << QByteArray("0038000\r\n30519\r\n") << 380;
        QTest::newRow("a choice between two") << QByteArray("0038000\r\n3052.5\r\n") << 380;
    }
    void damagedLinesStopTheReading() {
        QFETCH(QByteArray, lines);
        QFETCH(int, number);
        Fixture f;
        const QString file = f.path(QStringLiteral("damaged.vqc"));
        f.write(file, "#0203107\r\n#p\r\n#d\r\n#c\r\n#c\r\n" + lines);
        f.openThroughMenu(file);
        // Slot 3 holds what the sixth line gave, while slot 1 keeps its default 7, even where a
        // later line sets it.
        QCOMPARE(f.doc.text(3), QStringLiteral("8000"));
        QCOMPARE(f.doc.text(1), QStringLiteral("7"));
        QCOMPARE(f.prompter.titles().last(), QStringLiteral("Generating Error"));
        QVERIFY(f.prompter.prompts().last().text.contains(QStringLiteral("Line 7 of the file")));
        const QStringList log = f.folder.logLines();
        QCOMPARE(log.size(), 1);
        // The log line names the handler, the number given for the row, and the damaged line.
        QVERIFY2(log[0].contains(
                     QStringLiteral("frmMain, mnuOpenDetailed_Click, Program, %1, Line 7").arg(number)),
                 qPrintable(log[0]));
        // The status bar is hidden again after the stop.
        QVERIFY(!f.ctx.statusList.barVisible());
    }

    // Lines that are no parameter lines (blank, a bare slot code, text) are passed over; values
    // that are not plain numbers are damage: reported, and the default loaded in their place.
    void oddLinesArePassedOverAndOddValuesReported() {
        Fixture f;
        // Slot 1 followed by 200000 nines, far above any limit.
        QByteArray longValue = "001" + QByteArray(200000, '9') + "\r\n";
        const QString file = f.path(QStringLiteral("odd.vqc"));
        // After the five header lines come a blank line, a bare "001", the long value, two control
        // bytes as slot 3's value, plain text, two non-digit bytes, and " 1800" for slot 4.
        f.write(file, "#0203107\r\n#p\r\n#d\r\n#c\r\n#c\r\n\r\n001\r\n" + longValue +
                          "003\x01\x02\r\nabc\r\n\xff\xfe\r\n004 1800\r\n");
        bool damaged = false;
        QVERIFY(OpenFile(f.ctx, file, &damaged));
        QVERIFY(damaged);
        QCOMPARE(f.doc.text(1), QStringLiteral("7"));    // far too high: the default
        QCOMPARE(f.doc.text(3), QStringLiteral("1750")); // not a number: the default
        QCOMPARE(f.doc.text(4), QStringLiteral("1750")); // " 1800" is not what the program writes
        // One damage report covers all of them.
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Damaged Configuration File")});
    }

    // What a damaged file lacks or holds is told in the status list and a message, and the
    // default stands in; the file never opens as a plain success.
    void damagedFilesAreReported_data() {
        QTest::addColumn<QByteArray>("from"); // in the saved file, this line...
        QTest::addColumn<QByteArray>("to");   // ...becomes this
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("slot"); // holds its default afterwards; -1: none to check
        // The file is cut just after the CR LF that precedes slot 942's line, the last line of
        // series 02.
        QTest::newRow("cut short") << QByteArray("\r\n942") << QByteArray("\r\n")
                                   << "P9.42 - Parameter missing" << -1;
        // An 'x' in front stops the line from starting with a digit, so slot 3 counts as missing.
        QTest::newRow("a line lost") << QByteArray("\r\n003") << QByteArray("\r\nx003")
                                     << "P0.03 - Parameter missing from the file. Parameter's default of 1750"
                                     << 3;
        QTest::newRow("NUL in a value") << QByteArray("\r\n0038000") << QByteArray("\r\n003800\0", 10)
                                        << "P0.03 - Value is not a number." << 3;
        QTest::newRow("lone CR") << QByteArray("\r\n0038000") << QByteArray("\r\n00380\r00")
                                 << "P0.03 - Value is not a number." << 3;
        QTest::newRow("invalid UTF-8") << QByteArray("\r\n0038000") << QByteArray("\r\n003\xc3\x28")
                                       << "P0.03 - Value is not a number." << 3;
        QTest::newRow("-inf") << QByteArray("\r\n0038000") << QByteArray("\r\n003-inf")
                              << "P0.03 - Value is not a number." << 3;
        QTest::newRow("exponent") << QByteArray("\r\n0038000") << QByteArray("\r\n0038e3")
                                  << "P0.03 - Value is not a number." << 3;
        // Joining the lines makes slot 3's line carry "8000004" and leaves no line for slot 4.
        QTest::newRow("two lines merged")
            << QByteArray("8000\r\n004") << QByteArray("8000004") << "P0.04 - Parameter missing" << 4;
        // A second line for slot 3 follows the first; the report names the later value.
        QTest::newRow("a slot twice")
            << QByteArray("\r\n0038000") << QByteArray("\r\n0038000\r\n0037000")
            << "P0.03 - Parameter given more than once in the file. Value = 7000" << -1;
    }

    void damagedFilesAreReported() {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, logged);
        QFETCH(int, slot);
        Fixture f;
        // Slots 3 and 4 are set away from their defaults, so finding the default there afterwards
        // shows the value was replaced.
        f.load("02", "03", "107");
        f.doc.setText(3, QStringLiteral("8000"));
        f.doc.setText(4, QStringLiteral("1800"));
        const QString file = f.path(QStringLiteral("damaged.vqc"));
        QVERIFY(SaveFile(f.ctx, file));
        QByteArray bytes = f.bytes(file);
        // Cutting keeps everything up to and including the CR LF before "942"; the other rows
        // replace the first occurrence of from.
        if (QTest::currentDataTag() == QLatin1String("cut short")) {
            bytes.truncate(bytes.indexOf(from) + 2);
        } else {
            QVERIFY(bytes.contains(from));
            bytes.replace(bytes.indexOf(from), from.size(), to);
        }
        f.write(file, bytes);
        f.ctx.statusList.clear();
        f.prompter.clear();
        f.openThroughMenu(file);
        QCOMPARE(f.prompter.titles(), (QStringList{QStringLiteral("Open Configuration"),
                                                   QStringLiteral("Damaged Configuration File")}));
        const QString message = f.prompter.prompts().last().text;
        QVERIFY2(message.startsWith(QStringLiteral("The file ") + file + QStringLiteral(" is damaged:")),
                 qPrintable(message));
        const QStringList lines = f.ctx.statusList.lines();
        QVERIFY2(
            std::any_of(lines.cbegin(), lines.cend(), [&](const QString& l) { return l.contains(logged); }),
            qPrintable(lines.join(QLatin1Char('\n'))));
        if (slot >= 0) {
            // defaultValue is indexed by slot.
            QCOMPARE(f.doc.text(slot), f.doc.defaultValue.at(static_cast<size_t>(slot)).toString());
        }
        // Opened, under its own name, but not as what the file says: changed until saved.
        QCOMPARE(f.doc.ConfigPath, file);
        QVERIFY(f.doc.ConfigChanged);

        // The same file undamaged opens without a word.
        QVERIFY(SaveFile(f.ctx, file));
        f.prompter.clear();
        bool damaged = true;
        QVERIFY(OpenFile(f.ctx, file, &damaged));
        QVERIFY(!damaged);
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    // Open a good file, edit it, then open a damaged one: the reading stops part-way, and the
    // editor holds another model and a few of its lines. Neither a Save nor the "save your
    // changes?" of the next Open may then write that into the first file.
    void aFailedOpenNeverCostsThePreviousFile_data() {
        QTest::addColumn<bool>("nextOpen");
        QTest::newRow("Save") << false;
        QTest::newRow("next Open, saving the changes") << true;
    }

    void aFailedOpenNeverCostsThePreviousFile() {
        QFETCH(bool, nextOpen);
        Fixture f;
        f.load("02", "03", "107");
        f.doc.setText(3, QStringLiteral("8000"));
        const QString good = f.path(QStringLiteral("pump.vqc"));
        QVERIFY(SaveFile(f.ctx, good));
        const QByteArray original = f.bytes(good);
        f.openThroughMenu(good);
        QCOMPARE(f.doc.ConfigPath, good);
        f.doc.setText(3, QStringLiteral("8100"));

        const QString damaged = f.path(QStringLiteral("fan.vqc"));
        // A header naming model 05, a value for slot 1, then "999123", which stops the reading.
        f.write(damaged, "#0205107\r\n#p\r\n#d\r\n#c\r\n#c\r\n0012.5\r\n999123\r\n");
        // pump.vqc was edited to 8100, so opening the next file first asks whether to save.
        f.prompter.answer(PromptAnswer::No); // keep pump.vqc as it is on disk
        f.prompter.clear();
        f.openThroughMenu(damaged);
        QCOMPARE(f.prompter.titles().last(), QStringLiteral("Generating Error"));
        QCOMPARE(f.doc.CurrentModel, QStringLiteral("05")); // the fan's model, partly read
        // A single space is the document's value for no file, so nothing points at pump.vqc any
        // longer.
        QCOMPARE(f.doc.ConfigPath, QStringLiteral(" "));
        QCOMPARE(f.doc.ConfigFileName, QStringLiteral(" "));
        QVERIFY(f.doc.ConfigChanged);

        f.prompter.clear();
        if (nextOpen) {
            f.prompter.answer(PromptAnswer::Yes); // save the changes: asks for a name (cancelled)
            mnuOpenDetailed_Click(f.ctx);         // and the open dialog is cancelled too
            QCOMPARE(f.prompter.titles(), (QStringList{QStringLiteral("Unsaved Drive Config Data Exists"),
                                                       QStringLiteral("Save Configuration As"),
                                                       QStringLiteral("Open Configuration")}));
        } else {
            mnuSave_Click(f.ctx);
            QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Save Configuration As")});
        }
        // Neither path wrote into pump.vqc, and fan.vqc still starts with its own header.
        QCOMPARE(f.bytes(good), original);
        QCOMPARE(f.bytes(damaged).left(9), QByteArray("#0205107\r"));
    }

    // A name typed without the extension gets it: File > Open lists only ".vqc" files.
    void saveAsAddsTheExtension() {
        Fixture f;
        f.load("02", "03", "107");
        // No extension is given: ".vqc" is appended, and the bare name is never created.
        f.prompter.chooseFile(f.path(QStringLiteral("conveyor")));
        mnuSaveAs_Click(f.ctx);
        QVERIFY(QFile::exists(f.path(QStringLiteral("conveyor.vqc"))));
        QVERIFY(!QFile::exists(f.path(QStringLiteral("conveyor"))));
        QCOMPARE(f.doc.ConfigFileName, QStringLiteral("conveyor.vqc"));
        // A name already ending in ".VQC" in capitals is saved under that name.
        f.prompter.chooseFile(f.path(QStringLiteral("Mixer.VQC")));
        mnuSaveAs_Click(f.ctx);
        QVERIFY(QFile::exists(f.path(QStringLiteral("Mixer.VQC"))));
    }

    void aFourDigitFileReadsSlotsOfGroupTen() {
        Fixture f;
        // Series 03 uses four-digit codes, so slot 1005 is written as "1005" followed by its value
        // "02".
        f.load("03", "03", "104");
        f.doc.setText(1005, QStringLiteral("02"));
        f.doc.field(1005).listIndex = 2;
        const QString file = f.path(QStringLiteral("vq3.vqc"));
        QVERIFY(SaveFile(f.ctx, file));
        QVERIFY(f.bytes(file).contains("\r\n100502\r\n"));
        // Reloading the defaults first makes the final check depend on what the file held.
        f.load("03", "03", "104");
        QVERIFY(OpenFile(f.ctx, file));
        QCOMPARE(f.doc.text(1005), QStringLiteral("02"));
    }

    void aFailedSaveLeavesThePreviousFileAsItWas() {
        Fixture f;
        f.load("02", "03", "107");
        const QString file = f.path(QStringLiteral("keep.vqc"));
        QVERIFY(SaveFile(f.ctx, file));
        const QByteArray original = f.bytes(file);
        f.doc.setText(3, QStringLiteral("2000"));
        QVERIFY(f.doc.ConfigChanged);

        // A full disk: the process may not write more than a few hundred bytes per file.
        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        // With SIGXFSZ ignored, a write past the size limit fails with an error instead of ending
        // the process.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // 600 bytes is less than a whole file, so the save fails part way through.
        small.rlim_cur = 600;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = SaveFile(f.ctx, file);
        // The limit is lifted before any check, so a failing check cannot leave it in place for
        // the rest of the run.
        setrlimit(RLIMIT_FSIZE, &old);
        QVERIFY(!saved);
        // The earlier content remains, and the document stays marked as changed.
        QCOMPARE(f.bytes(file), original);
        QVERIFY(f.doc.ConfigChanged);
        QVERIFY(
            f.folder.logLines().last().contains(QStringLiteral("basFunctions, SaveFile(), Program, 75, ")));
        // No partial or temporary file is left beside keep.vqc.
        QCOMPARE(QDir(f.folder.path("Configs")).entryList(QDir::Files), QStringList({"keep.vqc"}));

        // A folder the user may not write into.
        if (geteuid() == 0) {
            QSKIP("root may write into a read-only folder");
        }
        // Read and enter only, no write.
        QFile::setPermissions(f.folder.path("Configs"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(!SaveFile(f.ctx, file));
        // Write permission is given back so the folder can be written and removed afterwards.
        QFile::setPermissions(f.folder.path("Configs"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(f.bytes(file), original);
    }

    void saveCommandsFollowTheMode() {
        Fixture f;
        f.load("02", "03", "107");
        // A single space as ConfigPath means no file yet, so Save asks for a name as Save As
        // would.
        f.doc.ConfigPath = QStringLiteral(" ");
        const QString chosen = f.path(QStringLiteral("chosen.vqc"));
        f.prompter.chooseFile(chosen);
        mnuSave_Click(f.ctx);
        QVERIFY(QFile::exists(chosen));
        QCOMPARE(f.doc.ConfigPath, chosen);
        QCOMPARE(f.doc.ConfigFileName, QStringLiteral("chosen.vqc"));
        // The text the prompter records for a save chooser.
        QCOMPARE(f.prompter.prompts().last().text, QStringLiteral("<save file>"));
        // In mode "0", Save As asks nothing.
        f.doc.ConfigMode = QStringLiteral("0");
        f.prompter.clear();
        mnuSaveAs_Click(f.ctx);
        QVERIFY(f.prompter.prompts().isEmpty());
        // Close resets the path and the series to a single space.
        mnuClose_Click(f.ctx);
        QCOMPARE(f.doc.ConfigPath, QStringLiteral(" "));
        QCOMPARE(f.doc.CurrentSeries, QStringLiteral(" "));
    }

    // Mutated files never crash the reader (with the sanitizers, nor touch memory they should
    // not), and never open silently as something else: each is refused, reported, or opens with
    // exactly the values it holds. VELMONT_FUZZ_CASES sets how many (2000 in the normal run).
    void mutatedFilesAreReadForWhatTheyHold() {
        Fixture f;
        f.load("02", "03", "107");
        f.doc.setText(3, QStringLiteral("8000"));
        const QString seed = f.path(QStringLiteral("seed.vqc"));
        QVERIFY(SaveFile(f.ctx, seed));
        const QByteArray original = f.bytes(seed);
        // Reloading and then opening the seed makes expected the state a correct open of the
        // unmutated file gives.
        f.load("02", "03", "107");
        QVERIFY(OpenFile(f.ctx, seed));
        const QMap<int, SlotState> expected = snapshot(f.doc);
        // A fixed seed makes every run produce the same mutants, so a reported case number can be
        // reproduced.
        QRandomGenerator random(20261213);
        const QString file = f.path(QStringLiteral("mutant.vqc"));
        // The environment variable, when set, overrides the number of cases.
        const int cases = qEnvironmentVariableIsSet("VELMONT_FUZZ_CASES")
                              ? qEnvironmentVariableIntValue("VELMONT_FUZZ_CASES")
                              : 2000;
        int refused = 0;
        int reported = 0;
        int accepted = 0;
        int unchanged = 0;
        int mismatched = 0;
        QStringList wrong; // the first few, to show
        for (int i = 0; i < cases; ++i) {
            QByteArray bytes = original;
            // One to six edits per case.
            const int edits = 1 + static_cast<int>(random.bounded(6));
            for (int e = 0; e < edits; ++e) {
                // A position within the current bytes.
                const auto at = static_cast<qsizetype>(random.bounded(static_cast<quint32>(bytes.size())));
                // Each edit overwrites a byte, inserts one, removes up to 39 bytes, inserts a
                // number from 0 to 1999, or inserts a CR LF.
                switch (random.bounded(5)) {
                case 0:
                    bytes[at] = static_cast<char>(random.bounded(256));
                    break;
                case 1:
                    bytes.insert(at, static_cast<char>(random.bounded(256)));
                    break;
                case 2:
                    bytes.remove(at, static_cast<qsizetype>(random.bounded(40)));
                    break;
                case 3:
                    bytes.insert(at, QByteArray::number(random.bounded(2000)));
                    break;
                default:
                    bytes.insert(at, "\r\n");
                    break;
                }
                // Keeps at least one byte so the next edit has a position to pick.
                if (bytes.isEmpty()) {
                    bytes = "#";
                }
            }
            // A mutant can equal the seed, for example when a byte is overwritten with its own
            // value.
            unchanged += bytes == original ? 1 : 0;
            f.write(file, bytes);
            f.prompter.clear();
            f.ctx.statusList.clear();
            f.prompter.chooseFile(file);
            mnuOpenDetailed_Click(f.ctx);
            const QStringList titles = f.prompter.titles();
            const QStringList lines = f.ctx.statusList.lines();
            const bool outOfRange = std::any_of(lines.cbegin(), lines.cend(), [](const QString& l) {
                return l.contains(QLatin1String(" - Value too low.")) ||
                       l.contains(QLatin1String(" - Value too high."));
            });
            // More than one title ending in something other than the damage report counts as
            // refused. The damage report, or a value logged as out of range, counts as reported.
            // Anything else opened silently and must hold exactly the file's values.
            if (titles.size() > 1 && titles.last() != QLatin1String("Damaged Configuration File")) {
                ++refused;
            } else if (titles.size() > 1 || outOfRange) {
                ++reported;
            } else {
                ++accepted;
                const QString difference = differenceFromFile(f.doc, bytes);
                if (!difference.isEmpty()) {
                    ++mismatched;
                    if (wrong.size() < 5) {
                        wrong << QStringLiteral("case %1: %2").arg(i).arg(difference);
                    }
                }
            }
        }
        qInfo("%d mutated files: %d refused, %d reported, %d opened silently (%d identical to the seed); %d "
              "opened silently with values other than the file's",
              cases, refused, reported, accepted, unchanged, mismatched);
        QVERIFY2(mismatched == 0, qPrintable(wrong.join(QLatin1Char('\n'))));
        // All three outcomes must occur, so the mutations are known to reach each kind of handling
        // in the reader.
        QVERIFY(refused > 0 && reported > 0 && accepted > 0);
        // Whatever the mutants did, the reader still reads a good file as it is.
        f.write(file, original);
        QVERIFY(OpenFile(f.ctx, file));
        QVERIFY(snapshot(f.doc) == expected);
    }
};

// QTEST_GUILESS_MAIN runs the tests with a core application only, since nothing here shows a
// window.
QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
