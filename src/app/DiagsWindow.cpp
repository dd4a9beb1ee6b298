/*
 * Shows the shared diagnostics list in an MDI child, keeps the view in step with the list through
 * its signals, and prints it. The window holds no lines of its own: the DiagList it is given owns
 * them, its enabled flag decides whether new traces are kept, and Delete clears that list for
 * every viewer. Close only emits closeRequested, so the host decides whether the window is hidden
 * or destroyed.
 */
#include "app/DiagsWindow.h"

#include "app/AppContext.h"
#include "app/Clock.h"
#include "app/DiagList.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmont {

DiagsWindow::DiagsWindow(AppContext& ctx, DiagList& list) : ctx_(ctx), diags_(list) {
    setObjectName(QStringLiteral("frmDiags"));
    setWindowTitle(QStringLiteral("Diagnostics - For Developer Use Only!"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lstDiags"));
    QPalette pale = list_->palette();
    pale.setColor(QPalette::Base, QColor(0xff, 0xff, 0xe1));
    list_->setPalette(pale);
    // Lines traced before the window existed are shown first; later ones arrive through lineAdded.
    list_->addItems(diags_.lines());
    enable_ = new QCheckBox(QStringLiteral("Enable Diag Listing"), this);
    enable_->setObjectName(QStringLiteral("chkDiags"));
    enable_->setChecked(diags_.enabled);
    auto* print = new QPushButton(QStringLiteral("Print"), this);
    print->setObjectName(QStringLiteral("cmdPrint"));
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(QStringLiteral("cmdDelete"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(enable_);
    buttons->addStretch();
    buttons->addWidget(print);
    buttons->addWidget(remove);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);

    connect(&diags_, &DiagList::lineAdded, list_, [this](const QString& line) { list_->addItem(line); });
    connect(&diags_, &DiagList::cleared, list_, &QListWidget::clear);
    // The check box writes the list's enabled flag directly, the same flag the error reporter
    // reads before it keeps a trace line.
    connect(enable_, &QCheckBox::toggled, this, [this](bool on) { diags_.enabled = on; });
    connect(remove, &QPushButton::clicked, &diags_, &DiagList::clear);
    connect(close, &QPushButton::clicked, this, &DiagsWindow::closeRequested);
    connect(print, &QPushButton::clicked, this, &DiagsWindow::cmdPrint_Click);
}

void DiagsWindow::cmdPrint_Click() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QPainter painter(&printer);
    const int lineHeight = painter.fontMetrics().lineSpacing();
    const int pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    // y is the text baseline, so the first line sits one line height down. A new page begins once
    // the baseline would pass the last full line: with 20-pixel lines on a 1000-pixel page, that
    // happens when y exceeds 980.
    int y = lineHeight;
    // The time stamp heads the printout, before the traced lines.
    QStringList lines{ctx_.clock.stamp()};
    lines += diags_.lines();
    for (const QString& line : lines) {
        if (y > pageHeight - lineHeight) {
            printer.newPage();
            y = lineHeight;
        }
        painter.drawText(0, y, line);
        y += lineHeight;
    }
}

} // namespace velmont
