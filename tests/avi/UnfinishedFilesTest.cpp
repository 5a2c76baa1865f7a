// What killed writes leave under hidden names, and who may replace a file in
// a sticky folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "avi/Error.h"
#include "avi/OutputFile.h"
#include "tests/support/TestFiles.h"

namespace {

using testsupport::ScratchFolder;
using testsupport::WriteWholeFile;

bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Sets the file's times as if it had not been written to for a while.
void MakeOld(const std::string& path) {
    const timespec hourAgo{time(nullptr) - 3600, 0};
    const timespec times[2] = {hourAgo, hourAgo};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(UnfinishedFilesTest, AHiddenFileNobodyHoldsGoesAtTheNextWriteToItsFolder) {
    const ScratchFolder folder("leftovers");
    const std::string abandoned = folder.File(".aviwriter-abcd1234.part");
    const std::string held = folder.File(".aviwriter-held0000.part");
    const std::string fresh = folder.File(".aviwriter-fresh000.part");
    const std::string othersLook = folder.File(".aviwriter-abcd1234.partial");
    for (const std::string& path : {abandoned, held, fresh, othersLook}) {
        WriteWholeFile(path, "frames of a killed write");
    }
    for (const std::string& path : {abandoned, held, othersLook}) {
        MakeOld(path);
    }
    // A live writer holds its file locked, however long ago it last wrote.
    const int holder = open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);

    for (const avi::UnfinishedFile kind :
         {avi::UnfinishedFile::Unnamed, avi::UnfinishedFile::Named}) {
        avi::OutputFile output(folder.File("out.avi"), kind);
        output.Write("RIFF", 4);
        output.Complete();
    }
    EXPECT_FALSE(Exists(abandoned));
    EXPECT_TRUE(Exists(held)) << "its writer still holds it";
    EXPECT_TRUE(Exists(fresh)) << "written to a moment ago";
    EXPECT_TRUE(Exists(othersLook)) << "not a name the writer gives";
    close(holder);
}

TEST(UnfinishedFilesTest, AKilledWriterLeavesOnlyWhatTheNextWriteRemoves) {
    const ScratchFolder folder("killed");
    const pid_t child = fork();
    if (child == 0) {
        avi::OutputFile output(folder.File("out.avi"), avi::UnfinishedFile::Named);
        output.Write("RIFF", 4);
        _exit(0);  // as kill -9 would: no destructor runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::vector<std::string> left = folder.Names();
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(left.front().rfind(".aviwriter-", 0), 0u) << left.front();
    MakeOld(folder.File(left.front()));

    avi::OutputFile next(folder.File("other.avi"));
    next.Complete();
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"other.avi"});
}

// Run as another user than the file's and the folder's owners, the write is
// refused when it opens, before any frame, not when it renames at the end.
TEST(UnfinishedFilesTest, AFileOfAnotherUserInAStickyFolderIsRefusedAtOnce) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to other users";
    }
    const ScratchFolder scratch("sticky");
    const std::string folder = scratch.File("shared");
    ASSERT_EQ(mkdir(folder.c_str(), 01777), 0);
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    ASSERT_EQ(chmod(scratch.Path().c_str(), 0755), 0);
    const std::string earlier = folder + "/out.avi";
    WriteWholeFile(earlier, "another user's file");
    constexpr uid_t kFileOwner = 65534;  // nobody
    constexpr uid_t kWriter = 1;         // daemon
    ASSERT_EQ(chown(earlier.c_str(), kFileOwner, kFileOwner), 0);
    ASSERT_EQ(chmod(earlier.c_str(), 0666), 0);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::string message = "opened";
        if (setgid(kWriter) != 0 || setuid(kWriter) != 0) {
            message = "cannot become another user";
        } else {
            try {
                avi::OutputFile output(earlier);
            } catch (const avi::Error& error) {
                message = error.what();
            }
        }
        [[maybe_unused]] const ssize_t written = write(pipeEnds[1], message.data(), message.size());
        _exit(0);
    }
    close(pipeEnds[1]);
    char buffer[512] = {};
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer - 1);
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    ASSERT_GT(got, 0);
    const std::string message(buffer);
    EXPECT_EQ(message.rfind("Cannot create " + earlier + ": Operation not permitted", 0), 0u)
        << message;
    EXPECT_EQ(testsupport::ReadWholeFile(earlier), "another user's file");
}

}  // namespace
