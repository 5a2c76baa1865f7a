// Work that the window's first paint need not wait for: run once that
// widget has been painted for the first time, from the event loop.
#pragma once

#include <functional>

class QWidget;

// The work is owned by widget and goes with it if it never paints.
void AfterFirstPaint(QWidget& widget, std::function<void()> work);
