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

}  // namespace
