// A pixel transfer the bitmap layer refuses fails what needed it, with the
// layer's reason: a refused copy of the picture fails its frame, which
// would otherwise hold the previous frame's pixels, and a refused white
// fill of the frame bitmap fails the open.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/GdiDiagnostics.h"
#include "platform/vcl/Exceptions.h"
#include "tests/support/AviProbe.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

class RefusedDrawTest : public WriterFixture {
  protected:
    void SetUp() override {
        WriterFixture::SetUp();
        picture_ = MakeBitmap(ColourPattern(8, 6, 1));
        Bitmaps.Add(picture_.get());
    }
    void TearDown() override {
        gdi::diagnostics::RefuseNextTransfers(0, {});
        WriterFixture::TearDown();
    }

    std::unique_ptr<TBitmap> picture_;
};

TEST_F(RefusedDrawTest, ARefusedCopyFailsItsFrameAndWritesNothingOfIt) {
    ASSERT_TRUE(OpenAviWriter(nullptr, PathOf("copy.avi")));
    ASSERT_TRUE(AddAviFrame(0));
    gdi::diagnostics::RefuseNextTransfers(1, "the copy is refused");
    try {
        AddAviFrame(1);
        FAIL() << "the frame was taken";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Cannot copy a bitmap: the copy is refused");
    }
    EXPECT_TRUE(CloseAviWriter());
    EXPECT_EQ(testsupport::AviProbe(PathOf("copy.avi")).DecodeFrames().size(), 1u);
}

TEST_F(RefusedDrawTest, ARefusedFillFailsTheOpenWithItsReason) {
    gdi::diagnostics::RefuseNextTransfers(1, "the fill is refused");
    EXPECT_FALSE(OpenAviWriter(nullptr, PathOf("fill.avi")));
    EXPECT_NE(AviWriterFailureReason().find("Cannot fill a bitmap: the fill is refused"),
              std::string::npos)
        << AviWriterFailureReason();
    EXPECT_EQ(FolderContents(), std::vector<std::string>{}) << "no file is left";
}

}  // namespace
}  // namespace writertest
