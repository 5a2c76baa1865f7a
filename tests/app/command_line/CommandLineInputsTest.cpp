// How the tool gathers its pictures: numbered patterns, list files (lines,
// NUL-separated, standard input), folders and plain names, mixed in the
// order given; what it says when they give none. Each written file is read
// back with libavformat; on every refusal the earlier file stays.
#include <fcntl.h>
#include <unistd.h>

#include <QImageWriter>
#include <ostream>

#include "CommandLineFixture.h"

namespace clitest {
namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Written over out.avi before each case, so a refused run can be told apart from a written one:
// the file must still hold exactly these bytes.
const std::string kEarlierContent = "an earlier file of that name";

// One way of naming pictures, with the exit code and the whole of stderr it must give, both
// compared exactly.
struct InputCase {
    const char* name;
    QStringList arguments;  // besides -c ffv1 -o out.avi
    std::string standardInput;
    int exitCode;
    std::string message;              // the whole of stderr
    std::vector<std::string> frames;  // the pictures the file holds, none when refused
};

// Google Test finds this by argument lookup when it prints a parameter, so a failure shows the
// case's name rather than a dump of its bytes.
void PrintTo(const InputCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case runs in a fresh scratch folder, so SetUp builds the same pictures and lists every time
// and no case sees another's output.
class InputTest : public CommandLineTest, public testing::WithParamInterface<InputCase> {
  protected:
    // s/f001 to s/f003 and s/f005 (4 missing); p%1 and p%2; a folder of
    // pictures named to sort differently as text and as numbers, with
    // files that are no pictures; list files in each form.
    void SetUp() override {
        // The folders must exist before SavePicture writes into them.
        std::filesystem::create_directory(PathOf("s"));
        std::filesystem::create_directory(PathOf("dir"));
        std::filesystem::create_directory(PathOf("empty"));
        // Each picture gets its own seed (1 for s/f001.png, 11 for dir/.hidden.png), so comparing
        // frames shows which picture landed where, not just how many.
        int seed = 0;
        for (const char* name :
             {"s/f001.png", "s/f002.png", "s/f003.png", "s/f005.png", "p%1.png", "p%2.png",
              "dir/f10.png", "dir/f2.png", "dir/f1.png", "dir/F3.JPG.png", "dir/.hidden.png"}) {
            SavePicture(name, ColourPicture(16, 12, ++seed));
        }
        // No picture suffix, so a folder scan must pass it over, as it must the hidden
        // .hidden.png: FolderInNaturalOrder expects four frames only.
        WriteWholeFile(PathOf("dir/notes.txt"), "not a picture");
        // CRLF endings, empty lines and no final newline together: the expected order f003, f001,
        // f002 shows each is handled.
        WriteWholeFile(PathOf("lines.txt"), "s/f003.png\r\n\r\n\ns/f001.png\ns/f002.png");
        // The length is given because the literal holds NULs; 24 also takes in the literal's own
        // terminator, so the file ends in two NULs, and the doubled NUL after f002 makes an empty
        // name the tool must skip.
        WriteWholeFile(PathOf("nul.lst"), std::string("s/f002.png\0\0s/f001.png\0", 24));
        // Only line breaks: a list that names nothing, which must give the same refusal as giving
        // no picture at all.
        WriteWholeFile(PathOf("empty.txt"), "\n\r\n\n");
        // The first name exists and the second does not, so a refusal here shows that no part of
        // the file is written before every picture has been read.
        WriteWholeFile(PathOf("missing.txt"), "s/f001.png\nnothere.png\n");
        // Written last, after the pictures, so every case starts with the same earlier out.avi.
        WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    }
};

TEST_P(InputTest, TakesThePicturesInOrderOrKeepsTheEarlierFile) {
    const InputCase& c = GetParam();
    // Standard input always comes from a file, empty when the case gives none, so the child reads
    // exactly these bytes and then end of file rather than waiting on the test's own input.
    const std::string input = PathOf("stdin");
    WriteWholeFile(input, c.standardInput);
    // Runs in the child before exec: it puts the file on descriptor 0 and closes the extra
    // descriptor. The reference to input is used only before Run returns.
    const auto feedStandardInput = [&input] {
        const int descriptor = open(input.c_str(), O_RDONLY);
        dup2(descriptor, STDIN_FILENO);
        close(descriptor);
    };
    const ToolRun run =
        Run(QStringList{"-c", "ffv1", "-o", "out.avi"} + c.arguments, feedStandardInput);
    // Checked first, so that a crash is not reported as a wrong exit code or message.
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.message);
    // An empty frame list means the run was refused.
    if (c.frames.empty()) {
        EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
        return;
    }
    // ExpectedFrames reads the pictures itself, so the names are made full paths within the
    // scratch folder.
    QStringList paths;
    for (const std::string& frame : c.frames) {
        paths.append(QString::fromStdString(PathOf(frame)));
    }
    // The expected frames come from the pictures as Qt decodes them, so a lossless FFV1 file must
    // match them exactly.
    ExpectFrames(PathOf("out.avi"), ExpectedFrames(paths));
}

// Shared by four cases: no arguments, an empty list, empty standard input and an empty folder must
// all end the same way.
const std::string kNoPicture =
    "aviwriter: no picture given: name pictures, a folder, a pattern or a --list, or a preset "
    "--set (see --help)\n";

// The name field becomes the test's name, so each name must be a valid identifier and unique.
INSTANTIATE_TEST_SUITE_P(
    Inputs, InputTest,
    testing::Values(
        // The first of 0 to 4 that exists, up to the gap at 4.
        InputCase{
            "PatternFromTheFirstThatExists",
            {"s/f%03d.png"},
            "",
            0,
            "aviwriter: 's/f%03d.png': 3 pictures, numbered 1 to 3; 1 more follows the missing "
            "number 4, from 5 on (--start-number 5 starts there)\n",
            {"s/f001.png", "s/f002.png", "s/f003.png"}},
        InputCase{
            "PatternFromAStartNumber",
            {"--start-number", "2", "s/f%03d.png"},
            "",
            0,
            "aviwriter: 's/f%03d.png': 2 pictures, numbered 2 to 3; 1 more follows the missing "
            "number 4, from 5 on (--start-number 5 starts there)\n",
            {"s/f002.png", "s/f003.png"}},
        InputCase{
            "PatternFromAStartNumberThatIsMissing",
            {"--start-number", "4", "s/f%03d.png"},
            "",
            2,
            "aviwriter: no picture given by 's/f%03d.png': no file numbered 4 (the next number "
            "there is 5: give --start-number 5)\n",
            {}},
        InputCase{"PatternPaddedFromAStartNumberAfterTheGap",
                  {"--start-number=5", "s/f%03d.png"},
                  "",
                  0,
                  "aviwriter: 's/f%03d.png': 1 picture, numbered 5 to 5\n",
                  {"s/f005.png"}},
        InputCase{"PatternWithAPercentSign",
                  {"p%%%d.png"},
                  "",
                  0,
                  "aviwriter: 'p%%%d.png': 2 pictures, numbered 1 to 2\n",
                  {"p%1.png", "p%2.png"}},
        InputCase{"PatternThatMatchesNothing",
                  {"s/g%03d.png"},
                  "",
                  2,
                  "aviwriter: no picture given by 's/g%03d.png': no file numbered 0 to 4\n",
                  {}},
        InputCase{"PercentThatIsNoPatternIsAName",
                  {"s/f%x.png"},
                  "",
                  1,
                  "aviwriter: cannot read picture 's/f%x.png': No such file or directory\n",
                  {}},
        InputCase{"ListSkipsBlankLinesAndCarriageReturns",
                  {"--list", "lines.txt"},
                  "",
                  0,
                  "",
                  {"s/f003.png", "s/f001.png", "s/f002.png"}},
        InputCase{"ListOnStandardInput",
                  {"--list", "-"},
                  "s/f002.png\ns/f003.png\n",
                  0,
                  "",
                  {"s/f002.png", "s/f003.png"}},
        InputCase{"ListSeparatedByNul",
                  {"-0", "--list=nul.lst"},
                  "",
                  0,
                  "",
                  {"s/f002.png", "s/f001.png"}},
        InputCase{"NulListOnStandardInput",
                  {"--null", "--list", "-"},
                  std::string("s/f001.png\0dir/f1.png\0", 22),
                  0,
                  "",
                  {"s/f001.png", "dir/f1.png"}},
        // Only files with a picture's suffix, none hidden, by number.
        InputCase{"FolderInNaturalOrder",
                  {"dir"},
                  "",
                  0,
                  "",
                  {"dir/F3.JPG.png", "dir/f1.png", "dir/f2.png", "dir/f10.png"}},
        InputCase{
            "EverythingMixedInTheOrderGiven",
            {"s/f005.png", "--list", "lines.txt", "dir/", "--list", "-", "s/f%03d.png"},
            "p%1.png\n",
            0,
            "aviwriter: 's/f%03d.png': 3 pictures, numbered 1 to 3; 1 more follows the missing "
            "number 4, from 5 on (--start-number 5 starts there)\n",
            {"s/f005.png", "s/f003.png", "s/f001.png", "s/f002.png", "dir/F3.JPG.png", "dir/f1.png",
             "dir/f2.png", "dir/f10.png", "p%1.png", "s/f001.png", "s/f002.png", "s/f003.png"}},
        InputCase{"NulSeparatedListWithoutNull",
                  {"--list", "nul.lst"},
                  "",
                  2,
                  "aviwriter: list 'nul.lst' holds NUL bytes: give --null for names that end "
                  "with one\n",
                  {}},
        InputCase{"NoPictureAtAll", {}, "", 2, kNoPicture, {}},
        InputCase{"EmptyList", {"--list", "empty.txt"}, "", 2, kNoPicture, {}},
        InputCase{"EmptyStandardInput", {"--list", "-"}, "", 2, kNoPicture, {}},
        InputCase{"EmptyFolder", {"empty"}, "", 2, kNoPicture, {}},
        InputCase{"MissingList",
                  {"s/f001.png", "--list", "nolist.txt"},
                  "",
                  1,
                  "aviwriter: cannot read list 'nolist.txt': No such file or directory\n",
                  {}},
        InputCase{"MissingPictureInAList",
                  {"--list", "missing.txt"},
                  "",
                  1,
                  "aviwriter: cannot read picture 'nothere.png': No such file or directory\n",
                  {}},
        InputCase{"FolderAsAList",
                  {"--list", "dir"},
                  "",
                  1,
                  "aviwriter: cannot read list 'dir': Is a directory\n",
                  {}},
        InputCase{"SetAndList",
                  {"--set", "bw", "--list", "lines.txt"},
                  "",
                  2,
                  "aviwriter: --set and PICTURE arguments exclude each other\n",
                  {}},
        InputCase{"StartNumberNegative",
                  {"--start-number", "-1", "s/f%03d.png"},
                  "",
                  2,
                  "aviwriter: start number '-1' is not a whole number from 0 to 999999999\n",
                  {}}),
    [](const testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// WebP (lossless) and TIFF pictures through a lossless compressor: frame
// for frame what Qt decodes from them.
TEST_F(CommandLineTest, WebpAndTiffPicturesAreReadFrameExact) {
    // A fatal assertion in the lambda only leaves the lambda; the test still goes on and then
    // fails at the frame check.
    const auto save = [&](const std::string& name, const QImage& image, int quality) {
        QImageWriter writer(QString::fromStdString(PathOf(name)));
        writer.setQuality(quality);
        ASSERT_TRUE(writer.write(image)) << name << ": " << writer.errorString().toStdString();
    };
    // Quality 100 is what keeps WebP lossless here; -1 leaves TIFF at the writer's default.
    save("a.webp", ColourPicture(40, 30, 1), 100);
    save("b.tif", ColourPicture(40, 30, 2), -1);
    // A grey picture, so the 8-bit TIFF path is read as well as the 24-bit one.
    save("c.tiff", GreyPicture(40, 30, 3), -1);
    save("d.webp", ColourPicture(40, 30, 4), 100);
    // All four are 40 x 30, so each frame is a whole picture with no surround, and the four
    // formats alternate in one file.
    const ToolRun run = Run({"-c", "ffv1", "-o", "out.avi", "a.webp", "b.tif", "c.tiff", "d.webp"});
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    QStringList paths;
    for (const char* name : {"a.webp", "b.tif", "c.tiff", "d.webp"}) {
        paths.append(QString::fromStdString(PathOf(name)));
    }
    ExpectFrames(PathOf("out.avi"), ExpectedFrames(paths));
}

}  // namespace
}  // namespace clitest
