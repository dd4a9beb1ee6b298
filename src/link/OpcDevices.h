#pragma once

#include <QString>
#include <QStringList>

namespace velmont {

class Pacer;

// Lists the devices an OPC server publishes: every channel (a folder under the server's objects
// whose name does not start with "_") and the devices inside it, as "channel.device". Returns 0
// on success; -1 with "Invalid Parameter 'OPCServer' cannot be zero-length" for an empty server
// or "No Channels Defined" when the server has no channel; otherwise the server's status code
// as a 32-bit number with the reason in error. Waits, serving events, at most a few seconds.
qint32 GetDevices(const QString& server, const QString& endpointUrl, QStringList* devices, QString* error,
                  bool omitSystemGroups, const Pacer& pacer, double connectSeconds = 3.0);

} // namespace velmont
