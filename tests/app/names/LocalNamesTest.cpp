// Names that are bytes, not text: through the program and back unchanged,
// shown escaped; and the command line keeping them byte for byte.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/names/LocalNames.h"
#include "tests/app/command_line/CommandLineFixture.h"

namespace clitest {
namespace {

TEST(LocalNamesTest, EveryByteSequenceComesBackUnchanged) {
    const std::vector<std::string> names = {
        "plain.avi",
        "\xC3\xBC"
        "ber.avi",              // valid UTF-8
        "bad\xFF.avi",          // a byte that is never UTF-8
        "\xC3(.avi",            // a lead byte without its continuation
        "\xE2\x82",             // a sequence cut short at the end
        "\xED\xA0\x80.avi",     // an encoded surrogate, not well-formed
        "\xC0\xAF",             // an overlong '/'
        "\xF4\x90\x80\x80",     // past U+10FFFF
        "\xF0\x90\x82\x80\xFE"  // U+10080, whose low surrogate is in the escape range
    };
    for (const std::string& name : names) {
        const QString decoded = NameFromBytes(QByteArrayView(name.data(), name.size()));
        EXPECT_EQ(BytesOfName(decoded).toStdString(), name) << ShownName(decoded).toStdString();
    }
}

TEST(LocalNamesTest, ShowsWhatIsNotTextEscaped) {
    EXPECT_EQ(ShownName(NameFromBytes("bad\xFF.avi")), QStringLiteral("bad\\xFF.avi"));
    EXPECT_EQ(ShownName(NameFromBytes("\xC3\xBC\x80")), QStringLiteral("\u00FC\\x80"));
    EXPECT_EQ(ShownName(NameFromBytes("\xF0\x90\x82\x80")), QStringLiteral("\U00010080"));
}

struct RawRun {
    int exitCode = -1;
    std::string err;
};

// QProcess would pass the arguments as text; these must reach the tool as
// the bytes they are.
RawRun RunWithRawArguments(const std::vector<std::string>& arguments, const std::string& folder) {
    int errPipe[2];
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    std::vector<char*> argv;
    std::string program = AVIWRITER_EXECUTABLE;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(errPipe[1], STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(errPipe[1]);
    RawRun run;
    char buffer[4096];
    for (ssize_t got = 0; (got = read(errPipe[0], buffer, sizeof buffer)) > 0;) {
        run.err.append(buffer, static_cast<std::size_t>(got));
    }
    close(errPipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST_F(CommandLineTest, NamesThatAreNotTextAreKeptByteForByte) {
    const std::string picture = "pic\xFF.bmp";
    SavePicture("p.bmp", ColourPicture(32, 24, 1));
    std::filesystem::copy_file(PathOf("p.bmp"), PathOf(picture));
    const std::string folder = PathOf("");

    const RawRun written = RunWithRawArguments({"-o", "out\xFE.avi", picture}, folder);
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"out\xFE.avi", "p.bmp", picture}));
    ExpectFrames(PathOf("out\xFE.avi"), ExpectedFrames({QString::fromStdString(PathOf("p.bmp"))}));

    const RawRun missing = RunWithRawArguments({"-o", "out.avi", "gone\xFE.bmp"}, folder);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err,
              "aviwriter: cannot read picture 'gone\\xFE.bmp': No such file or directory\n");
}

}  // namespace
}  // namespace clitest
