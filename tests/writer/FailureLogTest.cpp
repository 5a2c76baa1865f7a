// The message boxes say only that a write failed; the reason goes to the
// log: one warning in the category "aviwriter.file" for every failed open,
// refused frame and failed close, with the file name and the library's
// reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLoggingCategory>
#include <QString>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/avifile_dialog/SaveOptions.h"
#include "tests/support/DiskFaults.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

struct Logged {
    QtMsgType type;
    std::string category;
    std::string text;
};

std::vector<Logged>& Messages() {
    static std::vector<Logged> messages;
    return messages;
}

void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    Messages().push_back(
        {type, context.category != nullptr ? context.category : "", text.toStdString()});
}

class FailureLogTest : public WriterFixture {
  public:
    using WriterFixture::CancelDialog;
    using WriterFixture::PathOf;

  protected:
    void SetUp() override {
        WriterFixture::SetUp();
        // Frames of 275,624 bytes: a limit of 400,000 takes the first only.
        picture_ = MakeBitmap(ColourPattern(350, 262, 0));
        Bitmaps.Add(picture_.get());
        Messages().clear();
        previous_ = qInstallMessageHandler(Record);
    }
    void TearDown() override {
        qInstallMessageHandler(previous_);
        WriterFixture::TearDown();
    }

    std::unique_ptr<TBitmap> picture_;
    QtMessageHandler previous_ = nullptr;
};

struct LogCase {
    const char* name;
    // Makes the write fail; returns the file name it used.
    std::string (*fail)(FailureLogTest&);
    std::vector<std::string> mentions;  // besides the file name
    std::string reason;                 // part of what AviWriterFailureReason says
};

void PrintTo(const LogCase& c, std::ostream* out) {
    *out << c.name;
}

std::string MissingFolder(FailureLogTest& test) {
    const std::string name = test.PathOf("missing/take.avi");
    EXPECT_FALSE(OpenAviWriter(nullptr, name));
    return name;
}

std::string Fifo(FailureLogTest& test) {
    const std::string name = test.PathOf("take.avi");
    mkfifo(name.c_str(), 0644);
    EXPECT_FALSE(OpenAviWriter(nullptr, name));
    return name;
}

std::string CompressedStreamRefused(FailureLogTest& test) {
    avifile::SetCompressorChooser([](HWND, UINT, AVICOMPRESSOPTIONS& options) {
        options.fccType = mmioStringToFOURCCA("auds", 0);
        return INT_PTR{1};
    });
    const std::string name = test.PathOf("take.avi");
    EXPECT_FALSE(OpenAviWriter(nullptr, name));
    return name;
}

std::string ChoiceFailed(FailureLogTest& test) {
    avifile::SetCompressorChooser([](HWND, UINT, AVICOMPRESSOPTIONS&) -> INT_PTR {
        throw std::runtime_error("the codec list is unreadable");
    });
    const std::string name = test.PathOf("take.avi");
    EXPECT_FALSE(OpenAviWriter(nullptr, name));
    return name;
}

// A picture of one bit per pixel whose 24-bit frame would be too large for
// a bitmap: the work bitmap cannot be made.
std::string WorkBitmapTooLarge(FailureLogTest& test) {
    TBitmap huge;
    huge.SetPixelFormat(TPixelFormat::pf1bit);
    huge.SetSize(40000, 20000);
    Bitmaps.Clear();
    Bitmaps.Add(&huge);
    const std::string name = test.PathOf("take.avi");
    EXPECT_FALSE(OpenAviWriter(nullptr, name));
    Bitmaps.Clear();
    return name;
}

std::string RefusedFrame(FailureLogTest& test) {
    const std::string name = test.PathOf("take.avi");
    EXPECT_TRUE(OpenAviWriter(nullptr, name));
    const testsupport::FileSizeLimit limit(400'000);
    EXPECT_TRUE(AddAviFrame(0));
    EXPECT_THROW(AddAviFrame(1), Exception);
    return name;
}

std::string FailedClose(FailureLogTest& test) {
    const std::string name = test.PathOf("take.avi");
    EXPECT_TRUE(OpenAviWriter(nullptr, name));
    EXPECT_TRUE(AddAviFrame(0));
    // The frame is in the file; the index the close adds is not.
    const testsupport::FileSizeLimit limit(280'000);
    EXPECT_FALSE(CloseAviWriter());
    return name;
}

class FailureLogCaseTest : public FailureLogTest, public ::testing::WithParamInterface<LogCase> {};

TEST_P(FailureLogCaseTest, OneWarningWithTheNameAndTheReason) {
    const std::string name = GetParam().fail(*this);

    ASSERT_EQ(Messages().size(), 1u);
    const Logged& logged = Messages()[0];
    EXPECT_EQ(logged.type, QtWarningMsg);
    EXPECT_EQ(logged.category, "aviwriter.file");
    EXPECT_NE(logged.text.find('"' + name + '"'), std::string::npos) << logged.text;
    for (const std::string& mention : GetParam().mentions) {
        EXPECT_NE(logged.text.find(mention), std::string::npos) << logged.text;
    }
    EXPECT_EQ(logged.text.find("compresssed"), std::string::npos) << "the typo is ours to fix";
    EXPECT_NE(AviWriterFailureReason().find(GetParam().reason), std::string::npos)
        << AviWriterFailureReason();
    EXPECT_NE(logged.text.find(AviWriterFailureReason()), std::string::npos)
        << "the log says the same: " << logged.text;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailureLogCaseTest,
    ::testing::Values(
        LogCase{"MissingFolder",
                MissingFolder,
                {"No such file or directory"},
                "missing/take.avi: cannot open its folder: No such file or directory"},
        LogCase{"Fifo", Fifo, {"not a regular file"}, "not a regular file"},
        LogCase{"ChoiceFailed",
                ChoiceFailed,
                {"compressor could not be chosen", "the codec list is unreadable"},
                "the codec list is unreadable"},
        LogCase{"CompressedStreamRefused",
                CompressedStreamRefused,
                {"compressed video stream", "Only video compression is supported"},
                "Only video compression is supported"},
        LogCase{"WorkBitmapTooLarge", WorkBitmapTooLarge, {"too large"}, "too large"},
        LogCase{"RefusedFrame", RefusedFrame, {"Frame 1", "File too large"}, "File too large"},
        LogCase{
            "FailedClose", FailedClose, {"Cannot complete", "File too large"}, "File too large"}),
    [](const auto& info) { return std::string(info.param.name); });

// A cancelled choice is the user's own doing: no warning, and the message
// that says so is there for whoever turns on the category's info level.
TEST_F(FailureLogTest, CancelledChoiceIsNoWarning) {
    ASSERT_FALSE(OpenAviWriter(nullptr, PathOf("missing/take.avi")));
    ASSERT_NE(AviWriterFailureReason(), "");
    Messages().clear();
    CancelDialog();
    ASSERT_FALSE(OpenAviWriter(nullptr, PathOf("take.avi")));
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(AviWriterFailureReason(), "") << "a cancel is no failure to report";

    QLoggingCategory::setFilterRules(QStringLiteral("aviwriter.file.info=true"));
    ASSERT_FALSE(OpenAviWriter(nullptr, PathOf("take.avi")));
    QLoggingCategory::setFilterRules(QString());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].type, QtInfoMsg);
    EXPECT_NE(Messages()[0].text.find("cancelled"), std::string::npos) << Messages()[0].text;
}

// A successful write logs nothing.
TEST_F(FailureLogTest, SuccessIsSilent) {
    ASSERT_FALSE(OpenAviWriter(nullptr, PathOf("missing/take.avi")));
    Messages().clear();
    ASSERT_TRUE(OpenAviWriter(nullptr, PathOf("take.avi")));
    EXPECT_EQ(AviWriterFailureReason(), "") << "the earlier failure is forgotten";
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace writertest
