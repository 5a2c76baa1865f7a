// What the command line answers without a display: the progress on a
// terminal, help, version and the compressors' list, the window's refusal
// without a display; the presets it writes are the window's.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <iostream>

#include "CommandLineFixture.h"
#include "app/inputs/Presets.h"
#include "app/window/Main.h"
#include "avi/Compressors.h"
#include "platform/vcl/BitmapToQImage.h"
#include "tests/app/window/WindowFixture.h"

namespace clitest {
namespace {

// stderr on the slave side of a pseudo-terminal, as in a person's terminal.
class TerminalStderr {
  public:
    TerminalStderr() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
        }
    }
    ~TerminalStderr() {
        close(master_);
        close(slave_);
    }
    TerminalStderr(const TerminalStderr&) = delete;
    TerminalStderr& operator=(const TerminalStderr&) = delete;

    ChildSetup Attach() const {
        return [slave = slave_] { dup2(slave, STDERR_FILENO); };
    }
    // What the child wrote; it must have ended.
    std::string Written() const {
        std::string text;
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        char buffer[4096];
        for (ssize_t got = 0; (got = read(master_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

// On the tool's clock, which moves a tenth of a second each time it is
// read, these frames take seconds: the line shows, and ends with the write.
TEST_F(CommandLineTest, ProgressShowsOnATerminalUnlessQuiet) {
    SavePicture("p.bmp", ColourPicture(352, 264, 1));
    const QStringList pictures(8, QStringLiteral("p.bmp"));
    const auto runClocked = [&](const QStringList& arguments, const ChildSetup& setup) {
        return RunProgram(QStringLiteral(CLOCKED_EXECUTABLE), arguments, scratch_.Path().string(),
                          {}, setup);
    };
    {
        const TerminalStderr terminal;
        const ToolRun run = runClocked(QStringList{"-o", "out.avi"} + pictures, terminal.Attach());
        EXPECT_EQ(run.exitCode, 0);
        const std::string shown = terminal.Written();
        EXPECT_NE(shown.find("\r8/8 frames (100%), "), std::string::npos) << shown;
        EXPECT_NE(shown.find(" fps, "), std::string::npos) << shown;
        EXPECT_NE(shown.find(" left"), std::string::npos) << shown;
        // The progress line ends, and one line closes the write.
        EXPECT_NE(shown.find("\n8 frames, "), std::string::npos) << shown;
        EXPECT_NE(shown.find(" MB in "), std::string::npos) << shown;
    }
    {
        const TerminalStderr terminal;
        const ToolRun run =
            runClocked(QStringList{"--quiet", "-o", "out.avi"} + pictures, terminal.Attach());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(terminal.Written(), "");
    }
}

// ---- help, version and the list, without a display ----

TEST_F(CommandLineTest, HelpNamesEveryOptionAndHowSizesMeet) {
    const ToolRun run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: aviwriter -o FILE [options] PICTURE...\n", 0), 0u) << run.out;
    for (const char* option :
         {"--output", "--list", "--null", "--start-number", "--fit", "--set", "--compressor",
          "--quality", "--key-frame-every", "--data-rate", "--fps", "--quiet", "--list-compressors",
          "--version", "top-left", "natural order", ".webp", "TIFF", "Exit status"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(Run({"-h"}).out, run.out);
}

// Without arguments the window opens; where there is no display for it the
// program says so in one line instead of aborting with Qt's diagnostics.
TEST_F(CommandLineTest, WindowWithoutADisplaySaysSoInOneLine) {
    const std::string line =
        "aviwriter: no display to show the window on (DISPLAY or WAYLAND_DISPLAY unset or "
        "unreachable); without a display, use the command line: aviwriter --help\n";
    const ToolRun unset = Run({});
    EXPECT_FALSE(unset.crashed);
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_EQ(unset.err, line);
    const ToolRun unreachable = Run({}, {}, {"DISPLAY=:87"});
    EXPECT_FALSE(unreachable.crashed);
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_EQ(unreachable.err, line);
}

// Standard output on a device that is full, where one can be made in the
// test's folder, and on a file the process may not make any longer.
TEST_F(CommandLineTest, AnswersThatCannotBePrintedFail) {
    const std::string full = PathOf("full");
    const bool fullDevice = mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
    const std::string limited = PathOf("answer.txt");
    const struct {
        const char* what;
        bool canBeMade;
        ChildSetup setup;
        const char* reason;
    } outputs[] = {
        {"a full device", fullDevice,
         [&full] { dup2(open(full.c_str(), O_WRONLY), STDOUT_FILENO); }, "No space left on device"},
        {"a file over the size limit", true,
         [&limited] {
             dup2(open(limited.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
             const rlimit none{0, 0};
             setrlimit(RLIMIT_FSIZE, &none);
             signal(SIGXFSZ, SIG_DFL);
         },
         "File too large"},
    };
    for (const auto& output : outputs) {
        if (!output.canBeMade) {
            std::cout << "not tried here, mknod refused: " << output.what << "\n";
            continue;
        }
        for (const char* option : {"--help", "--version", "--list-compressors"}) {
            SCOPED_TRACE(std::string(output.what) + " " + option);
            const ToolRun run = Run({option}, output.setup);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err, std::string("aviwriter: cannot write to standard output: ") +
                                   output.reason + "\n");
        }
    }
}

TEST_F(CommandLineTest, VersionIsTheProjectVersion) {
    const ToolRun run = Run({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "aviwriter " PROJECT_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CommandLineTest, ListHasOneLinePerCompressor) {
    const ToolRun run = Run({"--list-compressors"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The compressors' lines come first, up to a blank line.
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < run.out.size();) {
        const std::size_t end = run.out.find('\n', start);
        if (end == start) {
            break;
        }
        lines.push_back(run.out.substr(start, end - start));
        start = end + 1;
    }
    const auto& compressors = avi::AvailableCompressors();
    ASSERT_EQ(lines.size(), compressors.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const avi::CompressorInfo& c = compressors[i];
        std::string code = avi::FourCcText(c.handler);
        code.erase(code.find_last_not_of(' ') + 1);
        const std::string& line = lines[i];
        EXPECT_EQ(line.rfind(code + " ", 0), 0u) << line;
        EXPECT_NE(line.find(c.displayName), std::string::npos) << line;
        EXPECT_NE(line.find(c.lossless ? " lossless" : " lossy"), std::string::npos) << line;
        EXPECT_EQ(line.find("--quality") != std::string::npos, c.usesQuality) << line;
        EXPECT_EQ(line.find("--key-frame-every") != std::string::npos, c.usesKeyFrames) << line;
        EXPECT_EQ(line.find("--data-rate") != std::string::npos, c.usesDataRate) << line;
    }
}

// The embedded presets the command line writes are the window's Image1 to
// Image6, in that order.
TEST_F(WindowTest, CommandLinePresetsAreTheWindowsPictures) {
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        QFile file(PresetResource(index));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        TBitmap loaded;
        loaded.LoadFromMemory(
            std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
        auto* image = qobject_cast<TImage*>(form->FindComponent(QString("Image%1").arg(index + 1)));
        ASSERT_NE(image, nullptr);
        auto& shown = dynamic_cast<TBitmap&>(*image->Picture().Graphic());
        EXPECT_TRUE(ImageOfBitmap(loaded) == ImageOfBitmap(shown));
        EXPECT_EQ(loaded.PixelFormat(), shown.PixelFormat());
    }
}

}  // namespace
}  // namespace clitest
