#pragma once

#include <functional>

namespace velmont {

// Waits that keep the event loop running. Every pause of the program and every wait on a
// busy transaction goes through here, so the nested event loops live in one place.
// The time scale only exists for tests: 1.0 is real time, 0.0 makes a pause return after
// one round of event processing.
class Pacer {
public:
    explicit Pacer(double timeScale = 1.0) : timeScale_(timeScale) {}

    void setTimeScale(double scale) { timeScale_ = scale; }
    double timeScale() const { return timeScale_; }

    // Returns after the given number of seconds, letting pending events run all the while.
    // Measured on a monotonic clock, so it keeps counting across midnight.
    void pause(double seconds) const;

    // Processes events until done() is true or the time-out passes; true when done. This waits
    // for something to happen (a transaction to end), so it always counts real time.
    bool waitUntil(const std::function<bool()>& done, double timeoutSeconds) const;

private:
    double timeScale_;
};

} // namespace velmont
