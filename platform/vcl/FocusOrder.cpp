/*
 * Moves the keyboard focus among a window's controls by walking Qt's focus chain from the window
 * back round to itself. ControlsInTabOrder rebuilds the list of controls that can take focus on
 * every call. NextControl steps to a neighbour in that list, wrapping round, and
 * MoveFocusByArrowKey turns arrow keys into that step.
 */
#include "FocusOrder.h"

#include <QKeyEvent>
#include <QWidget>
#include <vector>

namespace {

// Labels and images never take the focus; every other visible, enabled
// control of the window does, whether Tab stops at it or not.
bool CanTakeFocus(const QWidget* widget, const QWidget* window) {
    return widget->window() == window && widget != window && widget->focusPolicy() != Qt::NoFocus &&
           widget->isVisibleTo(window) && widget->isEnabled();
}

std::vector<QWidget*> ControlsInTabOrder(QWidget* window) {
    std::vector<QWidget*> controls;
    for (QWidget* widget = window->nextInFocusChain(); widget != window;
         widget = widget->nextInFocusChain()) {
        if (CanTakeFocus(widget, window)) {
            controls.push_back(widget);
        }
    }
    return controls;
}

}  // namespace

QWidget* NextControl(QWidget* current, bool forward) {
    const std::vector<QWidget*> controls = ControlsInTabOrder(current->window());
    const auto count = static_cast<std::ptrdiff_t>(controls.size());
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        if (controls[static_cast<std::size_t>(i)] == current) {
            // Adding count - 1 instead of subtracting 1 keeps the left operand non-negative: with
            // 4 controls, going back from index 0 gives (0 + 3) % 4 = 3, the last control.
            const std::ptrdiff_t next = (i + (forward ? 1 : count - 1)) % count;
            return controls[static_cast<std::size_t>(next)];
        }
    }
    // A current control that is not in the list falls back to the first control; nullptr comes
    // only when no control can take focus.
    return controls.empty() ? nullptr : controls.front();
}

bool MoveFocusByArrowKey(QWidget* current, const QKeyEvent& event) {
    if (event.modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    bool forward = false;
    switch (event.key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
            forward = true;
            break;
        case Qt::Key_Left:
        case Qt::Key_Up:
            break;
        default:
            return false;
    }
    if (QWidget* next = NextControl(current, forward)) {
        next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}
