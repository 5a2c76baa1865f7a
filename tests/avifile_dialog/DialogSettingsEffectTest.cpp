// Every control of the dialog, for every compressor: an enabled control,
// moved, changes the file; a greyed one, moved, leaves it byte for byte.
// The dialog's own enabled state is what is checked against the file, so
// the dialog cannot promise a setting the file does not get.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSlider>
#include <QSpinBox>
#include <functional>
#include <string>
#include <vector>

#include "DialogControls.h"
#include "DialogDriver.h"
#include "avi/CodecOptions.h"
#include "tests/avifile/AviTestFiles.h"
#include "tests/support/TestFiles.h"

namespace dialogtest {
namespace {

constexpr UINT kWriterFlags = ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE;

// The two situations every control is moved in: the dialog's usual one, and
// the one where a data rate is set and key frames are left to the codec.
struct Situation {
    const char* name;
    bool keyFrames;
    bool dataRate;
};
const Situation kSituations[] = {{"key frames every 2, no data rate", true, false},
                                 {"data rate 128 KB/s, no key-frame interval", false, true}};

// One move of one control of the main dialog, away from the situation's values.
struct Move {
    const char* name;
    const char* control;  // its object name
    std::function<void(QDialog&)> apply;
};

const std::vector<Move>& Moves() {
    static const std::vector<Move> moves = {
        {"quality 75 -> 25", "quality",
         [](QDialog& d) { Control<QSlider>(d, "quality").setValue(2500); }},
        {"key-frame switch", "keyFrames",
         [](QDialog& d) { Control<QCheckBox>(d, "keyFrames").toggle(); }},
        {"key frame every 2 -> 3", "keyFrameEvery",
         [](QDialog& d) { Control<QSpinBox>(d, "keyFrameEvery").setValue(3); }},
        {"data-rate switch", "dataRate",
         [](QDialog& d) { Control<QCheckBox>(d, "dataRate").toggle(); }},
        {"data rate 128 -> 96 KB/s", "kilobytesPerSecond",
         [](QDialog& d) { Control<QSpinBox>(d, "kilobytesPerSecond").setValue(96); }},
    };
    return moves;
}

void SetSituation(QDialog& dialog, int compressor, const Situation& situation) {
    Control<QComboBox>(dialog, "compressor").setCurrentIndex(compressor);
    Control<QSlider>(dialog, "quality").setValue(7500);
    Control<QCheckBox>(dialog, "keyFrames").setChecked(situation.keyFrames);
    Control<QSpinBox>(dialog, "keyFrameEvery").setValue(2);
    Control<QCheckBox>(dialog, "dataRate").setChecked(situation.dataRate);
    Control<QSpinBox>(dialog, "kilobytesPerSecond").setValue(128);
}

// Sets the Configure dialog's lists to choices.
void SetChoices(QDialog& configure, avi::FourCc handler, const avi::CodecChoices& choices) {
    const auto& options = avi::CodecOptionsOf(handler);
    for (std::size_t i = 0; i < options.size(); ++i) {
        Control<QComboBox>(configure, options[i].name.c_str()).setCurrentIndex(choices[i]);
    }
}

// Short, a multiple of 4 so that every compressor takes it, and with fine
// detail: every lossy codec then needs well above its smallest frame, so a
// data rate between the two is held by crunching, and a lower one shows.
// The size matters only where a quality, a data rate or a codec option
// (slices) applies; elsewhere only the key-frame moves can show, and show
// at any size, so those compressors get a small frame: Cinepak's codebook
// search takes seconds for the clip at 160 x 120.
avitest::DibFrames DetailedFrames(const avi::CompressorInfo& compressor) {
    const bool sizeMatters = compressor.usesQuality || compressor.usesDataRate ||
                             !avi::CodecOptionsOf(compressor.handler).empty();
    avitest::DibFrames clip =
        sizeMatters ? avitest::MakeFrames(160, 120, 6) : avitest::MakeFrames(32, 24, 6);
    std::uint32_t noise = 12345;
    for (auto& frame : clip.frames) {
        for (std::uint8_t& value : frame) {
            noise = noise * 1103515245u + 12345u;
            value = static_cast<std::uint8_t>(value ^ ((noise >> 16) & 0x3F));
        }
    }
    return clip;
}

class DialogSettingsEffectTest : public testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        info_ = &avi::AvailableCompressors()[static_cast<std::size_t>(GetParam())];
        frames_ = DetailedFrames(*info_);
    }

    // Runs the dialog with script, confirms it and writes the clip with the record.
    std::string FileFrom(const std::function<void(QDialog&)>& script) {
        AVICOMPRESSOPTIONS record = ZeroRecord();
        const INT_PTR result = RunDialog(nullptr, kWriterFlags, record, [&](QDialog& dialog) {
            script(dialog);
            dialog.accept();
        });
        EXPECT_EQ(result, 1);
        const std::string path = folder_.File("clip.avi");
        EXPECT_EQ(avitest::WriteAvi(path, frames_, record), AVIERR_OK);
        return testsupport::ReadWholeFile(path);
    }

    // The situation, and the compressor's own settings set to base.
    std::string FileWith(const Situation& situation, const avi::CodecChoices& base,
                         const std::function<void(QDialog&)>& move = {}) {
        return FileFrom([&](QDialog& dialog) {
            SetSituation(dialog, GetParam(), situation);
            if (!base.empty()) {
                RunNested(
                    dialog, [&] { Control<QPushButton>(dialog, "configure").click(); },
                    [&](QDialog& configure) {
                        SetChoices(configure, info_->handler, base);
                        configure.accept();
                    });
            }
            if (move) {
                move(dialog);
            }
        });
    }

    const avi::CompressorInfo* info_ = nullptr;
    testsupport::ScratchFolder folder_{"effect"};
    avitest::DibFrames frames_;
};

TEST_P(DialogSettingsEffectTest, EachControlChangesTheFileExactlyWhenEnabled) {
    SCOPED_TRACE(info_->displayName);
    int enabledSeen = 0;
    for (const Situation& situation : kSituations) {
        SCOPED_TRACE(situation.name);
        const std::string base = FileWith(situation, {});
        ASSERT_EQ(FileWith(situation, {}), base) << "the same choice wrote different files";
        for (const Move& move : Moves()) {
            SCOPED_TRACE(move.name);
            bool enabled = false;
            const std::string moved = FileWith(situation, {}, [&](QDialog& dialog) {
                enabled = Control<QWidget>(dialog, move.control).isEnabled();
                move.apply(dialog);
            });
            EXPECT_EQ(moved != base, enabled) << (enabled ? "enabled, yet the file did not change"
                                                          : "greyed, yet the file changed");
            enabledSeen += enabled ? 1 : 0;
        }
    }
    // Every compressor has at least its list; most have more than that.
    RecordProperty("enabled_moves", enabledSeen);
}

// The Configure dialog's options by the same rule, each moved to every other
// choice, from the defaults and from each state that brings a greyed option
// into effect (FFV1's slices with version 3).
class CodecOptionEffectTest : public DialogSettingsEffectTest {};

TEST_P(CodecOptionEffectTest, EachCodecOptionChangesTheFileExactlyWhenEnabled) {
    const avi::FourCc handler = info_->handler;
    const auto& options = avi::CodecOptionsOf(handler);
    SCOPED_TRACE(info_->displayName);
    std::vector<avi::CodecChoices> bases = {avi::DefaultCodecChoices(handler)};
    for (const avi::CodecOption& option : options) {
        if (option.requiredOption >= 0) {
            avi::CodecChoices met = avi::DefaultCodecChoices(handler);
            met[static_cast<std::size_t>(option.requiredOption)] = option.requiredChoices.front();
            bases.push_back(met);
        }
    }
    int enabledSeen = 0;
    for (const Situation& situation : kSituations) {
        SCOPED_TRACE(situation.name);
        for (const avi::CodecChoices& base : bases) {
            const std::string baseFile = FileWith(situation, base);
            for (std::size_t i = 0; i < options.size(); ++i) {
                for (int choice = 0; choice < static_cast<int>(options[i].choices.size());
                     ++choice) {
                    if (choice == base[i]) {
                        continue;
                    }
                    SCOPED_TRACE(options[i].name + "=" +
                                 options[i].choices[static_cast<std::size_t>(choice)].name);
                    avi::CodecChoices movedChoices = base;
                    movedChoices[i] = choice;
                    bool enabled = false;
                    const std::string moved = FileFrom([&](QDialog& dialog) {
                        SetSituation(dialog, GetParam(), situation);
                        RunNested(
                            dialog, [&] { Control<QPushButton>(dialog, "configure").click(); },
                            [&](QDialog& configure) {
                                SetChoices(configure, handler, base);
                                auto& list = Control<QComboBox>(configure, options[i].name.c_str());
                                enabled = list.isEnabled();
                                list.setCurrentIndex(choice);
                                configure.accept();
                            });
                    });
                    EXPECT_EQ(moved != baseFile, enabled)
                        << (enabled ? "enabled, yet the file did not change"
                                    : "greyed, yet the file changed");
                    enabledSeen += enabled ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(enabledSeen, 0);
}

// The interval field takes what the chosen compressor takes (MPEG-4 Part 2:
// 600), and the value typed comes back with a compressor that takes it.
TEST(KeyFrameField, IsHeldToTheChosenCompressorsLimit) {
    const int mpeg4 = IndexOfHandler("XVID");
    const int h264 = IndexOfHandler("H264");
    if (mpeg4 < 0 || h264 < 0) {
        GTEST_SKIP() << "needs MPEG-4 Part 2 and x264";
    }
    AVICOMPRESSOPTIONS record = ZeroRecord();
    const INT_PTR result = RunDialog(nullptr, kWriterFlags, record, [&](QDialog& dialog) {
        WaitUntilActive(dialog);
        auto& list = Control<QComboBox>(dialog, "compressor");
        auto& every = Control<QSpinBox>(dialog, "keyFrameEvery");
        list.setCurrentIndex(h264);
        every.setFocus();
        Press(dialog, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(&every, "9999");
        EXPECT_EQ(every.value(), 9999);
        list.setCurrentIndex(mpeg4);
        EXPECT_EQ(every.maximum(), 600);
        EXPECT_EQ(every.value(), 600);
        every.setFocus();
        Press(dialog, Qt::Key_Up);
        EXPECT_EQ(every.value(), 600) << "the field went past what MPEG-4 takes";
        list.setCurrentIndex(h264);
        EXPECT_EQ(every.value(), 9999);
        list.setCurrentIndex(mpeg4);
        dialog.accept();
    });
    ASSERT_EQ(result, 1);
    EXPECT_EQ(record.dwKeyFrameEvery, 600u);
}

// The list entries of every compressor, or of those with a Configure dialog.
std::vector<int> Compressors(bool configurableOnly) {
    std::vector<int> indexes;
    const auto& compressors = avi::AvailableCompressors();
    for (std::size_t i = 0; i < compressors.size(); ++i) {
        if (!configurableOnly || !avi::CodecOptionsOf(compressors[i].handler).empty()) {
            indexes.push_back(static_cast<int>(i));
        }
    }
    return indexes;
}

std::string HandlerName(const testing::TestParamInfo<int>& info) {
    std::string name;
    const auto& compressor = avi::AvailableCompressors()[static_cast<std::size_t>(info.param)];
    for (char c : avi::FourCcText(compressor.handler)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryCompressor, DialogSettingsEffectTest,
                         testing::ValuesIn(Compressors(false)), HandlerName);
INSTANTIATE_TEST_SUITE_P(EveryConfigurableCompressor, CodecOptionEffectTest,
                         testing::ValuesIn(Compressors(true)), HandlerName);

}  // namespace
}  // namespace dialogtest
