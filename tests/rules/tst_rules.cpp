/*
 * Tests the dependency rules that run when an entry is committed or a list choice is left, for
 * each rule set that ruleSetFor picks by series and revision. Fixture builds one document with
 * wide limits and every value at its default. commit and choose drive the same focus handlers the
 * editor uses, so rules and limit checks run in their real order. ScriptedPrompter records each
 * message, so tests compare titles, texts and icons and read back the document afterwards. Data
 * tests that call addTypes run once per entry of kTypes, so one body covers every rule set and the
 * series without rules.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "rules/DependencyRules.h"
#include "rules/EntryValidation.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

// Registers RuleSet as a metatype so it can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(velmont::RuleSet)

namespace {

// A configuration of one series and revision whose rule-related parameters hold plausible
// values, wide limits and the Dependent flag wherever the set has a trigger.
struct Fixture {
    // Each listed slot gets limits of -100000..100000, a resolution of 0.1, and the same text as
    // its default and last accepted value. So no limit check fails on the starting values, and a
    // rule that resets a field to its default is only visible where a default is changed below.
    Fixture(const QString& series, const QString& rev) {
        doc.CurrentSeries = series;
        doc.CurrentModel = QStringLiteral("05");
        doc.CurrentRev = rev;
        const std::pair<int, const char*> values[] = {
            {0, "460"},  {1, "10"},    {2, "60"},   {3, "1750"}, {4, "1800"}, {200, "3"},  {204, "3"},
            {205, "23"}, {206, "1.5"}, {207, "18"}, {210, "0"},  {300, "0"},  {301, "0"},  {302, "0"},
            {303, "0"},  {307, "0"},   {317, "9"},  {400, "0"},  {413, "1"},  {602, "0"},  {615, "30"},
            {616, "10"}, {700, "0"},   {701, "60"}, {710, "20"}, {711, "20"}, {712, "20"}, {713, "20"},
            {714, "20"}, {715, "20"},  {716, "20"}, {717, "20"}};
        for (const auto& [slot, text] : values) {
            // The slot number is the index into the per-slot arrays: P3.17 is slot 317 and index
            // 317.
            const auto i = static_cast<size_t>(slot);
            doc.min[i] = -100000;
            doc.max[i] = 100000;
            doc.resolution[i] = 0.1f;
            doc.defaultValue[i] = QString::fromLatin1(text);
            doc.setText(slot, QString::fromLatin1(text));
            doc.varLastChance[i] = QString::fromLatin1(text);
        }
        // The curve points P2.04 to P2.07 get defaults unlike their starting texts (3, 23, 1.5,
        // 18). A reset by the P2.00 rule can then be told apart from the loaded value; P2.06 is
        // the exception, because its default and text are both 1.5.
        doc.defaultValue[204] = QStringLiteral("1.5");
        doc.defaultValue[205] = QStringLiteral("10");
        doc.defaultValue[206] = QStringLiteral("1.5");
        doc.defaultValue[207] = QStringLiteral("10");
        // P0.02 takes whole numbers only, so "60.0" has decimals to report when no base-frequency
        // rule runs.
        doc.resolution[2] = 1.0f;
        // Only the CPlus trigger slots are flagged, whatever series the fixture is built for; a
        // slot without the flag runs no rule, as the last test shows.
        for (int slot : triggerSlots(RuleSet::CPlus)) {
            doc.dependent[static_cast<size_t>(slot)] = true;
        }
    }
    // Simulates typing into a field: focus in, new text, then focus out, where the rules and limit
    // checks run and may restore the earlier text.
    void commit(int slot, const QString& typed) {
        txtP_GotFocus(ctx, slot);
        doc.setText(slot, typed);
        txtP_LostFocus(ctx, slot);
    }
    // Simulates a list choice: the index is set first, then the list's lost-focus handler runs the
    // rules. The tests read the choice back as text equal to the index number.
    void choose(int slot, int index) {
        doc.field(slot).listIndex = index;
        cmbP_LostFocus(ctx, slot);
    }

    TestFolder folder;
    ScriptedPrompter prompter;
    // A fixed clock, so every timestamp the code writes is the same on each run.
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    // A reference into the context, so the fixture's edits and the handlers work on one document.
    ConfigDocument& doc = ctx.document;
};

// One series and revision, and the rule set ruleSetFor must give for it.
struct TypeCase {
    const char* series;
    const char* rev;
    RuleSet set;
};

// One configuration per rule set, and two without rules.
const TypeCase kTypes[] = {
    {"01", "105", RuleSet::A},     {"02", "107", RuleSet::B},    {"03", "102", RuleSet::C},
    {"03", "104", RuleSet::CPlus}, {"01", "104", RuleSet::None}, {"02", "110", RuleSet::None},
};

// True when set is one of sets; it keeps the per-set branches in the tests short.
bool in(RuleSet set, std::initializer_list<RuleSet> sets) {
    return std::find(sets.begin(), sets.end(), set) != sets.end();
}

} // namespace

class TestRules : public QObject {
    Q_OBJECT

    void addTypes() {
        // Adds the series, revision and rule-set columns, with one row per kTypes entry, named
        // "series/rev", for example "03/104".
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<RuleSet>("set");
        for (const TypeCase& t : kTypes) {
            QTest::addRow("%s/%s", t.series, t.rev)
                << QString::fromLatin1(t.series) << QString::fromLatin1(t.rev) << t.set;
        }
    }

private slots:
    // Revisions beyond the kTypes entries map too: 01/109 is A, 02/103 is B and 03/100 is C. The
    // series code must be two digits, because "3" gives None, and series 04 has no rules.
    void ruleSetsBySeriesAndRevision() {
        for (const TypeCase& t : kTypes) {
            QCOMPARE(ruleSetFor(QString::fromLatin1(t.series), QString::fromLatin1(t.rev)), t.set);
        }
        QCOMPARE(ruleSetFor("01", "109"), RuleSet::A);
        QCOMPARE(ruleSetFor("02", "103"), RuleSet::B);
        QCOMPARE(ruleSetFor("03", "100"), RuleSet::C);
        QCOMPARE(ruleSetFor("3", "104"), RuleSet::None);
        QCOMPARE(ruleSetFor("04", "104"), RuleSet::None);
    }

    void currentPullsTheCurrentLimit_data() { addTypes(); }
    // P3.17 starts at 9. Committing P0.01 = 10 leaves it at 9, because it is already lower.
    // Committing 5 pulls it down to 5 where a rule set applies, and also caps its maximum at 5, so
    // a later 12 goes back to 5 with no prompt. Without rules, P3.17 keeps 9 and then takes 12.
    void currentPullsTheCurrentLimit() {
        QFETCH(QString, series);
        QFETCH(QString, rev);
        QFETCH(RuleSet, set);
        Fixture f(series, rev);
        f.commit(1, "10");
        QCOMPARE(f.doc.text(317), QStringLiteral("9")); // 9 < 10 numerically
        f.commit(1, "5");
        const bool rules = set != RuleSet::None;
        QCOMPARE(f.doc.text(317), rules ? QStringLiteral("5") : QStringLiteral("9"));
        f.commit(317, "12");
        QCOMPARE(f.doc.text(317), rules ? QStringLiteral("5") : QStringLiteral("12"));
        QVERIFY(f.prompter.prompts().isEmpty());
        // Written by the rule: no caption colour and no last accepted value for P3.17 from P0.01's commit.
        if (rules) {
            QCOMPARE(f.doc.max[317].toString(), QStringLiteral("5"));
        }
    }

    // Set B: committing P0.03 = 1900 raises P0.04 from 1800 to 1900 and makes 1900 its new
    // minimum.
    void baseSpeedHoldsUpTheMaximumSpeed() {
        Fixture f("02", "105");
        f.commit(3, "1900");
        QCOMPARE(f.doc.text(4), QStringLiteral("1900"));
        QCOMPARE(f.doc.min[4].toString(), QStringLiteral("1900"));
        f.commit(4, "1850");
        // The rule lifts it to P0.03, the limit check then accepts it.
        QCOMPARE(f.doc.text(4), QStringLiteral("1900"));
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    void baseFrequencyMustBeOneOfThree_data() { addTypes(); }
    // Sets B, C and CPlus reject 60.0 with the one-of-three message. Either way the field ends at
    // the whole number 60, and 400 then passes silently.
    void baseFrequencyMustBeOneOfThree() {
        QFETCH(QString, series);
        QFETCH(QString, rev);
        QFETCH(RuleSet, set);
        Fixture f(series, rev);
        f.commit(2, "60.0");
        if (in(set, {RuleSet::B, RuleSet::C, RuleSet::CPlus})) {
            QCOMPARE(f.prompter.titles(), QStringList({"Velmont"}));
            QCOMPARE(f.prompter.prompts().first().text, QStringLiteral("P0.02 must be 50, 60, or 400."));
            QCOMPARE(f.prompter.prompts().first().icon, PromptIcon::Information);
        } else {
            // No rule: only the decimals of "60.0" are reported and rounded away.
            QCOMPARE(f.prompter.titles(), QStringList({"Invalid Resolution"}));
        }
        QCOMPARE(f.doc.text(2), QStringLiteral("60"));
        f.prompter.clear();
        f.commit(2, "400");
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    // Series 01 revision 106: choosing P2.00 index 0 disables P2.04 to P2.07, turns their captions
    // black and writes their defaults. Index 3 enables them again but keeps the defaults, so P2.04
    // stays 1.5.
    void customCurveFollowsP200() {
        Fixture f("01", "106");
        for (int slot = 204; slot <= 207; ++slot) {
            f.doc.field(slot).captionColour = CaptionColour::Red;
        }
        f.choose(200, 0);
        for (int slot = 204; slot <= 207; ++slot) {
            QVERIFY(!f.doc.field(slot).textEnabled);
            QCOMPARE(f.doc.field(slot).captionColour, CaptionColour::Black);
            QCOMPARE(f.doc.text(slot), f.doc.defaultValue[static_cast<size_t>(slot)].toString());
        }
        // The rule writes silently: the curve point's own last accepted value stays.
        QCOMPARE(f.doc.varLastChance[204].toString(), QStringLiteral("3"));
        f.choose(200, 3);
        for (int slot = 204; slot <= 207; ++slot) {
            QVERIFY(f.doc.field(slot).textEnabled);
        }
        QCOMPARE(f.doc.text(204), QStringLiteral("1.5"));
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    // Each row commits one curve or limit value under one series and revision; an empty message
    // means the entry is accepted as typed. With P2.06 = 1.5 and P0.02 = 60, P2.04 rejects 61 and
    // 1 but takes 60, which equals the upper bound. Under 01/104 there is no rule, so 61 is taken.
    // P2.05 is held between P2.07 = 18 and P0.00 = 460.
    void curvePointsStayInOrder_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        const QString low =
            QStringLiteral("Value must be greater than or equal to P2.06\rand less than or equal to P0.02.");
        QTest::newRow("P2.04 above P0.02") << "02"
                                           << "107" << 204 << "61" << low;
        QTest::newRow("P2.04 below P2.06") << "01"
                                           << "105" << 204 << "1" << low;
        QTest::newRow("P2.04 at both ends") << "03"
                                            << "104" << 204 << "60"
                                            << "";
        QTest::newRow("P2.04 without rules") << "01"
                                             << "104" << 204 << "61"
                                             << "";
        QTest::newRow("P2.05 above P0.00")
            << "03"
            << "102" << 205 << "461"
            << "Value must be greater than or equal to P2.07\rand less than or equal to P0.00.";
        QTest::newRow("P2.05 equal to P2.07") << "03"
                                              << "102" << 205 << "18"
                                              << "";
        QTest::newRow("P2.06 above P2.04") << "02"
                                           << "104" << 206 << "3.1"
                                           << "Value must be less than or equal to P2.04.";
        QTest::newRow("P2.07 above P2.05") << "01"
                                           << "107" << 207 << "24"
                                           << "Value must be less than or equal to P2.05.";
        QTest::newRow("P6.15 below P6.16") << "01"
                                           << "108" << 615 << "9"
                                           << "Value must be greater than or equal to P6.16.";
        QTest::newRow("P6.16 above P6.15") << "03"
                                           << "100" << 616 << "31"
                                           << "Value must be less than or equal to P6.15.";
        QTest::newRow("P6.16 equal to P6.15") << "03"
                                              << "100" << 616 << "30"
                                              << "";
    }
    // The spy is attached before the commit, so exactly one focus request must come from a
    // rejection. A rejection also restores the earlier text and shows one Invalid Value message.
    void curvePointsStayInOrder() {
        QFETCH(QString, series);
        QFETCH(QString, rev);
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Fixture f(series, rev);
        const QString before = f.doc.text(slot);
        QSignalSpy focus(&f.doc, &ConfigDocument::focusRequested);
        f.commit(slot, typed);
        if (message.isEmpty()) {
            QVERIFY(f.prompter.prompts().isEmpty());
            QCOMPARE(f.doc.text(slot), typed);
        } else {
            QCOMPARE(f.prompter.titles(), QStringList({"Invalid Value"}));
            QCOMPARE(f.prompter.prompts().first().text, message);
            QCOMPARE(f.prompter.prompts().first().icon, PromptIcon::Exclamation);
            QCOMPARE(f.doc.text(slot), before);
            QCOMPARE(focus.count(), 1);
        }
    }

    void feedbackNoticeOnlyForVq3_data() { addTypes(); }
    // P2.10 choices 1, 2 and 3 are made in turn. Under sets C and CPlus, two of the three give the
    // notice; no other set gives any. The last choice is kept whatever is shown.
    void feedbackNoticeOnlyForVq3() {
        QFETCH(QString, series);
        QFETCH(QString, rev);
        QFETCH(RuleSet, set);
        Fixture f(series, rev);
        f.choose(210, 1);
        f.choose(210, 2);
        f.choose(210, 3);
        const bool c = in(set, {RuleSet::C, RuleSet::CPlus});
        QCOMPARE(f.prompter.titles(),
                 c ? QStringList({"Additional Config Details", "Additional Config Details"}) : QStringList());
        QCOMPARE(f.doc.text(210), QStringLiteral("3"));
    }

    // Choices 15 and 16 of P3.02 count as speed selection and need P4.00 = 1; choices 13 and 17 do
    // not. With P3.01 at 2, only the P3.01 message is shown, though P4.00 is 0.
    void digitalInputThreeAndSpeedSelection_data() {
        QTest::addColumn<QString>("p301");
        QTest::addColumn<QString>("p400");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("message");
        QTest::newRow("P3.01 decides")
            << "2"
            << "0" << 15
            << "The functionality of Digital Input 3 is being determined by the setting in P3.01";
        QTest::newRow("speed needs P4.00 = 1")
            << "0"
            << "0" << 15 << "P4.00 must be set to 1 to enable speed selection.";
        QTest::newRow("P4.00 is 1") << "0"
                                    << "1" << 15 << "";
        QTest::newRow("not a speed choice") << "0"
                                            << "0" << 13 << "";
        QTest::newRow("upper end") << "0"
                                   << "0" << 16 << "P4.00 must be set to 1 to enable speed selection.";
        QTest::newRow("past the end") << "0"
                                      << "0" << 17 << "";
    }
    // In every row, the notice leaves the choice in place: the text equals the chosen index.
    void digitalInputThreeAndSpeedSelection() {
        QFETCH(QString, p301);
        QFETCH(QString, p400);
        QFETCH(int, choice);
        QFETCH(QString, message);
        Fixture f("02", "106");
        f.doc.setText(301, p301);
        f.doc.setText(400, p400);
        f.choose(302, choice);
        if (message.isEmpty()) {
            QVERIFY(f.prompter.prompts().isEmpty());
        } else {
            QCOMPARE(f.prompter.titles(), QStringList({"Parameter Dependency for P302"}));
            QCOMPARE(f.prompter.prompts().first().text, message);
            QCOMPARE(f.prompter.prompts().first().icon, PromptIcon::Information);
        }
        QCOMPARE(f.doc.text(302), QString::number(choice));
    }

    // P3.01 choice 2 disables P3.02's list, and choice 1 enables it again.
    void p301DisablesTheListOfP302() {
        Fixture f("01", "105");
        f.choose(301, 2);
        QVERIFY(!f.doc.field(302).listEnabled);
        f.choose(301, 1);
        QVERIFY(f.doc.field(302).listEnabled);
    }

    // Choosing index 14 on each input gives the notice where that series has a rule for that
    // input. VQ2's P3.07 has no such rule, and VQ1 revision 104 has no rule set.
    void otherInputsSpeedSelection_data() {
        QTest::addColumn<QString>("series");
        QTest::addColumn<QString>("rev");
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("notice");
        QTest::newRow("VQ1 P3.03") << "01"
                                   << "105" << 303 << true;
        QTest::newRow("VQ2 P3.05") << "02"
                                   << "103" << 305 << true;
        QTest::newRow("VQ2 P3.07 has no rule") << "02"
                                               << "103" << 307 << false;
        QTest::newRow("VQ3 P3.07") << "03"
                                   << "102" << 307 << true;
        QTest::newRow("VQ3 P3.10") << "03"
                                   << "104" << 310 << true;
        QTest::newRow("VQ1 1.04 has no rules") << "01"
                                               << "104" << 303 << false;
    }
    void otherInputsSpeedSelection() {
        QFETCH(QString, series);
        QFETCH(QString, rev);
        QFETCH(int, slot);
        QFETCH(bool, notice);
        Fixture f(series, rev);
        f.choose(slot, 14);
        QCOMPARE(f.prompter.titles(), notice ? QStringList({"Parameter Dependency"}) : QStringList());
    }

    void p400AndP413MustDifferOnlyInVq3Rev104_data() {
        QTest::addColumn<QString>("rev");
        QTest::addColumn<int>("slot");
        QTest::addColumn<bool>("warned");
        QTest::newRow("1.04, P4.13") << "104" << 413 << true;
        QTest::newRow("1.04, P4.00") << "104" << 400 << true;
        QTest::newRow("1.02, P4.13") << "102" << 413 << false;
    }
    // P4.00 = 2 and P4.13 = 1 are set first, so each choice makes the two equal: P4.00 is set to 1
    // or P4.13 is set to 2. Only revision 104 warns, and it sends focus to the changed slot's
    // list, which is the signal's second argument.
    void p400AndP413MustDifferOnlyInVq3Rev104() {
        QFETCH(QString, rev);
        QFETCH(int, slot);
        QFETCH(bool, warned);
        Fixture f("03", rev);
        f.doc.setText(400, "2");
        f.doc.setText(413, "1");
        QSignalSpy focus(&f.doc, &ConfigDocument::focusRequested);
        f.choose(slot, slot == 400 ? 1 : 2);
        QCOMPARE(f.prompter.prompts().size(), warned ? 1 : 0);
        if (warned) {
            const QString other = slot == 400 ? "P4.13" : "P4.00";
            const QString self = slot == 400 ? "P4.00" : "P4.13";
            QCOMPARE(f.prompter.prompts().first().text, "Value of " + self +
                                                            " must be different than value of " + other +
                                                            ". Please make another selection.");
            QCOMPARE(f.prompter.prompts().first().title, QStringLiteral("Invalid Value"));
            QCOMPARE(focus.count(), 1);
            QCOMPARE(focus.first().at(1).value<FocusTarget>(), FocusTarget::List);
        }
        // The choice is kept either way.
        QCOMPARE(f.doc.text(slot), slot == 400 ? QStringLiteral("1") : QStringLiteral("2"));
    }

    void stopKeyNoticeInVq3() {
        // A new fixture on each pass keeps prompts from the first pass out of the second.
        for (const auto& [p300, notice] : {std::pair{"0", true}, std::pair{"1", false}}) {
            Fixture f("03", "104");
            f.doc.setText(300, QString::fromLatin1(p300));
            f.choose(602, 1);
            QCOMPARE(f.prompter.titles(), notice ? QStringList({"Parameter Dependency"}) : QStringList());
            if (notice) {
                QCOMPARE(f.prompter.prompts().first().text,
                         QStringLiteral(
                             "This parameter will only work if the Source of Operation, (P3.00) \ris set to "
                             "something other than 00 (Operation determined by digital keypad"));
            }
        }
        Fixture vq2("02", "107");
        vq2.doc.setText(300, "0");
        vq2.choose(602, 1);
        QVERIFY(vq2.prompter.prompts().isEmpty());
    }

    // Under 02/107, choosing P7.00 = 1 while P4.00 is 2 warns but keeps the choice; series 01
    // revision 109 (set A) gives no prompt.
    void pidNeedsP400ZeroOrOne() {
        Fixture f("02", "107");
        f.doc.setText(400, "2");
        f.choose(700, 1);
        QCOMPARE(f.prompter.titles(), QStringList({"Parameter Dependency"}));
        QCOMPARE(f.prompter.prompts().first().icon, PromptIcon::Exclamation);
        QCOMPARE(f.prompter.prompts().first().text,
                 QStringLiteral("To enable PID operation, P4.00 must be set to option 00 or 01."));
        QCOMPARE(f.doc.text(700), QStringLiteral("1"));
        Fixture vq1("01", "109");
        vq1.doc.setText(400, "2");
        vq1.choose(700, 1);
        QVERIFY(vq1.prompter.prompts().isEmpty());
    }

    // P7.01 = 40 is rejected while P7.12 is 50 and goes back to 60; once P7.12 is also 40, the
    // same entry is accepted.
    void pidLimitsStayBelowP701() {
        Fixture f("02", "107");
        f.doc.setText(712, "50");
        f.commit(701, "40");
        QCOMPARE(f.prompter.titles(), QStringList({"Invalid Value"}));
        QCOMPARE(f.prompter.prompts().first().text, QStringLiteral("Value must be greater than P7.12."));
        QCOMPARE(f.doc.text(701), QStringLiteral("60"));
        f.prompter.clear();
        f.doc.setText(712, "40");
        f.commit(701, "40");
        QVERIFY(f.prompter.prompts().isEmpty());
        QCOMPARE(f.doc.text(701), QStringLiteral("40"));
    }

    // Each limit is checked against the current P7.01 in turn. P7.10 = 70 fails against 40, which
    // restores 60. P7.12 = 50 then passes against 60, and P7.16 = 65 fails again, so two messages
    // are shown and 60 stays.
    void theP701LoopGoesOnWithTheRestoredValue() {
        Fixture f("03", "102");
        f.doc.setText(710, "70"); // above both 40 and the restored 60
        f.doc.setText(712, "50"); // above 40 only
        f.doc.setText(716, "65"); // above both
        f.commit(701, "40");
        QCOMPARE(f.prompter.prompts().size(), 2);
        QCOMPARE(f.prompter.prompts()[0].text, QStringLiteral("Value must be greater than P7.10."));
        QCOMPARE(f.prompter.prompts()[1].text, QStringLiteral("Value must be greater than P7.16."));
        QCOMPARE(f.doc.text(701), QStringLiteral("60"));
    }

    // With P7.01 = 45, P7.12 may equal it but not exceed it; 50 is out of range and 45 stays.
    // Series 01 revision 105 (set A) has no such cap and takes 500.
    void pidLimitEntriesAreCappedByP701() {
        Fixture f("03", "104");
        f.commit(701, "45");
        f.commit(712, "45");
        QVERIFY(f.prompter.prompts().isEmpty());
        f.commit(712, "50");
        QCOMPARE(f.prompter.titles(), QStringList({"Value Out Of Range"}));
        QCOMPARE(f.doc.text(712), QStringLiteral("45"));
        Fixture vq1("01", "105");
        vq1.commit(712, "500");
        QVERIFY(vq1.prompter.prompts().isEmpty());
    }

    // With the flag cleared, P2.04 takes 61 under set B, above P0.02 = 60, and nothing is
    // reported.
    void withoutTheDependentFlagNoRuleRuns() {
        Fixture f("02", "107");
        f.doc.dependent[204] = false;
        f.commit(204, "61");
        QVERIFY(f.prompter.prompts().isEmpty());
        QCOMPARE(f.doc.text(204), QStringLiteral("61"));
    }
};

// No widgets are created here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
