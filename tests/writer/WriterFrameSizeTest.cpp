// A compressor chosen without the dialog (the chooser seam, as a command
// line does) that cannot code the picture's size: the open fails, no file of
// another size is written, and the choice is not swapped behind the caller's
// back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "avi/Compressors.h"
#include "tests/support/AviProbe.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

class WriterFrameSizeTest : public WriterFixture {};

TEST_F(WriterFrameSizeTest, ACompressorThatCannotCodeThePictureFailsTheOpen) {
    for (const char* code : {"CRAM", "cvid"}) {
        const FOURCC handler = mmioStringToFOURCCA(code, 0);
        if (avi::FindCompressor(handler) == nullptr) {
            continue;
        }
        SCOPED_TRACE(code);
        ChooseCompressor(handler);
        TBitmap source;
        source.Assign(*MakeBitmap(ColourPattern(350, 262, 0)));
        Bitmaps.Clear();
        Bitmaps.Add(&source);
        const std::string refused = PathOf(std::string(code) + "-350x262.avi");
        EXPECT_FALSE(OpenAviWriter(nullptr, refused));
        FinalizeAviWriter();
        EXPECT_FALSE(std::filesystem::exists(refused));

        // The same choice at the next open, at a size it codes.
        source.Assign(*MakeBitmap(GreyPattern(384, 288, 0), true));
        const std::string fitting = PathOf(std::string(code) + "-384x288.avi");
        ASSERT_TRUE(OpenAviWriter(nullptr, fitting));
        ASSERT_EQ(dialogInputs_.back().fccHandler, handler) << "the record was changed";
        ASSERT_TRUE(AddAviFrame(0));
        ASSERT_TRUE(CloseAviWriter());
        testsupport::AviProbe probe(fitting);
        EXPECT_EQ(probe.CodecTag(), code);
        EXPECT_EQ(probe.Width(), 384);
        EXPECT_EQ(probe.Height(), 288);
    }
}

}  // namespace
}  // namespace writertest
