// The real "Video Compression" dialog, driven offscreen by key clicks and
// mouse clicks from inside its modal loop.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QWidget>
#include <cstring>
#include <functional>

#include "DialogDriver.h"
#include "platform/avifile/Compressors.h"
#include "platform/avifile/FourCC.h"
#include "platform/vcl/WindowHandle.h"

namespace {

using avifile::AvailableCompressors;
using avifile::CompressorInfo;
using avifile::MakeFourCC;
using dialogtest::runDialog;

// Most tests ask for both optional rows, so that every control of the dialog is shown.
constexpr UINT kKeyFramesAndDataRate = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;

// This helper throws std::runtime_error, with the control's name in the message, when no control
// has that name, instead of returning a reference to null.
template <typename T>
T& control(QDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    if (widget == nullptr) {
        throw std::runtime_error(std::string("the dialog has no control ") + name);
    }
    return *widget;
}

// These accessors look their control up by object name on each call; the names must match the
// dialog's objectName strings.
QComboBox& compressorBox(QDialog& d) {
    return control<QComboBox>(d, "compressor");
}
QSlider& qualitySlider(QDialog& d) {
    return control<QSlider>(d, "quality");
}
QCheckBox& keyFramesBox(QDialog& d) {
    return control<QCheckBox>(d, "keyFrames");
}
QSpinBox& keyFrameSpin(QDialog& d) {
    return control<QSpinBox>(d, "keyFrameEvery");
}
QCheckBox& dataRateBox(QDialog& d) {
    return control<QCheckBox>(d, "dataRate");
}
QSpinBox& dataRateSpin(QDialog& d) {
    return control<QSpinBox>(d, "kilobytesPerSecond");
}

QPushButton& button(QDialog& d, QDialogButtonBox::StandardButton which) {
    return *control<QDialogButtonBox>(d, "buttons").button(which);
}

// The first compressor that uses every setting the dialog offers; the
// built-in MPEG-4 encoder of libavcodec always provides one.
int indexOfCompressorUsingEverything() {
    const auto& compressors = AvailableCompressors();
    for (std::size_t i = 0; i < compressors.size(); ++i) {
        const CompressorInfo& c = compressors[i];
        if (c.usesQuality && c.usesKeyFrames && c.usesDataRate) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The dialog must be the active window before keys are sent, or the focus widget may lie outside
// it.
void waitUntilActive(QDialog& dialog) {
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Keys go where a person's keys go: to the widget with the focus.
void press(QDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // When no widget holds the focus, the key goes to the dialog itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    QTest::keyClick(target, key, modifiers);
}

// Sends one key click per character of text to the focus widget, so typing into a spin box edits
// it the way a person's typing does.
void type(QDialog& dialog, const char* text) {
    QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, text);
}

// A button's accelerator clicks it after a short animation, not at once.
bool waitFor(const std::function<bool()>& condition) {
    // This polls every 10 ms for up to 2,000 ms. The final call to condition() lets a condition
    // that turns true on the last poll still count.
    for (int waited = 0; waited < 2000 && !condition(); waited += 10) {
        QTest::qWait(10);
    }
    return condition();
}

AVICOMPRESSOPTIONS zeroRecord() {
    // memset clears every byte of the record, padding included, so the memcmp in sameBytes
    // compares known bytes.
    AVICOMPRESSOPTIONS record;
    std::memset(&record, 0, sizeof record);
    return record;
}

// A record as an earlier dialog left it, with settings of the compressor's own.
AVICOMPRESSOPTIONS earlierChoice() {
    AVICOMPRESSOPTIONS record = zeroRecord();
    record.fccType = MakeFourCC("vids");
    record.fccHandler = AvailableCompressors().back().handler;
    record.dwKeyFrameEvery = 12;
    record.dwQuality = 4321;
    // 250,000 bytes is about 244.14 KB. A dialog that turned it into whole kilobytes and back
    // would change this value, and the test of the untouched dialog would then fail.
    record.dwBytesPerSecond = 250000;  // not a whole number of kilobytes
    record.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_DATARATE;
    // Each state byte differs from its neighbour, so a state that was cleared or shifted shows up
    // in the comparison.
    for (std::size_t i = 0; i < sizeof record.compressorState; ++i) {
        record.compressorState[i] = static_cast<BYTE>(0xA0 + i);
    }
    return record;
}

bool sameBytes(const AVICOMPRESSOPTIONS& a, const AVICOMPRESSOPTIONS& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// An owner window is shown before each test, and its handle is passed to the dialog as the owner;
// the first test checks that the dialog's parent is this widget.
class SaveOptionsDialogTest : public testing::Test {
  protected:
    void SetUp() override {
        owner_.setWindowTitle("owner");
        owner_.resize(300, 200);
        owner_.show();
    }
    HWND owner() { return HandleOfWidget(&owner_); }

    QWidget owner_;
};

// The index-based tests depend on what this test checks: the box lists every compressor, in list
// order, under its display name.
TEST_F(SaveOptionsDialogTest, IsAModalVideoCompressionDialogOwnedByTheWindow) {
    AVICOMPRESSOPTIONS record = zeroRecord();
    runDialog(owner(), kKeyFramesAndDataRate, record, [&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Video Compression");
        EXPECT_EQ(dialog.parentWidget(), &owner_);
        EXPECT_TRUE(dialog.isModal());
        EXPECT_TRUE(button(dialog, QDialogButtonBox::Ok).isDefault());
        ASSERT_EQ(compressorBox(dialog).count(), static_cast<int>(AvailableCompressors().size()));
        for (int i = 0; i < compressorBox(dialog).count(); ++i) {
            EXPECT_EQ(compressorBox(dialog).itemText(i).toStdString(),
                      AvailableCompressors()[static_cast<std::size_t>(i)].displayName);
        }
        dialog.reject();
    });
}

// First use: the all-zero record opens on Full Frames with the defaults, and
// confirming it writes a complete choice.
TEST_F(SaveOptionsDialogTest, AZeroRecordOpensOnFullFramesAndOkWritesACompleteChoice) {
    AVICOMPRESSOPTIONS record = zeroRecord();
    const INT_PTR result = runDialog(owner(), kKeyFramesAndDataRate, record, [](QDialog& dialog) {
        EXPECT_EQ(compressorBox(dialog).currentText(), "Full Frames (Uncompressed)");
        EXPECT_EQ(qualitySlider(dialog).value(), 7500);
        EXPECT_EQ(control<QLabel>(dialog, "qualityValue").text(), "75");
        EXPECT_TRUE(keyFramesBox(dialog).isChecked());
        EXPECT_EQ(keyFrameSpin(dialog).value(), 25);
        EXPECT_FALSE(dataRateBox(dialog).isChecked());
        // The OK button is clicked with the mouse, so the choice goes through the button's own
        // path rather than through accept().
        QTest::mouseClick(&button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.fccType, MakeFourCC("vids"));
    EXPECT_EQ(record.fccHandler, AvailableCompressors().front().handler);
    EXPECT_EQ(record.dwQuality, 7500u);
    EXPECT_EQ(record.dwKeyFrameEvery, 25u);
    // The data rate flag is absent because the data rate box opens unchecked for a zero record.
    EXPECT_EQ(record.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES);
}

TEST_F(SaveOptionsDialogTest, AHandlerThisBuildLacksOpensOnFullFrames) {
    AVICOMPRESSOPTIONS record = earlierChoice();
    record.fccHandler = MakeFourCC("zzzz");
    runDialog(owner(), kKeyFramesAndDataRate, record, [](QDialog& dialog) {
        // Index 0 is Full Frames, as the zero-record test shows.
        EXPECT_EQ(compressorBox(dialog).currentIndex(), 0);
        dialog.reject();
    });
}

TEST_F(SaveOptionsDialogTest, OkWritesTheChoiceBackAndReturnsOne) {
    const int target = indexOfCompressorUsingEverything();
    // The target uses every setting, so every control the script changes is enabled.
    ASSERT_GE(target, 0);
    AVICOMPRESSOPTIONS record = earlierChoice();
    const INT_PTR result = runDialog(owner(), kKeyFramesAndDataRate, record, [&](QDialog& dialog) {
        compressorBox(dialog).setCurrentIndex(target);
        qualitySlider(dialog).setValue(6000);
        keyFramesBox(dialog).setChecked(true);
        keyFrameSpin(dialog).setValue(40);
        // The spin box counts kilobytes: 512 is stored as 524,288 bytes per second. The data rate
        // box is left alone and is already checked, because earlierChoice sets the data rate flag.
        dataRateSpin(dialog).setValue(512);
        QTest::mouseClick(&button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.fccType, MakeFourCC("vids"));
    EXPECT_EQ(record.fccHandler, AvailableCompressors()[static_cast<std::size_t>(target)].handler);
    EXPECT_EQ(record.dwQuality, 6000u);
    EXPECT_EQ(record.dwKeyFrameEvery, 40u);
    EXPECT_EQ(record.dwBytesPerSecond, 512u * 1024u);
    EXPECT_EQ(record.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
    // The old compressor's own settings mean nothing to the new one.
    const BYTE zeros[sizeof record.compressorState] = {};
    EXPECT_EQ(std::memcmp(record.compressorState, zeros, sizeof zeros), 0);
}

// Confirming without touching anything keeps the record as it was, down to
// the exact data rate and the compressor's own settings.
TEST_F(SaveOptionsDialogTest, OkOnAnUntouchedDialogKeepsTheRecord) {
    AVICOMPRESSOPTIONS record = earlierChoice();
    const AVICOMPRESSOPTIONS before = record;
    const INT_PTR result = runDialog(owner(), kKeyFramesAndDataRate, record, [](QDialog& dialog) {
        waitUntilActive(dialog);
        // Return presses the default button, which the first test shows is OK.
        press(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.fccHandler, before.fccHandler);
    EXPECT_EQ(record.dwQuality, before.dwQuality);
    EXPECT_EQ(record.dwBytesPerSecond, before.dwBytesPerSecond);
    EXPECT_EQ(record.dwFlags, before.dwFlags);
    EXPECT_EQ(
        std::memcmp(record.compressorState, before.compressorState, sizeof record.compressorState),
        0);
}

// The three ways a person can leave the dialog without confirming it.
enum class Abandon { CancelButton, EscapeKey, CloseWindow };

class AbandonedDialogTest : public SaveOptionsDialogTest,
                            public testing::WithParamInterface<Abandon> {};

TEST_P(AbandonedDialogTest, ReturnsZeroAndLeavesTheRecordByteForByte) {
    AVICOMPRESSOPTIONS record = earlierChoice();
    const AVICOMPRESSOPTIONS before = record;
    const INT_PTR result = runDialog(owner(), kKeyFramesAndDataRate, record, [](QDialog& dialog) {
        waitUntilActive(dialog);
        // Change everything first: none of it may reach the record.
        compressorBox(dialog).setCurrentIndex(0);
        qualitySlider(dialog).setValue(100);
        keyFramesBox(dialog).setChecked(true);
        dataRateBox(dialog).setChecked(false);
        switch (GetParam()) {
            case Abandon::CancelButton:
                QTest::mouseClick(&button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
                break;
            case Abandon::EscapeKey:
                press(dialog, Qt::Key_Escape);
                break;
            case Abandon::CloseWindow:
                dialog.close();
                break;
        }
    });
    EXPECT_EQ(result, 0);
    // The whole record is compared byte for byte, so even a stray write to padding or to the
    // compressor's own state would fail the test.
    EXPECT_TRUE(sameBytes(record, before));
}

INSTANTIATE_TEST_SUITE_P(AllWays, AbandonedDialogTest,
                         testing::Values(Abandon::CancelButton, Abandon::EscapeKey,
                                         Abandon::CloseWindow));

TEST_F(SaveOptionsDialogTest, ReopeningShowsThePreviousChoice) {
    const int target = indexOfCompressorUsingEverything();
    ASSERT_GE(target, 0);
    AVICOMPRESSOPTIONS record = zeroRecord();
    // The first run confirms with accept() and must return 1. The second run reads the stored
    // choice back; for example, 640 KB is saved as 655,360 bytes and must show as 640 again.
    ASSERT_EQ(runDialog(owner(), kKeyFramesAndDataRate, record,
                        [&](QDialog& dialog) {
                            compressorBox(dialog).setCurrentIndex(target);
                            qualitySlider(dialog).setValue(4200);
                            keyFramesBox(dialog).setChecked(false);
                            dataRateBox(dialog).setChecked(true);
                            dataRateSpin(dialog).setValue(640);
                            dialog.accept();
                        }),
              1);
    runDialog(owner(), kKeyFramesAndDataRate, record, [&](QDialog& dialog) {
        EXPECT_EQ(compressorBox(dialog).currentIndex(), target);
        EXPECT_EQ(qualitySlider(dialog).value(), 4200);
        EXPECT_FALSE(keyFramesBox(dialog).isChecked());
        EXPECT_TRUE(dataRateBox(dialog).isChecked());
        EXPECT_EQ(dataRateSpin(dialog).value(), 640);
        dialog.reject();
    });
}

// Everything by keyboard: accelerators reach each setting, arrows and typing
// change them, Enter confirms.
TEST_F(SaveOptionsDialogTest, WorksByKeyboardAlone) {
    const int target = indexOfCompressorUsingEverything();
    ASSERT_GE(target, 0);
    AVICOMPRESSOPTIONS record = zeroRecord();
    const INT_PTR result = runDialog(owner(), kKeyFramesAndDataRate, record, [&](QDialog& dialog) {
        waitUntilActive(dialog);
        // Alt+C moves the focus to the compressor box. A zero record opens on entry 0, so each
        // Down press moves one entry toward the target.
        press(dialog, Qt::Key_C, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), &compressorBox(dialog));
        for (int i = 0; i < target; ++i) {
            press(dialog, Qt::Key_Down);
        }
        EXPECT_EQ(compressorBox(dialog).currentIndex(), target);

        press(dialog, Qt::Key_Q, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), &qualitySlider(dialog));
        // From the slider's minimum, two page steps and one single step must land on 2100, which
        // the label shows as 21.
        press(dialog, Qt::Key_Home);
        press(dialog, Qt::Key_PageUp);
        press(dialog, Qt::Key_PageUp);
        press(dialog, Qt::Key_Right);
        EXPECT_EQ(control<QLabel>(dialog, "qualityValue").text(), "21");

        // The accelerator clicks the check box only after its animation, so the test waits until
        // the box has actually turned off.
        press(dialog, Qt::Key_K, Qt::AltModifier);  // the default was on: now off
        ASSERT_EQ(QApplication::focusWidget(), &keyFramesBox(dialog));
        ASSERT_TRUE(waitFor([&] { return !keyFramesBox(dialog).isChecked(); }));
        EXPECT_FALSE(keyFrameSpin(dialog).isEnabled());
        press(dialog, Qt::Key_Space);  // and on again
        press(dialog, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &keyFrameSpin(dialog));
        // Ctrl+A selects the spin box's text, so the typed digits replace the old value instead of
        // being added to it.
        press(dialog, Qt::Key_A, Qt::ControlModifier);
        type(dialog, "50");

        press(dialog, Qt::Key_D, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), &dataRateBox(dialog));
        // The data rate box starts unchecked for a zero record, so Alt+D turns it on.
        ASSERT_TRUE(waitFor([&] { return dataRateBox(dialog).isChecked(); }));
        press(dialog, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &dataRateSpin(dialog));
        press(dialog, Qt::Key_A, Qt::ControlModifier);
        type(dialog, "800");
        press(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.fccHandler, AvailableCompressors()[static_cast<std::size_t>(target)].handler);
    EXPECT_EQ(record.dwQuality, 2100u);
    EXPECT_EQ(record.dwKeyFrameEvery, 50u);
    EXPECT_EQ(record.dwBytesPerSecond, 800u * 1024u);
    EXPECT_EQ(record.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
}

// Settings the chosen compressor ignores are greyed out, for every entry of the list.
TEST_F(SaveOptionsDialogTest, EnablesOnlyTheSettingsTheCompressorUses) {
    AVICOMPRESSOPTIONS record = zeroRecord();
    record.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE;
    runDialog(owner(), kKeyFramesAndDataRate, record, [](QDialog& dialog) {
        const auto& compressors = AvailableCompressors();
        for (std::size_t i = 0; i < compressors.size(); ++i) {
            SCOPED_TRACE(compressors[i].displayName);
            compressorBox(dialog).setCurrentIndex(static_cast<int>(i));
            EXPECT_EQ(qualitySlider(dialog).isEnabled(), compressors[i].usesQuality);
            EXPECT_EQ(keyFramesBox(dialog).isEnabled(), compressors[i].usesKeyFrames);
            EXPECT_EQ(keyFrameSpin(dialog).isEnabled(), compressors[i].usesKeyFrames);
            EXPECT_EQ(dataRateBox(dialog).isEnabled(), compressors[i].usesDataRate);
            EXPECT_EQ(dataRateSpin(dialog).isEnabled(), compressors[i].usesDataRate);
        }
        dialog.reject();
    });
}

// The flags passed to the dialog, and which optional rows they should show.
struct FlagsCase {
    UINT flags;
    bool showsKeyFrames;
    bool showsDataRate;
};

class DialogFlagsTest : public SaveOptionsDialogTest,
                        public testing::WithParamInterface<FlagsCase> {};

// earlierChoice has no key frame flag, a key frame interval of 12 and the data rate flag set. If
// the key frame row is shown, the record gets 99 and the flag; if hidden, 12 and no flag. If the
// data rate row is shown, unchecking it clears the flag; if hidden, the earlier flag stays.
TEST_P(DialogFlagsTest, ShowTheRowsTheyAskFor) {
    const FlagsCase c = GetParam();
    AVICOMPRESSOPTIONS record = earlierChoice();
    const AVICOMPRESSOPTIONS before = record;
    const INT_PTR result = runDialog(owner(), c.flags, record, [&](QDialog& dialog) {
        EXPECT_EQ(keyFramesBox(dialog).isVisible(), c.showsKeyFrames);
        EXPECT_EQ(keyFrameSpin(dialog).isVisible(), c.showsKeyFrames);
        EXPECT_EQ(dataRateBox(dialog).isVisible(), c.showsDataRate);
        EXPECT_EQ(dataRateSpin(dialog).isVisible(), c.showsDataRate);
        // Flip both hidden or shown settings: only shown ones may reach the record.
        keyFramesBox(dialog).setChecked(true);
        keyFrameSpin(dialog).setValue(99);
        dataRateBox(dialog).setChecked(false);
        dialog.accept();
    });
    ASSERT_EQ(result, 1);
    EXPECT_EQ(record.dwKeyFrameEvery, c.showsKeyFrames ? 99u : before.dwKeyFrameEvery);
    EXPECT_EQ((record.dwFlags & AVICOMPRESSF_KEYFRAMES) != 0, c.showsKeyFrames);
    EXPECT_EQ((record.dwFlags & AVICOMPRESSF_DATARATE) != 0, !c.showsDataRate);
}

// The cases cover no rows, each row alone, both rows, and the preview flag on its own.
INSTANTIATE_TEST_SUITE_P(Flags, DialogFlagsTest,
                         testing::Values(FlagsCase{0, false, false},
                                         FlagsCase{ICMF_CHOOSE_KEYFRAME, true, false},
                                         FlagsCase{ICMF_CHOOSE_DATARATE, false, true},
                                         FlagsCase{kKeyFramesAndDataRate, true, true},
                                         // No preview pane: the preview flag adds nothing.
                                         FlagsCase{ICMF_CHOOSE_PREVIEW, false, false}));

}  // namespace
