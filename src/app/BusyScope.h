#pragma once

namespace velmont {

class ShellControl;

// A long operation's hold on the frame: while the scope lives, what it holds is held (the poll
// timer and the document timer stopped, the frame locked, the busy pointer up), and when it
// ends, on whatever path (a return, a failure, a lost link), everything it held is given back.
// An operation that must give something back before it ends (the poll before a last question)
// restores that part early; the rest follows at the end.
class BusyScope {
public:
    enum Hold : unsigned {
        PollTimer = 1U << 0,
        DocumentTimer = 1U << 1,
        Frame = 1U << 2,
        Pointer = 1U << 3,
        Everything = PollTimer | DocumentTimer | Frame | Pointer,
    };

    BusyScope(ShellControl* shell, unsigned hold);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

    // Takes more: a step that needs the document timer stopped too, or the frame again after a
    // failure report gave it back.
    void take(unsigned hold);
    // Gives back part of the hold now (all by default).
    void restore(unsigned hold = Everything);
    unsigned held() const { return held_; }

private:
    ShellControl* shell_;
    unsigned held_ = 0;
};

} // namespace velmont
