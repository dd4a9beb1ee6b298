/*
 * Exercises the error logging reached through AppContext's errors member. ErrorLog appends one
 * timestamped, CRLF-terminated line per call to the folder's log file. ErrHandler logs with the
 * kind Program, can also inform the user, and restores the main window through the installed
 * ShellControl. DiagTrace writes to the diagnostics list only while it is enabled. Each test
 * builds a fresh Fixture: its FixedClock makes timestamps predictable, and its ScriptedPrompter
 * records every prompt instead of showing it.
 */
#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// Records each ShellControl call as a short tag, in call order, so a test can compare the whole
// sequence ErrHandler makes.
struct RecordingShell final : ShellControl {
    void enableMainWindow() override { calls << QStringLiteral("enable"); }
    void resetPointer() override { calls << QStringLiteral("pointer"); }
    void startPollTimer() override { calls << QStringLiteral("timer"); }
    void stopPollTimer() override { calls << QStringLiteral("stop"); }
    QStringList calls;
};

// Member order matters: ctx is declared last because it is built from the folder's environment,
// the prompter, the clock and the pacer above it, and members initialise in declaration order.
struct Fixture {
    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
};

} // namespace

class TestErrorLog : public QObject {
    Q_OBJECT
private slots:
    // Each row gives ErrorLog's four arguments and the exact bytes expected: timestamp, " - ",
    // then text, kind, number and detail joined by ", " and ended with CRLF. The event row's
    // one-space detail gives two spaces before the CRLF. The kind "status code " keeps its
    // trailing space, and the last row checks that the most negative int is printed in full.
    void lineFormat_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("event") << "Deleted unauthorized files from Config folder"
                               << "Event" << 6 << " "
                               << QByteArray(
                                      "2026-03-04 05:06:07 - Deleted unauthorized files from Config folder, "
                                      "Event, 6,  \r\n");
        QTest::newRow("large negative number")
            << "basMain, ConnectDB()"
            << "Program" << -2147467259 << "Could not find file."
            << QByteArray("2026-03-04 05:06:07 - basMain, ConnectDB(), Program, -2147467259, Could not find "
                          "file.\r\n");
        QTest::newRow("smallest number")
            << "x"
            << "status code " << int(-2147483647 - 1) << ""
            << QByteArray("2026-03-04 05:06:07 - x, status code , -2147483648, \r\n");
    }
    void lineFormat() {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        QFETCH(int, number);
        QFETCH(QString, detail);
        QFETCH(QByteArray, line);
        Fixture f;
        // A successful write must not prompt the user; prompts appear when the log cannot be
        // written, as the missing-folder test shows.
        f.ctx.errors.ErrorLog(text, kind, number, detail);
        QCOMPARE(f.folder.logBytes(), line);
        QVERIFY(f.prompter.prompts().isEmpty());
    }

    // Seeds the log with a line first, so the test shows that ErrHandler appends rather than
    // truncates and that its own lines keep call order.
    void linesAreAppendedInCallOrderAndNeverTruncated() {
        Fixture f;
        QFile existing(f.folder.errorLogPath());
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("earlier line\r\n");
        existing.close();
        // ErrHandler's third argument becomes the line's text and the second its detail, logged
        // here with the kind Program.
        f.ctx.errors.ErrHandler(3021, QStringLiteral("first"), QStringLiteral("basMain, Custinfo()"));
        // Advancing the clock one second between calls makes the two new lines distinguishable by
        // their timestamps.
        f.clock.set(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 8)));
        f.ctx.errors.ErrHandler(91, QStringLiteral("second"), QStringLiteral("basMain, Main()"));
        QCOMPARE(
            f.folder.logLines(),
            QStringList({QStringLiteral("earlier line"),
                         QStringLiteral("2026-03-04 05:06:07 - basMain, Custinfo(), Program, 3021, first"),
                         QStringLiteral("2026-03-04 05:06:08 - basMain, Main(), Program, 91, second")}));
    }

    // Removing the Data folder makes every log write fail; both ErrHandler and a direct ErrorLog
    // call must then show an Error Generated prompt and return.
    void missingLogFolderShowsTheMessageForEveryFailureAndGoesOn() {
        Fixture f;
        QVERIFY(QDir(f.folder.path(QStringLiteral("Data"))).removeRecursively());
        f.ctx.errors.ErrHandler(5, QStringLiteral("one"), QStringLiteral("frmMain, mnuExit_Click"));
        f.ctx.errors.ErrorLog(QStringLiteral("ModOCX Error"), QStringLiteral("Communication"), -1, QString());
        QCOMPARE(f.prompter.prompts().size(), 2);
        for (const Prompt& p : f.prompter.prompts()) {
            QCOMPARE(p.title, QStringLiteral("Error Generated"));
            QCOMPARE(p.icon, PromptIcon::Critical);
            QCOMPARE(p.buttons, PromptButtons::Ok);
            // Prompt text uses bare carriage returns as line breaks, so splitting on CR yields the
            // message's four lines.
            const QStringList lines = p.text.split(QLatin1Char('\r'));
            QCOMPARE(lines.size(), 4);
            QCOMPARE(lines[0], QStringLiteral("An error has occurred in sub ErrorLog()"));
            QCOMPARE(lines[1], QStringLiteral("Error Number: 76"));
            // Only the prefix is fixed; the description that follows is not compared.
            QVERIFY(lines[2].startsWith(QStringLiteral("Error Description: ")));
            QCOMPARE(lines[3], QStringLiteral("Please contact your software vendor."));
        }
        // No log file is created, since its folder no longer exists.
        QVERIFY(!QFile::exists(f.folder.errorLogPath()));
    }

    // ErrHandler's fourth argument defaults to not telling the user. With true it shows an
    // Information prompt titled Generating Error and still logs, so the two calls leave two log
    // lines.
    void errHandlerTellsTheUserOnlyWhenAsked() {
        Fixture f;
        f.ctx.errors.ErrHandler(13, QStringLiteral("Type mismatch"),
                                QStringLiteral("frmMain, mnuAbout_Click"));
        QVERIFY(f.prompter.prompts().isEmpty());
        f.ctx.errors.ErrHandler(13, QStringLiteral("Type mismatch"),
                                QStringLiteral("frmMain, mnuAbout_Click"), true);
        QCOMPARE(f.prompter.prompts().size(), 1);
        const Prompt& p = f.prompter.prompts().first();
        QCOMPARE(p.title, QStringLiteral("Generating Error"));
        QCOMPARE(p.icon, PromptIcon::Information);
        QCOMPARE(p.text, QStringLiteral("An error has occurred and is being logged.\rError Number: 13\r"
                                        "Description: Type mismatch\rLocation: frmMain, mnuAbout_Click"));
        QCOMPARE(f.folder.logLines().size(), 2);
    }

    void errHandlerRestoresTheMainWindowEvenWhenTheLogFails() {
        Fixture f;
        RecordingShell shell;
        f.ctx.errors.setShell(&shell);
        f.ctx.errors.ErrHandler(1, QStringLiteral("x"), QStringLiteral("y"));
        // The restore order is enable the window, reset the pointer, then start the poll timer.
        QCOMPARE(shell.calls,
                 QStringList({QStringLiteral("enable"), QStringLiteral("pointer"), QStringLiteral("timer")}));
        shell.calls.clear();
        // The same sequence must follow when the log write fails, so a failed log never leaves the
        // window disabled.
        QVERIFY(QDir(f.folder.path(QStringLiteral("Data"))).removeRecursively());
        f.ctx.errors.ErrHandler(1, QStringLiteral("x"), QStringLiteral("y"));
        QCOMPARE(shell.calls,
                 QStringList({QStringLiteral("enable"), QStringLiteral("pointer"), QStringLiteral("timer")}));
    }

    // diags.enabled starts false, and a DiagTrace made while it is false is dropped rather than
    // kept for later.
    void diagTraceRecordsOnlyWhileEnabled() {
        Fixture f;
        f.ctx.errors.DiagTrace(QStringLiteral("before"));
        QVERIFY(f.ctx.diags.lines().isEmpty());
        f.ctx.diags.enabled = true;
        f.ctx.errors.DiagTrace(QStringLiteral("P0.01 accepted"));
        QCOMPARE(f.ctx.diags.lines(), QStringList({QStringLiteral("2026-03-04 05:06:07 - P0.01 accepted")}));
    }
};

// Runs under a core application, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestErrorLog)
#include "tst_errorlog.moc"
