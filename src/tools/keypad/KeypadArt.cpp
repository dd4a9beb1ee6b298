/*
 * Draws the keypad's compiled-in SVG drawings: directly onto a painter, as square pixmaps of a
 * lamp state, or as an arrow icon with three sizes; each drawing's renderer is parsed on first use
 * and kept for the program's life.
 */
#include "tools/keypad/KeypadArt.h"

#include <QPainter>
#include <QSvgRenderer>
#include <map>
#include <memory>

namespace velmont::keypad::art {

namespace {

// The map key is the drawing's name, the resource path ":/keypad/<name>.svg"; operator[] inserts
// an empty pointer on first use, which is then filled.
QSvgRenderer& renderer(const QString& name) {
    // Parsed once per drawing; the window repaints often while the drive runs.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    std::unique_ptr<QSvgRenderer>& r = renderers[name];
    if (r == nullptr) {
        r = std::make_unique<QSvgRenderer>(QStringLiteral(":/keypad/") + name + QStringLiteral(".svg"));
    }
    return *r;
}

QPixmap draw(const QString& name, int size) {
    // A transparent fill first, so the drawing's uncovered parts stay see-through.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer(name).render(&painter, QRectF(0, 0, size, size));
    return pixmap;
}

} // namespace

void paint(QPainter& painter, const QString& name, const QRectF& where) {
    renderer(name).render(&painter, where);
}

// Transition, and any value outside the four, draws the transition lamp.
QPixmap lamp(Lamp state, int size) {
    switch (state) {
    case Lamp::White:
        return draw(QStringLiteral("lamp-white"), size);
    case Lamp::Off:
        return draw(QStringLiteral("lamp-off"), size);
    case Lamp::On:
        return draw(QStringLiteral("lamp-on"), size);
    case Lamp::Transition:
        break;
    }
    return draw(QStringLiteral("lamp-transition"), size);
}

QIcon arrow(bool up) {
    QIcon icon;
    // Three pixmaps let the icon pick the nearest size for the button.
    for (const int size : {24, 32, 48}) {
        icon.addPixmap(draw(up ? QStringLiteral("up") : QStringLiteral("down"), size));
    }
    return icon;
}

} // namespace velmont::keypad::art
