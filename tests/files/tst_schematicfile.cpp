/*
 * Tests how schematic drawing files (.vqs) are written and read, and how they tie to the
 * configuration file (.vqc), the configuration mode and the changed flag. Each test builds a
 * Fixture: a scratch folder holding a copy of the shipped catalogue, a scripted prompter that
 * answers dialogs and records their titles, a fixed clock, and an AppContext that joins them.
 * Fixture::load puts a drive type into the document and resets the drawing. The test then calls
 * SaveSchematic, OpenSchematic, the menu handlers or a MainWindow, and compares file bytes, the
 * drawing's code line and a Snapshot of the document. A refused open must leave the Snapshot
 * unchanged and show exactly the expected prompt titles.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/Loader.h"
#include "document/NewConfigDialog.h"
#include "files/ConfigFile.h"
#include "files/FileCommands.h"
#include "files/SchematicFile.h"
#include "schematic/view/SchematicVq3Page.h"
#include "schematic/view/SchematicWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace velmont;
using velmont::schematic::CodePlace;
using velmont::schematic::Symbol;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// Header comment lines of every saved drawing file; saves are compared byte for byte, so these
// must match what SaveSchematic writes, spelling included.
const QByteArray kWarning =
    "#WARNING! Changing any contents of this file may result in the confirguration no "
    "longer being valid and could cause adverse effects if used.";
const QByteArray kOnly = "#Only make changes when instructed to do so from Tech Support personnel.";
const QByteArray kFollows = "#Schematic Configuration Follows.";
// What reset() gives a VQ1 or VQ2 drawing, and a drawing that differs from it in every place.
const QString kNewDrawing = QStringLiteral("21444444X1");
// Drawn before opening in several tests, so a file that gives only some places shows which places
// it left alone: "1" read over it gives "10034034X0".
const QString kOtherDrawing = QStringLiteral("30034034X0");

// Members are built in declaration order, and ctx takes references to folder, prompter, clock and
// pacer, so those must stay declared above it.
struct Fixture {
    // Runs after the members are built, so the folder already exists when the catalogue is copied
    // into it.
    Fixture() { QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath()); }
    TestFolder folder;
    ScriptedPrompter prompter;
    // A fixed time makes the timestamp line at the top of every saved drawing predictable;
    // header() writes the same text.
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    ConfigDocument& doc = ctx.document;
    // Counts calls of show, the callback the menu handlers get for displaying the view; tests
    // expect 0 after a refusal and 1 after a success.
    int shown = 0;
    std::function<void()> show = [this] {
        ++shown;
    };

    // All files live under Configs; path(QString()) gives that folder itself, which the tests list
    // to find stray files.
    QString path(const QString& name) const { return folder.path(QStringLiteral("Configs/") + name); }
    // A configuration of that type, open in the editor under a file name, drawing reset.
    void load(const QString& s, const QString& m, const QString& r, const QString& name = "pump") {
        // Fills the document's series, model and revision from the catalogue's parameter query for
        // that type.
        getParamData(ctx, QStringLiteral("qryTabParams"), s, m, r);
        // Mode "1" is the editor; tests expect a successful drawing read to switch it to "3".
        doc.ConfigMode = QStringLiteral("1");
        doc.ConfigPath = path(name + ".vqc");
        doc.ConfigFileName = name + ".vqc";
        // Cleared after the fields are filled so that each test starts from an unchanged
        // configuration.
        doc.ConfigChanged = false;
        // Series text such as "02" becomes 2, which picks the drawing layout.
        ctx.schematic.reset(static_cast<int>(s.toInt()));
    }
    // Puts a whole code line on the drawing, place by place.
    void draw(const QString& line) {
        // Places with a fixed character, such as the X separator, cannot be set and are skipped;
        // line is indexed by place, so it needs one character per place and its fixed characters
        // must match the layout's, or the final comparison fails.
        const QVector<CodePlace> places = schematic::codeLayout(ctx.schematic.series());
        for (int i = 0; i < places.size(); ++i) {
            if (places[i].fixed.isNull()) {
                QVERIFY(ctx.schematic.setCode(places[i].symbol, line[i]));
            }
        }
        QCOMPARE(ctx.schematic.codeLine(), line);
    }
    QByteArray bytes(const QString& file) const {
        QFile f(file);
        // An unreadable or missing file gives empty bytes, so a comparison fails instead of the
        // test stopping.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& file, const QByteArray& content) const {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Checks that every byte was written, so a short write cannot pass for a hostile file's
        // content.
        QCOMPARE(f.write(content), content.size());
    }
    QByteArray header(const QString& configPath) const {
        // Five CRLF lines: the clock's time, the three comment lines, and "@" followed by the
        // configuration path in the local 8-bit encoding; no drawing line follows.
        return "#2026-01-02 03:04:05\r\n" + kWarning + "\r\n" + kOnly + "\r\n" + kFollows + "\r\n@" +
               configPath.toLocal8Bit() + "\r\n";
    }
};

// What the open configuration is: its values, file and mode.
struct Snapshot {
    // Takes the text of every slot up to kLastFieldSlot that holds a field, so any field changed
    // by a refused open shows up as a difference.
    explicit Snapshot(const AppContext& ctx) {
        const ConfigDocument& doc = ctx.document;
        for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
            if (doc.hasField(slot)) {
                values.append(doc.text(slot));
            }
        }
        // Path, file name, series, model, revision and mode, in that order.
        file = {doc.ConfigPath,   doc.ConfigFileName, doc.CurrentSeries,
                doc.CurrentModel, doc.CurrentRev,     doc.ConfigMode};
        changed = doc.ConfigChanged;
        drawing = ctx.schematic.codeLine();
    }
    // The defaulted comparison checks all four members: values, file, changed flag and drawing.
    bool operator==(const Snapshot&) const = default;
    QStringList values;
    QStringList file;
    bool changed = false;
    QString drawing;
};

// QCOMPARE prints mismatching Snapshots through this; QTest frees the text with delete[], hence
// qstrdup. Field values are left out of the printout.
char* toString(const Snapshot& s) {
    return qstrdup(
        qPrintable(s.file.join('|') + QStringLiteral(" changed=%1 drawing=").arg(s.changed) + s.drawing));
}

} // namespace

class TestSchematicFile : public QObject {
    Q_OBJECT
private slots:
    // Every code of every place of the VQ1 and VQ2 code line is written where it belongs and read
    // back into its symbol.
    void everySymbolCodeSurvivesSaveAndOpen_data() {
        // One row per code a place accepts, for one VQ1 and one VQ2 type; each type is series,
        // model and revision.
        QTest::addColumn<QStringList>("type");
        QTest::addColumn<int>("place");
        QTest::addColumn<QChar>("code");
        const QList<QStringList> types{{"01", "01", "104"}, {"02", "03", "107"}};
        for (const QStringList& type : types) {
            const QVector<CodePlace> places = schematic::codeLayout(type[0].toInt());
            // Both VQ1 and VQ2 layouts have ten places, the length of kNewDrawing.
            QCOMPARE(places.size(), 10);
            for (int place = 0; place < places.size(); ++place) {
                for (const QChar code : places[place].codes) {
                    // Row names such as "VQ2 place 3 code 4" come from the last digit of the
                    // series and a one-based place.
                    QTest::addRow("VQ%s place %d code %c", qPrintable(type[0].right(1)), place + 1,
                                  code.toLatin1())
                        << type << place << code;
                }
            }
        }
    }
    void everySymbolCodeSurvivesSaveAndOpen() {
        QFETCH(QStringList, type);
        QFETCH(int, place);
        QFETCH(QChar, code);
        Fixture f;
        f.load(type[0], type[1], type[2]);
        const CodePlace target = schematic::codeLayout(f.ctx.schematic.series()).at(place);
        QVERIFY(f.ctx.schematic.setCode(target.symbol, code));
        // A fresh drawing is kNewDrawing with this one place replaced: place 0 set to '3' gives
        // "31444444X1".
        QString expected = kNewDrawing;
        expected[place] = code;
        QVERIFY(SaveSchematic(f.ctx, f.path("pump.vqs")));
        // The drawing follows the header with no line end after it.
        QCOMPARE(f.bytes(f.path("pump.vqs")), f.header(f.path("pump.vqc")) + expected.toLatin1());
        // Another code in that place, so that the file has something to put right.
        const QChar other = target.codes.at((target.codes.indexOf(code) + 1) % target.codes.size());
        // The next code in the place's list, wrapping to the first after the last.
        QVERIFY(f.ctx.schematic.setCode(target.symbol, other));
        // Cleared so the test shows that reading a VQ2 drawing does not set the flag itself.
        f.doc.ConfigChanged = false;
        QVERIFY(OpenSchematic(f.ctx, f.path("pump.vqs")));
        QCOMPARE(f.ctx.schematic.code(target.symbol), code);
        QCOMPARE(f.ctx.schematic.codeLine(), expected);
        // A successful read switches the configuration to schematic mode "3".
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
        QVERIFY(!f.doc.ConfigChanged);
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    // Save replaces an older drawing file and writes the exact header spelled out in full,
    // independent of the header() helper.
    void theFileHasItsHeaderLinesAndNoFinalLineEnd() {
        Fixture f;
        f.load("02", "03", "107");
        f.draw(kOtherDrawing);
        QVERIFY(f.doc.ConfigChanged);
        // An existing file with other content shows that save replaces it rather than appending.
        f.write(f.path("pump.vqs"), "an older drawing\r\n");
        QVERIFY(SaveSchematic(f.ctx, f.path("pump.vqs")));
        const QByteArray expected = "#2026-01-02 03:04:05\r\n"
                                    "#WARNING! Changing any contents of this file may result in the "
                                    "confirguration no longer being valid and could cause adverse effects if "
                                    "used.\r\n"
                                    "#Only make changes when instructed to do so from Tech Support "
                                    "personnel.\r\n"
                                    "#Schematic Configuration Follows.\r\n"
                                    "@" +
                                    f.path("pump.vqc").toLocal8Bit() + "\r\n30034034X0";
        QCOMPARE(f.bytes(f.path("pump.vqs")), expected);
        // A successful save marks the configuration saved.
        QVERIFY(!f.doc.ConfigChanged);
        // Written through a temporary file renamed over it: nothing else is left in the folder.
        QCOMPARE(QDir(f.path(QString())).entryList(QDir::Files), QStringList{"pump.vqs"});
    }

    // The target folder does not exist, so the write must fail; the failure sets the changed flag
    // even though it was clear before.
    void aFailedSaveIsToldAndLeavesTheConfigurationUnsaved() {
        Fixture f;
        f.load("02", "03", "107");
        f.doc.ConfigChanged = false;
        const QString nowhere = f.folder.path("no such folder/pump.vqs");
        QVERIFY(!SaveSchematic(f.ctx, nowhere));
        QVERIFY(!QFile::exists(nowhere));
        QVERIFY(f.doc.ConfigChanged);
        QCOMPARE(f.prompter.titles(), QStringList{"Generating Error"});
        // The message and the last log line both name where the failure happened.
        QVERIFY(f.prompter.prompts().last().text.contains("basFunctions, SaveSchematic()"));
        QVERIFY(f.folder.logLines().last().contains("basFunctions, SaveSchematic()"));
    }

    // What a hand-edited or damaged file does: either the places it gives correctly are taken, or
    // the whole file is refused with a message and nothing changes.
    void hostileFiles_data() {
        // Each row: file bytes, the drawing expected after opening, and text the refusal message
        // must contain.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("drawing"); // after opening; empty: refused
        QTest::addColumn<QString>("problem"); // part of the refusal's message
        // Same header as a saved file, here with a fixed Windows-style path.
        const QByteArray head = "#2026-01-02 03:04:05\r\n" + kWarning + "\r\n" + kOnly + "\r\n" + kFollows +
                                "\r\n@C:\\Configs\\pump.vqc\r\n";
        QTest::newRow("complete") << head + "01333333X0"
                                  << "01333333X0" << QString();
        QTest::newRow("with a final line end") << head + "01333333X0\r\n"
                                               << "01333333X0" << QString();
        // Bare line feeds are accepted as well as CRLF.
        QTest::newRow("line feeds only") << QByteArray(head).replace("\r\n", "\n") + "01333333X0"
                                         << "01333333X0" << QString();
        // Header lines are not required: a file that is only the code line is read.
        QTest::newRow("only the code line") << QByteArray("01333333X0") << "01333333X0" << QString();
        QTest::newRow("short: one place") << head + "1"
                                          << "10034034X0" << QString();
        QTest::newRow("short: four places") << head + "2130"
                                            << "21304034X0" << QString();
        // Each character is checked against its own place: "1A5?0 3Y11" over "30034034X0" takes 1
        // at place 1, 0 at place 5, 3 at place 7 and 1 at place 10, and keeps the old code
        // wherever the character is not one of that place's codes, giving "10030034X1".
        QTest::newRow("bad characters keep their places") << head + "1A5?0 3Y11"
                                                          << "10030034X1" << QString();
        // The fixed X place ignores the file's character, so the '0' there is dropped.
        QTest::newRow("a digit in the separator's place") << head + "0100000001"
                                                          << "01000000X1" << QString();
        QTest::newRow("longer than the layout") << head + "01000000X1999"
                                                << "01000000X1" << QString();
        // Places 1 and 2 come from the later line "01", whichever codes the earlier "3" set.
        QTest::newRow("two code lines, the later one last") << head + "3\r\n01"
                                                            << "01034034X0" << QString();
        QTest::newRow("empty") << QByteArray() << QString() << "no line of symbol codes";
        QTest::newRow("only comment lines")
            << QByteArray("#a\r\n#b\r\n#c") << QString() << "no line of symbol codes";
        QTest::newRow("no code line") << head << QString() << "no line of symbol codes";
        // A line that begins with a blank is not taken as a code line.
        QTest::newRow("a code line behind a blank")
            << head + " 01333333X0" << QString() << "no line of symbol codes";
        QTest::newRow("a huge line") << head + "#" + QByteArray(5000, 'a') + "\r\n01333333X0" << QString()
                                     << "Line 6 is 5001 characters long";
        QTest::newRow("a huge code line")
            << head + "0" + QByteArray(5000, '1') << QString() << "Line 6 is 5001 characters long";
        QByteArray huge = head;
        // Pads the file with comment lines until it is past 64 KiB.
        while (huge.size() <= qsizetype{64} * 1024) {
            huge += "#padding padding padding padding\r\n";
        }
        QTest::newRow("a huge file") << huge + "01333333X0" << QString()
                                     << "a schematic file is never longer";
        QTest::newRow("binary bytes") << head + QByteArray("\x00\x01\x02\xff", 4) + "\r\n01333333X0"
                                      << QString() << "characters that no text file holds";
        // The length is passed so that the embedded NUL stays in the bytes.
        QTest::newRow("a NUL in the code line") << head + QByteArray("0133\x00"
                                                                     "3333X0",
                                                                     10)
                                                << QString() << "characters that no text file holds";
    }
    void hostileFiles() {
        QFETCH(QByteArray, content);
        QFETCH(QString, drawing);
        QFETCH(QString, problem);
        Fixture f;
        // Drawing, field 101 and the cleared flag give a known state that a refused file must
        // leave untouched.
        f.load("02", "03", "107");
        f.draw(kOtherDrawing);
        f.doc.setText(101, QStringLiteral("12.5"));
        f.doc.ConfigChanged = false;
        f.write(f.path("pump.vqs"), content);
        const Snapshot before(f.ctx);
        const bool read = OpenSchematic(f.ctx, f.path("pump.vqs"));
        if (drawing.isEmpty()) {
            QVERIFY(!read);
            QCOMPARE(Snapshot(f.ctx), before);
            // Exactly one prompt, and its text names the problem and the file's path.
            QCOMPARE(f.prompter.titles(), QStringList{"Schematic File Not Valid"});
            QVERIFY2(f.prompter.prompts().last().text.contains(problem),
                     qPrintable(f.prompter.prompts().last().text));
            QVERIFY(f.prompter.prompts().last().text.contains(f.path("pump.vqs")));
        } else {
            QVERIFY(read);
            QCOMPARE(f.ctx.schematic.codeLine(), drawing);
            QVERIFY(f.prompter.prompts().isEmpty());
            // Mode "3" and no changed flag even when only part of the drawing came from the file.
            QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
            // Reading a VQ2 drawing changes nothing of the configuration itself.
            QVERIFY(!f.doc.ConfigChanged);
            QCOMPARE(f.doc.text(101), QStringLiteral("12.5"));
        }
    }

    // OpenSchematic on an absent file returns false with no prompt, leaving the drawing and the
    // editor mode as they were.
    void aMissingFileIsNoError() {
        Fixture f;
        f.load("02", "03", "107");
        f.draw(kOtherDrawing);
        QVERIFY(!OpenSchematic(f.ctx, f.path("none.vqs")));
        QVERIFY(f.prompter.prompts().isEmpty());
        QCOMPARE(f.ctx.schematic.codeLine(), kOtherDrawing);
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
    }

    // Unlike VQ1 and VQ2, reading a VQ3 drawing marks the configuration changed; its code line has
    // 18 places.
    void aVq3DrawingReadMarksTheConfigurationChanged() {
        Fixture f;
        f.load("03", "01", "104");
        f.doc.ConfigChanged = false;
        f.write(f.path("pump.vqs"), f.header(f.path("pump.vqc")) + "311010034034034034");
        QVERIFY(OpenSchematic(f.ctx, f.path("pump.vqs")));
        QCOMPARE(f.ctx.schematic.codeLine(), QStringLiteral("311010034034034034"));
        QVERIFY(f.doc.ConfigChanged);
    }

    void aSymbolChangedIsAChangeOfTheConfiguration() {
        Fixture f;
        f.load("02", "03", "107");
        QVERIFY(!f.doc.ConfigChanged);
        // A symbol set directly on the drawing marks the document changed.
        QVERIFY(f.ctx.schematic.setCode(Symbol::DI3, QLatin1Char('0')));
        QVERIFY(f.doc.ConfigChanged);
    }

    // A saved schematic configuration, opened again from its drawing file while another
    // configuration is open: the configuration file comes with it.
    void openingASchematicOpensItsConfigurationFile() {
        Fixture f;
        f.load("02", "03", "107");
        f.doc.setText(101, QStringLiteral("12.5"));
        f.draw(kOtherDrawing);
        f.doc.ConfigMode = QStringLiteral("3");
        // In mode "3", mnuSave writes both the configuration and the drawing file.
        mnuSave_Click(f.ctx);
        QVERIFY(QFile::exists(f.path("pump.vqc")));
        QVERIFY(QFile::exists(f.path("pump.vqs")));
        // A different configuration, named other, is opened in its place so that the open has
        // something to replace.
        f.load("01", "01", "104", "other");
        // The scripted prompter returns this path from the file dialog that the open asks for.
        f.prompter.chooseFile(f.path("pump.vqs"));
        mnuOpenSchematic_Click(f.ctx, f.show);
        QCOMPARE(f.prompter.titles(), QStringList{"Open Schematic Configuration"});
        QCOMPARE(f.doc.CurrentSeries, QStringLiteral("02"));
        QCOMPARE(f.doc.CurrentModel, QStringLiteral("03"));
        QCOMPARE(f.doc.text(101), QStringLiteral("12.5"));
        QCOMPARE(f.doc.ConfigPath, f.path("pump.vqc"));
        QCOMPARE(f.doc.ConfigFileName, QStringLiteral("pump.vqc"));
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
        QCOMPARE(f.ctx.schematic.series(), 2);
        QCOMPARE(f.ctx.schematic.codeLine(), kOtherDrawing);
        QVERIFY(!f.doc.ConfigChanged);
        // The view is shown once after a successful open.
        QCOMPARE(f.shown, 1);
    }

    void openingASchematicIsRefused_data() {
        // The file picked in the dialog, the .vqc beside it, the .vqs content and the title of the
        // second prompt.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QByteArray>("configuration"); // the .vqc beside it; empty: none
        QTest::addColumn<QByteArray>("drawing");
        QTest::addColumn<QString>("title");
        // A minimal valid drawing file; only the code line must be read from it.
        const QByteArray good = "#2026\r\n@x\r\n01333333X0";
        QTest::newRow("without its configuration file")
            << "pump.vqs" << QByteArray() << good << "Configuration File Missing";
        QTest::newRow("configuration file of an unknown drive")
            << "pump.vqs" << QByteArray("#990199\r\n#x\r\n") << good << "Non-Supported Drive Model";
        QTest::newRow("a damaged drawing")
            << "pump.vqs" << QByteArray() << QByteArray("#\x00\x01", 3) << "Schematic File Not Valid";
        QTest::newRow("a drawing file that does not exist")
            << "gone.vqs" << QByteArray() << QByteArray() << "Schematic File Not Valid";
        QTest::newRow("not a drawing file")
            << "pump.vqc" << QByteArray("#020310\r\n") << good << "Non-Supported File Type";
    }
    void openingASchematicIsRefused() {
        QFETCH(QString, chosen);
        QFETCH(QByteArray, configuration);
        QFETCH(QByteArray, drawing);
        QFETCH(QString, title);
        Fixture f;
        // The files are written before load, which does not touch them because it names the
        // configuration other.
        if (!configuration.isEmpty()) {
            f.write(f.path("pump.vqc"), configuration);
        }
        if (!drawing.isEmpty()) {
            f.write(f.path("pump.vqs"), drawing);
        }
        f.load("01", "01", "104", "other");
        f.doc.setText(101, QStringLiteral("7"));
        f.draw(kOtherDrawing);
        f.doc.ConfigChanged = false;
        const Snapshot before(f.ctx);
        f.prompter.chooseFile(f.path(chosen));
        mnuOpenSchematic_Click(f.ctx, f.show);
        // The dialog's title comes first, then exactly one refusal.
        QCOMPARE(f.prompter.titles(), (QStringList{"Open Schematic Configuration", title}));
        QCOMPARE(Snapshot(f.ctx), before);
        QCOMPARE(f.shown, 0);
    }

    void saveInSchematicModeWithoutAFileAsksForOne() {
        Fixture f;
        // With the working folder in the scratch folder, a save to a relative path would show in
        // the listing below.
        QDir::setCurrent(f.folder.path());
        f.load("02", "03", "107");
        // A single space stands for no file, so saving must ask for a name.
        f.doc.ConfigPath = QStringLiteral(" ");
        f.doc.ConfigFileName = QStringLiteral(" ");
        f.doc.ConfigMode = QStringLiteral("3");
        f.doc.ConfigChanged = true;
        // nullopt makes the file dialog cancel; nothing may be written anywhere, hidden files
        // included, and the flag stays set.
        f.prompter.chooseFile(std::nullopt);
        mnuSave_Click(f.ctx);
        QCOMPARE(f.prompter.titles(),
                 (QStringList{"Saving Schematic Configuration.", "Save Configuration As"}));
        QCOMPARE(QDir::current().entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(QDir(f.path(QString())).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(f.doc.ConfigChanged);
        // A name without extension gets .vqc, and the drawing file beside it gets .vqs.
        f.prompter.chooseFile(f.path("named"));
        mnuSave_Click(f.ctx);
        QCOMPARE(f.doc.ConfigPath, f.path("named.vqc"));
        QCOMPARE(QDir(f.path(QString())).entryList(QDir::Files), (QStringList{"named.vqc", "named.vqs"}));
        QVERIFY(f.bytes(f.path("named.vqs"))
                    .endsWith("\r\n@" + f.path("named.vqc").toLocal8Bit() + "\r\n" + kNewDrawing.toLatin1()));
        QVERIFY(!f.doc.ConfigChanged);
    }

    void saveAndSaveAsInSchematicModeWriteBothFiles() {
        Fixture f;
        f.load("02", "03", "107");
        f.doc.ConfigMode = QStringLiteral("3");
        // The first save writes the pump pair with the new drawing.
        mnuSave_Click(f.ctx);
        QCOMPARE(f.bytes(f.path("pump.vqs")), f.header(f.path("pump.vqc")) + kNewDrawing.toLatin1());
        f.draw(kOtherDrawing);
        f.doc.setText(101, QStringLiteral("12.5"));
        QVERIFY(f.doc.ConfigChanged);
        f.prompter.chooseFile(f.path("copy.vqc"));
        mnuSaveAs_Click(f.ctx);
        QCOMPARE(f.prompter.titles(),
                 (QStringList{"Saving Schematic Configuration.", "Save Configuration As"}));
        QCOMPARE(f.doc.ConfigPath, f.path("copy.vqc"));
        QCOMPARE(f.bytes(f.path("copy.vqs")), f.header(f.path("copy.vqc")) + kOtherDrawing.toLatin1());
        // Slot 101 and its value on one line shows the changed field reached the copy.
        QVERIFY(f.bytes(f.path("copy.vqc")).contains("\r\n10112.5\r\n"));
        // The first pair stays as it was saved.
        QCOMPARE(f.bytes(f.path("pump.vqs")), f.header(f.path("pump.vqc")) + kNewDrawing.toLatin1());
        QVERIFY(!f.bytes(f.path("pump.vqc")).contains("\r\n10112.5\r\n"));
        QVERIFY(!f.doc.ConfigChanged);
    }

    // View > Schematic from a configuration opened in the editor.
    void theSchematicViewReadsTheDrawingFile_data() {
        // The drawing file's code line, the mode before View > Schematic, the drawing expected
        // after, and the series the drawing in memory was reset for.
        QTest::addColumn<QByteArray>("file"); // the drawing file; empty: none
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("drawing"); // empty: refused
        QTest::addColumn<int>("drawnFor");    // the series the drawing in memory was made for
        QTest::newRow("from its file") << QByteArray("01333333X0") << "1"
                                       << "01333333X0" << 2;
        QTest::newRow("without a file: the symbols it has") << QByteArray() << "1" << kOtherDrawing << 2;
        // A drawing made for series 1 does not fit the series 2 configuration, so the view starts
        // a new one.
        QTest::newRow("without a file, a drawing of VQ1: a new one")
            << QByteArray() << "1" << kNewDrawing << 1;
        // A short file replaces only the places it gives: "0" over "30034034X0" gives
        // "00034034X0".
        QTest::newRow("a short file over the symbols it has") << QByteArray("0") << "1"
                                                              << "00034034X0" << 2;
        QTest::newRow("a damaged file") << QByteArray("\x01\x02") << "1" << QString() << 2;
        // In mode "3" the file is not read; the drawing in memory is kept.
        QTest::newRow("already in schematic mode: the drawing as changed")
            << QByteArray("01333333X0") << "3" << kOtherDrawing << 2;
    }
    void theSchematicViewReadsTheDrawingFile() {
        QFETCH(QByteArray, file);
        QFETCH(QString, mode);
        QFETCH(QString, drawing);
        QFETCH(int, drawnFor);
        Fixture f;
        f.load("02", "03", "107");
        // Resets for drawnFor before drawing, so the drawing in memory belongs to that series.
        f.ctx.schematic.reset(drawnFor);
        f.draw(kOtherDrawing);
        f.doc.ConfigMode = mode;
        f.doc.ConfigChanged = false;
        if (!file.isEmpty()) {
            f.write(f.path("pump.vqs"), f.header(f.path("pump.vqc")) + file);
        }
        mnuSchematic_Click(f.ctx, f.show);
        if (drawing.isEmpty()) {
            QCOMPARE(f.prompter.titles(), QStringList{"Schematic File Not Valid"});
            QCOMPARE(f.shown, 0);
            // A refusal leaves the mode as it was and shows no view.
            QCOMPARE(f.doc.ConfigMode, mode);
            return;
        }
        QVERIFY(f.prompter.prompts().isEmpty());
        QCOMPARE(f.ctx.schematic.codeLine(), drawing);
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
        QCOMPARE(f.shown, 1);
        QVERIFY(!f.doc.ConfigChanged);
    }

    // New Configuration in schematic mode, through the main window: both files, a new drawing.
    void aNewSchematicConfigurationWritesBothFiles() {
        Fixture f;
        // An existing pair, with a drawing that points elsewhere, which the new configuration must
        // replace.
        f.write(f.path("pump.vqc"), "#020310\r\n");
        f.write(f.path("pump.vqs"), f.header(QStringLiteral("old")) + "01333333X0");
        MainWindow main(f.ctx);
        main.show();
        QVERIFY(main.menuEntry(QStringLiteral("mnuSchematicConfig"))->isEnabled());
        main.menuEntry(QStringLiteral("mnuSchematicConfig"))->trigger();
        NewConfigDialog* dialog = main.newConfigDialog();
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->tag(), QStringLiteral("Schematic"));
        QComboBox* models = dialog->cmbDrives();
        models->setCurrentIndex(models->findText(QStringLiteral("VQ22S1P5"), Qt::MatchStartsWith));
        QVERIFY(models->currentIndex() >= 0);
        dialog->txtConfigName()->setText(QStringLiteral("pump"));
        // The scripted Yes answers the question about replacing the existing configuration; it is
        // the only prompt.
        f.prompter.answer(PromptAnswer::Yes); // replace the existing configuration
        dialog->cmdOK_Click();
        QCOMPARE(f.prompter.titles(), QStringList{"Velmont"});
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
        QCOMPARE(f.doc.CurrentSeries, QStringLiteral("02"));
        QVERIFY(!f.doc.ConfigChanged);
        // The stored path uses native separators, so the expected path is built the same way.
        const QString configPath =
            QDir(QDir::toNativeSeparators(f.folder.path("Configs"))).filePath("pump.vqc");
        QCOMPARE(f.doc.ConfigPath, configPath);
        QVERIFY(f.bytes(f.path("pump.vqc")).startsWith("#0203"));
        // The old drawing went with the configuration it belonged to.
        QCOMPARE(f.bytes(f.path("pump.vqs")), f.header(configPath) + kNewDrawing.toLatin1());
        auto* view = main.mdiArea()->findChild<SchematicWindow*>(QStringLiteral("frmSchematic"));
        QVERIFY(view != nullptr);
        QVERIFY(view->isVisible());
        // A symbol changed on the drawing is a change of the configuration, shown in the caption.
        QVERIFY(!main.windowTitle().endsWith(QStringLiteral(" *")));
        // Reactor is the second place: kNewDrawing "21444444X1" becomes "20444444X1", which
        // mnuSave then writes.
        QVERIFY(f.ctx.schematic.setCode(Symbol::Reactor, QLatin1Char('0')));
        // The caption updates through the event loop, so the check retries for up to three
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(main.windowTitle().endsWith(QStringLiteral(" *")), 3000);
        main.runCommand(QStringLiteral("mnuSave"));
        QVERIFY(f.bytes(f.path("pump.vqs")).endsWith("\r\n20444444X1"));
    }

    // View > Schematic and the navigator's open schematic command on the main window.
    void theViewCommandsShowTheDrawingOfTheConfiguration() {
        Fixture f;
        f.load("02", "03", "107");
        // Writes the series 2 configuration; its drawing file is written by hand below.
        SaveFile(f.ctx, f.path("pump.vqc"));
        f.write(f.path("pump.vqs"), f.header(f.path("pump.vqc")) + "01333333X0");
        f.load("01", "01", "104", "other");
        MainWindow main(f.ctx);
        main.show();
        f.prompter.chooseFile(f.path("pump.vqc"));
        // Opening the configuration file keeps mode "1" and starts a new drawing, without reading
        // the drawing file beside it.
        main.runCommand(QStringLiteral("mnuOpenDetailed"));
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
        QCOMPARE(f.ctx.schematic.codeLine(), kNewDrawing);
        // Toolbar button 8 is the View > Schematic command here; it reads the drawing file and
        // switches to mode "3".
        main.tbrMain_ButtonClick(8);
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
        QCOMPARE(f.ctx.schematic.codeLine(), QStringLiteral("01333333X0"));
        auto* view = main.mdiArea()->findChild<SchematicWindow*>(QStringLiteral("frmSchematic"));
        QVERIFY(view != nullptr);
        QVERIFY(view->isVisible());
        QVERIFY(!f.doc.ConfigChanged);
        // The same pair opened again from its drawing file: the view is closed and shown anew.
        f.prompter.chooseFile(f.path("pump.vqs"));
        main.runCommand(QStringLiteral("mnuOpenSchematic"));
        // Titles accumulate over the test, so the earlier open's dialog comes first.
        QCOMPARE(f.prompter.titles(), (QStringList{"Open Configuration", "Open Schematic Configuration"}));
        QCOMPARE(f.doc.ConfigPath, f.path("pump.vqc"));
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
        // The old view may go only after events are processed, so the count is retried until one
        // view is left.
        QTRY_COMPARE(main.mdiArea()->findChildren<SchematicWindow*>().size(), 1);
        QVERIFY(main.mdiArea()->findChild<SchematicWindow*>()->isVisible());
    }

    // View > Schematic on a VQ3 configuration: its two pages, page 1 in front, no message.
    void aVq3ConfigurationShowsItsTwoPages() {
        Fixture f;
        f.load("03", "01", "104");
        MainWindow main(f.ctx);
        main.show();
        main.runCommand(QStringLiteral("mnuSchematic"));
        QVERIFY(f.prompter.prompts().isEmpty());
        // A VQ3 configuration uses its own page windows instead of the SchematicWindow.
        QVERIFY(main.mdiArea()->findChild<SchematicWindow*>() == nullptr);
        auto* page1 = main.mdiArea()->findChild<SchematicVq3Page*>(QStringLiteral("frmSchematicVQ3"));
        auto* page2 = main.mdiArea()->findChild<SchematicVq3Page*>(QStringLiteral("frmSchematicVQ3_2"));
        QVERIFY(page1 != nullptr && page2 != nullptr);
        QVERIFY(page1->isVisible());
        QVERIFY(!page2->isVisible());
        // The first page is the active subwindow; the second page exists but is hidden.
        QCOMPARE(main.mdiArea()->activeSubWindow()->widget(), page1);
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
    }

    // A configuration opened from its file does not take over the drawing of the one before.
    void openingAnotherConfigurationStartsANewDrawing() {
        Fixture f;
        f.load("02", "03", "107");
        SaveFile(f.ctx, f.path("pump.vqc"));
        f.draw(kOtherDrawing);
        f.doc.ConfigChanged = false;
        f.prompter.chooseFile(f.path("pump.vqc"));
        // Opening a configuration file resets the drawing to kNewDrawing instead of keeping
        // kOtherDrawing, and leaves the flag clear.
        mnuOpenDetailed_Click(f.ctx);
        QCOMPARE(f.doc.ConfigPath, f.path("pump.vqc"));
        QCOMPARE(f.ctx.schematic.codeLine(), kNewDrawing);
        QVERIFY(!f.doc.ConfigChanged);
    }
};

// QTEST_MAIN builds the application and runs every private slot; the moc include is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestSchematicFile)
#include "tst_schematicfile.moc"
