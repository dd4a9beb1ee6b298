#pragma once

#include <QDialog>

class QTimer;

namespace velmont {

// frmSplash: the start-up picture. It closes after about six seconds or on a click, and then
// maximises the main window; a key press closes it and leaves the main window as it is.
class Splash final : public QDialog {
    Q_OBJECT
public:
    explicit Splash(QWidget& mainWindow);

    void tmrSplash_Timer();
    int ticks() const { return ticks_; }
    QTimer* timer() const { return timer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void closeAndMaximise();

    QWidget& main_;
    QPixmap picture_;
    QTimer* timer_ = nullptr;
    int ticks_ = 0;
};

} // namespace velmont
