// The schematic view on the real main window and editor with the shipped catalogue: hot spots
// bring the editor's page forward (clicked through the drawing), the guided tour for VQ2 and VQ1,
// the highlighters per series, the VQ1 covers and fixed brake resistor, the toolboxes changing the
// drawing of the configuration, labels following the editor, and the save question on close.

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/MainWindow.h"
#include "app/Pacer.h"
#include "document/Loader.h"
#include "document/TabConfigWindow.h"
#include "schematic/view/SchematicView.h"
#include "schematic/view/SchematicWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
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

// The exact text the closing tests compare against the first recorded prompt; any change to the
// view's save question makes those comparisons fail.
const QString kQuestion =
    QStringLiteral("Settings may have changed. Would you like to save before closing the schematic?");

// Each test builds its own Fixture, so every test starts with a fresh folder, catalogue copy,
// context and main window. Members are built in declaration order, so folder, prompter, clock and
// pacer exist before ctx takes them, and ctx exists before the constructor builds main from it.
struct Fixture {
    Fixture() {
        // The tests work on a copy of the shipped catalogue inside the test folder. setPermissions
        // then gives the owner read and write on that copy, whatever mode it brought along from
        // the source.
        QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath());
        QFile::setPermissions(folder.cataloguePath(), QFile::ReadOwner | QFile::WriteOwner);
        main = std::make_unique<MainWindow>(ctx);
        // An empty callable, so ending the program from the main window does nothing during a
        // test.
        main->setEndProgram([] {});
        main->showNormal();
        main->resize(1300, 950);
    }
    // A model's configuration as a detailed one, with a file name, and its schematic view.
    SchematicWindow* open(const char* series = "02", const char* model = "05", const char* rev = "107") {
        // When loading the model's parameters fails, open returns nullptr, and the callers'
        // QVERIFY(view != nullptr) reports it. With the defaults this loads series 02, model 05,
        // revision 107.
        if (!getParamData(ctx, QStringLiteral("qryTabParams"), QString::fromLatin1(series),
                          QString::fromLatin1(model), QString::fromLatin1(rev))) {
            return nullptr;
        }
        // Mode "1" before opening: the first test checks that the view turns it into "3", and the
        // closing tests check that it comes back to "1".
        doc.ConfigMode = QStringLiteral("1");
        doc.ConfigPath = QDir(folder.path(QStringLiteral("Configs"))).filePath(QStringLiteral("pump.vqc"));
        doc.ConfigFileName = QStringLiteral("pump.vqc");
        // Cleared so that any later ConfigChanged seen by a test comes from the view alone and not
        // from loading.
        doc.ConfigChanged = false;
        // The series text becomes a number, so "02" resets the drawing for series 2 and "01" for
        // series 1, matching the model just loaded.
        ctx.schematic.reset(QString::fromLatin1(series).toInt());
        main->statusListSubWindow()->hide();
        // Prompts raised while loading are discarded, so prompts().isEmpty() and titles() see only
        // what the view asks.
        prompter.clear();
        SchematicWindow* view = showSchematicView(*main, ctx);
        // Lets the view's show and layout events run before callers map scene points into the
        // viewport.
        QApplication::processEvents();
        return view;
    }
    // A left click on a drawing item, through the view as the technician makes it.
    static void click(SchematicWindow* view, const QGraphicsItem* item) {
        // The centre of the item's scene bounding rect is mapped to viewport coordinates, and the
        // click goes to the viewport. The scene's own hit testing then decides which item receives
        // it, so a cover or highlighter on top would take the click. Calling hotSpotClicked or
        // symbolClicked directly skips that test.
        const QPoint at = view->view()->mapFromScene(item->sceneBoundingRect().center());
        QTest::mouseClick(view->view()->viewport(), Qt::LeftButton, {}, at);
    }
    QTabWidget* tabs() { return main->editor().tabDetails(); }
    // True only when the MDI area's active sub-window is the editor's window; a merely visible
    // editor does not count.
    bool editorInFront() { return main->mdiArea()->activeSubWindow() == main->editorWindow(); }

    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    // Built from the four members declared above it, which is why they must come first in the
    // struct.
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    std::unique_ptr<MainWindow> main;
    // A reference to ctx.document, so writes through doc change the context's document and what
    // the view reads.
    ConfigDocument& doc = ctx.document;
};

// The pointers shown, by number.
QList<int> shownPointers(SchematicWindow* view) {
    // Indexes 0 to kHotSpotCount − 1 whose pointer is visible, in ascending order. During the tour
    // exactly one is expected; outside it, none.
    QList<int> shown;
    for (int i = 0; i < kHotSpotCount; ++i) {
        if (view->pointer(i)->isVisible()) {
            shown << i;
        }
    }
    return shown;
}

QList<int> shownHighlighters(SchematicWindow* view) {
    // The same scan for highlighters. The list is empty while hot spots are hidden, and it follows
    // the series once they are shown.
    QList<int> shown;
    for (int i = 0; i < kHighlighterCount; ++i) {
        if (view->highlighter(i)->isVisible()) {
            shown << i;
        }
    }
    return shown;
}

// The item a click at the centre of this one lands on.
QGraphicsItem* topItemAt(SchematicWindow* view, const QGraphicsItem* item) {
    // Items whose shape contains the item's centre, topmost first because of DescendingOrder. The
    // first entry is what a click there would hit, and the result is nullptr when nothing lies
    // there.
    const QList<QGraphicsItem*> items = view->scene()->items(item->sceneBoundingRect().center(),
                                                             Qt::IntersectsItemShape, Qt::DescendingOrder);
    return items.isEmpty() ? nullptr : items.first();
}

} // namespace

class TestSchematicView : public QObject {
    Q_OBJECT
private slots:
    void opensAsTheSchematicModeOfTheConfiguration() {
        // Opens the default VQ2 model and checks the view's fixed state: title, mode "3", minimum
        // size 760×450, preview enabled, the done button hidden and the hot-spot button offering
        // "Show".
        Fixture f;
        SchematicWindow* view = f.open();
        QVERIFY(view != nullptr);
        QCOMPARE(view->windowTitle(), QStringLiteral("  Schematic View"));
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("3"));
        QVERIFY(view->isVisible());
        QVERIFY(view->width() >= 760 && view->height() >= 450);
        QVERIFY(view->cmdPreview()->isEnabled());
        QVERIFY(view->cmdWizDone()->isHidden());
        QCOMPARE(view->cmdHotSpots()->text(), QStringLiteral("Show HotSpots"));
        // A second call brings the same window forward.
        QCOMPARE(showSchematicView(*f.main, f.ctx), view);
        // One SchematicWindow among the MDI area's children proves the second call reused the
        // window instead of creating another.
        QCOMPARE(f.main->mdiArea()->findChildren<SchematicWindow*>().size(), 1);
        // The drawing's symbols are the configuration's defaults.
        QVERIFY(view->symbol(Symbol::Fuse)->art() != nullptr);
        QVERIFY(view->symbol(Symbol::DI1)->art() == nullptr); // code 4: no device
        QVERIFY(view->symbol(Symbol::BrakeResistor)->bordered());
        QVERIFY(!view->noneLabel()->isVisible());
    }

    void eachHotSpotBringsItsEditorPageForward_data() {
        // spot is the HotSpot value, group is the editor's top-level tab index, and subTab is the
        // inner tab index or -1 when no inner tab is checked. For example, "ramps" means hot spot
        // 2 opens group 1, inner tab 0.
        QTest::addColumn<int>("spot");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("subTab");
        QTest::newRow("motor") << 0 << 0 << -1;
        QTest::newRow("load") << 1 << 2 << -1;
        QTest::newRow("ramps") << 2 << 1 << 0;
        QTest::newRow("digital inputs") << 3 << 3 << -1;
        QTest::newRow("digital outputs") << 4 << 3 << 1;
        QTest::newRow("analog input") << 5 << 4 << -1;
        QTest::newRow("analog output") << 6 << 4 << -1;
        QTest::newRow("PID") << 7 << 7 << -1;
        QTest::newRow("protection") << 8 << 6 << -1;
    }
    void eachHotSpotBringsItsEditorPageForward() {
        QFETCH(int, spot);
        QFETCH(int, group);
        QFETCH(int, subTab);
        Fixture f;
        SchematicWindow* view = f.open();
        QVERIFY(view != nullptr);
        // Start elsewhere, so that the page must change: the last group, its last sub-tab.
        f.main->editor().tabDetails()->setCurrentIndex(9);
        if (subTab >= 0) {
            QTabWidget* inner = f.main->editor().ssTab(group);
            inner->setCurrentIndex(inner->count() - 1);
            QVERIFY(inner->currentIndex() != subTab);
        }
        f.main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
        QVERIFY(!f.editorInFront());
        QGraphicsItem* hot = view->hotSpot(static_cast<HotSpot>(spot));
        // The tool tip must be the one in the hot-spot table entry for this spot.
        QCOMPARE(hot->toolTip(), QString::fromLatin1(hotSpotEntry(static_cast<HotSpot>(spot)).toolTip));
        QVERIFY(hot->hasCursor());
        QCOMPARE(hot->cursor().shape(), Qt::UpArrowCursor);
        // The hot spot must be the topmost item at its centre, so the mouse click below reaches
        // the hot spot itself.
        QCOMPARE(topItemAt(view, hot), hot);
        Fixture::click(view, hot);
        QVERIFY(f.main->editorWindow()->isVisible());
        QVERIFY(f.editorInFront());
        QCOMPARE(f.tabs()->currentIndex(), group);
        if (subTab >= 0) {
            QCOMPARE(f.main->editor().ssTab(group)->currentIndex(), subTab);
        }
        // Navigating changes nothing in the configuration.
        QVERIFY(!f.doc.ConfigChanged);
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    void guidedTour_data() {
        // The expected pointer index at each step. VQ1 goes from 5 straight to 8, skipping 6 and
        // 7, which are the analog output and PID hot spots in the table above.
        QTest::addColumn<QString>("series");
        QTest::addColumn<QList<int>>("order");
        QTest::newRow("VQ2") << "02" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8};
        QTest::newRow("VQ1") << "01" << QList<int>{0, 1, 2, 3, 4, 5, 8};
    }
    void guidedTour() {
        QFETCH(QString, series);
        QFETCH(QList<int>, order);
        Fixture f;
        // VQ1 uses model 05 revision 109; VQ2 keeps the defaults, model 05 revision 107.
        SchematicWindow* view = f.open(series == QLatin1String("01") ? "01" : "02", "05",
                                       series == QLatin1String("01") ? "109" : "107");
        QVERIFY(view != nullptr);
        QVERIFY(shownPointers(view).isEmpty());
        QTest::mouseClick(view->cmdStartWiz(), Qt::LeftButton);
        QVERIFY(view->wizardActive());
        QVERIFY(!view->cmdWizDone()->isHidden());
        // The done button takes the start button's exact place.
        QCOMPARE(view->cmdWizDone()->geometry(), view->cmdStartWiz()->geometry());
        for (int step = 0; step < order.size(); ++step) {
            // At each step exactly one pointer is visible: the one for that step.
            QCOMPARE(shownPointers(view), QList<int>{order.at(step)});
            // The technician follows the arrow: a click on the hot spot it points at.
            Fixture::click(view, view->hotSpot(static_cast<HotSpot>(order.at(step))));
            // The click puts the editor in front, so the schematic's sub-window is activated again
            // before the next step.
            f.main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(view->parentWidget()));
        }
        // After the last hot spot the tour ends by itself: no pointer, wizard off, done button
        // hidden.
        QVERIFY(shownPointers(view).isEmpty());
        QVERIFY(!view->wizardActive());
        QVERIFY(view->cmdWizDone()->isHidden());
    }

    void doneWithWizardsEndsTheTour() {
        Fixture f;
        SchematicWindow* view = f.open();
        // Starts the tour through the slot directly. After the Motor click the pointer has moved
        // to index 1.
        view->cmdStartWiz_Click();
        Fixture::click(view, view->hotSpot(HotSpot::Motor));
        QCOMPARE(shownPointers(view), QList<int>{1});
        QTest::mouseClick(view->cmdWizDone(), Qt::LeftButton);
        QVERIFY(shownPointers(view).isEmpty());
        QVERIFY(!view->wizardActive());
        QVERIFY(view->cmdWizDone()->isHidden());
        // Without the tour a hot spot shows no pointer.
        Fixture::click(view, view->hotSpot(HotSpot::Load));
        QVERIFY(shownPointers(view).isEmpty());
    }

    void showHotSpotsPerSeries_data() {
        // VQ2 shows highlighters 0 to 10, eleven in all. VQ1 shows nine: 0 to 3, 6, 7 and 9 to 11.
        QTest::addColumn<QString>("series");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("VQ2") << "02" << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
        QTest::newRow("VQ1") << "01" << QList<int>{0, 1, 2, 3, 6, 7, 9, 10, 11};
    }
    void showHotSpotsPerSeries() {
        QFETCH(QString, series);
        QFETCH(QList<int>, shown);
        Fixture f;
        const bool vq1 = series == QLatin1String("01");
        SchematicWindow* view = f.open(vq1 ? "01" : "02", "05", vq1 ? "109" : "107");
        // Highlighters start hidden; the first click shows them and relabels the button, and the
        // second hides them again.
        QVERIFY(shownHighlighters(view).isEmpty());
        QTest::mouseClick(view->cmdHotSpots(), Qt::LeftButton);
        QCOMPARE(shownHighlighters(view), shown);
        QCOMPARE(view->cmdHotSpots()->text(), QStringLiteral("Hide HotSpots"));
        // A highlighter lies over its hot spot's block but under its caption and never takes
        // the click.
        QCOMPARE(topItemAt(view, view->hotSpot(HotSpot::Ramps)), view->hotSpot(HotSpot::Ramps));
        QTest::mouseClick(view->cmdHotSpots(), Qt::LeftButton);
        QVERIFY(shownHighlighters(view).isEmpty());
        QCOMPARE(view->cmdHotSpots()->text(), QStringLiteral("Show HotSpots"));
    }

    void vq1CoversAndInertParts() {
        // A VQ1 model, model 05 revision 109, where covers are expected.
        Fixture f;
        SchematicWindow* view = f.open("01", "05", "109");
        QVERIFY(view != nullptr);
        // At least one cover must exist; otherwise the loop below would check nothing.
        QVERIFY(view->coverCount() > 0);
        for (int i = 0; i < view->coverCount(); ++i) {
            QVERIFY(view->cover(i)->isVisible());
        }
        // Analog output and PID: covered, no tool tip, a click changes nothing.
        for (const HotSpot spot : {HotSpot::AnalogOutput, HotSpot::Pid}) {
            // These hot spots have no tool tip, and something lies above them at their centre, so
            // a real click cannot reach them.
            QGraphicsItem* hot = view->hotSpot(spot);
            QVERIFY(hot->toolTip().isEmpty());
            QVERIFY(topItemAt(view, hot) != hot);
            // The tab is set to 9 before each call, so an index still at 9 shows that the call did
            // nothing.
            f.tabs()->setCurrentIndex(9);
            // Called directly because the cover on top would catch a mouse click; even this direct
            // call must leave the editor's tab alone.
            view->hotSpotClicked(spot);
            QCOMPARE(f.tabs()->currentIndex(), 9);
        }
        // The brake resistor stays as it is.
        SymbolItem* brake = view->symbol(Symbol::BrakeResistor);
        // On VQ1 the brake resistor has no tool tip, and a real click keeps its code at '1', keeps
        // its border and marks nothing changed.
        QVERIFY(brake->toolTip().isEmpty());
        Fixture::click(view, brake);
        QCOMPARE(f.ctx.schematic.code(Symbol::BrakeResistor), QLatin1Char('1'));
        QVERIFY(brake->bordered());
        QVERIFY(!f.doc.ConfigChanged);
        // DI5 and DI6 show no tool tip on a VQ1; DI1 does.
        QVERIFY(view->symbol(Symbol::DI5)->toolTip().isEmpty());
        QCOMPARE(view->symbol(Symbol::DI1)->toolTip(), QStringLiteral("Click To Select Symbol"));
    }

    void vq2HasNoCoversAndTogglesTheBrakeResistor() {
        // On VQ2 no cover is visible, and the brake resistor toggles from the drawing.
        Fixture f;
        SchematicWindow* view = f.open();
        for (int i = 0; i < view->coverCount(); ++i) {
            QVERIFY(!view->cover(i)->isVisible());
        }
        SymbolItem* brake = view->symbol(Symbol::BrakeResistor);
        QCOMPARE(brake->toolTip(), QStringLiteral("Click To Toggle Brake Resistor Symbol"));
        // From the default '1' a click gives '0': the art is removed, the border goes, the "None"
        // label appears, and the configuration is marked changed.
        Fixture::click(view, brake);
        QCOMPARE(f.ctx.schematic.code(Symbol::BrakeResistor), QLatin1Char('0'));
        QVERIFY(!brake->bordered());
        QVERIFY(brake->art() == nullptr);
        QVERIFY(view->noneLabel()->isVisible());
        QVERIFY(f.doc.ConfigChanged);
        // "None" brings it back.
        Fixture::click(view, view->noneLabel());
        // A click on the "None" label sets the code back to '1', restores the border and hides the
        // label again.
        QCOMPARE(f.ctx.schematic.code(Symbol::BrakeResistor), QLatin1Char('1'));
        QVERIFY(brake->bordered());
        QVERIFY(!view->noneLabel()->isVisible());
    }

    void toolboxChoiceChangesTheDrawingAtOnce_data() {
        // Each row gives the symbol, the toolbox's objectName, the code chosen and the tool tip of
        // that choice's button. Input devices use frmSchematicOptions, the fuse uses
        // frmSchematicOptions2, and the reactor uses frmSchematicOptions3.
        QTest::addColumn<int>("symbol");
        QTest::addColumn<QString>("toolbox");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("DI4 N.C.") << static_cast<int>(Symbol::DI4) << "frmSchematicOptions"
                                  << "3"
                                  << "N.C. Toggle / Switch";
        QTest::newRow("DI1 N.O.") << static_cast<int>(Symbol::DI1) << "frmSchematicOptions"
                                  << "0"
                                  << "N.O. Toggle / Switch";
        QTest::newRow("breaker") << static_cast<int>(Symbol::Fuse) << "frmSchematicOptions2"
                                 << "0"
                                 << "3 Phase Circuit Breaker";
        QTest::newRow("disconnect") << static_cast<int>(Symbol::Fuse) << "frmSchematicOptions2"
                                    << "1"
                                    << "Disconnect";
        QTest::newRow("reactor 0") << static_cast<int>(Symbol::Reactor) << "frmSchematicOptions3"
                                   << "0"
                                   << "3 Phase Line Reactor";
    }
    void toolboxChoiceChangesTheDrawingAtOnce() {
        QFETCH(int, symbol);
        QFETCH(QString, toolbox);
        QFETCH(QString, code);
        QFETCH(QString, toolTip);
        Fixture f;
        SchematicWindow* view = f.open();
        const auto s = static_cast<Symbol>(symbol);
        SymbolItem* item = view->symbol(s);
        QSvgRenderer* before = item->art();
        QCOMPARE(item->cursor().shape(), Qt::UpArrowCursor);
        Fixture::click(view, item);
        SymbolToolbox* box = view->toolbox();
        QVERIFY(box != nullptr);
        QCOMPARE(box->objectName(), toolbox);
        QVERIFY(box->isModal());
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral(" Toolbox"));
        // The choice button is looked up by the code's first character.
        QToolButton* choice = box->choice(code.at(0));
        QVERIFY(choice != nullptr);
        QCOMPARE(choice->toolTip(), toolTip);
        QVERIFY(!f.doc.ConfigChanged); // opening alone changes nothing
        QTest::mouseClick(choice, Qt::LeftButton);
        // At once, with the toolbox still open.
        QCOMPARE(f.ctx.schematic.code(s), code.at(0));
        QVERIFY(f.doc.ConfigChanged);
        QVERIFY(item->art() != before);
        QVERIFY(box->isVisible());
        QTest::mouseClick(box->cmdDone(), Qt::LeftButton);
        // Polls the event loop until the view no longer holds a toolbox.
        QTRY_VERIFY(view->toolbox() == nullptr);
        QCOMPARE(f.ctx.schematic.code(s), code.at(0));
    }

    // A code set on the drawing from elsewhere (a schematic file read) shows at once.
    void followsTheDrawingOfTheConfiguration() {
        // DI2 starts without art, as the default codes give it no device.
        Fixture f;
        SchematicWindow* view = f.open();
        QVERIFY(view->symbol(Symbol::DI2)->art() == nullptr);
        // Applying a code line straight to the drawing model must redraw the open view with no
        // further call: DI2 gains art different from DI1's, and the "None" label appears.
        f.ctx.schematic.applyCodeLine(QStringLiteral("13430444X0"));
        QVERIFY(view->symbol(Symbol::DI2)->art() != nullptr);
        QVERIFY(view->symbol(Symbol::DI1)->art() != view->symbol(Symbol::DI2)->art());
        QVERIFY(view->noneLabel()->isVisible());
    }

    void labelsFollowTheEditor() {
        // The labels start from the document: lblDI3 from field 302's list text, lblModel with
        // "VQ2", and lblMotorData0 from text 0. The six lblP2_ captions start hidden.
        Fixture f;
        SchematicWindow* view = f.open();
        QCOMPARE(view->labelText(QStringLiteral("lblDI3")), f.doc.field(302).listText);
        QVERIFY(view->labelText(QStringLiteral("lblModel")).startsWith(QLatin1String("VQ2")));
        QCOMPARE(view->labelText(QStringLiteral("lblMotorData0")), f.doc.text(0));
        for (int i = 0; i < 6; ++i) {
            QVERIFY(!view->label(QStringLiteral("lblP2_%1").arg(i))->isVisible());
        }
        // The technician picks another line in the editor's list of P3.02.
        f.main->editor().showEditor();
        QComboBox* list = f.main->editor().cmbP(302);
        QVERIFY(list != nullptr);
        // Picks index 2 when the list is at 1 and index 1 otherwise, so the new line always
        // differs from the current one.
        const int other = list->currentIndex() == 1 ? 2 : 1;
        f.main->editor().ShowParameterTab(302);
        // Focus goes to the list, the index changes, and focus then moves to P3.03 with events
        // processed, as when the technician leaves the field. The document and the label are
        // checked only after that sequence.
        list->setFocus();
        list->setCurrentIndex(other);
        f.main->editor().cmbP(303)->setFocus();
        QApplication::processEvents();
        QCOMPARE(f.doc.field(302).listText, list->itemText(other));
        QCOMPARE(view->labelText(QStringLiteral("lblDI3")), list->itemText(other));
        QVERIFY(f.doc.ConfigChanged);

        // P2.00 = 3 shows the custom curve's captions and values.
        QComboBox* pattern = f.main->editor().cmbP(200);
        // P2.00 set to index 3 stores 3 in text 200. The loop below then expects caption i to read
        // "P2.0" followed by i + 2, so i = 0 gives "P2.02-" and i = 5 gives "P2.07-". lblLoad(i+1)
        // shows text(202 + i), or "N/A" when that text is empty.
        f.main->editor().ShowParameterTab(200);
        pattern->setFocus();
        pattern->setCurrentIndex(3);
        f.main->editor().txtP(201)->setFocus();
        QApplication::processEvents();
        QCOMPARE(f.doc.text(200).toInt(), 3);
        for (int i = 0; i < 6; ++i) {
            QGraphicsItem* caption = view->label(QStringLiteral("lblP2_%1").arg(i));
            QVERIFY(caption->isVisible());
            QCOMPARE(view->labelText(QStringLiteral("lblP2_%1").arg(i)),
                     QStringLiteral("P2.0%1-").arg(i + 2));
            const QString v = f.doc.text(202 + i);
            QCOMPARE(view->labelText(QStringLiteral("lblLoad%1").arg(i + 1)),
                     v.isEmpty() ? QStringLiteral("N/A") : v);
        }
        QVERIFY(view->labelText(QStringLiteral("lblLoad0")).startsWith(QLatin1String("P2.00-03:")));
    }

    void threeWireInputsSwapDi3ForTheStopButton() {
        // P3.01 at "02" hides the DI3 symbol and shows the stop button; "01" reverses this. The
        // view reacts at once, since no events are processed between setText and the checks.
        Fixture f;
        SchematicWindow* view = f.open();
        QVERIFY(view->symbol(Symbol::DI3)->isVisible());
        QVERIFY(!view->stopButton()->isVisible());
        f.doc.setText(301, QStringLiteral("02"));
        QVERIFY(!view->symbol(Symbol::DI3)->isVisible());
        QVERIFY(view->stopButton()->isVisible());
        f.doc.setText(301, QStringLiteral("01"));
        QVERIFY(view->symbol(Symbol::DI3)->isVisible());
        QVERIFY(!view->stopButton()->isVisible());
    }

    void closingWithoutAChangeAsksNothing() {
        // A hot-spot click only navigates, so closing asks nothing and still returns the mode to
        // "1".
        Fixture f;
        SchematicWindow* view = f.open();
        Fixture::click(view, view->hotSpot(HotSpot::Load));
        // close() returning true means the close was accepted. The window itself goes away only
        // later, hence the QTRY_VERIFY that follows.
        QVERIFY(qobject_cast<QMdiSubWindow*>(view->parentWidget())->close());
        QTRY_VERIFY(f.main->mdiArea()->findChild<SchematicWindow*>() == nullptr);
        QVERIFY(f.prompter.prompts().isEmpty());
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
    }

    void closingAfterAChangeAsksOnce_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes saves") << true;
        QTest::newRow("No keeps the change unsaved") << false;
    }
    void closingAfterAChangeAsksOnce() {
        QFETCH(bool, yes);
        Fixture f;
        SchematicWindow* view = f.open();
        // The file must not exist before closing, so its existence afterwards can only come from
        // the save.
        QVERIFY(!QFile::exists(f.doc.ConfigPath));
        // On VQ2 this toggles the brake resistor, which marks the configuration changed.
        view->symbolClicked(Symbol::BrakeResistor);
        QVERIFY(f.doc.ConfigChanged);
        // The answer is scripted before close, since the question comes up during close().
        f.prompter.answer(yes ? PromptAnswer::Yes : PromptAnswer::No);
        QVERIFY(qobject_cast<QMdiSubWindow*>(view->parentWidget())->close());
        QTRY_VERIFY(f.main->mdiArea()->findChild<SchematicWindow*>() == nullptr);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Settings Have Changed")});
        QCOMPARE(f.prompter.prompts().at(0).text, kQuestion);
        QCOMPARE(f.prompter.prompts().at(0).icon, PromptIcon::Question);
        QCOMPARE(f.prompter.prompts().at(0).buttons, PromptButtons::YesNo);
        // Yes writes the file at ConfigPath and clears ConfigChanged; No writes nothing and leaves
        // the change pending. Either way the mode returns to "1".
        QCOMPARE(QFile::exists(f.doc.ConfigPath), yes);
        QCOMPARE(f.doc.ConfigChanged, !yes);
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
    }

    void closeFromTheFrameAsksNothing() {
        // Closing through closeSchematicView asks nothing even after a change, but it still
        // returns the mode to "1".
        Fixture f;
        SchematicWindow* view = f.open();
        view->symbolClicked(Symbol::BrakeResistor);
        closeSchematicView(*f.main);
        QTRY_VERIFY(f.main->mdiArea()->findChild<SchematicWindow*>() == nullptr);
        QVERIFY(f.prompter.prompts().isEmpty());
        QCOMPARE(f.doc.ConfigMode, QStringLiteral("1"));
    }
};

QTEST_MAIN(TestSchematicView)
#include "tst_schematic_view.moc"
