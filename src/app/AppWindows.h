#pragma once

#include "app/Startup.h"

#include <QPointer>
#include <memory>

namespace velmont {

class AppContext;
class MainWindow;
class Splash;

// Brings up the real windows for start-up, in the order it asks for them.
class AppWindows final : public StartupWindows {
public:
    explicit AppWindows(AppContext& ctx);
    ~AppWindows() override;

    void touchMainWindow() override;
    void loadEditorHidden() override;
    void showMainWindow() override;
    void showNavigator() override;
    void showSplash() override;
    void setEditorNormal() override;

    MainWindow* mainWindow() const { return main_.get(); }
    Splash* splash() const;

private:
    AppContext& ctx_;
    std::unique_ptr<MainWindow> main_;
    QPointer<Splash> splash_;
};

} // namespace velmont
