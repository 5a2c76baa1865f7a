// The command line's compressor settings turned into the record the
// "Video Compression" dialog and its Configure dialog would write.
#include <gtest/gtest.h>

#include "app/command_line/CompressorChoice.h"
#include "avi/CodecOptions.h"
#include "avi/Compressors.h"

namespace {

// The record a chooser made of settings, from an empty one.
AVICOMPRESSOPTIONS Chosen(const DialogSettings& settings) {
    AVICOMPRESSOPTIONS record{};
    EXPECT_EQ(ChooserFor(settings)(nullptr, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, record),
              1);
    return record;
}

// Every choice of every option Configure offers, named on the command line,
// lands in the record's compressor state as Configure would put it there;
// the options it depends on are named first.
TEST(CompressorChoiceTest, EveryConfigureChoiceReachesTheRecord) {
    int checked = 0;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        const std::vector<avi::CodecOption>& options = avi::CodecOptionsOf(compressor.handler);
        for (std::size_t i = 0; i < options.size(); ++i) {
            const avi::CodecOption& option = options[i];
            for (std::size_t choice = 0; choice < option.choices.size(); ++choice) {
                DialogSettings settings;
                settings.compressor = &compressor;
                avi::CodecChoices expected = avi::DefaultCodecChoices(compressor.handler);
                if (option.requiredOption >= 0) {
                    const auto required = static_cast<std::size_t>(option.requiredOption);
                    const int needed = option.requiredChoices.front();
                    settings.codecOptions.append(QString::fromStdString(
                        options[required].name + "=" +
                        options[required].choices[static_cast<std::size_t>(needed)].name));
                    expected[required] = needed;
                }
                const std::string pair = option.name + "=" + option.choices[choice].name;
                settings.codecOptions.append(QString::fromStdString(pair));
                expected[i] = static_cast<int>(choice);
                SCOPED_TRACE(compressor.displayName + ": " + pair);

                QString problem;
                EXPECT_EQ(CodecChoicesOf(settings, &problem), expected);
                EXPECT_EQ(problem, QString());
                const AVICOMPRESSOPTIONS record = Chosen(settings);
                EXPECT_EQ(record.fccHandler, compressor.handler);
                EXPECT_EQ(avi::ReadCodecState(compressor.handler, record.lpParms, record.cbParms),
                          expected);
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 20) << "the H.264 and FFV1 options alone have more choices";
}

TEST(CompressorChoiceTest, WithoutCodecOptionsTheRecordKeepsItsState) {
    const avi::CompressorInfo* h264 = avi::FindCompressor(avi::MakeFourCc("H264"));
    ASSERT_NE(h264, nullptr);
    DialogSettings settings;
    settings.compressor = h264;
    AVICOMPRESSOPTIONS record{};
    record.fccHandler = h264->handler;
    avi::CodecChoices slow = avi::DefaultCodecChoices(h264->handler);
    ASSERT_EQ(avi::SetCodecChoice(h264->handler, "preset", "slow", slow), "");
    const avi::CodecState state = avi::CodecStateOf(h264->handler, slow);
    avifile::SetCompressorState(record, state.data(), state.size());
    ASSERT_EQ(ChooserFor(settings)(nullptr, ICMF_CHOOSE_KEYFRAME, record), 1);
    EXPECT_EQ(avi::ReadCodecState(h264->handler, record.lpParms, record.cbParms), slow);
}

}  // namespace
