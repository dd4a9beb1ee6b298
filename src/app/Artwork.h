#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

namespace velmont::artwork {

// The program's pictures, drawn here rather than shipped as bitmaps.
QIcon programIcon();
// Toolbar picture by key: "New", "Open", "Save", "Connect", "Disconnect", "Trend", "Detail",
// "Schematic", "Wizard1", "AutoDetect", "Wizard", "VQ", "Help", "Upload", "Download", "Print",
// "Clear". Any other key gets a "VQ" badge.
QIcon toolbarIcon(const QString& key);
QPixmap splashPicture(const QString& version);
QPixmap aboutBackground(const QSize& size);

} // namespace velmont::artwork
