// The hold of a long operation on the frame: whatever ends the operation, what was held is
// given back, once, and what was given back early is not given twice.
#include "app/BusyScope.h"
#include "app/ErrorReporter.h"
#include "app/Failure.h"

#include <QTest>
#include <functional>

using namespace velmont;

namespace {

// Records every call by name, in order, and mirrors its effect on the frame, so the tests can
// check both the final state and how many times, and in what order, each call happened.
class Shell final : public ShellControl {
public:
    QStringList calls;
    bool frameEnabled = true;
    bool pollRunning = true;
    bool documentRunning = true;
    // Each busy pointer adds one, and resetPointer clears the count in a single call, whatever it
    // was.
    int pointers = 0;

    void enableMainWindow() override {
        calls << "enable";
        frameEnabled = true;
    }
    void disableMainWindow() override {
        calls << "disable";
        frameEnabled = false;
    }
    void resetPointer() override {
        calls << "pointer";
        pointers = 0;
    }
    void setBusyPointer() override {
        calls << "busy";
        ++pointers;
    }
    void startPollTimer() override {
        calls << "poll";
        pollRunning = true;
    }
    void stopPollTimer() override {
        calls << "no poll";
        pollRunning = false;
    }
    void startDocumentTimer() override {
        calls << "document";
        documentRunning = true;
    }
    void stopDocumentTimer() override {
        calls << "no document";
        documentRunning = false;
    }
    // At rest means the frame is enabled, both timers run and no busy pointer is set.
    bool atRest() const { return frameEnabled && pollRunning && documentRunning && pointers == 0; }
};

} // namespace

// The declaration lets QTest keep a std::function in a data column.
Q_DECLARE_METATYPE(std::function<void(BusyScope&)>)

class TstBusyScope : public QObject {
    Q_OBJECT
private slots:
    void everyWayOutGivesEverythingBack_data() {
        QTest::addColumn<std::function<void(BusyScope&)>>("operation");
        QTest::newRow("runs to its end") << std::function<void(BusyScope&)>([](BusyScope&) {});
        QTest::newRow("returns early") << std::function<void(BusyScope&)>([](BusyScope& busy) {
            // The row fails if the scope holds nothing while the operation is still running.
            if (busy.held() != 0) {
                return;
            }
            QFAIL("the scope holds nothing");
        });
        QTest::newRow("fails") << std::function<void(BusyScope&)>(
            [](BusyScope&) { throw Failure(err::InvalidProperty, QStringLiteral("the drive refused")); });
        // A lost link gives the frame back for its message, then the operation ends.
        QTest::newRow("loses the link") << std::function<void(BusyScope&)>([](BusyScope& busy) {
            // Gives everything back early. The checks below then prove the scope's destructor does
            // not give any of it back a second time.
            busy.restore();
            throw Failure(err::ObjectNotSet, QStringLiteral("the port is closed"));
        });
    }

    void everyWayOutGivesEverythingBack() {
        QFETCH(std::function<void(BusyScope&)>, operation);
        Shell shell;
        bool heldInside = false;
        try {
            BusyScope busy(&shell, BusyScope::Everything);
            // Read inside the scope: Everything disables the frame, stops both timers and sets
            // exactly one busy pointer.
            heldInside =
                !shell.frameEnabled && !shell.pollRunning && !shell.documentRunning && shell.pointers == 1;
            operation(busy);
        } catch (const Failure&) {
            // reported elsewhere; here only what was held matters
        }
        QVERIFY(heldInside);
        QVERIFY(shell.atRest());
        // Every row must have started polling and enabled the frame exactly once, however the
        // operation ended.
        QCOMPARE(shell.calls.count(QStringLiteral("poll")), 1);
        QCOMPARE(shell.calls.count(QStringLiteral("enable")), 1);
    }

    // Polling resumes for a last question while the frame stays locked until it is answered.
    void partOfTheHoldCanBeGivenBackEarly() {
        Shell shell;
        {
            BusyScope busy(&shell, BusyScope::Frame | BusyScope::PollTimer);
            // A hold can grow after construction: the document timer joins the frame and the poll
            // timer.
            busy.take(BusyScope::DocumentTimer);
            // Gives back two of the three parts early, which leaves only the frame held; the
            // destructor then enables just the frame, the last entry of the expected calls.
            busy.restore(BusyScope::PollTimer | BusyScope::DocumentTimer);
            QVERIFY(shell.pollRunning && shell.documentRunning);
            QVERIFY(!shell.frameEnabled);
            QCOMPARE(busy.held(), unsigned{BusyScope::Frame});
        }
        QCOMPARE(shell.calls,
                 (QStringList{"disable", "no poll", "no document", "poll", "document", "enable"}));
    }

    void withoutAFrameNothingHappens() {
        // Without a shell no call can be made, yet the scope still keeps track of what it holds.
        BusyScope busy(nullptr, BusyScope::Everything);
        busy.restore(BusyScope::PollTimer);
        // Everything minus the poll timer stays held after the partial restore.
        QCOMPARE(busy.held(), unsigned{BusyScope::Everything & ~BusyScope::PollTimer});
    }
};

QTEST_GUILESS_MAIN(TstBusyScope)
#include "tst_busyscope.moc"
