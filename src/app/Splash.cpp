/*
 * A frameless, always-on-top splash dialog. It paints one picture, centres itself on the primary
 * screen, and counts one-second ticks until the sixth one closes it.
 */
#include "app/Splash.h"

#include "app/Artwork.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace velmont {

Splash::Splash(QWidget& mainWindow)
    : QDialog(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      main_(mainWindow), picture_(artwork::splashPicture(QStringLiteral(VELMONT_VERSION))) {
    setObjectName(QStringLiteral("frmSplash"));
    // Closing deletes the dialog, and the timer with it as its child.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(picture_.size());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // The screen's centre minus the dialog's own centre places the picture mid-screen.
        move(screen->geometry().center() - rect().center());
    }
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("tmrSplash"));
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, &Splash::tmrSplash_Timer);
    timer_->start();
}

void Splash::tmrSplash_Timer() {
    // The sixth tick comes about six seconds after construction.
    if (++ticks_ >= 6) {
        closeAndMaximise();
    }
}

void Splash::closeAndMaximise() {
    timer_->stop();
    main_.showMaximized();
    close();
}

void Splash::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

void Splash::mousePressEvent(QMouseEvent* /*event*/) {
    closeAndMaximise();
}

void Splash::keyPressEvent(QKeyEvent* /*event*/) {
    // Stopped before closing, so no tick arrives to maximise the main window after a key press.
    timer_->stop();
    close();
}

} // namespace velmont
