// The writer module end to end: list tests, frame format, pictures read back
// by an independent reader, and what happens to the caller's files when a
// write is cancelled, refused or cannot be completed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "avi/Compressors.h"
#include "platform/avifile/AviFileTesting.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "platform/gdi/GdiDiagnostics.h"
#include "platform/gdi/GdiOwners.h"
#include "platform/vcl/Exceptions.h"
#include "tests/support/AviProbe.h"
#include "tests/support/HandlerNames.h"
#include "tests/support/RiffWalker.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

using testsupport::AviProbe;
using testsupport::BgrImage;
using testsupport::RiffFile;

const FOURCC kUncompressed = 0;
// Handler codes made from four characters with mmioStringToFOURCCA, for choosing a compressor and
// comparing the stream's handler.
const FOURCC kFfv1 = mmioStringToFOURCCA("FFV1", 0);
const FOURCC kMotionJpeg = mmioStringToFOURCCA("MJPG", 0);

class AviWriterTest : public WriterFixture {};

// ---- The list tests come before anything else is done -------------------

struct ListCase {
    const char* name;
    // For example {true, false} builds a two-slot list whose second entry is null.
    std::vector<bool> present;  // one entry per list slot: a picture or null
    const char* message;
};

class ListErrorTest : public AviWriterTest, public ::testing::WithParamInterface<ListCase> {};

// An earlier file sits at the target path, and Bitmaps is filled per case. The open must throw
// with the case's text. Afterwards the file must be unchanged and the folder must hold nothing
// new. No dialog input may have been recorded and the library use count must be 0, so the list
// checks run before any of these.
TEST_P(ListErrorTest, RaisesBeforeTouchingFileOrLibrary) {
    const ListCase& c = GetParam();
    const std::string path = PathOf("earlier.avi");
    WriteWholeFile(path, "an earlier file");
    auto picture = MakeBitmap(ColourPattern(8, 6, 1));
    for (bool present : c.present) {
        Bitmaps.Add(present ? picture.get() : nullptr);
    }

    try {
        OpenAviWriter(nullptr, path);
        FAIL() << "the open returned instead of raising";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), c.message);
    }

    EXPECT_EQ(ReadWholeFile(path), "an earlier file");
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"earlier.avi"});
    EXPECT_TRUE(dialogInputs_.empty());
    EXPECT_EQ(avifile::testing::LibraryUseCount(), 0);
}

// With several nulls, the first one is named: {true, true, false, false} reports Bitmaps[2], not
// Bitmaps[3].
INSTANTIATE_TEST_SUITE_P(
    Lists, ListErrorTest,
    ::testing::Values(
        ListCase{"Empty", {}, "No Bitmap on the Bitmap List"},
        ListCase{"NullSecond", {true, false}, "Bitmaps[1] is not a TBitmap"},
        ListCase{"NullFirst", {false}, "Bitmaps[0] is not a TBitmap"},
        ListCase{"FirstNullReported", {true, true, false, false}, "Bitmaps[2] is not a TBitmap"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Frame format and pictures ------------------------------------------

struct FormatCase {
    const char* name;
    int width;
    int height;
    bool eightBit;
    std::uint32_t rowBytes;
    std::uint32_t imageBytes;
};

class FrameFormatTest : public AviWriterTest, public ::testing::WithParamInterface<FormatCase> {};

// One frame is written and the RIFF chunks are walked. strf is a 40-byte BITMAPINFOHEADER with
// width at 4, a positive (bottom-up) height at 8, 24 bits at 14 and the image size at 20. The
// single 00db chunk has that same size. strh gives scale 1 and rate 25 at offsets 20 and 24. An
// independent decoder must return the source pixels, grey sources included.
TEST_P(FrameFormatTest, StoresTwentyFourBitBottomUpFrames) {
    const FormatCase& c = GetParam();
    const BgrImage source =
        c.eightBit ? GreyPattern(c.width, c.height, 2) : ColourPattern(c.width, c.height, 2);
    auto picture = MakeBitmap(source, c.eightBit);
    Bitmaps.Add(picture.get());
    const std::string path = PathOf("format.avi");

    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());

    RiffFile riff(path);
    const auto* strf = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strf");
    ASSERT_NE(strf, nullptr);
    EXPECT_EQ(strf->size, 40u);
    EXPECT_EQ(riff.U32(*strf, 0), 40u);                      // biSize
    EXPECT_EQ(riff.U32(*strf, 4), std::uint32_t(c.width));   // biWidth
    EXPECT_EQ(riff.U32(*strf, 8), std::uint32_t(c.height));  // biHeight: bottom-up
    EXPECT_EQ(riff.U16(*strf, 14), 24u);                     // biBitCount
    EXPECT_EQ(riff.U32(*strf, 20), c.imageBytes);            // biSizeImage
    const auto* movi = riff.Find("RIFF:AVI /LIST:movi");
    ASSERT_NE(movi, nullptr);
    const auto frames = RiffFile::Children(*movi, "00db");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]->size, c.imageBytes);
    EXPECT_EQ(c.imageBytes, c.rowBytes * std::uint32_t(c.height));

    const auto* strh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strh");
    ASSERT_NE(strh, nullptr);
    EXPECT_EQ(riff.FourCC(*strh, 0), "vids");
    EXPECT_EQ(riff.U32(*strh, 20), 1u);   // dwScale
    EXPECT_EQ(riff.U32(*strh, 24), 25u);  // dwRate

    AviProbe probe(path);
    const auto decoded = probe.DecodeFrames();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].pixels, source.pixels);
}

// rowBytes is width * 3 rounded up to a multiple of 4. Worked: 350 * 3 = 1050 gives 1052, and 1052
// * 262 = 275624. 384 * 3 = 1152 is already aligned, and 1152 * 288 = 331776. 5 * 3 = 15 gives 16,
// and 16 * 3 = 48.
INSTANTIATE_TEST_SUITE_P(Sizes, FrameFormatTest,
                         ::testing::Values(FormatCase{"Colour350x262", 350, 262, false, 1052,
                                                      275624},
                                           FormatCase{"Grey384x288", 384, 288, true, 1152, 331776},
                                           FormatCase{"OddWidth", 5, 3, false, 16, 48}),
                         [](const auto& info) { return std::string(info.param.name); });

// The source is one object whose picture changes between frames, as the
// window's preview bitmap does.
class LosslessRoundTripTest : public AviWriterTest, public ::testing::WithParamInterface<FOURCC> {};

// One TBitmap gets a new picture before each AddAviFrame. Every decoded frame must equal the
// picture assigned just before its call, so pixels are read when the frame is added and not at
// open.
TEST_P(LosslessRoundTripTest, EveryFrameReadsBackExactly) {
    const std::vector<BgrImage> pictures = {ColourPattern(350, 262, 0), ColourPattern(350, 262, 1),
                                            ColourPattern(350, 262, 2)};
    TBitmap source;
    source.Assign(*MakeBitmap(pictures[0]));
    Bitmaps.Add(&source);
    ChooseCompressor(GetParam());
    const std::string path = PathOf("lossless.avi");

    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    for (int i = 0; i < 3; ++i) {
        source.Assign(*MakeBitmap(pictures[i]));
        ASSERT_TRUE(AddAviFrame(i));
    }
    ASSERT_TRUE(CloseAviWriter());

    AviProbe probe(path);
    EXPECT_EQ(probe.StreamCount(), 1);
    EXPECT_TRUE(probe.IsVideo());
    EXPECT_EQ(probe.Width(), 350);
    EXPECT_EQ(probe.Height(), 262);
    EXPECT_EQ(probe.RateNumerator(), 25);
    EXPECT_EQ(probe.RateDenominator(), 1);
    const auto decoded = probe.DecodeFrames();
    ASSERT_EQ(decoded.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(decoded[i].pixels, pictures[i].pixels) << "frame " << i;
    }
}

// Collects the handler code of each compressor flagged lossless. If none is flagged, the suite has
// no cases.
std::vector<FOURCC> LosslessHandlers() {
    std::vector<FOURCC> handlers;
    for (const auto& compressor : avi::AvailableCompressors()) {
        if (compressor.lossless) {
            handlers.push_back(compressor.handler);
        }
    }
    return handlers;
}

INSTANTIATE_TEST_SUITE_P(LosslessCompressors, LosslessRoundTripTest,
                         ::testing::ValuesIn(LosslessHandlers()),
                         [](const auto& info) { return testsupport::HandlerTestName(info.param); });

// The frame stays 350 x 262 as opened. The larger picture is drawn over the white start and cut at
// right and bottom. The smaller grey picture is then drawn over the previous frame, whose
// uncovered pixels remain. DrawnOver builds those expectations.
TEST_F(AviWriterTest, FrameSizeStaysAsOpenedWhenTheSourceChangesSize) {
    const BgrImage opened = ColourPattern(350, 262, 0);
    const BgrImage larger = ColourPattern(384, 288, 1);
    const BgrImage smaller = GreyPattern(100, 80, 2);
    TBitmap source;
    source.Assign(*MakeBitmap(opened));
    Bitmaps.Add(&source);
    ChooseCompressor(kFfv1);
    const std::string path = PathOf("sizes.avi");

    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    source.Assign(*MakeBitmap(larger));
    ASSERT_TRUE(AddAviFrame(0));
    source.Assign(*MakeBitmap(smaller, true));
    ASSERT_TRUE(AddAviFrame(1));
    ASSERT_TRUE(CloseAviWriter());

    const BgrImage frame0 = DrawnOver(WhiteImage(350, 262), larger);
    const BgrImage frame1 = DrawnOver(frame0, smaller);
    AviProbe probe(path);
    ASSERT_EQ(probe.Width(), 350);
    ASSERT_EQ(probe.Height(), 262);
    const auto decoded = probe.DecodeFrames();
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].pixels, frame0.pixels) << "the larger picture is cut to the frame";
    EXPECT_EQ(decoded[1].pixels, frame1.pixels) << "a smaller picture keeps the rest";
}

// The 10 x 7 picture covers only part of the 40 x 30 frame, and the rest of the first frame must
// be white.
TEST_F(AviWriterTest, FirstFrameOfASmallerSourceStartsOnWhite) {
    TBitmap source;
    source.Assign(*MakeBitmap(ColourPattern(40, 30, 0)));
    Bitmaps.Add(&source);
    const std::string path = PathOf("white.avi");

    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    const BgrImage small = ColourPattern(10, 7, 3);
    source.Assign(*MakeBitmap(small));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());

    const auto decoded = AviProbe(path).DecodeFrames();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].pixels, DrawnOver(WhiteImage(40, 30), small).pixels);
}

// Only Bitmaps[0] is recorded: the stream is 16 wide, like the first picture and not the 20 x 20
// second one.
TEST_F(AviWriterTest, OnlyTheFirstListEntryIsRecorded) {
    const BgrImage first = ColourPattern(16, 12, 0);
    auto firstPicture = MakeBitmap(first);
    auto secondPicture = MakeBitmap(ColourPattern(20, 20, 1));
    Bitmaps.Add(firstPicture.get());
    Bitmaps.Add(secondPicture.get());
    const std::string path = PathOf("first.avi");

    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());

    AviProbe probe(path);
    EXPECT_EQ(probe.Width(), 16);
    const auto decoded = probe.DecodeFrames();
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].pixels, first.pixels);
}

// The index passed to AddAviFrame is the stream position. Going from 0 to 3 yields four 00db
// chunks, with 1 and 2 empty, and a dwLength (strh offset 32) of 4.
TEST_F(AviWriterTest, FrameIndicesBecomeStreamPositions) {
    auto picture = MakeBitmap(ColourPattern(16, 12, 0));
    Bitmaps.Add(picture.get());
    const std::string path = PathOf("positions.avi");

    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(AddAviFrame(3));  // positions 1 and 2 become dropped frames
    ASSERT_TRUE(CloseAviWriter());

    RiffFile riff(path);
    const auto* movi = riff.Find("RIFF:AVI /LIST:movi");
    ASSERT_NE(movi, nullptr);
    const auto chunks = RiffFile::Children(*movi, "00db");
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_GT(chunks[0]->size, 0u);
    EXPECT_EQ(chunks[1]->size, 0u);
    EXPECT_EQ(chunks[2]->size, 0u);
    EXPECT_GT(chunks[3]->size, 0u);
    const auto* strh = riff.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strh");
    ASSERT_NE(strh, nullptr);
    EXPECT_EQ(riff.U32(*strh, 32), 4u);  // dwLength
}

// ---- A refused frame ------------------------------------------------------

TEST_F(AviWriterTest, RefusedFrameRaisesWithTheResultInHexAndCloseStillReleases) {
    auto picture = MakeBitmap(ColourPattern(16, 12, 0));
    Bitmaps.Add(picture.get());
    const std::string path = PathOf("refused.avi");

    ASSERT_TRUE(OpenAviWriter(nullptr, path));
    ASSERT_TRUE(AddAviFrame(0));
    try {
        AddAviFrame(0);  // a position already written
        FAIL() << "the refused frame did not raise";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Failed to add frame to AVI. Err=80044065");
    }
    EXPECT_TRUE(AddAviFrame(1)) << "the writer stays open after a refused frame";

    EXPECT_TRUE(CloseAviWriter());
    EXPECT_EQ(avifile::testing::LibraryUseCount(), 0);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"refused.avi"});
    EXPECT_EQ(AviProbe(path).DecodeFrames().size(), 2u);
}

// ---- Calls out of order ---------------------------------------------------

// The write command never makes these calls; a caller that does gets an
// error with a clear text, never a crash, and the writer works on.
class OutOfOrderTest;

// One out-of-order scenario. before sets up the state and call is the function under test. message
// is the exception text the call must raise.
struct OutOfOrderCase {
    const char* name;
    void (*before)(OutOfOrderTest&);  // brings the writer to the state
    bool (*call)();
    const char* message;
};

// Names a failing case by its name field in gtest's output.
void PrintTo(const OutOfOrderCase& c, std::ostream* out) {
    *out << c.name;
}

// The using-declarations make these fixture helpers public, so the free before-functions can call
// them through the test object.
class OutOfOrderTest : public AviWriterTest, public ::testing::WithParamInterface<OutOfOrderCase> {
  public:
    using WriterFixture::CancelDialog;
    using WriterFixture::PathOf;
};

void NothingBefore(OutOfOrderTest&) {}

// A cancelled dialog makes the open return false with no file open.
void CancelledOpen(OutOfOrderTest& test) {
    test.CancelDialog();
    ASSERT_FALSE(OpenAviWriter(nullptr, test.PathOf("x.avi")));
}

// An open into a folder that does not exist returns false instead of throwing.
void OpenOfAMissingFolder(OutOfOrderTest& test) {
    ASSERT_FALSE(OpenAviWriter(nullptr, test.PathOf("missing/x.avi")));
}

void ClosedWrite(OutOfOrderTest& test) {
    ASSERT_TRUE(OpenAviWriter(nullptr, test.PathOf("x.avi")));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());
}

// Wraps AddAviFrame(0) into the bool() shape that the case's function pointer needs.
// CloseAviWriter already has that shape and is used directly.
bool AddFrame() {
    return AddAviFrame(0);
}

const char* const kNoFileForAdd = "AddAviFrame: no AVI file is open";
const char* const kNoFileForClose = "CloseAviWriter: no AVI file is open";

// The folder contents are taken after before runs, so the failing call itself must create or
// remove nothing. FinalizeAviWriter then has to bring the library count to 0. An uncompressed
// write afterwards must still produce one decodable frame.
TEST_P(OutOfOrderTest, RaisesAClearErrorAndTheNextWriteWorks) {
    auto picture = MakeBitmap(ColourPattern(16, 12, 0));
    Bitmaps.Add(picture.get());
    GetParam().before(*this);
    const std::vector<std::string> folderBefore = FolderContents();

    try {
        GetParam().call();
        FAIL() << "the call returned";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), GetParam().message);
    }

    // A function-pointer comparison picks the close cases. Only for those is the library count
    // checked before FinalizeAviWriter runs.
    if (GetParam().call == CloseAviWriter) {
        EXPECT_EQ(avifile::testing::LibraryUseCount(), 0) << "what a failed open left is kept";
    }
    FinalizeAviWriter();
    EXPECT_EQ(avifile::testing::LibraryUseCount(), 0);
    EXPECT_EQ(FolderContents(), folderBefore);
    ChooseCompressor(0);
    ASSERT_TRUE(OpenAviWriter(nullptr, PathOf("next.avi")));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());
    EXPECT_EQ(AviProbe(PathOf("next.avi")).DecodeFrames().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OutOfOrderTest,
    ::testing::Values(
        OutOfOrderCase{"AddBeforeAnyOpen", NothingBefore, AddFrame, kNoFileForAdd},
        OutOfOrderCase{"AddAfterCancelledOpen", CancelledOpen, AddFrame, kNoFileForAdd},
        OutOfOrderCase{"AddAfterFailedOpen", OpenOfAMissingFolder, AddFrame, kNoFileForAdd},
        OutOfOrderCase{"AddAfterClose", ClosedWrite, AddFrame, kNoFileForAdd},
        OutOfOrderCase{"CloseBeforeAnyOpen", NothingBefore, CloseAviWriter, kNoFileForClose},
        OutOfOrderCase{"CloseAfterCancelledOpen", CancelledOpen, CloseAviWriter, kNoFileForClose},
        OutOfOrderCase{"CloseTwice", ClosedWrite, CloseAviWriter, kNoFileForClose}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture that, when drawn, leaves the frame canvas's bitmap selected into
// a device context of its own, so that the frame's pixels cannot be read.
class CanvasHolder : public TGraphic {
  public:
    // Gives back the held context on destruction, so the frame's bitmap is no longer selected into
    // it.
    ~CanvasHolder() override { GiveBack(); }
    int Width() const override { return 16; }
    int Height() const override { return 12; }
    bool Empty() const override { return false; }
    void Assign(const TGraphic&) override {}
    void GiveBack() { held_.reset(); }

  private:
    // Swaps a 1 x 1 placeholder into the canvas's context and selects the canvas's bitmap into a
    // context of its own. The bitmap then stays selected elsewhere until GiveBack. held_ is
    // mutable because DrawOn is const.
    void DrawOn(TCanvas& canvas, int, int) const override {
        const HDC dc = canvas.Handle();
        const HBITMAP work = gdi::diagnostics::SelectedBitmap(dc);
        SelectObject(dc, placeholder_.get());
        held_.reset(CreateCompatibleDC(nullptr));
        SelectObject(held_.get(), work);
    }

    UniqueGdiObject placeholder_{CreateCompatibleBitmap(nullptr, 1, 1)};
    mutable UniqueDeviceContext held_;
};

// The frame must be refused with an exception naming frame 0, not written with stale pixels.
// GiveBack frees the bitmap before close, and the closed file holds no frames.
TEST_F(AviWriterTest, FrameWhosePixelsCannotBeReadRaisesInsteadOfWritingStalePixels) {
    CanvasHolder source;
    Bitmaps.Add(&source);
    ASSERT_TRUE(OpenAviWriter(nullptr, PathOf("unread.avi")));

    try {
        AddAviFrame(0);
        FAIL() << "the frame was taken";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Failed to read the pixels of frame 0");
    }
    source.GiveBack();
    EXPECT_TRUE(CloseAviWriter());
    EXPECT_TRUE(AviProbe(PathOf("unread.avi")).DecodeFrames().empty()) << "a frame was written";
}

// ---- One open after another -------------------------------------------

TEST_F(AviWriterTest, SecondOpenStartsTheDialogOnThePreviousChoiceAndTheNewSize) {
    // The chooser stands in for the dialog. It checks the flags, records the options it was
    // handed, and answers with MJPG, quality 7500 and a key frame every 5.
    avifile::SetCompressorChooser([this](HWND, UINT flags, AVICOMPRESSOPTIONS& options) {
        EXPECT_EQ(flags, UINT{ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE});
        dialogInputs_.push_back(options);
        options.fccType = mmioStringToFOURCCA("vids", 0);
        options.fccHandler = kMotionJpeg;
        options.dwQuality = 7500;
        options.dwKeyFrameEvery = 5;
        options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_KEYFRAMES;
        return INT_PTR{1};
    });
    TBitmap source;
    source.Assign(*MakeBitmap(ColourPattern(350, 262, 0)));
    Bitmaps.Add(&source);

    ASSERT_TRUE(OpenAviWriter(nullptr, PathOf("one.avi")));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());
    source.Assign(*MakeBitmap(GreyPattern(384, 288, 1), true));
    ASSERT_TRUE(OpenAviWriter(nullptr, PathOf("two.avi")));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());

    // The first dialog gets an empty record and the second gets the first one's choice back.
    ASSERT_EQ(dialogInputs_.size(), 2u);
    EXPECT_EQ(dialogInputs_[0].fccHandler, 0u) << "the first dialog starts on an empty record";
    EXPECT_EQ(dialogInputs_[1].fccHandler, kMotionJpeg);
    EXPECT_EQ(dialogInputs_[1].dwQuality, 7500u);
    EXPECT_EQ(dialogInputs_[1].dwKeyFrameEvery, 5u);

    RiffFile second(PathOf("two.avi"));
    const auto* strh = second.Find("RIFF:AVI /LIST:hdrl/LIST:strl/strh");
    ASSERT_NE(strh, nullptr);
    EXPECT_EQ(second.FourCC(*strh, 4), "MJPG");
    // strh's rcFrame is four 16-bit values at offsets 48..54. They must show the second source's
    // 384 x 288, not the first open's size.
    EXPECT_EQ(second.U16(*strh, 48), 0u);    // rcFrame.left
    EXPECT_EQ(second.U16(*strh, 50), 0u);    // rcFrame.top
    EXPECT_EQ(second.U16(*strh, 52), 384u);  // rcFrame.right
    EXPECT_EQ(second.U16(*strh, 54), 288u);  // rcFrame.bottom
    AviProbe probe(PathOf("two.avi"));
    EXPECT_EQ(probe.Width(), 384);
    EXPECT_EQ(probe.Height(), 288);
}

}  // namespace
}  // namespace writertest
