/*
 * Shows the shared StatusList as a window: a toolbar for open, save, print and clear, the log
 * lines, an LED progress bar and a status label. The constructor copies the list's current state
 * into these widgets, then connects each list signal to its widget, so writes made elsewhere
 * appear live. Toolbar actions change the list itself rather than the widgets, and
 * tbrList_ButtonClick reports their Failures through ErrHandler. Close only emits hideRequested;
 * confirmClose asks before the list is cleared.
 */
#include "tools/StatusListWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Clock.h"
#include "app/Failure.h"
#include "app/Prompter.h"
#include "tools/LedBar.h"
#include "tools/StatusList.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSaveFile>
#include <QToolBar>
#include <QVBoxLayout>

namespace velmont {

StatusListWindow::StatusListWindow(AppContext& ctx, StatusList& list) : ctx_(ctx), list_(list) {
    setObjectName(QStringLiteral("frmList"));
    setWindowTitle(list_.caption());
    setWindowIcon(artwork::programIcon());
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("tbrList"));
    toolbar->setIconSize(QSize(20, 20));
    // tbrList_ButtonClick switches on the indices 1, 2, 3 and 5, and a separator goes in before
    // Clear.
    const std::pair<int, const char*> buttons[] = {{1, "Open"}, {2, "Save"}, {3, "Print"}, {5, "Clear"}};
    for (const auto& [index, caption] : buttons) {
        if (index == 5) {
            toolbar->addSeparator();
        }
        const QString key = QString::fromLatin1(caption);
        QAction* action = toolbar->addAction(artwork::toolbarIcon(key), key);
        action->setObjectName(QStringLiteral("tbrList_") + key);
        action->setToolTip(index == 5 ? QStringLiteral("Clear List") : key);
        connect(action, &QAction::triggered, this, [this, i = index] { tbrList_ButtonClick(i); });
    }
    log_ = new QListWidget(this);
    log_->setObjectName(QStringLiteral("lstLog"));
    // Lines already in the list are copied here; later ones arrive through lineAdded.
    log_->addItems(list_.lines());
    bar_ = new LedBar(this);
    bar_->setValue(list_.progress());
    bar_->setVisible(list_.barVisible());
    status_ = new QLabel(list_.statusText(), this);
    status_->setObjectName(QStringLiteral("lblStatus"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(bar_, 2);
    bottom->addWidget(status_, 2);
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(toolbar);
    layout->addWidget(log_);
    layout->addLayout(bottom);
    resize(665, 335);

    // With log_ as the context object, these connections end when the widget is destroyed, while
    // the shared list lives on.
    connect(&list_, &StatusList::lineAdded, log_, [this](const QString& line) {
        log_->addItem(line);
        log_->scrollToBottom();
    });
    connect(&list_, &StatusList::cleared, log_, &QListWidget::clear);
    connect(&list_, &StatusList::progressChanged, bar_, &LedBar::setValue);
    connect(&list_, &StatusList::barVisibilityChanged, bar_, &QWidget::setVisible);
    connect(&list_, &StatusList::statusTextChanged, status_, &QLabel::setText);
    connect(&list_, &StatusList::captionChanged, this, &QWidget::setWindowTitle);
    // The window does not hide itself; whoever owns it reacts to hideRequested.
    connect(close, &QPushButton::clicked, this, [this] {
        try {
            emit hideRequested();
        } catch (const Failure& failure) {
            ctx_.errors.ErrHandler(failure.number, failure.description,
                                   QStringLiteral("frmList, cmdClose_Click"));
        }
    });
}

// A failed open throws before the list is touched, so the old lines remain. The caption takes the
// file's path on success.
bool StatusListWindow::openList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Failure(err::FileNotFound,
                      QStringLiteral("The list file could not be read: ") + file.errorString());
    }
    // Splitting on "\n" and chopping a trailing "\r" accepts both line-ending styles. For example,
    // "a\r\nb\r\n" gives "a" and "b", and the empty piece after the last break is dropped.
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    // Clearing emits cleared and each append emits lineAdded, so the log widget is rebuilt line by
    // line.
    list_.clear();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        list_.append(line);
    }
    list_.setCaption(QStringLiteral("  Status List - ") + path);
    return true;
}

bool StatusListWindow::saveList(const QString& path) {
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed save
    // leaves any existing file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw Failure(err::FileAccess,
                      QStringLiteral("The list file could not be written: ") + file.errorString());
    }
    // The first written line is a header with the clock's stamp, so reopening the file shows that
    // header as its first line.
    QByteArray bytes = (QStringLiteral("List File Saved ") + ctx_.clock.stamp()).toLocal8Bit() + "\r\n";
    for (const QString& line : list_.lines()) {
        bytes += line.toLocal8Bit() + "\r\n";
    }
    // A short write or a failed commit both throw, so the caption keeps its old path.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw Failure(err::FileAccess,
                      QStringLiteral("The list file could not be written: ") + file.errorString());
    }
    list_.setCaption(QStringLiteral("  Status List - ") + path);
    return true;
}

// Prints a header of the document's ConfigPath and the clock stamp, then each list line, one
// lineSpacing apart.
void StatusListWindow::printList(QPrinter& printer) {
    QPainter painter;
    if (!painter.begin(&printer)) {
        throw Failure(err::FileAccess, QStringLiteral("The printer could not be started."));
    }
    const int lineHeight = painter.fontMetrics().lineSpacing();
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    QStringList lines{ctx_.document.ConfigPath + QStringLiteral(", ") + ctx_.clock.stamp()};
    lines += list_.lines();
    // y is a baseline, so it starts one line down. A new page begins when y passes pageHeight -
    // lineHeight: with 20 and 1000, lines print at 20 through 980, then 1000 starts a new page.
    int y = lineHeight;
    for (const QString& line : lines) {
        if (y > pageHeight - lineHeight) {
            printer.newPage();
            y = lineHeight;
        }
        painter.drawText(0, y, line);
        y += lineHeight;
    }
    painter.end();
}

void StatusListWindow::tbrList_ButtonClick(int index) {
    try {
        const QStringList filter{QStringLiteral("vql (*.vql)")};
        if (index == 1) {
            if (const auto path = ctx_.prompter.openFileName(
                    {QStringLiteral("Open List File"), ctx_.env.dataRoot(), QString(), filter})) {
                openList(*path);
            }
        } else if (index == 2) {
            if (const auto path = ctx_.prompter.saveFileName({QStringLiteral("Save List File"),
                                                              ctx_.env.dataRoot(),
                                                              QString(),
                                                              {QStringLiteral("list files (*.vql)")}})) {
                saveList(*path);
            }
        } else if (index == 3) {
            QPrinter printer;
            QPrintDialog dialog(&printer, this);
            // Printing happens only when the dialog is accepted; cancelling does nothing.
            if (dialog.exec() == QDialog::Accepted) {
                printList(printer);
            }
        } else if (index == 5) {
            // Clearing asks first, and Yes is the default answer.
            if (ctx_.prompter.ask({QStringLiteral("Confirmation Needed"),
                                   QStringLiteral("Are you sure you want to clear the list?"),
                                   PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes}) ==
                PromptAnswer::Yes) {
                list_.clear();
            }
        }
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmList, tbrist_ButtonClick"));
    }
}

// An empty list allows closing without a question. Cancel keeps both the lines and the window; OK
// clears the list and allows closing.
bool StatusListWindow::confirmClose() {
    if (list_.lines().isEmpty()) {
        return true;
    }
    const PromptAnswer answer = ctx_.prompter.ask(
        {QStringLiteral("Are you sure?"),
         QStringLiteral("This will clear the list.") + kLineBreak +
             QStringLiteral("You may save the list by choosing cancel and selecting 'save' on") +
             QStringLiteral(" the toolbar.") + kLineBreak + QStringLiteral("Or choose OK to continue."),
         PromptIcon::Question, PromptButtons::OkCancel, PromptAnswer::Ok});
    if (answer != PromptAnswer::Ok) {
        return false;
    }
    list_.clear();
    return true;
}

} // namespace velmont
