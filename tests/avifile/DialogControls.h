// Finding the "Video Compression" dialog's controls and pressing keys the
// way a person does, for the dialog tests.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

#include "DialogDriver.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "platform/avifile/AviFile.h"

namespace dialogtest {

template <typename T>
T& Control(QWidget& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        throw std::runtime_error(std::string("the dialog has no control ") + name);
    }
    return *widget;
}

inline QPushButton& StandardButton(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    return *Control<QDialogButtonBox>(dialog, "buttons").button(which);
}

// A button's accelerator clicks it after a short animation, not at once.
inline bool WaitFor(const std::function<bool()>& condition) {
    for (int waited = 0; waited < 2000 && !condition(); waited += 10) {
        QTest::qWait(10);
    }
    return condition();
}

inline bool HoldsFocus(QWidget& dialog) {
    QWidget* focused = QApplication::focusWidget();
    return focused != nullptr && (focused == &dialog || dialog.isAncestorOf(focused));
}

// Keys go where a person's keys go: to the widget with the focus, which is
// in this dialog.
inline void Press(QWidget& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(HoldsFocus(dialog) ? QApplication::focusWidget() : &dialog, key, modifiers);
}

// Active, and its first control has the focus: a dialog opened from another
// one gets it only after the window manager's round trip.
inline void WaitUntilActive(QWidget& dialog) {
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    ASSERT_TRUE(WaitFor([&] { return HoldsFocus(dialog); }));
}

// Opens another modal dialog from dialog (open presses its key or button),
// runs script on it, and returns once it has closed and dialog has the
// focus again.
inline void RunNested(QDialog& dialog, const std::function<void()>& open, Script script) {
    const NextDialog next(std::move(script));
    open();
    ASSERT_TRUE(
        WaitFor([&] { return next.Ran() && QApplication::activeModalWidget() == &dialog; }));
    WaitUntilActive(dialog);
}

// The list entry of the compressor with this four-character code, -1 when
// this build lacks it.
inline int IndexOfHandler(const char* code) {
    const auto& compressors = avi::AvailableCompressors();
    for (std::size_t i = 0; i < compressors.size(); ++i) {
        if (avi::FourCcText(compressors[i].handler) == code) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

inline AVICOMPRESSOPTIONS ZeroRecord() {
    AVICOMPRESSOPTIONS record;
    std::memset(&record, 0, sizeof record);
    return record;
}

inline bool SameBytes(const AVICOMPRESSOPTIONS& a, const AVICOMPRESSOPTIONS& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace dialogtest
