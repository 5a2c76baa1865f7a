// The tool from the command line, run as a child process without a display:
// what it writes from the presets and from the user's pictures, with each
// compressor chosen by its code or name and with the compressor's settings,
// read back with libavformat.
#include <algorithm>
#include <cctype>
#include <ostream>

#include "CommandLineFixture.h"
#include "avi/Compressors.h"

namespace clitest {
namespace {

using testsupport::AviProbe;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

// Builds the preset file list in the order the indexes are given, so the expected frames follow
// that order; an empty vector gives an empty list.
QStringList PresetFiles(const std::vector<int>& indexes) {
    QStringList files;
    for (const int index : indexes) {
        files.append(PresetFile(index));
    }
    return files;
}

// Takes the text by value and lowers a copy; each char goes through unsigned char because
// std::tolower is undefined for negative values other than EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The code as a user types it, with the letter case of every other
// character turned over: "fFv1", "MjPg", "dIb".
QString OddCase(const avi::CompressorInfo& compressor) {
    std::string code = avi::FourCcText(compressor.handler);
    // Strips trailing spaces from the four-character code, so "DIB " becomes "DIB" before the
    // flips; a code of only spaces makes find_last_not_of return npos, and npos + 1 wraps to 0,
    // which empties it.
    code.erase(code.find_last_not_of(' ') + 1);
    // Flips only the even indexes 0, 2, ...: "FFV1" turns index 0 to 'f' and index 2 to 'v',
    // giving "fFv1"; digits pass through unchanged.
    for (std::size_t i = 0; i < code.size(); i += 2) {
        const auto c = static_cast<unsigned char>(code[i]);
        code[i] = static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    return QString::fromStdString(code);
}

// The shortest beginning of the compressor's name, in lower case, that no
// other name in the list begins with.
QString ShortestUniquePrefix(const avi::CompressorInfo& compressor) {
    const std::string name = Lower(compressor.displayName);
    // Tries ever longer prefixes; the count includes the compressor itself, so a count of 1 means
    // no other name shares the prefix. For two names "alpha" and "alps", "a", "al" and "alp" each
    // count 2, and "alph" counts 1 and is returned.
    for (std::size_t length = 1; length <= name.size(); ++length) {
        const std::string prefix = name.substr(0, length);
        const auto sharing =
            std::count_if(avi::AvailableCompressors().begin(), avi::AvailableCompressors().end(),
                          [&](const avi::CompressorInfo& other) {
                              // rfind with a start of 0 only matches at position 0, so this is a
                              // starts-with test.
                              return Lower(other.displayName).rfind(prefix, 0) == 0;
                          });
        if (sharing == 1) {
            return QString::fromStdString(prefix);
        }
    }
    // Reached only when no prefix is unique, e.g. when the whole name is a prefix of, or equal to,
    // another name; the full lowered name is then returned.
    return QString::fromStdString(name);
}

// How the stored handler reads: uncompressed frames are BI_RGB bitmaps.
std::string StoredTag(const avi::CompressorInfo& compressor) {
    const std::string code = avi::FourCcText(compressor.handler);
    // The probe reports the uncompressed handler as four NUL bytes, so "DIB " is compared as such;
    // every other code is compared as the text FourCcText gives, trailing spaces included.
    return code == "DIB " ? std::string(4, '\0') : code;
}

// ---- the preset sets ----

struct SetCase {
    // Used as the generated test name and as the printed parameter, so it must stay a valid
    // test-name identifier.
    const char* name;
    QStringList arguments;
    // Preset indexes whose pictures the frames must match, in this order.
    std::vector<int> presets;
};

// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const SetCase& c, std::ostream* out) {
    *out << c.name;
}

class PresetSetTest : public CommandLineTest, public testing::WithParamInterface<SetCase> {};

TEST_P(PresetSetTest, WritesTheSetFrameExact) {
    const SetCase& c = GetParam();
    // FFV1 is chosen so the comparison can be frame exact; no rate is given, so the default rate
    // is what the probe must show.
    const ToolRun run = Run(c.arguments + QStringList{"-c", "ffv1", "-o", "out.avi"});
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing but errors on stderr";
    EXPECT_EQ(run.out, "");
    ExpectFrames(PathOf("out.avi"), ExpectedFrames(PresetFiles(c.presets)));
    const AviProbe probe(PathOf("out.avi"));
    EXPECT_EQ(probe.CodecTag(), "FFV1");
    EXPECT_EQ(probe.RateNumerator(), 25);
    EXPECT_EQ(probe.RateDenominator(), 1);
    // The folder must hold only the output: no temporary or partial files left behind.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"out.avi"});
}

INSTANTIATE_TEST_SUITE_P(Sets, PresetSetTest,
                         testing::Values(SetCase{"Colour", {"--set", "color"}, {0, 1, 2}},
                                         SetCase{"BlackAndWhite", {"--set=bw"}, {3, 4, 5}},
                                         // 350 x 262 from the first picture: the grey ones are cut.
                                         SetCase{"All", {"--set", "all"}, {0, 1, 2, 3, 4, 5}}),
                         [](const testing::TestParamInfo<SetCase>& info) {
                             // The name becomes the suffix of the test name, e.g.
                             // Sets/PresetSetTest.WritesTheSetFrameExact/Colour.
                             return info.param.name;
                         });

// ---- the user's own pictures ----

struct OwnPicturesCase {
    const char* name;
    // Names relative to the test folder; the same name may appear twice.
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
        // The frame size comes from the first picture alone; later pictures are compared with it.
        const QSize frame = QImage(QString::fromStdString(PathOf(files.front()))).size();
        for (const std::string& file : files) {
            const QSize size = QImage(QString::fromStdString(PathOf(file))).size();
            // Returns at the first mismatch, so only one warning is expected however many pictures
            // differ. In BmpColourFirstSmallerAndGreyAfter the frames are 48 x 36, and small8.bmp
            // (30 x 20) is the one named.
            if (size != frame) {
                return "aviwriter: warning: '" + file + "' is " + std::to_string(size.width()) +
                       " x " + std::to_string(size.height()) + ", the frames " +
                       std::to_string(frame.width()) + " x " + std::to_string(frame.height()) +
                       ": it and any other such picture are fitted by crop (see --fit)\n";
            }
        }
        // All pictures of the first one's size: stderr must be empty.
        return "";
    }

    // Two sizes, two depths, BMP and other formats.
    void SetUp() override {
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
        // Row 5 gets an alpha ramp of x * 5, from 0 at x = 0 to 235 at x = 47, so partly
        // transparent pixels reach the tool.
        QImage translucent = ColourPicture(48, 36, 11).convertToFormat(QImage::Format_ARGB32);
        for (int x = 0; x < translucent.width(); ++x) {
            translucent.setPixel(x, 5, qRgba(x * 5, 100, 200, x * 5));
        }
        SavePicture("translucent.png", translucent);
        // Written as raw bytes from RunLengthBmp rather than through SavePicture.
        WriteWholeFile(PathOf("runs.bmp"), RunLengthBmp(30, 20, 1));
        SavePicture("big.jpg", ColourPicture(48, 36, 9));
        SavePicture("big.ppm", ColourPicture(48, 36, 10));
    }
};

TEST_P(OwnPicturesTest, WritesEveryPictureFrameExact) {
    const OwnPicturesCase& c = GetParam();
    // The long option with an upper-case code, beside the short "-c ffv1" used elsewhere.
    QStringList arguments{"-o", "out.avi", "--compressor", "FFV1"};
    QStringList paths;
    for (const std::string& file : c.files) {
        arguments.append(QString::fromStdString(file));
        // The tool gets the names as typed, while the expected frames are read from the full
        // paths.
        paths.append(QString::fromStdString(PathOf(file)));
    }
    const ToolRun run = Run(arguments);
    ASSERT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // stderr must equal exactly the one size warning, or nothing.
    EXPECT_EQ(run.err, SizeWarning(c.files));
    ExpectFrames(PathOf("out.avi"), ExpectedFrames(paths));
}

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
    avi::CompressorInfo compressor;
    bool byName;
};

// Two cases per available compressor, by code and then by name, so the suite has twice as many
// cases as there are compressors.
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
    SavePicture("a.bmp", ColourPicture(48, 36, 1));
    SavePicture("b.png", GreyPicture(48, 36, 2));
    SavePicture("c.bmp", ColourPicture(48, 36, 3));
    // By name uses the shortest lower-case prefix that picks this compressor alone; by code uses
    // the code with its letter case alternated, so matching of both must ignore case.
    const QString name = c.byName ? ShortestUniquePrefix(c.compressor) : OddCase(c.compressor);
    const ToolRun run = Run({"-c", name, "-o", "out.avi", "a.bmp", "b.png", "c.bmp"});
    ASSERT_FALSE(run.crashed);
    // ASSERT rather than EXPECT, so the file is not probed after a failed run.
    ASSERT_EQ(run.exitCode, 0) << name.toStdString() << ": " << run.err;
    EXPECT_EQ(run.err, "") << "the codec's own chatter stays off stderr";
    EXPECT_EQ(AviProbe(PathOf("out.avi")).CodecTag(), StoredTag(c.compressor));
    // Lossy ones at the default quality: far above what a wrong picture gives.
    ExpectFrames(PathOf("out.avi"),
                 ExpectedFrames({QString::fromStdString(PathOf("a.bmp")),
                                 QString::fromStdString(PathOf("b.png")),
                                 QString::fromStdString(PathOf("c.bmp"))}),
                 c.compressor.lossless ? 0 : 20);
}

INSTANTIATE_TEST_SUITE_P(Compressors, CompressorTest, testing::ValuesIn(EveryCompressorTwice()),
                         [](const testing::TestParamInfo<CompressorCase>& info) {
                             std::string name = avi::FourCcText(info.param.compressor.handler);
                             // The trimmed code names the test, e.g. "DIB " gives DIBByCode and
                             // DIBByName.
                             name.erase(name.find_last_not_of(' ') + 1);
                             return name + (info.param.byName ? "ByName" : "ByCode");
                         });

// ---- the dialog's settings and the frame rate reach the file ----

// The first compressor that takes every setting the dialog offers.
const avi::CompressorInfo* CompressorTakingEverything() {
    // Picks the first in list order with quality, key-frame and data-rate support; nullptr when
    // none has all three, which the tests assert against.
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
        // Seven 64 x 48 pictures, p0.bmp to p6.bmp; pictures_ keeps their relative names for the
        // argument lists.
        for (int i = 0; i < 7; ++i) {
            const std::string name = "p" + std::to_string(i) + ".bmp";
            SavePicture(name, ColourPicture(64, 48, i));
            pictures_.append(QString::fromStdString(name));
        }
    }
    QStringList pictures_;
};

TEST_F(SettingsTest, KeyFrameIntervalSetsTheKeyFrames) {
    const avi::CompressorInfo* compressor = CompressorTakingEverything();
    ASSERT_NE(compressor, nullptr);
    const QString code = OddCase(*compressor);
    const ToolRun run =
        Run(QStringList{"-c", code, "--key-frame-every", "3", "-o", "out.avi"} + pictures_);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::int64_t> keys;
    for (const auto& packet : AviProbe(PathOf("out.avi")).Packets()) {
        if (packet.keyFrame) {
            keys.push_back(packet.position);
        }
    }
    // With 7 frames at positions 0 to 6 and a key frame every 3, the key frames fall at 0, 3 and
    // 6.
    EXPECT_EQ(keys, (std::vector<std::int64_t>{0, 3, 6}));
}

// Sums only the packets' sizes, so headers and the index do not blur the size differences between
// settings.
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
    const auto write = [&](const QStringList& settings, const char* file) {
        const ToolRun run = Run(QStringList{"-c", code, "-o", file} + settings + pictures_);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return BytesOfFrames(PathOf(file));
    };
    // Covers the short form "-q 0" and the joined form "--quality=100"; with no setting the
    // default quality must fall strictly between them.
    const std::int64_t poor = write({"-q", "0"}, "poor.avi");
    const std::int64_t best = write({"--quality=100"}, "best.avi");
    const std::int64_t byDefault = write({}, "default.avi");
    EXPECT_LT(poor, byDefault);
    EXPECT_LT(byDefault, best);
    // 1 KB/s at 25 frames per second is some 41 bytes a frame: the rate
    // control squeezes the frames far below the poorest fixed quality.
    const std::int64_t starved = write({"--data-rate", "1"}, "starved.avi");
    // The data-rate limit must give fewer bytes than even quality 0.
    EXPECT_LT(starved, poor);
}

TEST_F(SettingsTest, FrameRateIsTheStreamRate) {
    // Each fraction must arrive reduced: "2.5" is 5/2, and "23.976" is 23976/1000, reduced by 8 to
    // 2997/125; 2147483647, the largest 32-bit signed value, must pass unchanged over 1.
    for (const auto& [argument, rate, scale] :
         {std::tuple{"30000/1001", 30000, 1001}, std::tuple{"12", 12, 1},
          std::tuple{"29.97", 2997, 100}, std::tuple{"2.5", 5, 2}, std::tuple{"0.5", 1, 2},
          std::tuple{"23.976", 2997, 125}, std::tuple{"2147483647", 2147483647, 1}}) {
        SCOPED_TRACE(argument);
        // No -y is given, yet out.avi from the previous iteration is replaced each time.
        const ToolRun run = Run(QStringList{"--fps", argument, "-o", "out.avi"} + pictures_);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const AviProbe probe(PathOf("out.avi"));
        EXPECT_EQ(probe.RateNumerator(), rate);
        EXPECT_EQ(probe.RateDenominator(), scale);
        // The rate must not change the frame count: all seven pictures are declared.
        EXPECT_EQ(probe.DeclaredFrameCount(), 7);
    }
}

// Configure's settings from the command line reach the encoder, and the
// file still holds the pictures.
TEST_F(SettingsTest, CodecOptionsReachTheEncoder) {
    const auto write = [&](const QStringList& settings, const char* file) {
        // Returns the whole file's bytes, so equal results mean byte-identical output, which
        // assumes the encoder is deterministic.
        const ToolRun run = Run(QStringList{"-o", file} + settings + pictures_);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return ReadWholeFile(PathOf(file));
    };
    const std::string h264 = write({"-c", "h264"}, "h264.avi");
    EXPECT_NE(write({"-c", "h264", "--codec-option", "preset=ultrafast"}, "fast.avi"), h264);
    // Naming the default preset must give the same bytes as naming nothing.
    EXPECT_EQ(write({"-c", "h264", "--codec-option", "preset=medium"}, "medium.avi"), h264)
        << "the default choice, named, changes nothing";
    const std::string ffv1 = write({"-c", "ffv1"}, "ffv1.avi");
    const std::string ffv1Version3 = write(
        {"-c", "ffv1", "--codec-option", "version=3", "--codec-option", "slices=24"}, "v3.avi");
    EXPECT_NE(ffv1Version3, ffv1);
    QStringList paths;
    for (const QString& picture : pictures_) {
        paths.append(QString::fromStdString(PathOf(picture.toStdString())));
    }
    // The changed FFV1 options must still decode to the pictures exactly.
    ExpectFrames(PathOf("v3.avi"), ExpectedFrames(paths));
}

// The name decides nothing: an AVI file is written under any name, with a
// warning where the name says otherwise; -y replaces, as by default.
TEST_F(SettingsTest, AnotherSuffixIsWrittenWithAWarning) {
    // Both a foreign suffix and no suffix get the warning, and the content is still an AVI file.
    for (const char* name : {"clip.mp4", "clip"}) {
        const ToolRun run = Run(QStringList{"-y", "-o", name} + pictures_);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "aviwriter: warning: '" + std::string(name) +
                               "' does not end in .avi; it is written as an AVI file\n");
        EXPECT_EQ(AviProbe(PathOf(name)).FormatName(), "avi");
    }
    // The suffix check ignores case, so "CLIP.AVI" gives no warning.
    const ToolRun upper = Run(QStringList{"-o", "CLIP.AVI"} + pictures_);
    EXPECT_EQ(upper.err, "");
    // --quiet drops the suffix warning.
    const ToolRun quiet = Run(QStringList{"--quiet", "-o", "clip.mp4"} + pictures_);
    EXPECT_EQ(quiet.err, "");
}

// ---- refusals and failures ----

}  // namespace
}  // namespace clitest
