// The frame choices in the settings file: what the window keeps reads back
// as the same choices, a name of bytes that are no UTF-8 among them; a
// field someone else broke costs only itself, with one warning naming it.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "SameFrameChoices.h"
#include "SettingsWarnings.h"
#include "app/window/KeptChoices.h"

namespace {

class KeptFrameChoicesTest : public ::testing::Test {
  protected:
    // Every helper works on this one path inside the temporary folder.
    QString Path() const { return folder_.filePath(QStringLiteral("aviwriter.ini")); }
    // Writes raw bytes so that broken fields can be fed straight to the reader.
    QString FileWith(const QByteArray& content) {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return Path();
    }
    // Returns the file's bytes for exact comparisons and for failure messages.
    QByteArray Content() {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir folder_;
};

struct Kept {
    const char* name;
    // A factory, so each row builds its choices fresh when the test runs.
    FrameChoices (*choices)();
};

void PrintTo(const Kept& c, std::ostream* out) {
    *out << c.name;
}

class KeptFrameChoicesRoundTrip : public KeptFrameChoicesTest,
                                  public ::testing::WithParamInterface<Kept> {};

TEST_P(KeptFrameChoicesRoundTrip, WhatIsWrittenReadsBackAsTheSameChoices) {
    const FrameChoices written = GetParam().choices();
    // Only the fourth member, the frame choices, is given; the other three are left out.
    WriteKeptChoices(Path(), {std::nullopt, std::nullopt, std::nullopt, written});
    const SettingsWarnings warnings;
    const KeptChoices read = ReadKeptChoices(Path());
    // Appending Content makes a failure show the file as it was written.
    ASSERT_TRUE(read.frames.has_value()) << Content().toStdString();
    EXPECT_TRUE(SameChoices(*read.frames, written)) << Content().toStdString();
    EXPECT_TRUE(warnings.Lines().isEmpty()) << warnings.Lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Choices, KeptFrameChoicesRoundTrip,
                         ::testing::Values(Kept{"EveryField", EveryFieldChosen},
                                           Kept{"WidthAlone",
                                                [] {
                                                    FrameChoices c;
                                                    // A zero height leaves that side free; a zero width
                                                    // is written as "x480" in a later test. The offset
                                                    // of 86400 is accepted, while OffsetPastADay refuses
                                                    // -86400.5.
                                                    c.size = QSize(1920, 0);
                                                    c.sound.OffsetSeconds = 86400;
                                                    return c;
                                                }},
                                           Kept{"HeightAlone",
                                                [] {
                                                    FrameChoices c;
                                                    // 16384 is accepted as a side, while SizeTooLarge
                                                    // refuses 16385.
                                                    c.size = QSize(0, 16384);
                                                    c.secondsPerPicture = 0.000001;
                                                    c.sound.OffsetSeconds = 0.5;
                                                    // The name mixes bytes that are not UTF-8 with a
                                                    // literal \x41 that must stay as typed.
                                                    c.sound.FileName =
                                                        "\xf0\x9f\x8e\xb5 \\x41 \xff.wav";
                                                    return c;
                                                }},
                                           Kept{"ABlackBackground",
                                                [] {
                                                    FrameChoices c;
                                                    c.background = qRgb(0, 0, 0);
                                                    // Exif order and the shortest sound length are kept
                                                    // beside the colour.
                                                    c.order = PictureOrder::Exif;
                                                    c.sound.Length = AviSoundLength::Shortest;
                                                    return c;
                                                }}),
                         [](const auto& info) { return std::string(info.param.name); });

// A person reading the file sees the command line's words; the defaults are
// not written, so that choices never made follow the program's defaults.
TEST_F(KeptFrameChoicesTest, OnlyTheFieldsAwayFromTheirDefaultsAreWrittenInPlainWords) {
    FrameChoices chosen;
    chosen.size = QSize(0, 480);
    chosen.fit = FrameFit::Scale;
    chosen.background = qRgb(255, 128, 0);
    chosen.sound.FileName = "song.flac";
    WriteKeptChoices(Path(), {std::nullopt, QStringLiteral("a.avi"), std::nullopt, chosen});
    // Keys in [frames] come out in alphabetical order. The colour is quoted hex, 255,128,0
    // becoming "#ff8000", and the free width leaves "x480".
    EXPECT_EQ(Content().toStdString(),
              "[frames]\naudio=song.flac\nbackground=\"#ff8000\"\nfit=scale\nsize=x480\n\n"
              "[window]\noutputName=a.avi\n");

    // Default frame choices remove the [frames] group, while the name left out of this write keeps
    // the file's a.avi.
    WriteKeptChoices(Path(), {std::nullopt, std::nullopt, std::nullopt, FrameChoices{}});
    EXPECT_EQ(Content().toStdString(), "[window]\noutputName=a.avi\n");
    // With no [frames] group, the reader reports no frame choices at all.
    EXPECT_FALSE(ReadKeptChoices(Path()).frames.has_value());
}

// ---- Broken fields ---------------------------------------------------------

struct BrokenField {
    const char* name;
    const char* content;  // the [frames] group's lines
    // The warning must contain this key.
    const char* ignored;  // the key the warning names
};

void PrintTo(const BrokenField& c, std::ostream* out) {
    *out << c.name;
}

class BrokenFrameFieldTest : public KeptFrameChoicesTest,
                             public ::testing::WithParamInterface<BrokenField> {};

// Good fields beside the broken one, and what each sets.
struct GoodField {
    const char* key;
    const char* line;
    // Applies this field's effect to the expected choices, which start from the defaults.
    void (*set)(FrameChoices&);
};
// Three good lines, each paired with the change it makes to default choices.
const GoodField kGoodFields[] = {
    {"frames/order", "order=time", [](FrameChoices& c) { c.order = PictureOrder::Time; }},
    {"frames/autoRotate", "autoRotate=off", [](FrameChoices& c) { c.autoRotate = false; }},
    {"frames/audioLength", "audioLength=shortest",
     [](FrameChoices& c) { c.sound.Length = AviSoundLength::Shortest; }},
};

// Each row breaks one field beside two good ones: the broken one has its
// default, the good ones stay.
TEST_P(BrokenFrameFieldTest, TheBrokenFieldHasItsDefaultAndTheOthersStay) {
    const BrokenField& c = GetParam();
    QByteArray content = "[frames]\n";
    FrameChoices expected;
    int good = 0;
    for (const GoodField& field : kGoodFields) {
        // Takes the first two good fields that differ from the broken one. For UnknownOrder that
        // gives autoRotate and audioLength; for every other row it gives order and autoRotate.
        if (good < 2 && std::string(field.key) != c.ignored) {
            content += QByteArray(field.line) + '\n';
            field.set(expected);
            ++good;
        }
    }
    const SettingsWarnings warnings;
    // The good lines come first and the broken line last.
    const KeptChoices read = ReadKeptChoices(FileWith(content + c.content + '\n'));

    ASSERT_TRUE(read.frames.has_value());
    // The expected choices are the defaults plus the two good fields, so the broken field must
    // read as its default.
    EXPECT_TRUE(SameChoices(*read.frames, expected));
    ASSERT_EQ(warnings.Lines().size(), 1) << warnings.Lines().join('\n').toStdString();
    EXPECT_TRUE(warnings.Lines()[0].contains(QLatin1String(c.ignored)))
        << warnings.Lines()[0].toStdString();
}

// These rows mark the edges: a side of 16385, 86401 seconds, 1e3 notation, a colour with alpha, a
// control character in the sound name, and an offset with seven decimals are all refused.
INSTANTIATE_TEST_SUITE_P(
    Fields, BrokenFrameFieldTest,
    ::testing::Values(
        BrokenField{"SizeWithoutSides", "size=x", "frames/size"},
        BrokenField{"SizeZero", "size=0x480", "frames/size"},
        BrokenField{"SizeTooLarge", "size=16385x", "frames/size"},
        BrokenField{"SizeThreeSides", "size=640x480x3", "frames/size"},
        BrokenField{"SizeNegative", "size=-640x480", "frames/size"},
        BrokenField{"UnknownFit", "fit=stretch", "frames/fit"},
        BrokenField{"SecondsNegative", "secondsPerPicture=-1", "frames/secondsPerPicture"},
        BrokenField{"SecondsPastADay", "secondsPerPicture=86401", "frames/secondsPerPicture"},
        BrokenField{"SecondsInScientificNotation", "secondsPerPicture=1e3",
                    "frames/secondsPerPicture"},
        BrokenField{"NoColour", "background=sunset", "frames/background"},
        BrokenField{"HalfAColour", "background=\"#ff80\"", "frames/background"},
        BrokenField{"AColourWithTransparency", "background=\"#80ff8000\"", "frames/background"},
        BrokenField{"Transparent", "background=transparent", "frames/background"},
        BrokenField{"RotateMaybe", "autoRotate=maybe", "frames/autoRotate"},
        BrokenField{"UnknownOrder", "order=random", "frames/order"},
        BrokenField{"SoundFileList", "audio=a.wav, b.wav", "frames/audio"},
        BrokenField{"SoundFileWithAControlCharacter", "audio=\"a\\x1b[2J.wav\"", "frames/audio"},
        BrokenField{"SoundFileEmpty", "audio=", "frames/audio"},
        BrokenField{"UnknownCoding", "audioCodec=flac", "frames/audioCodec"},
        BrokenField{"UnknownLength", "audioLength=longest", "frames/audioLength"},
        BrokenField{"OffsetPastADay", "audioOffset=-86400.5", "frames/audioOffset"},
        BrokenField{"OffsetTooFine", "audioOffset=1.2345678", "frames/audioOffset"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
