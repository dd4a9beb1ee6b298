#pragma once

#include <QString>

class QLockFile;

namespace velmont {

class AppContext;

// The windows that start-up brings up, in the order it brings them up.
class StartupWindows {
public:
    virtual ~StartupWindows() = default;
    // First touch of the main window: it loads and blanks status panel 3.
    virtual void touchMainWindow() = 0;
    virtual void loadEditorHidden() = 0;
    virtual void showMainWindow() = 0;
    virtual void showNavigator() = 0;
    virtual void showSplash() = 0;
    virtual void setEditorNormal() = 0;
};

enum class StartupResult { Running, SecondInstance, LibraryNotTrusted, LibraryInWorkingFolder };

// The program's entry procedure. The lock stays held for the life of the process.
StartupResult Main(AppContext& ctx, StartupWindows& windows, QLockFile& instanceLock);

// Reads the installation settings row into ctx.state.CustInfoRecordset.
void Custinfo(AppContext& ctx);

// The "QuickScreen" switch of the settings row; throws a Failure when it cannot be read.
bool quickScreenSetting(AppContext& ctx);

} // namespace velmont
