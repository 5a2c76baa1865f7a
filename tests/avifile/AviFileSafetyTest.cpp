// How the file reaches the disk: refused names fail at the open, frames go
// to a temporary file beside the name, and only a completed file replaces
// what was there, with the permissions a new file gets.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "AviTestFiles.h"
#include "platform/avifile/AviFile.h"
#include "tests/support/AviProbe.h"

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

TEST(AviFileOpen, NamesThatCannotBeWrittenFailAtOnce) {
    avitest::ScratchFolder folder;
    std::filesystem::create_directory(folder.Path() / "taken");
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"a missing folder", folder.File("missing/out.avi")},
        {"a folder of that name", folder.File("taken")},
        {"an empty name", ""},
    };
    AVIFileInit();
    for (const auto& c : cases) {
        PAVIFILE file = reinterpret_cast<PAVIFILE>(1);
        EXPECT_EQ(AVIFileOpenA(&file, c.name.c_str(), kWriterMode, nullptr), AVIERR_FILEOPEN)
            << c.what;
        EXPECT_EQ(file, nullptr) << c.what;
    }
    AVIFileExit();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"taken"}) << "nothing created";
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

// Until the last release the name keeps what it had; afterwards it holds the
// new file and nothing else is left in the folder.
TEST(AviFileCompletion, FramesGoToATemporaryFileUntilTheLastRelease) {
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
    const auto during = folder.Names();
    ASSERT_EQ(during.size(), 2u) << "the earlier file and one temporary file";
    EXPECT_EQ(ReadText(path), "earlier");
    EXPECT_EQ(AVIStreamRelease(raw), 0u);
    EXPECT_EQ(ReadText(path), "earlier") << "the file itself is still referenced";
    EXPECT_EQ(AVIFileRelease(file), AVIERR_OK);
    AVIFileExit();

    EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
    EXPECT_EQ(testsupport::AviProbe(path).Packets().size(), 2u);
}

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
