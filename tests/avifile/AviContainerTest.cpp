// The container as readers see it: header fields, chunk layout, indexes,
// dropped frames and the results of refused calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "AviTestFiles.h"
#include "avi/Compressors.h"
#include "avi/FourCc.h"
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

TEST_F(OpenAvi, HeadersCarryTheStreamDescriptionAndTheFrameTotals) {
    AVISTREAMINFOA info = avitest::WriterStreamInfo(40, 30);
    info.fccHandler = MakeFourCc("TEST");
    info.dwFlags = 0x10000;
    info.wPriority = 3;
    info.wLanguage = 7;
    info.dwStart = 2;
    info.dwQuality = 5000;
    SetRect(&info.rcFrame, 1, 2, 39, 28);
    std::strcpy(info.szName, "Camera");
    CreateStream(info);
    const BITMAPINFOHEADER format = CodedFormat(40, 30);
    ASSERT_EQ(AVIStreamSetFormat(raw_, 0, &format, sizeof format), AVIERR_OK);
    // Odd sizes need pad bytes that the sizes do not count.
    const std::vector<std::vector<std::uint8_t>> frames = {std::vector<std::uint8_t>(7, 1),
                                                           std::vector<std::uint8_t>(10, 2),
                                                           std::vector<std::uint8_t>(301, 3)};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(Write(raw_, static_cast<LONG>(i), frames[i], i == 1 ? 0 : AVIIF_KEYFRAME),
                  AVIERR_OK);
    }
    ASSERT_EQ(Release(), AVIERR_OK);

    const RiffFile riff(path_);  // throws on any size that does not add up
    SCOPED_TRACE(riff.Dump());
    ASSERT_EQ(riff.TopLevel().size(), 1u);
    EXPECT_EQ(riff.TopLevel()[0].size + 8, riff.FileSize());
    const RiffChunk* avih = riff.Find("RIFF:AVI /LIST:hdrl/avih");
    const RiffChunk* strh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strh");
    const RiffChunk* strf = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strf");
    const RiffChunk* strn = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strn");
    ASSERT_TRUE(avih && strh && strf && strn);
    EXPECT_EQ(avih->size, 56u);
    EXPECT_EQ(strh->size, 56u);
    EXPECT_EQ(riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/indx"), nullptr)
        << "a small file is AVI 1.0";

    EXPECT_EQ(riff.U32(*avih, 0), 40000u);  // dwMicroSecPerFrame at 25/1
    // dwMaxBytesPerSec: (7 + 10 + 301) bytes over 3 frames at 25 fps, rounded up.
    EXPECT_EQ(riff.U32(*avih, 4), (318u * 25 + 2) / 3);
    EXPECT_EQ(riff.U32(*avih, 12), 0x10u);  // AVIF_HASINDEX only
    EXPECT_EQ(riff.U32(*avih, 16), 3u);     // dwTotalFrames
    EXPECT_EQ(riff.U32(*avih, 24), 1u);     // dwStreams
    EXPECT_GE(riff.U32(*avih, 28), 301u);   // dwSuggestedBufferSize
    EXPECT_EQ(riff.U32(*avih, 32), 40u);
    EXPECT_EQ(riff.U32(*avih, 36), 30u);

    EXPECT_EQ(riff.FourCC(*strh, 0), "vids");
    EXPECT_EQ(riff.FourCC(*strh, 4), "TEST");
    EXPECT_EQ(riff.U32(*strh, 8), 0x10000u);
    EXPECT_EQ(riff.U16(*strh, 12), 3u);
    EXPECT_EQ(riff.U16(*strh, 14), 7u);
    EXPECT_EQ(riff.U32(*strh, 20), 1u);   // dwScale
    EXPECT_EQ(riff.U32(*strh, 24), 25u);  // dwRate
    EXPECT_EQ(riff.U32(*strh, 28), 2u);   // dwStart
    EXPECT_EQ(riff.U32(*strh, 32), 3u);   // dwLength
    EXPECT_GE(riff.U32(*strh, 36), 301u);
    EXPECT_EQ(riff.U32(*strh, 40), 5000u);
    EXPECT_EQ(riff.U32(*strh, 44), 0u);
    EXPECT_EQ(riff.U16(*strh, 48), 1u);  // rcFrame as 16-bit values
    EXPECT_EQ(riff.U16(*strh, 50), 2u);
    EXPECT_EQ(riff.U16(*strh, 52), 39u);
    EXPECT_EQ(riff.U16(*strh, 54), 28u);

    ASSERT_EQ(strf->size, 40u);
    EXPECT_EQ(riff.FourCC(*strf, 16), "TEST");
    EXPECT_EQ(strn->size, 7u);
    EXPECT_EQ(riff.FourCC(*strn, 0), "Came");

    // idx1 follows the first 'movi' directly; offsets count from its type code.
    const auto& riffChildren = riff.TopLevel()[0].children;
    const auto movi = std::find_if(riffChildren.begin(), riffChildren.end(),
                                   [](const RiffChunk& c) { return c.Name() == "LIST:movi"; });
    ASSERT_NE(movi, riffChildren.end());
    ASSERT_NE(movi + 1, riffChildren.end());
    const RiffChunk& idx1 = *(movi + 1);
    ASSERT_EQ(idx1.id, "idx1");
    ASSERT_EQ(idx1.size, 16u * frames.size());
    ASSERT_EQ(movi->children.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::size_t entry = 16 * i;
        EXPECT_EQ(riff.FourCC(idx1, entry), "00dc");
        EXPECT_EQ(riff.U32(idx1, entry + 4), i == 1 ? 0u : 0x10u) << "key-frame flag " << i;
        EXPECT_EQ(movi->PayloadOffset() + riff.U32(idx1, entry + 8), movi->children[i].offset);
        EXPECT_EQ(riff.U32(idx1, entry + 12), frames[i].size());
        EXPECT_EQ(riff.Payload(movi->children[i]), frames[i]);
    }
    EXPECT_EQ(movi->children[0].offset, movi->PayloadOffset() + 4)
        << "first frame right after 'movi'";
}

TEST_F(OpenAvi, NoNameChunkForAnEmptyName) {
    CreateStream(avitest::WriterStreamInfo(8, 8));
    MakeCompressed(0, avitest::DibHeader(8, 8));
    ASSERT_EQ(Release(), AVIERR_OK);
    const RiffFile riff(path_);
    EXPECT_EQ(riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strn"), nullptr);
    EXPECT_NE(riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strf"), nullptr);
}

// Positions beyond the next one leave dropped frames; readers repeat the
// frame before them.
TEST_F(OpenAvi, GapsBecomeDroppedFrames) {
    CreateStream(avitest::WriterStreamInfo(37, 23));
    const avitest::DibFrames input = avitest::MakeFrames(37, 23, 3);
    MakeCompressed(0, input.header);
    ASSERT_EQ(Write(compressed_, 0, input.frames[0]), AVIERR_OK);
    ASSERT_EQ(Write(compressed_, 3, input.frames[1]), AVIERR_OK);
    ASSERT_EQ(Write(compressed_, 4, input.frames[2]), AVIERR_OK);
    ASSERT_EQ(Release(), AVIERR_OK);

    const RiffFile riff(path_);
    const RiffChunk* idx1 = riff.Find("RIFF:AVI /idx1");
    ASSERT_NE(idx1, nullptr);
    ASSERT_EQ(idx1->size, 16u * 5);
    const std::uint32_t frameBytes = input.header.biSizeImage;
    const std::uint32_t sizes[] = {frameBytes, 0, 0, frameBytes, frameBytes};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(riff.FourCC(*idx1, 16 * i), "00db");
        EXPECT_EQ(riff.U32(*idx1, 16 * i + 12), sizes[i]) << "frame " << i;
        EXPECT_EQ(riff.U32(*idx1, 16 * i + 4), sizes[i] == 0 ? 0u : 0x10u) << "frame " << i;
    }

    const testsupport::AviProbe probe(path_);
    EXPECT_EQ(probe.DeclaredFrameCount(), 5);
    const auto packets = probe.Packets();
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[1].position, 3);
    const auto decoded = probe.DecodeFrames();
    ASSERT_EQ(decoded.size(), 5u);
    const int source[] = {0, 0, 0, 1, 2};
    for (int i = 0; i < 5; ++i) {
        const auto expected = testsupport::FromBottomUpDib(input.frames[source[i]].data(), 37, 23);
        EXPECT_EQ(decoded[i].pixels, expected.pixels) << "frame " << i;
    }
}

// A codec with delay gets its frames' positions right across a gap too.
TEST_F(OpenAvi, GapsThroughACodecWithDelay) {
    const FOURCC h264 = MakeFourCc("H264");
    if (avi::FindCompressor(h264) == nullptr) {
        GTEST_SKIP() << "libx264 is not in this libavcodec";
    }
    CreateStream(avitest::WriterStreamInfo(64, 48));
    const avitest::DibFrames input = avitest::MakeFrames(64, 48, 4);
    MakeCompressed(h264, input.header);
    const LONG positions[] = {0, 1, 5, 6};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Write(compressed_, positions[i], input.frames[i]), AVIERR_OK);
    }
    ASSERT_EQ(Release(), AVIERR_OK);
    const testsupport::AviProbe probe(path_);
    EXPECT_EQ(probe.DeclaredFrameCount(), 7);
    const auto packets = probe.Packets();
    ASSERT_EQ(packets.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(packets[i].position, positions[i]);
        EXPECT_GT(packets[i].size, 0);
    }
}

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
