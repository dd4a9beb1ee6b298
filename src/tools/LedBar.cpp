/*
 * Draws a 30-segment bar for a value held between 0 and 999. A segment is lit when the value
 * exceeds the value that segment stands for; the rest are darkened.
 */
#include "tools/LedBar.h"

#include <QPainter>

namespace velmont {

LedBar::LedBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ledBar"));
    setMinimumSize(120, 14);
}

void LedBar::setValue(int value) {
    value_ = std::clamp(value, 0, maximum());
    update();
}

QColor LedBar::sectionColour(int value) const {
    if (value < 333) {
        return QColor(0x2e, 0xb8, 0x4b);
    }
    return value < 666 ? QColor(Qt::white) : QColor(0x2a, 0x6c, 0xd8);
}

void LedBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0x20, 0x20, 0x20));
    constexpr int segments = 30;
    const double width = static_cast<double>(this->width() - 4) / segments;
    for (int i = 0; i < segments; ++i) {
        // Segment i stands for i*1000/30 in integer arithmetic. For example, segment 10 is 333 and
        // segment 20 is 666, the first white and first blue segments; a value of 1 lights only
        // segment 0.
        const int segmentValue = (i * (maximum() + 1)) / segments;
        const bool lit = value_ > segmentValue;
        QColor colour = sectionColour(segmentValue);
        if (!lit) {
            colour = colour.darker(400);
        }
        const QRectF r(2 + i * width + 1, 2, width - 2, height() - 4);
        p.fillRect(r, colour);
    }
}

} // namespace velmont
