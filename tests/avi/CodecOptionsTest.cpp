// The compressors' own settings: what each offers, when each is in effect,
// and the state that carries them in a record.
#include "avi/CodecOptions.h"

#include <gtest/gtest.h>

#include <string>

#include "avi/Compressors.h"
#include "avi/FourCc.h"

namespace {

using avi::CodecChoices;
using avi::CodecOptionsOf;
using avi::DefaultCodecChoices;
using avi::MakeFourCc;

// Every choice of every option survives the trip through a stored state,
// which starts with the compressor's code and the version.
TEST(CodecOptions, EveryChoiceSurvivesTheStoredState) {
    int checked = 0;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        const avi::FourCc handler = compressor.handler;
        const auto& options = CodecOptionsOf(handler);
        for (std::size_t i = 0; i < options.size(); ++i) {
            for (std::size_t choice = 0; choice < options[i].choices.size(); ++choice) {
                SCOPED_TRACE(compressor.displayName + " " + options[i].name + "=" +
                             options[i].choices[choice].name);
                CodecChoices choices = DefaultCodecChoices(handler);
                choices[i] = static_cast<int>(choice);
                const avi::CodecState state = avi::CodecStateOf(handler, choices);
                ASSERT_GE(state.size(), 6u);
                EXPECT_EQ(avi::FourCcText(handler), std::string(state.begin(), state.begin() + 4));
                EXPECT_EQ(state[4] | state[5] << 8, 1);
                EXPECT_EQ(avi::ReadCodecState(handler, state.data(), state.size()), choices);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

TEST(CodecOptions, CompressorsWithoutSettingsOfferNone) {
    for (const char* code : {"DIB ", "MJPG", "CRAM", "cvid"}) {
        const avi::FourCc handler = MakeFourCc({code[0], code[1], code[2], code[3], '\0'});
        EXPECT_TRUE(CodecOptionsOf(handler).empty()) << code;
        CodecChoices none;
        EXPECT_NE(avi::SetCodecChoice(handler, "preset", "slow", none), "") << code;
    }
}

// Names as a command line gives them; a wrong one says what exists and
// changes nothing.
TEST(CodecOptions, ChoicesAreSetByNameOrRefusedWithWhatExists) {
    const avi::FourCc h264 = MakeFourCc("H264");
    CodecChoices choices = DefaultCodecChoices(h264);
    ASSERT_EQ(avi::SetCodecChoice(h264, "preset", "slow", choices), "");
    const CodecChoices slow = choices;
    const std::string noOption = avi::SetCodecChoice(h264, "bframes", "3", choices);
    EXPECT_NE(noOption.find("preset, tune, profile, ratecontrol"), std::string::npos) << noOption;
    const std::string noChoice = avi::SetCodecChoice(h264, "preset", "placebo", choices);
    EXPECT_NE(noChoice.find("ultrafast"), std::string::npos) << noChoice;
    EXPECT_EQ(choices, slow);
}

// Options that only matter in some states: FFV1's slices and their CRCs
// exist from version 3 on; x264's rate-control choice only shapes the quality.
TEST(CodecOptions, OptionsAreInEffectOnlyWhereTheyChangeSomething) {
    const avi::FourCc ffv1 = MakeFourCc("FFV1");
    CodecChoices choices = DefaultCodecChoices(ffv1);
    const std::size_t slices = 3;
    const std::size_t crc = 4;
    ASSERT_EQ(CodecOptionsOf(ffv1)[slices].name, "slices");
    for (const char* version : {"0", "1", "3"}) {
        ASSERT_EQ(avi::SetCodecChoice(ffv1, "version", version, choices), "");
        const bool three = std::string(version) == "3";
        EXPECT_EQ(avi::CodecOptionInEffect(ffv1, choices, slices, true), three) << version;
        EXPECT_EQ(avi::CodecOptionInEffect(ffv1, choices, crc, true), three) << version;
        EXPECT_TRUE(avi::CodecOptionInEffect(ffv1, choices, 0, true));
    }
    const avi::FourCc h264 = MakeFourCc("H264");
    const CodecChoices defaults = DefaultCodecChoices(h264);
    ASSERT_EQ(CodecOptionsOf(h264)[3].name, "ratecontrol");
    EXPECT_TRUE(avi::CodecOptionInEffect(h264, defaults, 3, true));
    EXPECT_FALSE(avi::CodecOptionInEffect(h264, defaults, 3, false));
    EXPECT_TRUE(avi::CodecOptionInEffect(h264, defaults, 0, false));
}

}  // namespace
