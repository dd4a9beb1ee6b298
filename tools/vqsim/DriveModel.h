#pragma once

#include <QList>
#include <QMap>
#include <QString>

namespace vqsim {

// One parameter register as the drive holds it: limits and default already in register units.
struct ParameterRegister {
    int slot = 0;    // g × 100 + nn
    int address = 0; // register number g × 256 + nn + 1
    double resolution = 1.0;
    int minimum = 0; // register units
    int maximum = 0;
    int initial = 0;
    bool readOnly = false;
    QList<int> choices; // list parameters: the values the register may hold; empty for numbers
};

// What the simulator needs to know about one model and firmware revision.
struct DriveModel {
    QString series; // "02"
    QString model;  // "05"
    QString rev;    // "107"
    int supplyVoltage = 230;
    QMap<int, ParameterRegister> registers; // by register number
    // Per group, the highest parameter number any model of the series has: registers Pg.00 up
    // to it answer, those the model lacks with 0.
    QMap<int, int> lastNumberOfGroup;

    int seriesNumber() const { return series.toInt(); }
};

// Reads the model from the catalogue VQ.vqd; throws velmont::Failure when the catalogue cannot be
// read or does not know the model.
DriveModel loadDriveModel(const QString& cataloguePath, const QString& series, const QString& model,
                          const QString& rev);

// The register value of a display value: 12.5 at resolution 0.1 is 125.
int toRegister(double value, double resolution);
// The code a list line begins with: "03: External reset" is 3; nullopt-like -1 when there is none.
int listLineCode(const QString& line);

} // namespace vqsim
