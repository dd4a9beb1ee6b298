// The two VQ3 schematic pages on the real main window and editor with the shipped catalogue: the
// 18-place code line through real files (every code of every place, hostile files, a new drawing
// saved untouched), the symbols' cycles and toggles clicked through the drawing, the hot spots and
// the guided tour across both pages, the hot-spot buttons acting on both pages, and the save
// question on close.

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/Loader.h"
#include "document/NewConfigDialog.h"
#include "document/TabConfigWindow.h"
#include "files/SchematicFile.h"
#include "reports/printing/PrintWindows.h"
#include "schematic/view/SchematicView.h"
#include "schematic/view/SchematicVq3Page.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace velmont;
using namespace velmont::schematic;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// A new VQ3 drawing: brake resistor 1, fused disconnect, reactor 1, encoder card 1 with OC
// outputs on 12 V, SW1 at sink, no input devices.
const QString kNewVq3 = QStringLiteral("121101144444444444");
// A drawing that differs from it in every place.
const QString kOtherVq3 = QStringLiteral("030210000300300300");

// The exact text the closing test compares against the first recorded prompt.
const QString kQuestion =
    QStringLiteral("Settings may have changed. Would you like to save before closing the schematic?");

// Built per test like the other schematic tests' fixture, with the same member order and the same
// reasons. page1 and page2 stay null until open() runs.
struct Fixture {
    Fixture() {
        QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath());
        QFile::setPermissions(folder.cataloguePath(), QFile::ReadOwner | QFile::WriteOwner);
        main = std::make_unique<MainWindow>(ctx);
        main->setEndProgram([] {});
        main->showNormal();
        main->resize(1300, 950);
    }
    // A VQ3 configuration in the detailed mode with a file name and a new drawing.
    void load() {
        // A QVERIFY inside a helper returns from the helper only. The test is marked failed but
        // carries on, so the checks that follow still run. This loads VQ3 series 03, model 01,
        // revision 104.
        QVERIFY(getParamData(ctx, QStringLiteral("qryTabParams"), QStringLiteral("03"), QStringLiteral("01"),
                             QStringLiteral("104")));
        doc.ConfigMode = QStringLiteral("1");
        doc.ConfigPath = path(QStringLiteral("pump.vqc"));
        doc.ConfigFileName = QStringLiteral("pump.vqc");
        doc.ConfigChanged = false;
        ctx.schematic.reset(3);
        main->statusListSubWindow()->hide();
        prompter.clear();
    }
    // ... and its two pages.
    void open() {
        load();
        // For a VQ3 configuration showSchematicView opens no single window and returns nullptr;
        // the drawing is shown as the two pages that openVq3Pages returns.
        QVERIFY(showSchematicView(*main, ctx) == nullptr);
        QApplication::processEvents();
        // Unpacks the returned pair into the two page members.
        std::tie(page1, page2) = openVq3Pages(*main);
        QVERIFY(page1 != nullptr && page2 != nullptr);
    }
    QString path(const QString& name) const {
        return QDir(folder.path(QStringLiteral("Configs"))).filePath(name);
    }
    // Returns an empty array when the file cannot be opened, so endsWith checks on a missing file
    // fail instead of throwing.
    QByteArray bytes(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void write(const QString& file, const QByteArray& content) const {
        QFile f(file);
        // Checks that the file opens and that every byte was written; a failure stops this helper
        // only.
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }
    void draw(const QString& line) {
        // Sets each place of the series-3 layout from the character at the same index, so the line
        // needs one character per place. The final comparison fails when the line is longer than
        // the layout or a code is refused.
        const QVector<CodePlace> places = codeLayout(3);
        for (int i = 0; i < places.size(); ++i) {
            QVERIFY(ctx.schematic.setCode(places[i].symbol, line[i]));
        }
        QCOMPARE(ctx.schematic.codeLine(), line);
    }
    // A left click on a drawing item of a page, through its view; the page is brought forward
    // first, as the technician sees it.
    static void click(SchematicVq3Page* page, const QGraphicsItem* item) {
        page->bringForward();
        QApplication::processEvents();
        const QPoint at = page->view()->mapFromScene(item->sceneBoundingRect().center());
        QTest::mouseClick(page->view()->viewport(), Qt::LeftButton, {}, at);
    }
    static bool shown(SchematicVq3Page* page, const char* part) {
        // A part that does not exist and a part that is hidden both give false.
        const QGraphicsItem* item = page->part(QString::fromLatin1(part));
        return item != nullptr && item->isVisible();
    }
    static QList<int> pointers(SchematicVq3Page* page) {
        QList<int> visible;
        // Scans pointer indexes 0 to 8, skipping any slot the page does not have, so each page
        // reports only its own visible pointers.
        for (int i = 0; i <= 8; ++i) {
            if (page->pointer(i) != nullptr && page->pointer(i)->isVisible()) {
                visible << i;
            }
        }
        return visible;
    }
    static int highlighters(SchematicVq3Page* page) {
        int visible = 0;
        // Counts visible highlighters up to the first null index, so the indexes must run without
        // gaps from 0.
        for (int i = 0; page->highlighter(i) != nullptr; ++i) {
            visible += page->highlighter(i)->isVisible() ? 1 : 0;
        }
        return visible;
    }
    static bool inFront(SchematicVq3Page* page) {
        auto* child = qobject_cast<QMdiSubWindow*>(page->parentWidget());
        // In front means the page's sub-window is visible and is the MDI area's active sub-window.
        return child != nullptr && child->isVisible() && child->mdiArea()->activeSubWindow() == child;
    }

    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
    ConfigDocument& doc = ctx.document;
    SchematicVq3Page* page1 = nullptr;
    SchematicVq3Page* page2 = nullptr;
};

} // namespace

class TestSchematicVq3 : public QObject {
    Q_OBJECT
private slots:
    // Every code of every one of the 18 places is written to the file and read back into its
    // symbol, the rest of the line unchanged.
    void everyCodeOfEveryPlaceSurvivesSaveAndOpen_data() {
        // One row for each pair of a place and a code allowed there, taken from the series-3
        // layout. Row names number the places from 1, as in "place 3 code 0".
        QTest::addColumn<int>("place");
        QTest::addColumn<QChar>("code");
        const QVector<CodePlace> places = codeLayout(3);
        // Fails the data function when the layout does not have 18 places.
        QCOMPARE(places.size(), 18);
        for (int place = 0; place < places.size(); ++place) {
            for (const QChar code : places[place].codes) {
                QTest::addRow("place %d code %c", place + 1, code.toLatin1()) << place << code;
            }
        }
    }
    void everyCodeOfEveryPlaceSurvivesSaveAndOpen() {
        QFETCH(int, place);
        QFETCH(QChar, code);
        Fixture f;
        f.load();
        QCOMPARE(f.ctx.schematic.codeLine(), kNewVq3);
        const CodePlace target = codeLayout(3).at(place);
        QVERIFY(f.ctx.schematic.setCode(target.symbol, code));
        // kNewVq3 with one place replaced. For example, place index 0 with code '3' gives
        // "321101144444444444".
        QString expected = kNewVq3;
        expected[place] = code;
        QVERIFY(SaveSchematic(f.ctx, f.path("pump.vqs")));
        // The saved file must end with CR LF followed by exactly the expected code line.
        QVERIFY(f.bytes(f.path("pump.vqs")).endsWith("\r\n" + expected.toLatin1()));
        // kOtherVq3 differs from the new drawing in every place, so any place the read does not
        // restore shows up in the comparison that follows.
        f.draw(kOtherVq3);
        QVERIFY(OpenSchematic(f.ctx, f.path("pump.vqs")));
        QCOMPARE(f.ctx.schematic.codeLine(), expected);
        // A schematic read sets the mode to "3" and asks nothing.
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    // Hand-edited VQ3 files: places given correctly are taken, the others keep their codes; a file
    // without a code line is refused and changes nothing. A brake-resistor place read from the
    // file counts as a change of the configuration.
    void hostileVq3Files_data() {
        // content is the file's bytes. drawing is the code line expected after reading, or empty
        // when the file must be refused. marks is the expected ConfigChanged.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("drawing"); // empty: refused
        QTest::addColumn<bool>("marks");
        // Five header lines, four starting with '#' and one with '@', before the code line.
        const QByteArray head = "#2026-01-02 03:04:05\r\n#a\r\n#b\r\n#c\r\n@C:\\Configs\\pump.vqc\r\n";
        QTest::newRow("complete") << head + "311010034034034034"
                                  << "311010034034034034" << true;
        QTest::newRow("line feeds only") << QByteArray(head).replace("\r\n", "\n") + "311010034034034034"
                                         << "311010034034034034" << true;
        QTest::newRow("a VQ2 line on a VQ3 drawing") << head + "21444444X1"
                                                     << "210210040300300300" << true;
        // The file's three codes followed by kOtherVq3's places 4 to 18.
        QTest::newRow("short: three places") << head + "210"
                                             << "210210000300300300" << true;
        // Only the sixth place differs from kOtherVq3: the file's '1' replaces '0'. Every other
        // place keeps kOtherVq3's code, and ConfigChanged stays false.
        QTest::newRow("codes out of range keep their places") << head + "443921999999999999"
                                                              << "030211000300300300" << false;
        QTest::newRow("letters between the codes") << head + "2a1b0c1d4e4f4g4h4i4j"
                                                   << "231200104340404340" << true;
        // Only the first 18 characters are expected, "321010000000000000"; the trailing "4444" is
        // dropped.
        QTest::newRow("longer than the layout") << head + "3210100000000000004444"
                                                << "321010000000000000" << true;
        QTest::newRow("a line starting with a letter") << head + "a2b1c0d1e4f4g4h4i4j" << QString() << false;
        QTest::newRow("empty") << QByteArray() << QString() << false;
        QTest::newRow("only comments") << head << QString() << false;
        // Unreadable bytes before an otherwise valid code line make the whole file refused.
        QTest::newRow("binary") << head + QByteArray("\x00\x01\xff", 3) + "\r\n311010034034034034"
                                << QString() << false;
    }
    void hostileVq3Files() {
        QFETCH(QByteArray, content);
        QFETCH(QString, drawing);
        QFETCH(bool, marks);
        Fixture f;
        f.load();
        f.draw(kOtherVq3);
        // Cleared after draw(), so marks measures only what OpenSchematic does.
        f.doc.ConfigChanged = false;
        f.write(f.path("pump.vqs"), content);
        const bool read = OpenSchematic(f.ctx, f.path("pump.vqs"));
        QCOMPARE(f.doc.ConfigChanged, marks);
        if (drawing.isEmpty()) {
            // A refused file leaves the drawing at kOtherVq3 and raises a single "Schematic File
            // Not Valid" prompt.
            QVERIFY(!read);
            QCOMPARE(f.ctx.schematic.codeLine(), kOtherVq3);
            QCOMPARE(f.prompter.titles(), QStringList{"Schematic File Not Valid"});
        } else {
            QVERIFY(read);
            QCOMPARE(f.ctx.schematic.codeLine(), drawing);
            QVERIFY(f.prompter.prompts().isEmpty());
        }
    }

    // New > Schematic Configuration for a VQ3 model, saved without touching the drawing: the
    // pages show what the codes say, and the file reads back the same drawing.
    void aNewVq3SchematicSavedUntouchedReopensIdentical() {
        Fixture f;
        // Walks the New menu's dialog: the model whose text starts "VQ32S1P5", the name "pump",
        // then OK. The document must then be series "03" in mode "3".
        f.main->menuEntry(QStringLiteral("mnuSchematicConfig"))->trigger();
        NewConfigDialog* dialog = f.main->newConfigDialog();
        QVERIFY(dialog != nullptr);
        QComboBox* models = dialog->cmbDrives();
        models->setCurrentIndex(models->findText(QStringLiteral("VQ32S1P5"), Qt::MatchStartsWith));
        QVERIFY(models->currentIndex() >= 0);
        dialog->txtConfigName()->setText(QStringLiteral("pump"));
        dialog->cmdOK_Click();
        QApplication::processEvents();
        QCOMPARE(f.doc.CurrentSeries, QStringLiteral("03"));
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
        // The new configuration has already opened both pages: page 1 in front and page 2 hidden.
        const auto [page1, page2] = openVq3Pages(*f.main);
        QVERIFY(page1 != nullptr && page2 != nullptr);
        QVERIFY(Fixture::inFront(page1));
        QVERIFY(!page2->isVisible());
        // Showing the pages changed nothing.
        QVERIFY(!f.doc.ConfigChanged);
        QCOMPARE(f.ctx.schematic.codeLine(), kNewVq3);
        // The drawing at the start is the drawing of those codes.
        QVERIFY(Fixture::shown(page1, "sw1Sink") && Fixture::shown(page1, "sinkWiring"));
        QVERIFY(!Fixture::shown(page1, "sw1Source") && !Fixture::shown(page1, "sourceWiring"));
        page1->cmdPage()->click();
        QVERIFY(Fixture::shown(page2, "voltsMark12") && !Fixture::shown(page2, "voltsMark5"));
        QVERIFY(Fixture::shown(page2, "ocMarkOC") && !Fixture::shown(page2, "ocMarkTP"));
        QVERIFY(Fixture::shown(page2, "brakeState1") && Fixture::shown(page2, "lblResistor0"));
        QVERIFY(Fixture::shown(page2, "fbState1") && !Fixture::shown(page2, "fbCover"));

        // Saving writes pump.vqs in the Configs folder. QVERIFY2 prints the file's bytes when its
        // ending is wrong.
        f.main->runCommand(QStringLiteral("mnuSave"));
        const QString file = QDir(QDir::toNativeSeparators(f.folder.path("Configs"))).filePath("pump.vqs");
        QVERIFY2(f.bytes(file).endsWith("\r\n" + kNewVq3.toLatin1()), f.bytes(file).constData());
        // Drawing kOtherVq3 and then reading the file back must restore kNewVq3, and the pages
        // must redraw to match.
        f.draw(kOtherVq3);
        QVERIFY(OpenSchematic(f.ctx, file));
        QCOMPARE(f.ctx.schematic.codeLine(), kNewVq3);
        QVERIFY(Fixture::shown(page1, "sw1Sink"));
        QVERIFY(Fixture::shown(page2, "voltsMark12"));
    }

    // The brake resistor's four drawings and the encoder card's three, clicked in turn: each
    // click is a change, and the last click returns to the start.
    void cyclesReturnToTheirStart_data() {
        // codes gives the code after each click. parts and hidden give space-separated part names
        // that must be shown or hidden after the same click.
        QTest::addColumn<Symbol>("symbol");
        QTest::addColumn<QString>("codes");      // after each click
        QTest::addColumn<QStringList>("parts");  // shown after each click
        QTest::addColumn<QStringList>("hidden"); // hidden after each click
        // The brake resistor starting at '1' goes 2, 3, 0, 1, so four clicks bring it back. The
        // encoder card goes 2, 0, 1, so three clicks do.
        QTest::newRow("brake resistor")
            << Symbol::BrakeResistor << "2301"
            << QStringList{"brakeState2 lblResistor0", "brakeState3 lblResistor1", "brakeState0",
                           "brakeState1 lblResistor0"}
            << QStringList{"brakeState1 lblResistor1", "brakeState2 lblResistor0",
                           "lblResistor0 lblResistor1", "brakeState0 lblResistor1"};
        QTest::newRow("encoder card")
            << Symbol::Feedback << "201" << QStringList{"fbState2 fbWires", "fbCover", "fbState1 fbWires"}
            << QStringList{"fbState1 fbCover", "fbWires fbState1 fbState2", "fbCover fbState2"};
    }
    void cyclesReturnToTheirStart() {
        QFETCH(Symbol, symbol);
        QFETCH(QString, codes);
        QFETCH(QStringList, parts);
        QFETCH(QStringList, hidden);
        Fixture f;
        f.open();
        const QChar start = f.ctx.schematic.code(symbol);
        // Both sequences assume the new drawing's '1' as their starting code.
        QCOMPARE(start, QLatin1Char('1'));
        for (int i = 0; i < codes.size(); ++i) {
            // Cleared before every click, so each click on its own must mark the configuration
            // changed.
            f.doc.ConfigChanged = false;
            Fixture::click(f.page2, f.page2->symbol(symbol));
            QCOMPARE(f.ctx.schematic.code(symbol), codes[i]);
            QVERIFY(f.doc.ConfigChanged);
            for (const QString& part : parts[i].split(' ')) {
                QVERIFY2(Fixture::shown(f.page2, qPrintable(part)), qPrintable(part));
            }
            for (const QString& part : hidden[i].split(' ')) {
                QVERIFY2(!Fixture::shown(f.page2, qPrintable(part)), qPrintable(part));
            }
        }
        QCOMPARE(f.ctx.schematic.code(symbol), start);
    }

    // SW1, the output-type and the supply selectors toggle between their two codes and drawings.
    void togglesChangeCodeAndDrawing_data() {
        // page is 1 or 2. onOne lists the parts shown at code '1', and onZero the parts shown at
        // code '0'.
        QTest::addColumn<int>("page");
        QTest::addColumn<Symbol>("symbol");
        QTest::addColumn<QString>("onOne"); // the parts that show code 1
        QTest::addColumn<QString>("onZero");
        QTest::newRow("SW1") << 1 << Symbol::SinkSource << "sw1Sink sinkWiring"
                             << "sw1Source sourceWiring";
        QTest::newRow("OC/TP") << 2 << Symbol::OpenCollector << "ocMarkTP"
                               << "ocMarkOC";
        QTest::newRow("12/5 V") << 2 << Symbol::EncoderVolts << "voltsMark12"
                                << "voltsMark5";
    }
    void togglesChangeCodeAndDrawing() {
        QFETCH(int, page);
        QFETCH(Symbol, symbol);
        QFETCH(QString, onOne);
        QFETCH(QString, onZero);
        Fixture f;
        f.open();
        SchematicVq3Page* p = page == 1 ? f.page1 : f.page2;
        // Two clicks: the first flips the starting code, and the second flips it back. Each must
        // flip between '0' and '1' and redraw both part groups.
        for (int i = 0; i < 2; ++i) {
            const QChar before = f.ctx.schematic.code(symbol);
            f.doc.ConfigChanged = false;
            Fixture::click(p, p->symbol(symbol));
            const QChar after = f.ctx.schematic.code(symbol);
            QCOMPARE(after, before == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1'));
            QVERIFY(f.doc.ConfigChanged);
            const bool one = after == QLatin1Char('1');
            for (const QString& part : onOne.split(' ')) {
                QCOMPARE(Fixture::shown(p, qPrintable(part)), one);
            }
            for (const QString& part : onZero.split(' ')) {
                QCOMPARE(Fixture::shown(p, qPrintable(part)), !one);
            }
        }
    }

    // The toolboxes on the VQ3 pages: each input device of page 1 (DI1 to DI11), and the circuit
    // protection and line reactor of page 2; a choice changes that symbol and its picture at once.
    void toolboxesChangeTheirSymbol_data() {
        // DI1 to DI11 are reached as DI1 + n − 1, for example n = 4 gives DI1 + 3. Even inputs
        // choose '3' and odd inputs choose '0'.
        QTest::addColumn<int>("page");
        QTest::addColumn<Symbol>("symbol");
        QTest::addColumn<QString>("toolbox");
        QTest::addColumn<QChar>("code");
        for (int n = 1; n <= 11; ++n) {
            QTest::addRow("DI%d", n) << 1 << static_cast<Symbol>(static_cast<int>(Symbol::DI1) + n - 1)
                                     << "frmSchematicOptions" << QChar(n % 2 == 0 ? u'3' : u'0');
        }
        QTest::newRow("circuit protection") << 2 << Symbol::Fuse << "frmSchematicOptions2" << QChar(u'0');
        QTest::newRow("line reactor") << 2 << Symbol::Reactor << "frmSchematicOptions3" << QChar(u'0');
    }
    void toolboxesChangeTheirSymbol() {
        QFETCH(int, page);
        QFETCH(Symbol, symbol);
        QFETCH(QString, toolbox);
        QFETCH(QChar, code);
        Fixture f;
        f.open();
        SchematicVq3Page* p = page == 1 ? f.page1 : f.page2;
        // Fails the row when this page has no item for the symbol.
        SymbolItem* item = p->symbol(symbol);
        QVERIFY(item != nullptr);
        const QSvgRenderer* before = item->art();
        const QString line = f.ctx.schematic.codeLine();
        Fixture::click(p, item);
        SymbolToolbox* box = p->toolbox();
        QVERIFY(box != nullptr);
        QCOMPARE(box->objectName(), toolbox);
        QTest::mouseClick(box->choice(code), Qt::LeftButton);
        QCOMPARE(f.ctx.schematic.code(symbol), code);
        QVERIFY(item->art() != before);
        QVERIFY(f.doc.ConfigChanged);
        // Only that symbol's place of the code line changed.
        int differing = 0;
        // Counts the places that differ between the code line before and after the choice; exactly
        // one may change.
        for (int i = 0; i < line.size(); ++i) {
            differing += line[i] != f.ctx.schematic.codeLine()[i] ? 1 : 0;
        }
        QCOMPARE(differing, 1);
        QTest::mouseClick(box->cmdDone(), Qt::LeftButton);
        QTRY_VERIFY(p->toolbox() == nullptr);
    }

    // Each hot spot, clicked on its page, brings the editor's group (and sub-tab) forward.
    void hotSpotsBringTheirEditorTabForward_data() {
        // One row for each VQ3 hot spot index, named by its number.
        QTest::addColumn<Vq3HotSpot>("spot");
        for (int i = 0; i < kVq3HotSpotCount; ++i) {
            QTest::addRow("%d", i) << static_cast<Vq3HotSpot>(i);
        }
    }
    void hotSpotsBringTheirEditorTabForward() {
        QFETCH(Vq3HotSpot, spot);
        Fixture f;
        f.open();
        const Vq3HotSpotEntry& entry = vq3HotSpotEntry(spot);
        SchematicVq3Page* p = entry.page == 1 ? f.page1 : f.page2;
        // A hot spot exists only on the page its table entry names; the other page returns nullptr
        // for it.
        QVERIFY((entry.page == 1 ? f.page2 : f.page1)->hotSpot(spot) == nullptr);
        // The editor starts on group 1 when the target is group 0, and on group 0 otherwise, so
        // the click must change the tab.
        f.main->editor().tabDetails()->setCurrentIndex(entry.group == 0 ? 1 : 0);
        Fixture::click(p, p->hotSpot(spot));
        QCOMPARE(f.main->editor().tabDetails()->currentIndex(), entry.group);
        if (entry.subTab >= 0) {
            QCOMPARE(f.main->editor().ssTab(entry.group)->currentIndex(), entry.subTab);
        }
        QCOMPARE(f.main->mdiArea()->activeSubWindow(), f.main->editorWindow());
        // Whether the click marks the configuration changed depends on the hot spot's table entry.
        QCOMPARE(f.doc.ConfigChanged, entry.marksChanged);
    }

    // The tour: motor, load and encoder parameters on page 2, then page 1 from the ramps to
    // protection, where it ends.
    void theTourCrossesThePages() {
        // Started from page 1, the tour begins on page 2 with pointer 0 and shows nothing on page
        // 1.
        Fixture f;
        f.open();
        f.page1->cmdStartWiz()->click();
        QVERIFY(f.page1->wizardActive());
        QVERIFY(f.page1->cmdWizDone()->isVisible());
        QVERIFY(Fixture::inFront(f.page2));
        QCOMPARE(Fixture::pointers(f.page2), QList<int>{0});
        QCOMPARE(Fixture::pointers(f.page1), QList<int>{});

        Fixture::click(f.page2, f.page2->hotSpot(Vq3HotSpot::Motor));
        QCOMPARE(Fixture::pointers(f.page2), QList<int>{1});
        Fixture::click(f.page2, f.page2->hotSpot(Vq3HotSpot::Load));
        QCOMPARE(Fixture::pointers(f.page2), QList<int>{2});
        Fixture::click(f.page2, f.page2->hotSpot(Vq3HotSpot::EncoderParameters));
        // Back to page 1 at the ramps.
        QCOMPARE(Fixture::pointers(f.page2), QList<int>{});
        QCOMPARE(Fixture::pointers(f.page1), QList<int>{2});
        QVERIFY(f.page1->isVisible());
        QVERIFY(!f.page2->isVisible());
        // Each pair gives a hot spot to click and the pointer expected next, from Ramps → 3 to Pid
        // → 8.
        const QList<std::pair<Vq3HotSpot, int>> rest{
            {Vq3HotSpot::Ramps, 3},       {Vq3HotSpot::DigitalInputs, 4}, {Vq3HotSpot::DigitalOutputs, 5},
            {Vq3HotSpot::AnalogInput, 6}, {Vq3HotSpot::AnalogOutput, 7},  {Vq3HotSpot::Pid, 8}};
        for (const auto& [spot, next] : rest) {
            Fixture::click(f.page1, f.page1->hotSpot(spot));
            QCOMPARE(Fixture::pointers(f.page1), QList<int>{next});
        }
        // Protection is the last stop: no pointer, wizard off, done button hidden.
        Fixture::click(f.page1, f.page1->hotSpot(Vq3HotSpot::Protection));
        QCOMPARE(Fixture::pointers(f.page1), QList<int>{});
        QVERIFY(!f.page1->wizardActive());
        QVERIFY(f.page1->cmdWizDone()->isHidden());
    }

    void doneWithWizardsHidesThePointersOfBothPages() {
        // Done on page 1 clears the pointers on both pages and ends the tour. A later hot-spot
        // click shows no pointer.
        Fixture f;
        f.open();
        f.page1->cmdStartWiz()->click();
        Fixture::click(f.page2, f.page2->hotSpot(Vq3HotSpot::Motor));
        QCOMPARE(Fixture::pointers(f.page2), QList<int>{1});
        f.page1->cmdWizDone()->click();
        QCOMPARE(Fixture::pointers(f.page2), QList<int>{});
        QCOMPARE(Fixture::pointers(f.page1), QList<int>{});
        QVERIFY(!f.page1->wizardActive());
        // Without the tour a hot spot shows no pointer.
        Fixture::click(f.page2, f.page2->hotSpot(Vq3HotSpot::Load));
        QCOMPARE(Fixture::pointers(f.page2), QList<int>{});
    }

    // Either page's button shows or hides the highlighters of both pages.
    void hotSpotButtonsActOnBothPages() {
        // Page 2's button, pressed while page 2 is in front, shows 9 highlighters on page 1 and 6
        // on page 2, and relabels both buttons. Page 1's button then hides all of them.
        Fixture f;
        f.open();
        f.page1->cmdPage()->click();
        QVERIFY(f.page2->isVisible() && !f.page1->isVisible());
        f.page2->cmdHotSpots()->click();
        QCOMPARE(Fixture::highlighters(f.page1), 9);
        QCOMPARE(Fixture::highlighters(f.page2), 6);
        QCOMPARE(f.page1->cmdHotSpots()->text(), QStringLiteral("Hide HotSpots"));
        QCOMPARE(f.page2->cmdHotSpots()->text(), QStringLiteral("Hide HotSpots"));
        f.page2->cmdPage()->click();
        QVERIFY(f.page1->isVisible() && !f.page2->isVisible());
        f.page1->cmdHotSpots()->click();
        QCOMPARE(Fixture::highlighters(f.page1), 0);
        QCOMPARE(Fixture::highlighters(f.page2), 0);
        QCOMPARE(f.page2->cmdHotSpots()->text(), QStringLiteral("Show HotSpots"));
    }

    void pageOneShowsTheConfiguration() {
        // Checks both titles, and that the preview button on page 1 is shown and enabled.
        Fixture f;
        f.open();
        QCOMPARE(f.page1->windowTitle(), QStringLiteral("  Schematic View VQ3 Page 1 - Control Wiring"));
        QCOMPARE(f.page2->windowTitle(), QStringLiteral("  Schematic View VQ3 Page 2 - Power Wiring"));
        QVERIFY(f.page1->cmdPreview()->isVisible() && f.page1->cmdPreview()->isEnabled());
        // The model label is field 942's list text without its first three characters and trimmed,
        // and it is the same on both pages.
        QCOMPARE(f.page1->labelText("lblModel"), f.doc.field(942).listText.mid(3).trimmed());
        QCOMPARE(f.page2->labelText("lblModel"), f.page1->labelText("lblModel"));
        QCOMPARE(f.page1->labelText("lblDI11"), f.doc.field(310).listText);
        QCOMPARE(f.page1->labelText("lblDO3"), f.doc.field(314).listText);
        // Events are processed between the document change and the label check.
        f.doc.setText(0, QStringLiteral("7.5"));
        QApplication::processEvents();
        QCOMPARE(f.page1->labelText("lblMotorData0"), QStringLiteral("7.5"));
    }

    // P3.01 at 2 draws DI1 and DI2 as the start/stop pair in place of their devices.
    void theAlternativeInputDrawingFollowsP301() {
        // P3.01 at "02" hides the DI1 and DI2 symbols and shows imgDI12. Setting "1" brings them
        // back.
        Fixture f;
        f.open();
        QVERIFY(f.page1->symbol(Symbol::DI1)->isVisible() && f.page1->symbol(Symbol::DI2)->isVisible());
        QVERIFY(!Fixture::shown(f.page1, "imgDI12"));
        f.doc.setText(301, QStringLiteral("02"));
        QVERIFY(!f.page1->symbol(Symbol::DI1)->isVisible() && !f.page1->symbol(Symbol::DI2)->isVisible());
        QVERIFY(Fixture::shown(f.page1, "imgDI12"));
        f.doc.setText(301, QStringLiteral("1"));
        QVERIFY(f.page1->symbol(Symbol::DI1)->isVisible());
        QVERIFY(!Fixture::shown(f.page1, "imgDI12"));
    }

    // Page 1's "Print Preview" previews both pages, each a copy of its page's drawing.
    void printPreviewShowsBothPages() {
        // The preview button first asks for two text fields through a dialog that is a child of
        // the main window. After OK, both preview windows are found in the MDI area by objectName.
        Fixture f;
        f.open();
        f.page1->cmdPreview()->click();
        auto* dialog = f.main->findChild<printing::PreviewBlockInput*>();
        QVERIFY(dialog != nullptr);
        dialog->txtInput(0)->setText(QStringLiteral("Acme Pumps"));
        dialog->txtInput(1)->setText(QStringLiteral("Line 4"));
        dialog->cmdOK()->click();
        // Runs pending deferred deletions before the search for the preview windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* preview1 =
            f.main->mdiArea()->findChild<printing::PrintPreviewWindow*>(QStringLiteral("frmPrintPrevVQ3"));
        auto* preview2 =
            f.main->mdiArea()->findChild<printing::PrintPreviewWindow*>(QStringLiteral("frmPrintPrevVQ3_2"));
        QVERIFY(preview1 != nullptr);
        QVERIFY(preview2 != nullptr);
        QCOMPARE(preview1->windowTitle(), QStringLiteral("  Print Preview Page 1"));
        QCOMPARE(preview2->windowTitle(), QStringLiteral("  Print Preview Page 2"));
    }

    // Closing a page after a change asks once and closes the other page with it.
    void closingAfterAChangeAsksOnceForBothPages() {
        // A SinkSource click changes the configuration. With No scripted, closing page 1 must ask
        // exactly once, return the mode to "1" and remove both pages.
        Fixture f;
        f.open();
        Fixture::click(f.page1, f.page1->symbol(Symbol::SinkSource));
        QVERIFY(f.doc.ConfigChanged);
        f.prompter.answer(PromptAnswer::No);
        qobject_cast<QMdiSubWindow*>(f.page1->parentWidget())->close();
        QCOMPARE(f.prompter.prompts().size(), 1);
        QCOMPARE(f.prompter.prompts().at(0).text, kQuestion);
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
        // Polls until openVq3Pages finds no page 1, then checks that page 2 is gone too.
        QTRY_VERIFY(openVq3Pages(*f.main).first == nullptr);
        QVERIFY(openVq3Pages(*f.main).second == nullptr);
    }

    void closingUnchangedAsksNothing() {
        // Closing page 2 without a change asks nothing, returns the mode to "1", and page 1 goes
        // away as well.
        Fixture f;
        f.open();
        qobject_cast<QMdiSubWindow*>(f.page2->parentWidget())->close();
        QVERIFY(f.prompter.prompts().isEmpty());
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
        QTRY_VERIFY(openVq3Pages(*f.main).first == nullptr);
    }
};

// Creates the application object and runs each private slot as a test.
QTEST_MAIN(TestSchematicVq3)
#include "tst_schematic_vq3.moc"
