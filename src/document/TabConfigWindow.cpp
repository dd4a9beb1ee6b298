/*
 * Shows the ConfigDocument's parameters as a detailed editor: an outer tab per group, inner tabs
 * per page range, and per slot a caption, an entry and, for list slots, a drop-down over the
 * entry. The document holds every value and display state. Edits go to doc_.setText or listChosen,
 * and the document's textChanged, reset and focusRequested signals drive refreshSlot, onReset and
 * onFocusRequested back into the widgets. fields_ is indexed by slot, and slotOf_ maps each entry
 * or list back to its slot for the focus hooks. Quick-start buttons and green dots mark the wizard
 * steps, and closing only hides the window.
 */
#include "document/TabConfigWindow.h"

#include "app/AppContext.h"
#include "app/Artwork.h"
#include "app/Failure.h"
#include "document/EditorLayout.h"
#include "rules/P200TruthTable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <utility>

namespace velmont {

namespace {

constexpr int kDotSize = 10;
// Every entry has this fixed width in pixels, so the entries on a page form one column.
constexpr int kEntryWidth = 100;
// List widths come from this character count rather than from their lines, so refilling a list
// does not resize it.
constexpr int kListCharacters = 30;

// Draws the quick-start marker: a filled green circle inset half a pixel so the antialiased edge
// stays inside the square.
QPixmap greenDot() {
    QPixmap pixmap(kDotSize, kDotSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 170, 0));
    p.drawEllipse(QRectF(0.5, 0.5, kDotSize - 1.0, kDotSize - 1.0));
    return pixmap;
}

// Fixed to the dot size and created hidden.
QLabel* makeDot(QWidget* parent, const QPixmap& picture, const QString& name) {
    auto* dot = new QLabel(parent);
    dot->setObjectName(name);
    dot->setPixmap(picture);
    dot->setFixedSize(kDotSize, kDotSize);
    dot->hide();
    return dot;
}

// True when the list already holds exactly these lines in this order; refreshSlot uses it to avoid
// clearing and refilling a list, which would drop its current index, on every refresh.
bool sameLines(const QComboBox* list, const QStringList& lines) {
    if (list->count() != lines.size()) {
        return false;
    }
    for (int i = 0; i < list->count(); ++i) {
        if (list->itemText(i) != lines.at(i)) {
            return false;
        }
    }
    return true;
}

// Fields left out of the Tab order still take the focus on a click.
Qt::FocusPolicy tabStopPolicy(bool tabStop) {
    return tabStop ? Qt::StrongFocus : Qt::ClickFocus;
}

using FocusHook = std::function<void(QWidget* field, const QFocusEvent* event)>;

// The entry and the list of a slot. The window hears of a focus change before the widget
// handles the focus-in and after it has handled the focus-out, so a commit that puts the focus
// back (and selects the text) is not undone by the tail of the focus-out.
template <typename Base>
class Field final : public Base {
public:
    // hook_ may be empty; detach() empties it so that later focus events reach only the base
    // widget.
    Field(QWidget* parent, FocusHook hook) : Base(parent), hook_(std::move(hook)) {}
    void detach() { hook_ = nullptr; }

protected:
    void focusInEvent(QFocusEvent* event) override {
        if (hook_) {
            hook_(this, event);
        }
        Base::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        Base::focusOutEvent(event);
        if (hook_) {
            hook_(this, event);
        }
    }
    // The wheel over a list the user is not in scrolls the page; it does not change the value.
    void wheelEvent(QWheelEvent* event) override {
        if (!this->hasFocus()) {
            // Ignored, the event passes to the parent widget, which scrolls instead.
            event->ignore();
            return;
        }
        Base::wheelEvent(event);
    }

private:
    FocusHook hook_;
};

using TextField = Field<QLineEdit>;
using ListField = Field<QComboBox>;

} // namespace

// Runs one handler body and turns any Failure into an ErrHandler report named "frmTabConfig, "
// plus the handler, so no Failure leaves a slot or event handler.
void TabConfigWindow::guarded(const char* handler, const std::function<void()>& body) {
    try {
        body();
    } catch (const Failure& failure) {
        ctx_.errors.ErrHandler(failure.number, failure.description,
                               QStringLiteral("frmTabConfig, ") + QLatin1String(handler));
    }
}

TabConfigWindow::TabConfigWindow(AppContext& ctx) : ctx_(ctx), doc_(ctx.document) {
    setObjectName(QStringLiteral("frmTabConfig"));
    setWindowTitle(QStringLiteral("  Detailed Configuration"));
    // Building, the first fill from the document and the tab stops run as one handler: a Failure
    // stops the rest and is reported as Form_Load.
    guarded("Form_Load", [this] {
        setWindowIcon(artwork::programIcon());
        buildWidgets();
        refreshAll();
        SetTabStops();
    });
    // Each changed slot refreshes only its own widgets.
    connect(&doc_, &ConfigDocument::textChanged, this,
            [this](int slot) { guarded("txtP_Change", [this, slot] { refreshSlot(slot); }); });
    connect(&doc_, &ConfigDocument::reset, this, &TabConfigWindow::onReset);
    connect(&doc_, &ConfigDocument::focusRequested, this, &TabConfigWindow::onFocusRequested);
}

TabConfigWindow::~TabConfigWindow() {
    // Children are deleted after this object; their last focus events must not reach it.
    for (const FieldWidgets& w : fields_) {
        // The static_cast holds because buildFieldPage creates every entry as a TextField and
        // every list as a ListField.
        if (w.text != nullptr) {
            static_cast<TextField*>(w.text)->detach();
        }
        if (w.list != nullptr) {
            static_cast<ListField*>(w.list)->detach();
        }
    }
    // buildWidgets made this window the event filter of each of these bars.
    for (QTabBar* bar : std::as_const(tabBars_)) {
        bar->removeEventFilter(this);
    }
}

// ---- building ---------------------------------------------------------------------------

void TabConfigWindow::buildWidgets() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    tabDetails_ = new QTabWidget(this);
    tabDetails_->setObjectName(QStringLiteral("tabDetails"));
    // All eleven group tabs in view at once.
    tabDetails_->setUsesScrollButtons(false);
    // One outer tab per group in group order, so a tab index equals its group number.
    const auto groupLayouts = editor::groups();
    for (int group = 0; group < editor::kGroupCount; ++group) {
        tabDetails_->addTab(buildGroupPage(group),
                            QString::fromLatin1(groupLayouts[static_cast<size_t>(group)].tabCaption));
    }
    layout->addWidget(tabDetails_, 1);
    layout->addWidget(buildBottomRow());

    // A click on a page tab takes the focus before it turns the page, so the field being left
    // is committed while it is still on screen (see eventFilter).
    tabBars_.append(tabDetails_->tabBar());
    // The inner tab bars follow the outer one in tabBars_, one per group.
    for (QTabWidget* inner : std::as_const(ssTabs_)) {
        tabBars_.append(inner->tabBar());
    }
    for (QTabBar* bar : std::as_const(tabBars_)) {
        bar->setFocusPolicy(Qt::StrongFocus);
        bar->installEventFilter(this);
    }
}

QWidget* TabConfigWindow::buildGroupPage(int group) {
    const editor::GroupLayout& layout = editor::groups()[static_cast<size_t>(group)];
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tabDetailsPage%1").arg(group));
    auto* column = new QVBoxLayout(page);

    auto* title = new QLabel(QString::fromLatin1(layout.title), page);
    title->setObjectName(QString::fromLatin1(layout.titleName));
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    title->setFont(bold);
    column->addWidget(title);

    auto* inner = new QTabWidget(page);
    inner->setObjectName(QStringLiteral("SSTab%1").arg(group));
    QList<QWidget*> pages;
    for (const editor::PageLayout& range : layout.pages) {
        QWidget* fieldPage = buildFieldPage(range.first, range.last);
        fieldPage->setObjectName(inner->objectName() + QStringLiteral("Page%1").arg(pages.size()));
        inner->addTab(fieldPage, QString::fromLatin1(range.caption));
        pages.append(fieldPage);
    }
    column->addWidget(inner, 1);
    // ssTabs_, groupPages_, fieldPages_ and referenceButtons_ each get one entry per group in
    // group order, so a group number indexes all four.
    ssTabs_.append(inner);
    groupPages_.append(page);
    fieldPages_.append(pages);

    QPushButton* button = nullptr;
    if (layout.buttonName != nullptr) {
        button = new QPushButton(QString::fromLatin1(layout.buttonText), page);
        button->setObjectName(QString::fromLatin1(layout.buttonName));
        connect(button, &QPushButton::clicked, this, [this, group] { openReference(group); });
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(button);
        column->addLayout(row);
    }
    // A null entry for a group without a reference button keeps the list aligned with group
    // numbers; referenceButton() then returns null.
    referenceButtons_.append(button);
    return page;
}

QWidget* TabConfigWindow::buildFieldPage(int first, int last) {
    // Built once and shared by the dots of every page.
    static const QPixmap dotPicture = greenDot();
    // Which quick-start dot (array name and index) sits beside a slot.
    QHash<int, QString> dotNames;
    for (const editor::QuickStartStep& step : editor::quickStartSteps()) {
        for (size_t i = 0; i < step.marked.size(); ++i) {
            // A step whose dotName is "x" names the dot of its second marked slot "x_1"; a slot
            // marked by two steps keeps the later step's name, since insert replaces.
            dotNames.insert(step.marked[i], QStringLiteral("%1_%2").arg(QLatin1String(step.dotName)).arg(i));
        }
    }

    const FocusHook focusHook = [this](QWidget* field, const QFocusEvent* event) {
        // Widgets not in slotOf_ get -1 and are ignored.
        const int slot = slotOf_.value(field, -1);
        if (slot < 0) {
            return;
        }
        if (event->type() == QEvent::FocusIn) {
            fieldFocusIn(field, slot, event->reason());
        } else {
            fieldFocusOut(field, slot, event->reason());
        }
    };

    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    // Column 0 holds the quick-start dot, column 1 the caption and column 2 the entry or list,
    // while column 3 takes the spare width.
    grid->setColumnMinimumWidth(0, kDotSize);
    // Entries line up right of the page's longest caption; spare width stays on the right.
    grid->setColumnStretch(3, 1);
    int row = 0;
    for (int slot = first; slot <= last; ++slot) {
        // Slots without a field get no row, so the rows stay contiguous.
        if (!doc_.hasField(slot)) {
            continue;
        }
        FieldWidgets& w = fields_.at(static_cast<size_t>(slot));
        const QString index = QString::number(slot);
        if (dotNames.contains(slot)) {
            w.dot = makeDot(page, dotPicture, dotNames.value(slot));
            grid->addWidget(w.dot, row, 0, Qt::AlignCenter);
        }
        w.caption = new QLabel(page);
        w.caption->setObjectName(QStringLiteral("lblP_") + index);
        w.caption->setTextFormat(Qt::PlainText);
        w.caption->hide();
        grid->addWidget(w.caption, row, 1);

        // Entries start hidden; refreshSlot shows the ones the document marks visible.
        w.text = new TextField(page, focusHook);
        w.text->setObjectName(QStringLiteral("txtP_") + index);
        w.text->setFixedWidth(kEntryWidth);
        // Rows keep their place whether or not the model uses the slot.
        QSizePolicy keepPlace = w.text->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        w.text->setSizePolicy(keepPlace);
        w.text->hide();
        slotOf_.insert(w.text, slot);
        // Typing goes to the document, whose textChanged calls refreshSlot; that rewrites the
        // entry only when its text differs, so the round trip neither loops nor moves the cursor.
        connect(w.text, &QLineEdit::textChanged, this, [this, slot](const QString& text) {
            guarded("txtP_Change", [this, slot, &text] { doc_.setText(slot, text); });
        });
        grid->addWidget(w.text, row, 2, Qt::AlignLeft);

        if (doc_.hasList(slot)) {
            // The list sits where the entry is and covers it while shown.
            w.list = new ListField(page, focusHook);
            w.list->setObjectName(QStringLiteral("cmbP_") + index);
            w.list->setEditable(false);
            w.list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            w.list->setMinimumContentsLength(kListCharacters);
            QSizePolicy keepListPlace = w.list->sizePolicy();
            keepListPlace.setRetainSizeWhenHidden(true);
            w.list->setSizePolicy(keepListPlace);
            w.list->hide();
            slotOf_.insert(w.list, slot);
            // refreshSlot blocks the list's signals while it refills and reindexes it, so only the
            // user's choices reach listChosen.
            connect(w.list, &QComboBox::currentIndexChanged, this, [this, slot](int chosen) {
                guarded("cmbP_Click", [this, slot, chosen] { listChosen(slot, chosen); });
            });
            // This is the same grid cell as the entry; refreshSlot shows at most one of the two.
            grid->addWidget(w.list, row, 2);
        }
        ++row;
    }
    // Spare height goes below the last row, keeping the rows packed at the top.
    grid->setRowStretch(row, 1);
    return page;
}

QWidget* TabConfigWindow::buildBottomRow() {
    auto* bottom = new QWidget(this);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);

    auto* legend =
        new QLabel(QStringLiteral("Red label indicates value different from Parameter's default."), bottom);
    legend->setObjectName(QStringLiteral("Label10"));
    legend->setTextFormat(Qt::PlainText);
    row->addWidget(legend);
    row->addSpacing(12);

    dotQuickStart_ = makeDot(bottom, greenDot(), QStringLiteral("dotQuickStart"));
    row->addWidget(dotQuickStart_);
    lblQuickStart_ = new QLabel(QStringLiteral("Green Dots Indicate \"Quick Start\" Items."), bottom);
    lblQuickStart_->setObjectName(QStringLiteral("lblQuickStart"));
    lblQuickStart_->setTextFormat(Qt::PlainText);
    lblQuickStart_->hide();
    row->addWidget(lblQuickStart_);
    row->addStretch(1);

    const auto steps = editor::quickStartSteps();
    for (int step = 0; step < editor::kQuickStartSteps; ++step) {
        const editor::QuickStartStep& s = steps[static_cast<size_t>(step)];
        auto* button = new QPushButton(QString::fromLatin1(s.buttonText), bottom);
        button->setObjectName(QStringLiteral("cmdWiz_%1").arg(step));
        button->hide();
        connect(button, &QPushButton::clicked, this, [this, step] { cmdWiz_Click(step); });
        row->addWidget(button);
        cmdWiz_.append(button);
        QList<QWidget*> stepDots;
        for (const int slot : s.marked) {
            // Each step's dot list follows the order of its marked slots, matching the numbers in
            // the dot names.
            stepDots.append(fields_.at(static_cast<size_t>(slot)).dot);
        }
        dots_.append(stepDots);
    }

    cmdClose_ = new QPushButton(QStringLiteral("Done"), bottom);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    connect(cmdClose_, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    row->addWidget(cmdClose_);
    return bottom;
}

// ---- accessors --------------------------------------------------------------------------

QLineEdit* TabConfigWindow::txtP(int slot) const {
    // Slots outside 0..kLastFieldSlot and slots without a field give null.
    return slot >= 0 && slot <= kLastFieldSlot ? fields_.at(static_cast<size_t>(slot)).text : nullptr;
}

QComboBox* TabConfigWindow::cmbP(int slot) const {
    return slot >= 0 && slot <= kLastFieldSlot ? fields_.at(static_cast<size_t>(slot)).list : nullptr;
}

QLabel* TabConfigWindow::lblP(int slot) const {
    return slot >= 0 && slot <= kLastFieldSlot ? fields_.at(static_cast<size_t>(slot)).caption : nullptr;
}

QTabWidget* TabConfigWindow::ssTab(int group) const {
    // QList::value gives null for an unknown group or step instead of failing.
    return ssTabs_.value(group);
}

QPushButton* TabConfigWindow::cmdWiz(int step) const {
    return cmdWiz_.value(step);
}

QPushButton* TabConfigWindow::referenceButton(int group) const {
    return referenceButtons_.value(group);
}

QWidget* TabConfigWindow::quickStartDot(int step, int index) const {
    return dots_.value(step).value(index);
}

int TabConfigWindow::quickStartDotCount(int step) const {
    return static_cast<int>(dots_.value(step).size());
}

// ---- showing the document ---------------------------------------------------------------

void TabConfigWindow::refreshSlot(int slot) {
    if (slot < 0 || slot > kLastFieldSlot) {
        return;
    }
    const FieldWidgets& w = fields_.at(static_cast<size_t>(slot));
    // Only slots given a row have a caption, so this skips the slots with no field.
    if (w.caption == nullptr) {
        return;
    }
    const SlotField& f = doc_.field(slot);

    if (w.caption->text() != f.caption) {
        w.caption->setText(f.caption);
    }
    w.caption->setVisible(f.captionVisible);
    QColor colour;
    switch (f.captionColour) {
    case CaptionColour::Grey:
        colour = palette().color(QPalette::Disabled, QPalette::WindowText);
        break;
    case CaptionColour::Black:
        colour = Qt::black;
        break;
    // Red marks a value that differs from its default, as the legend under the tabs tells the
    // user.
    case CaptionColour::Red:
        colour = Qt::red;
        break;
    }
    // The palette is replaced only when the colour changes, sparing a repaint on each refresh.
    if (w.caption->palette().color(QPalette::WindowText) != colour) {
        QPalette captionPalette = w.caption->palette();
        captionPalette.setColor(QPalette::WindowText, colour);
        w.caption->setPalette(captionPalette);
    }
    // A grey caption belongs to a parameter the model does not use: it has no default to tell.
    const QVariant& defaultValue = doc_.defaultValue.at(static_cast<size_t>(slot));
    const QString defaultTip = f.captionColour == CaptionColour::Grey
                                   ? QString()
                                   : QStringLiteral("Default value = ") + defaultValue.toString();
    if (w.caption->toolTip() != defaultTip) {
        w.caption->setToolTip(defaultTip);
    }

    // listShown decides which of the two overlapping widgets is visible: the list when it exists
    // and the document shows it, otherwise the entry.
    const bool listShown = w.list != nullptr && f.listVisible;
    if (w.list != nullptr) {
        // Blocked so that refilling or reindexing the list does not call listChosen and write the
        // value back.
        const QSignalBlocker quiet(w.list);
        if (!sameLines(w.list, f.listLines)) {
            w.list->clear();
            w.list->addItems(f.listLines);
        }
        // An index of -1 clears the selection, which leaves the placeholder text below on show.
        if (w.list->currentIndex() != f.listIndex) {
            w.list->setCurrentIndex(f.listIndex);
        }
        // A value that is not one of the lines (P0.00 and P0.02 hold the text itself).
        w.list->setPlaceholderText(f.listIndex < 0 ? f.listText : QString());
        w.list->setEnabled(f.listEnabled);
        w.list->setFocusPolicy(tabStopPolicy(f.listTabStop));
        w.list->setVisible(listShown);
    }

    if (w.text->text() != f.text) {
        w.text->setText(f.text);
        // The start of a long value stays in view after it is replaced.
        w.text->setCursorPosition(0);
    }
    if (w.text->toolTip() != f.toolTip) {
        w.text->setToolTip(f.toolTip);
    }
    w.text->setEnabled(f.textEnabled);
    w.text->setFocusPolicy(tabStopPolicy(f.textTabStop));
    w.text->setVisible(f.textVisible && !listShown);
}

void TabConfigWindow::refreshAll() {
    // Visits every slot up to kLastFieldSlot; refreshSlot itself skips those without widgets.
    for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
        refreshSlot(slot);
    }
}

void TabConfigWindow::onReset() {
    guarded("Refresh", [this] {
        // Many fields changed at once (a load or a clear): an entry in progress is void.
        entered_ = nullptr;
        pendingFocus_.reset();
        QWidget* focused = QApplication::focusWidget();
        // The entry state is cleared before a focused field loses the focus to the tab bar, so the
        // focus-out this causes finds entered_ and pendingFocus_ already empty.
        if (focused != nullptr && slotOf_.contains(focused)) {
            tabDetails_->tabBar()->setFocus(Qt::OtherFocusReason);
        }
        refreshAll();
        SetTabStops();
        relayout();
    });
}

void TabConfigWindow::relayout() {
    // New captions change the pages' sizes; the tab widgets keep their last size hints until
    // told, from the pages up.
    for (const QList<QWidget*>& pages : std::as_const(fieldPages_)) {
        for (QWidget* page : pages) {
            page->updateGeometry();
        }
    }
    for (QTabWidget* inner : std::as_const(ssTabs_)) {
        inner->updateGeometry();
    }
    for (QWidget* group : std::as_const(groupPages_)) {
        group->updateGeometry();
    }
    // The window's own hint is updated last, after the widgets it holds.
    tabDetails_->updateGeometry();
    updateGeometry();
}

void TabConfigWindow::SetTabStops() {
    for (int slot = 0; slot <= kLastFieldSlot; ++slot) {
        const FieldWidgets& w = fields_.at(static_cast<size_t>(slot));
        if (w.text == nullptr) {
            continue;
        }
        SlotField& f = doc_.field(slot);
        const auto index = static_cast<size_t>(slot);
        // Tab stops are only turned on here, for slots marked in textSlotUsed or comboSlotUsed; a
        // stop set earlier stays, and the setting is written into the document's field so that
        // refreshSlot keeps it.
        if (doc_.textSlotUsed.at(index)) {
            f.textTabStop = true;
        }
        if (doc_.comboSlotUsed.at(index)) {
            f.listTabStop = true;
        }
        w.text->setFocusPolicy(tabStopPolicy(f.textTabStop));
        if (w.list != nullptr) {
            w.list->setFocusPolicy(tabStopPolicy(f.listTabStop));
        }
    }
}

void TabConfigWindow::showEvent(QShowEvent* event) {
    // The tab stops are applied again each time the window is shown.
    guarded("Form_Paint", [this] { SetTabStops(); });
    QWidget::showEvent(event);
}

// ---- buttons and closing ----------------------------------------------------------------

void TabConfigWindow::showEditor() {
    // Inside an MDI area the sub-window frame is what gets shown and sized; otherwise it is this
    // window.
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    QWidget* shown = frame != nullptr ? static_cast<QWidget*>(frame) : this;
    // Hiding first makes the following show() a real show each time, so showEvent applies the tab
    // stops again even when the window was already visible.
    shown->hide();
    shown->show();
    // At least as large as the pages need, never smaller than the user made it.
    if ((shown->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) == 0) {
        // A 600x400 window with a 700x350 hint becomes 700x400.
        shown->resize(shown->size().expandedTo(shown->sizeHint()));
    }
    shown->raise();
    if (frame != nullptr && frame->mdiArea() != nullptr) {
        frame->mdiArea()->setActiveSubWindow(frame);
    }
}

void TabConfigWindow::hideEditor() {
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    // When there is an MDI frame it is hidden too, so no empty frame stays on screen.
    if (frame != nullptr) {
        frame->hide();
    } else {
        hide();
    }
}

void TabConfigWindow::cmdClose_Click() {
    guarded("cmdClose_Click", [this] { hideEditor(); });
}

void TabConfigWindow::cmdWiz_Click(int step) {
    guarded("cmdWiz_Click", [this, step] {
        if (step < 0 || step >= cmdWiz_.size()) {
            return;
        }
        hideEditor();
        // After the step, Done takes the place of the step's button, and the quick-start legend
        // and the step's dots go away.
        cmdWiz_.at(step)->hide();
        cmdClose_->show();
        dotQuickStart_->hide();
        lblQuickStart_->hide();
        for (QWidget* dot : dots_.at(step)) {
            dot->hide();
        }
        // Outer tabs 0 to 9 are shown again; tab 10 is left as it is.
        for (int group = 0; group <= 9; ++group) {
            tabDetails_->setTabVisible(group, true);
        }
        emit wizardStepDone(step);
    });
}

void TabConfigWindow::openReference(int group) {
    // A series text of "3" picks frmTruthTable2; "2", or text that does not parse (toInt gives 0),
    // picks frmTruthTable.
    const int series = doc_.CurrentSeries.trimmed().toInt();
    const QString matrix = series > 2 ? QStringLiteral("frmTruthTable2") : QStringLiteral("frmTruthTable");
    switch (group) {
    case 2:
        guarded("cmdP200_Truth_Click", [this] {
            auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
            if (frame != nullptr && frame->mdiArea() != nullptr) {
                showP200TruthTable(*frame->mdiArea(), doc_.CurrentSeries);
            }
        });
        break;
    case 3:
        // matrix is captured by reference; guarded runs the body before it returns, so the string
        // is still alive.
        guarded("cmdTruthMatrix_Click", [this, &matrix] {
            // openWindow_ may be unset, and then nothing opens.
            if (openWindow_) {
                openWindow_(matrix);
            }
        });
        break;
    case 5:
        guarded("cmdMatrix_Click", [this, &matrix] {
            if (openWindow_) {
                openWindow_(matrix);
            }
        });
        break;
    case 10:
        guarded("cmdDiagram_Click", [this] {
            if (openWindow_) {
                openWindow_(QStringLiteral("frmClosedLoopDiagram"));
            }
        });
        break;
    default:
        break;
    }
}

void TabConfigWindow::closeEvent(QCloseEvent* event) {
    // While the application shuts down the close goes through, and the window is destroyed
    // normally.
    if (QCoreApplication::closingDown()) {
        event->accept();
        return;
    }
    // The editor holds no data of its own but it is the one view of the configuration and
    // stays loaded for the whole run: closing only hides it.
    event->ignore();
    guarded("Form_QueryUnload", [this] {
        // In wizard mode ("2") a close acts as a click on the first shown step button, which hides
        // the editor and ends that step; in any other mode it just hides the editor.
        if (doc_.ConfigMode.trimmed() == QLatin1String("2")) {
            for (int step = 0; step < cmdWiz_.size(); ++step) {
                // isHidden is used rather than isVisible, because a shown button does not count as
                // visible while the editor itself is hidden.
                if (!cmdWiz_.at(step)->isHidden()) {
                    cmdWiz_Click(step);
                    return;
                }
            }
        }
        hideEditor();
    });
}

} // namespace velmont
