// The write command end to end: the real window, the real compression dialog
// and the real boxes, driven with mouse and keyboard; every file is read back
// with libavformat and compared with the preset BMP files as Qt decodes them.
#include "WriteCommandFixture.h"
#include "tests/support/DiskFaults.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace apptest {
namespace {

using testsupport::AviProbe;

const QString kSaved = QStringLiteral("File successfully saved to disk");
const QString kFailed = QStringLiteral("File Save terminated with error");
const QString kFullFrames = QStringLiteral("Full Frames (Uncompressed)");
const QString kFfv1 = QStringLiteral("FFV1 Lossless");
const QString kMotionJpeg = QStringLiteral("Motion JPEG");
// Uncompressed frames are stored as BI_RGB bitmaps: compression code 0.
const std::string kUncompressedTag(4, '\0');
// The application title: the test program's name, as the tool's is "aviwriter".
const std::string kTitle = "app_write_command_tests";
const std::string kEarlierContent = "an earlier file of that name";

void ExpectCompressionDialog(const SeenWindow& dialog, const TForm1& owner) {
    EXPECT_EQ(dialog.caption.toStdString(), "Video Compression");
    EXPECT_EQ(dialog.owner, &owner) << "the dialog belongs to the main window";
    EXPECT_NE(dialog.modality, Qt::NonModal);
    EXPECT_TRUE(dialog.buttons.contains("OK") && dialog.buttons.contains("Cancel"))
        << dialog.buttons.join(u',').toStdString();
}

// The result box: the title, the text unchanged with the icon that goes
// with it, one OK that Enter and Escape both press, modal, in the screen's
// centre. The reason of a failure, if there is one, is its detailed text.
void ExpectResultBox(const SeenWindow& box, const QString& text, const std::string& reason = "") {
    EXPECT_EQ(box.caption.toStdString(), kTitle);
    EXPECT_EQ(box.text.toStdString(), text.toStdString());
    EXPECT_EQ(box.icon, text == kSaved ? QMessageBox::Information : QMessageBox::Warning);
    EXPECT_EQ(box.detail.toStdString(), reason);
    EXPECT_EQ(box.buttons.join(u',').toStdString(), reason.empty() ? "OK" : "OK,Show Details...");
    EXPECT_EQ(box.defaultButton.toStdString(), "OK");
    EXPECT_EQ(box.escapeButton.toStdString(), "OK");
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
    EXPECT_LE(box.offsetFromScreenCentre.manhattanLength(), 2)
        << box.offsetFromScreenCentre.x() << "," << box.offsetFromScreenCentre.y();
}

// Decodes path and compares every frame with the presets, byte for byte
// (psnrFloor 0) or by their peak signal-to-noise ratio.
void ExpectFrames(TForm1& form, const std::string& path, const std::vector<int>& presets, int width,
                  int height, double psnrFloor = 0) {
    AviProbe probe(path);
    EXPECT_EQ(probe.StreamCount(), 1);
    EXPECT_TRUE(probe.IsVideo());
    EXPECT_EQ(probe.Width(), width);
    EXPECT_EQ(probe.Height(), height);
    EXPECT_EQ(probe.RateNumerator(), 25);
    EXPECT_EQ(probe.RateDenominator(), 1);
    EXPECT_EQ(probe.DeclaredFrameCount(), static_cast<std::int64_t>(presets.size()));
    const auto frames = probe.DecodeFrames();
    ASSERT_EQ(frames.size(), presets.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const auto expected = PresetFrame(form, presets[i], width, height);
        if (psnrFloor == 0) {
            EXPECT_EQ(DifferingBytes(frames[i], expected), 0);
        } else {
            ASSERT_GE(DifferingBytes(frames[i], expected), 0) << "size differs";
            EXPECT_GE(testsupport::Psnr(frames[i], expected, width, height), psnrFloor);
        }
    }
}

// ---- Each set, written and read back ----------------------------------

struct SetCase {
    const char* name;
    int radioButton;  // 1 to 3
    std::vector<int> presets;
    int width;
    int height;
    QString compressor;
    std::string codecTag;
    double psnrFloor;  // 0: lossless, frame-exact
};

void PrintTo(const SetCase& set, std::ostream* out) {
    *out << set.name;
}

class WriteSetTest : public WriteCommandTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(WriteSetTest, WritesTheSetAndEndsOnItsLastPicture) {
    const SetCase& set = GetParam();
    Click(
        qobject_cast<QWidget*>(form->FindComponent(QString("RadioButton%1").arg(set.radioButton))));
    const std::string path = PathOf("set.avi");
    TypeFileName(QString::fromStdString(path));

    bool dialogShown = false;
    const auto seen =
        PressWrite({ChooseCompressor(set.compressor,
                                     [&] {
                                         dialogShown = true;
                                         EXPECT_TRUE(PreviewShows(set.presets.front()))
                                             << "the open comes after the first load";
                                     }),
                    PressKey(Qt::Key_Return)});

    EXPECT_TRUE(dialogShown);
    ASSERT_EQ(seen.size(), 2u) << Describe(seen);
    ExpectCompressionDialog(seen[0], *form);
    ExpectResultBox(seen[1], kSaved);
    EXPECT_TRUE(PreviewShows(set.presets.back()));
    ASSERT_EQ(Bitmaps.Count(), 1);
    EXPECT_EQ(Bitmaps[0], &Preview());
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"set.avi"});
    EXPECT_EQ(AviProbe(path).CodecTag(), set.codecTag);
    ExpectFrames(*form, path, set.presets, set.width, set.height, set.psnrFloor);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, WriteSetTest,
    ::testing::Values(
        SetCase{"ColourFfv1", 1, {0, 1, 2}, 350, 262, kFfv1, "FFV1", 0},
        SetCase{"GreyFfv1", 2, {3, 4, 5}, 384, 288, kFfv1, "FFV1", 0},
        // Frames 3 to 5: the greyscale pictures cut to the 350 x 262 frame.
        SetCase{"AllFullFrames", 3, {0, 1, 2, 3, 4, 5}, 350, 262, kFullFrames, kUncompressedTag, 0},
        SetCase{"AllFfv1", 3, {0, 1, 2, 3, 4, 5}, 350, 262, kFfv1, "FFV1", 0},
        // At the dialog's default quality the noisy camera frames come out
        // near 35 dB; a wrong or shifted picture scores 11 to 15 dB.
        SetCase{"GreyMotionJpeg", 2, {3, 4, 5}, 384, 288, kMotionJpeg, "MJPG", 30.0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Names the library cannot create ----------------------------------

struct UnwritableName {
    const char* name;
    std::string (*path)(const std::filesystem::path& folder);
    std::string (*reason)(const std::string& path);  // as the box gives it
};

void PrintTo(const UnwritableName& name, std::ostream* out) {
    *out << name.name;
}

class UnwritableNameTest : public WriteCommandTest,
                           public ::testing::WithParamInterface<UnwritableName> {};

TEST_P(UnwritableNameTest, FailsBeforeTheDialogAppears) {
    Click(form->RadioButton2);
    TypeFileName(QString::fromStdString(GetParam().path(folder_)));

    // A compression dialog here would be seen first and fail the box check.
    const auto seen = PressWrite({PressKey(Qt::Key_Return)});

    ASSERT_EQ(seen.size(), 1u) << Describe(seen);
    // The reason names the file as typed and says what the system said.
    ExpectResultBox(seen[0], kFailed, GetParam().reason(GetParam().path(folder_)));
    EXPECT_TRUE(PreviewShows(3));
    EXPECT_EQ(Bitmaps.Count(), 1);
    FinalizeAviWriter();
    EXPECT_TRUE(FolderContents().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnwritableNameTest,
    ::testing::Values(
        UnwritableName{
            "Empty", [](const std::filesystem::path&) { return std::string(); },
            [](const std::string&) { return std::string("Cannot create '': the name is empty"); }},
        UnwritableName{"MissingFolder",
                       [](const std::filesystem::path& folder) {
                           return (folder / "missing" / "take.avi").string();
                       },
                       [](const std::string& path) {
                           return "Cannot create " + path +
                                  ": cannot open its folder: No such file or directory";
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A cancelled dialog -----------------------------------------------

TEST_F(WriteCommandTest, CancelledDialogWritesNothingAndKeepsTheEarlierFile) {
    Click(form->RadioButton2);
    const std::string path = PathOf("take.avi");
    WriteWholeFile(path, kEarlierContent);
    TypeFileName(QString::fromStdString(path));

    const auto seen = PressWrite({PressKey(Qt::Key_Escape), PressKey(Qt::Key_Escape)});

    ASSERT_EQ(seen.size(), 2u) << Describe(seen);
    ExpectCompressionDialog(seen[0], *form);
    ExpectResultBox(seen[1], kFailed);
    EXPECT_TRUE(PreviewShows(3)) << "no frame was loaded after the first picture";
    EXPECT_EQ(ReadWholeFile(path), kEarlierContent);
    // The tool runs on, the writer still holding what the open left; the
    // unfinished file went with the Cancel all the same.
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"take.avi"});
    FinalizeAviWriter();
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"take.avi"});
    EXPECT_EQ(ReadWholeFile(path), kEarlierContent);
}

// ---- A refused frame --------------------------------------------------

using testsupport::FileSizeLimit;

// A frame the library refuses ends the write as any other failure does:
// the result box, with the system's reason under Show Details.
TEST_F(WriteCommandTest, RefusedFrameShowsTheReasonInTheResultBoxAndTheWindowWritesAgain) {
    const std::string path = PathOf("take.avi");
    WriteWholeFile(path, kEarlierContent);
    TypeFileName(QString::fromStdString(path));

    std::vector<SeenWindow> seen;
    {
        // Uncompressed colour frames take 275,632 bytes each: the first fits
        // under the limit with the headers, the second does not.
        const FileSizeLimit limit(400'000);
        seen = PressWrite({ChooseCompressor(kFullFrames), PressKey(Qt::Key_Return)});
    }

    ASSERT_EQ(seen.size(), 2u) << Describe(seen);
    ExpectCompressionDialog(seen[0], *form);
    ExpectResultBox(seen[1], kFailed, seen[1].detail.toStdString());
    EXPECT_NE(seen[1].detail.indexOf(QStringLiteral("File too large")), -1)
        << seen[1].detail.toStdString();
    EXPECT_NE(seen[1].detail.indexOf(QString::fromStdString(path)), -1)
        << "the reason names the file: " << seen[1].detail.toStdString();
    EXPECT_TRUE(PreviewShows(1)) << "the refused frame's picture stays in the preview";
    EXPECT_EQ(Bitmaps.Count(), 1);
    EXPECT_EQ(ReadWholeFile(path), kEarlierContent);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"take.avi"})
        << "the unfinished file outlived the refused frame";

    // The window stays usable, and the next write starts afresh.
    const auto again = PressWrite({ChooseCompressor(kFullFrames), PressKey(Qt::Key_Return)});
    ASSERT_EQ(again.size(), 2u) << Describe(again);
    ExpectResultBox(again[1], kSaved);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"take.avi"});
    ExpectFrames(*form, path, {0, 1, 2}, 350, 262);
}

// A disk that fills up after the last frame: the close cannot add the index,
// the file is not completed, and the earlier file of that name stays.
TEST_F(WriteCommandTest, CloseThatCannotCompleteTheFileReportsAnErrorAndKeepsTheEarlierFile) {
    const std::string path = PathOf("take.avi");
    TypeFileName(QString::fromStdString(path));
    const auto first = PressWrite({ChooseCompressor(kFullFrames), PressKey(Qt::Key_Return)});
    ASSERT_EQ(first.size(), 2u) << Describe(first);
    ASSERT_EQ(first[1].text.toStdString(), kSaved.toStdString());
    const std::string earlier = ReadWholeFile(path);

    std::vector<SeenWindow> seen;
    {
        // The same frames again fit; the index after them, which only the
        // close writes, does not.
        const FileSizeLimit limit(earlier.size() - 1);
        seen = PressWrite({ChooseCompressor(kFullFrames), PressKey(Qt::Key_Return)});
    }

    ASSERT_EQ(seen.size(), 2u) << Describe(seen);
    ExpectResultBox(seen[1], kFailed, "Cannot write " + path + ": File too large");
    EXPECT_TRUE(PreviewShows(2)) << "every frame was given to the writer";
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"take.avi"});
    EXPECT_TRUE(ReadWholeFile(path) == earlier) << "the earlier file was changed";
}

// ---- One press after another ------------------------------------------

TEST_F(WriteCommandTest, PressingAgainRepeatsEverythingFromThePreviousChoice) {
    const std::string path = PathOf("take.avi");
    TypeFileName(QString::fromStdString(path));

    const auto first = PressWrite({ChooseCompressor(kFfv1), PressKey(Qt::Key_Return)});
    ASSERT_EQ(first.size(), 2u) << Describe(first);
    ExpectResultBox(first[1], kSaved);
    EXPECT_TRUE(PreviewShows(2));
    EXPECT_EQ(Bitmaps.Count(), 1);
    EXPECT_EQ(AviProbe(path).CodecTag(), "FFV1");

    const auto second = PressWrite(
        {ChooseCompressor(kFullFrames,
                          [this] { EXPECT_TRUE(PreviewShows(0)) << "the set starts over"; }),
         PressKey(Qt::Key_Enter)});
    ASSERT_EQ(second.size(), 2u) << Describe(second);
    EXPECT_EQ(second[0].compressor.toStdString(), kFfv1.toStdString())
        << "the dialog opens on the previous choice";
    ExpectResultBox(second[1], kSaved);
    EXPECT_TRUE(PreviewShows(2));
    ASSERT_EQ(Bitmaps.Count(), 1);
    EXPECT_EQ(Bitmaps[0], &Preview());
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"take.avi"});
    EXPECT_EQ(AviProbe(path).CodecTag(), kUncompressedTag);
    ExpectFrames(*form, path, {0, 1, 2}, 350, 262);
}

TEST_F(WriteCommandTest, TheNameIsReadAsTypedAtEveryPress) {
    // Spaces at either end of the file name stay part of it.
    const std::vector<std::string> names{"first take.avi", " second take .avi "};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TypeFileName(QString::fromStdString(PathOf(name)));
        const auto seen = PressWrite({ChooseCompressor(kFfv1), PressKey(Qt::Key_Return)});
        ASSERT_EQ(seen.size(), 2u) << Describe(seen);
        ExpectResultBox(seen[1], kSaved);
        ExpectFrames(*form, PathOf(name), {0, 1, 2}, 350, 262);
    }
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{" second take .avi ", "first take.avi"}));
}

}  // namespace
}  // namespace apptest
