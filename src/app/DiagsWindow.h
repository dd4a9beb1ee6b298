/*
 * Developer diagnostics window over a shared DiagList; exposes its list and check box and emits
 * closeRequested for its host to act on.
 */
#pragma once

#include <QWidget>

class QCheckBox;
class QListWidget;
class QPushButton;

namespace velmont {

class AppContext;
class DiagList;

// frmDiags: the developer diagnostics list.
class DiagsWindow final : public QWidget {
    Q_OBJECT
public:
    DiagsWindow(AppContext& ctx, DiagList& list);

    QListWidget* lstDiags() const { return list_; }
    QCheckBox* chkDiags() const { return enable_; }
    void cmdPrint_Click();

signals:
    void closeRequested();

private:
    AppContext& ctx_;
    DiagList& diags_;
    QListWidget* list_ = nullptr;
    QCheckBox* enable_ = nullptr;
};

} // namespace velmont
