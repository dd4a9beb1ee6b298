#pragma once

#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace velmont {

class MainWindow;

// frmStartup: the project navigator, a starting point offering the common first actions.
class Navigator final : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(MainWindow& main);

    // Option numbers as the window numbers them: 0, 4, 2, 6, 3 visible; 1 and 5 hidden.
    void select(int option);
    int selected() const;
    void cmdClose_Click();
    void resetSelection() { select(3); }

signals:
    void closeRequested();

private:
    MainWindow& main_;
    QButtonGroup* options_ = nullptr;
};

} // namespace velmont
