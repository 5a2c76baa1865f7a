// The process may end by exit() at any moment of a write: Qt calls it when
// the display connection is lost, with the compression dialog open or after
// a refused frame. Whatever the writer still holds is then given back while
// the process ends, without a crash, and nothing is left in the folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "avi/CodecLog.h"
#include "platform/avifile/AviFileTesting.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

const std::string kEarlierContent = "an earlier file the user wants to keep";
constexpr int kExitStatus = 42;  // what the child passes to exit()
constexpr int kSetUpFailed = 90;

class ExitTest : public WriterFixture {
  public:
    using WriterFixture::CancelDialog;
    using WriterFixture::PathOf;

  protected:
    void SetUp() override {
        WriterFixture::SetUp();
        // Frames of 275,624 bytes, so that a small file-size limit refuses
        // the second one.
        picture_ = MakeBitmap(ColourPattern(350, 262, 0));
        Bitmaps.Add(picture_.get());
        path_ = PathOf("movie.avi");
        WriteWholeFile(path_, kEarlierContent);
    }

    // Runs reach in a child process, which then calls exit(); returns the
    // child's wait status.
    int ExitAfter(void (*reach)(ExitTest&)) {
        const pid_t child = fork();
        if (child == 0) {
            reach(*this);
            std::exit(kExitStatus);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return status;
    }

    std::unique_ptr<TBitmap> picture_;
    std::string path_;
};

struct ExitCase {
    const char* name;
    void (*reach)(ExitTest&);
    // The library was busy when the process ended, so a hidden unfinished
    // file may stay until the next write to its folder removes it.
    bool libraryBusy = false;
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

void FailedOpen(ExitTest& test) {
    if (OpenAviWriter(nullptr, test.PathOf("missing/movie.avi"))) {
        _exit(kSetUpFailed);
    }
}

void CancelledOpen(ExitTest& test) {
    test.CancelDialog();
    if (OpenAviWriter(nullptr, test.PathOf("movie.avi"))) {
        _exit(kSetUpFailed);
    }
}

// The dialog is where Qt ends the process when the display goes away.
void DialogOpen(ExitTest& test) {
    avifile::SetCompressorChooser(
        [](HWND, UINT, AVICOMPRESSOPTIONS&) -> INT_PTR { std::exit(kExitStatus); });
    OpenAviWriter(nullptr, test.PathOf("movie.avi"));
    _exit(kSetUpFailed);
}

void BetweenFrames(ExitTest& test) {
    if (!OpenAviWriter(nullptr, test.PathOf("movie.avi")) || !AddAviFrame(0)) {
        _exit(kSetUpFailed);
    }
}

void RefusedFrame(ExitTest& test) {
    if (!OpenAviWriter(nullptr, test.PathOf("movie.avi")) || !AddAviFrame(0)) {
        _exit(kSetUpFailed);
    }
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{400'000, 400'000};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
        AddAviFrame(1);
    } catch (const Exception&) {
        return;
    }
    _exit(kSetUpFailed);
}

// The codec says something while a frame is inside the encoder, and the
// program ends right there (as exit() from a debugger, or a handler that
// ends the process, would): the teardown then meets the library still busy
// with that frame, and must not wait for it.
void InsideAFrame(ExitTest& test) {
    avi::SetCodecLogSink([](avi::CodecLogLevel, const char*) { std::exit(kExitStatus); });
    // A data rate far below what MPEG-4 Part 2 can hold makes its rate
    // control complain while it encodes.
    avifile::SetCompressorChooser([](HWND, UINT, AVICOMPRESSOPTIONS& options) {
        options.fccType = mmioStringToFOURCCA("vids", 0);
        options.fccHandler = mmioStringToFOURCCA("XVID", 0);
        options.dwQuality = 7500;
        options.dwBytesPerSecond = 1000;
        options.dwFlags = AVICOMPRESSF_VALID | AVICOMPRESSF_DATARATE;
        return INT_PTR{1};
    });
    alarm(30);  // a teardown that waits forever fails the test instead of hanging it
    if (!OpenAviWriter(nullptr, test.PathOf("movie.avi"))) {
        _exit(kSetUpFailed);
    }
    for (int i = 0; i < 25; ++i) {
        AddAviFrame(i);
    }
    _exit(kSetUpFailed);
}

// Without a name the unfinished file could not be left behind anyway; the
// named one (file systems without O_TMPFILE) shows whether it was released.
enum class Unfinished { Unnamed, Named };

class ExitStateTest : public ExitTest,
                      public ::testing::WithParamInterface<std::tuple<ExitCase, Unfinished>> {
  protected:
    void SetUp() override {
        ExitTest::SetUp();
        avifile::testing::UseNamedUnfinishedFiles(std::get<1>(GetParam()) == Unfinished::Named);
    }
    void TearDown() override {
        avifile::testing::UseNamedUnfinishedFiles(false);
        ExitTest::TearDown();
    }
};

TEST_P(ExitStateTest, EndsCleanlyAndLeavesOnlyTheEarlierFile) {
    const int status = ExitAfter(std::get<0>(GetParam()).reach);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), kExitStatus);
    EXPECT_EQ(ReadWholeFile(path_), kEarlierContent);
    if (std::get<0>(GetParam()).libraryBusy) {
        // Whatever the process held is free now; once it is old enough
        // not to be a file being made, the next write to the folder
        // removes it.
        for (const std::string& name : FolderContents()) {
            if (name != "movie.avi") {
                ASSERT_EQ(name.rfind(".aviwriter-", 0), 0u) << name;
                const timespec hourAgo[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
                utimensat(AT_FDCWD, PathOf(name).c_str(), hourAgo, 0);
            }
        }
        ASSERT_TRUE(OpenAviWriter(nullptr, PathOf("other.avi")));
        ASSERT_TRUE(AddAviFrame(0));
        ASSERT_TRUE(CloseAviWriter());
        EXPECT_EQ(FolderContents(), (std::vector<std::string>{"movie.avi", "other.avi"}));
        return;
    }
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"movie.avi"});
}

INSTANTIATE_TEST_SUITE_P(
    UnfinishedWrites, ExitStateTest,
    ::testing::Combine(::testing::Values(ExitCase{"FailedOpen", FailedOpen},
                                         ExitCase{"CancelledOpen", CancelledOpen},
                                         ExitCase{"DialogOpen", DialogOpen},
                                         ExitCase{"BetweenFrames", BetweenFrames},
                                         ExitCase{"RefusedFrame", RefusedFrame},
                                         ExitCase{"InsideAFrame", InsideAFrame, true}),
                       ::testing::Values(Unfinished::Unnamed, Unfinished::Named)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Unfinished::Named ? "Named" : "Unnamed");
    });

}  // namespace
}  // namespace writertest
