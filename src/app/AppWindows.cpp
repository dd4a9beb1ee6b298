/*
 * Puts up the start-up windows through the StartupWindows calls. The first touchMainWindow makes
 * the main window, only once, and every other step acts on it, the splash included, so that call
 * must come first.
 */
#include "app/AppWindows.h"

#include "app/MainWindow.h"
#include "app/Splash.h"

#include <QLabel>
#include <QMdiSubWindow>

namespace velmont {

AppWindows::AppWindows(AppContext& ctx) : ctx_(ctx) {}

AppWindows::~AppWindows() {
    // QPointer reads null once the splash is gone, and deleting null does nothing.
    delete splash_.data();
}

Splash* AppWindows::splash() const {
    return splash_.data();
}

void AppWindows::touchMainWindow() {
    if (!main_) {
        main_ = std::make_unique<MainWindow>(ctx_);
    }
    main_->panel(3)->setText(QStringLiteral(" "));
}

void AppWindows::loadEditorHidden() {
    main_->editorWindow()->hide();
}

void AppWindows::showMainWindow() {
    main_->show();
}

void AppWindows::showNavigator() {
    main_->showNavigator();
}

void AppWindows::showSplash() {
    splash_ = new Splash(*main_);
    splash_->show();
    splash_->activateWindow();
}

void AppWindows::setEditorNormal() {
    main_->editorWindow()->setWindowState(Qt::WindowNoState);
}

} // namespace velmont
