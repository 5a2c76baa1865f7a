// How the file reaches the disk: refused names fail at the open, the bytes
// go to a file without a name (or with a short hidden one) in the target's
// folder, and only a completed file replaces what was there, keeping what
// the user set up: links, permissions, owner.
#include "avi/OutputFile.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include "avi/Error.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DibFrames.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestFiles.h"

namespace {

using avi::ErrorKind;
using avi::OutputFile;
using avi::UnfinishedFile;
using coretest::KindRaised;
using testsupport::ReadWholeFile;
using testsupport::ScratchFolder;
using testsupport::WriteWholeFile;

const std::string kNewContent = "the new file";

// Writes content under name and completes the file.
void WriteComplete(const std::string& name, UnfinishedFile kind = UnfinishedFile::Unnamed) {
    OutputFile file(name, kind);
    file.Write(kNewContent.data(), kNewContent.size());
    file.Complete();
}

// Names refused before anything is created, each with its reason; what was
// there stays as it was.
TEST(OutputFileOpen, NamesThatCannotBeWrittenFailAtOnce) {
    ScratchFolder folder;
    const std::filesystem::path at = folder.Path();
    std::filesystem::create_directory(at / "taken");
    ASSERT_EQ(mkfifo((at / "fifo").c_str(), 0644), 0);
    const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (at / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // A device of the test's own, where this user may make one.
    const bool device = mknod((at / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    std::filesystem::create_symlink("null", at / "device");
    std::filesystem::create_symlink("loop-b", at / "loop-a");
    std::filesystem::create_symlink("loop-a", at / "loop-b");
    const auto before = folder.Names();
    const struct {
        const char* what;
        std::string name;
        const char* reason;
        bool made = true;
    } cases[] = {
        {"a missing folder", folder.File("missing/out.avi"), "No such file or directory"},
        {"a folder of that name", folder.File("taken"), "it is a folder"},
        {"a name ending in a slash", folder.File("new/"), "it names a folder"},
        {"an empty name", "", "the name is empty"},
        {"a FIFO", folder.File("fifo"), "not a regular file"},
        {"a socket", folder.File("socket"), "not a regular file"},
        {"a link to a device", folder.File("device"), "not a regular file", device},
        {"a loop of links", folder.File("loop-a"), "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        if (!c.made) {
            std::cout << "not tried here, mknod refused: " << c.what << "\n";
            continue;
        }
        try {
            OutputFile file(c.name);
            ADD_FAILURE() << c.what << " was opened";
        } catch (const avi::Error& error) {
            EXPECT_EQ(error.Kind(), ErrorKind::FileOpen) << c.what;
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
    close(listening);
    EXPECT_EQ(folder.Names(), before) << "nothing created or replaced";
    EXPECT_TRUE(std::filesystem::is_fifo(at / "fifo"));
    EXPECT_TRUE(std::filesystem::is_socket(at / "socket"));
    EXPECT_EQ(std::filesystem::is_character_file(at / "null"), device);
}

TEST(OutputFileOpen, NamesWithoutWritePermissionFailAtOnce) {
    ScratchFolder folder;
    const std::filesystem::path locked = folder.Path() / "locked";
    std::filesystem::create_directory(locked);
    WriteWholeFile(folder.File("read-only.avi"), "kept");
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                    std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(
        folder.File("read-only.avi"),
        std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::others_all,
                                 std::filesystem::perm_options::add);

    // Permission bits do not bind root: the open runs as an ordinary user.
    const auto openAsUser = [](const std::string& name) {
        return testsupport::ExitCodeInChild([&] {
            if (geteuid() == 0) {
                const passwd* nobody = getpwnam("nobody");
                if (nobody == nullptr || setgid(nobody->pw_gid) != 0 ||
                    setuid(nobody->pw_uid) != 0) {
                    return 77;
                }
            }
            return KindRaised([&] { OutputFile file(name); }) == ErrorKind::FileOpen ? 0 : 1;
        });
    };
    const int inLockedFolder = openAsUser((locked / "out.avi").string());
    if (inLockedFolder == 77) {
        GTEST_SKIP() << "running as root without a 'nobody' user to drop to";
    }
    EXPECT_EQ(inLockedFolder, 0) << "a folder without write permission";
    EXPECT_EQ(openAsUser(folder.File("read-only.avi")), 0) << "a read-only file";
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    EXPECT_EQ(ReadWholeFile(folder.File("read-only.avi")), "kept");
}

// The two ways of keeping an unfinished file out of sight: no name at all
// (O_TMPFILE), or a short hidden name (file systems without O_TMPFILE,
// forced here).
std::string NameOf(const ::testing::TestParamInfo<UnfinishedFile>& info) {
    return info.param == UnfinishedFile::Named ? "Named" : "Unnamed";
}

class UnfinishedFileTest : public ::testing::TestWithParam<UnfinishedFile> {
  protected:
    // What a folder holding only names may also show while a file is
    // written: nothing, or one hidden file with a short name (also where
    // the file system cannot make a file without a name).
    void ExpectUnfinishedFileBeside(const ScratchFolder& folder,
                                    const std::vector<std::string>& expected) {
        std::vector<std::string> others;
        std::vector<std::string> hidden;
        for (const std::string& name : folder.Names()) {
            (std::find(expected.begin(), expected.end(), name) == expected.end() ? hidden : others)
                .push_back(name);
        }
        EXPECT_EQ(others, expected);
        if (GetParam() == UnfinishedFile::Unnamed &&
            testsupport::CanHoldUnnamedFiles(folder.Path())) {
            EXPECT_TRUE(hidden.empty()) << hidden.front();
        } else {
            ASSERT_EQ(hidden.size(), 1u);
            EXPECT_EQ(hidden[0][0], '.');
            EXPECT_LE(hidden[0].size(), 32u) << hidden[0];
        }
    }
};

// Until the file is complete the name keeps what it had; afterwards it
// holds the new file and nothing else is left in the folder.
TEST_P(UnfinishedFileTest, NothingButTheEarlierFileUntilComplete) {
    ScratchFolder folder;
    const std::string path = folder.File("movie.avi");
    WriteWholeFile(path, "earlier");
    {
        OutputFile file(path, GetParam());
        file.Write(kNewContent.data(), kNewContent.size());
        ExpectUnfinishedFileBeside(folder, {"movie.avi"});
        EXPECT_EQ(ReadWholeFile(path), "earlier");
        file.Complete();
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
    EXPECT_EQ(ReadWholeFile(path), kNewContent);
    EXPECT_EQ(testsupport::DescriptorsInto(folder.Path()), 0);
}

// Any name the file system allows works, however long: the unfinished file
// needs no name built from it.
TEST_P(UnfinishedFileTest, NamesOfTheLongestLengthWork) {
    ScratchFolder folder;
    const std::string longest(NAME_MAX, 'x');
    std::string replaced(NAME_MAX - 4, 'y');
    replaced += ".avi";
    WriteWholeFile(folder.File(replaced), "earlier");
    for (const std::string& name : {longest, replaced}) {
        EXPECT_NO_THROW(WriteComplete(folder.File(name), GetParam())) << name.size() << " bytes";
        EXPECT_EQ(ReadWholeFile(folder.File(name)), kNewContent);
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{longest, replaced}));
}

// A symbolic link stays a link: the file it leads to, in whatever folder,
// is the one replaced, and a dangling link gets its file.
TEST_P(UnfinishedFileTest, LinksStayAndTheirTargetsAreReplaced) {
    ScratchFolder folder;
    ScratchFolder elsewhere;
    const std::filesystem::path at = folder.Path();
    WriteWholeFile(folder.File("target.avi"), "earlier");
    WriteWholeFile(elsewhere.File("far.avi"), "earlier");
    std::filesystem::create_symlink("target.avi", at / "near-link.avi");
    std::filesystem::create_symlink(elsewhere.File("far.avi"), at / "far-link.avi");
    std::filesystem::create_symlink("near-link.avi", at / "chain.avi");
    std::filesystem::create_symlink("new.avi", at / "dangling.avi");
    const struct {
        const char* link;
        std::filesystem::path written;
    } cases[] = {
        {"near-link.avi", at / "target.avi"},
        {"far-link.avi", elsewhere.File("far.avi")},
        {"chain.avi", at / "target.avi"},
        {"dangling.avi", at / "new.avi"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::filesystem::path link = at / c.link;
        const std::filesystem::path leadsTo = std::filesystem::read_symlink(link);
        ASSERT_NO_THROW(WriteComplete(link.string(), GetParam()));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), leadsTo);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(c.written)));
        EXPECT_EQ(ReadWholeFile(c.written.string()), kNewContent);
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"chain.avi", "dangling.avi", "far-link.avi",
                                                        "near-link.avi", "new.avi", "target.avi"}));
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"far.avi"});
}

// An earlier file keeps its permission bits, owner and group; the checks
// run as root, who may give a file to anyone.
TEST_P(UnfinishedFileTest, ReplacedFilesKeepTheirPermissionsAndOwner) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another owner needs root";
    }
    const passwd* nobody = getpwnam("nobody");
    const group* nogroup = getgrnam("nogroup");
    if (nobody == nullptr || nogroup == nullptr) {
        GTEST_SKIP() << "no nobody:nogroup to give the file to";
    }
    const struct {
        mode_t mode;
        uid_t owner;
        gid_t group;
    } cases[] = {
        {0640, nobody->pw_uid, nogroup->gr_gid},
        {0600, 0, 0},
        {0664, 0, nogroup->gr_gid},
        {0444, nobody->pw_uid, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.owner));
        ScratchFolder folder;
        const std::string path = folder.File("kept.avi");
        WriteWholeFile(path, "earlier");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        const mode_t mask = umask(022);
        const auto raised = KindRaised([&] { WriteComplete(path, GetParam()); });
        umask(mask);
        ASSERT_EQ(raised, std::nullopt);
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_gid, c.group);
        EXPECT_EQ(ReadWholeFile(path), kNewContent);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UnfinishedFileTest,
                         ::testing::Values(UnfinishedFile::Unnamed, UnfinishedFile::Named), NameOf);

TEST(OutputFileCompletion, PermissionsFollowTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}}) {
        ScratchFolder folder;
        const std::string path = folder.File("out.avi");
        const int code = testsupport::ExitCodeInChild([&] {
            umask(mask);
            WriteComplete(path);
            return 0;
        });
        ASSERT_EQ(code, 0);
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

// A file that cannot be completed (here: the file-size limit hits while the
// frames or the index are written) fails with the kind FileWrite, is not
// put under the name, and leaves no temporary file.
TEST(OutputFileCompletion, FailedCompletionKeepsTheEarlierFile) {
    // Frames larger than the write buffer reach the disk at once, so the
    // index at the end is the last thing written.
    const std::vector<testsupport::DibFrame> input = testsupport::MovingDibFrames(200, 120, 4);
    ScratchFolder sizing;
    coretest::WriteCompressed(sizing.File("full.avi"), input, 200, 120, 0);
    const auto completeSize = std::filesystem::file_size(sizing.File("full.avi"));

    const struct {
        const char* when;
        rlim_t limit;
    } cases[] = {
        {"while writing frames", completeSize / 2},
        {"while completing the file", completeSize - 1},
    };
    for (const auto& c : cases) {
        ScratchFolder folder;
        const std::string path = folder.File("movie.avi");
        WriteWholeFile(path, "earlier");
        const int code = testsupport::ExitCodeInChild([&] {
            const testsupport::FileSizeLimit limit(c.limit);
            const auto raised =
                KindRaised([&] { coretest::WriteCompressed(path, input, 200, 120, 0); });
            return raised == ErrorKind::FileWrite ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << c.when;
        EXPECT_EQ(ReadWholeFile(path), "earlier") << c.when;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"}) << c.when;
    }
}

}  // namespace
