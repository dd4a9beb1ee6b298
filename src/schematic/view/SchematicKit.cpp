/*
 * Holds shared drawing helpers for the schematic view. They pick and cache the SVG artwork for a
 * symbol's code, build fonts and fitted text, and add wires, terminals, grounds, shields and text
 * to a QGraphicsScene. Items are stacked by z-value: wires and shield rings at 2, terminals and
 * text at 3, so terminals sit over wire ends and text sits above the wiring.
 */
#include "schematic/view/SchematicKit.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QHash>
#include <QPainterPath>
#include <QSvgRenderer>

namespace velmont::schematic::kit {

// Artwork lives in the program's resources; each drawing is read once per process. A drawing
// that cannot be read gives none (the symbol stays without a picture, its code still holds).
QSvgRenderer* art(const QString& name) {
    // The cache outlives every view, and each renderer is parented to the application object, so
    // it lasts until that object is destroyed.
    static QHash<QString, QSvgRenderer*> loaded;
    if (auto found = loaded.constFind(name); found != loaded.constEnd()) {
        return found.value();
    }
    auto* renderer = new QSvgRenderer(QStringLiteral(":/schematic/") + name + QStringLiteral(".svg"),
                                      QCoreApplication::instance());
    if (!renderer->isValid()) {
        delete renderer;
        renderer = nullptr;
    }
    // A failed load is cached as nullptr too, so it is never retried.
    loaded.insert(name, renderer);
    return renderer;
}

QSvgRenderer* protectionArt(QChar code) {
    switch (code.toLatin1()) {
    case '0':
        return art(QStringLiteral("breaker"));
    case '1':
        return art(QStringLiteral("disconnect"));
    case '2':
        return art(QStringLiteral("fused-disconnect"));
    // Code 3 (no protection) and any other code draw nothing.
    default:
        return nullptr;
    }
}

QSvgRenderer* reactorArt(QChar code) {
    // Any code other than '0', including unexpected ones, uses reactor-1.
    return art(code == QLatin1Char('0') ? QStringLiteral("reactor-0") : QStringLiteral("reactor-1"));
}

QSvgRenderer* deviceArt(QChar code) {
    switch (code.toLatin1()) {
    case '0':
        return art(QStringLiteral("switch-no"));
    case '3':
        return art(QStringLiteral("switch-nc"));
    // Code 4 (no device) and any other code draw nothing.
    default:
        return nullptr;
    }
}

QFont drawingFont(qreal pixels, bool bold) {
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Helvetica")});
    font.setStyleHint(QFont::SansSerif);
    // The pixel size is truncated, so 11.7 becomes 11.
    font.setPixelSize(static_cast<int>(pixels));
    font.setBold(bold);
    return font;
}

// A text fitted into a width over at most `lines` lines, broken between words; what does not fit
// ends in an ellipsis.
QString fitText(const QString& text, const QFont& font, qreal width, int lines) {
    const QFontMetricsF metrics(font);
    QStringList out;
    QString rest = text.simplified();
    // All lines but the last are filled word by word, and the loop stops early once the rest fits
    // on one line; with lines of 1 or less it never runs.
    while (!rest.isEmpty() && out.size() < lines - 1) {
        if (metrics.horizontalAdvance(rest) <= width) {
            break;
        }
        const QStringList words = rest.split(QLatin1Char(' '));
        QString line;
        int used = 0;
        for (const QString& word : words) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // The first word of a line is always taken, even when it is too wide, and is then
            // elided.
            if (metrics.horizontalAdvance(longer) > width && !line.isEmpty()) {
                break;
            }
            line = longer;
            ++used;
        }
        out << metrics.elidedText(line, Qt::ElideRight, width);
        rest = words.mid(used).join(QLatin1Char(' '));
    }
    // The last line takes whatever remains, elided, and an empty text still gives one empty line.
    // For example, with lines = 2 and a text needing three lines, the first line is filled and the
    // second ends in an ellipsis.
    if (!rest.isEmpty() || out.isEmpty()) {
        out << metrics.elidedText(rest, Qt::ElideRight, width);
    }
    return out.join(QLatin1Char('\n'));
}

QGraphicsPathItem* wire(QGraphicsScene* scene, const QPainterPath& path, qreal width) {
    auto* item = scene->addPath(path, QPen(kWire, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    item->setZValue(2);
    return item;
}

void terminal(QGraphicsScene* scene, const QPointF& at) {
    // The white fill covers the wire end lying under the terminal.
    auto* circle =
        scene->addEllipse(QRectF(at.x() - 4.5, at.y() - 4.5, 9, 9), QPen(Qt::black, 1.5), QBrush(Qt::white));
    circle->setZValue(3);
}

// A ground mark hanging from a point.
void ground(QGraphicsScene* scene, const QPointF& at) {
    QPainterPath path;
    path.moveTo(at);
    // The mark is a 10-pixel stem ending in three bars that are 20, 12 and 5 pixels wide and 4
    // pixels apart.
    path.lineTo(at + QPointF(0, 10));
    path.moveTo(at + QPointF(-10, 10));
    path.lineTo(at + QPointF(10, 10));
    path.moveTo(at + QPointF(-6, 14));
    path.lineTo(at + QPointF(6, 14));
    path.moveTo(at + QPointF(-2.5, 18));
    path.lineTo(at + QPointF(2.5, 18));
    wire(scene, path, 1.6);
}

// The shield of a cable: a dashed ring around its wires, drained to ground below.
void shield(QGraphicsScene* scene, const QRectF& ring) {
    auto* item = scene->addEllipse(ring, QPen(QColor(0x50, 0x50, 0x50), 1.2, Qt::DashLine), Qt::NoBrush);
    item->setZValue(2);
    QPainterPath drain;
    // The drain drops 6 pixels from the bottom of the ring, and the ground mark hangs from its
    // end.
    drain.moveTo(ring.center().x(), ring.bottom());
    drain.lineTo(ring.center().x(), ring.bottom() + 6);
    wire(scene, drain, 1.2);
    ground(scene, QPointF(ring.center().x(), ring.bottom() + 6));
}

QGraphicsSimpleTextItem* text(QGraphicsScene* scene, const QString& text, const QFont& font,
                              const QPointF& at, Qt::Alignment align) {
    auto* item = scene->addSimpleText(text, font);
    item->setZValue(3);
    const QRectF box = item->boundingRect();
    qreal x = at.x();
    // Only horizontal alignment is applied, and at.y() is always the top of the text box. Right
    // alignment puts the text's right edge at at.x().
    if (align & Qt::AlignRight) {
        x -= box.width();
    } else if (align & Qt::AlignHCenter) {
        x -= box.width() / 2.0;
    }
    item->setPos(x, at.y());
    return item;
}

} // namespace velmont::schematic::kit
