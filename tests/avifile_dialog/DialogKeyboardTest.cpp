// The dialog by keyboard alone: Return acts where the default frame shows,
// Configure and About open from their buttons, and the settings chosen there
// reach the file and come back at the next open.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <cmath>
#include <string>
#include <vector>

#include "DialogControls.h"
#include "DialogDriver.h"
#include "avi/CodecOptions.h"
#include "platform/avifile/AviFile.h"
#include "tests/avifile/AviTestFiles.h"
#include "tests/support/AviProbe.h"
#include "tests/support/RiffWalker.h"
#include "tests/support/TestFiles.h"

namespace dialogtest {
namespace {

// Passed to every RunDialog in this file; the two choose flags ask for the key-frame and data-rate
// controls, so each test here runs the dialog with both present.
constexpr UINT kWriterFlags = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;

// Finds the list by its object name, so renaming that control breaks every keyboard test here.
QComboBox& CompressorBox(QDialog& d) {
    return Control<QComboBox>(d, "compressor");
}

// Puts the focus on the compressor list and walks it to index with the arrows.
void ChooseByKeyboard(QDialog& dialog, int index) {
    // Alt+C is the list's mnemonic; the assertion that follows proves the shortcut itself moved
    // the focus.
    Press(dialog, Qt::Key_C, Qt::AltModifier);
    ASSERT_EQ(QApplication::focusWidget(), &CompressorBox(dialog));
    // Home first makes the walk independent of the entry the dialog opened on; index Down presses
    // then land on that index, e.g. 3 presses from entry 0 give entry 3.
    Press(dialog, Qt::Key_Home);
    for (int i = 0; i < index; ++i) {
        Press(dialog, Qt::Key_Down);
    }
    // A failed ASSERT in this helper only returns from the helper; the caller's lambda keeps
    // running, so later expectations may fail in its wake.
    ASSERT_EQ(CompressorBox(dialog).currentIndex(), index);
}

// The push buttons of a dialog that show the default frame.
std::vector<std::string> DefaultButtons(QDialog& dialog) {
    std::vector<std::string> names;
    // findChildren searches recursively by default, so push buttons in any descendant widget count
    // too; callers expect exactly one name back.
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->isDefault()) {
            names.push_back(button->text().toStdString());
        }
    }
    return names;
}

// One row of the Tab table: where the focus rests after the given presses and which button must
// carry the frame then.
struct ReturnCase {
    int tabs;                 // Tab presses from the compressor list, Full Frames chosen
    const char* focusedText;  // the push button with the focus then, "" for none
    const char* framed;       // the one push button with the default frame
    INT_PTR result;           // what Return then does
};

class ReturnKeyTest : public testing::TestWithParam<ReturnCase> {};

// With Full Frames every setting is greyed, so Tab goes list, OK, Cancel,
// list: Return presses the focused push button, and OK when none has the
// focus, and the default frame is always where Return will act.
TEST_P(ReturnKeyTest, ReturnPressesTheFramedButton) {
    const ReturnCase& c = GetParam();
    AVICOMPRESSOPTIONS record = ZeroRecord();
    const INT_PTR result = RunDialog(nullptr, kWriterFlags, record, [&](QDialog& dialog) {
        WaitUntilActive(dialog);
        // Entry 0 is what the table assumes: Full Frames greys every setting, leaving only the
        // list, OK and Cancel in the Tab chain.
        ChooseByKeyboard(dialog, 0);
        for (int i = 0; i < c.tabs; ++i) {
            Press(dialog, Qt::Key_Tab);
        }
        // qobject_cast gives null when the focus is on the list, which maps to the empty
        // focusedText.
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        EXPECT_EQ(focused != nullptr ? focused->text().toStdString() : "", c.focusedText);
        // Comparing with a one-element vector checks both where the frame is and that no second
        // button carries it.
        EXPECT_EQ(DefaultButtons(dialog), std::vector<std::string>{c.framed});
        Press(dialog, Qt::Key_Return);
    });
    // In this table RunDialog gives 1 when OK acts and 0 when Cancel does.
    EXPECT_EQ(result, c.result);
}

// The chain has three stops, so rows 3 to 5 must repeat rows 0 to 2, e.g. 5 tabs go list, OK,
// Cancel, list, OK, Cancel.
INSTANTIATE_TEST_SUITE_P(TabPositions, ReturnKeyTest,
                         testing::Values(ReturnCase{0, "", "OK", 1}, ReturnCase{1, "OK", "OK", 1},
                                         ReturnCase{2, "Cancel", "Cancel", 0},
                                         // Past Cancel and back on the list: OK again.
                                         ReturnCase{3, "", "OK", 1}, ReturnCase{4, "OK", "OK", 1},
                                         ReturnCase{5, "Cancel", "Cancel", 0}),
                         [](const testing::TestParamInfo<ReturnCase>& info) {
                             // The tab counts are distinct, so the names Tabs0 to Tabs5 never
                             // collide.
                             return "Tabs" + std::to_string(info.param.tabs);
                         });

// Return on a focused Configure or About opens it; past them it means OK.
TEST(ReturnKey, OpensConfigureAndAboutWhenTheyHaveTheFocus) {
    // The XVID entry must offer Configure and About, since the loop below tabs onto both; a
    // negative index means it is not in the list.
    const int mpeg4 = IndexOfHandler("XVID");
    ASSERT_GE(mpeg4, 0);
    AVICOMPRESSOPTIONS record = ZeroRecord();
    std::vector<std::string> opened;
    const INT_PTR result = RunDialog(nullptr, kWriterFlags, record, [&](QDialog& dialog) {
        WaitUntilActive(dialog);
        ChooseByKeyboard(dialog, mpeg4);
        // From the list one Tab reaches Configure and the next About; each must hold the default
        // frame while focused.
        for (const char* button : {"configure", "about"}) {
            Press(dialog, Qt::Key_Tab);
            ASSERT_EQ(QApplication::focusWidget(), &Control<QPushButton>(dialog, button));
            EXPECT_TRUE(Control<QPushButton>(dialog, button).isDefault());
            // RunNested runs the first lambda to open the child dialog and the second inside it;
            // Escape closes the child so control comes back here.
            RunNested(
                dialog, [&] { Press(dialog, Qt::Key_Return); },
                [&](QDialog& inner) {
                    opened.push_back(inner.objectName().toStdString());
                    WaitUntilActive(inner);
                    Press(inner, Qt::Key_Escape);
                });
            // Escape must close only the child, leaving the main dialog open and the focus on the
            // button that opened it.
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(QApplication::focusWidget(), &Control<QPushButton>(dialog, button));
        }
        // A third Tab leaves the push buttons, so the frame must fall back to OK.
        Press(dialog, Qt::Key_Tab);  // the quality slider
        EXPECT_EQ(DefaultButtons(dialog), std::vector<std::string>{"OK"});
        // The guard turns any dialog opening while it lives into a failure, proving Return now
        // accepts instead of reopening About.
        const FailIfDialogAppears guard(&dialog);
        Press(dialog, Qt::Key_Return);
    });
    // The names in order show Configure opened first, then About, each exactly once.
    EXPECT_EQ(opened, (std::vector<std::string>{"configureDialog", "aboutDialog"}));
    EXPECT_EQ(result, 1);
}

// The byte offset of text in data, npos when absent.
std::size_t Find(const std::string& data, const std::string& text) {
    return data.find(text);
}

// x264 writes its settings as text into the stream ("x264 - core ...
// options: cabac=1 ref=3 ..."), ended by a zero byte.
std::string X264Options(const std::string& path) {
    const std::string data = testsupport::ReadWholeFile(path);
    // Searches the whole file's bytes, so the first "options: " anywhere in the file wins.
    const std::size_t at = Find(data, "options: ");
    if (at == std::string::npos) {
        return {};
    }
    // The text runs up to the next zero byte; with none, find gives npos and substr stops at the
    // file's end. E.g. a match at 100 and a zero at 160 give 60 characters.
    return data.substr(at, data.find('\0', at) - at);
}

// FFV1 from version 2 on keeps its configuration record in the stored
// format's extra data, sealed with a CRC-32 (MSB first, initial value 0) over
// which the whole record checks to zero; versions 0 and 1 have none.
std::uint32_t Crc32Msb(const std::uint8_t* data, std::size_t size) {
    // Starting from 0 with no final inversion means that a record ending in its own CRC, stored
    // most significant byte first, runs to 0.
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Each byte enters at the top 8 bits; the eight shifts then divide by the CRC-32
        // polynomial 0x04C11DB7 one bit at a time.
        crc ^= static_cast<std::uint32_t>(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

std::vector<std::uint8_t> ExtraData(const std::string& path) {
    const testsupport::RiffFile riff(path);
    // Only the first stream list's format chunk is read.
    const auto* strf = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strf");
    // A video strf holds at least a 40-byte BITMAPINFOHEADER; 40 or fewer bytes means no extra
    // data, so empty comes back.
    if (strf == nullptr || strf->size <= 40) {
        return {};
    }
    const std::string data = testsupport::ReadWholeFile(path);
    // Skips the chunk's 8-byte header (four-character id and size) and the 40-byte header to reach
    // the first extra byte, taking offset as the start of the chunk header.
    const auto* first = reinterpret_cast<const std::uint8_t*>(data.data()) + strf->offset + 8 + 40;
    // Returns size minus 40 bytes, e.g. a 60-byte strf yields 20 bytes of extra data.
    return {first, first + (strf->size - 40)};
}

// Each test gets a scratch folder and the same four 64x48 frames to encode.
class ConfigureByKeyboardTest : public testing::Test {
  protected:
    std::string Write(const AVICOMPRESSOPTIONS& record, const std::string& name) {
        const std::string path = folder_.File(name);
        // EXPECT rather than ASSERT, so a failed write still returns the path and later checks
        // report what the file lacks.
        EXPECT_EQ(avitest::WriteAvi(path, frames_, record), AVIERR_OK);
        return path;
    }
    testsupport::ScratchFolder folder_{"configure"};
    const avitest::DibFrames frames_ = avitest::MakeFrames(64, 48, 4);
};

TEST_F(ConfigureByKeyboardTest, Ffv1Version3WithSlicesReachesTheFile) {
    // The encoders come from libavcodec, so the test skips rather than fails when FFV1 is absent.
    const int ffv1 = IndexOfHandler("FFV1");
    if (ffv1 < 0) {
        GTEST_SKIP() << "this libavcodec has no FFV1 encoder";
    }
    AVICOMPRESSOPTIONS record = ZeroRecord();
    const INT_PTR result = RunDialog(nullptr, kWriterFlags, record, [&](QDialog& dialog) {
        WaitUntilActive(dialog);
        ChooseByKeyboard(dialog, ffv1);
        // Alt+F is Configure's mnemonic; the second lambda runs inside the opened Configure
        // dialog.
        RunNested(
            dialog, [&] { Press(dialog, Qt::Key_F, Qt::AltModifier); },
            [](QDialog& configure) {
                WaitUntilActive(configure);
                QComboBox& slices = Control<QComboBox>(configure, "slices");
                EXPECT_TRUE(slices.isEnabled()) << "version 3 by default";
                Press(configure, Qt::Key_V, Qt::AltModifier);
                ASSERT_EQ(QApplication::focusWidget(), &Control<QComboBox>(configure, "version"));
                // Home picks the first version and greys the slices list; End picks the last and
                // enables it again, so the list follows the version both ways.
                Press(configure, Qt::Key_Home);
                EXPECT_FALSE(slices.isEnabled()) << "slices need version 3";
                Press(configure, Qt::Key_End);
                EXPECT_TRUE(slices.isEnabled());
                Press(configure, Qt::Key_S, Qt::AltModifier);
                ASSERT_EQ(QApplication::focusWidget(), &slices);
                // One Down from the default slice count must land on 6.
                Press(configure, Qt::Key_Down);
                EXPECT_EQ(slices.currentText(), "6");
                // Return confirms Configure, which closes and hands its state back to the main
                // dialog.
                Press(configure, Qt::Key_Return);
            });
        const FailIfDialogAppears guard(&dialog);  // Return is OK here, not Configure again
        Press(dialog, Qt::Key_Return);
    });
    ASSERT_EQ(result, 1);
    const avi::FourCc handler = avi::MakeFourCc("FFV1");
    // Starting from the defaults and changing only version and slices means any other option the
    // dialog touched fails the comparison; SetCodecChoice reports an error as a non-empty string.
    avi::CodecChoices expected = avi::DefaultCodecChoices(handler);
    ASSERT_EQ(avi::SetCodecChoice(handler, "version", "3", expected), "");
    ASSERT_EQ(avi::SetCodecChoice(handler, "slices", "6", expected), "");
    // The dialog returns its codec state through the record's lpParms and cbParms.
    EXPECT_EQ(avi::ReadCodecState(handler, record.lpParms, record.cbParms), expected);

    const std::string chosen = Write(record, "version3.avi");
    const std::vector<std::uint8_t> extra = ExtraData(chosen);
    // More than 4 bytes rules out a record holding only its CRC.
    ASSERT_GT(extra.size(), 4u) << "no configuration record: not version 3";
    // By the CRC scheme above, zero means the stored CRC matches the record.
    EXPECT_EQ(Crc32Msb(extra.data(), extra.size()), 0u);
    const auto decoded = testsupport::AviProbe(chosen).DecodeFrames();
    ASSERT_EQ(decoded.size(), frames_.frames.size());
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const auto expectedPicture = testsupport::FromBottomUpDib(frames_.frames[i].data(), 64, 48);
        // FFV1 is lossless, so each decoded frame must equal its source; infinite PSNR means zero
        // mean squared error. The bottom-up DIB is turned into picture order first.
        EXPECT_TRUE(std::isinf(testsupport::Psnr(decoded[i], expectedPicture, 64, 48))) << i;
    }
    // Version 0 has no configuration record at all.
    avi::CodecChoices version0 = avi::DefaultCodecChoices(handler);
    // Built without the dialog: the state goes straight into the options, so its extra data can be
    // set against version 3's.
    ASSERT_EQ(avi::SetCodecChoice(handler, "version", "0", version0), "");
    AVICOMPRESSOPTIONS options = avitest::Options(handler);
    const avi::CodecState state = avi::CodecStateOf(handler, version0);
    avifile::SetCompressorState(options, state.data(), state.size());
    // Version 0 must leave nothing after the 40-byte header.
    EXPECT_TRUE(ExtraData(Write(options, "version0.avi")).empty());
}

TEST_F(ConfigureByKeyboardTest, AnX264PresetReachesTheFileAndComesBackAtTheNextOpen) {
    const int h264 = IndexOfHandler("H264");
    if (h264 < 0) {
        GTEST_SKIP() << "this libavcodec has no x264";
    }
    AVICOMPRESSOPTIONS record = ZeroRecord();
    ASSERT_EQ(RunDialog(nullptr, kWriterFlags, record,
                        [&](QDialog& dialog) {
                            WaitUntilActive(dialog);
                            ChooseByKeyboard(dialog, h264);
                            RunNested(
                                dialog, [&] { Press(dialog, Qt::Key_F, Qt::AltModifier); },
                                [](QDialog& configure) {
                                    WaitUntilActive(configure);
                                    // Alt+P focuses the preset list; Home picks its first entry,
                                    // which the reopen check below expects to be Ultrafast.
                                    Press(configure, Qt::Key_P, Qt::AltModifier);
                                    ASSERT_EQ(QApplication::focusWidget(),
                                              &Control<QComboBox>(configure, "preset"));
                                    Press(configure, Qt::Key_Home);
                                    Press(configure, Qt::Key_Return);
                                });
                            const FailIfDialogAppears guard(&dialog);
                            Press(dialog, Qt::Key_Return);
                        }),
              1);
    // The medium file uses the handler's plain options, so its x264 text shows the defaults as a
    // baseline.
    const std::string fast = X264Options(Write(record, "ultrafast.avi"));
    const std::string medium =
        X264Options(Write(avitest::Options(record.fccHandler), "medium.avi"));
    // What the ultrafast preset switches off, against x264's default medium.
    for (const char* setting : {"cabac=0", "me=dia", "subme=0"}) {
        // Each setting must appear in the ultrafast text and be absent from the default one,
        // proving the preset reached the encoder.
        EXPECT_NE(fast.find(setting), std::string::npos) << setting << " in " << fast;
        EXPECT_EQ(medium.find(setting), std::string::npos) << setting << " in " << medium;
    }
    // bframes=0 is checked in the ultrafast file only.
    EXPECT_NE(fast.find("bframes=0"), std::string::npos) << "no B-frames in AVI: " << fast;

    // The next open shows the same choice in Configure.
    RunDialog(nullptr, kWriterFlags, record, [&](QDialog& dialog) {
        WaitUntilActive(dialog);
        // The record from the first run is passed back in, so the list must reopen on the x264
        // entry and Configure on the preset chosen by keyboard.
        EXPECT_EQ(CompressorBox(dialog).currentIndex(), h264);
        RunNested(
            dialog, [&] { Control<QPushButton>(dialog, "configure").click(); },
            [](QDialog& configure) {
                EXPECT_EQ(Control<QComboBox>(configure, "preset").currentText(), "Ultrafast");
                // Rejecting both dialogs stores nothing; this second run's result is not checked.
                configure.reject();
            });
        dialog.reject();
    });
}

// A state tagged with another compressor's code is never read as this one's.
TEST_F(ConfigureByKeyboardTest, AStateOfAnotherCompressorIsIgnored) {
    const int h264 = IndexOfHandler("H264");
    // Both encoders must exist: FFV1 to make the foreign state, x264 to receive it.
    if (h264 < 0 || IndexOfHandler("FFV1") < 0) {
        GTEST_SKIP() << "needs x264 and FFV1";
    }
    const avi::FourCc ffv1 = avi::MakeFourCc("FFV1");
    avi::CodecChoices ffv1Choices = avi::DefaultCodecChoices(ffv1);
    ASSERT_EQ(avi::SetCodecChoice(ffv1, "version", "3", ffv1Choices), "");
    // A version-3 FFV1 state, tagged with FFV1's code, is what the x264 Configure dialog must
    // refuse to read.
    const avi::CodecState foreign = avi::CodecStateOf(ffv1, ffv1Choices);
    AVICOMPRESSOPTIONS record = avitest::Options(avi::MakeFourCc("H264"));
    // lpParms borrows foreign's buffer, which lives until the test ends, past RunDialog;
    // const_cast only meets the record's non-const pointer type.
    record.lpParms = const_cast<std::uint8_t*>(foreign.data());
    record.cbParms = static_cast<DWORD>(foreign.size());
    RunDialog(nullptr, kWriterFlags, record, [&](QDialog& dialog) {
        RunNested(
            dialog, [&] { Control<QPushButton>(dialog, "configure").click(); },
            [](QDialog& configure) {
                const auto& options = avi::CodecOptionsOf(avi::MakeFourCc("H264"));
                // Every x264 list must sit on its default index, so nothing of the FFV1 state
                // reached any of them.
                for (const avi::CodecOption& option : options) {
                    const auto& list = Control<QComboBox>(configure, option.name.c_str());
                    EXPECT_EQ(list.currentIndex(), option.defaultChoice) << option.name;
                }
                configure.reject();
            });
        dialog.reject();
    });
}

// Expected About texts: compression and frames are checked as prefixes, unplayable as a substring
// anywhere in its label.
struct AboutCase {
    const char* handler;
    const char* compression;
    const char* frames;
    const char* unplayable;
};

class AboutByKeyboardTest : public testing::TestWithParam<AboutCase> {};

TEST_P(AboutByKeyboardTest, TellsWhatTheCompressorIs) {
    const AboutCase& c = GetParam();
    const int index = IndexOfHandler(c.handler);
    if (index < 0) {
        GTEST_SKIP() << "this libavcodec lacks " << c.handler;
    }
    // Reads the compressor's info at the list's index, so the test relies on the list and
    // AvailableCompressors sharing one order.
    const avi::CompressorInfo& info = avi::AvailableCompressors()[static_cast<std::size_t>(index)];
    AVICOMPRESSOPTIONS record = ZeroRecord();
    RunDialog(nullptr, kWriterFlags, record, [&](QDialog& dialog) {
        WaitUntilActive(dialog);
        ChooseByKeyboard(dialog, index);
        RunNested(
            dialog, [&] { Press(dialog, Qt::Key_A, Qt::AltModifier); },
            [&](QDialog& about) {
                WaitUntilActive(about);
                auto text = [&](const char* name) {
                    return Control<QLabel>(about, name).text().toStdString();
                };
                EXPECT_EQ(text("name"), info.displayName);
                EXPECT_EQ(text("fourcc"), c.handler);
                // rfind(prefix, 0) == 0 is a starts-with test, matching only at position 0; the
                // label must begin with what AboutCompressor reports.
                EXPECT_EQ(text("encoder").rfind(avi::AboutCompressor(info).encoder, 0), 0u)
                    << text("encoder");
                EXPECT_EQ(text("library").rfind("libavcodec ", 0), 0u) << text("library");
                EXPECT_EQ(text("compression").rfind(c.compression, 0), 0u) << text("compression");
                EXPECT_EQ(text("frames").rfind(c.frames, 0), 0u) << text("frames");
                EXPECT_NE(text("unplayableBy").find(c.unplayable), std::string::npos)
                    << text("unplayableBy");
                // Return closes About; the main dialog is then rejected, as only the About texts
                // are under test.
                Press(about, Qt::Key_Return);
            });
        dialog.reject();
    });
}

// Names come from the handler codes, e.g. ULRG, H264 and FFV1, which are valid test names as they
// stand.
INSTANTIATE_TEST_SUITE_P(
    Compressors, AboutByKeyboardTest,
    testing::Values(AboutCase{"ULRG", "Lossless", "Intra-only", "GStreamer 1.22 and VLC 3.0"},
                    AboutCase{"H264", "Lossy", "Key frames and inter frames", "None known"},
                    AboutCase{"FFV1", "Lossless", "Intra-only", "None known"}),
    [](const testing::TestParamInfo<AboutCase>& info) { return std::string(info.param.handler); });

}  // namespace
}  // namespace dialogtest
