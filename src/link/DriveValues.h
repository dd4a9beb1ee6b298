#pragma once

#include <QString>
#include <QVector>

namespace velmont {

// The connected drive as status polling last read it. "Not Connected" while offline.
struct DriveValues {
    QString DriveSeries = QStringLiteral("Not Connected");
    QString DriveModel = QStringLiteral("Not Connected");
    QString DriveRev = QStringLiteral("Not Connected");
    int DriveStatusWord = 0;
    int DriveFaultCode = 0;
    QString RunStateText;
    QString JogText;
    QString DirectionText;
    // Raw register values: 17 monitor entries (ST00.02 on), PID values and PID presets.
    QVector<float> MonitorValues = QVector<float>(17, 0.0F);
    QVector<float> PidValues = QVector<float>(12, 0.0F);
    QVector<float> PidPresetValues = QVector<float>(3, 0.0F);
};

} // namespace velmont
