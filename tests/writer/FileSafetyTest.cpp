// The caller's files are never lost: an earlier file of the same name is
// replaced only by a complete new one, a write that cannot be completed says
// so, and nothing unfinished is left behind once the writer lets go.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/avifile/AviFileTesting.h"
#include "tests/support/AviProbe.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DiskFaults.h"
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
    enum Step { kOpenFailed = 1, kCloseSucceeded = 2 };
    const int steps = testsupport::ExitCodeInChild([&] {
        int result = OpenAviWriter(nullptr, path_) ? 0 : kOpenFailed;
        for (int i = 0; i < 3; ++i) {
            AddAviFrame(i);
        }
        // Whatever has reached the unfinished file, the close must add more.
        const testsupport::FileSizeLimit limit(testsupport::LargestOpenFileIn(folder_));
        if (CloseAviWriter()) {
            result |= kCloseSucceeded;
        }
        return result;
    });
    ASSERT_TRUE(steps >= 0 && steps <= 3) << "the child ended with " << steps;
    EXPECT_EQ(steps & kOpenFailed, 0) << "the open failed";
    EXPECT_EQ(steps & kCloseSucceeded, 0) << "the close claimed success";
    ExpectOnlyTheEarlierFile();
}

// ---- Every fault a user meets, with each way of hiding the unfinished file

// The two ways of keeping an unfinished file out of sight: no name at all
// (O_TMPFILE), or a short hidden name (file systems without O_TMPFILE,
// forced here).
enum class Unfinished { Unnamed, Named };

// What a folder holds, entry by entry: the kind of entry, a link's target,
// a regular file's bytes, permissions and owner.
struct Entry {
    std::filesystem::file_type type;
    std::string content;  // a regular file's bytes, a link's target
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool operator==(const Entry&) const = default;
};

std::map<std::string, Entry> Snapshot(const std::filesystem::path& folder) {
    std::map<std::string, Entry> entries;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        struct stat status {};
        lstat(item.path().c_str(), &status);
        Entry entry{
            item.symlink_status().type(), {}, status.st_mode & 07777, status.st_uid, status.st_gid};
        if (entry.type == std::filesystem::file_type::regular) {
            entry.content = ReadWholeFile(item.path().string());
        } else if (entry.type == std::filesystem::file_type::symlink) {
            entry.content = std::filesystem::read_symlink(item.path()).string();
        }
        entries.emplace(item.path().filename().string(), entry);
    }
    return entries;
}

// The writer on a 350 x 262 picture, whose frames of 275,624 bytes let a
// file-size limit of 400,000 take the first frame only, with the unfinished
// file kept out of sight in one of the two ways.
class UnfinishedFileFixture : public WriterFixture {
  protected:
    void SetUpFor(Unfinished kind) {
        WriterFixture::SetUp();
        kind_ = kind;
        avifile::testing::UseNamedUnfinishedFiles(kind == Unfinished::Named);
        picture_ = MakeBitmap(ColourPattern(350, 262, 0));
        Bitmaps.Add(picture_.get());
    }
    void TearDown() override {
        avifile::testing::UseNamedUnfinishedFiles(false);
        WriterFixture::TearDown();
    }

    Unfinished kind_ = Unfinished::Unnamed;
    std::unique_ptr<TBitmap> picture_;
};

class UnfinishedFileKindTest : public UnfinishedFileFixture,
                               public ::testing::WithParamInterface<Unfinished> {
  protected:
    void SetUp() override { SetUpFor(GetParam()); }
};

enum class Outcome { Written, OpenFails, FrameRefused };

struct FaultCase {
    const char* name;
    // Lays down the folder as the user left it; returns the name typed.
    std::string (*prepare)(const std::filesystem::path& folder);
    bool cancel;           // the user cancels the compressor choice
    rlim_t fileSizeLimit;  // a disk that fills up; 0 for none
    Outcome outcome;
    const char* written;  // the entry that gets the new file; nullptr: the name typed
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

std::string EarlierFile(const std::filesystem::path& folder) {
    WriteWholeFile((folder / "movie.avi").string(), kEarlierContent);
    return (folder / "movie.avi").string();
}

std::string EarlierFileOfTheLongestName(const std::filesystem::path& folder) {
    const std::string name = std::string(NAME_MAX - 4, 'n') + ".avi";
    WriteWholeFile((folder / name).string(), kEarlierContent);
    return (folder / name).string();
}

std::string LinkToEarlierFile(const std::filesystem::path& folder) {
    WriteWholeFile((folder / "target.avi").string(), kEarlierContent);
    std::filesystem::create_symlink("target.avi", folder / "movie.avi");
    return (folder / "movie.avi").string();
}

std::string Fifo(const std::filesystem::path& folder) {
    mkfifo((folder / "movie.avi").c_str(), 0644);
    return (folder / "movie.avi").string();
}

// Private to its owner and group: what was set up stays, where root may
// give the new file back to them.
std::string EarlierPrivateFile(const std::filesystem::path& folder) {
    const std::string path = EarlierFile(folder);
    const passwd* nobody = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    if (geteuid() == 0 && nobody != nullptr && nogroup != nullptr &&
        chown(path.c_str(), nobody->pw_uid, nogroup->gr_gid) != 0) {
        ADD_FAILURE() << "cannot give the earlier file to nobody:nogroup";
    }
    chmod(path.c_str(), 0640);
    return path;
}

class FaultCaseTest : public UnfinishedFileFixture,
                      public ::testing::WithParamInterface<std::tuple<FaultCase, Unfinished>> {
  protected:
    void SetUp() override { SetUpFor(std::get<1>(GetParam())); }

    // While a write is under way the folder shows what it showed before,
    // plus the hidden file of a Named write, and never anything else.
    void ExpectNothingStray(const std::map<std::string, Entry>& before, bool writing) {
        std::map<std::string, Entry> now = Snapshot(folder_);
        std::vector<std::string> extra;
        for (auto it = now.begin(); it != now.end();) {
            if (before.count(it->first) == 0) {
                extra.push_back(it->first);
                it = now.erase(it);
            } else {
                ++it;
            }
        }
        EXPECT_TRUE(now == before) << "an earlier entry changed";
        const bool named = kind_ == Unfinished::Named || !testsupport::CanHoldUnnamedFiles(folder_);
        if (writing && named) {
            ASSERT_EQ(extra.size(), 1u);
            EXPECT_EQ(extra[0][0], '.');
            EXPECT_LE(extra[0].size(), 32u) << "a short name whatever the final one";
        } else {
            EXPECT_TRUE(extra.empty()) << extra.front();
        }
    }
};

TEST_P(FaultCaseTest, KeepsWhatWasThereAndLeavesNothingStray) {
    const FaultCase& c = std::get<0>(GetParam());
    const std::string name = c.prepare(folder_);
    const auto before = Snapshot(folder_);
    if (c.cancel) {
        CancelDialog();
    }

    bool opened = false;
    bool refused = false;
    bool closed = false;
    {
        std::optional<testsupport::FileSizeLimit> limit;
        if (c.fileSizeLimit != 0) {
            limit.emplace(c.fileSizeLimit);
        }
        opened = OpenAviWriter(nullptr, name);
        for (int i = 0; opened && i < 3 && !refused; ++i) {
            try {
                AddAviFrame(i);
                ExpectNothingStray(before, true);
            } catch (const Exception&) {
                refused = true;
            }
        }
        // The writer still holds what the failure left: nothing of it shows.
        if (!opened || refused) {
            ExpectNothingStray(before, false);
        } else {
            closed = CloseAviWriter();
        }
    }
    FinalizeAviWriter();

    EXPECT_EQ(opened, c.outcome != Outcome::OpenFails);
    EXPECT_EQ(refused, c.outcome == Outcome::FrameRefused);
    EXPECT_EQ(closed, c.outcome == Outcome::Written);
    if (c.outcome == Outcome::OpenFails && !c.cancel) {
        EXPECT_TRUE(dialogInputs_.empty())
            << "the dialog came up for a name that cannot be written";
    }
    if (c.outcome != Outcome::Written) {
        EXPECT_TRUE(Snapshot(folder_) == before) << "the folder changed";
        return;
    }
    // Everything but the written entry's content stays as it was.
    const std::string written =
        c.written != nullptr ? c.written : std::filesystem::path(name).filename().string();
    const auto after = Snapshot(folder_);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [entryName, entry] : before) {
        ASSERT_EQ(after.count(entryName), 1u) << entryName;
        Entry expected = entry;
        if (entryName == written) {
            expected.content = after.at(entryName).content;
            EXPECT_NE(expected.content, entry.content) << "not replaced";
        }
        EXPECT_TRUE(after.at(entryName) == expected) << entryName << " changed";
    }
    EXPECT_EQ(testsupport::AviProbe(PathOf(written)).DecodeFrames().size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultCaseTest,
    ::testing::Combine(
        ::testing::Values(
            FaultCase{"Cancel", EarlierFile, true, 0, Outcome::OpenFails, nullptr},
            FaultCase{"FullDisk", EarlierFile, false, 400'000, Outcome::FrameRefused, nullptr},
            FaultCase{"Fifo", Fifo, false, 0, Outcome::OpenFails, nullptr},
            FaultCase{"LongestName", EarlierFileOfTheLongestName, false, 0, Outcome::Written,
                      nullptr},
            FaultCase{"Link", LinkToEarlierFile, false, 0, Outcome::Written, "target.avi"},
            FaultCase{"PrivateFile", EarlierPrivateFile, false, 0, Outcome::Written, "movie.avi"}),
        ::testing::Values(Unfinished::Unnamed, Unfinished::Named)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Unfinished::Named ? "Named" : "Unnamed");
    });

// A disk that is really full (a small tmpfs where the test may mount one,
// else a file-size limit): the refused frame gives the space back at once,
// before anything is released, and the close still reports the failure.
TEST_P(UnfinishedFileKindTest, FullDiskGetsItsSpaceBackWhenTheFrameIsRefused) {
    const std::filesystem::path disk = folder_ / "disk";
    std::filesystem::create_directory(disk);
    const testsupport::FullDiskOutcome outcome = testsupport::WriteOnFullDisk(
        disk, 700'000, 10,
        {.open = [](const std::string& path) { return OpenAviWriter(nullptr, path); },
         .writeFrame =
             [](int frame) {
                 try {
                     AddAviFrame(frame);
                     return true;
                 } catch (const Exception&) {
                     return false;
                 }
             },
         .finish = [] { return CloseAviWriter(); }});
    EXPECT_EQ(outcome.Faults(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Files, UnfinishedFileKindTest,
                         ::testing::Values(Unfinished::Unnamed, Unfinished::Named),
                         [](const auto& info) {
                             return info.param == Unfinished::Named ? "Named" : "Unnamed";
                         });

}  // namespace
}  // namespace writertest
