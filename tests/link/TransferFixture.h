#pragma once

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/ErrorReporter.h"
#include "app/Pacer.h"
#include "document/ConfigDocument.h"
#include "link/DriveLink.h"
#include "link/ModbusControl.h"
#include "support/ScriptedPrompter.h"
#include "support/TestFolder.h"

#include <QFile>
#include <memory>

namespace velmont::test {

// The main window as the transfers see it: whether the user could use it again, whether the
// poll and document timers run, and how many busy pointers are up.
class RecordingShell final : public ShellControl {
public:
    bool enabled = true;
    bool pollTimer = true;
    bool documentTimer = true;
    int busyPointers = 0;
    int editorShown = 0;
    // The configuration's name and state whenever the frame's caption was shown.
    QStringList captions;
    const ConfigDocument* document = nullptr;

    void enableMainWindow() override { enabled = true; }
    void disableMainWindow() override { enabled = false; }
    void resetPointer() override { busyPointers = 0; }
    void setBusyPointer() override { ++busyPointers; }
    void startPollTimer() override { pollTimer = true; }
    void stopPollTimer() override { pollTimer = false; }
    void startDocumentTimer() override { documentTimer = true; }
    void stopDocumentTimer() override { documentTimer = false; }
    void showEditor() override { ++editorShown; }
    void showDocumentCaption() override {
        if (document != nullptr) {
            captions << document->ConfigFileName +
                            (document->ConfigChanged ? QStringLiteral(" *") : QString());
        }
    }

    // After every end of a transfer the frame is usable and polling again.
    bool atRest() const { return enabled && pollTimer && documentTimer && busyPointers == 0; }
};

// A program context with the shipped catalogue, scripted prompts, a fixed clock, pauses that take
// no time, the recording shell and a drive link on the given Modbus control.
struct TransferContext {
    explicit TransferContext(std::unique_ptr<link::ModbusControl> control) : mod1(std::move(control)) {
        QFile::copy(QStringLiteral(VELMONT_SHIPPED_CATALOGUE), folder.cataloguePath());
        ctx.errors.setShell(&shell);
        // The control owns the link, as the main window's control does.
        ctx.link = new DriveLink(ctx, *mod1);
    }
    ~TransferContext() {
        ctx.errors.setShell(nullptr);
        ctx.link = nullptr;
    }
    TransferContext(const TransferContext&) = delete;
    TransferContext& operator=(const TransferContext&) = delete;

    TestFolder folder;
    ScriptedPrompter prompter;
    FixedClock clock{QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
    Pacer pacer{0.0};
    AppContext ctx{folder.environment(), prompter, clock, pacer};
    RecordingShell shell;
    std::unique_ptr<link::ModbusControl> mod1;
    ConfigDocument& doc = ctx.document;

    static QString stamp() { return QStringLiteral("2026-01-02 03:04:05"); }
    // Lines of the status list that start with the given text.
    QStringList listLines(const QString& start) const {
        QStringList found;
        for (const QString& line : ctx.statusList.lines()) {
            if (line.startsWith(start)) {
                found.append(line);
            }
        }
        return found;
    }
};

} // namespace velmont::test
