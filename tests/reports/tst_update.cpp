// Change of drive rating on the shipped catalogue: what is carried to the target model and what
// takes the target's default, the models offered, the failures, and the dialog on the main window.

#include "ReportsFixture.h"
#include "app/MainWindow.h"
#include "reports/Update.h"
#include "reports/UpdateWindow.h"
#include "tools/StatusList.h"

#include <QApplication>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using namespace velmont;
using test::DriveType;
using test::ReportsContext;

namespace {

const QString kStarted = QStringLiteral("Configuration update started 2026-01-02 03:04:05.");
const QString kComplete = QStringLiteral("Configuration update complete 2026-01-02 03:04:05.");

const DriveType kVq2{QStringLiteral("02"), QStringLiteral("05"), QStringLiteral("107")};
// VQ32T5P5, the VQ3 model with the VQ2 model's supply (230 V 3-ph).
const QString kVq3Line = QStringLiteral("VQ32T5P5 - 5.5 kW / 7.5 HP, 230 V 3-ph @ rev. 104");

// The status list once a change ended, well or not: no progress on show, the usual caption.
void verifyListAtRest(const StatusList& list) {
    QCOMPARE(list.caption(), QStringLiteral("  Status List"));
    QCOMPARE(list.statusText(), QStringLiteral(" "));
    QVERIFY(!list.barVisible());
}

} // namespace

class TstUpdate : public QObject {
    Q_OBJECT

private slots:
    // A VQ2 configuration moved to a VQ3 model: each value the target accepts is carried (red
    // where it is not the target's default), the rest take the target's defaults; list values
    // move by their code, 99 included.
    void vq2ToVq3CarriesWhatTheTargetAccepts() {
        ReportsContext f;
        f.load(kVq2);
        const struct {
            int slot;
            CaptionColour colour;
            const char* entered; // null: left as loaded
            const char* after;
        } cases[] = {
            {302, CaptionColour::Red, "99", "99"},      // run enable: the list's last line, not line 99
            {303, CaptionColour::Red, "05", "05"},      // an ordinary list code
            {304, CaptionColour::Red, "18", "18"},      // the VQ2 list's line 18; VQ3 has more lines
            {1, CaptionColour::Black, "3", "25"},       // under VQ3's minimum 5: VQ3's default
            {103, CaptionColour::Red, "2.5", "2.5"},    // inside both ranges, not VQ3's default 0
            {205, CaptionColour::Black, "10", "10"},    // VQ2's 10 is VQ3's default
            {317, CaptionColour::Red, "8", "8"},        // within VQ3's wider range 0..25
            {6, CaptionColour::Black, nullptr, "25"},   // read-only on VQ2: not carried
            {941, CaptionColour::Black, nullptr, "03"}, // the series (read-only) is the target's
        };
        for (const auto& c : cases) {
            if (c.entered != nullptr) {
                f.doc.setText(c.slot, QString::fromLatin1(c.entered));
            }
        }
        f.doc.ConfigChanged = false;

        bool closed = false;
        Update(f.ctx, kVq3Line, [&closed] { closed = true; });

        QVERIFY(closed);
        QCOMPARE(f.doc.CurrentSeries, QStringLiteral("03"));
        QCOMPARE(f.doc.CurrentModel, QStringLiteral("04"));
        QCOMPARE(f.doc.CurrentRev, QStringLiteral("104"));
        for (const auto& c : cases) {
            const SlotField& field = f.doc.field(c.slot);
            QVERIFY2(field.text == QString::fromLatin1(c.after),
                     qPrintable(displayCode(c.slot) + " " + field.text));
            QVERIFY2(field.captionColour == c.colour, qPrintable(displayCode(c.slot)));
        }
        QVERIFY(f.doc.field(302).listText.startsWith(QStringLiteral("99: Run enable")));
        QCOMPARE(f.doc.field(303).listText.left(4), QStringLiteral("05: "));
        QCOMPARE(f.doc.field(304).listText, QStringLiteral("18: PID disable"));

        QCOMPARE(f.ctx.statusList.lines(), (QStringList{kStarted, kComplete}));
        verifyListAtRest(f.ctx.statusList);
        QCOMPARE(f.ctx.statusList.progress(), 0);
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("Update Complete")});
        QCOMPARE(f.prompter.prompts().constLast().text,
                 QStringLiteral("Your current configuration has been updated.\rRemember to save your new "
                                "configuration to ensure the changes are not lost."));
        QVERIFY(f.doc.ConfigChanged);
        QVERIFY(!f.shell.captions.isEmpty() && f.shell.captions.constLast().endsWith(QStringLiteral(" *")));
        QVERIFY(f.shell.editorShown > 0);
        QVERIFY(f.shell.atRest());
        QVERIFY(f.folder.logLines().isEmpty());
    }

    void disabledFieldIsNotCarried_data() {
        QTest::addColumn<QString>("curve");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("pointsOpen");
        // VQ2 and VQ3 defaults of P2.04 are 1.5 and 0.5.
        QTest::newRow("fixed curve: point locked, target's default") << "0"
                                                                     << "3"
                                                                     << "0.5" << false;
        QTest::newRow("custom curve: point open and carried") << "3"
                                                              << "3"
                                                              << "3" << true;
    }

    // P2.04 is open only while P2.00 selects the custom curve; a locked point is not the user's
    // setting and the target's default takes its place.
    void disabledFieldIsNotCarried() {
        QFETCH(QString, curve);
        QFETCH(QString, point);
        QFETCH(QString, after);
        QFETCH(bool, pointsOpen);
        ReportsContext f;
        f.load(kVq2);
        f.doc.setText(200, curve);
        f.doc.field(204).textEnabled = curve == QLatin1String("3");
        f.doc.setText(204, point);
        Update(f.ctx, kVq3Line);
        QCOMPARE(f.doc.CurrentSeries, QStringLiteral("03"));
        QCOMPARE(f.doc.text(204), after);
        QCOMPARE(f.doc.field(204).textEnabled, pointsOpen);
        QCOMPARE(f.doc.field(207).textEnabled, pointsOpen);
    }

    void offeredModelsStartAtTheConfigurationsSeries_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<int>("count");
        QTest::newRow("VQ1") << "01"
                             << "03"
                             << "107"
                             << "01" << 100;
        QTest::newRow("VQ2") << "02"
                             << "05"
                             << "107"
                             << "02" << 64;
        QTest::newRow("VQ3") << "03"
                             << "08"
                             << "104"
                             << "03" << 24;
    }

    // A configuration is offered every model and revision of its own series and of later ones,
    // by series, model and revision, and nothing of an earlier series.
    void offeredModelsStartAtTheConfigurationsSeries() {
        QFETCH(QString, series);
        QFETCH(QString, model);
        QFETCH(QString, rev);
        QFETCH(QString, lowest);
        QFETCH(int, count);
        ReportsContext f;
        f.load({series, model, rev});
        const std::vector<UpdateTarget> targets = updateTargets(f.ctx);
        QCOMPARE(static_cast<int>(targets.size()), count);
        QCOMPARE(targets.front().seriesCode, lowest);
        QCOMPARE(targets.back().line(), QStringLiteral("VQ34T011 - 11 kW / 15 HP, 460 V 3-ph @ rev. 104"));
        for (size_t i = 1; i < targets.size(); ++i) {
            const UpdateTarget& a = targets.at(i - 1);
            const UpdateTarget& b = targets.at(i);
            QVERIFY(std::tie(a.seriesCode, a.modelCode, a.rev) < std::tie(b.seriesCode, b.modelCode, b.rev));
        }
    }

    // The dialog of a VQ2 configuration on the main window: its lines, the first chosen; a
    // configuration of a series beyond the catalogue's is offered nothing and cannot go on.
    void dialogListsTheTargets() {
        ReportsContext f;
        f.ctx.errors.setShell(nullptr);
        MainWindow main(f.ctx);
        main.setEndProgram([] {});
        main.show();
        f.load(kVq2);
        QVERIFY(!f.saveAndReopen(QStringLiteral("pump.vqc")).isEmpty());
        main.runCommand(QStringLiteral("mnuUpdate"));
        auto* dialog = main.mdiArea()->findChild<UpdateWindow*>(QStringLiteral("frmUpdate"));
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->parentWidget()->windowTitle(), QStringLiteral("Configuration Update"));
        QCOMPARE(dialog->cmbDrives()->count(), 64);
        QCOMPARE(dialog->cmbDrives()->currentText(),
                 QStringLiteral("VQ22S0P4 - 0.4 kW / 0.5 HP, 230 V 1-ph @ rev. 103"));
        QVERIFY(!dialog->cmbDrives()->isEditable());
        QVERIFY(dialog->cmdOK()->isEnabled());
        for (int i = 0; i < dialog->cmbDrives()->count(); ++i) {
            QVERIFY(!dialog->cmbDrives()->itemText(i).startsWith(QStringLiteral("VQ1")));
        }
        dialog->cmdCancel()->click();
        QTRY_VERIFY(main.mdiArea()->findChild<UpdateWindow*>(QStringLiteral("frmUpdate")) == nullptr);

        f.doc.setText(941, QStringLiteral("04"));
        UpdateWindow& empty = showUpdateWindow(main, f.ctx);
        QCOMPARE(empty.cmbDrives()->count(), 1);
        QCOMPARE(empty.cmbDrives()->currentText(), QStringLiteral("No models available to update to."));
        QVERIFY(!empty.cmdOK()->isEnabled());
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    // Without a configuration the command says so and opens nothing.
    void noConfigurationGivesTheMessage() {
        ReportsContext f;
        f.ctx.errors.setShell(nullptr);
        MainWindow main(f.ctx);
        main.setEndProgram([] {});
        main.show();
        QCOMPARE(f.doc.ConfigPath, QStringLiteral(" "));
        main.runCommand(QStringLiteral("mnuUpdate"));
        QCOMPARE(f.prompter.titles(), QStringList{QStringLiteral("No Configuration Loaded")});
        QCOMPARE(f.prompter.prompts().constFirst().text,
                 QStringLiteral("Please load a configuration to update."));
        QCOMPARE(f.prompter.prompts().constFirst().icon, PromptIcon::Exclamation);
        QVERIFY(main.mdiArea()->findChild<UpdateWindow*>(QStringLiteral("frmUpdate")) == nullptr);
    }

    void failureStopsTheChangeAndResetsTheList_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<QString>("seriesAfter");
        QTest::addColumn<bool>("dialogClosed");
        // No record for the line: nothing reloaded, the dialog stays for another choice.
        QTest::newRow("line without catalogue record") << "VQ39T999 - no such drive @ rev. 999"
                                                       << ""
                                                       << "02" << false;
        // An entry the limit check cannot read: the target is loaded, the walk stops there.
        QTest::newRow("stored text that is not a number") << kVq3Line << "fast"
                                                          << "03" << true;
    }

    // A failure is reported with the change's location, and the status list ends its progress
    // display; no completion line is written.
    void failureStopsTheChangeAndResetsTheList() {
        QFETCH(QString, line);
        QFETCH(QString, storedText);
        QFETCH(QString, seriesAfter);
        QFETCH(bool, dialogClosed);
        ReportsContext f;
        f.load(kVq2);
        f.doc.setText(408, QStringLiteral("50"));
        if (!storedText.isEmpty()) {
            f.doc.setText(103, storedText);
        }
        bool closed = false;
        Update(f.ctx, line, [&closed] { closed = true; });
        QCOMPARE(closed, dialogClosed);
        QVERIFY(f.prompter.prompts().isEmpty());
        QVERIFY(
            f.folder.logLines().join(QLatin1Char('\n')).contains(QStringLiteral("basFunctions, Update()")));
        QCOMPARE(f.ctx.statusList.lines(), QStringList{kStarted});
        verifyListAtRest(f.ctx.statusList);
        QCOMPARE(f.doc.CurrentSeries, seriesAfter);
        QVERIFY(f.shell.atRest());
        if (dialogClosed) {
            // Slots before the failing one were carried (VQ2's P0.01 of 10 against VQ3's default
            // of 25); P4.08 after it was not reached and holds the target's default.
            QCOMPARE(f.doc.text(1), QStringLiteral("10"));
            QCOMPARE(f.doc.field(1).captionColour, CaptionColour::Red);
            QCOMPARE(f.doc.text(408), QStringLiteral("60"));
            QVERIFY(f.shell.editorShown > 0);
        } else {
            QCOMPARE(f.doc.text(408), QStringLiteral("50"));
        }
    }

    void lowerRevisionWarnsAndGoesOn_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("revAfter");
        QTest::addColumn<bool>("warned");
        QTest::newRow("same model, lower revision") << "VQ22T2P2 - 2.2 kW / 3 HP, 230 V 3-ph @ rev. 104"
                                                    << "104" << true;
        QTest::newRow("other model, lower revision") << "VQ24T3P7 - 3.7 kW / 5 HP, 460 V 3-ph @ rev. 103"
                                                     << "103" << true;
        QTest::newRow("same revision") << "VQ22T2P2 - 2.2 kW / 3 HP, 230 V 3-ph @ rev. 107"
                                       << "107" << false;
        QTest::newRow("later series, lower number") << kVq3Line << "104" << false;
    }

    // Going back to an earlier firmware of the series is said, once, before the change; "OK"
    // still changes the configuration, and the main window shows it as changed.
    void lowerRevisionWarnsAndGoesOn() {
        QFETCH(QString, line);
        QFETCH(QString, revAfter);
        QFETCH(bool, warned);
        ReportsContext f;
        f.ctx.errors.setShell(nullptr);
        MainWindow main(f.ctx);
        main.setEndProgram([] {});
        main.show();
        f.load(kVq2);
        QVERIFY(!f.saveAndReopen(QStringLiteral("pump.vqc")).isEmpty());
        f.doc.ConfigChanged = false; // as File > Open leaves a sound file
        main.showDocumentCaption();
        QVERIFY(!main.windowTitle().endsWith(QLatin1Char('*')));
        main.runCommand(QStringLiteral("mnuUpdate"));
        auto* dialog = main.mdiArea()->findChild<UpdateWindow*>(QStringLiteral("frmUpdate"));
        QVERIFY(dialog != nullptr);
        const int index = dialog->cmbDrives()->findText(line);
        QVERIFY(index >= 0);
        dialog->cmbDrives()->setCurrentIndex(index);
        dialog->cmdOK()->click();

        QStringList titles;
        if (warned) {
            titles << QStringLiteral("Lower Revision");
        }
        titles << QStringLiteral("Update Complete");
        QCOMPARE(f.prompter.titles(), titles);
        QCOMPARE(f.doc.CurrentRev, revAfter);
        QTRY_VERIFY(main.mdiArea()->findChild<UpdateWindow*>(QStringLiteral("frmUpdate")) == nullptr);
        QVERIFY(main.windowTitle().endsWith(QStringLiteral(" *")));
        QVERIFY(main.menuBar()->isEnabled());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(TstUpdate)
#include "tst_update.moc"
