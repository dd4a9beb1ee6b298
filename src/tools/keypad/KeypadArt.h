#pragma once

#include "tools/keypad/KeypadModel.h"

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace velmont::keypad::art {

// The keypad's own drawings (art/*.svg, compiled in), drawn to the size asked.
void paint(QPainter& painter, const QString& name, const QRectF& where);
QPixmap lamp(Lamp state, int size);
QIcon arrow(bool up);

} // namespace velmont::keypad::art
