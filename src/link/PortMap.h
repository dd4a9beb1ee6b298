#pragma once

#include <QMap>
#include <QString>

namespace velmont {
class CatalogueConnection;
}

namespace velmont::link {

// Which device stands behind each of the 256 ports "Com 1" to "Com 256" that the program offers.
// A port position is the control's ComPort: 0 for "Com 1". Entries set here (the installation's
// own table) win; every other position follows the default rule, which a technician can count on
// without any setting:
//   Com 1   .. Com 100  ->  /dev/ttyUSB0 .. /dev/ttyUSB99   (USB-RS485 adapters)
//   Com 101 .. Com 200  ->  /dev/ttyS0   .. /dev/ttyS99     (built-in and PCI ports)
//   Com 201 .. Com 256  ->  /dev/ttyACM0 .. /dev/ttyACM55   (adapters of the modem class)
class PortMap {
public:
    static constexpr int PortCount = 256;

    // The device for a position; empty outside 0..255.
    QString devicePath(int position) const;
    // Puts a device behind a position (a pseudo-terminal in tests, a by-id path on a bench);
    // an empty path returns the position to the default rule. Positions outside 0..255 are ignored.
    void setDevice(int position, const QString& path);

    static QString defaultDevicePath(int position);
    // "Com 1" for position 0.
    static QString portName(int position);

private:
    QMap<int, QString> devices_;
};

// The installation's port table from the catalogue: the rows of tblComPorts over the built-in
// table. Rows outside Com 1 to Com 256 are passed over.
PortMap installedPortMap(CatalogueConnection& catalogue);

} // namespace velmont::link
