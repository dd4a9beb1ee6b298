#include "app/AppContext.h"
#include "document/EditorLayout.h"
#include "document/TabConfigWindow.h"
#include "rules/EntryValidation.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <climits>

// The editor's focus handling: which field the user is in, committing it when the user leaves,
// putting the focus back after a refusal, pages that follow the focus, and the tab order.

namespace velmont {

namespace {

// Selected on entering a field, from the caret on: enough for any value, so typing replaces it.
constexpr int kEntrySelection = 8;

// Focus that moves to a popup (a list's drop-down, a context menu), the menu bar or another
// top-level window (a message box, another program) comes back to the same field: the user
// has not left it.
bool awayFromTheWindow(Qt::FocusReason reason) {
    return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
           reason == Qt::MenuBarFocusReason;
}

} // namespace

// ---- pages ------------------------------------------------------------------------------

void TabConfigWindow::ShowParameterTab(int slot) {
    showPage(slot);
}

bool TabConfigWindow::staysVisible(const QWidget* widget, int group, int page) const {
    for (int g = 0; g < groupPages_.size(); ++g) {
        if (!groupPages_.at(g)->isAncestorOf(widget)) {
            continue;
        }
        if (g != group) {
            return false;
        }
        const QList<QWidget*>& pages = fieldPages_.at(g);
        for (int p = 0; p < pages.size(); ++p) {
            if (pages.at(p)->isAncestorOf(widget)) {
                return p == page;
            }
        }
        return true;
    }
    return true;
}

bool TabConfigWindow::showPage(int slot) {
    const std::optional<editor::PagePosition> position = editor::pageOfSlot(slot);
    if (!position) {
        return true;
    }
    QWidget* focused = QApplication::focusWidget();
    if (focused != nullptr && isAncestorOf(focused) &&
        !staysVisible(focused, position->group, position->page)) {
        // Turning the page under the focus would let the toolkit hand the focus to some field
        // of the new page. Take it away first: that commits the field being left, and a
        // refusal brings the focus back to it, in which case the page stays.
        QTabBar* park = tabDetails_->tabBar();
        park->setFocus(Qt::OtherFocusReason);
        if (QApplication::focusWidget() != park) {
            return false;
        }
    }
    if (editor::resetsEveryPage(slot)) {
        for (QTabWidget* inner : std::as_const(ssTabs_)) {
            inner->setCurrentIndex(0);
        }
    }
    tabDetails_->setCurrentIndex(position->group);
    ssTabs_.at(position->group)->setCurrentIndex(position->page);
    return true;
}

QWidget* TabConfigWindow::displayedWidget(int slot) const {
    if (slot < 0 || slot > kLastFieldSlot || !doc_.hasField(slot)) {
        return nullptr;
    }
    const FieldWidgets& w = fields_.at(static_cast<size_t>(slot));
    const SlotField& f = doc_.field(slot);
    if (w.list != nullptr && f.listVisible) {
        return w.list;
    }
    return f.textVisible ? w.text : nullptr;
}

bool TabConfigWindow::inTabRing(int slot) const {
    const std::optional<editor::PagePosition> position = editor::pageOfSlot(slot);
    if (!position || !tabDetails_->isTabVisible(position->group)) {
        return false;
    }
    const QWidget* shown = displayedWidget(slot);
    if (shown == nullptr) {
        return false;
    }
    const SlotField& f = doc_.field(slot);
    return shown == fields_.at(static_cast<size_t>(slot)).list ? f.listEnabled && f.listTabStop
                                                               : f.textEnabled && f.textTabStop;
}

int TabConfigWindow::nextInTabRing(int slot, bool forward) const {
    // Fields take the Tab key in the order of their tab positions (the catalogue's row order),
    // across pages and group tabs, and wrap around at the end.
    auto key = [this](int s) {
        const int position = doc_.field(s).tabIndex;
        return std::pair<int, int>(position < 0 ? INT_MAX : position, s);
    };
    const std::pair<int, int> from = key(slot);
    int best = -1;
    int wrap = -1;
    for (int s = 0; s <= kLastFieldSlot; ++s) {
        if (s == slot || !inTabRing(s)) {
            continue;
        }
        const std::pair<int, int> k = key(s);
        const bool ahead = forward ? k > from : k < from;
        if (ahead && (best < 0 || (forward ? k < key(best) : k > key(best)))) {
            best = s;
        }
        if (wrap < 0 || (forward ? k < key(wrap) : k > key(wrap))) {
            wrap = s;
        }
    }
    return best >= 0 ? best : wrap;
}

void TabConfigWindow::moveToNextField(int slot, bool forward) {
    int target = nextInTabRing(slot, forward);
    if (target < 0 || !showPage(target)) {
        return;
    }
    if (!inTabRing(target)) {
        // Leaving the old page committed the field, and its rules changed the fields in use.
        target = nextInTabRing(slot, forward);
        if (target < 0 || !showPage(target)) {
            return;
        }
    }
    if (QWidget* widget = displayedWidget(target)) {
        widget->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
}

bool TabConfigWindow::focusNextPrevChild(bool next) {
    const auto it = slotOf_.constFind(QApplication::focusWidget());
    if (it == slotOf_.constEnd()) {
        return QWidget::focusNextPrevChild(next);
    }
    moveToNextField(*it, next);
    return true;
}

void TabConfigWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter anywhere in the window works like Tab.
        guarded("Form_KeyDown", [this] { focusNextPrevChild(true); });
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TabConfigWindow::eventFilter(QObject* watched, QEvent* event) {
    // A press on a page tab has already moved the focus to the tab bar and committed the field
    // that was left. When the entry was refused the focus went back to it: the page stays.
    if (event->type() == QEvent::MouseButtonPress && entered_ != nullptr &&
        tabBars_.contains(static_cast<QTabBar*>(watched))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TabConfigWindow::fieldFocusIn(QWidget* widget, int slot, Qt::FocusReason reason) {
    if (widget == entered_) {
        return;
    }
    if (awayFromTheWindow(reason)) {
        // The window became active again with the focus on a field nobody is in: the focus
        // was put there while a message box had the activation, so the user is now in it.
        // While a commit runs, the focus may only be passing through.
        if (reason != Qt::ActiveWindowFocusReason || entered_ != nullptr || committing_ > 0) {
            return;
        }
    }
    entered_ = widget;
    const FieldWidgets& w = fields_.at(static_cast<size_t>(slot));
    if (widget == w.text) {
        guarded("txtP_GotFocus", [this, slot, &w] {
            txtP_GotFocus(ctx_, slot);
            ShowParameterTab(slot);
            SetTabStops();
            w.text->setSelection(w.text->cursorPosition(), kEntrySelection);
        });
    } else {
        guarded("cmbP_GotFocus", [this, slot] { ShowParameterTab(slot); });
    }
}

void TabConfigWindow::fieldFocusOut(QWidget* widget, int slot, Qt::FocusReason reason) {
    if (widget != entered_ || awayFromTheWindow(reason)) {
        return;
    }
    // A list's drop-down takes the focus into its own popup window without saying so.
    const QWidget* now = QApplication::focusWidget();
    if (now != nullptr && now->window() != window()) {
        return;
    }
    entered_ = nullptr;
    commit(widget, slot);
}

void TabConfigWindow::listChosen(int slot, int index) {
    SlotField& f = doc_.field(slot);
    const QComboBox* list = fields_.at(static_cast<size_t>(slot)).list;
    f.listIndex = index;
    f.listText = index >= 0 ? list->itemText(index) : QString();
}

void TabConfigWindow::commit(QWidget* widget, int slot) {
    ++committing_;
    const FieldWidgets& w = fields_.at(static_cast<size_t>(slot));
    if (widget == w.list) {
        guarded("cmbP_LostFocus", [this, slot, &w] {
            listChosen(slot, w.list->currentIndex());
            cmbP_LostFocus(ctx_, slot);
        });
    } else {
        guarded("txtP_LostFocus", [this, slot, &w] {
            doc_.setText(slot, w.text->text());
            txtP_LostFocus(ctx_, slot);
        });
    }
    --committing_;
    // The commit sets caption colours, and its rules enable and disable other fields.
    guarded("txtP_LostFocus", [this] { refreshAll(); });
    if (committing_ == 0 && pendingFocus_) {
        const FocusRequest request = *pendingFocus_;
        pendingFocus_.reset();
        applyFocus(request);
    }
}

void TabConfigWindow::onFocusRequested(int slot, FocusTarget target) {
    // Inside a commit the focus is on its way somewhere (and a message box may be up): the
    // request waits until the commit has finished.
    if (committing_ > 0) {
        pendingFocus_ = FocusRequest{slot, target};
        return;
    }
    applyFocus({slot, target});
}

void TabConfigWindow::applyFocus(const FocusRequest& request) {
    guarded("SetFocus", [this, &request] {
        // The list covers the entry while it is shown, so the request lands on whichever of
        // the two the user sees.
        QWidget* widget = displayedWidget(request.slot);
        if (widget == nullptr || !widget->isEnabled() || !showPage(request.slot)) {
            return;
        }
        widget->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace velmont
