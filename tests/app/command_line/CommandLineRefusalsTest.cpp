// What the command line refuses, and what it does when a write fails part
// of the way: the exit status, the one line on stderr with its reason, and
// the earlier file of the output's name left as it was.
#include <signal.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QImageWriter>
#include <algorithm>
#include <ostream>

#include "CommandLineFixture.h"

namespace clitest {
namespace {

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Content put into out.avi before a run. Afterwards the tests read the file back and compare it
// with this string, so a refused or failed run that wrote any byte to out.avi shows up as a
// mismatch.
const std::string kEarlierContent = "an earlier file of that name";

// One refusal: the arguments given to the tool, the exit status it must end with and the exact
// stderr it must print. In the cases below, 2 goes with arguments refused as written. 1 goes with
// a failure found while acting on them, such as an unreadable picture, a file kept by
// --no-overwrite or a folder that is not there.
struct ErrorCase {
    // Printed by PrintTo and used as the generated test name, so each must be unique in the suite
    // and made only of characters gtest accepts in a name.
    const char* name;
    QStringList arguments;  // the pictures p.bmp (48 x 36), odd.bmp (49 x 36) exist
    int exitCode;
    // Compared whole with EXPECT_EQ, so the trailing newline counts. An empty string means the run
    // must print nothing at all.
    std::string message;  // the whole of stderr
};

// gtest finds this through argument-dependent lookup, so a failing case is reported by its name
// instead of as a dump of the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorTest : public CommandLineTest, public testing::WithParamInterface<ErrorCase> {
  protected:
    // Each case starts from the same folder. p.bmp is 48 x 36 and odd.bmp is one column wider, for
    // the even-size rule. A text file carries a .png name, so the suffix alone cannot make it
    // readable. out.avi holds kEarlierContent.
    void SetUp() override {
        SavePicture("p.bmp", ColourPicture(48, 36, 1));
        SavePicture("odd.bmp", ColourPicture(49, 36, 1));
        WriteWholeFile(PathOf("notapicture.png"), "plain text, not a picture");
        WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    }
};

TEST_P(ErrorTest, SaysWhyAndLeavesTheEarlierFile) {
    const ErrorCase& c = GetParam();
    // The listing taken before the run is compared with the one after it. A temporary or partial
    // file the tool did not remove then fails the case even when out.avi is untouched.
    const std::vector<std::string> before = FolderNames();
    const ToolRun run = Run(c.arguments);
    // A crash stops the case here, since its exit status and stderr would say nothing about the
    // refusal.
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.message);
    // Refusals go to stderr only; any text on stdout fails the case.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
    EXPECT_EQ(FolderNames(), before) << "nothing left behind";
}

// Each instance is named by its case's name. The compressor cases show how -c matches: either a
// code in any letter case ('XVID' reaches MPEG-4 Part 2 just as 'xvid' does) or the start of a
// name. 'm' begins three names, so it is refused with all three listed.
INSTANTIATE_TEST_SUITE_P(
    Refusals, ErrorTest,
    testing::Values(
        ErrorCase{"UnknownOption",
                  {"-o", "out.avi", "--colour", "p.bmp"},
                  2,
                  "aviwriter: unknown option '--colour' (see --help)\n"},
        ErrorCase{"UnknownShortOption",
                  {"-o", "out.avi", "-x", "p.bmp"},
                  2,
                  "aviwriter: unknown option '-x' (see --help)\n"},
        ErrorCase{"MissingValue",
                  {"p.bmp", "-o"},
                  2,
                  "aviwriter: missing value after '-o' (see --help)\n"},
        // Pictures alone open the window; with an option of the command
        // line they are its, and need an output.
        ErrorCase{"NoOutput",
                  {"-c", "ffv1", "p.bmp"},
                  2,
                  "aviwriter: no output file: give one with -o FILE (see --help)\n"},
        ErrorCase{"OutputGivenTwice",
                  {"-o", "a.avi", "p.bmp", "-o", "out.avi"},
                  2,
                  "aviwriter: --output given more than once\n"},
        ErrorCase{"CompressorGivenTwice",
                  {"-c", "ffv1", "-o", "out.avi", "--compressor=mjpg", "p.bmp"},
                  2,
                  "aviwriter: --compressor given more than once\n"},
        ErrorCase{"NoOverwriteKeepsTheFile",
                  {"--no-overwrite", "-o", "out.avi", "p.bmp"},
                  1,
                  "aviwriter: 'out.avi' exists and --no-overwrite keeps it\n"},
        ErrorCase{"OverwriteAndNoOverwrite",
                  {"-y", "-n", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: --overwrite and --no-overwrite exclude each other\n"},
        ErrorCase{"UnknownCompressor",
                  {"-c", "xyz", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: unknown compressor 'xyz' (see --list-compressors)\n"},
        ErrorCase{"AmbiguousCompressor",
                  {"-c", "m", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: compressor 'm' is ambiguous: Motion JPEG, MPEG-4 Part 2, "
                  "Microsoft Video 1\n"},
        ErrorCase{"Quality101",
                  {"-c", "mjpg", "-q", "101", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: quality '101' is not a whole number from 0 to 100\n"},
        ErrorCase{"QualityNotANumber",
                  {"-c", "mjpg", "--quality=5x", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: quality '5x' is not a whole number from 0 to 100\n"},
        ErrorCase{"KeyFramesZero",
                  {"-c", "xvid", "--key-frame-every", "0", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: key-frame interval '0' is not a whole number from 1 to 9999\n"},
        ErrorCase{"DataRateNegative",
                  {"-c", "xvid", "--data-rate", "-5", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: data rate '-5' is not a whole number from 1 to 999999\n"},
        ErrorCase{"SettingTheCompressorIgnores",
                  {"-c", "ffv1", "-q", "50", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: FFV1 Lossless takes no --quality (see --list-compressors)\n"},
        ErrorCase{"KeyFrameIntervalTheEncoderWouldCap",
                  {"-c", "xvid", "--key-frame-every", "601", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: MPEG-4 Part 2 takes a key-frame interval of at most 600 frames\n"},
        ErrorCase{"FrameRateZero",
                  {"--fps", "0", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: frame rate '0' is not N, N.N or N/D frames per second\n"},
        ErrorCase{"FrameRateNegative",
                  {"--fps", "-5", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: frame rate '-5' is not N, N.N or N/D frames per second\n"},
        ErrorCase{"FrameRateExponent",
                  {"--fps", "1e9", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: frame rate '1e9' is not N, N.N or N/D frames per second\n"},
        ErrorCase{"FrameRateTooManyDigits",
                  {"--fps", "1.0000000001", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: frame rate '1.0000000001' is not N, N.N or N/D frames per second\n"},
        ErrorCase{"FrameRateFrameTooLong",
                  {"--fps", "0.0001", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: frame rate '0.0001' is out of range: at most 2147483647 frames per "
                  "second, a frame at most 4294 seconds long, and N and D at most 2147483647 "
                  "each\n"},
        ErrorCase{"FrameRateNoScale",
                  {"--fps", "25/", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: frame rate '25/' is not N, N.N or N/D frames per second\n"},
        ErrorCase{"CodecOptionUnknownKey",
                  {"-c", "h264", "--codec-option", "speed=slow", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: H.264 (x264): no setting \"speed\" (there are preset, tune, "
                  "profile, ratecontrol)\n"},
        ErrorCase{"CodecOptionUnknownValue",
                  {"-c", "ffv1", "--codec-option=coder=huffman", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: FFV1 Lossless: no coder \"huffman\" (there are rice, range, "
                  "rangetable)\n"},
        ErrorCase{"CodecOptionThatChangesNothing",
                  {"-c", "ffv1", "--codec-option", "version=1", "--codec-option", "slices=6", "-o",
                   "out.avi", "p.bmp"},
                  2,
                  "aviwriter: FFV1 Lossless takes no slices here: it needs version=3\n"},
        ErrorCase{"CodecOptionWithoutValue",
                  {"-c", "ffv1", "--codec-option", "version", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: codec option 'version' is not KEY=VALUE\n"},
        ErrorCase{"CodecOptionOfACompressorWithoutAny",
                  {"--codec-option", "version=3", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: Full Frames (Uncompressed): the compressor has no settings of its "
                  "own\n"},
        ErrorCase{"UnknownSet",
                  {"--set", "grey", "-o", "out.avi"},
                  2,
                  "aviwriter: unknown set 'grey' (color, bw or all)\n"},
        ErrorCase{"SetAndPictures",
                  {"--set", "bw", "-o", "out.avi", "p.bmp"},
                  2,
                  "aviwriter: --set and PICTURE arguments exclude each other\n"},
        ErrorCase{"FrameSizeTheCompressorCannotTake",
                  {"-c", "XVID", "-o", "out.avi", "odd.bmp", "p.bmp"},
                  2,
                  "aviwriter: MPEG-4 Part 2 cannot take frames of 49 x 36: needs an even width "
                  "and height\n"},
        ErrorCase{"MissingPicture",
                  {"-o", "out.avi", "p.bmp", "missing.png", "p.bmp"},
                  1,
                  "aviwriter: cannot read picture 'missing.png': No such file or directory\n"},
        // Every picture is checked before the file is begun: the missing
        // picture is found before the missing folder.
        ErrorCase{"MissingPictureBeforeTheOutput",
                  {"-o", "nofolder/out.avi", "p.bmp", "missing.png"},
                  1,
                  "aviwriter: cannot read picture 'missing.png': No such file or directory\n"},
        ErrorCase{"NotAPicture",
                  {"-o", "out.avi", "p.bmp", "notapicture.png"},
                  1,
                  "aviwriter: cannot read picture 'notapicture.png': not a picture in a format "
                  "this program reads\n"},
        ErrorCase{
            "MissingPictureQuiet", {"--quiet", "-o", "out.avi", "p.bmp", "missing.png"}, 1, ""},
        ErrorCase{"OutputFolderMissing",
                  {"-o", "nofolder/out.avi", "p.bmp"},
                  1,
                  "aviwriter: 'nofolder/out.avi' not written: Cannot create nofolder/out.avi: "
                  "cannot open its folder: No such file or directory\n"}),
    [](const testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

// A file system that runs out of room part-way: the library's reason, and
// the earlier file intact.
TEST_F(CommandLineTest, AFileThatCannotBeWrittenEndsWithTheReason) {
    // Four frames, so the size limit is reached in the middle of the write and not when the file
    // is opened.
    for (int i = 0; i < 4; ++i) {
        SavePicture("p" + std::to_string(i) + ".bmp", ColourPicture(160, 120, i));
    }
    WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    const std::vector<std::string> before = FolderNames();
    // The lambda is the child's setup, so the file-size limit applies to the tool's run and not to
    // the test process. With 100,000 bytes allowed, the first 57,600-byte frame fits. The second
    // would bring the frame data alone to 115,200 bytes.
    const ToolRun run = Run({"-o", "out.avi", "p0.bmp", "p1.bmp", "p2.bmp", "p3.bmp"}, [] {
        // Each frame is 57,600 bytes: the second one already does not fit.
        const rlimit limit{100000, 100000};
        // The tool is started with SIGXFSZ at its default action, which
        // would end it without a word.
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_DFL);
    });
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 1);
    // rfind from position 0 can only find the text at the very start, so this checks that stderr
    // begins with the program's prefix and the output's name.
    EXPECT_EQ(run.err.rfind("aviwriter: 'out.avi' not written: ", 0), 0u) << run.err;
    // "File too large" is the standard text for EFBIG, the reason the system gives for a write
    // past the file-size limit.
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    // Exactly one newline: the system's reason is folded into the program's own line, with nothing
    // printed before or after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line";
    // The earlier file survives a write that failed part-way. The unchanged listing on the next
    // line shows the partial output was not left beside it.
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
    EXPECT_EQ(FolderNames(), before);
}

// A picture that fails only when it is decoded, after the file was begun:
// its structure is whole, a byte of its compressed data is not.
TEST_F(CommandLineTest, APictureThatFailsToDecodeLeavesTheEarlierFile) {
    SavePicture("p.bmp", ColourPicture(48, 36, 1));
    SavePicture("cut.png", ColourPicture(48, 36, 2));
    std::string png = ReadWholeFile(PathOf("cut.png"));
    // This is the offset of the chunk type, and its data starts four bytes later. The byte changed
    // below therefore lies 26 bytes into the IDAT data, inside the compressed stream and past its
    // two-byte zlib header.
    const std::size_t data = png.find("IDAT");
    // Guards the indexing below: without an IDAT chunk the offset would be npos.
    ASSERT_NE(data, std::string::npos);
    // Flips some bits of that one byte. The length, the type and every other byte stay as they
    // were.
    png[data + 30] = static_cast<char>(png[data + 30] ^ 0x55);
    WriteWholeFile(PathOf("cut.png"), png);
    WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    const std::vector<std::string> before = FolderNames();
    const ToolRun run = Run({"-o", "out.avi", "p.bmp", "cut.png"});
    EXPECT_EQ(run.exitCode, 1);
    // libpng's reason, in the program's one line: nothing of libpng's own
    // reaches stderr.
    EXPECT_EQ(run.err,
              "aviwriter: cannot read picture 'cut.png': it is damaged: IDAT: invalid code -- "
              "missing end-of-block\n");
    // out.avi still holds the earlier text although the tool had already begun writing when the
    // picture failed.
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
    // No partial or temporary file is left in the folder either.
    EXPECT_EQ(FolderNames(), before);
}

// A PNG whose every chunk is whole and checksummed but whose compressed
// pixels are damaged: only the decoder finds out. What the libraries say
// reaches stderr only in the program's own lines, and --quiet keeps those
// out too.
std::string DamagedPng(const std::string& png) {
    // Works on a copy; the caller's bytes stay as they were.
    std::string damaged = png;
    // A PNG chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC. The
    // data therefore starts 4 bytes after the type found here, and the length sits 8 to 5 bytes
    // before that point. Only the first IDAT chunk is touched.
    const std::size_t data = damaged.find("IDAT") + 4;
    // The length is read big-endian: bytes 00 00 01 2C give 0x12C, that is 300 bytes of data.
    const auto length =
        static_cast<std::uint32_t>(static_cast<unsigned char>(damaged[data - 8]) << 24 |
                                   static_cast<unsigned char>(damaged[data - 7]) << 16 |
                                   static_cast<unsigned char>(damaged[data - 6]) << 8 |
                                   static_cast<unsigned char>(damaged[data - 5]));
    // Flips every third byte from the third one on. The first two bytes, the zlib stream's header,
    // are left alone, so inflating starts normally and fails inside the compressed data. For 300
    // bytes this touches bytes 2, 5, ..., 299 of the data.
    for (std::size_t i = data + 2; i < data + length; i += 3) {
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    }
    // The chunk's CRC-32 over its type and data, so that only the data is wrong.
    std::uint32_t crc = 0xFFFFFFFFu;
    // The CRC covers the type and the data, from data - 4 up to data + length, as PNG specifies,
    // so the stored checksum matches the damaged bytes.
    for (std::size_t i = data - 4; i < data + length; ++i) {
        crc ^= static_cast<unsigned char>(damaged[i]);
        for (int bit = 0; bit < 8; ++bit) {
            // Works one bit at a time with the reflected CRC-32 polynomial. 0u - (crc & 1u) is all
            // ones when the low bit is set and zero otherwise, so the polynomial is XORed in only
            // for a set bit, without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    // The final inversion, with the start value of 0xFFFFFFFF, gives the standard CRC-32 that PNG
    // uses.
    crc ^= 0xFFFFFFFFu;
    // Stored big-endian in the four bytes after the data: i = 0 writes bits 24 to 31, and i = 3
    // writes bits 0 to 7.
    for (int i = 0; i < 4; ++i) {
        damaged[data + length + static_cast<std::size_t>(i)] =
            static_cast<char>(crc >> (24 - 8 * i));
    }
    return damaged;
}

// An LZW-compressed TIFF whose strip is damaged after its first codes:
// libtiff finds out while it decodes, and would say so on stderr itself.
std::string DamagedTiff(const QImage& image) {
    // Encodes into memory through Qt's TIFF writer, so the bytes form a TIFF the tool would read
    // if it were undamaged.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1);  // LZW
    // Where Qt has no TIFF support the write fails, and the empty result makes the caller's ASSERT
    // stop the test.
    if (!writer.write(image)) {
        return {};
    }
    std::string damaged = bytes.toStdString();
    // Flips every fifth byte from byte 24 up to half the file's size. The second half of the bytes
    // is never touched.
    for (std::size_t i = 24; i < damaged.size() / 2; i += 5) {  // the strip follows the header
        damaged[i] = static_cast<char>(damaged[i] ^ 0xA5);
    }
    return damaged;
}

TEST_F(CommandLineTest, QuietKeepsWhatTheLibrariesPrintOut) {
    SavePicture("p.bmp", ColourPicture(48, 36, 1));
    SavePicture("damaged.png", ColourPicture(48, 36, 2));
    // The PNG is first saved whole and then replaced by its damaged copy, so its signature and
    // chunk layout are those of a real picture.
    WriteWholeFile(PathOf("damaged.png"), DamagedPng(ReadWholeFile(PathOf("damaged.png"))));
    const std::string tiff = DamagedTiff(ColourPicture(48, 36, 3));
    ASSERT_FALSE(tiff.empty());
    WriteWholeFile(PathOf("damaged.tif"), tiff);
    WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    // Each damaged picture is run twice, loud and quiet, both times after an undamaged p.bmp, so
    // the write has already begun when decoding fails.
    for (const std::string name : {"damaged.png", "damaged.tif"}) {
        SCOPED_TRACE(name);
        const QString picture = QString::fromStdString(name);
        const ToolRun loud = Run({"-o", "out.avi", "p.bmp", picture});
        EXPECT_EQ(loud.exitCode, 1);
        EXPECT_EQ(
            loud.err.rfind("aviwriter: cannot read picture '" + name + "': it is damaged: ", 0), 0u)
            << loud.err;
        // One newline in all: the decoder's reason appears only inside the program's own line,
        // with nothing printed by the library itself.
        EXPECT_EQ(std::count(loud.err.begin(), loud.err.end(), '\n'), 1) << loud.err;
        // With --quiet the same failure still ends with status 1, but stderr stays empty, the
        // library's text included.
        const ToolRun quiet = Run({"--quiet", "-o", "out.avi", "p.bmp", picture});
        EXPECT_EQ(quiet.exitCode, 1);
        EXPECT_EQ(quiet.err, "");
    }
    // Checked once, after all four runs: none of them changed out.avi.
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
}

// ---- progress ----

}  // namespace
}  // namespace clitest
