#pragma once

#include <QList>
#include <QString>

namespace velmont {

class AppContext;

// The two checks around a configuration download, against the connected drive.

// Copies every read-only parameter of the configuration's model from the drive into the
// document, logging each one whose value changes. False when the link failed: the connection is
// then closed, the user told, and the caller must stop. Other failures are reported and the
// caller may go on (the read-only values were not all refreshed; the verification shows which).
bool GetReadonly(AppContext& ctx);

enum class Verification {
    Matches,   // every parameter read back equals the configuration
    Differs,   // at least one differs, could not be read, or the check could not finish
    LinkFailed // the link failed: the connection is closed and the user was told
};

// One parameter the verification found different from the configuration, or could not read.
struct ParameterDifference {
    int slot = 0;
    QString code;       // displayCode(slot), e.g. "P1.01"
    QString configured; // the configuration's field text
    QString drive;      // the drive's value as registerText(raw, resolution); empty when unread
};

// Reads every parameter of the model back from the drive and logs each one that differs from
// the configuration. Changes nothing in the configuration. With differences, each logged
// parameter is also added there, in the catalogue's order.
Verification LogicCheck(AppContext& ctx, QList<ParameterDifference>* differences = nullptr);

} // namespace velmont
