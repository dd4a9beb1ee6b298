/*
 * Draws the program's icons and pictures with QPainter at run time: a 64-pixel program icon,
 * 32-pixel toolbar icons chosen by key, the splash picture and the About background. The last two
 * reuse programIcon at a larger size, so a change to it shows in all three. The toolbar pictures
 * share the navy and amber colours and the transparent canvas helper.
 */
#include "app/Artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace velmont::artwork {

namespace {

const QColor kNavy(0x1d, 0x4f, 0x7a);
const QColor kAmber(0xf2, 0xb6, 0x32);

// Starts fully transparent, so only what is drawn shows; 32 pixels unless a size is given, as the
// program icon gives 64.
QPixmap canvas(int size = 32) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// One shape serves Upload and Download. With up, the shaft runs from y 24 to a tip at 4 and the
// barbs end at y 11. With down, it runs from 8 to a tip at 28 and the barbs end at 21. The grey
// base line at y 29 is drawn either way.
void drawArrow(QPainter& p, bool up) {
    p.setPen(QPen(kNavy, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const int tip = up ? 4 : 28;
    const int tail = up ? 24 : 8;
    p.drawLine(16, tail, 16, tip);
    const int barb = up ? 11 : 21;
    p.drawLine(16, tip, 9, barb);
    p.drawLine(16, tip, 23, barb);
    p.setPen(QPen(Qt::darkGray, 3));
    p.drawLine(5, 29, 27, 29);
}

} // namespace

QIcon programIcon() {
    QPixmap pixmap = canvas(64);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(kNavy);
    p.setPen(Qt::NoPen);
    // A square inset 4 pixels on each side (4 + 56 + 4 = 64), with rounded corners.
    p.drawRoundedRect(4, 4, 56, 56, 10, 10);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAmber, 5));
    p.drawEllipse(QPoint(32, 32), 17, 17);
    // An S-shaped wave across the circle: from x 18 to 32 it bulges up, from 32 to 46 it bulges
    // down, and the two halves meet at the centre.
    QPainterPath wave;
    wave.moveTo(18, 32);
    wave.quadTo(25, 18, 32, 32);
    wave.quadTo(39, 46, 46, 32);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(wave);
    return QIcon(pixmap);
}

QIcon toolbarIcon(const QString& key) {
    QPixmap pixmap = canvas();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kNavy, 2));
    // Each branch draws with the navy two-pixel pen set above unless it sets another; keys must
    // match exactly, case included.
    if (key == QLatin1String("New")) {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygon({QPoint(7, 3), QPoint(20, 3), QPoint(26, 9), QPoint(26, 29), QPoint(7, 29)}));
        p.drawLine(20, 3, 20, 9);
        p.drawLine(20, 9, 26, 9);
    } else if (key == QLatin1String("Open")) {
        p.setBrush(kAmber);
        p.drawPolygon(QPolygon(
            {QPoint(3, 8), QPoint(12, 8), QPoint(15, 11), QPoint(28, 11), QPoint(28, 27), QPoint(3, 27)}));
    } else if (key == QLatin1String("Save")) {
        p.setBrush(kNavy);
        p.drawRect(4, 4, 24, 24);
        p.setBrush(Qt::white);
        p.drawRect(9, 4, 14, 9);
        p.drawRect(8, 18, 16, 10);
    } else if (key == QLatin1String("Connect") || key == QLatin1String("Disconnect")) {
        // For Connect the two halves meet (11 + 4 = 15); for Disconnect the second starts at 18
        // and leaves a 3-pixel gap. The pen colour also differs between the two.
        const bool on = key == QLatin1String("Connect");
        p.setPen(
            QPen(on ? QColor(0x2e, 0x8b, 0x3a) : QColor(0xb0, 0x30, 0x30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(3, 16, 11, 16);
        p.drawLine(21, 16, 29, 16);
        p.drawRect(11, 10, 4, 12);
        p.drawRect(on ? 15 : 18, 10, 4, 12);
    } else if (key == QLatin1String("Trend")) {
        p.setPen(QPen(Qt::darkGray, 2));
        p.drawLine(4, 4, 4, 28);
        p.drawLine(4, 28, 29, 28);
        p.setPen(QPen(kNavy, 2));
        p.drawPolyline(
            QPolygon({QPoint(5, 22), QPoint(11, 14), QPoint(17, 19), QPoint(23, 8), QPoint(29, 12)}));
    } else if (key == QLatin1String("Detail")) {
        p.setBrush(Qt::white);
        p.drawRect(4, 5, 24, 22);
        // Draws four lines, at y 10, 14, 18 and 22.
        for (int y = 10; y <= 22; y += 4) {
            p.drawLine(8, y, 24, y);
        }
    } else if (key == QLatin1String("Schematic")) {
        p.drawRect(4, 8, 8, 16);
        p.drawRect(20, 8, 8, 16);
        p.drawLine(12, 12, 20, 12);
        p.drawLine(12, 20, 20, 20);
    } else if (key == QLatin1String("Wizard") || key == QLatin1String("Wizard1")) {
        p.setPen(QPen(kNavy, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(6, 27, 22, 11);
        p.setPen(QPen(kAmber, 2));
        p.drawLine(24, 3, 24, 9);
        p.drawLine(21, 6, 27, 6);
        p.drawLine(28, 12, 28, 16);
    } else if (key == QLatin1String("AutoDetect")) {
        p.drawEllipse(QPoint(13, 13), 8, 8);
        p.setPen(QPen(kNavy, 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(19, 19, 27, 27);
    } else if (key == QLatin1String("Help")) {
        p.setBrush(kNavy);
        p.drawEllipse(3, 3, 26, 26);
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(20);
        p.setFont(font);
        p.drawText(QRect(3, 3, 26, 26), Qt::AlignCenter, QStringLiteral("?"));
    } else if (key == QLatin1String("Print")) {
        p.setBrush(Qt::white);
        p.drawRect(9, 3, 14, 9);
        p.setBrush(kNavy);
        p.drawRoundedRect(3, 11, 26, 12, 3, 3);
        p.setBrush(Qt::white);
        p.drawRect(8, 19, 16, 10);
        p.setPen(QPen(Qt::darkGray, 1));
        p.drawLine(11, 23, 21, 23);
        p.drawLine(11, 26, 19, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(kAmber);
        p.drawEllipse(QPoint(24, 15), 2, 2);
    } else if (key == QLatin1String("Clear")) {
        // An eraser rubbing out the last line of a list.
        p.setPen(QPen(kNavy, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(4, 5, 26, 5);
        p.drawLine(4, 11, 22, 11);
        p.drawLine(4, 17, 8, 17);
        p.setPen(QPen(Qt::lightGray, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(4, 29, 13, 29);
        // The translation and rotation stay on the painter to the end; nothing is drawn after this
        // branch, so they are not undone.
        p.translate(19, 20);
        p.rotate(-40);
        p.setPen(QPen(kNavy, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(kNavy);
        p.drawRoundedRect(QRectF(-2, -6, 13, 12), 2, 2);
        p.setBrush(kAmber);
        p.drawRoundedRect(QRectF(-12, -6, 10, 12), 2, 2);
    } else if (key == QLatin1String("Upload")) {
        drawArrow(p, true);
    } else if (key == QLatin1String("Download")) {
        drawArrow(p, false);
    } else {
        p.setBrush(kNavy);
        p.drawRoundedRect(3, 6, 26, 20, 4, 4);
        p.setPen(Qt::white);
        p.drawText(QRect(3, 6, 26, 20), Qt::AlignCenter, QStringLiteral("VQ"));
    }
    return QIcon(pixmap);
}

QPixmap splashPicture(const QString& version) {
    QPixmap pixmap(480, 280);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient spans the whole 280-pixel height and fillRect covers every pixel, so nothing of
    // the unfilled pixmap shows.
    QLinearGradient sky(0, 0, 0, 280);
    sky.setColorAt(0, kNavy);
    sky.setColorAt(1, QColor(0x0b, 0x24, 0x3b));
    p.fillRect(pixmap.rect(), sky);
    p.drawPixmap(36, 36, programIcon().pixmap(96, 96));
    p.setPen(Qt::white);
    QFont title = p.font();
    title.setPixelSize(48);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(150, 40, 320, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Velmont"));
    QFont body = p.font();
    body.setPixelSize(14);
    body.setBold(false);
    p.setFont(body);
    p.setPen(kAmber);
    p.drawText(QRect(152, 104, 320, 24), Qt::AlignLeft,
               QStringLiteral("VQ drive configuration and maintenance"));
    p.setPen(QColor(0xc8, 0xd6, 0xe5));
    // Both texts share one rectangle, one aligned left and one right, so they sit on the same line
    // at opposite ends.
    p.drawText(QRect(36, 230, 408, 24), Qt::AlignLeft, QStringLiteral("Version ") + version);
    p.drawText(QRect(36, 230, 408, 24), Qt::AlignRight, QStringLiteral("VQ1  VQ2  VQ3"));
    return pixmap;
}

QPixmap aboutBackground(const QSize& size) {
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    QLinearGradient shade(0, 0, size.width(), size.height());
    shade.setColorAt(0, QColor(0xee, 0xf3, 0xf8));
    shade.setColorAt(1, QColor(0xd5, 0xe1, 0xec));
    p.fillRect(pixmap.rect(), shade);
    p.setOpacity(0.12);
    // The 160-pixel icon is drawn faintly at 12 percent opacity in the lower right, with a
    // 10-pixel margin (size - 170).
    p.drawPixmap(size.width() - 170, size.height() - 170, programIcon().pixmap(160, 160));
    return pixmap;
}

} // namespace velmont::artwork
