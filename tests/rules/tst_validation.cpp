/*
 * Tests what happens when a parameter field is committed: the number helpers (numeric text,
 * leading number, decimals of a resolution, half-to-even rounding, shortest float text) and the
 * text and list commit handlers. Each test builds its own Fixture, so no slot state carries over
 * from one data row to the next. The Fixture wires an AppContext to a scripted prompter, a fixed
 * clock and a test folder. It then gives a few slots limits, a default, a resolution, a starting
 * text and a red caption. Commit cases then check the stored text, the prompt titles and icons,
 * the caption colour, the last accepted value and any focus requests.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "rules/EntryValidation.h"
#include "rules/Numbers.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

// Declaring CaptionColour as a metatype lets it be a QTest data column and be read back with
// QFETCH.
Q_DECLARE_METATYPE(velmont::CaptionColour)

namespace {

// Sets up a document whose slots start away from their defaults, so each case can see whether a
// commit recolours the caption or restores a value.
struct Fixture {
    Fixture() {
        // P0.01: 0.1 to 99.9 A in steps of 0.1, default 4.2; P0.03: 375 to 9999 RPM, step 1;
        // P9.39: read from the drive, two decimals; P0.00, P0.05: lists.
        define(1, 0.1, 99.9, 4.2, 0.1f, QStringLiteral("5"));
        // P0.03 starts at its default 1750 but still gets a red caption from define.
        define(3, 375, 9999, 1750, 1.0f, QStringLiteral("1750"));
        define(939, 0, 9.99, 1.07, 0.01f, QStringLiteral("1.07"));
        // P0.00 has the text "460" as its default rather than a number, because its list commit
        // stores the chosen line's text.
        define(0, 230, 460, QStringLiteral("460"), 1.0f, QStringLiteral("460"));
        // P0.05 starts at list code "01", which is the default 1.
        define(5, 0, 2, 1, 1.0f, QStringLiteral("01"));
        doc.field(0).listLines = QStringList{"230", "460"};
        doc.field(5).listLines = QStringList{"00: Ramp", "01: Coast", "02: DC brake"};
        // P3.05 and P3.06: digital input functions, whose last line is the value 99.
        const QStringList inputs{"00: No function", "01: External fault", "02: External reset",
                                 "99: Run enable"};
        define(305, 0, 99, 0, 1.0f, QStringLiteral("00"));
        define(306, 0, 99, 99, 1.0f, QStringLiteral("99"));
        doc.field(305).listLines = inputs;
        doc.field(306).listLines = inputs;
        doc.CurrentSeries = QStringLiteral("01");
        doc.CurrentRev = QStringLiteral("104"); // a revision without rules
    }
    // The slot number is the index into the document's parallel arrays. The starting text also
    // becomes varLastChance, the value a refused entry falls back to. For example, P0.01 goes back
    // to "5".
    void define(int slot, QVariant min, QVariant max, QVariant def, float resolution, const QString& text) {
        const auto i = static_cast<size_t>(slot);
        doc.min[i] = std::move(min);
        doc.max[i] = std::move(max);
        doc.defaultValue[i] = std::move(def);
        doc.resolution[i] = resolution;
        doc.setText(slot, text);
        doc.varLastChance[i] = text;
        // Every slot starts red, even P0.03, whose text equals its default, so a black result can
        // only come from the commit.
        doc.field(slot).captionColour = CaptionColour::Red;
    }
    // The user enters a text and leaves the field.
    void commit(int slot, const QString& typed) {
        // The handlers run in the order a user triggers them: entering the field, typing, then
        // leaving it.
        txtP_GotFocus(ctx, slot);
        doc.setText(slot, typed);
        txtP_LostFocus(ctx, slot);
    }

    TestFolder folder;
    ScriptedPrompter prompter;
    // The fixed instant is the timestamp that appears in the diagnostics line checked below.
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    // Members are built in declaration order, so ctx must stay below the folder, prompter, clock
    // and pacer it is given.
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    // This reference into ctx must be declared after ctx.
    ConfigDocument& doc = ctx.document;
};

// The prompt separates its lines with \r, as the other expected prompt texts do.
const QString kWrongType =
    QStringLiteral("Your entry needs to be numeric.\rThe value has been reset to the Parameter's "
                   "Default. Any dependent parameter will also be changed if necessary");

} // namespace

class TestValidation : public QObject {
    Q_OBJECT
private slots:
    void numericTexts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        // Accepted: a sign, a point with digits on only one side, surrounding blanks and an
        // exponent.
        for (const char* yes : {"5", "-5", "+5", "12.34", ".5", "5.", " 7 ", "1e3", "2.5E-1", "0"}) {
            QTest::newRow(yes) << QString::fromLatin1(yes) << true;
        }
        // Rejected: empty or blank text, a lone point or sign, a comma as decimal mark, an inner
        // blank, an exponent without a mantissa, an &H prefix and a trailing sign.
        for (const char* no :
             {"", " ", ".", "-", "abc", "12a", "1.2.3", "1,5", "1 000", "e5", "&H10", "5-"}) {
            // The prefix keeps the row names non-empty and distinct from the accepted rows, for
            // example for "" and " ".
            QTest::newRow(qPrintable(QStringLiteral("not '%1'").arg(QString::fromLatin1(no))))
                << QString::fromLatin1(no) << false;
        }
    }
    void numericTexts() {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(isNumericText(text), numeric);
    }

    // The value a rule reads is the leading number of the text: a different question.
    void leadingNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        // leadingNumber reads the number at the start and ignores the rest. "03: Preset speed 1"
        // gives 3, and text with no leading number gives 0.
        QTest::newRow("plain") << "60" << 60.0;
        QTest::newRow("decimals") << "60.0" << 60.0;
        QTest::newRow("list code") << "03" << 3.0;
        QTest::newRow("with unit") << "12.5 Hz" << 12.5;
        QTest::newRow("list line") << "03: Preset speed 1" << 3.0;
        QTest::newRow("negative") << "-4" << -4.0;
        QTest::newRow("no number") << "Hz" << 0.0;
        QTest::newRow("blank") << " " << 0.0;
        QTest::newRow("empty") << "" << 0.0;
    }
    void leadingNumbers() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(leadingNumber(text), value);
    }

    // decimalsOf counts the places after the point of a resolution. A step of 10 has none, so it
    // gives 0 like a step of 1.
    void decimalPlacesOfResolutions() {
        QCOMPARE(decimalsOf(1.0f), 0);
        QCOMPARE(decimalsOf(0.1f), 1);
        QCOMPARE(decimalsOf(0.01f), 2);
        QCOMPARE(decimalsOf(0.001f), 3);
        QCOMPARE(decimalsOf(10.0f), 0);
    }

    // Rounding works on the decimal text. "2.675" is an exact half with an odd digit 7, so it goes
    // up to 2.68, while "2.665" goes down to 2.66. Carries can add a digit: "99.96" to one place
    // gives 100.0, printed "100". A negative result of zero loses its sign: "-0.4" gives "0".
    void roundingHalvesToEven_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("rounded");
        QTest::newRow("12.34 to 1") << "12.34" << 1 << "12.3";
        QTest::newRow("7.5 up to even") << "7.5" << 0 << "8";
        QTest::newRow("6.5 down to even") << "6.5" << 0 << "6";
        QTest::newRow("2.5") << "2.5" << 0 << "2";
        QTest::newRow("5.50 shortest") << "5.50" << 2 << "5.5";
        QTest::newRow("2.675 exact half") << "2.675" << 2 << "2.68";
        QTest::newRow("2.665 exact half") << "2.665" << 2 << "2.66";
        QTest::newRow("above half") << "2.6651" << 2 << "2.67";
        QTest::newRow("carry") << "9.95" << 1 << "10";
        QTest::newRow("carry into new digit") << "99.96" << 1 << "100";
        QTest::newRow("negative half") << "-2.5" << 0 << "-2";
        QTest::newRow("negative to zero") << "-0.4" << 0 << "0";
        QTest::newRow("small") << "0.05" << 1 << "0";
        QTest::newRow("exponent") << "1.25e1" << 0 << "12";
        QTest::newRow("negative exponent") << "125e-2" << 1 << "1.2";
        QTest::newRow("blanks and sign") << " +0030 " << 0 << "30";
        QTest::newRow("point only after") << "5." << 0 << "5";
        QTest::newRow("nothing to round") << "4.2" << 3 << "4.2";
    }
    void roundingHalvesToEven() {
        QFETCH(QString, text);
        QFETCH(int, decimals);
        QFETCH(QString, rounded);
        QCOMPARE(roundHalfEven(text, decimals), rounded);
    }

    // The shortest text that reads back as the same float is used, so 0.1f prints as "0.1" and not
    // with float noise digits.
    void shortestTextOfSinglePrecision() {
        QCOMPARE(shortestText(0.1f), QStringLiteral("0.1"));
        QCOMPARE(shortestText(99.9f), QStringLiteral("99.9"));
        QCOMPARE(shortestText(1750.0f), QStringLiteral("1750"));
    }

    // P0.01 starts at "5", so a value refused by the limits returns to "5". A wrong type instead
    // resets the text to the default 4.2 but leaves the last accepted value at "5".
    void textCommits_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<CaptionColour>("colour");
        QTest::addColumn<QString>("lastChance");
        const QString range = QStringLiteral("Value Out Of Range");
        const QString decimals = QStringLiteral("Invalid Resolution");
        // P0.01 starts at 5 (red against its default 4.2).
        QTest::newRow("accepted") << 1 << "12.3"
                                  << "12.3" << QStringList{} << CaptionColour::Red << "12.3";
        QTest::newRow("the default turns black") << 1 << "4.2"
                                                 << "4.2" << QStringList{} << CaptionColour::Black << "4.2";
        QTest::newRow("equal to max") << 1 << "99.9"
                                      << "99.9" << QStringList{} << CaptionColour::Red << "99.9";
        QTest::newRow("equal to min") << 1 << "0.1"
                                      << "0.1" << QStringList{} << CaptionColour::Red << "0.1";
        // "12.34" has two places against a step of 0.1. It is rounded to 12.3 with a warning and
        // then accepted.
        QTest::newRow("too many decimals") << 1 << "12.34"
                                           << "12.3" << QStringList{decimals} << CaptionColour::Red << "12.3";
        // The typed places count, not the value, so "4.20" is warned about too. It rounds to 4.2,
        // the default, and turns black.
        QTest::newRow("trailing zero is a decimal")
            << 1 << "4.20"
            << "4.2" << QStringList{decimals} << CaptionColour::Black << "4.2";
        // 99.96 rounds up to 100, which is above the maximum 99.9, so both prompts appear and the
        // text goes back to "5".
        QTest::newRow("rounded, then too high")
            << 1 << "99.96"
            << "5" << QStringList{decimals, range} << CaptionColour::Red << "5";
        QTest::newRow("too high") << 1 << "100"
                                  << "5" << QStringList{range} << CaptionColour::Red << "5";
        QTest::newRow("too low") << 1 << "0"
                                 << "5" << QStringList{range} << CaptionColour::Red << "5";
        // With a step of 1, 1757.5 rounds up to the even 1758 and 1756.5 rounds down to the even
        // 1756.
        QTest::newRow("7.5 becomes 8") << 3 << "1757.5"
                                       << "1758" << QStringList{decimals} << CaptionColour::Red << "1758";
        QTest::newRow("6.5 becomes 6") << 3 << "1756.5"
                                       << "1756" << QStringList{decimals} << CaptionColour::Red << "1756";
        // "1.75e3" is flagged for decimals, and it becomes 1750, the default, so the caption turns
        // black.
        QTest::newRow("exponent") << 3 << "1.75e3"
                                  << "1750" << QStringList{decimals} << CaptionColour::Black << "1750";
        // Surrounding blanks are dropped without any prompt.
        QTest::newRow("blanks around") << 3 << " 2000 "
                                       << "2000" << QStringList{} << CaptionColour::Red << "2000";
        // The text is reset to the default 4.2, yet the caption stays red and the last accepted
        // value stays "5".
        QTest::newRow("not a number") << 1 << "abc"
                                      << "4.2" << QStringList{"Wrong Data Type"} << CaptionColour::Red << "5";
        QTest::newRow("empty") << 1 << ""
                               << "4.2" << QStringList{"Wrong Data Type"} << CaptionColour::Red << "5";
    }
    void textCommits() {
        QFETCH(int, slot);
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(QStringList, titles);
        QFETCH(CaptionColour, colour);
        QFETCH(QString, lastChance);
        Fixture f;
        // The spy counts requests to put focus back on the field.
        QSignalSpy focus(&f.doc, &ConfigDocument::focusRequested);
        f.commit(slot, typed);
        QCOMPARE(f.doc.text(slot), text);
        QCOMPARE(f.prompter.titles(), titles);
        QCOMPARE(f.doc.field(slot).captionColour, colour);
        QCOMPARE(f.doc.varLastChance[static_cast<size_t>(slot)].toString(), lastChance);
        // A refused entry keeps the user in the field.
        const bool refused = titles.contains(QStringLiteral("Value Out Of Range")) ||
                             titles.contains(QStringLiteral("Wrong Data Type"));
        // A decimals warning alone does not request focus, because the rounded value is still
        // accepted.
        QCOMPARE(focus.count(), refused ? 1 : 0);
    }

    void messagesHaveTheirTextsAndIcons() {
        Fixture f;
        // 12.345 is rounded and accepted, so varLastChance becomes 12.3. The next three entries
        // are refused (too high, too low, not numeric) and leave it there.
        f.commit(1, QStringLiteral("12.345"));
        f.commit(1, QStringLiteral("120"));
        f.commit(1, QStringLiteral("-1"));
        f.commit(1, QStringLiteral("x"));
        const QList<Prompt>& p = f.prompter.prompts();
        QCOMPARE(p.size(), 4);
        // One decimals message per point that has too many places after it: here one.
        QCOMPARE(p[0].text,
                 QStringLiteral(
                     "The value you entered contains too many decimals.\rThe value will be rounded to 1 "
                     "decimal place(s)."));
        // Decimals and range prompts use the Critical icon, while the wrong-type prompt uses
        // Exclamation.
        QCOMPARE(p[0].icon, PromptIcon::Critical);
        QCOMPARE(p[1].text,
                 QStringLiteral("The value entered for P0.01 is too high!\rThe parameter will be set to the "
                                "previous value."));
        QCOMPARE(p[1].icon, PromptIcon::Critical);
        QCOMPARE(p[2].text,
                 QStringLiteral("The value entered for P0.01 is too low!\rThe parameter will be set to the "
                                "previous value."));
        QCOMPARE(p[3].title, QStringLiteral("Wrong Data Type"));
        QCOMPARE(p[3].text, kWrongType);
        QCOMPARE(p[3].icon, PromptIcon::Exclamation);
        QCOMPARE(f.doc.varLastChance[1].toString(), QStringLiteral("12.3"));
    }

    // The colour is judged from the text left after the commit. Here the refused 500 is replaced
    // by the default 4.2, which stays black.
    void theRestoredValueDecidesTheColour() {
        Fixture f;
        f.commit(1, QStringLiteral("4.2"));
        QCOMPARE(f.doc.field(1).captionColour, CaptionColour::Black);
        f.commit(1, QStringLiteral("500"));
        QCOMPARE(f.doc.text(1), QStringLiteral("4.2"));
        QCOMPARE(f.doc.field(1).captionColour, CaptionColour::Black);
    }

    // P9.39 ends black after a commit even when the value differs from its default or the caption
    // was grey.
    void firmwareVersionNeverTurnsRed() {
        Fixture f;
        f.doc.field(939).captionColour = CaptionColour::Black;
        f.commit(939, QStringLiteral("2.05"));
        QCOMPARE(f.doc.text(939), QStringLiteral("2.05"));
        QCOMPARE(f.doc.field(939).captionColour, CaptionColour::Black);
        QCOMPARE(f.doc.varLastChance[939].toString(), QStringLiteral("2.05"));
        f.doc.field(939).captionColour = CaptionColour::Grey;
        f.commit(939, QStringLiteral("1.07"));
        QCOMPARE(f.doc.field(939).captionColour, CaptionColour::Black);
    }

    // Accepted commits add no line while diagnostics are off. When they are on, each accepted
    // commit adds one line stamped with the clock's time.
    void acceptedEntriesAreTracedWhileDiagnosticsAreOn() {
        Fixture f;
        f.commit(1, QStringLiteral("6"));
        QVERIFY(f.ctx.diags.lines().isEmpty());
        f.ctx.diags.enabled = true;
        f.commit(3, QStringLiteral("1800"));
        QCOMPARE(f.ctx.diags.lines(),
                 QStringList({"2026-01-02 03:04:05 - Changed value for varLastChance to 1800 for param 3"}));
    }

    // P0.00 stores the chosen line's text, and the other lists store the position. The exception
    // is that the last line of P3.05 and P3.06 stores 99, the value in its text, instead of
    // position 3.
    void listCommits_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<CaptionColour>("colour");
        QTest::newRow("P0.00 takes the text") << 0 << 0 << "230" << CaptionColour::Red;
        QTest::newRow("P0.00 default") << 0 << 1 << "460" << CaptionColour::Black;
        QTest::newRow("other lists take the position") << 5 << 2 << "2" << CaptionColour::Red;
        QTest::newRow("default position") << 5 << 1 << "1" << CaptionColour::Black;
        QTest::newRow("P3.05's last line is 99") << 305 << 3 << "99" << CaptionColour::Red;
        QTest::newRow("P3.05's other lines take the position") << 305 << 2 << "2" << CaptionColour::Red;
        QTest::newRow("P3.06 back at its default 99") << 306 << 3 << "99" << CaptionColour::Black;
        QTest::newRow("P3.06 away from 99") << 306 << 0 << "0" << CaptionColour::Red;
    }
    void listCommits() {
        QFETCH(int, slot);
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(CaptionColour, colour);
        Fixture f;
        SlotField& field = f.doc.field(slot);
        field.listIndex = index;
        // The selected line's text is set together with the index, as a combo box selection would
        // leave them.
        field.listText = field.listLines[index];
        // Saved so the test can prove a list commit leaves the last accepted value untouched.
        const QVariant before = f.doc.varLastChance[static_cast<size_t>(slot)];
        cmbP_LostFocus(f.ctx, slot);
        QCOMPARE(f.doc.text(slot), text);
        QCOMPARE(field.captionColour, colour);
        // No limit check, no rounding and no last accepted value on a list commit.
        QVERIFY(f.prompter.prompts().isEmpty());
        QCOMPARE(f.doc.varLastChance[static_cast<size_t>(slot)], before);
    }

    void aCommitMarksTheConfigurationChanged() {
        Fixture f;
        // Cleared first so the check proves that this commit set the flag.
        f.doc.ConfigChanged = false;
        f.commit(1, QStringLiteral("6"));
        QVERIFY(f.doc.ConfigChanged);
    }
};

// QTEST_GUILESS_MAIN runs with only a core application, because no widget is created.
QTEST_GUILESS_MAIN(TestValidation)
#include "tst_validation.moc"
