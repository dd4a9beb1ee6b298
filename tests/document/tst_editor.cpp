#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "document/ConfigDocument.h"
#include "document/Loader.h"
#include "document/TabConfigWindow.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// The editor in a frame's child area, with the shipped catalogue and the largest VQ3 model
// loaded (03/03 rev 1.04: every group, lists, read-only fields, unused slots).
struct Fixture {
    // Builds the editor in the area, shows and activates the area, and waits until it is the
    // active window; every focus check in the tests relies on that. It then copies the shipped
    // catalogue to the folder's catalogue path before any test calls `load()`.
    Fixture() {
        editor = new TabConfigWindow(ctx);
        sub = area.addSubWindow(editor);
        area.resize(1100, 800);
        area.show();
        sub->show();
        // The frame takes the editor's own size hint, so the editor's layout decides how much of
        // each page is shown.
        sub->resize(sub->sizeHint());
        area.activateWindow();
        // `QApplication::focusWidget` only follows a window the platform has activated, so a
        // failed wait here would break every focus comparison.
        QVERIFY(QTest::qWaitForWindowActive(&area));
        QVERIFY(QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath()));
    }

    // Fills the document from the catalogue with the "qryTabParams" query, then sets `ConfigMode`
    // to "1", the value the close-box tests expect outside a quick start step (which sets "2"). It
    // also clears `ConfigChanged` and the recorded prompts, so each test starts with no pending
    // change and with a prompt list that holds only what the test itself causes.
    void load(const QString& series, const QString& model, const QString& rev) {
        QVERIFY(getParamData(ctx, QStringLiteral("qryTabParams"), series, model, rev));
        ctx.document.ConfigMode = QStringLiteral("1");
        ctx.document.ConfigChanged = false;
        prompter.clear();
    }

    // No catalogue model uses P3.25; make it one of this model's fields, placed in tab order
    // after P3.23 like a catalogue row would place it.
    void useSlot325() {
        // Fills every attribute of field 325 that the editor shows or checks against: caption,
        // colour, visibility, tab stop, range, default, resolution, last committed value and text.
        ConfigDocument& doc = ctx.document;
        SlotField& f = doc.field(325);
        f.caption = QStringLiteral("   P3.25 - Brake Engage Delay (s)");
        f.captionColour = CaptionColour::Black;
        f.captionVisible = true;
        f.textVisible = true;
        f.textTabStop = true;
        // Takes the same tab index as P3.23, which is what places the field after it in tab order.
        f.tabIndex = doc.field(323).tabIndex;
        doc.textSlotUsed[325] = true;
        doc.min[325] = 0;
        doc.max[325] = 10;
        doc.defaultValue[325] = 0;
        doc.resolution[325] = 0.1F;
        doc.varLastChance[325] = QStringLiteral("0");
        doc.setText(325, QStringLiteral("0"));
        // Announced only after every attribute above is set; the tooltip and page tests read this
        // field through the editor afterwards.
        doc.announceReset();
    }

    // Puts the focus on a field the way other windows and the rules do.
    void enter(int slot) {
        // Goes through the document's focus request, not `setFocus` on the widget, so the editor's
        // own handling of a requested field is what gets tested. `QTRY_VERIFY` waits, because the
        // focus can arrive through the event loop.
        ctx.document.requestFocus(slot, FocusTarget::Text);
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
    }

    // Compares page captions rather than indexes, so a failure names the page that is showing.
    QString pageCaption(int group) const {
        QTabWidget* inner = editor->ssTab(group);
        return inner->tabText(inner->currentIndex());
    }

    // Lines "Changed value for varLastChance ... for param N": one per accepted or restored
    // text commit of slot N.
    int commitsOf(int slot) const {
        // Counts diagnostic lines that end with " for param N". For slot 3 the tail is " for param
        // 3", which a line for slot 13 does not match, because the character before "3" is a space
        // there and "1" for slot 13. The count stays 0 unless the test set `ctx.diags.enabled` to
        // true.
        const QString tail = QStringLiteral(" for param ") + QString::number(slot);
        int n = 0;
        for (const QString& line : ctx.diags.lines()) {
            n += line.endsWith(tail) ? 1 : 0;
        }
        return n;
    }

    // Declaration order matters: `ctx` is built from the folder, prompter, clock and pacer above
    // it. The area comes after `ctx`, so it is destroyed first, taking the editor down while the
    // context still exists.
    TestFolder folder;
    ScriptedPrompter prompter;
    // A fixed clock gives every run the same time.
    FixedClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    QMdiArea area;
    // Both pointers are owned by the area: the editor through its subwindow, the subwindow as a
    // child of the area.
    TabConfigWindow* editor = nullptr;
    QMdiSubWindow* sub = nullptr;
};

// Every field widget shows what the document holds for its slot.
void verifyMirrorsDocument(const Fixture& f) {
    // Grey is the editor palette's disabled window-text colour, so the check follows whatever
    // style is in use.
    const ConfigDocument& doc = f.ctx.document;
    const QColor grey = f.editor->palette().color(QPalette::Disabled, QPalette::WindowText);
    // Slots without a field (the gaps between group ranges) are skipped, since they have no
    // widgets.
    for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
        if (!doc.hasField(slot)) {
            continue;
        }
        const SlotField& field = doc.field(slot);
        const QString where = displayCode(slot);
        QLabel* caption = f.editor->lblP(slot);
        QLineEdit* text = f.editor->txtP(slot);
        QComboBox* list = f.editor->cmbP(slot);
        QVERIFY2(caption != nullptr && text != nullptr, qPrintable(where));
        QCOMPARE(caption->text(), field.caption);
        QCOMPARE(caption->isHidden(), !field.captionVisible);
        // `Grey` maps to the palette grey, `Black` to black, and any other colour value to red.
        const QColor colour = field.captionColour == CaptionColour::Grey    ? grey
                              : field.captionColour == CaptionColour::Black ? QColor(Qt::black)
                                                                            : QColor(Qt::red);
        QVERIFY2(caption->palette().color(QPalette::WindowText) == colour, qPrintable(where));
        QCOMPARE(text->text(), field.text);
        QCOMPARE(text->isEnabled(), field.textEnabled);
        const bool listShown = list != nullptr && field.listVisible;
        // An entry is hidden when its own flag says so, or when a visible list covers it. For
        // example, P10.05 on the largest model shows its list, so its entry is hidden even if
        // `textVisible` is set.
        QVERIFY2(text->isHidden() == (!field.textVisible || listShown), qPrintable(where));
        if (list != nullptr) {
            QCOMPARE(list->isHidden(), !field.listVisible);
            QCOMPARE(list->isEnabled(), field.listEnabled);
            QCOMPARE(list->count(), field.listLines.size());
            QCOMPARE(list->currentIndex(), field.listIndex);
        }
    }
}

// A real modal box during a prompt: it takes the activation (and with it the focus) from the
// editor's window until it is closed. True when it did take it.
bool showModalBox(QWidget* parent) {
    // Runs a nested modal loop with `exec()`. A 10 ms timer checks whether the box has become the
    // active window, and accepts it as soon as it has or after 200 ticks (about two seconds), so a
    // platform that never activates it cannot hang the test.
    QDialog box(parent);
    box.setWindowTitle(QStringLiteral("modal"));
    QTimer poll;
    int ticks = 0;
    bool active = false;
    // The lambda holds references to locals that live until `exec()` returns, and `exec()` only
    // returns once the box is accepted.
    QObject::connect(&poll, &QTimer::timeout, &box, [&box, &ticks, &active] {
        active = QApplication::activeWindow() == &box;
        if (active || ++ticks > 200) {
            box.accept();
        }
    });
    poll.start(10);
    box.exec();
    return active;
}

} // namespace

// Each private slot runs with a fresh `Fixture`. Slots ending in `_data` fill the rows for the
// slot of the same name, which `QFETCH` reads column by column.
class TestEditor : public QObject {
    Q_OBJECT
private slots:
    // Walks all 11 group tabs: banner label, inner page tab and page captions. On each page it
    // checks, in slot order, that every slot has a caption and an entry in the same grid row, with
    // the entry to the right of the caption. It then checks the reference buttons, the quick start
    // buttons and dots, the legend and "Done".
    void layoutHasTheGroupTabsPagesAndControls() {
        Fixture f;
        QCOMPARE(f.editor->objectName(), QStringLiteral("frmTabConfig"));
        QCOMPARE(f.editor->windowTitle(), QStringLiteral("  Detailed Configuration"));
        // `ranges` pairs with `pages` by index: each pair is the first and last slot, both
        // included, shown on that page.
        struct Group {
            const char* tab;
            const char* title;
            const char* titleName;
            QStringList pages;
            QList<QPair<int, int>> ranges;
        };
        const QList<Group> groups = {
            {"P 0.xx", "MOTOR PARAMETERS", "lblP0Banner", {"P 0.00 - P 0.04"}, {{0, 7}}},
            {"P 1.xx", "RAMPS", "Label1", {"P 1.00 - P 1.11", "P 1.12 - P 1.22"}, {{100, 111}, {112, 122}}},
            {"P 2.xx", "VOLTS / HERTZ SETTINGS", "lblP2Banner", {"P 2.00 - P 2.10"}, {{200, 210}}},
            {"P 3.xx",
             "DIGITAL PARAMETERS",
             "Label4",
             {"P 3.00 - P 3.10", "P 3.11 - P 3.20", "P 3.21 - P 3.31"},
             {{300, 310}, {311, 320}, {321, 331}}},
            {"P 4.xx",
             "ANALOG PARAMETERS",
             "Label2",
             {"P 4.00 - P 4.10", "P 4.11 - 4.18"},
             {{400, 410}, {411, 418}}},
            {"P 5.xx", "PRESETS", "Label3", {"P 5.00 - P 5.12", "P 5.13 - P 5.15"}, {{500, 512}, {513, 515}}},
            {"P 6.xx",
             "PROTECTION",
             "Label5",
             {"P 6.00 - P 6.12", "P 6.13 - P 6.25", "P 6.26 - P 6.37"},
             {{600, 612}, {613, 625}, {626, 637}}},
            {"P 7.xx",
             "PID",
             "Label6",
             {"P 7.00 - P 7.11", "P 7.12 - P 7.23", "P 7.24 - P 7.28"},
             {{700, 711}, {712, 723}, {724, 728}}},
            {"P 8.xx", "DISPLAY", "Label7", {"P 8.00 - P 8.02"}, {{800, 802}}},
            {"P 9.xx",
             "COMMUNICATIONS",
             "Label8",
             {"P 9.00 - P 9.12", "P 9.13 - P 9.25", "P 9.26 - P 9.38", "P 9.39 - P 9.42"},
             {{900, 912}, {913, 925}, {926, 938}, {939, 942}}},
            {"P 10.xx", "ENCODER FEEDBACK", "Label9", {"P 10.00 - P 10.05"}, {{1000, 1005}}},
        };
        QTabWidget* tabs = f.editor->tabDetails();
        QCOMPARE(tabs->count(), 11);
        int fields = 0;
        for (int g = 0; g < groups.size(); ++g) {
            const Group& expected = groups[g];
            QCOMPARE(tabs->tabText(g), QString::fromLatin1(expected.tab));
            auto* title = tabs->widget(g)->findChild<QLabel*>(QString::fromLatin1(expected.titleName));
            QVERIFY2(title != nullptr, expected.titleName);
            QCOMPARE(title->text(), QString::fromLatin1(expected.title));
            QTabWidget* inner = f.editor->ssTab(g);
            QCOMPARE(inner->objectName(), QStringLiteral("SSTab%1").arg(g));
            QVERIFY(tabs->widget(g)->isAncestorOf(inner));
            QCOMPARE(inner->count(), expected.pages.size());
            for (int p = 0; p < inner->count(); ++p) {
                QCOMPARE(inner->tabText(p), expected.pages[p]);
                QWidget* page = inner->widget(p);
                auto* grid = qobject_cast<QGridLayout*>(page->layout());
                QVERIFY(grid != nullptr);
                int previousRow = -1;
                // Every slot of the range on this page, in slot order, caption left of entry.
                for (int slot = expected.ranges[p].first; slot <= expected.ranges[p].second; ++slot) {
                    const QString where = displayCode(slot);
                    QLabel* caption = f.editor->lblP(slot);
                    QLineEdit* text = f.editor->txtP(slot);
                    QComboBox* list = f.editor->cmbP(slot);
                    QVERIFY2(caption != nullptr && text != nullptr, qPrintable(where));
                    QVERIFY2(page->isAncestorOf(caption) && page->isAncestorOf(text), qPrintable(where));
                    // A list must exist exactly for the slots `slotHasList` names, no more and no
                    // fewer.
                    QCOMPARE(list != nullptr, slotHasList(slot));
                    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                    grid->getItemPosition(grid->indexOf(caption), &row, &column, &rowSpan, &columnSpan);
                    const int captionColumn = column;
                    // Rows must strictly increase with the slot number, so slots appear top to
                    // bottom in order.
                    QVERIFY2(row > previousRow, qPrintable(where));
                    previousRow = row;
                    int textRow = 0;
                    grid->getItemPosition(grid->indexOf(text), &textRow, &column, &rowSpan, &columnSpan);
                    QCOMPARE(textRow, row);
                    QVERIFY(column > captionColumn);
                    if (list != nullptr) {
                        QVERIFY(page->isAncestorOf(list));
                        QVERIFY(!list->isEditable());
                        int listRow = 0, listColumn = 0;
                        grid->getItemPosition(grid->indexOf(list), &listRow, &listColumn, &rowSpan,
                                              &columnSpan);
                        QCOMPARE(listRow, row);
                        // The list sits in the entry's own grid cell, which is why a visible list
                        // covers its entry.
                        QCOMPARE(listColumn, column);
                    }
                    ++fields;
                }
            }
        }
        // 228 is the sum of the inclusive range sizes. For example, group 0 gives 8 (slots 0 to
        // 7), group 3 gives 32 (300 to 331) and group 9 gives 43 (900 to 942).
        QCOMPARE(fields, 228);
        // The slot just after a range has no widgets at all, not merely hidden ones.
        QVERIFY(f.editor->txtP(8) == nullptr && f.editor->txtP(123) == nullptr &&
                f.editor->txtP(1006) == nullptr);

        // Each button is looked up by the group index it belongs to and must sit on that group's
        // tab.
        const QList<std::tuple<int, const char*, const char*>> buttons = {
            {2, "cmdP200_Truth", "Dependencies"},
            {3, "cmdTruthMatrix", "Multi-Speed Matrix"},
            {5, "cmdMatrix", "Multi-Speed Matrix"},
            {10, "cmdDiagram", "Closed Loop Diagram"},
        };
        for (const auto& [group, name, caption] : buttons) {
            QPushButton* button = f.editor->referenceButton(group);
            QVERIFY(button != nullptr);
            QCOMPARE(button->objectName(), QString::fromLatin1(name));
            QCOMPARE(button->text(), QString::fromLatin1(caption));
            QVERIFY(tabs->widget(group)->isAncestorOf(button));
        }

        const QStringList wizCaptions = {"Done w/ P0.xx", "Done w/ P1.xx", "Done w/ P2.xx", "Done w/P3.xx",
                                         "Done w/ P4.xx", "Done w/ P7.xx", "Done w/ P8.xx", "Done w/ P9.xx"};
        // Quick start step 7 has no dots, so only seven array names are listed; the inner loop
        // never runs for step 7, and its name is never read. Steps 5 to 7 belong to groups 7 to 9,
        // as the captions show.
        const QList<int> dotCounts = {6, 4, 3, 17, 7, 7, 3, 0};
        const QStringList dotArrays = {"wizP0", "wizP1", "wizP2", "wizP3", "wizP4", "wizP7", "wizP8"};
        for (int step = 0; step < 8; ++step) {
            QCOMPARE(f.editor->cmdWiz(step)->text(), wizCaptions[step]);
            QVERIFY(f.editor->cmdWiz(step)->isHidden());
            QCOMPARE(f.editor->quickStartDotCount(step), dotCounts[step]);
            for (int i = 0; i < dotCounts[step]; ++i) {
                QWidget* dot = f.editor->quickStartDot(step, i);
                QVERIFY(dot != nullptr);
                QCOMPARE(dot->objectName(), dotArrays[step] + QStringLiteral("_%1").arg(i));
                QVERIFY(dot->isHidden());
            }
        }
        QCOMPARE(f.editor->findChild<QLabel*>("Label10")->text(),
                 QStringLiteral("Red label indicates value different from Parameter's default."));
        QVERIFY(f.editor->dotQuickStart()->isHidden());
        QVERIFY(f.editor->lblQuickStart()->isHidden());
        QCOMPARE(f.editor->lblQuickStart()->text(),
                 QStringLiteral("Green Dots Indicate \"Quick Start\" Items."));
        QCOMPARE(f.editor->cmdClose()->text(), QStringLiteral("Done"));
        // `isVisible`, not only "not hidden": "Done" must really be on screen outside a quick
        // start step.
        QVERIFY(f.editor->cmdClose()->isVisible());
    }

    // Each row gives a slot, the group that must come to the front, the page it must show, and
    // whether every other group turns back to page 0. A group of -1 means the call changes
    // nothing.
    void showParameterTabFollowsThePageTable_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("group"); // -1: nothing changes
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("resetsAll");
        QTest::newRow("P0.00") << 0 << 0 << 0 << true;
        QTest::newRow("P0.07") << 7 << 0 << 0 << true;
        QTest::newRow("P1.11") << 111 << 1 << 0 << false;
        QTest::newRow("P1.12") << 112 << 1 << 1 << false;
        QTest::newRow("P2.10") << 210 << 2 << 0 << true;
        QTest::newRow("P3.10") << 310 << 3 << 0 << false;
        QTest::newRow("P3.25") << 325 << 3 << 2 << false;
        QTest::newRow("P3.31") << 331 << 3 << 2 << false;
        QTest::newRow("P4.05") << 405 << 4 << 0 << true;
        QTest::newRow("P4.11") << 411 << 4 << 1 << false;
        QTest::newRow("P5.12") << 512 << 5 << 0 << true;
        QTest::newRow("P5.13") << 513 << 5 << 1 << false;
        QTest::newRow("P6.13") << 613 << 6 << 1 << false;
        QTest::newRow("P6.37") << 637 << 6 << 2 << false;
        QTest::newRow("P7.05") << 705 << 7 << 0 << false;
        QTest::newRow("P7.28") << 728 << 7 << 2 << false;
        QTest::newRow("P8.02") << 802 << 8 << 0 << true;
        QTest::newRow("P9.26") << 926 << 9 << 2 << false;
        QTest::newRow("P9.42") << 942 << 9 << 3 << false;
        QTest::newRow("P10.05") << 1005 << 10 << 0 << false;
        QTest::newRow("P0.08 has no field") << 8 << -1 << 0 << false;
        QTest::newRow("P1.23 has no field") << 123 << -1 << 0 << false;
        QTest::newRow("P10.06 has no field") << 1006 << -1 << 0 << false;
        QTest::newRow("beyond the slots") << 1100 << -1 << 0 << false;
        QTest::newRow("negative") << -1 << -1 << 0 << false;
    }

    // Every inner tab starts on its last page with group 6 in front, so both a page change and a
    // reset to page 0 show up. For slot 405, group 4 comes to the front on page 0 and every other
    // group goes to page 0. For slot -1, group 6 stays in front and all pages stay where they
    // were.
    void showParameterTabFollowsThePageTable() {
        QFETCH(int, slot);
        QFETCH(int, group);
        QFETCH(int, page);
        QFETCH(bool, resetsAll);
        Fixture f;
        // Every inner tab on its last page, group 6 in front.
        for (int g = 0; g < 11; ++g) {
            f.editor->ssTab(g)->setCurrentIndex(f.editor->ssTab(g)->count() - 1);
        }
        f.editor->tabDetails()->setCurrentIndex(6);

        // Called without a loaded model; the page table depends only on the slot.
        f.editor->ShowParameterTab(slot);

        QCOMPARE(f.editor->tabDetails()->currentIndex(), group < 0 ? 6 : group);
        for (int g = 0; g < 11; ++g) {
            QTabWidget* inner = f.editor->ssTab(g);
            // Groups with a single page have index 0 as their last page too, so the reset flag
            // cannot be told apart for them.
            const int expected = g == group ? page : (resetsAll ? 0 : inner->count() - 1);
            QVERIFY2(inner->currentIndex() == expected, qPrintable(inner->objectName()));
        }
    }

    // Entering a field brings its tab and page to the front; only the motor, V/Hz, first
    // analog, first preset and display pages turn every group back to its first page.
    void enteringAFieldShowsItsTabAndPage_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("resetsAll");
        QTest::newRow("P3.25") << 325 << 3 << "P 3.21 - P 3.31" << false;
        QTest::newRow("P4.05") << 405 << 4 << "P 4.00 - P 4.10" << true;
        QTest::newRow("P7.05") << 705 << 7 << "P 7.00 - P 7.11" << false;
    }

    // Loads the largest model and adds field 325. It then puts several groups on pages other than
    // those of the target slots, including group 3 on page 0 while P3.25 is on page 2, and checks
    // where the focus, the front tab and each group's page end up.
    void enteringAFieldShowsItsTabAndPage() {
        QFETCH(int, slot);
        QFETCH(int, group);
        QFETCH(QString, page);
        QFETCH(bool, resetsAll);
        Fixture f;
        f.load("03", "03", "104");
        f.useSlot325();
        f.editor->tabDetails()->setCurrentIndex(0);
        const QList<std::pair<int, int>> before = {{1, 1}, {3, 0}, {4, 1}, {6, 2}, {7, 2}, {9, 3}};
        for (const auto& [g, p] : before) {
            f.editor->ssTab(g)->setCurrentIndex(p);
        }

        f.enter(slot);

        // P4.05 is a list parameter: its list covers the entry and takes the focus.
        QComboBox* list = f.editor->cmbP(slot);
        // Which widget takes the focus depends on the document's `listVisible` flag, not only on
        // whether a list widget exists.
        const bool byList = list != nullptr && f.ctx.document.field(slot).listVisible;
        QCOMPARE(QApplication::focusWidget(), byList ? static_cast<QWidget*>(list) : f.editor->txtP(slot));
        if (!byList) {
            // On entering a text field the document records the entry's current text in
            // `varFocusValue`.
            QCOMPARE(f.ctx.document.varFocusValue, f.ctx.document.text(slot));
        }
        QCOMPARE(f.editor->tabDetails()->currentIndex(), group);
        QCOMPARE(f.pageCaption(group), page);
        for (const auto& [g, p] : before) {
            if (g != group) {
                QVERIFY2(f.editor->ssTab(g)->currentIndex() == (resetsAll ? 0 : p),
                         qPrintable(QString::number(g)));
            }
        }
        // Entering a field alone never raises a message.
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    // Takes the mouse path instead of a focus request: clicking P0.03 must give the same page
    // resets as entering it, and record its loaded value 1750.
    void clickingAMotorFieldTurnsEveryGroupToItsFirstPage() {
        Fixture f;
        f.load("03", "03", "104");
        f.editor->ssTab(6)->setCurrentIndex(2);
        f.editor->ssTab(9)->setCurrentIndex(3);
        f.editor->tabDetails()->setCurrentIndex(0);
        QLineEdit* speed = f.editor->txtP(3);
        QTest::mouseClick(speed, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), speed);
        QCOMPARE(f.editor->ssTab(6)->currentIndex(), 0);
        QCOMPARE(f.editor->ssTab(9)->currentIndex(), 0);
        QCOMPARE(f.ctx.document.varFocusValue, QStringLiteral("1750"));
    }

    // Each row gives the field left, the text typed (empty means none), the key used, the field
    // that must get the focus, that field's page caption, and the value the left field must hold
    // afterwards. In "rounded on the way", 12.34 commits as 12.3 with an "Invalid Resolution"
    // message. Rows starting on a list leave with the list's loaded value.
    void enterCommitsAndMovesToTheNextField_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("committed");
        QTest::newRow("same page") << 3 << "1800" << int(Qt::Key_Return) << 4 << "P 0.00 - P 0.04"
                                   << "1800";
        QTest::newRow("keypad enter") << 3 << "1800" << int(Qt::Key_Enter) << 4 << "P 0.00 - P 0.04"
                                      << "1800";
        QTest::newRow("tab key") << 3 << "1800" << int(Qt::Key_Tab) << 4 << "P 0.00 - P 0.04"
                                 << "1800";
        QTest::newRow("onto the next page") << 111 << "5" << int(Qt::Key_Return) << 112 << "P 1.12 - P 1.22"
                                            << "5";
        QTest::newRow("onto the next group") << 122 << "2" << int(Qt::Key_Return) << 200 << "P 2.00 - P 2.10"
                                             << "2";
        QTest::newRow("rounded on the way")
            << 101 << "12.34" << int(Qt::Key_Return) << 102 << "P 1.00 - P 1.11"
            << "12.3";
        QTest::newRow("past a read-only field") << 5 << "" << int(Qt::Key_Return) << 7 << "P 0.00 - P 0.04"
                                                << "0";
        QTest::newRow("from the last field to the first")
            << 1005 << "" << int(Qt::Key_Return) << 0 << "P 0.00 - P 0.04"
            << "2";
    }

    // Diagnostics are enabled so `commitsOf` can count commit lines.
    void enterCommitsAndMovesToTheNextField() {
        QFETCH(int, from);
        QFETCH(QString, typed);
        QFETCH(int, key);
        QFETCH(int, to);
        QFETCH(QString, page);
        QFETCH(QString, committed);
        Fixture f;
        f.load("03", "03", "104");
        f.ctx.diags.enabled = true;
        f.enter(from);
        QWidget* start = QApplication::focusWidget();
        if (!typed.isEmpty()) {
            // Typing replaces the loaded value (the next check finds exactly the typed text), and
            // the change marks the document changed before any commit.
            QTest::keyClicks(start, typed);
            QVERIFY(f.ctx.document.ConfigChanged);
            QCOMPARE(f.ctx.document.text(from), typed);
        }

        QTest::keyClick(start, Qt::Key(key));

        QWidget* landed = QApplication::focusWidget();
        QVERIFY(landed == f.editor->txtP(to) || landed == f.editor->cmbP(to));
        // The group of a slot is its number divided by 100; for example, 200 gives group 2 and
        // 1005 gives group 10.
        QCOMPARE(f.pageCaption(to / 100), page);
        QCOMPARE(f.editor->tabDetails()->currentIndex(), to / 100);
        QCOMPARE(f.ctx.document.text(from), committed);
        // Entry, commit-count and `varLastChance` checks apply only when the field was left from
        // its text entry, not from a list.
        if (start == f.editor->txtP(from)) {
            QCOMPARE(f.editor->txtP(from)->text(), committed);
            QCOMPARE(f.commitsOf(from), 1);
            QCOMPARE(f.ctx.document.varLastChance[static_cast<size_t>(from)].toString(), committed);
        }
        // Only the field that was left is committed.
        QCOMPARE(f.commitsOf(to), 0);
        const QStringList expectedTitles =
            typed.contains('.') ? QStringList{"Invalid Resolution"} : QStringList{};
        QCOMPARE(f.prompter.titles(), expectedTitles);
    }

    // Each row gives the field, the field that follows it in tab order, whether a real modal box
    // runs during the message, the loaded value the field must return to, and a value that passes.
    // The text "99999" is too high for both fields.
    void refusedEntryIsRestoredAndKeepsTheFocus_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("modalBox");
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("good");
        QTest::newRow("same page") << 3 << 4 << false << "1750"
                                   << "2000";
        QTest::newRow("same page, real message box") << 3 << 4 << true << "1750"
                                                     << "2000";
        QTest::newRow("next field on another page") << 111 << 112 << false << "0"
                                                    << "7";
        QTest::newRow("another page, real message box") << 111 << 112 << true << "0"
                                                        << "7";
    }

    // A value that is too high gets refused when leaving. The field is restored, keeps the focus
    // and stays on its page, and the focus never reaches the next field. With `modalBox` set, a
    // real dialog takes the activation while the message is shown.
    void refusedEntryIsRestoredAndKeepsTheFocus() {
        QFETCH(int, slot);
        QFETCH(int, next);
        QFETCH(bool, modalBox);
        QFETCH(QString, previous);
        QFETCH(QString, good);
        Fixture f;
        f.load("03", "03", "104");
        f.ctx.diags.enabled = true;
        f.enter(slot);
        QLineEdit* entry = f.editor->txtP(slot);
        QTest::keyClicks(entry, QStringLiteral("99999"));
        bool boxWasActive = false;
        if (modalBox) {
            // The hook runs inside the prompt, so the modal box is up while the editor is still in
            // the middle of its commit.
            f.prompter.onNextPrompt(
                [&f, &boxWasActive](const Prompt&) { boxWasActive = showModalBox(&f.area); });
        }

        QTest::keyClick(entry, Qt::Key_Return);
        if (modalBox) {
            QVERIFY(boxWasActive);
            // What the window manager does when a modal box closes; the offscreen platform
            // has none.
            f.area.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&f.area));
        }

        // Exactly one message was raised, so losing and regaining activation did not trigger a
        // second check.
        QCOMPARE(f.prompter.titles(), QStringList{"Value Out Of Range"});
        QCOMPARE(f.prompter.prompts().first().text,
                 QStringLiteral("The value entered for ") + displayCode(slot) +
                     QStringLiteral(" is too high!\rThe parameter will be set to the previous value."));
        QCOMPARE(entry->text(), previous);
        QCOMPARE(f.ctx.document.text(slot), previous);
        QCOMPARE(QApplication::focusWidget(), entry);
        // The field's page is still its group's first page. For slot 111 this means page 1, where
        // 112 lives, was never turned to.
        QCOMPARE(f.pageCaption(slot / 100), f.editor->ssTab(slot / 100)->tabText(0));
        // The restore counts as one commit line for the field.
        QCOMPARE(f.commitsOf(slot), 1);
        // The field the focus was heading for was neither entered nor committed.
        QCOMPARE(f.commitsOf(next), 0);
        QCOMPARE(f.ctx.document.varFocusValue, previous);

        // The user is back in the field: a good entry now goes through without a message.
        QTest::keyClicks(entry, good);
        QTest::keyClick(entry, Qt::Key_Return);
        // Still one prompt: the valid value passed without a message, and the focus moved on to
        // the next field.
        QCOMPARE(f.prompter.prompts().size(), 1);
        QCOMPARE(f.ctx.document.text(slot), good);
        QCOMPARE(QApplication::focusWidget(), f.editor->txtP(next));
    }

    // A click on page 1 of group 1 while P1.11 holds 9999 is refused. The value is restored to 0,
    // and the page and the focus stay put. The same click after that goes through, because the
    // field now holds a valid value.
    void clickOnAnotherPageAfterABadEntryKeepsThePage() {
        Fixture f;
        f.load("03", "03", "104");
        f.enter(111);
        QLineEdit* entry = f.editor->txtP(111);
        QTest::keyClicks(entry, QStringLiteral("9999"));
        QTabBar* pages = f.editor->ssTab(1)->tabBar();
        QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(1).center());
        QCOMPARE(f.prompter.titles(), QStringList{"Value Out Of Range"});
        QCOMPARE(f.editor->ssTab(1)->currentIndex(), 0);
        QCOMPARE(QApplication::focusWidget(), entry);
        QCOMPARE(entry->text(), QStringLiteral("0"));

        // With a good entry the same click turns the page.
        QTest::mouseClick(pages, Qt::LeftButton, {}, pages->tabRect(1).center());
        QCOMPARE(f.editor->ssTab(1)->currentIndex(), 1);
        QCOMPARE(f.prompter.prompts().size(), 1);
    }

    // Switching to another program (or any other top-level window) is not leaving the field:
    // nothing is committed until the user really moves on.
    void anotherWindowTakingTheFocusDoesNotCommit() {
        // A field holding an out-of-range value loses the focus to another top-level window
        // without any message. When the editor's area becomes active again, the focus is back in
        // that field, and the range check only runs once Tab really leaves it.
        Fixture f;
        f.load("03", "03", "104");
        f.enter(3);
        QLineEdit* entry = f.editor->txtP(3);
        QTest::keyClicks(entry, QStringLiteral("99999"));

        QWidget other;
        other.resize(200, 100);
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(f.prompter.prompts().isEmpty());
        QCOMPARE(f.ctx.document.text(3), QStringLiteral("99999"));

        f.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.area));
        QCOMPARE(QApplication::focusWidget(), entry);
        QVERIFY(f.prompter.prompts().isEmpty());
        QTest::keyClick(entry, Qt::Key_Tab);
        QCOMPARE(f.prompter.titles(), QStringList{"Value Out Of Range"});
        QCOMPARE(QApplication::focusWidget(), entry);
    }

    // Each row gives a list field, the line to pick, the text the field must get, and whether its
    // caption turns red. P0.00 writes the line's own text (240, or the default 230, which is black
    // again). P0.05 writes the line's position (2).
    void listCommitWritesTheChoiceIntoTheEntry_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::newRow("P0.00 copies the line's text") << 0 << 4 << "240" << true;
        QTest::newRow("P0.00 back to the default") << 0 << 3 << "230" << false;
        QTest::newRow("P0.05 takes the position") << 5 << 2 << "2" << true;
    }

    void listCommitWritesTheChoiceIntoTheEntry() {
        QFETCH(int, slot);
        QFETCH(int, line);
        QFETCH(QString, text);
        QFETCH(bool, red);
        Fixture f;
        f.load("03", "03", "104");
        QComboBox* list = f.editor->cmbP(slot);
        f.enter(slot);
        QCOMPARE(QApplication::focusWidget(), list);
        // Opening and closing the drop-down is not leaving the field.
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        list->hidePopup();
        QTRY_VERIFY(!list->view()->isVisible());
        // Steps one line at a time with arrow keys until the wanted line is current. The
        // document's list index follows at once, while the text is checked only after Tab.
        while (list->currentIndex() != line) {
            QTest::keyClick(list, list->currentIndex() < line ? Qt::Key_Down : Qt::Key_Up);
        }
        QVERIFY(QApplication::focusWidget() == list);
        QCOMPARE(f.ctx.document.field(slot).listIndex, line);

        QTest::keyClick(list, Qt::Key_Tab);

        QCOMPARE(f.ctx.document.text(slot), text);
        QCOMPARE(f.ctx.document.field(slot).captionColour, red ? CaptionColour::Red : CaptionColour::Black);
        // The caption widget's own palette must carry the colour, not only the document's flag.
        QCOMPARE(f.editor->lblP(slot)->palette().color(QPalette::WindowText),
                 red ? QColor(Qt::red) : QColor(Qt::black));
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    // The digital input functions end with "99: Run enable": whatever its position in the
    // model's list, that line is the value 99 the drive takes, and the lines before it keep
    // their positions.
    void lastLineOfAnInputListIsTheValue99_data() {
        // Each row gives a series, model and revision, an input-function slot, and the index of
        // its last line. The list length differs between series, but the last line must always
        // start with "99: ".
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("lastLine");
        QTest::newRow("VQ1 P3.02") << "01"
                                   << "06"
                                   << "106" << 302 << 17;
        QTest::newRow("VQ1 P3.05") << "01"
                                   << "06"
                                   << "106" << 305 << 17;
        QTest::newRow("VQ2 P3.02") << "02"
                                   << "05"
                                   << "107" << 302 << 19;
        QTest::newRow("VQ3 P3.02") << "03"
                                   << "03"
                                   << "104" << 302 << 21;
        QTest::newRow("VQ3 P3.10") << "03"
                                   << "03"
                                   << "104" << 310 << 21;
    }
    void lastLineOfAnInputListIsTheValue99() {
        QFETCH(QString, series);
        QFETCH(QString, model);
        QFETCH(QString, rev);
        QFETCH(int, slot);
        QFETCH(int, lastLine);
        Fixture f;
        f.load(series, model, rev);
        const ConfigDocument& doc = f.ctx.document;
        QComboBox* list = f.editor->cmbP(slot);
        QCOMPARE(list->count(), lastLine + 1);
        QVERIFY(list->itemText(lastLine).startsWith(QLatin1String("99: ")));

        f.enter(slot);
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_End);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(doc.text(slot), QStringLiteral("99"));
        QCOMPARE(doc.field(slot).listIndex, lastLine);
        QCOMPARE(list->currentIndex(), lastLine);
        QCOMPARE(doc.field(slot).captionColour, CaptionColour::Red);
        QVERIFY(f.prompter.prompts().isEmpty()); // 99 is no speed selection

        // Tab moved the focus on, so the field has to be entered again before the list takes keys.
        f.enter(slot);
        QTest::keyClick(list, Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Tab);
        QCOMPARE(doc.text(slot), QString::number(lastLine - 1));
    }

    // Scrolling the page with the wheel over a list the user is not in leaves its value alone;
    // in the list the wheel picks the lines as usual (committed on leaving).
    void wheelChangesOnlyTheListTheUserIsIn() {
        Fixture f;
        f.load("03", "03", "104");
        QComboBox* list = f.editor->cmbP(5);
        auto turn = [list] {
            const QPoint at = list->rect().center();
            QWheelEvent wheel(at, list->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(list, &wheel);
        };
        f.enter(3);
        turn();
        QCOMPARE(list->currentIndex(), 0);
        QCOMPARE(f.ctx.document.field(5).listIndex, 0);

        f.enter(5);
        turn();
        QCOMPARE(list->currentIndex(), 1);
        QCOMPARE(f.ctx.document.field(5).listIndex, 1);
    }

    // Enter works like Tab everywhere in the window, also on a button, which it does not press.
    void enterOnAButtonMovesOnWithoutPressingIt() {
        // "Done" would hide the frame if Enter pressed it (as `closeBoxOnlyHidesTheEditor` shows),
        // so a still-visible frame proves it was not pressed, and a different focus widget proves
        // Enter moved on.
        Fixture f;
        f.load("03", "03", "104");
        QPushButton* done = f.editor->cmdClose();
        done->setFocus(Qt::OtherFocusReason);
        QCOMPARE(QApplication::focusWidget(), done);
        QTest::keyClick(done, Qt::Key_Return);
        QVERIFY(f.sub->isVisible());
        QVERIFY(QApplication::focusWidget() != done);
    }

    // A rule that enables other fields shows on screen as soon as the commit is done.
    void ruleChangesShowAfterTheCommit() {
        // P2.04 to P2.07 start disabled. Choosing the last line (index 3) of P2.00 and committing
        // with Return enables them at once. The focus then goes to P2.01, and Return from P2.03
        // now lands on P2.04, so the enabled fields have joined the tab order.
        Fixture f;
        f.load("03", "03", "104");
        for (int curve = 204; curve <= 207; ++curve) {
            QVERIFY(!f.editor->txtP(curve)->isEnabled());
        }
        QComboBox* curveChoice = f.editor->cmbP(200);
        f.enter(200);
        QTest::keyClick(curveChoice, Qt::Key_End);
        QCOMPARE(curveChoice->currentIndex(), 3);
        QTest::keyClick(curveChoice, Qt::Key_Return);
        for (int curve = 204; curve <= 207; ++curve) {
            QVERIFY(f.editor->txtP(curve)->isEnabled());
        }
        // The custom curve's fields now take part in the tab order.
        QCOMPARE(QApplication::focusWidget(), f.editor->txtP(201));
        f.enter(203);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), f.editor->txtP(204));
    }

    // A caption's tooltip shows "Default value = N" from the document's default. Grey captions
    // have no tooltip, a red caption keeps its tooltip, and loading a model without group 10 greys
    // P10.05 and clears its tooltip.
    void captionToolTipTellsTheDefault() {
        Fixture f;
        f.load("03", "03", "104");
        f.useSlot325();
        QCOMPARE(f.editor->lblP(3)->toolTip(), QStringLiteral("Default value = 1750"));
        QCOMPARE(f.editor->lblP(5)->toolTip(), QStringLiteral("Default value = 0"));
        QCOMPARE(f.editor->lblP(0)->toolTip(), QStringLiteral("Default value = 230"));
        QCOMPARE(f.editor->lblP(325)->toolTip(), QStringLiteral("Default value = 0"));
        // Grey: not used by the model.
        QCOMPARE(f.ctx.document.field(324).captionColour, CaptionColour::Grey);
        QCOMPARE(f.editor->lblP(324)->toolTip(), QString());
        QCOMPARE(f.editor->lblP(1005)->toolTip(), QStringLiteral("Default value = 2"));

        // A red caption still tells the default.
        f.enter(3);
        QTest::keyClicks(f.editor->txtP(3), QStringLiteral("1800"));
        QTest::keyClick(f.editor->txtP(3), Qt::Key_Return);
        QCOMPARE(f.ctx.document.field(3).captionColour, CaptionColour::Red);
        QCOMPARE(f.editor->lblP(3)->toolTip(), QStringLiteral("Default value = 1750"));

        // A model without group 10 turns those captions grey, and their tips go.
        f.load("02", "01", "107");
        QCOMPARE(f.ctx.document.field(1005).captionColour, CaptionColour::Grey);
        QCOMPARE(f.editor->lblP(1005)->toolTip(), QString());
    }

    // Checks the mirror before any load, after the largest model, and after a second series, then
    // checks that a plain `setText` shows in the entry at once. Without `useSlot325`, P3.25 shows
    // the "Not used" caption in grey with its entry hidden.
    void editorReflectsALoad() {
        Fixture f;
        verifyMirrorsDocument(f);
        f.load("03", "03", "104");
        verifyMirrorsDocument(f);
        const QColor grey = f.editor->palette().color(QPalette::Disabled, QPalette::WindowText);
        // Grey must differ from black, or the colour checks could not tell an unused caption from
        // a used one.
        QVERIFY(grey != QColor(Qt::black));
        QCOMPARE(f.editor->lblP(3)->text(), QStringLiteral("   P0.03 - Motor Base Speed (RPM)"));
        QCOMPARE(f.editor->txtP(3)->text(), QStringLiteral("1750"));
        QVERIFY(!f.editor->txtP(3)->isHidden());
        QCOMPARE(f.editor->lblP(325)->text(), QStringLiteral("   P3.25 - Not used for selected drive/rev."));
        QCOMPARE(f.editor->lblP(325)->palette().color(QPalette::WindowText), grey);
        QVERIFY(f.editor->txtP(325)->isHidden());
        QVERIFY(!f.editor->txtP(6)->isEnabled());   // P0.06, read-only
        QVERIFY(!f.editor->cmbP(631)->isEnabled()); // P6.31, read-only list
        QVERIFY(!f.editor->cmbP(1005)->isHidden());
        QCOMPARE(f.editor->cmbP(1005)->currentText(), QStringLiteral("02: Display fault and coast to stop"));
        QVERIFY(f.editor->txtP(1005)->isHidden()); // under its list

        // Another series: group 10 is not used, other captions and choices come in place.
        f.load("02", "01", "107");
        verifyMirrorsDocument(f);
        QVERIFY(f.editor->cmbP(1005)->isHidden());
        QCOMPARE(f.editor->lblP(1005)->palette().color(QPalette::WindowText), grey);

        // A value changed elsewhere (a file, an upload) shows at once.
        f.ctx.document.setText(3, QStringLiteral("1500"));
        QCOMPARE(f.editor->txtP(3)->text(), QStringLiteral("1500"));
    }

    // The close box is refused (`close()` returns false), and the `QPointer`s prove that neither
    // the frame nor the editor was deleted. The frame is only hidden, the mode stays "1", and
    // `showEditor` brings the frame back still showing the value set before closing.
    void closeBoxOnlyHidesTheEditor() {
        Fixture f;
        f.load("03", "03", "104");
        f.ctx.document.setText(3, QStringLiteral("1600"));
        QPointer<QMdiSubWindow> frame = f.sub;
        QPointer<TabConfigWindow> editor = f.editor;
        QVERIFY(frame->close() == false);
        QVERIFY(frame && editor);
        QVERIFY(frame->isHidden());
        QCOMPARE(f.ctx.document.ConfigMode, QStringLiteral("1"));
        editor->showEditor();
        QVERIFY(frame->isVisible());
        QCOMPARE(editor->txtP(3)->text(), QStringLiteral("1600"));

        // "Done" hides it as well.
        QTest::mouseClick(editor->cmdClose(), Qt::LeftButton);
        QVERIFY(frame->isHidden());
    }

    // Recreates the state of quick start step 3: mode "2", only tab 3 shown, "Done" hidden, and
    // the step's button and 17 dots shown. A dot of step 0 is also shown, to prove closing leaves
    // other steps alone. Closing then emits `wizardStepDone` once with 3, hides the frame, shows
    // "Done" again, hides the step's button, dots and legend, and shows the tabs again.
    void closeBoxInAQuickStartStepEndsTheStep() {
        Fixture f;
        f.load("03", "03", "104");
        f.ctx.document.ConfigMode = QStringLiteral("2");
        // What the wizard does when it opens step 3 (P3.xx).
        for (int g = 0; g <= 10; ++g) {
            f.editor->tabDetails()->setTabVisible(g, g == 3);
        }
        f.editor->cmdClose()->hide();
        f.editor->cmdWiz(3)->show();
        f.editor->dotQuickStart()->show();
        f.editor->lblQuickStart()->show();
        for (int i = 0; i < 17; ++i) {
            f.editor->quickStartDot(3, i)->show();
        }
        f.editor->quickStartDot(0, 0)->show();
        QSignalSpy done(f.editor, &TabConfigWindow::wizardStepDone);

        QVERIFY(!f.sub->close());

        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toInt(), 3);
        QVERIFY(f.sub->isHidden());
        QVERIFY(f.editor->cmdWiz(3)->isHidden());
        QVERIFY(!f.editor->cmdClose()->isHidden());
        QVERIFY(f.editor->dotQuickStart()->isHidden());
        QVERIFY(f.editor->lblQuickStart()->isHidden());
        for (int i = 0; i < 17; ++i) {
            QVERIFY(f.editor->quickStartDot(3, i)->isHidden());
        }
        QVERIFY(!f.editor->quickStartDot(0, 0)->isHidden()); // another step's dot
        for (int g = 0; g <= 9; ++g) {
            QVERIFY(f.editor->tabDetails()->isTabVisible(g));
        }

        // No step button showing: the close box hides the editor, which stays alive.
        f.editor->showEditor();
        QVERIFY(!f.sub->close());
        QVERIFY(f.sub->isHidden());
        QCOMPARE(done.size(), 1);
    }

    void referenceButtonsOpenTheirWindows_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("window");
        QTest::newRow("VQ3 digital matrix") << "03" << 3 << "frmTruthTable2";
        QTest::newRow("VQ3 preset matrix") << "03" << 5 << "frmTruthTable2";
        QTest::newRow("VQ2 digital matrix") << "02" << 3 << "frmTruthTable";
        QTest::newRow("VQ1 preset matrix") << "01" << 5 << "frmTruthTable";
        QTest::newRow("closed-loop diagram") << "03" << 10 << "frmClosedLoopDiagram";
    }

    // Sets only the series, with no load, and records the requested window names through
    // `setWindowOpener` instead of opening them. Series 03 opens "frmTruthTable2", the other
    // series open "frmTruthTable", and group 10 opens the diagram.
    void referenceButtonsOpenTheirWindows() {
        QFETCH(QString, series);
        QFETCH(int, group);
        QFETCH(QString, window);
        Fixture f;
        f.ctx.document.CurrentSeries = series;
        QStringList opened;
        f.editor->setWindowOpener([&opened](const QString& name) { opened << name; });
        // The button's tab is brought to the front so the button is on screen when clicked.
        f.editor->tabDetails()->setCurrentIndex(group);
        QTest::mouseClick(f.editor->referenceButton(group), Qt::LeftButton);
        QCOMPARE(opened, QStringList{window});
    }

    // No opener hook is set here, so the dependencies table opens as a real subwindow of the area.
    // Two clicks must still leave exactly one such table among the area's subwindows.
    void dependenciesButtonOpensTheSeriesTable() {
        Fixture f;
        f.load("03", "03", "104");
        f.editor->tabDetails()->setCurrentIndex(2);
        QPushButton* button = f.editor->referenceButton(2);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        int tables = 0;
        for (QMdiSubWindow* child : f.area.subWindowList()) {
            tables += child->widget()->objectName() == QLatin1String("frmP200Series3TruthTable") ? 1 : 0;
        }
        QCOMPARE(tables, 1);
    }
};

// Builds the application object that the widget tests need and runs every private slot, filling
// each `_data` table first.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
