// The codecs are a module the program opens the first time it needs a
// compressor: --help and --version load none of libav, and a copy of the
// program whose module is missing or broken still answers them, and refuses
// everything else with the loader's reason, without a crash or a file.
#include <gtest/gtest.h>

#include <QFile>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "CommandLineFixture.h"

namespace clitest {
namespace {

class CodecModuleTest : public CommandLineTest {
  protected:
    // The program copied into bin/ of a scratch prefix, as cmake --install
    // lays it out; lib/aviwriter/ beside it holds moduleBytes as the
    // module, or nothing.
    QString CopiedProgram(const std::optional<std::string>& moduleBytes) const {
        const std::filesystem::path prefix = PathOf("prefix");
        std::filesystem::create_directories(prefix / "bin");
        const std::filesystem::path program = prefix / "bin" / "aviwriter";
        std::filesystem::copy_file(AVIWRITER_EXECUTABLE, program);
        if (moduleBytes) {
            std::filesystem::create_directories(prefix / "lib" / "aviwriter");
            std::ofstream(prefix / "lib" / "aviwriter" / "libaviwriter-codecs.so") << *moduleBytes;
        }
        return QString::fromStdString(program.string());
    }

    ToolRun RunCopy(const QString& program, const QStringList& arguments) const {
        return RunProgram(program, arguments, scratch_.Path().string());
    }

    void ExpectHelpAndVersion(const QString& program) const {
        for (const char* option : {"--help", "--version"}) {
            const ToolRun run = RunCopy(program, {QString::fromLatin1(option)});
            EXPECT_EQ(run.exitCode, 0) << option << ": " << run.err;
            EXPECT_FALSE(run.out.empty()) << option;
        }
    }

    // Each use of a compressor fails with status 1 and reason; no file is made.
    void ExpectRefusals(const QString& program, const std::string& reason) const {
        for (const QStringList& arguments :
             {QStringList{"--list-compressors"}, QStringList{"--set", "bw", "-o", "out.avi"},
              QStringList{"-c", "ffv1", "-o", "out.avi", PresetFile(0)}}) {
            SCOPED_TRACE(arguments.join(u' ').toStdString());
            const ToolRun run = RunCopy(program, arguments);
            EXPECT_FALSE(run.crashed);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find("the codec module libaviwriter-codecs.so could not be loaded"),
                      std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
            EXPECT_FALSE(std::filesystem::exists(PathOf("out.avi")));
        }
    }
};

TEST_F(CodecModuleTest, HelpAndVersionLoadNoCodecLibraryAndAListDoes) {
    const Environment tracing = {QStringLiteral("LD_DEBUG=libs")};
    for (const char* option : {"--help", "--version"}) {
        const ToolRun run =
            RunTool({QString::fromLatin1(option)}, scratch_.Path().string(), {}, tracing);
        EXPECT_EQ(run.exitCode, 0) << option;
        EXPECT_EQ(run.err.find("libavcodec"), std::string::npos) << option;
        EXPECT_EQ(run.err.find("libaviwriter-codecs"), std::string::npos) << option;
    }
    const ToolRun listing = RunTool({"--list-compressors"}, scratch_.Path().string(), {}, tracing);
    EXPECT_EQ(listing.exitCode, 0);
    EXPECT_NE(listing.err.find("libaviwriter-codecs.so"), std::string::npos);
    EXPECT_NE(listing.err.find("libavcodec"), std::string::npos);
}

TEST_F(CodecModuleTest, WithoutTheModuleOnlyHelpAndVersionWork) {
    const QString program = CopiedProgram(std::nullopt);
    ExpectHelpAndVersion(program);
    ExpectRefusals(program, "No such file or directory");
}

TEST_F(CodecModuleTest, ABrokenModuleIsRefusedWithTheLoadersReason) {
    const QString program = CopiedProgram(std::string(4096, 'x'));
    ExpectHelpAndVersion(program);
    ExpectRefusals(program, "invalid ELF header");
}

}  // namespace
}  // namespace clitest
