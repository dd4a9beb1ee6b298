// Compare: the status list lines it writes for unchanged and edited configurations of the shipped
// catalogue, and the main window's command around it.

#include "ReportsFixture.h"
#include "app/MainWindow.h"
#include "reports/Compare.h"
#include "tools/StatusList.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QTest>

using namespace velmont;
using test::DriveType;
using test::ReportsContext;

namespace {

const QString kStarted = QStringLiteral("Compare started 2026-01-02 03:04:05.");
const QString kComplete = QStringLiteral("Compare complete 2026-01-02 03:04:05.");

} // namespace

class TstCompare : public QObject {
    Q_OBJECT

private slots:
    void unchangedConfigurationWritesOnlyItsStartAndEnd_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<bool>("throughFile");
        QTest::newRow("VQ1 as loaded") << "01"
                                       << "01"
                                       << "104" << false;
        QTest::newRow("VQ2 as loaded") << "02"
                                       << "05"
                                       << "107" << false;
        QTest::newRow("VQ3 as loaded") << "03"
                                       << "08"
                                       << "104" << false;
        QTest::newRow("VQ2 saved and reopened") << "02"
                                                << "05"
                                                << "107" << true;
        QTest::newRow("VQ3 saved and reopened") << "03"
                                                << "08"
                                                << "104" << true;
    }

    // A configuration at its defaults, fresh or through its file, lists no parameter; the status
    // list ends as the walk found it.
    void unchangedConfigurationWritesOnlyItsStartAndEnd() {
        QFETCH(QString, series);
        QFETCH(QString, model);
        QFETCH(QString, rev);
        QFETCH(bool, throughFile);
        ReportsContext f;
        f.load({series, model, rev});
        if (throughFile) {
            QVERIFY(!f.saveAndReopen(QStringLiteral("defaults.vqc")).isEmpty());
        }
        Compare(f.ctx);
        QCOMPARE(f.ctx.statusList.lines(), (QStringList{kStarted, kComplete}));
        QCOMPARE(f.ctx.statusList.caption(), QStringLiteral("  Status List"));
        QCOMPARE(f.ctx.statusList.statusText(), QStringLiteral(" "));
        QVERIFY(!f.ctx.statusList.barVisible());
        QVERIFY(f.folder.logLines().isEmpty());
    }

    // Every edit that changes a value gives one line, in slot order; a value written another
    // way (60.0 for 60, 0.10 for 0.1) is no difference. A default of 0 is compared too.
    void eachDifferenceIsOneLine() {
        ReportsContext f;
        f.load({QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107")});
        const struct {
            int slot;
            const char* text;
            const char* line; // null: the same value as the default
        } edits[] = {
            {0, "460", "P0.00 - Value different from default. Value = 460 Default = 230"},
            {1, "10.00", nullptr},
            {103, "2.5", "P1.03 - Value different from default. Value = 2.5 Default = 0"},
            {204, "1.50", nullptr},
            {205, "25", "P2.05 - Value different from default. Value = 25 Default = 20"},
            {302, "05", "P3.02 - Value different from default. Value = 05 Default = 3"},
            {406, "0.25", "P4.06 - Value different from default. Value = 0.25 Default = 0.1"},
            {408, "60.0", nullptr},
        };
        QStringList expected{kStarted};
        for (const auto& edit : edits) {
            const auto i = static_cast<size_t>(edit.slot);
            QVERIFY2(f.doc.textSlotUsed.at(i) || f.doc.comboSlotUsed.at(i), edit.text);
            f.doc.setText(edit.slot, QString::fromLatin1(edit.text));
            if (edit.line != nullptr) {
                expected.append(QString::fromLatin1(edit.line));
            }
        }
        expected.append(kComplete);
        Compare(f.ctx);
        QCOMPARE(f.ctx.statusList.lines(), expected);
    }

    // A model opened after a larger one leaves the larger one's defaults behind in slots it does
    // not use; those are not this configuration's parameters.
    void slotsTheModelDoesNotUseAreNotCompared() {
        ReportsContext f;
        f.load({QStringLiteral("03"), QStringLiteral("08"), QStringLiteral("104")});
        QVERIFY(f.doc.textSlotUsed.at(408));
        f.load({QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("104")});
        QVERIFY(!f.doc.textSlotUsed.at(408));
        Compare(f.ctx);
        QCOMPARE(f.ctx.statusList.lines(), (QStringList{kStarted, kComplete}));
    }

    // While the walk runs the status list says so with its bar up; the frame is locked and the
    // pointer busy, and both are given back at the end.
    void theCommandLocksTheFrameWhileItWalks() {
        ReportsContext f;
        f.ctx.errors.setShell(nullptr);
        MainWindow main(f.ctx);
        main.setEndProgram([] {});
        main.show();
        f.load({QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107")});
        QVERIFY(!f.saveAndReopen(QStringLiteral("pump.vqc")).isEmpty());
        f.doc.setText(408, QStringLiteral("50"));
        QVERIFY(main.hasCommand(QStringLiteral("mnuCompare")));

        struct Seen {
            QString caption;
            QString status;
            bool bar = false;
            bool menus = true;
            bool busyPointer = false;
        } seen;
        connect(&f.ctx.statusList, &StatusList::lineAdded, this, [&](const QString& line) {
            if (line == kStarted) {
                seen = {f.ctx.statusList.caption(), f.ctx.statusList.statusText(),
                        f.ctx.statusList.barVisible(), main.menuBar()->isEnabled(),
                        QApplication::overrideCursor() != nullptr};
            }
        });
        main.runCommand(QStringLiteral("mnuCompare"));

        QCOMPARE(seen.caption, QStringLiteral("  Status List - Comparing Configuration With Defaults"));
        QCOMPARE(seen.status, QStringLiteral("Comparing Configuration With Defaults"));
        QVERIFY(seen.bar);
        QVERIFY(!seen.menus);
        QVERIFY(seen.busyPointer);
        QCOMPARE(f.ctx.statusList.lines(),
                 (QStringList{kStarted,
                              QStringLiteral("P4.08 - Value different from default. Value = 50 Default = 60"),
                              kComplete}));
        QVERIFY(main.menuBar()->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(main.statusListSubWindow()->isVisible());
        QCOMPARE(main.statusListSubWindow()->windowTitle(), QStringLiteral("  Status List"));
    }
};

QTEST_MAIN(TstCompare)
#include "tst_compare.moc"
