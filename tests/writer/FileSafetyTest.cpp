// The caller's files are never lost: an earlier file of the same name is
// replaced only by a complete new one, a write that cannot be completed says
// so, and nothing unfinished is left behind once the writer lets go.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/avifile/AviFileTesting.h"
#include "tests/support/AviProbe.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

const std::string kEarlierContent = "an earlier file the user wants to keep";

class FileSafetyTest : public WriterFixture {
  protected:
    void SetUp() override {
        WriterFixture::SetUp();
        picture_ = MakeBitmap(ColourPattern(64, 48, 0));
        Bitmaps.Add(picture_.get());
        path_ = PathOf("movie.avi");
        WriteWholeFile(path_, kEarlierContent);
    }

    void ExpectOnlyTheEarlierFile() {
        EXPECT_EQ(ReadWholeFile(path_), kEarlierContent);
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"movie.avi"});
    }

    std::unique_ptr<TBitmap> picture_;
    std::string path_;
};

TEST_F(FileSafetyTest, CancelledDialogLeavesTheEarlierFile) {
    CancelDialog();

    EXPECT_FALSE(OpenAviWriter(nullptr, path_));
    EXPECT_EQ(ReadWholeFile(path_), kEarlierContent);

    FinalizeAviWriter();
    ExpectOnlyTheEarlierFile();
    EXPECT_EQ(avifile::testing::LibraryUseCount(), 0);
}

TEST_F(FileSafetyTest, RefusedFrameLeavesTheEarlierFileOnceReleased) {
    ASSERT_TRUE(OpenAviWriter(nullptr, path_));
    ASSERT_TRUE(AddAviFrame(0));
    EXPECT_THROW(AddAviFrame(0), Exception);

    // The caller gives up without closing; the next open clears the rest.
    picture_ = MakeBitmap(ColourPattern(64, 48, 1));
    Bitmaps.Clear();
    Bitmaps.Add(picture_.get());
    CancelDialog();
    EXPECT_FALSE(OpenAviWriter(nullptr, path_));
    FinalizeAviWriter();

    ExpectOnlyTheEarlierFile();
    EXPECT_EQ(avifile::testing::LibraryUseCount(), 0);
}

TEST_F(FileSafetyTest, LeftoversOfAFailedOpenDoNotSpoilTheNextWrite) {
    CancelDialog();
    ASSERT_FALSE(OpenAviWriter(nullptr, path_));

    ChooseCompressor(0);
    ASSERT_TRUE(OpenAviWriter(nullptr, path_));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());

    EXPECT_EQ(FolderContents(), std::vector<std::string>{"movie.avi"});
    EXPECT_EQ(testsupport::AviProbe(path_).DecodeFrames().size(), 1u);
    EXPECT_EQ(avifile::testing::LibraryUseCount(), 0);
}

TEST_F(FileSafetyTest, CompletedFileReplacesTheEarlierOneWithNewFilePermissions) {
    const mode_t mask = umask(022);
    ASSERT_TRUE(OpenAviWriter(nullptr, path_));
    ASSERT_TRUE(AddAviFrame(0));
    ASSERT_TRUE(CloseAviWriter());
    umask(mask);

    EXPECT_EQ(FolderContents(), std::vector<std::string>{"movie.avi"});
    EXPECT_NE(ReadWholeFile(path_), kEarlierContent);
    const auto permissions = std::filesystem::status(path_).permissions();
    EXPECT_EQ(permissions, std::filesystem::perms(0644));
}

struct UnwritableCase {
    const char* name;
    std::string (*path)(const std::filesystem::path& folder);
};

class UnwritableNameTest : public WriterFixture,
                           public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableNameTest, OpenFailsBeforeTheDialog) {
    auto picture = MakeBitmap(ColourPattern(8, 8, 0));
    Bitmaps.Add(picture.get());
    std::filesystem::create_directory(folder_ / "a folder");

    EXPECT_FALSE(OpenAviWriter(nullptr, GetParam().path(folder_)));
    EXPECT_TRUE(dialogInputs_.empty()) << "the dialog was shown";
    FinalizeAviWriter();
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"a folder"});
    EXPECT_EQ(avifile::testing::LibraryUseCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnwritableNameTest,
    ::testing::Values(
        UnwritableCase{"Empty", [](const std::filesystem::path&) { return std::string(); }},
        UnwritableCase{
            "MissingFolder",
            [](const std::filesystem::path& f) { return (f / "missing" / "x.avi").string(); }},
        UnwritableCase{"FolderOfThatName",
                       [](const std::filesystem::path& f) { return (f / "a folder").string(); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A full disk, simulated with a file-size limit in a child process: the
// frames fit, the index written at the close does not.
TEST_F(FileSafetyTest, CloseOnAFullDiskReturnsFalseAndKeepsTheEarlierFile) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        int status = 0;
        if (!OpenAviWriter(nullptr, path_)) {
            status |= 1;
        }
        for (int i = 0; i < 3; ++i) {
            AddAviFrame(i);
        }
        // Whatever has reached the temporary file, the close must add more.
        std::uintmax_t written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
            if (entry.path() != path_) {
                written = std::max(written, entry.file_size());
            }
        }
        const rlimit limit{written, written};
        setrlimit(RLIMIT_FSIZE, &limit);
        if (CloseAviWriter()) {
            status |= 2;
        }
        _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) & 1, 0) << "the open failed";
    EXPECT_EQ(WEXITSTATUS(status) & 2, 0) << "the close claimed success";
    ExpectOnlyTheEarlierFile();
}

}  // namespace
}  // namespace writertest
