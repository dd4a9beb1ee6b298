/*
 * Tests the status list window against its StatusList. Each test builds a Fixture whose AppContext
 * shares a scripted prompter, a fixed clock and a zero pacer. The test then changes the list or
 * presses the window's toolbar, and checks what the window shows, writes to disk or asks. Toolbar
 * buttons are pressed by index through tbrList_ButtonClick: 1 opens, 2 saves and 5 clears. A file
 * choice or prompt answer is queued on the prompter before the click that uses it.
 */
#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Clock.h"
#include "app/Pacer.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"
#include "tools/LedBar.h"
#include "tools/StatusListWindow.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QProcess>
#include <QTest>

using namespace velmont;
using velmont::test::ScriptedPrompter;
using velmont::test::TestFolder;

namespace {

// Members are built in declaration order, so ctx is built after the folder, prompter, clock and
// pacer it takes, and the window after ctx; list is only a reference into ctx.
struct Fixture {
    TestFolder folder;
    ScriptedPrompter prompter;
    // This fixed time is the 2026-01-02 03:04:05 expected in the saved header and in the printout.
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    StatusList& list = ctx.statusList;
    StatusListWindow window{ctx, ctx.statusList};
};

// Every icon is drawn at the same 20x20 size and in ARGB32, so two images can be compared pixel
// for pixel and qAlpha reads each pixel's alpha.
QImage rendered(const QIcon& icon) {
    return icon.pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Gathers the item texts in row order, so the widget's contents compare directly with a
// QStringList.
QStringList shown(const QListWidget* widget) {
    QStringList lines;
    for (int i = 0; i < widget->count(); ++i) {
        lines << widget->item(i)->text();
    }
    return lines;
}

} // namespace

class TestStatusList : public QObject {
    Q_OBJECT
private slots:
    void theWindowFollowsTheList() {
        Fixture f;
        f.list.append("Open File operation started.");
        f.list.setBarVisible(true);
        // Progress 1500 goes in, but the bar is expected to read 999, so the bar's value is capped
        // there.
        f.list.setProgress(1500);
        f.list.setStatusText("Loading Configuration From File");
        f.list.setCaption("  Status List - Opening Configuration File");
        QCOMPARE(shown(f.window.lstLog()), QStringList({"Open File operation started."}));
        QCOMPARE(f.window.ledBar()->value(), 999);
        QVERIFY(!f.window.ledBar()->isHidden());
        QCOMPARE(f.window.lblStatus()->text(), QStringLiteral("Loading Configuration From File"));
        QCOMPARE(f.window.windowTitle(), QStringLiteral("  Status List - Opening Configuration File"));
        // Three sections, split at a third and two thirds; the middle one white, the last blue.
        QCOMPARE(f.window.ledBar()->sectionColour(400), QColor(Qt::white));
        QVERIFY(f.window.ledBar()->sectionColour(700).blue() > 200);
        QVERIFY(f.window.ledBar()->sectionColour(100) != f.window.ledBar()->sectionColour(400));
    }

    void savedListsOpenAgainWithTheirHeader() {
        Fixture f;
        f.list.append("first line");
        f.list.append("second line");
        const QString file = f.folder.path("log.vql");
        f.prompter.chooseFile(file);
        // Saving writes the header with the clock's time first, then each line, every line ended
        // by CRLF; afterwards the caption shows the file's path.
        f.window.tbrList_ButtonClick(2);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(),
                 QByteArray("List File Saved 2026-01-02 03:04:05\r\nfirst line\r\nsecond line\r\n"));
        QCOMPARE(f.window.windowTitle(), "  Status List - " + file);
        // Opening must drop this line: the list is replaced by the file's lines, header included,
        // not appended to.
        f.list.append("replaced by the open");
        f.prompter.chooseFile(file);
        f.window.tbrList_ButtonClick(1);
        QCOMPARE(f.list.lines(),
                 QStringList({"List File Saved 2026-01-02 03:04:05", "first line", "second line"}));
        QCOMPARE(shown(f.window.lstLog()), f.list.lines());
    }

    void anEmptyListSavesOnlyTheHeader() {
        Fixture f;
        const QString file = f.folder.path("empty.vql");
        f.prompter.chooseFile(file);
        f.window.tbrList_ButtonClick(2);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("List File Saved 2026-01-02 03:04:05\r\n"));
    }

    void cancelledDialogsChangeNothing() {
        Fixture f;
        f.list.append("kept");
        // No file is queued, so both dialogs come back as cancelled; neither the list nor the
        // folder's log may change.
        f.window.tbrList_ButtonClick(1);
        f.window.tbrList_ButtonClick(2);
        QCOMPARE(f.list.lines(), QStringList({"kept"}));
        QVERIFY(f.folder.logLines().isEmpty());
    }

    void clearAsksFirst() {
        Fixture f;
        f.list.append("line");
        // The first clear gets No and keeps the line; the second has no queued answer and the list
        // is cleared.
        f.prompter.answer(PromptAnswer::No);
        f.window.tbrList_ButtonClick(5);
        QCOMPARE(f.list.lines().size(), 1);
        f.window.tbrList_ButtonClick(5);
        QVERIFY(f.list.lines().isEmpty());
        const Prompt& p = f.prompter.prompts().first();
        QCOMPARE(p.title, QStringLiteral("Confirmation Needed"));
        QCOMPARE(p.text, QStringLiteral("Are you sure you want to clear the list?"));
        QCOMPARE(p.buttons, PromptButtons::YesNo);
    }

    void closingAsksOnlyWhenTheListHasLines() {
        Fixture f;
        // An empty list closes at once, with no prompt at all.
        QVERIFY(f.window.confirmClose());
        QVERIFY(f.prompter.prompts().isEmpty());
        f.list.append("line");
        // Cancel refuses the close and keeps the line; the next confirmClose, with no queued
        // answer, accepts and clears the list.
        f.prompter.answer(PromptAnswer::Cancel);
        QVERIFY(!f.window.confirmClose());
        QCOMPARE(f.list.lines().size(), 1);
        const Prompt& p = f.prompter.prompts().first();
        QCOMPARE(p.title, QStringLiteral("Are you sure?"));
        QCOMPARE(p.text,
                 QStringLiteral(
                     "This will clear the list.\rYou may save the list by choosing cancel and selecting "
                     "'save' on the toolbar.\rOr choose OK to continue."));
        QCOMPARE(p.buttons, PromptButtons::OkCancel);
        QVERIFY(f.window.confirmClose());
        QVERIFY(f.list.lines().isEmpty());
    }

    // Every toolbar button has a picture of its own: none is blank, none stands in for another,
    // and none is the badge the artwork shows for a picture it does not have.
    void everyToolbarButtonHasItsOwnPicture() {
        Fixture f;
        // Two references that every button must differ from; each checked button's image is then
        // appended, so later buttons must also differ from earlier ones.
        QList<std::pair<QString, QImage>> pictures{
            {"the editor's list picture", rendered(artwork::toolbarIcon(QStringLiteral("Detail")))},
            {"the fallback badge", rendered(artwork::toolbarIcon(QStringLiteral("no such picture")))}};
        for (const char* key : {"Open", "Save", "Print", "Clear"}) {
            const auto* action = f.window.findChild<QAction*>(QStringLiteral("tbrList_") + key);
            QVERIFY2(action != nullptr, key);
            QVERIFY2(!action->icon().isNull(), key);
            const QImage image = rendered(action->icon());
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    opaque += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
                }
            }
            // More than 20 of the 400 pixels must have alpha above 128 for the picture to count as
            // not blank.
            QVERIFY2(opaque > 20, key);
            for (const auto& [name, other] : pictures) {
                QVERIFY2(image != other, qPrintable(QStringLiteral("%1 looks like %2").arg(key, name)));
            }
            pictures.append({QString::fromLatin1(key), image});
        }
    }

    void printingWritesThePathDateAndEveryLine() {
        Fixture f;
        f.ctx.document.ConfigPath = "/home/tech/pump.vqc";
        f.list.append("File Save operation started.");
        f.list.append("P0.01 - Value too low.");
        const QString pdf = f.folder.path("list.pdf");
        // The list is printed to a PDF and read back with pdftotext; -layout keeps the line order
        // and "-" sends the text to standard output.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        f.window.printList(printer);
        QProcess text;
        text.start("pdftotext", {"-layout", pdf, "-"});
        QVERIFY(text.waitForFinished(10000));
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY2(printed.contains("/home/tech/pump.vqc, 2026-01-02 03:04:05"), qPrintable(printed));
        QVERIFY(printed.contains("File Save operation started."));
        QVERIFY(printed.contains("P0.01 - Value too low."));
        // The path-and-date heading must come before the first list line.
        QVERIFY(printed.indexOf("pump.vqc") < printed.indexOf("File Save"));
    }
};

// QTEST_MAIN creates the application and runs each private slot; the moc include is needed because
// the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestStatusList)
#include "tst_statuslist.moc"
