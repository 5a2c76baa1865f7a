// The tool from the command line, run as a child process without a display:
// what it writes, read back with libavformat; what it refuses, with its exit
// status and message, and the earlier file left as it was.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <algorithm>
#include <cctype>
#include <ostream>

#include "CommandLineFixture.h"
#include "app/inputs/Presets.h"
#include "app/window/Main.h"
#include "avi/Compressors.h"
#include "platform/vcl/BitmapToQImage.h"
#include "tests/app/window/WindowFixture.h"

namespace clitest {
namespace {

using testsupport::AviProbe;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Written into out.avi before the refusal and failure runs; reading it back afterwards shows
// whether the tool touched the file.
const std::string kEarlierContent = "an earlier file of that name";

// Maps preset indexes to the files PresetFile gives, keeping their order, so they can be passed to
// ExpectedFrames.
QStringList PresetFiles(const std::vector<int>& indexes) {
    QStringList files;
    for (const int index : indexes) {
        files.append(PresetFile(index));
    }
    return files;
}

// Each byte goes through unsigned char, because std::tolower on a negative char value is
// undefined.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The code as a user types it, with the letter case of every other
// character turned over: "fFv1", "MjPg", "dIb".
QString OddCase(const avi::CompressorInfo& compressor) {
    // The handler's four characters as text, padded at the end with spaces for codes shorter than
    // four.
    std::string code = avi::FourCcText(compressor.handler);
    // Drops that padding: erasing starts just after the last character that is not a space. For an
    // all-space code find_last_not_of gives npos, npos + 1 wraps to 0, and everything is erased.
    code.erase(code.find_last_not_of(' ') + 1);
    // Flips the case of characters 0, 2, and so on: "FFV1" becomes "fFv1", and digits pass through
    // unchanged. A match therefore succeeds only if the tool ignores letter case in codes.
    for (std::size_t i = 0; i < code.size(); i += 2) {
        const auto c = static_cast<unsigned char>(code[i]);
        code[i] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    return QString::fromStdString(code);
}

// The shortest beginning of the compressor's name, in lower case, that no
// other name in the list begins with.
QString ShortestUniquePrefix(const avi::CompressorInfo& compressor) {
    // The prefix length grows from 1 until no other name begins with it. The count includes the
    // compressor itself, so 1 means the prefix is unique. Motion JPEG, MPEG-4 Part 2 and Microsoft
    // Video 1 all begin with "m", so none of them stops at length 1.
    const std::string name = Lower(compressor.displayName);
    for (std::size_t length = 1; length <= name.size(); ++length) {
        const std::string prefix = name.substr(0, length);
        const auto sharing =
            std::count_if(avi::AvailableCompressors().begin(), avi::AvailableCompressors().end(),
                          [&](const avi::CompressorInfo& other) {
                              return Lower(other.displayName).rfind(prefix, 0) == 0;
                          });
        if (sharing == 1) {
            return QString::fromStdString(prefix);
        }
    }
    // Reached only when even the whole lower-case name begins another name. The case then relies
    // on the tool accepting the full name.
    return QString::fromStdString(name);
}

// How the stored handler reads: uncompressed frames are BI_RGB bitmaps.
std::string StoredTag(const avi::CompressorInfo& compressor) {
    const std::string code = avi::FourCcText(compressor.handler);
    // Uncompressed AVI video stores a handler of four zero bytes (BI_RGB) rather than "DIB ", so
    // that is what the probe reads back for it.
    return code == "DIB " ? std::string(4, '\0') : code;
}

// ---- the preset sets ----

struct SetCase {
    // Used by PrintTo and as the generated test name.
    const char* name;
    QStringList arguments;
    // Indexes of the presets expected as the frames, in order.
    std::vector<int> presets;
};

void PrintTo(const SetCase& c, std::ostream* out) {
    *out << c.name;
}

// Each instance runs the tool once in the fixture's scratch folder.
class PresetSetTest : public CommandLineTest, public testing::WithParamInterface<SetCase> {};

TEST_P(PresetSetTest, WritesTheSetFrameExact) {
    const SetCase& c = GetParam();
    // The set's arguments come first, then FFV1 and the output, so the lossless frames can be
    // compared with the presets exactly.
    const ToolRun run = Run(c.arguments + QStringList{"-c", "ffv1", "-o", "out.avi"});
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing but errors on stderr";
    EXPECT_EQ(run.out, "");
    ExpectFrames(PathOf("out.avi"), ExpectedFrames(PresetFiles(c.presets)));
    const AviProbe probe(PathOf("out.avi"));
    EXPECT_EQ(probe.CodecTag(), "FFV1");
    // No --fps was given, so the stream rate must be the default 25/1.
    EXPECT_EQ(probe.RateNumerator(), 25);
    EXPECT_EQ(probe.RateDenominator(), 1);
    // Afterwards the scratch folder holds nothing but the output.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"out.avi"});
}

// "--set=bw" covers the spelling with '='. The colour set is indexes 0 to 2, black and white is 3
// to 5, and all takes the six together.
INSTANTIATE_TEST_SUITE_P(Sets, PresetSetTest,
                         testing::Values(SetCase{"Colour", {"--set", "color"}, {0, 1, 2}},
                                         SetCase{"BlackAndWhite", {"--set=bw"}, {3, 4, 5}},
                                         // 350 x 262 from the first picture: the grey ones are cut.
                                         SetCase{"All", {"--set", "all"}, {0, 1, 2, 3, 4, 5}}),
                         [](const testing::TestParamInfo<SetCase>& info) {
                             return info.param.name;
                         });

// ---- the user's own pictures ----

struct OwnPicturesCase {
    const char* name;
    // Names relative to the scratch folder, passed to the tool in this order.
    std::vector<std::string> files;  // in the order given
};

void PrintTo(const OwnPicturesCase& c, std::ostream* out) {
    *out << c.name;
}

class OwnPicturesTest : public CommandLineTest,
                        public testing::WithParamInterface<OwnPicturesCase> {
  protected:
    // The one warning a write of these pictures gives: the first picture
    // of another size than the first, cropped as the window does.
    std::string SizeWarning(const std::vector<std::string>& files) const {
        // The frame size is the first picture's. Pictures are checked in order, and only the first
        // one of another size is named, whatever follows. For big24.bmp then small8.bmp the
        // warning reads "'small8.bmp' is 30 x 20, the frames 48 x 36". When all sizes agree the
        // result is empty.
        const QSize frame = QImage(QString::fromStdString(PathOf(files.front()))).size();
        for (const std::string& file : files) {
            const QSize size = QImage(QString::fromStdString(PathOf(file))).size();
            if (size != frame) {
                return "aviwriter: warning: '" + file + "' is " + std::to_string(size.width()) +
                       " x " + std::to_string(size.height()) + ", the frames " +
                       std::to_string(frame.width()) + " x " + std::to_string(frame.height()) +
                       ": it and any other such picture are fitted by crop (see --fit)\n";
            }
        }
        return "";
    }

    // Two sizes, two depths, BMP and other formats.
    void SetUp() override {
        // Two main sizes, 48 x 36 and 30 x 20. The two mono pictures, at 40 x 30 and 50 x 30,
        // match neither size, so any case that holds them also expects the crop warning.
        SavePicture("big24.bmp", ColourPicture(48, 36, 1));
        SavePicture("big8.bmp", GreyPicture(48, 36, 2));
        SavePicture("small24.bmp", ColourPicture(30, 20, 3));
        SavePicture("small8.bmp", GreyPicture(30, 20, 4));
        SavePicture("big24.png", ColourPicture(48, 36, 5));
        SavePicture("smallgrey.png",
                    GreyPicture(30, 20, 6).convertToFormat(QImage::Format_Grayscale8));
        SavePicture("bigpalette.png", PalettePicture(48, 36, 7));
        SavePicture("smallpalette.bmp", PalettePicture(30, 20, 8));
        SavePicture("mono.png", PalettePicture(40, 30, 0).convertToFormat(QImage::Format_Mono));
        SavePicture("mono.bmp", PalettePicture(50, 30, 3).convertToFormat(QImage::Format_Mono));
        // Row 5 gets an alpha ramp, x * 5 from 0 to 235 across the 48 columns, so partly
        // transparent pixels reach the frames.
        QImage translucent = ColourPicture(48, 36, 11).convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < translucent.width(); ++x) {
            translucent.setPixel(x, 5, qRgba(x * 5, 100, 200, x * 5));
        }
        SavePicture("translucent.png", translucent);
        // Written byte for byte rather than through SavePicture, so the file is exactly the
        // run-length encoded BMP that RunLengthBmp builds.
        WriteWholeFile(PathOf("runs.bmp"), RunLengthBmp(30, 20, 1));
        SavePicture("big.jpg", ColourPicture(48, 36, 9));
        SavePicture("big.ppm", ColourPicture(48, 36, 10));
    }
};

TEST_P(OwnPicturesTest, WritesEveryPictureFrameExact) {
    const OwnPicturesCase& c = GetParam();
    // FFV1 is lossless, so every frame can be held to its picture exactly; the code is given in
    // capitals.
    QStringList arguments{"-o", "out.avi", "--compressor", "FFV1"};
    QStringList paths;
    for (const std::string& file : c.files) {
        arguments.append(QString::fromStdString(file));
        // The tool gets names relative to the scratch folder it runs in, while the expected frames
        // are loaded from full paths.
        paths.append(QString::fromStdString(PathOf(file)));
    }
    const ToolRun run = Run(arguments);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // stderr must be exactly the expected size warning, or empty when all sizes agree, so any
    // other message fails the case.
    EXPECT_EQ(run.err, SizeWarning(c.files));
    ExpectFrames(PathOf("out.avi"), ExpectedFrames(paths));
}

// OnePictureTwice and BmpWithRunsDecoded give the same file twice, so a picture may serve as more
// than one frame.
INSTANTIATE_TEST_SUITE_P(
    Pictures, OwnPicturesTest,
    testing::Values(
        OwnPicturesCase{"BmpColourFirstSmallerAndGreyAfter",
                        {"big24.bmp", "small8.bmp", "small24.bmp", "big8.bmp"}},
        OwnPicturesCase{"BmpGreyFirstLargerCut", {"small8.bmp", "big24.bmp", "big8.bmp"}},
        OwnPicturesCase{"OtherFormats",
                        {"big24.png", "smallgrey.png", "bigpalette.png", "mono.png", "big.jpg",
                         "big.ppm", "translucent.png"}},
        OwnPicturesCase{"BmpPalettes", {"bigpalette.png", "smallpalette.bmp", "mono.bmp"}},
        OwnPicturesCase{"BmpWithRunsDecoded", {"big24.bmp", "runs.bmp", "big8.bmp", "runs.bmp"}},
        OwnPicturesCase{"FormatsMixed", {"smallgrey.png", "big24.bmp", "smallpalette.bmp"}},
        OwnPicturesCase{"OnePictureTwice", {"big8.bmp", "big8.bmp"}}),
    [](const testing::TestParamInfo<OwnPicturesCase>& info) { return info.param.name; });

// ---- every compressor, by code and by name ----

struct CompressorCase {
    // One of the compressors this build offers.
    avi::CompressorInfo compressor;
    // True: the argument is the name's shortest unique prefix. False: it is the code in odd letter
    // case.
    bool byName;
};

// Two cases for each compressor in AvailableCompressors' order: first by code, then by name.
std::vector<CompressorCase> EveryCompressorTwice() {
    std::vector<CompressorCase> cases;
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        cases.push_back({compressor, false});
        cases.push_back({compressor, true});
    }
    return cases;
}

void PrintTo(const CompressorCase& c, std::ostream* out) {
    *out << c.compressor.displayName << (c.byName ? " by name" : " by code");
}

class CompressorTest : public CommandLineTest,
                       public testing::WithParamInterface<CompressorCase> {};

// 48 x 36 suits every compressor's size rule.
TEST_P(CompressorTest, IsChosenByItsCodeOrName) {
    const CompressorCase& c = GetParam();
    // Three pictures, BMP and PNG, colour and grey, all 48 x 36.
    SavePicture("a.bmp", ColourPicture(48, 36, 1));
    SavePicture("b.png", GreyPicture(48, 36, 2));
    SavePicture("c.bmp", ColourPicture(48, 36, 3));
    const QString name = c.byName ? ShortestUniquePrefix(c.compressor) : OddCase(c.compressor);
    const ToolRun run = Run({"-c", name, "-o", "out.avi", "a.bmp", "b.png", "c.bmp"});
    ASSERT_FALSE(run.crashed);
    // On failure, the argument that was tried is printed in front of the tool's message.
    ASSERT_EQ(run.exitCode, 0) << name.toStdString() << ": " << run.err;
    EXPECT_EQ(run.err, "") << "the codec's own chatter stays off stderr";
    // The stored handler, read back through libavformat, must be the chosen compressor's.
    EXPECT_EQ(AviProbe(PathOf("out.avi")).CodecTag(), StoredTag(c.compressor));
    // Lossy ones at the default quality: far above what a wrong picture gives.
    ExpectFrames(PathOf("out.avi"),
                 ExpectedFrames({QString::fromStdString(PathOf("a.bmp")),
                                 QString::fromStdString(PathOf("b.png")),
                                 QString::fromStdString(PathOf("c.bmp"))}),
                 c.compressor.lossless ? 0 : 20);
}

// Test names are the trimmed code followed by ByName or ByCode, for example "FFV1ByCode". Two
// compressors with the same code would produce clashing names.
INSTANTIATE_TEST_SUITE_P(Compressors, CompressorTest, testing::ValuesIn(EveryCompressorTwice()),
                         [](const testing::TestParamInfo<CompressorCase>& info) {
                             std::string name = avi::FourCcText(info.param.compressor.handler);
                             name.erase(name.find_last_not_of(' ') + 1);
                             return name + (info.param.byName ? "ByName" : "ByCode");
                         });

// ---- the dialog's settings and the frame rate reach the file ----

// The first compressor that takes every setting the dialog offers.
const avi::CompressorInfo* CompressorTakingEverything() {
    // Returns the first compressor, in list order, that uses quality, key frames and data rate. It
    // returns nullptr when none does, and the tests turn that into an assertion failure.
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        if (compressor.usesQuality && compressor.usesKeyFrames && compressor.usesDataRate) {
            return &compressor;
        }
    }
    return nullptr;
}

class SettingsTest : public CommandLineTest {
  protected:
    void SetUp() override {
        // Seven 64 x 48 pictures, p0.bmp to p6.bmp, each with its own seed.
        for (int i = 0; i < 7; ++i) {
            const std::string name = "p" + std::to_string(i) + ".bmp";
            SavePicture(name, ColourPicture(64, 48, i));
            pictures_.append(QString::fromStdString(name));
        }
    }
    // Names relative to the scratch folder, appended after each run's options.
    QStringList pictures_;
};

TEST_F(SettingsTest, KeyFrameIntervalSetsTheKeyFrames) {
    const avi::CompressorInfo* compressor = CompressorTakingEverything();
    ASSERT_NE(compressor, nullptr);
    // The code in odd letter case, as in the compressor cases.
    const QString code = OddCase(*compressor);
    const ToolRun run =
        Run(QStringList{"-c", code, "--key-frame-every", "3", "-o", "out.avi"} + pictures_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Packet positions are frame indexes, so the vector lists the indexes of the key frames.
    std::vector<std::int64_t> keys;
    for (const auto& packet : AviProbe(PathOf("out.avi")).Packets()) {
        if (packet.keyFrame) {
            keys.push_back(packet.position);
        }
    }
    // An interval of 3 over seven frames: key frames at 0, 3 and 6, and at no other frame.
    EXPECT_EQ(keys, (std::vector<std::int64_t>{0, 3, 6}));
}

// Adds up the video packets' sizes only, so headers and the index do not blur a comparison of
// coded sizes.
std::int64_t BytesOfFrames(const std::string& path) {
    std::int64_t bytes = 0;
    for (const auto& packet : AviProbe(path).Packets()) {
        bytes += packet.size;
    }
    return bytes;
}

TEST_F(SettingsTest, QualityAndDataRateSteerTheSize) {
    const avi::CompressorInfo* compressor = CompressorTakingEverything();
    ASSERT_NE(compressor, nullptr);
    const QString code = OddCase(*compressor);
    // Each setting writes its own file, so all the sizes stay available for comparison.
    const auto write = [&](const QStringList& settings, const char* file) {
        const ToolRun run = Run(QStringList{"-c", code, "-o", file} + settings + pictures_);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return BytesOfFrames(PathOf(file));
    };
    const std::int64_t poor = write({"-q", "0"}, "poor.avi");
    const std::int64_t best = write({"--quality=100"}, "best.avi");
    const std::int64_t byDefault = write({}, "default.avi");
    // Quality 0 must give fewer bytes than the default, and the default fewer than quality 100, so
    // the default lies strictly between them.
    EXPECT_LT(poor, byDefault);
    EXPECT_LT(byDefault, best);
    // 1 KB/s at 25 frames per second is some 41 bytes a frame: the rate
    // control squeezes the frames far below the poorest fixed quality.
    const std::int64_t starved = write({"--data-rate", "1"}, "starved.avi");
    EXPECT_LT(starved, poor);
}

// Each argument must be stored as a reduced fraction. "23.976" is 23976/1000, and dividing both by
// 8 gives 2997/125. "2.5" becomes 5/2 and "0.5" becomes 1/2. 2147483647, the largest 32-bit signed
// value, is taken as it stands.
TEST_F(SettingsTest, FrameRateIsTheStreamRate) {
    for (const auto& [argument, rate, scale] :
         {std::tuple{"30000/1001", 30000, 1001}, std::tuple{"12", 12, 1},
          std::tuple{"29.97", 2997, 100}, std::tuple{"2.5", 5, 2}, std::tuple{"0.5", 1, 2},
          std::tuple{"23.976", 2997, 125}, std::tuple{"2147483647", 2147483647, 1}}) {
        SCOPED_TRACE(argument);
        // No -c is given, so the default compressor writes the file.
        const ToolRun run = Run(QStringList{"--fps", argument, "-o", "out.avi"} + pictures_);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const AviProbe probe(PathOf("out.avi"));
        EXPECT_EQ(probe.RateNumerator(), rate);
        EXPECT_EQ(probe.RateDenominator(), scale);
        // The header's frame count stays 7 whatever the rate.
        EXPECT_EQ(probe.DeclaredFrameCount(), 7);
    }
}

// Configure's settings from the command line reach the encoder, and the
// file still holds the pictures.
TEST_F(SettingsTest, CodecOptionsReachTheEncoder) {
    // Returns the whole file, so the settings are compared byte for byte.
    const auto write = [&](const QStringList& settings, const char* file) {
        const ToolRun run = Run(QStringList{"-o", file} + settings + pictures_);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadWholeFile(PathOf(file));
    };
    const std::string h264 = write({"-c", "h264"}, "h264.avi");
    // ultrafast must change the bytes. Naming medium must give the same bytes as giving no option,
    // which holds only if two runs with equal settings write identical files.
    EXPECT_NE(write({"-c", "h264", "--codec-option", "preset=ultrafast"}, "fast.avi"), h264);
    EXPECT_EQ(write({"-c", "h264", "--codec-option", "preset=medium"}, "medium.avi"), h264)
        << "the default choice, named, changes nothing";
    const std::string ffv1 = write({"-c", "ffv1"}, "ffv1.avi");
    // Two --codec-option flags are both applied; version=3 with 24 slices must change the file.
    const std::string ffv1Version3 = write(
        {"-c", "ffv1", "--codec-option", "version=3", "--codec-option", "slices=24"}, "v3.avi");
    EXPECT_NE(ffv1Version3, ffv1);
    QStringList paths;
    for (const QString& picture : pictures_) {
        paths.append(QString::fromStdString(PathOf(picture.toStdString())));
    }
    // The version 3 file with slices still decodes to the seven pictures exactly.
    ExpectFrames(PathOf("v3.avi"), ExpectedFrames(paths));
}

// The name decides nothing: an AVI file is written under any name, with a
// warning where the name says otherwise; -y replaces, as by default.
TEST_F(SettingsTest, AnotherSuffixIsWrittenWithAWarning) {
    // Neither name ends in .avi. The probe confirms libavformat reads each one as AVI, whatever
    // the suffix.
    for (const char* name : {"clip.mp4", "clip"}) {
        const ToolRun run = Run(QStringList{"-y", "-o", name} + pictures_);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "aviwriter: warning: '" + std::string(name) +
                               "' does not end in .avi; it is written as an AVI file\n");
        EXPECT_EQ(AviProbe(PathOf(name)).FormatName(), "avi");
    }
    // "CLIP.AVI" gets no warning, so the suffix check ignores letter case.
    const ToolRun upper = Run(QStringList{"-o", "CLIP.AVI"} + pictures_);
    EXPECT_EQ(upper.err, "");
    // --quiet silences the warning as well.
    const ToolRun quiet = Run(QStringList{"--quiet", "-o", "clip.mp4"} + pictures_);
    EXPECT_EQ(quiet.err, "");
}

// ---- refusals and failures ----

struct ErrorCase {
    // Used by PrintTo and as the generated test name, so each must be unique in the suite.
    const char* name;
    QStringList arguments;  // the pictures p.bmp (48 x 36), odd.bmp (49 x 36) exist
    // Every case below ends with 2 or 1. It is 2 where the arguments are refused as written, and 1
    // where a picture, an existing file or a missing folder stops the write.
    int exitCode;
    // Compared whole, trailing newline included. An empty string demands complete silence.
    std::string message;  // the whole of stderr
};

// Lets gtest report a failing parameter by its name rather than by the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << c.name;
}

class ErrorTest : public CommandLineTest, public testing::WithParamInterface<ErrorCase> {
  protected:
    // The same starting folder for every case. odd.bmp is 49 wide for the even-size rule.
    // notapicture.png is text under a picture's suffix. out.avi holds the earlier content.
    void SetUp() override {
        SavePicture("p.bmp", ColourPicture(48, 36, 1));
        SavePicture("odd.bmp", ColourPicture(49, 36, 1));
        WriteWholeFile(PathOf("notapicture.png"), "plain text, not a picture");
        WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    }
};

TEST_P(ErrorTest, SaysWhyAndLeavesTheEarlierFile) {
    const ErrorCase& c = GetParam();
    // The listing taken here is compared after the run, so a stray temporary or partial file fails
    // the case.
    const std::vector<std::string> before = FolderNames();
    const ToolRun run = Run(c.arguments);
    // A crash makes the remaining checks meaningless, so the case stops here.
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.err, c.message);
    // Refusals print to stderr alone.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
    EXPECT_EQ(FolderNames(), before) << "nothing left behind";
}

// Named by each case's name. -c takes a code in any letter case ('XVID') or the beginning of a
// name. 'm' is refused because three names begin with it, and all three are listed.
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
    // Four frames, so the limit is crossed during the write and not when the file is opened.
    for (int i = 0; i < 4; ++i) {
        SavePicture("p" + std::to_string(i) + ".bmp", ColourPicture(160, 120, i));
    }
    WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    const std::vector<std::string> before = FolderNames();
    // The setup runs for the tool's process, so only its writes are limited. 100,000 bytes take
    // the first 57,600-byte frame but not a second, which would bring the frame data to 115,200
    // bytes.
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
    // rfind from position 0 can only match at the start: stderr must begin with the prefix and the
    // output's name.
    EXPECT_EQ(run.err.rfind("aviwriter: 'out.avi' not written: ", 0), 0u) << run.err;
    // "File too large" is the standard text for EFBIG, the reason given for a write past the
    // file-size limit.
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    // The reason sits inside the program's single line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << "one line";
    // The earlier file is intact, and the next check shows the partial output was removed.
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
    EXPECT_EQ(FolderNames(), before);
}

// A picture that fails only when it is decoded, after the file was begun:
// its structure is whole, a byte of its compressed data is not.
TEST_F(CommandLineTest, APictureThatFailsToDecodeLeavesTheEarlierFile) {
    SavePicture("p.bmp", ColourPicture(48, 36, 1));
    SavePicture("cut.png", ColourPicture(48, 36, 2));
    std::string png = ReadWholeFile(PathOf("cut.png"));
    // The offset of the chunk type. Its data starts 4 bytes later, so the byte changed below is 26
    // bytes into the data, past the two-byte zlib header.
    const std::size_t data = png.find("IDAT");
    // Without an IDAT chunk the offset would be npos and the indexing below would be meaningless.
    ASSERT_NE(data, std::string::npos);
    // Flips bits of that one byte only; the chunk's length and type stay as they were.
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
    // The write had begun when the picture failed, yet out.avi still holds the earlier text.
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
    // No partial or temporary file remains beside it.
    EXPECT_EQ(FolderNames(), before);
}

// A PNG whose every chunk is whole and checksummed but whose compressed
// pixels are damaged: only the decoder finds out. What the libraries say
// reaches stderr only in the program's own lines, and --quiet keeps those
// out too.
std::string DamagedPng(const std::string& png) {
    // The caller's bytes are copied, not changed.
    std::string damaged = png;
    // A chunk is a big-endian length, a type, the data and a CRC, 4 + 4 + length + 4 bytes. This
    // points at the first IDAT chunk's data, with the length 8 to 5 bytes before it.
    const std::size_t data = damaged.find("IDAT") + 4;
    // Big-endian: bytes 00 00 01 2C give a length of 300.
    const auto length =
        static_cast<std::uint32_t>(static_cast<unsigned char>(damaged[data - 8]) << 24 |
                                   static_cast<unsigned char>(damaged[data - 7]) << 16 |
                                   static_cast<unsigned char>(damaged[data - 6]) << 8 |
                                   static_cast<unsigned char>(damaged[data - 5]));
    // Every third byte of the data, starting at the third, so the zlib header's first two bytes
    // survive and inflation fails only inside the stream. For a length of 300 that is bytes 2, 5,
    // ..., 299.
    for (std::size_t i = data + 2; i < data + length; i += 3) {
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
    }
    // The chunk's CRC-32 over its type and data, so that only the data is wrong.
    std::uint32_t crc = 0xFFFFFFFFu;
    // The CRC runs over type and data, from data - 4 up to data + length, so the checksum agrees
    // with the damaged bytes and only the decoder can object.
    for (std::size_t i = data - 4; i < data + length; ++i) {
        crc ^= static_cast<unsigned char>(damaged[i]);
        for (int bit = 0; bit < 8; ++bit) {
            // Reflected CRC-32, one bit per step: 0u - (crc & 1u) is all ones for a set low bit
            // and zero otherwise, selecting whether the polynomial is XORed in.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    // Inverting at the end, after starting from 0xFFFFFFFF, gives the standard CRC-32 that PNG
    // uses.
    crc ^= 0xFFFFFFFFu;
    // Written big-endian after the data: i = 0 writes the top byte (bits 24 to 31), and i = 3
    // writes the lowest.
    for (int i = 0; i < 4; ++i) {
        damaged[data + length + static_cast<std::size_t>(i)] =
            static_cast<char>(crc >> (24 - 8 * i));
    }
    return damaged;
}

// An LZW-compressed TIFF whose strip is damaged after its first codes:
// libtiff finds out while it decodes, and would say so on stderr itself.
std::string DamagedTiff(const QImage& image) {
    // The TIFF is made in memory by Qt's writer, so it is one Qt itself would read when undamaged.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setCompression(1);  // LZW
    // Without TIFF support the write fails, and the empty string makes the test's ASSERT stop it.
    if (!writer.write(image)) {
        return {};
    }
    std::string damaged = bytes.toStdString();
    // From byte 24 to half the file's size, every fifth byte is flipped. Nothing in the second
    // half is touched.
    for (std::size_t i = 24; i < damaged.size() / 2; i += 5) {  // the strip follows the header
        damaged[i] = static_cast<char>(damaged[i] ^ 0xA5);
    }
    return damaged;
}

TEST_F(CommandLineTest, QuietKeepsWhatTheLibrariesPrintOut) {
    SavePicture("p.bmp", ColourPicture(48, 36, 1));
    SavePicture("damaged.png", ColourPicture(48, 36, 2));
    // Saved whole first and then overwritten with the damaged copy, so the chunk layout is that of
    // a real PNG.
    WriteWholeFile(PathOf("damaged.png"), DamagedPng(ReadWholeFile(PathOf("damaged.png"))));
    const std::string tiff = DamagedTiff(ColourPicture(48, 36, 3));
    ASSERT_FALSE(tiff.empty());
    WriteWholeFile(PathOf("damaged.tif"), tiff);
    WriteWholeFile(PathOf("out.avi"), kEarlierContent);
    // Each damaged picture is run loud and then quiet, both after p.bmp, so decoding fails after
    // the write has begun.
    for (const std::string name : {"damaged.png", "damaged.tif"}) {
        SCOPED_TRACE(name);
        const QString picture = QString::fromStdString(name);
        const ToolRun loud = Run({"-o", "out.avi", "p.bmp", picture});
        EXPECT_EQ(loud.exitCode, 1);
        EXPECT_EQ(
            loud.err.rfind("aviwriter: cannot read picture '" + name + "': it is damaged: ", 0), 0u)
            << loud.err;
        // A single newline: the library's reason is carried inside the program's line and not
        // printed on its own.
        EXPECT_EQ(std::count(loud.err.begin(), loud.err.end(), '\n'), 1) << loud.err;
        // The same failure under --quiet still exits with 1 but must leave stderr entirely empty.
        const ToolRun quiet = Run({"--quiet", "-o", "out.avi", "p.bmp", picture});
        EXPECT_EQ(quiet.exitCode, 1);
        EXPECT_EQ(quiet.err, "");
    }
    // Checked after all four runs: none changed out.avi.
    EXPECT_EQ(ReadWholeFile(PathOf("out.avi")), kEarlierContent);
}

// ---- progress ----

// stderr on the slave side of a pseudo-terminal, as in a person's terminal.
class TerminalStderr {
  public:
    // On failure the case is marked failed but carries on, with both descriptors left at -1.
    TerminalStderr() {
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
        }
    }
    // Closes both ends; a descriptor still at -1 makes close fail without effect.
    ~TerminalStderr() {
        close(master_);
        close(slave_);
    }
    // Copying is deleted, since two copies would close the same descriptors twice.
    TerminalStderr(const TerminalStderr&) = delete;
    TerminalStderr& operator=(const TerminalStderr&) = delete;

    ChildSetup Attach() const {
        // The slave descriptor is captured by value, so the setup does not depend on this object.
        // In the child, stderr becomes the slave end, and the tool sees a terminal.
        return [slave = slave_] { dup2(slave, STDERR_FILENO); };
    }
    // What the child wrote; it must have ended.
    std::string Written() const {
        std::string text;
        // Switched to non-blocking, so once nothing is left read returns -1 instead of waiting and
        // the loop ends. The child must have ended first, or anything it writes later is missed.
        const int flags = fcntl(master_, F_GETFL);
        fcntl(master_, F_SETFL, flags | O_NONBLOCK);
        char buffer[4096];
        // Reads in pieces of up to 4,096 bytes until read gives 0 or -1.
        for (ssize_t got = 0; (got = read(master_, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

  private:
    // Stays -1 unless openpty succeeds.
    int master_ = -1;
    int slave_ = -1;
};

// On the tool's clock, which moves a tenth of a second each time it is
// read, these frames take seconds: the line shows, and ends with the write.
TEST_F(CommandLineTest, ProgressShowsOnATerminalUnlessQuiet) {
    // One 352 x 264 picture used eight times, so the clocked build takes long enough to draw the
    // progress line.
    SavePicture("p.bmp", ColourPicture(352, 264, 1));
    const QStringList pictures(8, QStringLiteral("p.bmp"));
    // Runs the clocked build of the tool in the scratch folder, with no extra environment and the
    // given child setup.
    const auto runClocked = [&](const QStringList& arguments, const ChildSetup& setup) {
        return RunProgram(QStringLiteral(CLOCKED_EXECUTABLE), arguments, scratch_.Path().string(),
                          {}, setup);
    };
    {
        const TerminalStderr terminal;
        const ToolRun run = runClocked(QStringList{"-o", "out.avi"} + pictures, terminal.Attach());
        EXPECT_EQ(run.exitCode, 0);
        const std::string shown = terminal.Written();
        // The line is redrawn after each carriage return; its last drawing must show all eight
        // frames.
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
        // With --quiet nothing reaches the terminal at all, neither progress nor summary.
        EXPECT_EQ(terminal.Written(), "");
    }
}

// ---- help, version and the list, without a display ----

TEST_F(CommandLineTest, HelpNamesEveryOptionAndHowSizesMeet) {
    const ToolRun run = Run({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // Help goes to stdout and must begin with the usage line.
    EXPECT_EQ(run.out.rfind("Usage: aviwriter -o FILE [options] PICTURE...\n", 0), 0u) << run.out;
    // Each option, and a few phrases on sizes, order, formats and exit status, must appear
    // somewhere in the text.
    for (const char* option :
         {"--output", "--list", "--null", "--start-number", "--fit", "--set", "--compressor",
          "--quality", "--key-frame-every", "--data-rate", "--fps", "--quiet", "--list-compressors",
          "--version", "top-left", "natural order", ".webp", "TIFF", "Exit status"}) {
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    }
    // -h gives exactly the same text.
    EXPECT_EQ(Run({"-h"}).out, run.out);
}

// Without arguments the window opens; where there is no display for it the
// program says so in one line instead of aborting with Qt's diagnostics.
TEST_F(CommandLineTest, WindowWithoutADisplaySaysSoInOneLine) {
    const std::string line =
        "aviwriter: no display to show the window on (DISPLAY or WAYLAND_DISPLAY unset or "
        "unreachable); without a display, use the command line: aviwriter --help\n";
    // No arguments, so the tool tries to open its window; the case relies on the run's environment
    // offering no display.
    const ToolRun unset = Run({});
    EXPECT_FALSE(unset.crashed);
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_EQ(unset.err, line);
    // Here DISPLAY is set but cannot be reached, and the tool must give the same single line
    // instead of Qt's own diagnostics.
    const ToolRun unreachable = Run({}, {}, {"DISPLAY=:87"});
    EXPECT_FALSE(unreachable.crashed);
    EXPECT_EQ(unreachable.exitCode, 1);
    EXPECT_EQ(unreachable.err, line);
}

TEST_F(CommandLineTest, AnswersThatCannotBePrintedFail) {
    for (const char* option : {"--help", "--version", "--list-compressors"}) {
        SCOPED_TRACE(option);
        // In the child, stdout is replaced by /dev/full, where every write fails with ENOSPC, "No
        // space left on device".
        const ToolRun run = Run({option}, [] {
            const int full = open("/dev/full", O_WRONLY);
            dup2(full, STDOUT_FILENO);
        });
        // Exit 1 shows the tool checks that its answer actually reached stdout.
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "aviwriter: cannot write to standard output: No space left on device\n");
    }
}

TEST_F(CommandLineTest, VersionIsTheProjectVersion) {
    const ToolRun run = Run({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // PROJECT_VERSION is a string literal joined to the text around it at compile time.
    EXPECT_EQ(run.out, "aviwriter " PROJECT_VERSION "\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(CommandLineTest, ListHasOneLinePerCompressor) {
    const ToolRun run = Run({"--list-compressors"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The compressors' lines come first, up to a blank line.
    std::vector<std::string> lines;
    // Splits stdout at newlines and stops at the first empty line, which ends the compressor
    // lines.
    for (std::size_t start = 0; start < run.out.size();) {
        const std::size_t end = run.out.find('\n', start);
        if (end == start) {
            break;
        }
        lines.push_back(run.out.substr(start, end - start));
        start = end + 1;
    }
    const auto& compressors = avi::AvailableCompressors();
    // One line per compressor, in AvailableCompressors' order, which the loop below relies on.
    ASSERT_EQ(lines.size(), compressors.size()) << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const avi::CompressorInfo& c = compressors[i];
        std::string code = avi::FourCcText(c.handler);
        code.erase(code.find_last_not_of(' ') + 1);
        const std::string& line = lines[i];
        // Each line begins with the trimmed code followed by a space.
        EXPECT_EQ(line.rfind(code + " ", 0), 0u) << line;
        EXPECT_NE(line.find(c.displayName), std::string::npos) << line;
        EXPECT_NE(line.find(c.lossless ? " lossless" : " lossy"), std::string::npos) << line;
        // Each option name appears exactly when the compressor uses that setting, so a line
        // neither leaves one out nor offers one the compressor ignores.
        EXPECT_EQ(line.find("--quality") != std::string::npos, c.usesQuality) << line;
        EXPECT_EQ(line.find("--key-frame-every") != std::string::npos, c.usesKeyFrames) << line;
        EXPECT_EQ(line.find("--data-rate") != std::string::npos, c.usesDataRate) << line;
    }
}

// The embedded presets the command line writes are the window's Image1 to
// Image6, in that order.
TEST_F(WindowTest, CommandLinePresetsAreTheWindowsPictures) {
    // Presets 0 to 5 against the window's pictures.
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        // The preset's embedded resource, read whole and decoded into a TBitmap.
        QFile file(PresetResource(index));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        TBitmap loaded;
        loaded.LoadFromMemory(
            std::as_bytes(std::span(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
        // The form's components are numbered from 1, hence index + 1.
        auto* image = qobject_cast<TImage*>(form->FindComponent(QString("Image%1").arg(index + 1)));
        ASSERT_NE(image, nullptr);
        // dynamic_cast to a reference throws std::bad_cast if the shown graphic is not a TBitmap.
        auto& shown = dynamic_cast<TBitmap&>(*image->Picture().Graphic());
        // Pixels are compared as QImages and then the pixel format, so a preset with equal pixels
        // but another depth still fails.
        EXPECT_TRUE(ImageOfBitmap(loaded) == ImageOfBitmap(shown));
        EXPECT_EQ(loaded.PixelFormat(), shown.PixelFormat());
    }
}

}  // namespace
}  // namespace clitest
