// A window's system handle on Qt: the top-level QWidget behind it. Lets
// platform code that only knows HWND (dialog owners) find the Qt widget.
#pragma once

#include <QApplication>
#include <QWidget>

#include "platform/win/WinTypes.h"

inline HWND HandleOfWidget(QWidget* widget) {
    return reinterpret_cast<HWND>(widget);
}

// The widget behind handle, or nullptr when handle is 0 or no longer names a
// live top-level widget.
inline QWidget* WidgetOfHandle(HWND handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (HandleOfWidget(widget) == handle) {
            return widget;
        }
    }
    return nullptr;
}
