// The entry points as callers see them: the stream description kept field
// by field, refused streams, formats, positions and frame sizes with their
// result codes, and handles that live by their reference counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "AviTestFiles.h"
#include "avi/AviMuxer.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
#include "avi/OutputFile.h"
#include "platform/avifile/AviFile.h"
#include "tests/support/AviProbe.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/RiffWalker.h"

namespace {

using avi::MakeFourCc;
using testsupport::RiffChunk;
using testsupport::RiffFile;

constexpr UINT kWriterMode = OF_WRITE | OF_SHARE_EXCLUSIVE | OF_CREATE;

// An open file with one raw stream, released in the writer's order.
class OpenAvi : public testing::Test {
  protected:
    void SetUp() override {
        AVIFileInit();
        path_ = folder_.File("out.avi");
        ASSERT_EQ(AVIFileOpenA(&file_, path_.c_str(), kWriterMode, nullptr), AVIERR_OK);
    }
    void TearDown() override {
        if (file_ != nullptr) {
            Release();
        }
        AVIFileExit();
    }

    void CreateStream(const AVISTREAMINFOA& info) {
        ASSERT_EQ(AVIFileCreateStreamA(file_, &raw_, &info), AVIERR_OK);
    }
    void MakeCompressed(FOURCC handler, const BITMAPINFOHEADER& format) {
        const AVICOMPRESSOPTIONS options = avitest::Options(handler);
        ASSERT_EQ(AVIMakeCompressedStream(&compressed_, raw_, &options, nullptr), AVIERR_OK);
        ASSERT_EQ(AVIStreamSetFormat(compressed_, 0, &format, sizeof format), AVIERR_OK);
    }
    HRESULT Write(PAVISTREAM stream, LONG position, const std::vector<std::uint8_t>& frame,
                  DWORD flags = 0) {
        return AVIStreamWrite(stream, position, 1, frame.data(), static_cast<LONG>(frame.size()),
                              flags, nullptr, nullptr);
    }
    HRESULT Release() {
        if (raw_ != nullptr) {
            AVIStreamRelease(raw_);
        }
        if (compressed_ != nullptr) {
            AVIStreamRelease(compressed_);
        }
        raw_ = compressed_ = nullptr;
        const HRESULT result = AVIFileRelease(file_);
        file_ = nullptr;
        return result;
    }

    avitest::ScratchFolder folder_;
    std::string path_;
    PAVIFILE file_ = nullptr;
    PAVISTREAM raw_ = nullptr;
    PAVISTREAM compressed_ = nullptr;
};

// A raw stream given a compressed format: frames of any size, flags as given.
BITMAPINFOHEADER CodedFormat(int width, int height) {
    BITMAPINFOHEADER format = avitest::DibHeader(width, height);
    format.biCompression = MakeFourCc("TEST");
    return format;
}

// The description crosses into the core and back field by field: the
// stream hands it back as given, and the file carries what it stands for.
TEST_F(OpenAvi, StreamDescriptionIsKeptFieldByField) {
    AVISTREAMINFOA info = avitest::WriterStreamInfo(40, 30);
    info.fccHandler = MakeFourCc("TEST");
    info.dwFlags = 0x10000;
    info.wPriority = 3;
    info.wLanguage = 7;
    info.dwStart = 2;
    info.dwInitialFrames = 1;
    info.dwQuality = 5000;
    SetRect(&info.rcFrame, 1, 2, 39, 28);
    std::strcpy(info.szName, "Camera");
    CreateStream(info);

    AVISTREAMINFOA back{};
    ASSERT_EQ(AVIStreamInfoA(raw_, &back, sizeof back), AVIERR_OK);
    EXPECT_EQ(back.fccType, info.fccType);
    EXPECT_EQ(back.fccHandler, info.fccHandler);
    EXPECT_EQ(back.dwFlags, info.dwFlags);
    EXPECT_EQ(back.wPriority, info.wPriority);
    EXPECT_EQ(back.wLanguage, info.wLanguage);
    EXPECT_EQ(back.dwScale, info.dwScale);
    EXPECT_EQ(back.dwRate, info.dwRate);
    EXPECT_EQ(back.dwStart, info.dwStart);
    EXPECT_EQ(back.dwInitialFrames, info.dwInitialFrames);
    EXPECT_EQ(back.dwQuality, info.dwQuality);
    EXPECT_EQ(back.rcFrame.left, 1);
    EXPECT_EQ(back.rcFrame.top, 2);
    EXPECT_EQ(back.rcFrame.right, 39);
    EXPECT_EQ(back.rcFrame.bottom, 28);
    EXPECT_STREQ(back.szName, "Camera");

    const BITMAPINFOHEADER format = CodedFormat(40, 30);
    const std::vector<std::uint8_t> frame(9, 1);
    ASSERT_EQ(AVIStreamSetFormat(raw_, 0, &format, sizeof format), AVIERR_OK);
    ASSERT_EQ(Write(raw_, 0, frame, AVIIF_KEYFRAME), AVIERR_OK);
    ASSERT_EQ(Release(), AVIERR_OK);

    // The muxer given the description these fields stand for writes the
    // same stream header and name.
    avi::StreamDescription described;
    described.type = MakeFourCc("vids");
    described.handler = MakeFourCc("TEST");
    described.flags = 0x10000;
    described.priority = 3;
    described.language = 7;
    described.initialFrames = 1;
    described.scale = 1;
    described.rate = 25;
    described.start = 2;
    described.quality = 5000;
    const std::int16_t edges[4] = {1, 2, 39, 28};
    std::copy(std::begin(edges), std::end(edges), described.frame);
    described.name = "Camera";
    const std::string direct = folder_.File("direct.avi");
    {
        avi::OutputFile output(direct);
        avi::AviMuxer muxer(output, described);
        const auto* formatBytes = reinterpret_cast<const std::uint8_t*>(&format);
        muxer.SetFormat(avi::Bytes(formatBytes, formatBytes + sizeof format));
        muxer.WriteFrame(0, frame.data(), static_cast<std::uint32_t>(frame.size()), true);
        muxer.Finish();
        output.Complete();
    }
    const RiffFile written(path_);
    const RiffFile expected(direct);
    for (const char* chunk :
         {"RIFF:AVI /LIST:hdrl/LIST:strl/strh", "RIFF:AVI /LIST:hdrl/LIST:strl/strn"}) {
        const RiffChunk* got = written.Find(chunk);
        const RiffChunk* want = expected.Find(chunk);
        ASSERT_TRUE(got && want) << chunk;
        EXPECT_EQ(written.Payload(*got), expected.Payload(*want)) << chunk;
    }
}

// The compressing stream keeps its own count of the positions it took, and
// the raw stream refuses through the muxer: the same result either way.
TEST_F(OpenAvi, PositionsAlreadyWrittenAreRefused) {
    CreateStream(avitest::WriterStreamInfo(16, 16));
    const avitest::DibFrames input = avitest::MakeFrames(16, 16, 1);
    MakeCompressed(0, input.header);
    ASSERT_EQ(Write(compressed_, 0, input.frames[0]), AVIERR_OK);
    ASSERT_EQ(Write(compressed_, 1, input.frames[0]), AVIERR_OK);
    EXPECT_EQ(Write(compressed_, 1, input.frames[0]), static_cast<HRESULT>(0x80044065));
    EXPECT_EQ(Write(compressed_, 0, input.frames[0]), AVIERR_UNSUPPORTED);
    EXPECT_EQ(Write(raw_, 1, input.frames[0]), AVIERR_UNSUPPORTED) << "on the raw stream too";
    // The refusals leave the file sound.
    ASSERT_EQ(Write(compressed_, 2, input.frames[0]), AVIERR_OK);
    ASSERT_EQ(Release(), AVIERR_OK);
    EXPECT_EQ(testsupport::AviProbe(path_).Packets().size(), 3u);
}

TEST_F(OpenAvi, RefusedStreams) {
    struct Case {
        const char* what;
        void (*change)(AVISTREAMINFOA&);
        HRESULT expected;
    };
    const Case cases[] = {
        {"an audio stream", [](AVISTREAMINFOA& i) { i.fccType = MakeFourCc("auds"); },
         AVIERR_UNSUPPORTED},
        {"scale 0", [](AVISTREAMINFOA& i) { i.dwScale = 0; }, AVIERR_BADPARAM},
        {"rate 0", [](AVISTREAMINFOA& i) { i.dwRate = 0; }, AVIERR_BADPARAM},
        {"a frame beyond 16 bits", [](AVISTREAMINFOA& i) { i.rcFrame.right = 40000; },
         AVIERR_BADPARAM},
    };
    for (const Case& c : cases) {
        AVISTREAMINFOA info = avitest::WriterStreamInfo(16, 16);
        c.change(info);
        PAVISTREAM stream = reinterpret_cast<PAVISTREAM>(1);
        EXPECT_EQ(AVIFileCreateStreamA(file_, &stream, &info), c.expected) << c.what;
        EXPECT_EQ(stream, nullptr) << c.what;
    }
    AVISTREAMINFOA info = avitest::WriterStreamInfo(16, 16);
    PAVISTREAM stream = nullptr;
    EXPECT_EQ(AVIFileCreateStreamA(file_, &stream, nullptr), AVIERR_BADPARAM);
    EXPECT_EQ(AVIFileCreateStreamA(reinterpret_cast<PAVIFILE>(&info), &stream, &info),
              AVIERR_BADHANDLE);
    CreateStream(info);
    EXPECT_EQ(AVIFileCreateStreamA(file_, &stream, &info), AVIERR_UNSUPPORTED) << "a second stream";
}

TEST_F(OpenAvi, RefusedFrameFormats) {
    CreateStream(avitest::WriterStreamInfo(16, 16));
    const AVICOMPRESSOPTIONS options = avitest::Options(MakeFourCc("MJPG"));
    ASSERT_EQ(AVIMakeCompressedStream(&compressed_, raw_, &options, nullptr), AVIERR_OK);
    struct Case {
        const char* what;
        void (*change)(BITMAPINFOHEADER&);
    };
    const Case cases[] = {
        {"8 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 8; }},
        {"32 bits", [](BITMAPINFOHEADER& h) { h.biBitCount = 32; }},
        {"bit fields", [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }},
        {"compressed", [](BITMAPINFOHEADER& h) { h.biCompression = MakeFourCc("MJPG"); }},
        {"top-down", [](BITMAPINFOHEADER& h) { h.biHeight = -16; }},
        {"no width", [](BITMAPINFOHEADER& h) { h.biWidth = 0; }},
        {"two planes", [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }},
        {"a short biSize", [](BITMAPINFOHEADER& h) { h.biSize = 12; }},
        {"a wrong image size", [](BITMAPINFOHEADER& h) { h.biSizeImage = 100; }},
    };
    for (const Case& c : cases) {
        BITMAPINFOHEADER format = avitest::DibHeader(16, 16);
        c.change(format);
        EXPECT_EQ(AVIStreamSetFormat(compressed_, 0, &format, sizeof format), AVIERR_BADFORMAT)
            << c.what;
    }
    const BITMAPINFOHEADER good = avitest::DibHeader(16, 16);
    EXPECT_EQ(AVIStreamSetFormat(compressed_, 0, &good, 20), AVIERR_BADFORMAT) << "20 bytes";
    EXPECT_EQ(AVIStreamSetFormat(compressed_, 1, &good, sizeof good), AVIERR_UNSUPPORTED);

    const std::vector<std::uint8_t> frame(good.biSizeImage, 0);
    EXPECT_EQ(Write(compressed_, 0, frame), AVIERR_BADFORMAT) << "a frame before any format";
    ASSERT_EQ(AVIStreamSetFormat(compressed_, 0, &good, sizeof good), AVIERR_OK)
        << "refusals leave the stream usable";
    EXPECT_EQ(Write(compressed_, 0, std::vector<std::uint8_t>(frame.size() - 1)), AVIERR_BADSIZE);
    BITMAPINFOHEADER other = avitest::DibHeader(32, 16);
    EXPECT_EQ(AVIStreamSetFormat(compressed_, 0, &other, sizeof other), AVIERR_UNSUPPORTED)
        << "the format is fixed once set";
    EXPECT_EQ(Write(compressed_, 0, frame), AVIERR_OK);
    EXPECT_EQ(Release(), AVIERR_OK);
}

// A compressor that cannot code the stream's frame size is refused when the
// compressing stream is made, with the reason, and no file is left: a
// picture of another size would change what every reader shows.
TEST(AviFileCompression, FrameSizesTheCompressorCannotCodeAreRefused) {
    struct FrameSize {
        int width;
        int height;
    };
    // An odd size and the application's two: 4:2:0 and 4 x 4 block codecs
    // refuse some of them.
    const FrameSize sizes[] = {{37, 23}, {350, 262}, {384, 288}};
    int refusals = 0;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        for (const FrameSize& size : sizes) {
            const std::string refusal = avi::FrameSizeRefusal(compressor, size.width, size.height);
            if (refusal.empty()) {
                continue;
            }
            ++refusals;
            SCOPED_TRACE(compressor.displayName + " at " + std::to_string(size.width) + " x " +
                         std::to_string(size.height));
            avitest::ScratchFolder folder;
            const std::string path = folder.File("refused.avi");
            AVIFileInit();
            PAVIFILE file = nullptr;
            ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), kWriterMode, nullptr), AVIERR_OK);
            const AVISTREAMINFOA info = avitest::WriterStreamInfo(size.width, size.height);
            PAVISTREAM raw = nullptr;
            ASSERT_EQ(AVIFileCreateStreamA(file, &raw, &info), AVIERR_OK);
            PAVISTREAM compressed = reinterpret_cast<PAVISTREAM>(1);
            const AVICOMPRESSOPTIONS options = avitest::Options(compressor.handler, 7500, 4);
            EXPECT_EQ(AVIMakeCompressedStream(&compressed, raw, &options, nullptr),
                      AVIERR_BADFORMAT);
            EXPECT_EQ(compressed, nullptr);
            EXPECT_NE(avifile::LastErrorText().find(refusal), std::string::npos)
                << avifile::LastErrorText();
            AVIStreamRelease(raw);
            AVIFileRelease(file);
            AVIFileExit();
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
    if (refusals == 0) {
        GTEST_SKIP() << "no compressor of this build refuses these sizes";
    }
}

// What a cancelled compressor choice leaves: a stream without a format.
TEST_F(OpenAvi, FileWithoutFormatIsNotCompleted) {
    { std::ofstream(path_) << "earlier"; }
    CreateStream(avitest::WriterStreamInfo(16, 16));
    EXPECT_NE(Release(), AVIERR_OK);
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.avi"}) << "no temporary file left";
    std::ifstream earlier(path_);
    std::string text;
    earlier >> text;
    EXPECT_EQ(text, "earlier");
}

TEST_F(OpenAvi, DiscardedFileLeavesNothing) {
    CreateStream(avitest::WriterStreamInfo(16, 16));
    MakeCompressed(0, avitest::DibHeader(16, 16));
    ASSERT_EQ(AVIFileDiscard(file_), AVIERR_OK);
    EXPECT_EQ(Release(), AVIERR_OK);
    EXPECT_TRUE(folder_.Names().empty());
}

// The writer's release order: the compressed stream keeps the raw stream,
// and both keep the file, until their own last release.
TEST_F(OpenAvi, ReferencesKeepObjectsAliveInTheWritersOrder) {
    CreateStream(avitest::WriterStreamInfo(16, 16));
    MakeCompressed(0, avitest::DibHeader(16, 16));
    const PAVISTREAM staleRaw = raw_;
    EXPECT_EQ(AVIStreamRelease(raw_), 1u) << "the compressed stream's reference is left";
    raw_ = nullptr;
    EXPECT_EQ(AVIFileRelease(file_), AVIERR_OK);
    file_ = nullptr;
    const std::vector<std::string> during = folder_.Names();
    if (testsupport::CanHoldUnnamedFiles(folder_.Path())) {
        EXPECT_TRUE(during.empty()) << "the file has no name while the compressed stream lives";
    } else {
        EXPECT_TRUE(during.size() == 1 && during[0][0] == '.') << "only the hidden unfinished file";
    }
    const std::vector<std::uint8_t> frame(avitest::DibHeader(16, 16).biSizeImage, 7);
    EXPECT_EQ(Write(compressed_, 0, frame), AVIERR_OK);
    const PAVISTREAM staleCompressed = compressed_;
    EXPECT_EQ(AVIStreamRelease(compressed_), 0u);
    compressed_ = nullptr;
    EXPECT_EQ(folder_.Names(), std::vector<std::string>{"out.avi"});
    EXPECT_EQ(testsupport::AviProbe(path_).Packets().size(), 1u);
    // Released handles are no longer accepted.
    EXPECT_EQ(AVIStreamRelease(staleRaw), 0u);
    EXPECT_EQ(Write(staleCompressed, 1, frame), AVIERR_BADHANDLE);
    EXPECT_EQ(AVIStreamSetFormat(staleRaw, 0, &frame, 40), AVIERR_BADHANDLE);
}

TEST(AviFileNames, FourCharacterCodes) {
    EXPECT_EQ(mmioStringToFOURCCA("vids", 0), MakeFourCc("vids"));
    EXPECT_EQ(mmioStringToFOURCCA("ab", 0), MakeFourCc("ab  "));
    EXPECT_EQ(mmioStringToFOURCCA("vidsx", 0), MakeFourCc("vids"));
    EXPECT_EQ(mmioStringToFOURCCA("xvid", MMIO_TOUPPER), MakeFourCc("XVID"));
}

}  // namespace
