// The schematic's texts and rules from configurations loaded from the shipped catalogue: the
// label table of a VQ2 and a VQ1 drive, the custom volts/hertz curve shown only for P2.00 = 3, the
// three-wire input drawing by P3.01, and the hot-spot table with the VQ1 rules.

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "document/Loader.h"
#include "schematic/view/SchematicModel.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QFile>
#include <QTest>

using namespace velmont;
using namespace velmont::schematic;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

struct Fixture {
    Fixture() {
        QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath());
        QFile::setPermissions(folder.cataloguePath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    bool load(const char* series, const char* model, const char* rev) {
        return getParamData(ctx, QStringLiteral("qryTabParams"), QString::fromLatin1(series),
                            QString::fromLatin1(model), QString::fromLatin1(rev));
    }
    // Picks a list line of a slot as the editor does: its displayed text and its value code.
    void choose(int slot, int line) {
        SlotField& f = doc.field(slot);
        f.listIndex = line;
        f.listText = f.listLines.at(line);
        doc.setText(slot, f.listText.left(2));
    }
    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    ConfigDocument& doc = ctx.document;
};

} // namespace

class TestSchematicModel : public QObject {
    Q_OBJECT
private slots:
    void labelsOfAVq2Configuration() {
        Fixture f;
        QVERIFY(f.load("02", "05", "107"));
        const SchematicLabels labels = schematicLabels(f.doc);
        // Each label is its parameter's displayed text, not its value code.
        QCOMPARE(labels.di12, f.doc.field(301).listText);
        QVERIFY(labels.di12.startsWith(f.doc.text(301).left(2) + QLatin1Char(':')));
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(labels.di[static_cast<size_t>(i)], f.doc.field(302 + i).listText);
        }
        QCOMPARE(labels.do1, f.doc.field(311).listText);
        QCOMPARE(labels.do2, f.doc.field(312).listText);
        QCOMPARE(labels.ai, f.doc.field(400).listText);
        QCOMPARE(labels.ao, f.doc.field(411).listText);
        QVERIFY(!labels.ao.isEmpty());
        QCOMPARE(labels.coms[0], f.doc.field(901).listText);
        QCOMPARE(labels.coms[1], f.doc.field(902).listText);
        QCOMPARE(labels.load, QStringLiteral("P2.00-") + f.doc.field(200).listText);
        // The model from the fourth character of P9.42's line ("05: VQ22T2P2 - ...").
        QVERIFY2(labels.model.startsWith(QLatin1String("VQ2")), qPrintable(labels.model));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(labels.motor[static_cast<size_t>(i)], f.doc.text(i));
            QVERIFY(!labels.motor[static_cast<size_t>(i)].isEmpty());
        }
        QCOMPARE(seriesDigit(f.doc), QLatin1Char('2'));
    }

    void labelsOfAVq1Configuration() {
        Fixture f;
        QVERIFY(f.load("01", "05", "109"));
        const SchematicLabels labels = schematicLabels(f.doc);
        QCOMPARE(seriesDigit(f.doc), QLatin1Char('1'));
        QVERIFY(isVq1(seriesDigit(f.doc)));
        QVERIFY2(labels.model.startsWith(QLatin1String("VQ1")), qPrintable(labels.model));
        // A VQ1 drive has no analog output: its label stays empty instead of failing.
        QVERIFY(!f.doc.hasField(411) || f.doc.field(411).listText.isEmpty());
        QVERIFY(labels.ao.isEmpty());
        QCOMPARE(labels.di12, f.doc.field(301).listText);
        QVERIFY(!labels.di12.isEmpty());
    }

    void seriesDigitWithoutAModelLine() {
        Fixture f;
        QVERIFY(f.load("02", "05", "107"));
        f.doc.field(942).listText = QStringLiteral("05");
        QCOMPARE(seriesDigit(f.doc), QChar());
        QVERIFY(highlightersShown(seriesDigit(f.doc)).isEmpty());
    }

    void customCurveOnlyForPattern3_data() {
        QTest::addColumn<int>("line");
        QTest::addColumn<bool>("shown");
        QTest::newRow("00 general purpose") << 0 << false;
        QTest::newRow("02 fans and pumps") << 2 << false;
        QTest::newRow("03 custom curve") << 3 << true;
    }
    void customCurveOnlyForPattern3() {
        QFETCH(int, line);
        QFETCH(bool, shown);
        Fixture f;
        QVERIFY(f.load("02", "05", "107"));
        f.choose(200, line);
        f.doc.setText(205, QString()); // an empty value reads "N/A"
        const SchematicLabels labels = schematicLabels(f.doc);
        QCOMPARE(labels.load, QStringLiteral("P2.00-") + f.doc.field(200).listLines.at(line));
        if (!shown) {
            QVERIFY(labels.curveCaptions.isEmpty());
            QVERIFY(labels.curveValues.isEmpty());
            return;
        }
        QCOMPARE(labels.curveCaptions,
                 (QStringList{"P2.02-", "P2.03-", "P2.04-", "P2.05-", "P2.06-", "P2.07-"}));
        QCOMPARE(labels.curveValues.size(), 6);
        for (int i = 0; i < 6; ++i) {
            const QString expected = 202 + i == 205 ? QStringLiteral("N/A") : f.doc.text(202 + i);
            QCOMPARE(labels.curveValues.at(i), expected);
            QVERIFY(!labels.curveValues.at(i).isEmpty());
        }
    }

    void threeWireDrawingByP301_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("threeWire");
        QTest::newRow("00") << "00" << false;
        QTest::newRow("01") << "01" << false;
        QTest::newRow("02") << "02" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("12") << "12" << false;
        QTest::newRow("empty") << "" << false;
    }
    void threeWireDrawingByP301() {
        QFETCH(QString, value);
        QFETCH(bool, threeWire);
        Fixture f;
        QVERIFY(f.load("02", "05", "107"));
        f.doc.setText(301, value);
        QCOMPARE(threeWireInputs(f.doc), threeWire);
    }

    void hotSpotTable_data() {
        QTest::addColumn<int>("spot");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("subTab");
        QTest::addColumn<int>("nextVq2");
        QTest::addColumn<int>("nextVq1");
        QTest::addColumn<bool>("inertVq1");
        QTest::newRow("motor") << 0 << "Click To Set Motor Settings" << 0 << -1 << 1 << 1 << false;
        QTest::newRow("load") << 1 << "" << 2 << -1 << 2 << 2 << false;
        QTest::newRow("ramps") << 2 << "Click To Set Ramp Settings" << 1 << 0 << 3 << 3 << false;
        QTest::newRow("digital inputs")
            << 3 << "Click To Set Digital Input Settings" << 3 << -1 << 4 << 4 << false;
        QTest::newRow("digital outputs")
            << 4 << "Click To Set Digital Output Settings" << 3 << 1 << 5 << 5 << false;
        QTest::newRow("analog input")
            << 5 << "Click To Set Analog Input Settings" << 4 << -1 << 6 << 8 << false;
        QTest::newRow("analog output")
            << 6 << "Click To Set Analog Output Settings" << 4 << -1 << 7 << 7 << true;
        QTest::newRow("PID") << 7 << "Click To Set PID Settings" << 7 << -1 << 8 << 8 << true;
        QTest::newRow("protection") << 8 << "Click To Set Protection Settings" << 6 << -1 << -1 << -1
                                    << false;
    }
    void hotSpotTable() {
        QFETCH(int, spot);
        QFETCH(QString, toolTip);
        QFETCH(int, group);
        QFETCH(int, subTab);
        QFETCH(int, nextVq2);
        QFETCH(int, nextVq1);
        QFETCH(bool, inertVq1);
        const auto s = static_cast<HotSpot>(spot);
        const HotSpotEntry& entry = hotSpotEntry(s);
        QCOMPARE(static_cast<int>(entry.spot), spot);
        QCOMPARE(QString::fromLatin1(entry.toolTip), toolTip);
        QCOMPARE(entry.group, group);
        QCOMPARE(entry.subTab, subTab);
        QCOMPARE(nextPointer(s, QLatin1Char('2')), nextVq2);
        QCOMPARE(nextPointer(s, QLatin1Char('1')), nextVq1);
        QCOMPARE(hotSpotInert(s, QLatin1Char('1')), inertVq1);
        QVERIFY(!hotSpotInert(s, QLatin1Char('2')));
    }

    // Walking the tour from the motor visits every live hot spot once, in order.
    void tourOrder() {
        for (const QChar digit : {QLatin1Char('2'), QLatin1Char('1')}) {
            QList<int> visited{0};
            for (int next = nextPointer(HotSpot::Motor, digit); next >= 0;
                 next = nextPointer(static_cast<HotSpot>(next), digit)) {
                QVERIFY(!hotSpotInert(static_cast<HotSpot>(next), digit));
                visited << next;
            }
            const QList<int> expected =
                isVq1(digit) ? QList<int>{0, 1, 2, 3, 4, 5, 8} : QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
            QCOMPARE(visited, expected);
        }
    }

    // The VQ3 tour: page 2's motor, load and encoder parameters, then page 1; every pointer is one
    // of its page's (page 1 from 2 to 8, page 2 from 0 to 2). A VQ1 model digit skips the
    // analog output and PID as on the one-page view.
    void vq3TourOrder() {
        for (const QChar digit : {QLatin1Char('3'), QLatin1Char('1')}) {
            QList<std::pair<int, int>> visited{{2, 0}};
            for (std::optional<Vq3HotSpot> next = vq3NextHotSpot(Vq3HotSpot::Motor, digit); next;
                 next = vq3NextHotSpot(*next, digit)) {
                QVERIFY(!vq3HotSpotInert(*next, digit));
                const Vq3HotSpotEntry& entry = vq3HotSpotEntry(*next);
                QCOMPARE(entry.spot, *next);
                QVERIFY(entry.pointer >= kVq3FirstPointer[entry.page] &&
                        entry.pointer <= kVq3LastPointer[entry.page]);
                visited << std::pair{entry.page, entry.pointer};
            }
            QList<std::pair<int, int>> expected{{2, 0}, {2, 1}, {2, 2}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};
            expected << (isVq1(digit) ? QList<std::pair<int, int>>{{1, 8}}
                                      : QList<std::pair<int, int>>{{1, 6}, {1, 7}, {1, 8}});
            QCOMPARE(visited, expected);
        }
    }

    // The brake resistor's four drawings and the encoder card's three, each in its own cycle; a
    // code outside a cycle starts it again at 1.
    void vq3Cycles() {
        QString brake = QStringLiteral("1");
        for (int i = 0; i < 4; ++i) {
            brake += nextBrakeResistorCode(brake.back());
        }
        QCOMPARE(brake, QStringLiteral("12301"));
        QString card = QStringLiteral("1");
        for (int i = 0; i < 3; ++i) {
            card += nextFeedbackCode(card.back());
        }
        QCOMPARE(card, QStringLiteral("1201"));
        QCOMPARE(nextBrakeResistorCode(QLatin1Char('X')), QLatin1Char('1'));
        QCOMPARE(nextFeedbackCode(QLatin1Char('3')), QLatin1Char('1'));
    }

    // A new VQ3 drawing: each code is the one its page draws at the start (brake resistor 1,
    // encoder card 1 with OC outputs on 12 V, SW1 at sink); a VQ1/VQ2 drawing is as before.
    void newDrawingsPerSeries() {
        SchematicDrawing drawing;
        drawing.reset(3);
        QCOMPARE(drawing.codeLine(), QStringLiteral("121101144444444444"));
        drawing.reset(2);
        QCOMPARE(drawing.codeLine(), QStringLiteral("21444444X1"));
    }

    void highlightersPerSeries() {
        QCOMPARE(highlightersShown(QLatin1Char('1')), (QVector<int>{0, 1, 2, 3, 6, 7, 9, 10, 11}));
        QCOMPARE(highlightersShown(QLatin1Char('2')), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        QVERIFY(highlightersShown(QLatin1Char('3')).isEmpty());
    }

    // Every toolbox code is one the drawing accepts for its symbol.
    void toolboxCodesAreTheDrawingsCodes() {
        SchematicDrawing drawing;
        drawing.reset(2);
        for (const SymbolChoice& c : inputDeviceChoices()) {
            QVERIFY(drawing.setCode(Symbol::DI4, c.code));
            QCOMPARE(drawing.code(Symbol::DI4), c.code);
        }
        for (const SymbolChoice& c : protectionChoices()) {
            QVERIFY(drawing.setCode(Symbol::Fuse, c.code));
        }
        for (const SymbolChoice& c : reactorChoices()) {
            QVERIFY(drawing.setCode(Symbol::Reactor, c.code));
        }
        QCOMPARE(inputDeviceChoices().at(0).name, QStringLiteral("N.O. Toggle / Switch"));
        QCOMPARE(protectionChoices().at(0).name, QStringLiteral("3 Phase Circuit Breaker"));
    }
};

QTEST_GUILESS_MAIN(TestSchematicModel)
#include "tst_schematic_model.moc"
