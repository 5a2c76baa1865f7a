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

// Settings of the compressor's own as a caller may leave them: bytes the
// dialog must carry through untouched.
inline constexpr BYTE kEarlierState[32] = {
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF};

// A record as an earlier dialog left it, with settings of the compressor's own.
inline AVICOMPRESSOPTIONS EarlierChoice() {
    AVICOMPRESSOPTIONS record = ZeroRecord();
    record.fccType = avi::MakeFourCc("vids");
    record.fccHandler = avi::AvailableCompressors().back().handler;
    record.dwKeyFrameEvery = 12;
    record.dwQuality = 4321;
    record.dwBytesPerSecond = 250000;  // not a whole number of kilobytes
    record.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_DATARATE;
    record.lpParms = const_cast<BYTE*>(kEarlierState);
    record.cbParms = sizeof kEarlierState;
    return record;
}

}  // namespace dialogtest
