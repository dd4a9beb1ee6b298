/*
 * Builds the "Configuration Update" dialog inside the frame's MDI area, where the user picks the
 * drive model and revision the open configuration should move to. Form_Load fills the combo box
 * from updateTargets and keeps those targets in targets_ in the same order, so a combo row number
 * is also a targets_ index. OK hands the chosen target's line to Update, and Cancel emits
 * closeRequested. showUpdateWindow connects that signal to the sub-window frame's close, and the
 * frame deletes itself and the dialog when it closes. installUpdate registers the menu command,
 * which closes the drawing windows before it opens or raises the dialog.
 */
#include "reports/UpdateWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/BusyScope.h"
#include "app/ErrorReporter.h"
#include "app/Failure.h"
#include "app/Frame.h"
#include "app/Prompter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmont {

UpdateWindow::UpdateWindow(AppContext& ctx, QWidget* parent) : QWidget(parent), ctx_(ctx) {
    // showUpdateWindow looks up this object name to find a dialog that is already open.
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Configuration Update"));

    lblUpdate_ = new QLabel(QStringLiteral("Select the drive series/rating you would like to update to from "
                                           "the list below and click \"OK\"."),
                            this);
    lblUpdate_->setObjectName(QStringLiteral("lblUpdate"));
    lblUpdate_->setWordWrap(true);

    cmbDrives_ = new QComboBox(this);
    cmbDrives_->setObjectName(QStringLiteral("cmbDrives"));
    cmbDrives_->setEditable(false);
    cmbDrives_->setToolTip(QStringLiteral("Select a drive model and rev. from the list."));
    cmbDrives_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    cmdOK_ = new QPushButton(QStringLiteral("OK"), this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    // As the default button, Enter anywhere in the dialog runs cmdOK_Click.
    cmdOK_->setDefault(true);
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    buttons->addWidget(cmdCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblUpdate_);
    layout->addWidget(cmbDrives_);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(cmdOK_, &QPushButton::clicked, this, &UpdateWindow::cmdOK_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &UpdateWindow::cmdCancel_Click);
}

void UpdateWindow::Form_Load() {
    try {
        // The list is rebuilt from scratch on every load, and combo rows are added in targets_
        // order so that currentIndex can index targets_ directly.
        targets_ = updateTargets(ctx_);
        cmbDrives_->clear();
        for (const UpdateTarget& target : targets_) {
            cmbDrives_->addItem(target.line());
        }
        // With no targets, OK is disabled and the combo shows a single placeholder line that has
        // no entry in targets_.
        cmdOK_->setEnabled(!targets_.empty());
        if (targets_.empty()) {
            cmbDrives_->addItem(noModelsLine());
        }
        cmbDrives_->setCurrentIndex(0);
    } catch (const Failure& failure) {
        // The catalogue held by the context is released before the failure is reported, so a
        // failed load does not leave it held.
        ctx_.releaseCatalogue();
        ctx_.errors.ErrHandler(failure.number, failure.description, QStringLiteral("frmUpdate, Form_Load"));
    }
}

void UpdateWindow::cmdOK_Click() {
    try {
        const int index = cmbDrives_->currentIndex();
        // This bounds check covers an index of -1 (empty combo) and the placeholder row shown when
        // targets_ is empty; both return without doing anything.
        if (index < 0 || static_cast<size_t>(index) >= targets_.size()) {
            return;
        }
        // The target is a copy, so nothing below reads targets_ while Update runs.
        const UpdateTarget target = targets_.at(static_cast<size_t>(index));
        // Moving back to an earlier firmware is allowed; the user is told what it means.
        if (isLowerRevision(ctx_.document, target)) {
            // The answer is not looked at, so the update goes ahead whatever the user picks.
            ctx_.prompter.ask(lowerRevisionWarning());
        }
        // The busy pointer stays on until this try block ends, which covers the whole Update call.
        const BusyScope busy(ctx_.errors.shell(), BusyScope::Pointer);
        // The change closes this dialog once it has found the target; the window goes when
        // control is back in the main event loop, so nothing here is touched after it.
        QPointer<UpdateWindow> self(this);
        // The QPointer becomes null if the dialog has already been deleted, so closeRequested is
        // only emitted while the dialog still exists.
        Update(ctx_, target.line(), [self] {
            if (self) {
                emit self->closeRequested();
            }
        });
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmUpdate, cmdOK_Click()"));
    }
}

void UpdateWindow::cmdCancel_Click() {
    try {
        emit closeRequested();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmUpdate, cmdCancel_Click()"));
    }
}

UpdateWindow& showUpdateWindow(Frame& main, AppContext& ctx) {
    QMdiArea* area = main.mdiArea();
    auto* window = area->findChild<UpdateWindow*>(QStringLiteral("frmUpdate"));
    if (window != nullptr) {
        // The dialog's parent is the QMdiSubWindow that addSubWindow wrapped it in, so raising
        // that frame brings the existing dialog forward instead of creating a second one.
        auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
        frame->raise();
        area->setActiveSubWindow(frame);
        return *window;
    }
    window = new UpdateWindow(ctx);
    // A fixed dialog without minimise, maximise or close box: it ends through its buttons.
    QMdiSubWindow* frame = area->addSubWindow(window);
    frame->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Because of this attribute, closing the frame through closeRequested deletes both the frame
    // and the dialog, and the next call builds a fresh one.
    frame->setAttribute(Qt::WA_DeleteOnClose, true);
    frame->setWindowIcon(artwork::programIcon());
    QObject::connect(window, &UpdateWindow::closeRequested, frame, &QMdiSubWindow::close);
    // The list is filled before sizing, so AdjustToContents can widen the combo to the longest
    // line before the size is fixed.
    window->Form_Load();
    frame->adjustSize();
    // Fixing the frame at its size hint, together with the missing resize controls, keeps the
    // dialog at the size its contents need.
    frame->setFixedSize(frame->sizeHint());
    frame->move(40, 40);
    frame->show();
    frame->raise();
    area->setActiveSubWindow(frame);
    return *window;
}

void installUpdate(Frame& main, AppContext& ctx) {
    // main and ctx are captured by reference, so both must live as long as the registered command.
    main.setCommand(QStringLiteral("mnuUpdate"), [&main, &ctx] {
        try {
            // When there is no configuration to update, the command ends here and no window is
            // closed or opened.
            if (!configurationToUpdate(ctx)) {
                return;
            }
            // A schematic configuration's drawing windows show the old model; they go first.
            if (ShellControl* shell = ctx.errors.shell()) {
                // When the error reporter has no shell, this step is skipped and the dialog still
                // opens.
                shell->closeDrawingWindows();
            }
            showUpdateWindow(main, ctx);
        } catch (const Failure& failure) {
            ctx.errors.ErrHandler(failure.number, failure.description,
                                  QStringLiteral("frmMain, mnuUpdate_Click"));
        }
    });
}

} // namespace velmont
