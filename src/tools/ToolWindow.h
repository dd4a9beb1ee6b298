#pragma once

class QMdiSubWindow;
class QWidget;

namespace velmont {

class Frame;

// The online tools' windows (keypad, trend, PID tuning) are fixed-size child windows of the frame.

// Puts a new tool window in the frame at 20, 20 from its corner, in front; the frame deletes it
// when it closes.
QMdiSubWindow* showToolWindow(Frame& main, QWidget* window);
// Brings an open tool window to the front.
void raiseToolWindow(Frame& main, QWidget* window);
// Closes a tool window through its frame, so that the frame asks the window (its close check) and
// goes with it.
void closeToolWindow(QWidget* window);

} // namespace velmont
