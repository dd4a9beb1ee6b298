/*
 * Applies and gives back the hold flags through ShellControl. held_ keeps what is held, so each
 * part is given back once, by an early restore or by the destructor.
 */
#include "app/BusyScope.h"

#include "app/ErrorReporter.h"

namespace velmont {

BusyScope::BusyScope(ShellControl* shell, unsigned hold) : shell_(shell) {
    take(hold);
}

BusyScope::~BusyScope() {
    restore();
}

void BusyScope::take(unsigned hold) {
    // Recorded even without a shell, so held() reports the hold either way.
    held_ |= hold;
    if (shell_ == nullptr) {
        return;
    }
    if ((hold & Pointer) != 0) {
        shell_->setBusyPointer();
    }
    if ((hold & Frame) != 0) {
        shell_->disableMainWindow();
    }
    if ((hold & PollTimer) != 0) {
        shell_->stopPollTimer();
    }
    if ((hold & DocumentTimer) != 0) {
        shell_->stopDocumentTimer();
    }
}

void BusyScope::restore(unsigned hold) {
    // Only what is both held and asked for is given back. Holding PollTimer|Frame (5) and
    // restoring Frame|Pointer (12) gives 4, the frame alone, and leaves 1 held.
    const unsigned giving = held_ & hold;
    held_ &= ~hold;
    if (shell_ == nullptr || giving == 0) {
        return;
    }
    if ((giving & Frame) != 0) {
        shell_->enableMainWindow();
    }
    if ((giving & Pointer) != 0) {
        shell_->resetPointer();
    }
    if ((giving & PollTimer) != 0) {
        shell_->startPollTimer();
    }
    if ((giving & DocumentTimer) != 0) {
        shell_->startDocumentTimer();
    }
}

} // namespace velmont
