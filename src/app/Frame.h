#pragma once

#include <QString>
#include <functional>

class QMdiArea;

namespace velmont {

class DriveLink;

// What a window or command of another folder may ask of the program's frame: register and run
// commands by their control names, place child windows, reach the drive link. The main window
// is the one frame; nothing outside the shell needs more of it.
class Frame {
public:
    virtual ~Frame() = default;
    virtual void setCommand(const QString& name, const std::function<void()>& handler) = 0;
    virtual void runCommand(const QString& name) = 0;
    // An open window may hold a command unavailable (the trend holds PID Tuning) until it lets
    // go; the command's needs are not asked while it is held.
    virtual void holdCommand(const QString& name, bool held) = 0;
    virtual QMdiArea* mdiArea() const = 0;
    virtual DriveLink& driveLink() = 0;
};

} // namespace velmont
