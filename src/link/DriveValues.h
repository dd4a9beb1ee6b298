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
    QVector<double> MonitorValues;
};

} // namespace velmont
