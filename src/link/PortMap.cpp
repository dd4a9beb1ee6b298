/*
 * Maps port positions to device paths. Entries set through setDevice, usually filled by
 * installedPortMap from the catalogue's rows, take priority over the computed default for their
 * position. Any lookup outside 0..PortCount-1 yields an empty string.
 */
#include "link/PortMap.h"

#include "catalogue/CatalogueConnection.h"
#include "catalogue/Recordset.h"

namespace velmont::link {

QString PortMap::devicePath(int position) const {
    if (position < 0 || position >= PortCount) {
        return {};
    }
    const auto it = devices_.constFind(position);
    // A position with no entry falls back to the default rule, so removing an entry restores that
    // rule.
    return it != devices_.cend() ? *it : defaultDevicePath(position);
}

void PortMap::setDevice(int position, const QString& path) {
    if (position < 0 || position >= PortCount) {
        return;
    }
    if (path.isEmpty()) {
        devices_.remove(position);
    } else {
        devices_.insert(position, path);
    }
}

QString PortMap::defaultDevicePath(int position) {
    if (position < 0 || position >= PortCount) {
        return {};
    }
    if (position < 100) {
        return QStringLiteral("/dev/ttyUSB%1").arg(position);
    }
    if (position < 200) {
        // Example: position 105 gives /dev/ttyS5, and position 255 gives /dev/ttyACM55.
        return QStringLiteral("/dev/ttyS%1").arg(position - 100);
    }
    return QStringLiteral("/dev/ttyACM%1").arg(position - 200);
}

QString PortMap::portName(int position) {
    // There is no range check here: position 0 gives "Com 1", and position 255 gives "Com 256".
    return QStringLiteral("Com %1").arg(position + 1);
}

PortMap installedPortMap(CatalogueConnection& catalogue) {
    PortMap ports;
    Recordset rows = catalogue.comPorts();
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        bool ok = false;
        const int port = rows.value(QStringLiteral("Port")).toInt(&ok);
        // The Port column counts from 1, so port 3 lands at position 2. A non-numeric or
        // out-of-range Port is skipped. A Device that is empty after trimming leaves the position
        // on the default rule.
        if (ok && port >= 1 && port <= PortMap::PortCount) {
            ports.setDevice(port - 1, rows.value(QStringLiteral("Device")).toString().trimmed());
        }
    }
    return ports;
}

} // namespace velmont::link
