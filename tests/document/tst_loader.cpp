/*
 * Tests the parameter loader (getParamData), along with GetDrive and GetP, against a small
 * catalogue written for each test and against the shipped catalogue. Fixture writes the test
 * catalogue into a fresh folder and builds an AppContext from it with a scripted prompter, a fixed
 * clock and a pacer. The tests load a series/model/rev and then check the ConfigDocument's fields
 * and its per-slot arrays. Shipped works on the shipped catalogue and can pick list lines and
 * commit them through cmbP_LostFocus, so a program that has run rules can be compared with a fresh
 * one. RecordingShell records the order of poll-timer calls made around GetDrive.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Pacer.h"
#include "catalogue/CatalogueConnection.h"
#include "document/Loader.h"
#include "files/ConfigFile.h"
#include "rules/DependencyRules.h"
#include "rules/EntryValidation.h"
#include "support/ScriptedPrompter.h"
#include "support/TestCatalogue.h"
#include "support/TestFolder.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmont;
using velmont::test::ParamRow;
using velmont::test::ScriptedPrompter;
using velmont::test::TestCatalogue;
using velmont::test::TestFolder;

namespace {

// Only the poll-timer calls are recorded; the other shell actions do nothing, so tests can check
// that GetDrive stops polling and then restarts it.
struct RecordingShell final : ShellControl {
    void enableMainWindow() override {}
    void resetPointer() override {}
    void startPollTimer() override { calls << QStringLiteral("start"); }
    void stopPollTimer() override { calls << QStringLiteral("stop"); }
    // Holds "start" and "stop" in the order the calls arrived.
    QStringList calls;
};

// Two VQ2 models that differ only in P2.00's default, and one VQ3 model with group 10.
void writeCatalogue(const QString& path) {
    // Each add call below writes one model's rows through c into the catalogue file at path.
    TestCatalogue c(path);
    // Writes model s/m/r with the same set of parameters; its name takes the last character of the
    // series, so "02" and "05" give "VQ2-05".
    auto add = [&c](const QString& s, const QString& m, const QString& r) {
        auto list = [&](int slot, const QStringList& choices) {
            for (int k = 0; k < choices.size(); ++k) {
                c.addChoice(s, m, r, slot, k, choices[k]);
            }
        };
        c.addModel(s, m, QStringLiteral("VQ%1-%2").arg(s.right(1), m), r, QStringLiteral("2016-11-07"));
        // Judging by the tests below, the three flags are Dependent, read-only and shown as a
        // list, in that order, followed by the tooltip and the caption.
        c.addParameter({s,
                        m,
                        r,
                        0,
                        230,
                        460,
                        QStringLiteral("460"),
                        1,
                        false,
                        false,
                        true,
                        {},
                        "P0.00 Motor Rated Voltage (V)"});
        // P0.00's list holds the plain values, so the loaded list shows "460" rather than a coded
        // line.
        list(0, {"230", "460"});
        c.addParameter({s, m, r, 1, 0.1, 99.9, 4.2, 0.1, true, false, false, "Nameplate current",
                        "P0.01 Motor Rated Current (A)"});
        c.addParameter({s,
                        m,
                        r,
                        2,
                        50,
                        400,
                        QStringLiteral("60"),
                        1,
                        true,
                        false,
                        true,
                        {},
                        "P0.02 Base Frequency (Hz)"});
        list(2, {"50", "60", "400"});
        // Default 3 selects the fourth line, "03: Ramp then coast".
        c.addParameter({s, m, r, 5, 0, 4, 3, 1, false, false, true, "Stop method", "P0.05 Stop Method"});
        list(5, {"00: Ramp", "01: Coast", "02: DC brake", "03: Ramp then coast", "04: Fast"});
        // P2.00 defaults to 3 (Custom) only for model 06 and to 0 otherwise;
        // curvePointsFollowP200OnLoad relies on this difference.
        c.addParameter({s,
                        m,
                        r,
                        200,
                        0,
                        3,
                        m == QLatin1String("06") ? 3 : 0,
                        1,
                        true,
                        false,
                        true,
                        {},
                        "P2.00 V/Hz Curve"});
        list(200, {"00: Fixed 1", "01: Fixed 2", "02: Fixed 3", "03: Custom"});
        // Curve points P2.04 to P2.07; the caption number is slot - 200, so slot 204 gives
        // "P2.04".
        for (int slot = 204; slot <= 207; ++slot) {
            c.addParameter({s,
                            m,
                            r,
                            slot,
                            0,
                            400,
                            1.5,
                            0.1,
                            true,
                            false,
                            false,
                            {},
                            QStringLiteral("P2.0%1").arg(slot - 200)});
        }
        c.addParameter({s, m, r, 317, 0, 99.9, 4.0, 0.1, true, false, false, {}, "P3.17 Current Limit (A)"});
        // Default, tooltip and caption are null, which
        // nullFieldsGiveABlankEntryAndTheDisplayCodeAsCaption checks.
        c.addParameter({s, m, r, 600, 0, 10, QVariant(), 1, false, false, false, QVariant(), QVariant()});
        c.addParameter({s, m, r, 939, 0, 9.99, 1.07, 0.01, false, true, false, {}, "P9.39 Firmware Version"});
        // Flagged read-only, so both the entry and the list of P9.42 are expected to be disabled.
        c.addParameter({s, m, r, 942, 0, 6, 5, 1, false, true, true, {}, "P9.42 Model"});
        list(942, {"00: not set", "01: VQ2-01", "02: VQ2-02", "03: VQ2-03", "04: VQ2-04", "05: VQ2-05",
                   "06: VQ2-06"});
        // Only series 03 gets P10.05, so loading a series 02 model after it must blank and hide
        // that slot.
        if (s == QLatin1String("03")) {
            c.addParameter({s, m, r, 1005, 0, 3, 1, 1, false, false, true, {}, "P10.05 Encoder Type"});
            list(1005, {"00: None", "01: A/B", "02: A/B/Z", "03: Resolver"});
        }
    };
    add("02", "05", "107");
    add("02", "06", "107");
    add("03", "11", "104");

    // A VQ1 model whose digital input P3.05 comes set to run enable, the value 99 of its last line.
    c.addModel("01", "02", "VQ1-02", "109", "2013-10-21");
    c.addParameter(
        {"01", "02", "109", 305, 0, 99, 99, 1, false, false, true, {}, "P3.05 Multi-Function Input DI6"});
    const QStringList inputs{"00: No function", "01: External fault", "02: External reset", "99: Run enable"};
    for (int k = 0; k < inputs.size(); ++k) {
        c.addChoice("01", "02", "109", 305, k, inputs[k]);
    }
}

// Members are built in declaration order, so ctx sees folder, prompter, clock and pacer already
// built, and the catalogue is written in the constructor body after all of them.
struct Fixture {
    Fixture() { writeCatalogue(folder.cataloguePath()); }
    TestFolder folder;
    ScriptedPrompter prompter;
    // A fixed time keeps every clock reading the same from run to run.
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    // Refers to ctx.document, so it has to be declared after ctx.
    ConfigDocument& doc = ctx.document;

    // Returns getParamData's result for the qryTabParams query; a missing type throws instead, as
    // aTypeWithoutRowsEndsTheLoadWithAFailure shows.
    bool load(const QString& s, const QString& m, const QString& r) {
        return getParamData(ctx, QStringLiteral("qryTabParams"), s, m, r);
    }
};

// A program of its own on the shipped catalogue.
struct Shipped {
    // The shipped catalogue is copied in the constructor body, after ctx has already been built on
    // the folder.
    Shipped() { QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath()); }
    void load(const QString& type) {
        // A type such as "01/06/109" splits into series, model and rev, read as codes[0] to
        // codes[2].
        const QStringList codes = type.split(QLatin1Char('/'));
        // QVERIFY returns from load on failure, and the calling test is then marked failed.
        QVERIFY(getParamData(ctx, QStringLiteral("qryTabParams"), codes[0], codes[1], codes[2]));
    }
    // The user picks a line of a list and leaves it.
    void choose(int slot, int line) {
        // Sets the index and its text as a user pick would; value returns an empty string for a
        // line past the end.
        SlotField& f = ctx.document.field(slot);
        f.listIndex = line;
        f.listText = f.listLines.value(line);
        // Commits the pick, which runs the rules tied to the slot.
        cmbP_LostFocus(ctx, slot);
    }
    // Whether each field's entry and list can be used, slot by slot.
    QStringList enabledStates() const {
        // One line per present field, for example "P3.02: entry on, list off", so two programs can
        // be compared with a single QCOMPARE.
        QStringList states;
        for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
            if (ctx.document.hasField(slot)) {
                const SlotField& f = ctx.document.field(slot);
                states.append(QStringLiteral("%1: entry %2, list %3")
                                  .arg(displayCode(slot))
                                  .arg(f.textEnabled ? "on" : "off", f.listEnabled ? "on" : "off"));
            }
        }
        return states;
    }

    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
};

// A fill is either a fresh load from the catalogue, or the opening of a saved file with P3.01 at 0
// or at 2.
enum class Fill { New, OpenP301Is0, OpenP301Is2 };

} // namespace

// Needed so Fill can be used as a QTest data column and read back with QFETCH.
Q_DECLARE_METATYPE(Fill)

class TestLoader : public QObject {
    Q_OBJECT
private slots:
    void loadsDefaultsCaptionsListsAndFlags() {
        Fixture f;
        // Counts raiseRequested on the status list; a load is expected to emit it exactly once.
        QSignalSpy raised(&f.ctx.statusList, &StatusList::raiseRequested);
        QVERIFY(f.load("02", "05", "107"));
        QCOMPARE(raised.count(), 1);
        QCOMPARE(f.doc.CurrentSeries, QStringLiteral("02"));
        QCOMPARE(f.doc.CurrentModel, QStringLiteral("05"));
        QCOMPARE(f.doc.CurrentRev, QStringLiteral("107"));

        const SlotField& current = f.doc.field(1);
        QCOMPARE(current.text, QStringLiteral("4.2"));
        // The loader puts three spaces in front of each caption.
        QCOMPARE(current.caption, QStringLiteral("   P0.01 Motor Rated Current (A)"));
        QCOMPARE(current.captionColour, CaptionColour::Black);
        QCOMPARE(current.toolTip, QStringLiteral("Nameplate current"));
        QVERIFY(current.textVisible && current.textEnabled && current.textTabStop);
        QVERIFY(f.doc.textSlotUsed[1] && !f.doc.comboSlotUsed[1]);
        QVERIFY(f.doc.dependent[1]);
        QCOMPARE(f.doc.resolution[1], 0.1f);
        // varLastChance keeps the loaded value as text, to compare later edits against.
        QCOMPARE(f.doc.varLastChance[1].toString(), QStringLiteral("4.2"));

        // A list with default 3 shows its fourth line, and the entry holds its first two characters.
        const SlotField& stop = f.doc.field(5);
        QCOMPARE(stop.listIndex, 3);
        QCOMPARE(stop.listText, QStringLiteral("03: Ramp then coast"));
        // For coded lists the entry holds the code before the colon, "03".
        QCOMPARE(stop.text, QStringLiteral("03"));
        QVERIFY(stop.listVisible && stop.listTabStop && f.doc.comboSlotUsed[5]);
        QCOMPARE(f.doc.varLastChance[5].toString(), QStringLiteral("03"));

        // P0.00 and P0.02: the list shows the value itself.
        QCOMPARE(f.doc.field(0).listText, QStringLiteral("460"));
        QCOMPARE(f.doc.field(0).text, QStringLiteral("460"));
        QCOMPARE(f.doc.field(2).listText, QStringLiteral("60"));
        QCOMPARE(f.doc.field(2).listIndex, 1);

        // Tab order follows the rows.
        QCOMPARE(f.doc.field(0).tabIndex, 0);
        QCOMPARE(f.doc.field(1).tabIndex, 1);
        // Tab indexes count the used slots in order: 0, 1, 2, 5, 200, 204–207, 317, 600, 939 and
        // 942, which puts 942 at 12.
        QCOMPARE(f.doc.field(942).tabIndex, 12);

        // Read-only parameters cannot be edited.
        QVERIFY(!f.doc.field(939).textEnabled);
        QVERIFY(!f.doc.field(942).textEnabled && !f.doc.field(942).listEnabled);
        // Read-only fields still show their default, 5 as "05".
        QCOMPARE(f.doc.field(942).text, QStringLiteral("05"));

        // A slot the model does not use keeps the grey not-used caption and no entry.
        const SlotField& unused = f.doc.field(331);
        QCOMPARE(unused.caption, QStringLiteral("   P3.31 - Not used for selected drive/rev."));
        QCOMPARE(unused.captionColour, CaptionColour::Grey);
        QVERIFY(unused.captionVisible && !unused.textVisible && !unused.listVisible);
        QCOMPARE(f.doc.field(1005).caption, QStringLiteral("   P10.05 - Not used for selected drive/rev."));
        QVERIFY(!f.doc.textSlotUsed[331] && !f.doc.comboSlotUsed[331]);

        // The bar followed the slots and stopped at its end.
        QCOMPARE(f.ctx.statusList.progress(), 942);
    }

    void nullFieldsGiveABlankEntryAndTheDisplayCodeAsCaption() {
        Fixture f;
        QVERIFY(f.load("02", "05", "107"));
        const SlotField& field = f.doc.field(600);
        // A null default gives a single space, not an empty entry.
        QCOMPARE(field.text, QStringLiteral(" "));
        QCOMPARE(field.toolTip, QString());
        QCOMPARE(field.caption, QStringLiteral("   P6.00"));
        QCOMPARE(field.captionColour, CaptionColour::Black);
    }

    void curvePointsFollowP200OnLoad_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("enabled");
        // Model 05 loads P2.00 as 0, so the curve points are expected to be disabled; model 06
        // loads 3.
        QTest::newRow("P2.00 = 0") << "05" << false;
        QTest::newRow("P2.00 = 3") << "06" << true;
    }
    void curvePointsFollowP200OnLoad() {
        QFETCH(QString, model);
        QFETCH(bool, enabled);
        Fixture f;
        QVERIFY(f.load("02", model, "107"));
        for (int slot = 204; slot <= 207; ++slot) {
            QCOMPARE(f.doc.field(slot).textEnabled, enabled);
        }
    }

    // Series 03 fills P10.05 with its default "01"; the load of 02/06 must clear and hide it and
    // enable the curve points, because 06 loads P2.00 as 3.
    void aSecondLoadReplacesTheFirst() {
        Fixture f;
        QVERIFY(f.load("03", "11", "104"));
        QCOMPARE(f.doc.field(1005).text, QStringLiteral("01"));
        QVERIFY(f.load("02", "06", "107"));
        QCOMPARE(f.doc.field(1005).text, QString());
        QVERIFY(!f.doc.field(1005).textVisible);
        QCOMPARE(f.doc.field(1005).caption, QStringLiteral("   P10.05 - Not used for selected drive/rev."));
        QVERIFY(f.doc.field(204).textEnabled);
    }

    void aDigitalInputCanComeSetToRunEnable() {
        Fixture f;
        QVERIFY(f.load("01", "02", "109"));
        const SlotField& input = f.doc.field(305);
        QCOMPARE(input.listIndex, 3);
        QCOMPARE(input.listText, QStringLiteral("99: Run enable"));
        QCOMPARE(input.text, QStringLiteral("99"));
        QCOMPARE(f.doc.varLastChance[305].toString(), QStringLiteral("99"));
        // An empty log shows that a default that is a code, not a position, loads without an
        // error.
        QVERIFY(f.folder.logLines().isEmpty());
    }

    // A fill starts from the new configuration's own states, whatever rules ran on the one it
    // replaces: the states after it are those of the same fill in a program that just started.
    void aFillForgetsTheStatesRulesSet_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<Fill>("fill");
        // One type from each series of the shipped catalogue, each with all three fills.
        for (const char* type : {"01/06/109", "02/05/107", "03/08/104"}) {
            QTest::addRow("%s new", type) << QString::fromLatin1(type) << Fill::New;
            QTest::addRow("%s open with P3.01 = 0", type) << QString::fromLatin1(type) << Fill::OpenP301Is0;
            QTest::addRow("%s open with P3.01 = 2", type) << QString::fromLatin1(type) << Fill::OpenP301Is2;
        }
    }
    void aFillForgetsTheStatesRulesSet() {
        QFETCH(QString, type);
        QFETCH(Fill, fill);
        // The file to open, written by the program.
        Shipped writer;
        const QString path = writer.folder.path(QStringLiteral("inputs.vqc"));
        writer.load(type);
        if (fill == Fill::OpenP301Is2) {
            writer.choose(301, 2);
        }
        QVERIFY(SaveFile(writer.ctx, path));
        const auto run = [&](Shipped& program) {
            if (fill == Fill::New) {
                program.load(type);
            } else {
                QVERIFY(OpenFile(program.ctx, path));
            }
        };

        // fresh performs the fill with nothing done before it, which gives the expected states.
        Shipped fresh;
        run(fresh);
        Shipped used;
        used.load(type);
        // custom is true when P2.00 loaded as "03".
        const bool custom = used.ctx.document.text(200) == QLatin1String("03");
        used.choose(301, 2);              // three-wire control: P3.02 is locked
        used.choose(200, custom ? 0 : 3); // the other kind of curve: its points change state
        QVERIFY(!used.ctx.document.field(302).listEnabled);
        QCOMPARE(used.ctx.document.field(204).textEnabled, !custom);
        // The same fill runs on used; the checks below compare its result with fresh.
        run(used);

        QCOMPARE(used.ctx.document.text(301),
                 fill == Fill::OpenP301Is2 ? QStringLiteral("02") : QStringLiteral("00"));
        // Every field's entry and list state must match the fresh program slot for slot.
        QCOMPARE(used.enabledStates(), fresh.enabledStates());
        // Opening a file does not run P3.01's rule: P3.02 stays open even when P3.01 is 2 (its own
        // rule tells the user that P3.01 decides DI3 when it is committed).
        QVERIFY(used.ctx.document.field(302).listEnabled);
        // The curve points return to the state their own load gives.
        QCOMPARE(used.ctx.document.field(204).textEnabled, custom);
        QVERIFY(!used.ctx.document.field(631).listEnabled); // read-only
        // No prompt may appear during either fill.
        QVERIFY(used.prompter.prompts().isEmpty());
    }

    // A model code that matches no row makes the load throw a Failure with NoCurrentRecord, rather
    // than return false.
    void aTypeWithoutRowsEndsTheLoadWithAFailure() {
        Fixture f;
        try {
            f.load("02", "05' OR '1'='1", "107");
            QFAIL("the load must fail");
        } catch (const Failure& failure) {
            QCOMPARE(failure.number, err::NoCurrentRecord);
        }
    }

    void getDriveLooksUpTheConnectedDrive_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<bool>("known");
        // Telemetry gives one-character codes; a known drive is stored with a leading zero added
        // to the series, and to the model when it is shorter than two characters.
        QTest::newRow("one-character codes") << "2"
                                             << "5"
                                             << "107" << true;
        QTest::newRow("two-character model") << "2"
                                             << "06"
                                             << "107" << true;
        QTest::newRow("series 3") << "3"
                                  << "11"
                                  << "104" << true;
        QTest::newRow("unknown revision") << "2"
                                          << "5"
                                          << "110" << false;
        QTest::newRow("unknown model") << "2"
                                       << "7"
                                       << "107" << false;
        QTest::newRow("hostile model") << "2"
                                       << "5' OR '1'='1"
                                       << "107" << false;
    }
    void getDriveLooksUpTheConnectedDrive() {
        QFETCH(QString, series);
        QFETCH(QString, model);
        QFETCH(QString, rev);
        QFETCH(bool, known);
        Fixture f;
        RecordingShell shell;
        f.ctx.errors.setShell(&shell);
        // Set beforehand, so the unknown rows can show that a failed lookup leaves the detected
        // series unchanged.
        f.doc.DetectedSeries = QStringLiteral("old");
        f.ctx.telemetry.setIdentity(series, model, rev);
        QCOMPARE(GetDrive(f.ctx), known);
        // Polling is stopped before the lookup and restarted afterwards, whether the drive is
        // known or not.
        QCOMPARE(shell.calls, QStringList({"stop", "start"}));
        if (known) {
            QCOMPARE(f.doc.DetectedSeries, QStringLiteral("0") + series);
            // Model "5" becomes "05", while "06" stays as it is.
            QCOMPARE(f.doc.DetectedModel, model.size() < 2 ? QStringLiteral("0") + model : model);
            QCOMPARE(f.doc.DetectedRev, rev);
        } else {
            QCOMPARE(f.doc.DetectedSeries, QStringLiteral("old"));
        }
        // An unknown drive is not logged as an error.
        QVERIFY(f.folder.logLines().isEmpty());
    }

    void getPNamesTheParameterAtARegister_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("code");
        // The rows pair each register with a code: high byte as group and low byte minus one as
        // number, so 0x092B gives P9.42 and 0x0006 gives P0.05.
        QTest::newRow("P0.05") << "2"
                               << "5"
                               << "107" << 0x0006 << "P0.05";
        QTest::newRow("P10.05") << "3"
                                << "11"
                                << "104" << 0x0A06 << "P10.05";
        QTest::newRow("P9.42") << "2"
                               << "06"
                               << "107" << 0x092B << "P9.42";
        // Series 02 has no P10.05, so its register names nothing and GetP returns an empty string.
        QTest::newRow("no such register") << "2"
                                          << "5"
                                          << "107" << 0x0A06 << "";
    }
    void getPNamesTheParameterAtARegister() {
        QFETCH(QString, series);
        QFETCH(QString, model);
        QFETCH(QString, rev);
        QFETCH(int, address);
        QFETCH(QString, code);
        Fixture f;
        f.ctx.telemetry.setIdentity(series, model, rev);
        QCOMPARE(GetP(f.ctx, address), code);
    }

    void getDriveReportsAMissingCatalogue() {
        Fixture f;
        // With the catalogue file gone, the lookup cannot open it.
        QFile::remove(f.folder.cataloguePath());
        RecordingShell shell;
        f.ctx.errors.setShell(&shell);
        f.ctx.telemetry.setSeriesAndModel(QStringLiteral("2"), f.ctx.drive.DriveModel);
        QVERIFY(!GetDrive(f.ctx));
        // Polling is still restarted last after the failure.
        QCOMPARE(shell.calls.last(), QStringLiteral("start"));
        // The failure is logged with this module, function and location prefix.
        QVERIFY(
            f.folder.logLines().last().contains(QStringLiteral("basFunctions, GetDrive(), Program, 91, ")));
    }

    // Every model and revision of the shipped catalogue loads, with its lists consistent,
    // its defaults inside the limits and its Dependent flags on exactly the rule triggers.
    void everyShippedModelLoads() {
        TestFolder folder;
        QVERIFY(QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath()));
        ScriptedPrompter prompter;
        // A real clock is used here; only loading and the log are checked.
        SystemClock clock;
        Pacer pacer(0.0);
        AppContext ctx(folder.environment(), prompter, clock, pacer);
        // Every drive model row of the shipped catalogue is loaded in turn into the same context.
        Recordset models = CatalogueConnection(folder.cataloguePath()).driveModels();
        int loaded = 0;
        for (models.moveFirst(); !models.eof(); models.moveNext()) {
            const QString s = models.value("SeriesCode").toString();
            const QString m = models.value("ModelCode").toString();
            const QString r = models.value("Rev").toString();
            const QString type = s + "/" + m + "/" + r;
            QVERIFY2(getParamData(ctx, "qryTabParams", s, m, r), qPrintable(type));
            const ConfigDocument& doc = ctx.document;
            // The slots that this series and revision's rule set triggers on; exactly these should
            // have Dependent set.
            const QList<int> triggers = triggerSlots(ruleSetFor(s, r));
            for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
                // Slots that are absent or hidden for this model are skipped.
                if (!doc.hasField(slot) || !doc.field(slot).textVisible) {
                    continue;
                }
                const auto i = static_cast<size_t>(slot);
                const QString where = type + " " + displayCode(slot);
                // A visible field must not carry the grey not-used caption.
                QCOMPARE_NE(doc.field(slot).captionColour, CaptionColour::Grey);
                QVERIFY2(doc.dependent[i] == triggers.contains(slot), qPrintable(where + " Dependent flag"));
                // Coded lists hold a two-character code equal to the selected line; P0.00 and
                // P0.02 are left out because their lists hold plain values.
                if (doc.extra[i] && slot != 0 && slot != 2) {
                    QVERIFY2(doc.field(slot).text.size() == 2, qPrintable(where));
                    QVERIFY2(doc.field(slot).text.toInt() == doc.field(slot).listIndex, qPrintable(where));
                } else if (!doc.extra[i]) {
                    // Plain entries must load a default that lies within the slot's min and max.
                    const double v = doc.field(slot).text.toDouble();
                    QVERIFY2(v >= doc.min[i].toDouble() && v <= doc.max[i].toDouble(), qPrintable(where));
                }
            }
            // The curve points that are shown must be enabled exactly when P2.00 loads as 3
            // (Custom).
            const bool custom = doc.field(200).text.toInt() == 3;
            for (int curve = 204; curve <= 207; ++curve) {
                if (doc.field(curve).textVisible) {
                    QCOMPARE(doc.field(curve).textEnabled, custom);
                }
            }
            ++loaded;
        }
        // Guards against the loop passing because the catalogue yielded few or no models.
        QVERIFY(loaded >= 9);
        QVERIFY(folder.logLines().isEmpty());
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestLoader)
#include "tst_loader.moc"
