// How the file reaches the disk: refused names fail at the open, frames go
// to a file without a name (or with a short hidden one) in the target's
// folder, and only a completed file replaces what was there, keeping what
// the user set up: links, permissions, owner.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

#include "AviTestFiles.h"
#include "platform/avifile/AviFile.h"
#include "platform/avifile/AviFileTesting.h"
#include "tests/support/AviProbe.h"
#include "tests/support/DiskFaults.h"

namespace {

constexpr UINT kWriterMode = OF_WRITE | OF_SHARE_EXCLUSIVE | OF_CREATE;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Runs body in a forked child and returns its exit code; for tests that
// change process-wide limits, the umask or the user.
int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Names refused before anything is created, each with its reason; what was
// there stays as it was.
TEST(AviFileOpen, NamesThatCannotBeWrittenFailAtOnce) {
    avitest::ScratchFolder folder;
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
    std::filesystem::create_symlink("/dev/null", at / "device");
    std::filesystem::create_symlink("loop-b", at / "loop-a");
    std::filesystem::create_symlink("loop-a", at / "loop-b");
    const auto before = folder.Names();
    const struct {
        const char* what;
        std::string name;
        const char* reason;
    } cases[] = {
        {"a missing folder", folder.File("missing/out.avi"), "No such file or directory"},
        {"a folder of that name", folder.File("taken"), "it is a folder"},
        {"a name ending in a slash", folder.File("new/"), "it names a folder"},
        {"an empty name", "", "the name is empty"},
        {"a FIFO", folder.File("fifo"), "not a regular file"},
        {"a socket", folder.File("socket"), "not a regular file"},
        {"a link to a device", folder.File("device"), "not a regular file"},
        {"a loop of links", folder.File("loop-a"), "Too many levels of symbolic links"},
    };
    AVIFileInit();
    for (const auto& c : cases) {
        PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
        EXPECT_EQ(AVIFileOpenA(&file, c.name.c_str(), kWriterMode, nullptr), AVIERR_FILEOPEN)
            << c.what;
        EXPECT_EQ(file, nullptr) << c.what;
        EXPECT_NE(avifile::LastErrorText().find(c.reason), std::string::npos)
            << c.what << ": " << avifile::LastErrorText();
    }
    AVIFileExit();
    close(listening);
    EXPECT_EQ(folder.Names(), before) << "nothing created or replaced";
    EXPECT_TRUE(std::filesystem::is_fifo(at / "fifo"));
    EXPECT_TRUE(std::filesystem::is_socket(at / "socket"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(AviFileOpen, NamesWithoutWritePermissionFailAtOnce) {
    avitest::ScratchFolder folder;
    const std::filesystem::path locked = folder.Path() / "locked";
    std::filesystem::create_directory(locked);
    WriteText(folder.File("read-only.avi"), "kept");
    std::filesystem::permissions(
        locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                    std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    std::filesystem::permissions(
        folder.File("read-only.avi"),
        std::filesystem::perms::owner_read | std::filesystem::perms::others_read);
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::others_all,
                                 std::filesystem::perm_options::add);

    // Permission bits do not bind root: the checks run as an ordinary user.
    const auto runAsUser = [](int (*check)(const std::string&), const std::string& name) {
        return InChild([&] {
            if (geteuid() == 0) {
                const passwd* nobody = getpwnam("nobody");
                if (nobody == nullptr || setgid(nobody->pw_gid) != 0 ||
                    setuid(nobody->pw_uid) != 0) {
                    return 77;
                }
            }
            return check(name);
        });
    };
    const auto openResult = [](const std::string& name) {
        AVIFileInit();
        PAVIFILE file = nullptr;
        const HRESULT result = AVIFileOpenA(&file, name.c_str(), kWriterMode, nullptr);
        AVIFileExit();
        return result == AVIERR_FILEOPEN && file == nullptr ? 0 : 1;
    };
    const int inLockedFolder = runAsUser(openResult, (locked / "out.avi").string());
    if (inLockedFolder == 77) {
        GTEST_SKIP() << "running as root without a 'nobody' user to drop to";
    }
    EXPECT_EQ(inLockedFolder, 0) << "a folder without write permission";
    EXPECT_EQ(runAsUser(openResult, folder.File("read-only.avi")), 0) << "a read-only file";
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    EXPECT_EQ(ReadText(folder.File("read-only.avi")), "kept");
}

// The two ways of keeping an unfinished file out of sight: no name at all
// (O_TMPFILE), or a short hidden name (file systems without O_TMPFILE,
// forced here).
enum class Unfinished { Unnamed, Named };

std::string NameOf(const ::testing::TestParamInfo<Unfinished>& info) {
    return info.param == Unfinished::Named ? "Named" : "Unnamed";
}

class UnfinishedFileTest : public ::testing::TestWithParam<Unfinished> {
  protected:
    void SetUp() override {
        avifile::testing::UseNamedUnfinishedFiles(GetParam() == Unfinished::Named);
    }
    void TearDown() override { avifile::testing::UseNamedUnfinishedFiles(false); }

    // What a folder holding only names may also show while a file is
    // written: nothing, or one hidden file with a short name (also where
    // the file system cannot make a file without a name).
    void ExpectUnfinishedFileBeside(const avitest::ScratchFolder& folder,
                                    const std::vector<std::string>& expected) {
        std::vector<std::string> others;
        std::vector<std::string> hidden;
        for (const std::string& name : folder.Names()) {
            (std::find(expected.begin(), expected.end(), name) == expected.end() ? hidden : others)
                .push_back(name);
        }
        EXPECT_EQ(others, expected);
        if (GetParam() == Unfinished::Unnamed && testsupport::CanHoldUnnamedFiles(folder.Path())) {
            EXPECT_TRUE(hidden.empty()) << hidden.front();
        } else {
            ASSERT_EQ(hidden.size(), 1u);
            EXPECT_EQ(hidden[0][0], '.');
            EXPECT_LE(hidden[0].size(), 32u) << hidden[0];
        }
    }
};

// Until the last release the name keeps what it had; afterwards it holds the
// new file and nothing else is left in the folder.
TEST_P(UnfinishedFileTest, NothingButTheEarlierFileUntilTheLastRelease) {
    avitest::ScratchFolder folder;
    const std::string path = folder.File("movie.avi");
    WriteText(path, "earlier");
    const avitest::DibFrames input = avitest::MakeFrames(21, 13, 2);

    AVIFileInit();
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), kWriterMode, nullptr), AVIERR_OK);
    const AVISTREAMINFOA info = avitest::WriterStreamInfo(21, 13);
    PAVISTREAM raw = nullptr;
    ASSERT_EQ(AVIFileCreateStreamA(file, &raw, &info), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(raw, 0, &input.header, sizeof input.header), AVIERR_OK);
    for (LONG i = 0; i < 2; ++i) {
        ASSERT_EQ(AVIStreamWrite(raw, i, 1, input.frames[i].data(),
                                 static_cast<LONG>(input.frames[i].size()), AVIIF_KEYFRAME, nullptr,
                                 nullptr),
                  AVIERR_OK);
    }
    ExpectUnfinishedFileBeside(folder, {"movie.avi"});
    EXPECT_EQ(ReadText(path), "earlier");
    EXPECT_EQ(AVIStreamRelease(raw), 0u);
    EXPECT_EQ(ReadText(path), "earlier") << "the file itself is still referenced";
    EXPECT_EQ(AVIFileRelease(file), AVIERR_OK);
    AVIFileExit();

    EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
    EXPECT_EQ(testsupport::AviProbe(path).Packets().size(), 2u);
    EXPECT_EQ(testsupport::DescriptorsInto(folder.Path()), 0);
}

// Any name the file system allows works, however long: the unfinished file
// needs no name built from it.
TEST_P(UnfinishedFileTest, NamesOfTheLongestLengthWork) {
    avitest::ScratchFolder folder;
    const std::string longest(NAME_MAX, 'x');
    const std::string replaced = std::string(NAME_MAX - 4, 'y') + ".avi";
    WriteText(folder.File(replaced), "earlier");
    for (const std::string& name : {longest, replaced}) {
        EXPECT_EQ(
            avitest::WriteAvi(folder.File(name), avitest::MakeFrames(8, 8, 1), avitest::Options(0)),
            AVIERR_OK)
            << name.size() << " bytes";
        EXPECT_EQ(testsupport::AviProbe(folder.File(name)).Packets().size(), 1u);
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{longest, replaced}));
}

// A symbolic link stays a link: the file it leads to, in whatever folder,
// is the one replaced, and a dangling link gets its file.
TEST_P(UnfinishedFileTest, LinksStayAndTheirTargetsAreReplaced) {
    avitest::ScratchFolder folder;
    avitest::ScratchFolder elsewhere;
    const std::filesystem::path at = folder.Path();
    WriteText(folder.File("target.avi"), "earlier");
    WriteText(elsewhere.File("far.avi"), "earlier");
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
        ASSERT_EQ(
            avitest::WriteAvi(link.string(), avitest::MakeFrames(8, 8, 1), avitest::Options(0)),
            AVIERR_OK);
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), leadsTo);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(c.written)));
        EXPECT_EQ(testsupport::AviProbe(c.written.string()).Packets().size(), 1u);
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
        avitest::ScratchFolder folder;
        const std::string path = folder.File("kept.avi");
        WriteText(path, "earlier");
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        const mode_t mask = umask(022);
        const HRESULT written =
            avitest::WriteAvi(path, avitest::MakeFrames(8, 8, 1), avitest::Options(0));
        umask(mask);
        ASSERT_EQ(written, AVIERR_OK);
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_gid, c.group);
        EXPECT_NE(ReadText(path), "earlier");
    }
}

// A frame the disk refuses dooms the file: the unfinished file goes at once,
// with its disk space, not when the handles are released. The disk is a
// small tmpfs where the test may mount one, else a file-size limit.
TEST_P(UnfinishedFileTest, RefusedFrameDropsTheUnfinishedFileAtOnce) {
    avitest::ScratchFolder scratch;
    const std::filesystem::path disk = scratch.Path() / "disk";
    std::filesystem::create_directory(disk);
    const avitest::DibFrames input = avitest::MakeFrames(200, 120, 1);
    enum Check {
        kMounted = 1,
        kRefused = 2,
        kNamesLeft = 4,
        kDescriptorsLeft = 8,
        kSpaceHeld = 16,
        kReleaseAccepted = 32,
        kEarlierChanged = 64
    };
    const int checks = InChild([&] {
        int result = 0;
        signal(SIGXFSZ, SIG_IGN);
        if (testsupport::MountSmallDisk(disk, 1 << 20)) {
            result |= kMounted;
        } else {
            const rlimit limit{1 << 20, 1 << 20};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        const std::string path = (disk / "movie.avi").string();
        WriteText(path, "earlier");
        const std::uint64_t freeBefore = testsupport::FreeBytes(disk);
        AVIFileInit();
        PAVIFILE file = nullptr;
        PAVISTREAM raw = nullptr;
        const AVISTREAMINFOA info = avitest::WriterStreamInfo(200, 120);
        AVIFileOpenA(&file, path.c_str(), kWriterMode, nullptr);
        AVIFileCreateStreamA(file, &raw, &info);
        AVIStreamSetFormat(raw, 0, &input.header, sizeof input.header);
        for (LONG i = 0; i < 1000; ++i) {
            if (AVIStreamWrite(raw, i, 1, input.frames[0].data(),
                               static_cast<LONG>(input.frames[0].size()), AVIIF_KEYFRAME, nullptr,
                               nullptr) != AVIERR_OK) {
                result |= kRefused;
                break;
            }
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(disk)) {
            names.push_back(entry.path().filename().string());
        }
        if (names != std::vector<std::string>{"movie.avi"}) {
            result |= kNamesLeft;
        }
        if (testsupport::DescriptorsInto(disk) != 0) {
            result |= kDescriptorsLeft;
        }
        if ((result & kMounted) != 0 && testsupport::FreeBytes(disk) < freeBefore) {
            result |= kSpaceHeld;
        }
        AVIStreamRelease(raw);
        if (AVIFileRelease(file) == AVIERR_OK) {
            result |= kReleaseAccepted;
        }
        AVIFileExit();
        if (ReadText(path) != "earlier") {
            result |= kEarlierChanged;
        }
        return result;
    });
    if ((checks & kMounted) == 0) {
        std::cout << "[ NOTE     ] no tmpfs could be mounted: a file-size limit stood in\n";
    }
    EXPECT_NE(checks & kRefused, 0) << "no frame was refused";
    EXPECT_EQ(checks & kNamesLeft, 0) << "a name other than the earlier file was left";
    EXPECT_EQ(checks & kDescriptorsLeft, 0) << "the unfinished file is still open";
    EXPECT_EQ(checks & kSpaceHeld, 0) << "the disk space was not given back";
    EXPECT_EQ(checks & kReleaseAccepted, 0) << "the release reported success";
    EXPECT_EQ(checks & kEarlierChanged, 0);
}

// A caller that gives up gets the disk space back at once too.
TEST_P(UnfinishedFileTest, DiscardDropsTheUnfinishedFileAtOnce) {
    avitest::ScratchFolder folder;
    const std::string path = folder.File("movie.avi");
    WriteText(path, "earlier");
    const avitest::DibFrames input = avitest::MakeFrames(21, 13, 1);
    AVIFileInit();
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr;
    const AVISTREAMINFOA info = avitest::WriterStreamInfo(21, 13);
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), kWriterMode, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIFileCreateStreamA(file, &raw, &info), AVIERR_OK);
    ASSERT_EQ(AVIStreamSetFormat(raw, 0, &input.header, sizeof input.header), AVIERR_OK);
    EXPECT_EQ(testsupport::DescriptorsInto(folder.Path()), 2) << "the folder and the file";

    ASSERT_EQ(AVIFileDiscard(file), AVIERR_OK);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
    EXPECT_EQ(testsupport::DescriptorsInto(folder.Path()), 0);
    EXPECT_NE(
        AVIStreamWrite(raw, 0, 1, input.frames[0].data(), static_cast<LONG>(input.frames[0].size()),
                       AVIIF_KEYFRAME, nullptr, nullptr),
        AVIERR_OK)
        << "a discarded file takes no frames";

    AVIStreamRelease(raw);
    EXPECT_EQ(AVIFileRelease(file), AVIERR_OK);
    AVIFileExit();
    EXPECT_EQ(ReadText(path), "earlier");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
}

// A file that cannot be completed when its last reference goes (here its
// folder is gone) names the reason whichever release completes it: the
// file's own, which also returns the failure, or the last release of one of
// its streams, which can only leave the reason as the last error.
TEST_P(UnfinishedFileTest, FailedCompletionIsTheLastErrorWhicheverReleaseCompletes) {
    enum class Last { File, RawStream, CompressedStream };
    const struct {
        const char* what;
        Last last;
    } cases[] = {
        {"the file's release", Last::File},
        {"the raw stream's release", Last::RawStream},
        {"the compressed stream's release", Last::CompressedStream},
    };
    const avitest::DibFrames input = avitest::MakeFrames(21, 13, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        avitest::ScratchFolder scratch;
        const std::filesystem::path folder = scratch.Path() / "removed";
        std::filesystem::create_directory(folder);
        const std::string path = (folder / "movie.avi").string();
        AVIFileInit();
        PAVIFILE file = nullptr;
        PAVISTREAM raw = nullptr;
        PAVISTREAM compressed = nullptr;
        const AVISTREAMINFOA info = avitest::WriterStreamInfo(21, 13);
        const AVICOMPRESSOPTIONS options = avitest::Options(0);
        ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), kWriterMode, nullptr), AVIERR_OK);
        ASSERT_EQ(AVIFileCreateStreamA(file, &raw, &info), AVIERR_OK);
        ASSERT_EQ(AVIMakeCompressedStream(&compressed, raw, &options, nullptr), AVIERR_OK);
        ASSERT_EQ(AVIStreamSetFormat(compressed, 0, &input.header, sizeof input.header), AVIERR_OK);
        for (LONG i = 0; i < 2; ++i) {
            ASSERT_EQ(
                AVIStreamWrite(compressed, i, 1, input.frames[i].data(),
                               static_cast<LONG>(input.frames[i].size()), 0, nullptr, nullptr),
                AVIERR_OK);
        }
        std::filesystem::remove_all(folder);
        // A failure of its own first, so that an earlier text cannot pass.
        PAVIFILE unopened = nullptr;
        ASSERT_EQ(AVIFileOpenA(&unopened, nullptr, kWriterMode, nullptr), AVIERR_BADPARAM);

        switch (c.last) {
            case Last::File:
                EXPECT_EQ(AVIStreamRelease(compressed), 0u);
                EXPECT_EQ(AVIStreamRelease(raw), 0u);
                EXPECT_EQ(AVIFileRelease(file), AVIERR_FILEWRITE);
                break;
            case Last::RawStream:
                EXPECT_EQ(AVIStreamRelease(compressed), 0u);
                EXPECT_EQ(AVIFileRelease(file), AVIERR_OK);
                EXPECT_EQ(AVIStreamRelease(raw), 0u);
                break;
            case Last::CompressedStream:
                EXPECT_EQ(AVIStreamRelease(raw), 1u);
                EXPECT_EQ(AVIFileRelease(file), AVIERR_OK);
                EXPECT_EQ(AVIStreamRelease(compressed), 0u);
                break;
        }
        AVIFileExit();
        const std::string reason = avifile::LastErrorText();
        EXPECT_NE(reason.find(path), std::string::npos) << reason;
        EXPECT_NE(reason.find("No such file or directory"), std::string::npos) << reason;
        EXPECT_EQ(testsupport::DescriptorsInto(scratch.Path()), 0);
        EXPECT_TRUE(scratch.Names().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, UnfinishedFileTest,
                         ::testing::Values(Unfinished::Unnamed, Unfinished::Named), NameOf);

TEST(AviFileCompletion, PermissionsFollowTheUmask) {
    for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{002}}) {
        avitest::ScratchFolder folder;
        const std::string path = folder.File("out.avi");
        const int code = InChild([&] {
            umask(mask);
            return avitest::WriteAvi(path, avitest::MakeFrames(8, 8, 1), avitest::Options(0)) ==
                           AVIERR_OK
                       ? 0
                       : 1;
        });
        ASSERT_EQ(code, 0);
        struct stat status {};
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0666 & ~mask) << "umask " << std::oct << mask;
    }
}

// A file that cannot be completed (here: the file-size limit hits while the
// frames or the index are written) is reported by the file's release, is not
// put under the name, and leaves no temporary file.
TEST(AviFileCompletion, FailedCompletionKeepsTheEarlierFile) {
    // Frames larger than the write buffer reach the disk at once, so the
    // index at the end is the last thing written.
    const avitest::DibFrames input = avitest::MakeFrames(200, 120, 4);
    avitest::ScratchFolder sizing;
    ASSERT_EQ(avitest::WriteAvi(sizing.File("full.avi"), input, avitest::Options(0)), AVIERR_OK);
    const auto completeSize = std::filesystem::file_size(sizing.File("full.avi"));

    const struct {
        const char* when;
        rlim_t limit;
    } cases[] = {
        {"while writing frames", completeSize / 2},
        {"while completing the file", completeSize - 1},
    };
    for (const auto& c : cases) {
        avitest::ScratchFolder folder;
        const std::string path = folder.File("movie.avi");
        WriteText(path, "earlier");
        const int code = InChild([&] {
            signal(SIGXFSZ, SIG_IGN);  // a failed write instead of a killed process
            const rlimit limit{c.limit, c.limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                return 2;
            }
            AVIFileInit();
            PAVIFILE file = nullptr;
            if (AVIFileOpenA(&file, path.c_str(), kWriterMode, nullptr) != AVIERR_OK) {
                return 3;
            }
            const AVISTREAMINFOA info = avitest::WriterStreamInfo(200, 120);
            PAVISTREAM raw = nullptr;
            PAVISTREAM compressed = nullptr;
            const AVICOMPRESSOPTIONS options = avitest::Options(0);
            AVIFileCreateStreamA(file, &raw, &info);
            AVIMakeCompressedStream(&compressed, raw, &options, nullptr);
            AVIStreamSetFormat(compressed, 0, &input.header, sizeof input.header);
            for (LONG i = 0; i < 4; ++i) {
                AVIStreamWrite(compressed, i, 1, input.frames[i].data(),
                               static_cast<LONG>(input.frames[i].size()), 0, nullptr, nullptr);
            }
            AVIStreamRelease(raw);
            AVIStreamRelease(compressed);
            const HRESULT released = AVIFileRelease(file);
            AVIFileExit();
            return released == AVIERR_FILEWRITE ? 0 : 4;
        });
        EXPECT_EQ(code, 0) << c.when;
        EXPECT_EQ(ReadText(path), "earlier") << c.when;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"}) << c.when;
    }
}

}  // namespace
