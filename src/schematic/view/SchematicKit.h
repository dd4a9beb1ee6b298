#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QString>
#include <functional>

class QGraphicsPathItem;
class QGraphicsScene;
class QPainterPath;
class QSvgRenderer;

// What every page of the wiring schematic draws with: our artwork, the drawing's fonts and
// colours, wires and terminals, and the clickable areas.
class QGraphicsSimpleTextItem;

namespace velmont::schematic::kit {

// A drawing of our artwork by its name in the resources (read once per process), or none when it
// cannot be read: the symbol stays without a picture, its code still holds.
QSvgRenderer* art(const QString& name);
// The pictures of the toolboxes' choices by their codes.
QSvgRenderer* protectionArt(QChar code);
QSvgRenderer* reactorArt(QChar code);
QSvgRenderer* deviceArt(QChar code);

QFont drawingFont(qreal pixels, bool bold = false);
// A text fitted into a width over at most `lines` lines, broken between words; what does not fit
// ends in an ellipsis.
QString fitText(const QString& text, const QFont& font, qreal width, int lines);

inline const QColor kBlock(0xe6, 0xe6, 0xe6);
inline const QColor kWire(0x20, 0x20, 0x20);
inline const QColor kDarkRed(0x8b, 0x00, 0x00);

QGraphicsPathItem* wire(QGraphicsScene* scene, const QPainterPath& path, qreal width = 1.6);
// A terminal: a white circle on the drive's edge.
void terminal(QGraphicsScene* scene, const QPointF& at);
// A line of text whose anchor is its left, centre or right top corner (from the alignment).
QGraphicsSimpleTextItem* text(QGraphicsScene* scene, const QString& text, const QFont& font,
                              const QPointF& at, Qt::Alignment align);
// A ground mark hanging from a point.
void ground(QGraphicsScene* scene, const QPointF& at);
// The shield of a cable: a dashed ring around its wires, drained to ground below.
void shield(QGraphicsScene* scene, const QRectF& ring);

// A hot spot: an area over a caption or a block; the up-arrow and the tool tip on mouse-over,
// the handler on a click.
class HotArea final : public QGraphicsRectItem {
public:
    HotArea(const QRectF& area, std::function<void()> handler)
        : QGraphicsRectItem(area), handler_(std::move(handler)) {
        setPen(Qt::NoPen);
        setBrush(Qt::NoBrush);
        setAcceptedMouseButtons(Qt::LeftButton);
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && contains(event->pos()) && handler_) {
            handler_();
        }
    }

private:
    std::function<void()> handler_;
};

// The "None" label of the brake resistor: a click restores the symbol.
class ClickText final : public QGraphicsSimpleTextItem {
public:
    ClickText(const QString& text, std::function<void()> handler)
        : QGraphicsSimpleTextItem(text), handler_(std::move(handler)) {
        setAcceptedMouseButtons(Qt::LeftButton);
    }

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && handler_) {
            handler_();
        }
    }

private:
    std::function<void()> handler_;
};

} // namespace velmont::schematic::kit
