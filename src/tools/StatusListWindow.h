#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QPrinter;

namespace velmont {

class AppContext;
class LedBar;
class StatusList;

// frmList: shows the shared status list with its progress bar and status text, and saves,
// loads, prints and clears it.
class StatusListWindow final : public QWidget {
    Q_OBJECT
public:
    StatusListWindow(AppContext& ctx, StatusList& list);

    QListWidget* lstLog() const { return log_; }
    LedBar* ledBar() const { return bar_; }
    QLabel* lblStatus() const { return status_; }

    // The toolbar's commands by button index: 1 Open, 2 Save, 3 Print, 5 Clear.
    void tbrList_ButtonClick(int index);
    bool openList(const QString& path);
    bool saveList(const QString& path);
    void printList(QPrinter& printer);
    // The question of closing the window; true when it may close.
    bool confirmClose();

signals:
    void hideRequested();

private:
    AppContext& ctx_;
    StatusList& list_;
    QListWidget* log_ = nullptr;
    LedBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
};

} // namespace velmont
