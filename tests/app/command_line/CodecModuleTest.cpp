// The codecs are a module the program opens the first time it needs a
// compressor: --help and --version load none of libav, and a copy of the
// program whose module is missing, broken or of another build still answers
// them, and refuses everything else with the loader's reason, without a
// crash or a file; with its own build's module the copy compresses.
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
    QString CopiedProgram(const std::optional<std::string>& moduleBytes,
                          const std::string& folder = "prefix") const {
        const std::filesystem::path prefix = PathOf(folder);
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

// A copy of the program with its own build's module, as an installation
// lays them out, compresses.
TEST_F(CodecModuleTest, ACopyOfTheProgramAndItsModuleWorks) {
    const QString program = CopiedProgram(testsupport::ReadWholeFile(CODEC_MODULE_FILE));
    const ToolRun listing = RunCopy(program, {"--list-compressors"});
    EXPECT_EQ(listing.exitCode, 0) << listing.err;
    EXPECT_NE(listing.out.find("FFV1"), std::string::npos) << listing.out;
    const ToolRun write = RunCopy(program, {"-c", "ffv1", "-o", "out.avi", PresetFile(0)});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_TRUE(std::filesystem::exists(PathOf("out.avi")));
}

// Modules of other builds: another hash; this build's name over types of
// other sizes; and one of the seam before the stamp, whose table began
// with the bare version, which is read as its build and nothing further.
TEST_F(CodecModuleTest, AModuleOfAnotherBuildIsRefusedWithWhatItIs) {
    const std::string thisBuild = "; this program is 1.1.0+";
    const struct {
        const char* module;
        std::string reason;
    } modules[] = {
        {STALE_CODEC_MODULE_BUILD,
         "it comes from another build of aviwriter (1.1.0+0000000000000000" + thisBuild},
        {STALE_CODEC_MODULE_LAYOUT, "its types differ from this program's in size or alignment"},
        {STALE_CODEC_MODULE_EARLIER, "it comes from another build of aviwriter (1.1.0" + thisBuild},
    };
    int copy = 0;
    for (const auto& [module, reason] : modules) {
        SCOPED_TRACE(module);
        const QString program =
            CopiedProgram(testsupport::ReadWholeFile(module), "prefix" + std::to_string(++copy));
        ExpectHelpAndVersion(program);
        ExpectRefusals(program, reason);
    }
}

}  // namespace
}  // namespace clitest
