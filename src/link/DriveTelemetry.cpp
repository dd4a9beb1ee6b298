/*
 * Setters for the drive's last-read state. Each one writes through the change-detecting store
 * helper and emits its group's signal (identity, status, monitor, PID or health) only when at
 * least one stored value actually differed, so repeated polls of unchanged values stay silent.
 */
#include "link/DriveTelemetry.h"

namespace velmont {

namespace {

// Stores a value; true when it changed.
template <typename T>
bool store(T& target, const T& value) {
    // Equality is tested before assigning, so T needs operator==; for floats this is an exact
    // comparison.
    if (target == value) {
        return false;
    }
    target = value;
    return true;
}

const QString kNotConnected = QStringLiteral("Not Connected");

} // namespace

void DriveTelemetry::setSeriesAndModel(const QString& series, const QString& model) {
    // Bitwise | rather than || so both stores always run; with || a changed series would skip
    // storing the model.
    const bool changed = store(values_.DriveSeries, series) | store(values_.DriveModel, model);
    if (changed) {
        emit identityChanged();
    }
}

void DriveTelemetry::setRevision(const QString& rev) {
    if (store(values_.DriveRev, rev)) {
        emit identityChanged();
    }
}

void DriveTelemetry::setIdentity(const QString& series, const QString& model, const QString& rev) {
    const bool changed =
        store(values_.DriveSeries, series) | store(values_.DriveModel, model) | store(values_.DriveRev, rev);
    if (changed) {
        emit identityChanged();
    }
}

void DriveTelemetry::clearIdentity() {
    // Goes through setIdentity so identityChanged fires only if the drive was not already shown as
    // not connected.
    setIdentity(kNotConnected, kNotConnected, kNotConnected);
}

void DriveTelemetry::setFaultCode(int code) {
    if (store(values_.DriveFaultCode, code)) {
        emit statusChanged();
    }
}

void DriveTelemetry::setStatusWord(int word) {
    bool changed = store(values_.DriveStatusWord, word);
    // A negative word is still stored in DriveStatusWord, but the three texts keep their previous
    // values.
    if (word >= 0) {
        static const char* const run[] = {"STOP", "Run To Stop Transition", "Standby", "RUN"};
        static const char* const direction[] = {"FWD", "Rev To Fwd Transition", "Fwd To Rev Transition",
                                                "REV"};
        // Bits 0-1 pick the run state, bit 2 the jog text and bits 3-4 the direction. For example,
        // word 11 gives run[3] "RUN", a blank jog text, and (11 & 24) >> 3 = 1, "Rev To Fwd
        // Transition". Each mask yields 0 to 3, so the four-entry tables are never overrun.
        changed = store(values_.RunStateText, QString::fromLatin1(run[word & 3])) | changed;
        changed =
            store(values_.JogText, (word & 4) != 0 ? QStringLiteral("JOG Active") : QStringLiteral(" ")) |
            changed;
        changed = store(values_.DirectionText, QString::fromLatin1(direction[(word & 24) >> 3])) | changed;
    }
    if (changed) {
        emit statusChanged();
    }
}

void DriveTelemetry::setStatusTexts(const QString& run, const QString& jog, const QString& direction) {
    const bool changed = store(values_.RunStateText, run) | store(values_.JogText, jog) |
                         store(values_.DirectionText, direction);
    if (changed) {
        emit statusChanged();
    }
}

void DriveTelemetry::setMonitorValue(int index, float value) {
    // Out-of-range indices are ignored silently; the bounds test comes first so store never
    // touches a missing element.
    if (index >= 0 && index < values_.MonitorValues.size() && store(values_.MonitorValues[index], value)) {
        emit monitorChanged();
    }
}

void DriveTelemetry::setPidValue(int index, float value) {
    if (index >= 0 && index < values_.PidValues.size() && store(values_.PidValues[index], value)) {
        emit pidChanged();
    }
}

void DriveTelemetry::setPidPresetValue(int index, float value) {
    if (index >= 0 && index < values_.PidPresetValues.size() &&
        store(values_.PidPresetValues[index], value)) {
        emit pidChanged();
    }
}

void DriveTelemetry::setHealth(LinkHealth health) {
    if (health == LinkHealth::Skipped) {
        return; // a tick inside a running poll says nothing about the link
    }
    if (store(health_, health)) {
        emit healthChanged(health);
    }
}

} // namespace velmont
