#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QMdiSubWindow;
class QPushButton;

namespace velmont {

class AppContext;
class Frame;
class TabConfigWindow;

// frmWizardMain: the quick-start checklist. Each row opens one parameter group in the detailed
// editor with its quick-start dots and step-done button; the editor tells us when the step
// ends. While the wizard is open the commands that would replace or close the configuration
// under it are held by the frame.
class WizardWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 7;

    WizardWindow(Frame& frame, AppContext& ctx, TabConfigWindow& editor);

    QWidget* boxWiz(int row) const;
    QLabel* lblWizard(int row) const;
    QPushButton* cmdWizard(int row) const;
    QPushButton* cmdSave() const { return cmdSave_; }
    QPushButton* cmdClose() const { return cmdClose_; }
    // True once the row's step was finished at least once (its square is green).
    bool rowDone(int row) const;
    // The row whose step is open in the editor, or -1.
    int openStep() const { return openStep_; }

    void cmdWizard_Click(int row);
    void lblWizard_Click(int row);
    void cmdSave_Click();
    void cmdClose_Click();

    // The commands held while the wizard is open: every one that would replace the
    // configuration, close it or show it another way.
    static const QStringList& heldCommands();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void guarded(const QString& location, const std::function<void()>& body);
    void Form_Load();
    void Form_Unload();
    void startStep(int row);
    void stepDone(int step);
    void askToSave();
    void paintBox(int row);
    QMdiSubWindow* subWindow() const;

    Frame& frame_;
    AppContext& ctx_;
    QPointer<TabConfigWindow> editor_;
    std::array<QWidget*, kRows> boxes_{};
    std::array<QLabel*, kRows> labels_{};
    std::array<QPushButton*, kRows> goButtons_{};
    std::array<bool, kRows> done_{};
    QPushButton* cmdSave_ = nullptr;
    QPushButton* cmdClose_ = nullptr;
    int openStep_ = -1;
    bool loaded_ = false;
    bool closeAnswered_ = false;
};

// The wizard's command "frmWizardMain": shows the wizard on the open quick-start configuration
// (the New Configuration dialog runs it once the configuration is saved). The editor is asked
// for when the wizard opens.
void installWizard(Frame& frame, AppContext& ctx, std::function<TabConfigWindow&()> editor);
// The open wizard, or none.
WizardWindow* wizardWindow(Frame& frame);

} // namespace velmont
