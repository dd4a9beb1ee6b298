#pragma once

#include "reports/Update.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace velmont {

class AppContext;
class Frame;

// frmUpdate, "Configuration Update": the models and revisions the open configuration may move
// to, picked from a list; "OK" runs the change, "Cancel" closes the dialog.
class UpdateWindow final : public QWidget {
    Q_OBJECT
public:
    explicit UpdateWindow(AppContext& ctx, QWidget* parent = nullptr);

    void Form_Load();
    void cmdOK_Click();
    void cmdCancel_Click();

    QLabel* lblUpdate() const { return lblUpdate_; }
    QComboBox* cmbDrives() const { return cmbDrives_; }
    QPushButton* cmdOK() const { return cmdOK_; }
    QPushButton* cmdCancel() const { return cmdCancel_; }
    // The targets behind the list's lines, in the same order.
    const std::vector<UpdateTarget>& targets() const { return targets_; }

signals:
    // The dialog is done: the frame unloads it.
    void closeRequested();

private:
    AppContext& ctx_;
    std::vector<UpdateTarget> targets_;
    QLabel* lblUpdate_ = nullptr;
    QComboBox* cmbDrives_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

// Utilities > "Change Drive Rating" (command "mnuUpdate").
void installUpdate(Frame& main, AppContext& ctx);

// Opens the dialog over the frame, or brings an open one to the front.
UpdateWindow& showUpdateWindow(Frame& main, AppContext& ctx);

} // namespace velmont
