/*
 * Builds the quick-start checklist, a small fixed-size window of seven rows, and drives the
 * detailed editor through one parameter group per row. Each row has a status square, a clickable
 * caption and a Go button. Loading holds the frame's conflicting commands. Unloading releases
 * them, hides the editor's quick-start marks and resets the document's ConfigMode. A step runs
 * from startStep, which disables this window and narrows the editor to one group tab, until the
 * editor's wizardStepDone signal reaches stepDone, which marks the row and brings the checklist
 * back. openStep_ is the shared lock: while it is not -1, no other step starts and the window
 * cannot be closed.
 */
#include "schematic/wizard/WizardWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/Pacer.h"
#include "app/Prompter.h"
#include "document/ConfigDocument.h"
#include "document/TabConfigWindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmont {

namespace {

// Serves both as the object name wizardWindow searches for and as the frame command name
// installWizard registers, so the two always match.
const QString kWindowName = QStringLiteral("frmWizardMain");

// One checklist row. Its index in kRowTable is the row number, which is also the step number the
// editor passes back through wizardStepDone.
struct Row {
    const char* caption;
    int group; // the editor's group tab
};

// Row order fixes the row numbers used elsewhere: row 5 is the PID row, and row 1 also resets the
// editor's ssTab(1) to its first page. Groups 5 and 6 have no row.
constexpr std::array<Row, WizardWindow::kRows> kRowTable{{
    {"P0.xx - Motor", 0},
    {"P1.xx - Ramps", 1},
    {"P2.xx - Volts / Hertz", 2},
    {"P3.xx - Digital", 3},
    {"P4.xx - Analog", 4},
    {"P7.xx - PID", 7},
    {"P8.xx - Display", 8},
}};

// Index of the "P7.xx - PID" entry in kRowTable.
constexpr int kPidRow = 5;
// Count of the editor's group tabs that startStep hides before it shows the row's own group.
constexpr int kGroupTabs = 11;

} // namespace

// Builds the rows, connects the editor's step-done signal and then runs Form_Load, so the commands
// are held as soon as the window exists, before installWizard puts it in a subwindow. editor_ is a
// QPointer, so later code can tell when the editor has been destroyed.
WizardWindow::WizardWindow(Frame& frame, AppContext& ctx, TabConfigWindow& editor)
    : frame_(frame), ctx_(ctx), editor_(&editor) {
    setObjectName(kWindowName);
    setWindowTitle(QStringLiteral("  Quick Start"));
    setWindowIcon(artwork::programIcon());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    // Each row's widgets are stored by row index so that the accessors and paintBox can reach
    // them. row is captured by value, so each Go button starts its own step.
    for (int row = 0; row < kRows; ++row) {
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("boxWiz_%1").arg(row));
        box->setFixedSize(12, 12);
        box->setAutoFillBackground(true);
        boxes_[static_cast<size_t>(row)] = box;

        auto* caption = new QLabel(QString::fromLatin1(kRowTable[static_cast<size_t>(row)].caption), this);
        caption->setObjectName(QStringLiteral("lblWizard_%1").arg(row));
        caption->setTextFormat(Qt::PlainText);
        caption->setCursor(Qt::PointingHandCursor);
        // A QLabel has no click signal, so eventFilter turns a left-button release on the caption
        // into lblWizard_Click.
        caption->installEventFilter(this);
        labels_[static_cast<size_t>(row)] = caption;

        auto* go = new QPushButton(QStringLiteral("Go"), this);
        go->setObjectName(QStringLiteral("cmdWizard_%1").arg(row));
        go->setFixedWidth(36);
        connect(go, &QPushButton::clicked, this, [this, row] { cmdWizard_Click(row); });
        goButtons_[static_cast<size_t>(row)] = go;

        grid->addWidget(box, row, 0);
        grid->addWidget(caption, row, 1);
        grid->addWidget(go, row, 2);
        // done_ starts all false, so every square is first painted red.
        paintBox(row);
    }
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    cmdSave_ = new QPushButton(QStringLiteral("Save"), this);
    cmdSave_->setObjectName(QStringLiteral("cmdSave"));
    cmdClose_ = new QPushButton(QStringLiteral("Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdSave_, &QPushButton::clicked, this, &WizardWindow::cmdSave_Click);
    connect(cmdClose_, &QPushButton::clicked, this, &WizardWindow::cmdClose_Click);
    buttons->addWidget(cmdSave_);
    buttons->addWidget(cmdClose_);
    column->addLayout(buttons);
    // Wide enough for the longest caption, "P2.xx - Volts / Hertz", beside its Go.
    setFixedSize(216, 230);

    // Connected with this as context, so the connection ends when the wizard is destroyed, even if
    // the editor lives on.
    connect(&editor, &TabConfigWindow::wizardStepDone, this, &WizardWindow::stepDone);
    Form_Load();
}

// An out-of-range row, such as -1 or 7, gives nullptr instead of indexing past the array; the
// other row accessors behave the same way.
QWidget* WizardWindow::boxWiz(int row) const {
    return row >= 0 && row < kRows ? boxes_[static_cast<size_t>(row)] : nullptr;
}

QLabel* WizardWindow::lblWizard(int row) const {
    return row >= 0 && row < kRows ? labels_[static_cast<size_t>(row)] : nullptr;
}

QPushButton* WizardWindow::cmdWizard(int row) const {
    return row >= 0 && row < kRows ? goButtons_[static_cast<size_t>(row)] : nullptr;
}

// Nothing clears done_ during the window's life, so a row stays done after later steps.
bool WizardWindow::rowDone(int row) const {
    return row >= 0 && row < kRows && done_[static_cast<size_t>(row)];
}

const QStringList& WizardWindow::heldCommands() {
    // The Part holds New, View > Detailed (which opens a file in quick-start mode), Schematic and
    // the Wizard button. Open, Close, Upload and the rating change would replace or close the
    // configuration the wizard and an open step work on, so they wait for the wizard too.
    // Save and Save As keep the configuration and stay available.
    static const QStringList names{
        QStringLiteral("mnuNewDetailed"),     QStringLiteral("mnuNewWizard"),
        QStringLiteral("mnuSchematicConfig"), QStringLiteral("mnuDetail"),
        QStringLiteral("mnuSchematic"),       QStringLiteral("mnuOpenDetailed"),
        QStringLiteral("mnuClose"),           QStringLiteral("mnuUpload"),
        QStringLiteral("mnuUpdate"),
    };
    return names;
}

// Only Failure is caught and reported through ErrHandler under the given location; other
// exceptions pass through. Callers that need to know whether body finished must track that
// themselves, as eventFilter does with its asked flag.
void WizardWindow::guarded(const QString& location, const std::function<void()>& body) {
    try {
        body();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description, location);
    }
}

void WizardWindow::Form_Load() {
    guarded(QStringLiteral("frmWizardMain, Form_Load"), [this] {
        // Form_Unload releases these holds only when loaded_ is set, so the flag follows the
        // holds.
        for (const QString& name : heldCommands()) {
            frame_.holdCommand(name, true);
        }
        loaded_ = true;
        // The series digit: the seventh character of P9.42's displayed line ("00: VQ1-...").
        const ConfigDocument& doc = ctx_.document;
        // hasList is checked first, so field(942) is read only when that parameter has a list;
        // otherwise vq1 is false and the PID row stays enabled. For "00: VQ1-...", mid(6, 1) is
        // "1", so the row is disabled.
        const bool vq1 = doc.hasList(942) && doc.field(942).listText.mid(6, 1) == QLatin1String("1");
        // startStep checks the Go button's enabled state, so a disabled PID row cannot be started
        // from its caption either.
        labels_[kPidRow]->setEnabled(!vq1);
        goButtons_[kPidRow]->setEnabled(!vq1);
    });
}

void WizardWindow::Form_Unload() {
    guarded(QStringLiteral("frmWizardMain, Form_Unload"), [this] {
        // With loaded_ cleared after the first release, a second unload releases nothing.
        if (loaded_) {
            for (const QString& name : heldCommands()) {
                frame_.holdCommand(name, false);
            }
            loaded_ = false;
        }
        // If the editor is gone, the QPointer gives null, and only the commands and ConfigMode are
        // restored.
        if (TabConfigWindow* editor = editor_.data()) {
            editor->dotQuickStart()->hide();
            editor->lblQuickStart()->hide();
            for (int step = 0; step < kRows; ++step) {
                for (int i = 0; i < editor->quickStartDotCount(step); ++i) {
                    editor->quickStartDot(step, i)->hide();
                }
            }
            for (int group = 0; group <= 9; ++group) {
                editor->tabDetails()->setTabVisible(group, true);
            }
        }
        // Runs on every unload, whether or not an editor remains.
        ctx_.document.ConfigMode = QStringLiteral("1");
    });
}

void WizardWindow::cmdWizard_Click(int row) {
    guarded(QStringLiteral("frmWizardMain, cmdWizard_Click"), [this, row] { startStep(row); });
}

void WizardWindow::lblWizard_Click(int row) {
    guarded(QStringLiteral("frmWizardMain, lblWizard_Click"), [this, row] { startStep(row); });
}

// Caption and Go clicks both end here, so these checks cover both: an out-of-range row, an already
// open step, or a disabled Go button (such as the PID row for VQ1 drives) is ignored.
void WizardWindow::startStep(int row) {
    if (row < 0 || row >= kRows || openStep_ >= 0 || !goButtons_[static_cast<size_t>(row)]->isEnabled()) {
        return;
    }
    TabConfigWindow* editor = editor_.data();
    // The thrown Failure reaches the caller's guarded, which reports it through ErrHandler.
    if (editor == nullptr) {
        throw Failure(err::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
    }
    // Taken at once: the pause below serves events, and a second "Go" must not start another
    // step meanwhile.
    openStep_ = row;
    // Disabling the whole window also blocks Go, the captions and Save until stepDone enables them
    // again.
    cmdClose_->setEnabled(false);
    setEnabled(false);

    QTabWidget* tabs = editor->tabDetails();
    for (int group = 0; group < kGroupTabs; ++group) {
        tabs->setTabVisible(group, false);
    }
    // Hides every step-done button that exists for steps 0 to 7 before the row's own button is
    // shown.
    for (int step = 0; step < 8; ++step) {
        if (QPushButton* done = editor->cmdWiz(step)) {
            done->hide();
        }
    }
    editor->showEditor();
    // The pause serves events, and the editor may be destroyed meanwhile. The QPointer is checked
    // afterwards, so tabs, taken before the pause, is used only while the editor still exists.
    ctx_.pacer.pause(0.125);
    if (editor_.isNull()) {
        return;
    }
    // For example, row 5 maps to group 7, so the PID tab is the only one shown and the one made
    // current.
    const int group = kRowTable[static_cast<size_t>(row)].group;
    tabs->setTabVisible(group, true);
    tabs->setCurrentIndex(group);
    if (row == 1) {
        editor->ssTab(1)->setCurrentIndex(0);
    }
    for (int i = 0; i < editor->quickStartDotCount(row); ++i) {
        editor->quickStartDot(row, i)->show();
    }
    editor->cmdWiz(row)->show();
    // With the editor's own Close hidden, the step's button is the only way out, and it ends in
    // wizardStepDone.
    editor->cmdClose()->hide();
    editor->dotQuickStart()->show();
    editor->lblQuickStart()->show();
}

// An out-of-range step marks no row but still releases the lock and enables the window again.
void WizardWindow::stepDone(int step) {
    // The editor has hidden itself, the step's button and dots, and shown its tabs again.
    if (step >= 0 && step < kRows) {
        done_[static_cast<size_t>(step)] = true;
        paintBox(step);
    }
    openStep_ = -1;
    setEnabled(true);
    cmdClose_->setEnabled(true);
    // The subwindow is shown, raised and made active, so the checklist returns to the front once
    // the editor hides.
    if (QMdiSubWindow* frame = subWindow()) {
        frame->show();
        frame->raise();
        if (frame->mdiArea() != nullptr) {
            frame->mdiArea()->setActiveSubWindow(frame);
        }
    }
}

// Paints green for a finished row and red otherwise. The Window colour shows only because the
// constructor set autoFillBackground. row must be in 0..kRows-1.
void WizardWindow::paintBox(int row) {
    QWidget* box = boxes_[static_cast<size_t>(row)];
    QPalette colours = box->palette();
    colours.setColor(QPalette::Window, done_[static_cast<size_t>(row)] ? Qt::green : Qt::red);
    box->setPalette(colours);
}

// Saving goes through the frame's mnuSave command, which is not among the held commands.
void WizardWindow::cmdSave_Click() {
    guarded(QStringLiteral("frmWizardMain, cmdSave_Click"),
            [this] { frame_.runCommand(QStringLiteral("mnuSave")); });
}

// Asks only when the document has unsaved changes. Answering No leaves the changes unsaved, and
// the caller still closes. Anything thrown here reaches the caller's guarded.
void WizardWindow::askToSave() {
    if (!ctx_.document.ConfigChanged) {
        return;
    }
    const PromptAnswer answer =
        ctx_.prompter.ask({QStringLiteral("Unsaved Drive Config Data Exists"),
                           QStringLiteral("You have unsaved data. Would you like to save now?"),
                           PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes});
    if (answer == PromptAnswer::Yes) {
        frame_.runCommand(QStringLiteral("mnuSave"));
    }
}

// Refused while a step is open. closeAnswered_ is set before closing so that eventFilter, on the
// subwindow's Close event, does not ask a second time.
void WizardWindow::cmdClose_Click() {
    guarded(QStringLiteral("frmMainWizard, cmdClose_Clsik()"), [this] {
        if (openStep_ >= 0) {
            return;
        }
        askToSave();
        closeAnswered_ = true;
        if (QMdiSubWindow* frame = subWindow()) {
            // This sends the QEvent::Close that eventFilter handles and unloads on. With
            // WA_DeleteOnClose, the subwindow and this window are then deleted.
            frame->close();
        } else {
            close();
        }
    });
}

QMdiSubWindow* WizardWindow::subWindow() const {
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

// Watches two kinds of objects: the caption labels, each with this filter installed in the
// constructor, and the MDI subwindow, filtered by installWizard.
bool WizardWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int row = 0; row < kRows; ++row) {
            if (watched == labels_[static_cast<size_t>(row)] &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                if (labels_[static_cast<size_t>(row)]->isEnabled()) {
                    lblWizard_Click(row);
                }
                // The release is consumed even on a disabled label, so the label gets no further
                // handling of it.
                return true;
            }
        }
    }
    if (watched == subWindow() && event->type() == QEvent::Close) {
        // During application shutdown, the close goes ahead without asking and without
        // Form_Unload.
        if (QCoreApplication::closingDown()) {
            return false;
        }
        // During a step the only way back is the step's button in the editor.
        if (openStep_ >= 0) {
            // Ignoring the event and returning true keeps the subwindow open.
            event->ignore();
            return true;
        }
        // The frame's close button asks as "Close" does.
        if (!closeAnswered_) {
            bool asked = false;
            guarded(QStringLiteral("frmMainWizard, cmdClose_Clsik()"), [this, &asked] {
                askToSave();
                asked = true;
            });
            if (!asked) {
                event->ignore();
                return true;
            }
        }
        // Cleared so that the answer covers only this close.
        closeAnswered_ = false;
        Form_Unload();
        // Returning false lets the subwindow close and, through WA_DeleteOnClose, be deleted along
        // with the wizard.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

WizardWindow* wizardWindow(Frame& frame) {
    // findChild searches recursively, so the wizard is found inside its subwindow; the result is
    // null when no wizard is open.
    return frame.mdiArea()->findChild<WizardWindow*>(kWindowName);
}

// The command lambda captures frame and ctx by reference, so both must outlive the command. The
// editor function is called only when a new wizard is built.
void installWizard(Frame& frame, AppContext& ctx, std::function<TabConfigWindow&()> editor) {
    frame.setCommand(kWindowName, [&frame, &ctx, editor] {
        try {
            QMdiArea* area = frame.mdiArea();
            // An open wizard is only activated, so the area holds at most one.
            if (WizardWindow* open = wizardWindow(frame)) {
                area->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(open->parentWidget()));
                return;
            }
            auto* window = new WizardWindow(frame, ctx, editor());
            QMdiSubWindow* sub = area->addSubWindow(
                window, Qt::SubWindow | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
            // Deleting on close means the next command builds a fresh wizard with every row red
            // again.
            sub->setAttribute(Qt::WA_DeleteOnClose, true);
            sub->setWindowIcon(artwork::programIcon());
            // Filtering its own subwindow lets the wizard catch the frame's close button and route
            // it through the same save question and unload as Close.
            sub->installEventFilter(window);
            sub->move(10, 10);
            sub->show();
            area->setActiveSubWindow(sub);
        } catch (const Failure& failure) {
            // Reports Failures thrown while fetching the editor or building the window; Form_Load
            // catches its own.
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmWizardMain, Form_Load"));
        }
    });
}

} // namespace velmont
