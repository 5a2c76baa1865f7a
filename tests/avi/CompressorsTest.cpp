#include "avi/Compressors.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "avi/FourCc.h"

namespace {

using avi::AvailableCompressors;
using avi::FindCompressor;
using avi::FourCc;
using avi::MakeFourCc;

TEST(Compressors, FullFramesComeFirstAndEveryEntryIsFoundByItsHandler) {
    const auto& compressors = AvailableCompressors();
    ASSERT_FALSE(compressors.empty());
    EXPECT_EQ(compressors.front().displayName, "Full Frames (Uncompressed)");
    EXPECT_TRUE(compressors.front().lossless);

    std::set<FourCc> handlers;
    std::set<std::string> names;
    for (const auto& compressor : compressors) {
        EXPECT_TRUE(handlers.insert(compressor.handler).second) << compressor.displayName;
        EXPECT_TRUE(names.insert(compressor.displayName).second) << compressor.displayName;
        EXPECT_EQ(FindCompressor(compressor.handler), &compressor) << compressor.displayName;
    }
}

TEST(Compressors, UnknownHandlersAreNotFound) {
    EXPECT_EQ(FindCompressor(0), nullptr);
    EXPECT_EQ(FindCompressor(MakeFourCc("zzzz")), nullptr);
}

// Each handler listed exactly when libavcodec here can encode it.
TEST(Compressors, ListFollowsTheInstalledEncoders) {
    const struct {
        const char* handler;
        const char* encoder;
    } table[] = {{"MJPG", "mjpeg"},   {"FFV1", "ffv1"},  {"HFYU", "huffyuv"},  {"ULRG", "utvideo"},
                 {"H264", "libx264"}, {"XVID", "mpeg4"}, {"CRAM", "msvideo1"}, {"cvid", "cinepak"}};
    for (const auto& row : table) {
        const FourCc handler = row.handler[0] | row.handler[1] << 8 | row.handler[2] << 16 |
                               static_cast<FourCc>(row.handler[3]) << 24;
        const bool installed = avcodec_find_encoder_by_name(row.encoder) != nullptr;
        EXPECT_EQ(FindCompressor(handler) != nullptr, installed) << row.handler;
    }
}

// The one rule on frame sizes that the dialog, the command line and the
// compressing stream share: an encoder never gets a picture of another size.
TEST(Compressors, FrameSizeRefusalSaysWhyAndOnlyWhereTheEncoderCannot) {
    const char* const by4 = "needs a width and height divisible by 4";
    const char* const even = "needs an even width and height";
    const struct {
        const char* handler;
        int width;
        int height;
        const char* refusal;
    } table[] = {
        {"CRAM", 350, 262, by4},
        {"cvid", 350, 262, by4},
        {"CRAM", 384, 288, ""},
        {"cvid", 384, 288, ""},
        {"cvid", 384, 262, by4},
        {"H264", 350, 262, ""},
        {"H264", 37, 23, even},
        {"XVID", 350, 23, even},
        {"XVID", 350, 262, ""},
        // Odd sizes in 4:4:4: exact, so never refused; nor are the lossless ones.
        {"MJPG", 37, 23, ""},
        {"FFV1", 37, 23, ""},
        {"HFYU", 37, 23, ""},
        {"ULRG", 37, 23, ""},
        {"DIB ", 37, 23, ""},
    };
    for (const auto& row : table) {
        const FourCc handler = row.handler[0] | row.handler[1] << 8 | row.handler[2] << 16 |
                               static_cast<FourCc>(row.handler[3]) << 24;
        const avi::CompressorInfo* info = FindCompressor(handler);
        if (info == nullptr) {
            continue;
        }
        EXPECT_EQ(avi::FrameSizeRefusal(*info, row.width, row.height), row.refusal)
            << row.handler << " " << row.width << "x" << row.height;
    }
}

}  // namespace
