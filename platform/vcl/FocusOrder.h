// Movement of the keyboard focus through a window's controls in tab order.
#pragma once

class QKeyEvent;
class QWidget;

// The control after (forward) or before current, wrapping, among the controls
// of its window that can take the focus at all, tab stops or not, in tab order.
QWidget* NextControl(QWidget* current, bool forward);

// Arrow keys on buttons move the focus to the next (Right, Down) or previous
// (Left, Up) control in tab order, wrapping. Returns whether event was one.
bool MoveFocusByArrowKey(QWidget* current, const QKeyEvent& event);
