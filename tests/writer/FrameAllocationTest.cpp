// Adding a frame allocates nothing of the writer's own. A frame is counted
// twice: once through AddAviFrame, and once as the same platform calls (draw,
// DIB read, stream write) made directly on equal objects. Whatever a codec
// allocates inside itself shows up in both; the writer's share, the
// difference, must be zero. Where the whole path is ours (the uncompressed
// store) the count itself must be zero. And since libavcodec is C, any
// operator new on the path is ours: there must be none with any codec.
// Only the calling thread is counted: encoders with threads of their own
// allocate there at moments that depend on how the threads run, while the
// writer does all its work on the caller's thread.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/avifile/AviFile.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/AllocationCounter.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviResources.h"
#include "writer/AviWriter_Single_Compressed.h"
#include "writer/DibConversion.h"

namespace writertest {
namespace {

using testsupport::AllocationWindow;
using testsupport::CountsCAllocations;

// The first frames of a stream may set things up (headers written, encoder
// buffers made), so counting starts after these.
constexpr int kWarmUpFrames = 5;
// The AVI library keeps room for a minute of index entries from the start,
// so no index growth falls into the counted frames: the window measures the
// steady state, not the amortised cost of a growing index.
constexpr int kCountedFrames = 40;

struct AllocationCase {
    const char* name;
    const char* handler;  // nullptr: "Full Frames", handler 0
    int width;
    int height;
    bool greySource;
    bool codecAllocates;  // libavcodec makes a packet buffer for every frame
};

void PrintTo(const AllocationCase& c, std::ostream* out) {
    *out << c.name;
}

// The caller's side of a write: one source picture whose content changes
// before every frame, as the application's preview does. The change is the
// caller's work and is never counted.
class ChangingSource {
  public:
    explicit ChangingSource(const AllocationCase& c) {
        for (int seed = 0; seed < 3; ++seed) {
            pictures_.push_back(c.greySource
                                    ? MakeBitmap(GreyPattern(c.width, c.height, seed), true)
                                    : MakeBitmap(ColourPattern(c.width, c.height, seed)));
        }
        source_.Assign(*pictures_[0]);
    }
    TBitmap& Picture() { return source_; }
    void ShowPictureFor(int frame) {
        source_.Assign(*pictures_[static_cast<std::size_t>(frame) % pictures_.size()]);
    }

  private:
    std::vector<std::unique_ptr<TBitmap>> pictures_;
    TBitmap source_;
};

struct Counts {
    long all = 0;
    long cxx = 0;  // operator new: C++ code's, never the C codec's
};

// Runs addFrame for the warm-up frames, then for the counted ones, changing
// the source before each; returns the allocations of the counted calls.
template <typename AddFrame>
Counts CountFrames(ChangingSource& source, AddFrame&& addFrame) {
    for (int i = 0; i < kWarmUpFrames; ++i) {
        source.ShowPictureFor(i);
        addFrame(i);
    }
    Counts counted;
    for (int i = kWarmUpFrames; i < kWarmUpFrames + kCountedFrames; ++i) {
        source.ShowPictureFor(i);
        AllocationWindow window(testsupport::CountedThreads::This);
        addFrame(i);
        counted.all += window.Count();
        counted.cxx += window.NewCount();
    }
    return counted;
}

FOURCC HandlerOf(const AllocationCase& c) {
    return c.handler == nullptr ? 0 : mmioStringToFOURCCA(c.handler, 0);
}

// The writer's per-frame platform calls without the writer: the same kind
// of work bitmap, DIB buffers and compressing stream, set up here.
class DirectFramePath {
  public:
    DirectFramePath(const std::string& path, FOURCC handler, TGraphic& source) : source_(source) {
        library_.Begin();
        if (AVIFileOpenA(file_.Receive(), path.c_str(), OF_WRITE | OF_CREATE, nullptr) != 0) {
            throw std::runtime_error("cannot create " + path);
        }
        work_.SetPixelFormat(TPixelFormat::pf24bit);
        work_.SetHeight(source.Height());
        work_.SetWidth(source.Width());
        AVISTREAMINFOA info{};
        info.fccType = mmioStringToFOURCCA("vids", 0);
        info.dwRate = 25;
        info.dwScale = 1;
        SetRect(&info.rcFrame, 0, 0, source.Width(), source.Height());
        PAVISTREAM raw = nullptr;
        const HRESULT created = AVIFileCreateStreamA(file_.Get(), &raw, &info);
        raw_.reset(raw);
        AVICOMPRESSOPTIONS options{};
        options.fccType = info.fccType;
        options.fccHandler = handler;
        options.dwFlags = AVICOMPRESSF_VALID;
        PAVISTREAM compressed = nullptr;
        const HRESULT made =
            created == 0 ? AVIMakeCompressedStream(&compressed, raw, &options, nullptr) : created;
        compressed_.reset(compressed);
        if (made != 0) {
            throw std::runtime_error("cannot make the compressing stream");
        }
        const auto format = static_cast<std::uint8_t>(TPixelFormat::pf24bit);
        GetDibBufferSizes(work_.Handle(), headerSize_, imageSize_, format);
        header_.resize(static_cast<std::size_t>(headerSize_));
        bits_.resize(static_cast<std::size_t>(imageSize_));
        ReadDibBits(work_.Handle(), nullptr, header_.data(), bits_.data(), format);
        if (AVIStreamSetFormat(compressed_.get(), 0, header_.data(), headerSize_) != 0) {
            throw std::runtime_error("cannot set the frame format");
        }
    }
    ~DirectFramePath() {
        compressed_.reset();
        raw_.reset();
        file_.Complete();
    }

    void AddFrame(int position) {
        work_.Canvas().Draw(0, 0, source_);
        const HBITMAP bitmap = work_.Handle();
        const HDC dc = CreateCompatibleDC(nullptr);
        const auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(header_.data());
        GetDIBits(dc, bitmap, 0, static_cast<UINT>(info->biHeight), bits_.data(),
                  reinterpret_cast<BITMAPINFO*>(header_.data()), DIB_RGB_COLORS);
        DeleteDC(dc);
        LONG samples = 0;
        LONG bytes = 0;
        if (AVIStreamWrite(compressed_.get(), position, 1, bits_.data(), imageSize_, 0, &samples,
                           &bytes) != 0) {
            throw std::runtime_error("the frame was refused");
        }
    }

  private:
    TGraphic& source_;
    AviLibraryUse library_;
    AviFileHandle file_;
    AviStreamHandle raw_;
    AviStreamHandle compressed_;
    TBitmap work_;
    std::int32_t headerSize_ = 0;
    std::int32_t imageSize_ = 0;
    std::vector<std::byte> header_;
    std::vector<std::byte> bits_;
};

class FrameAllocationTest : public WriterFixture,
                            public ::testing::WithParamInterface<AllocationCase> {
  protected:
    // Allocations of kCountedFrames frames through the writer.
    Counts CountWriterFrames(ChangingSource& source) {
        Bitmaps.Clear();
        Bitmaps.Add(&source.Picture());
        ChooseCompressor(HandlerOf(GetParam()));
        EXPECT_TRUE(OpenAviWriter(nullptr, PathOf("writer.avi")));
        const Counts counted = CountFrames(source, [](int i) { AddAviFrame(i); });
        EXPECT_TRUE(CloseAviWriter());
        return counted;
    }

    // Allocations of the same frames as direct platform calls.
    Counts CountDirectFrames(ChangingSource& source) {
        DirectFramePath direct(PathOf("direct.avi"), HandlerOf(GetParam()), source.Picture());
        return CountFrames(source, [&](int i) { direct.AddFrame(i); });
    }
};

TEST_P(FrameAllocationTest, AddAviFrameAllocatesNothingOfItsOwn) {
    const AllocationCase& c = GetParam();
    ChangingSource source(c);

    const Counts throughWriter = CountWriterFrames(source);
    const Counts direct = CountDirectFrames(source);

    RecordProperty("WriterAllocations", std::to_string(throughWriter.all));
    RecordProperty("DirectAllocations", std::to_string(direct.all));
    EXPECT_EQ(throughWriter.all - direct.all, 0)
        << throughWriter.all << " allocations through the writer, " << direct.all
        << " for the same calls made directly, over " << kCountedFrames << " frames";
    // Our code is C++ throughout: writer, toolkit, bitmap layer, AVI library.
    EXPECT_EQ(throughWriter.cxx, 0) << "operator new calls over " << kCountedFrames << " frames";
    if (!c.codecAllocates || !CountsCAllocations()) {
        // Nothing on the path allocates: not the writer, not the layers.
        EXPECT_EQ(throughWriter.all, 0) << "over " << kCountedFrames << " frames";
    } else {
        // The direct count is the codec's: proof that this build sees C
        // allocations, so that the difference above means something.
        EXPECT_GT(direct.all, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compressors, FrameAllocationTest,
    ::testing::Values(AllocationCase{"FullFramesColour", nullptr, 350, 262, false, false},
                      AllocationCase{"FullFramesGrey", nullptr, 384, 288, true, false},
                      AllocationCase{"Ffv1Colour", "FFV1", 350, 262, false, true},
                      AllocationCase{"MotionJpegGrey", "MJPG", 384, 288, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace writertest
