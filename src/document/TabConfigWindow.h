#pragma once

#include "document/ConfigDocument.h"
#include "document/Slots.h"

#include <QHash>
#include <QList>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTabWidget;

namespace velmont {

class AppContext;

// frmTabConfig: the detailed configuration editor, a view on the configuration document.
// Loaded hidden at start-up and alive for the whole run. Its widgets are built once and
// updated in place from the document; the document stays the only store of values.
//
// Focus rules: a field is "entered" when it receives the focus from the user or the program,
// and committed (the entry validation) when the focus leaves it for anything but a popup or
// another top-level window (a message box, another program). A commit that asks for the focus
// back gets it once the commit has finished, so a message box inside a commit never commits
// the same field a second time, and the field that the focus was heading for is not entered.
class TabConfigWindow final : public QWidget {
    Q_OBJECT
public:
    explicit TabConfigWindow(AppContext& ctx);
    ~TabConfigWindow() override;

    // Brings the group tab and the page that hold the slot to the front. A field that has the
    // focus on a page about to be hidden is committed first; when its entry is refused, the
    // pages stay and the focus stays in it.
    void ShowParameterTab(int slot);
    // Gives every field in use its tab stop.
    void SetTabStops();

    // Hides and shows the editor's window so that it comes to the front (View > Detailed,
    // Open, a new configuration, an upload); hides it ("Done").
    void showEditor();
    void hideEditor();

    // End of quick-start step 0..7: hides the editor, the step's button and dots, shows
    // "Done" and every group tab again, and tells the wizard.
    void cmdWiz_Click(int step);

    // The multi-speed matrices and the closed-loop diagram come from elsewhere: the editor asks
    // for them by window name ("frmTruthTable", "frmTruthTable2", "frmClosedLoopDiagram").
    void setWindowOpener(std::function<void(const QString& window)> open) { openWindow_ = std::move(open); }

    // The widgets, for the windows that show and hide them and for tests. nullptr for a slot
    // without the widget.
    QLineEdit* txtP(int slot) const;
    QComboBox* cmbP(int slot) const;
    QLabel* lblP(int slot) const;
    QTabWidget* tabDetails() const { return tabDetails_; }
    QTabWidget* ssTab(int group) const;
    QPushButton* cmdClose() const { return cmdClose_; }
    QPushButton* cmdWiz(int step) const;
    QPushButton* referenceButton(int group) const; // cmdP200_Truth, cmdTruthMatrix, ...
    QWidget* quickStartDot(int step, int index) const;
    int quickStartDotCount(int step) const;
    QWidget* dotQuickStart() const { return dotQuickStart_; }
    QLabel* lblQuickStart() const { return lblQuickStart_; }

signals:
    // A quick-start step ended in the editor: the wizard marks it done and comes to the front.
    void wizardStepDone(int step);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct FieldWidgets {
        QLabel* caption = nullptr;
        QLineEdit* text = nullptr;
        QComboBox* list = nullptr;
        QWidget* dot = nullptr;
    };
    struct FocusRequest {
        int slot;
        FocusTarget target;
    };

    // Runs an event handler's body; a failure goes to the error reporter under the handler's
    // name ("frmTabConfig, txtP_GotFocus") and never leaves the event.
    void guarded(const char* handler, const std::function<void()>& body);

    void buildWidgets();
    QWidget* buildGroupPage(int group);
    QWidget* buildFieldPage(int first, int last);
    QWidget* buildBottomRow();

    void refreshSlot(int slot);
    void refreshAll();
    void onReset();
    void relayout();
    void onFocusRequested(int slot, FocusTarget target);
    void applyFocus(const FocusRequest& request);

    void fieldFocusIn(QWidget* widget, int slot, Qt::FocusReason reason);
    void fieldFocusOut(QWidget* widget, int slot, Qt::FocusReason reason);
    void commit(QWidget* widget, int slot);
    void listChosen(int slot, int index);

    // ShowParameterTab; false when leaving the field that had the focus was refused, in which
    // case the pages stay as they were and the refused field keeps the focus.
    bool showPage(int slot);
    bool staysVisible(const QWidget* widget, int group, int page) const;
    // The widget that stands for a slot on screen (the list covers the entry when shown).
    QWidget* displayedWidget(int slot) const;
    bool inTabRing(int slot) const;
    int nextInTabRing(int slot, bool forward) const;
    void moveToNextField(int slot, bool forward);

    void openReference(int group);
    void cmdClose_Click();

    AppContext& ctx_;
    ConfigDocument& doc_;
    std::array<FieldWidgets, kLastFieldSlot + 1> fields_{};
    QHash<const QObject*, int> slotOf_;
    QTabWidget* tabDetails_ = nullptr;
    QList<QTabWidget*> ssTabs_;
    QList<QWidget*> groupPages_;
    QList<QList<QWidget*>> fieldPages_;
    QList<QTabBar*> tabBars_;
    QList<QPushButton*> referenceButtons_;
    QList<QPushButton*> cmdWiz_;
    QList<QList<QWidget*>> dots_;
    QPushButton* cmdClose_ = nullptr;
    QWidget* dotQuickStart_ = nullptr;
    QLabel* lblQuickStart_ = nullptr;
    std::function<void(const QString&)> openWindow_;

    // The field the user is in: committed when the focus leaves it.
    QWidget* entered_ = nullptr;
    int committing_ = 0;
    std::optional<FocusRequest> pendingFocus_;
};

} // namespace velmont
