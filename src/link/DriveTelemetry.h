#pragma once

#include "link/DriveValues.h"

#include <QObject>

namespace velmont {

// What a poll tick found. Skipped: a poll was already running (the tick came inside its wait).
enum class LinkHealth { Offline, Healthy, Lost, Skipped };

// The connected drive as the link last read it: the one owner of its identity, status word,
// monitor and PID values and of the link's health. Only the drive link writes here; windows and
// tools read values() and follow the signals, which fire when something really changed.
class DriveTelemetry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const DriveValues& values() const { return values_; }
    LinkHealth health() const { return health_; }

    // P9.41 and P9.42 as texts (the identity read), and the firmware revision (ST00.16).
    void setSeriesAndModel(const QString& series, const QString& model);
    void setRevision(const QString& rev);
    // All three at once, "Not Connected" when offline.
    void setIdentity(const QString& series, const QString& model, const QString& rev);
    void clearIdentity();

    void setFaultCode(int code);
    // The status word and the texts decoded from it; a negative word changes no text.
    void setStatusWord(int word);
    // The texts as a status word of the drive gives them.
    void setStatusTexts(const QString& run, const QString& jog, const QString& direction);
    void setMonitorValue(int index, float value);
    void setPidValue(int index, float value);
    void setPidPresetValue(int index, float value);

    void setHealth(LinkHealth health);

signals:
    void identityChanged();
    void statusChanged();
    void monitorChanged();
    void pidChanged();
    void healthChanged(velmont::LinkHealth health);

private:
    DriveValues values_;
    LinkHealth health_ = LinkHealth::Offline;
};

} // namespace velmont
