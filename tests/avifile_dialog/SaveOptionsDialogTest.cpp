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

#include "DialogControls.h"
#include "DialogDriver.h"
#include "avi/CodecOptions.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "platform/win/WindowHandle.h"

namespace {

using avi::AvailableCompressors;
using avi::CompressorInfo;
using avi::MakeFourCc;
using dialogtest::Control;
using dialogtest::EarlierChoice;
using dialogtest::IndexOfHandler;
using dialogtest::RunDialog;
using dialogtest::SameBytes;
using dialogtest::WaitFor;
using dialogtest::ZeroRecord;

// Shows both optional rows: the key frame interval and the data rate.
constexpr UINT kKeyFramesAndDataRate = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;

// Each helper finds a control by the object name the dialog gives it, so renaming a widget breaks
// these lookups.
QComboBox& CompressorBox(QDialog& d) {
    return Control<QComboBox>(d, "compressor");
}
QSlider& QualitySlider(QDialog& d) {
    return Control<QSlider>(d, "quality");
}
QCheckBox& KeyFramesBox(QDialog& d) {
    return Control<QCheckBox>(d, "keyFrames");
}
QSpinBox& KeyFrameSpin(QDialog& d) {
    return Control<QSpinBox>(d, "keyFrameEvery");
}
QCheckBox& DataRateBox(QDialog& d) {
    return Control<QCheckBox>(d, "dataRate");
}
QSpinBox& DataRateSpin(QDialog& d) {
    return Control<QSpinBox>(d, "kilobytesPerSecond");
}

// The result is dereferenced, so only roles that the dialog's button box holds may be asked for.
QPushButton& Button(QDialog& d, QDialogButtonBox::StandardButton which) {
    return *Control<QDialogButtonBox>(d, "buttons").button(which);
}

// The first compressor that uses every setting the dialog offers; the
// built-in MPEG-4 encoder of libavcodec always provides one.
int IndexOfCompressorUsingEverything() {
    // Scans in list order and returns -1 if no compressor qualifies; callers assert that the index
    // is not negative before they use it.
    const auto& compressors = AvailableCompressors();
    for (std::size_t i = 0; i < compressors.size(); ++i) {
        const CompressorInfo& c = compressors[i];
        if (c.usesQuality && c.usesKeyFrames && c.usesDataRate) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Press and Type send keys to the focus widget, so the dialog must be the active window before any
// key is sent.
void WaitUntilActive(QDialog& dialog) {
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

// Keys go where a person's keys go: to the widget with the focus.
void Press(QDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With no focus widget the key goes to the dialog itself.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    QTest::keyClick(target, key, modifiers);
}

// Sends each character of text in turn to the same target Press would use.
void Type(QDialog& dialog, const char* text) {
    QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, text);
}

class SaveOptionsDialogTest : public testing::Test {
  protected:
    // A shown top-level owner gives the dialog a real window handle to be parented to.
    void SetUp() override {
        owner_.setWindowTitle("owner");
        owner_.resize(300, 200);
        owner_.show();
    }
    // The tests pass this handle to the dialog and then check that the dialog's parent widget is
    // owner_.
    HWND Owner() { return HandleOfWidget(&owner_); }

    QWidget owner_;
};

TEST_F(SaveOptionsDialogTest, IsAModalVideoCompressionDialogOwnedByTheWindow) {
    AVICOMPRESSOPTIONS record = ZeroRecord();
    const INT_PTR result = RunDialog(Owner(), kKeyFramesAndDataRate, record, [&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Video Compression");
        EXPECT_EQ(dialog.parentWidget(), &owner_);
        EXPECT_TRUE(dialog.isModal());
        EXPECT_TRUE(Button(dialog, QDialogButtonBox::Ok).isDefault());
        // The items must mirror AvailableCompressors one for one, in the same order and with the
        // same display names.
        ASSERT_EQ(CompressorBox(dialog).count(), static_cast<int>(AvailableCompressors().size()));
        for (int i = 0; i < CompressorBox(dialog).count(); ++i) {
            EXPECT_EQ(CompressorBox(dialog).itemText(i).toStdString(),
                      AvailableCompressors()[static_cast<std::size_t>(i)].displayName);
        }
        dialog.reject();
    });
    EXPECT_EQ(result, 0);
}

// First use: the all-zero record opens on Full Frames with the defaults, and
// confirming it writes a complete choice.
TEST_F(SaveOptionsDialogTest, AZeroRecordOpensOnFullFramesAndOkWritesACompleteChoice) {
    AVICOMPRESSOPTIONS record = ZeroRecord();
    const INT_PTR result = RunDialog(Owner(), kKeyFramesAndDataRate, record, [](QDialog& dialog) {
        EXPECT_EQ(CompressorBox(dialog).currentText(), "Full Frames (Uncompressed)");
        EXPECT_EQ(QualitySlider(dialog).value(), 7500);
        // The label shows the slider value divided by 100, so 7500 reads 75.
        EXPECT_EQ(Control<QLabel>(dialog, "qualityValue").text(), "75");
        EXPECT_TRUE(KeyFramesBox(dialog).isChecked());
        EXPECT_EQ(KeyFrameSpin(dialog).value(), 25);
        EXPECT_FALSE(DataRateBox(dialog).isChecked());
        // OK with no changes still writes every field: type vids, the first compressor, the shown
        // quality and interval, the key frame flag set and no data rate flag.
        QTest::mouseClick(&Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.fccType, MakeFourCc("vids"));
    // Full Frames is the first entry of the compressor list.
    EXPECT_EQ(record.fccHandler, AvailableCompressors().front().handler);
    EXPECT_EQ(record.dwQuality, 7500u);
    EXPECT_EQ(record.dwKeyFrameEvery, 25u);
    EXPECT_EQ(record.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES);
}

TEST_F(SaveOptionsDialogTest, AHandlerThisBuildLacksOpensOnFullFrames) {
    AVICOMPRESSOPTIONS record = EarlierChoice();
    // A handler missing from the list makes the dialog fall back to index 0, the first entry.
    record.fccHandler = MakeFourCc("zzzz");
    const INT_PTR result = RunDialog(Owner(), kKeyFramesAndDataRate, record, [](QDialog& dialog) {
        EXPECT_EQ(CompressorBox(dialog).currentIndex(), 0);
        dialog.reject();
    });
    EXPECT_EQ(result, 0);
}

TEST_F(SaveOptionsDialogTest, OkWritesTheChoiceBackAndReturnsOne) {
    const int target = IndexOfCompressorUsingEverything();
    // Stops the test instead of selecting index -1 when no compressor uses all three settings.
    ASSERT_GE(target, 0);
    AVICOMPRESSOPTIONS record = EarlierChoice();
    const INT_PTR result = RunDialog(Owner(), kKeyFramesAndDataRate, record, [&](QDialog& dialog) {
        CompressorBox(dialog).setCurrentIndex(target);
        QualitySlider(dialog).setValue(6000);
        KeyFramesBox(dialog).setChecked(true);
        KeyFrameSpin(dialog).setValue(40);
        // Only the spin box is set here, so the data rate flag expected below relies on
        // EarlierChoice opening with the data rate box already ticked.
        DataRateSpin(dialog).setValue(512);
        QTest::mouseClick(&Button(dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.fccType, MakeFourCc("vids"));
    EXPECT_EQ(record.fccHandler, AvailableCompressors()[static_cast<std::size_t>(target)].handler);
    EXPECT_EQ(record.dwQuality, 6000u);
    EXPECT_EQ(record.dwKeyFrameEvery, 40u);
    // The spin box counts kilobytes, but the record stores bytes per second: 512 becomes 524288.
    EXPECT_EQ(record.dwBytesPerSecond, 512u * 1024u);
    EXPECT_EQ(record.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
    // The old compressor's own settings mean nothing to the new one: it gets
    // its defaults, in a state tagged as its own.
    const FOURCC chosen = record.fccHandler;
    ASSERT_NE(record.lpParms, nullptr);
    // The state must hold at least the four bytes of the handler tag before those bytes are
    // compared with the FOURCC in memory.
    ASSERT_GE(record.cbParms, 4u);
    EXPECT_EQ(std::memcmp(record.lpParms, &chosen, 4), 0);
    // After the tag, the state reads back as the new compressor's default choices.
    EXPECT_EQ(avi::ReadCodecState(chosen, record.lpParms, record.cbParms),
              avi::DefaultCodecChoices(chosen));
}

// Confirming without touching anything keeps the record as it was, down to
// the exact data rate and the compressor's own settings.
TEST_F(SaveOptionsDialogTest, OkOnAnUntouchedDialogKeepsTheRecord) {
    AVICOMPRESSOPTIONS record = EarlierChoice();
    const AVICOMPRESSOPTIONS before = record;
    const INT_PTR result = RunDialog(Owner(), kKeyFramesAndDataRate, record, [](QDialog& dialog) {
        // Return goes to the focused widget, so the dialog is made active first; Return then
        // presses the default OK button.
        WaitUntilActive(dialog);
        Press(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.fccHandler, before.fccHandler);
    EXPECT_EQ(record.dwQuality, before.dwQuality);
    EXPECT_EQ(record.dwBytesPerSecond, before.dwBytesPerSecond);
    EXPECT_EQ(record.dwFlags, before.dwFlags);
    // The state pointer and size are both unchanged, so an untouched OK keeps the existing buffer.
    EXPECT_EQ(record.lpParms, before.lpParms);
    EXPECT_EQ(record.cbParms, before.cbParms);
}

// The three ways to leave without confirming; each one must return 0.
enum class Abandon { CancelButton, EscapeKey, CloseWindow };

class AbandonedDialogTest : public SaveOptionsDialogTest,
                            public testing::WithParamInterface<Abandon> {};

TEST_P(AbandonedDialogTest, ReturnsZeroAndLeavesTheRecordByteForByte) {
    AVICOMPRESSOPTIONS record = EarlierChoice();
    const AVICOMPRESSOPTIONS before = record;
    const INT_PTR result = RunDialog(Owner(), kKeyFramesAndDataRate, record, [](QDialog& dialog) {
        WaitUntilActive(dialog);
        // Change everything first: none of it may reach the record.
        CompressorBox(dialog).setCurrentIndex(0);
        QualitySlider(dialog).setValue(100);
        // The flag test below shows that EarlierChoice opens with key frames off and the data rate
        // on, so these two calls flip both settings.
        KeyFramesBox(dialog).setChecked(true);
        DataRateBox(dialog).setChecked(false);
        switch (GetParam()) {
            case Abandon::CancelButton:
                QTest::mouseClick(&Button(dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
                break;
            case Abandon::EscapeKey:
                // Escape is sent to the focused widget, which is why the dialog was made active
                // first.
                Press(dialog, Qt::Key_Escape);
                break;
            case Abandon::CloseWindow:
                // close() goes through the window's close event, the same as closing the window
                // from its frame.
                dialog.close();
                break;
        }
    });
    EXPECT_EQ(result, 0);
    // The byte comparison also covers the codec state pointer and every padding byte.
    EXPECT_TRUE(SameBytes(record, before));
}

INSTANTIATE_TEST_SUITE_P(AllWays, AbandonedDialogTest,
                         testing::Values(Abandon::CancelButton, Abandon::EscapeKey,
                                         Abandon::CloseWindow));

TEST_F(SaveOptionsDialogTest, ReopeningShowsThePreviousChoice) {
    const int target = IndexOfCompressorUsingEverything();
    ASSERT_GE(target, 0);
    AVICOMPRESSOPTIONS record = ZeroRecord();
    // The first run writes into record, and the second run opens on that same record, so what it
    // shows can only come from what the first run wrote.
    ASSERT_EQ(RunDialog(Owner(), kKeyFramesAndDataRate, record,
                        [&](QDialog& dialog) {
                            CompressorBox(dialog).setCurrentIndex(target);
                            QualitySlider(dialog).setValue(4200);
                            KeyFramesBox(dialog).setChecked(false);
                            DataRateBox(dialog).setChecked(true);
                            DataRateSpin(dialog).setValue(640);
                            dialog.accept();
                        }),
              1);
    const INT_PTR result = RunDialog(Owner(), kKeyFramesAndDataRate, record, [&](QDialog& dialog) {
        EXPECT_EQ(CompressorBox(dialog).currentIndex(), target);
        EXPECT_EQ(QualitySlider(dialog).value(), 4200);
        EXPECT_FALSE(KeyFramesBox(dialog).isChecked());
        EXPECT_TRUE(DataRateBox(dialog).isChecked());
        EXPECT_EQ(DataRateSpin(dialog).value(), 640);
        dialog.reject();
    });
    EXPECT_EQ(result, 0);
}

// Everything by keyboard: accelerators reach each setting, arrows and typing
// change them, Enter confirms.
TEST_F(SaveOptionsDialogTest, WorksByKeyboardAlone) {
    const int target = IndexOfCompressorUsingEverything();
    ASSERT_GE(target, 0);
    AVICOMPRESSOPTIONS record = ZeroRecord();
    const INT_PTR result = RunDialog(Owner(), kKeyFramesAndDataRate, record, [&](QDialog& dialog) {
        WaitUntilActive(dialog);
        // Alt+C is the compressor box's accelerator; the assert checks that the focus moved there
        // before any arrow key is sent.
        Press(dialog, Qt::Key_C, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), &CompressorBox(dialog));
        // A zero record opens on the first entry, so target presses of Down land on index target.
        for (int i = 0; i < target; ++i) {
            Press(dialog, Qt::Key_Down);
        }
        EXPECT_EQ(CompressorBox(dialog).currentIndex(), target);

        Press(dialog, Qt::Key_Q, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), &QualitySlider(dialog));
        // Home moves to the slider's minimum, then two page steps and one single step follow; the
        // label reads 21, and because the label is the value divided by 100, the record gets 2100.
        Press(dialog, Qt::Key_Home);
        Press(dialog, Qt::Key_PageUp);
        Press(dialog, Qt::Key_PageUp);
        Press(dialog, Qt::Key_Right);
        EXPECT_EQ(Control<QLabel>(dialog, "qualityValue").text(), "21");

        Press(dialog, Qt::Key_K, Qt::AltModifier);  // the default was on: now off
        ASSERT_EQ(QApplication::focusWidget(), &KeyFramesBox(dialog));
        // Waits until the box reports unchecked instead of reading it straight after the key
        // press.
        ASSERT_TRUE(WaitFor([&] { return !KeyFramesBox(dialog).isChecked(); }));
        EXPECT_FALSE(KeyFrameSpin(dialog).isEnabled());
        Press(dialog, Qt::Key_Space);  // and on again
        // Tab moves from the box to its interval spin box, which is enabled again now that the box
        // is ticked.
        Press(dialog, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &KeyFrameSpin(dialog));
        // Ctrl+A selects the spin box text, so typing replaces the 25 instead of adding to it.
        Press(dialog, Qt::Key_A, Qt::ControlModifier);
        Type(dialog, "50");

        // A zero record opens with the data rate unticked, so Alt+D ticks it.
        Press(dialog, Qt::Key_D, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), &DataRateBox(dialog));
        ASSERT_TRUE(WaitFor([&] { return DataRateBox(dialog).isChecked(); }));
        Press(dialog, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &DataRateSpin(dialog));
        Press(dialog, Qt::Key_A, Qt::ControlModifier);
        // 800 kilobytes per second is stored as 819200 bytes per second.
        Type(dialog, "800");
        // Return pressed in a spin box still reaches the default OK, which the result of 1 below
        // confirms.
        Press(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(record.fccHandler, AvailableCompressors()[static_cast<std::size_t>(target)].handler);
    EXPECT_EQ(record.dwQuality, 2100u);
    EXPECT_EQ(record.dwKeyFrameEvery, 50u);
    EXPECT_EQ(record.dwBytesPerSecond, 800u * 1024u);
    EXPECT_EQ(record.dwFlags, AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
}

// Settings that would not change what the chosen compressor is asked to do
// are greyed out: spelled out per compressor, with and without a data rate
// (a ceiling over the quality, which stays in force under it).
struct EnabledRow {
    // FourCC text that is looked up in the compressor list by IndexOfHandler.
    const char* handler;
    bool quality;          // without a data rate
    bool qualityWithRate;  // with one
    bool keyFrames;
    bool dataRate;
    bool configure;
    bool about;
};

// Expected enabled state for each compressor; rows whose handler this build lacks are skipped.
const EnabledRow kEnabled[] = {
    {"DIB ", false, false, false, false, false, false},
    {"MJPG", true, true, false, true, false, true},
    {"FFV1", false, false, false, false, true, true},
    {"HFYU", false, false, false, false, true, true},
    {"ULRG", false, false, false, false, true, true},
    {"H264", true, true, true, true, true, true},
    {"XVID", true, true, true, true, true, true},
    {"CRAM", false, false, true, false, false, true},
    {"cvid", false, false, true, false, false, true},
};

TEST_F(SaveOptionsDialogTest, EnablesOnlyTheSettingsThatChangeWhatTheCompressorDoes) {
    AVICOMPRESSOPTIONS record = ZeroRecord();
    // Opens with the key frame flag set; each pass below ticks the box again anyway.
    record.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
    int rowsSeen = 0;
    const INT_PTR result = RunDialog(Owner(), kKeyFramesAndDataRate, record, [&](QDialog& dialog) {
        for (const EnabledRow& row : kEnabled) {
            // -1 means this library does not have the handler.
            const int index = IndexOfHandler(row.handler);
            if (index < 0) {
                continue;  // not in this libavcodec
            }
            ++rowsSeen;
            SCOPED_TRACE(row.handler);
            CompressorBox(dialog).setCurrentIndex(index);
            for (const bool rate : {false, true}) {
                SCOPED_TRACE(rate ? "with a data rate" : "without a data rate");
                // The data rate spin box must be enabled only when the compressor uses a data rate
                // and this box is ticked.
                DataRateBox(dialog).setChecked(rate);
                // Ticked again because the previous pass ended by unticking it, and the interval
                // spin box checked below must be read with the box ticked.
                KeyFramesBox(dialog).setChecked(true);
                EXPECT_EQ(QualitySlider(dialog).isEnabled(),
                          rate ? row.qualityWithRate : row.quality);
                EXPECT_EQ(KeyFramesBox(dialog).isEnabled(), row.keyFrames);
                EXPECT_EQ(KeyFrameSpin(dialog).isEnabled(), row.keyFrames);
                EXPECT_EQ(DataRateBox(dialog).isEnabled(), row.dataRate);
                EXPECT_EQ(DataRateSpin(dialog).isEnabled(), row.dataRate && rate);
                EXPECT_EQ(Control<QPushButton>(dialog, "configure").isEnabled(), row.configure);
                EXPECT_EQ(Control<QPushButton>(dialog, "about").isEnabled(), row.about);
                // Unticking the interval greys the number, which keeps its value.
                KeyFrameSpin(dialog).setValue(7);
                KeyFramesBox(dialog).setChecked(false);
                EXPECT_FALSE(KeyFrameSpin(dialog).isEnabled());
                EXPECT_EQ(KeyFrameSpin(dialog).value(), 7);
            }
        }
        dialog.reject();
    });
    EXPECT_EQ(result, 0);
    // At least two rows must be present, so the test cannot pass by skipping the whole table.
    EXPECT_GE(rowsSeen, 2);
}

// Flags passed to the dialog, and which optional rows they should show.
struct FlagsCase {
    UINT flags;
    bool showsKeyFrames;
    bool showsDataRate;
};

class DialogFlagsTest : public SaveOptionsDialogTest,
                        public testing::WithParamInterface<FlagsCase> {};

TEST_P(DialogFlagsTest, ShowTheRowsTheyAskFor) {
    const FlagsCase c = GetParam();
    AVICOMPRESSOPTIONS record = EarlierChoice();
    const AVICOMPRESSOPTIONS before = record;
    const INT_PTR result = RunDialog(Owner(), c.flags, record, [&](QDialog& dialog) {
        EXPECT_EQ(KeyFramesBox(dialog).isVisible(), c.showsKeyFrames);
        EXPECT_EQ(KeyFrameSpin(dialog).isVisible(), c.showsKeyFrames);
        EXPECT_EQ(DataRateBox(dialog).isVisible(), c.showsDataRate);
        EXPECT_EQ(DataRateSpin(dialog).isVisible(), c.showsDataRate);
        // Flip both hidden or shown settings: only shown ones may reach the record.
        KeyFramesBox(dialog).setChecked(true);
        KeyFrameSpin(dialog).setValue(99);
        DataRateBox(dialog).setChecked(false);
        dialog.accept();
    });
    ASSERT_EQ(result, 1);
    // A hidden interval keeps the record's old value, not the 99 set in its spin box.
    EXPECT_EQ(record.dwKeyFrameEvery, c.showsKeyFrames ? 99u : before.dwKeyFrameEvery);
    // Only a shown key frame row can set the flag; when the row is hidden, the flag stays as
    // EarlierChoice had it, which this expectation shows is unset.
    EXPECT_EQ((record.dwFlags & AVICOMPRESSF_KEYFRAMES) != 0, c.showsKeyFrames);
    // The comparison is inverted: a shown data rate row was unticked, which clears the flag, while
    // a hidden row keeps EarlierChoice's flag, which must therefore be set.
    EXPECT_EQ((record.dwFlags & AVICOMPRESSF_DATARATE) != 0, !c.showsDataRate);
}

INSTANTIATE_TEST_SUITE_P(Flags, DialogFlagsTest,
                         testing::Values(FlagsCase{0, false, false},
                                         FlagsCase{ICMF_CHOOSE_KEYFRAME, true, false},
                                         FlagsCase{ICMF_CHOOSE_DATARATE, false, true},
                                         FlagsCase{kKeyFramesAndDataRate, true, true},
                                         // No preview pane: the preview flag adds nothing.
                                         FlagsCase{ICMF_CHOOSE_PREVIEW, false, false}));

}  // namespace
