// The settings file the window keeps its choices in: what it writes reads
// back as the same choices, and a file someone else wrote (a broken, a
// tampered or a foreign one) costs only the fields it got wrong, each
// ignored with one warning for the whole file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <string>

#include "SettingsWarnings.h"
#include "app/window/KeptChoices.h"
#include "avi/CodecOptions.h"
#include "avi/FourCc.h"
#include "platform/avifile_dialog/SaveOptionsControls.h"

namespace {

using avi::MakeFourCc;

// Each test gets a fresh temporary folder, and its settings file lives there as aviwriter.ini.
class KeptChoicesTest : public ::testing::Test {
  protected:
    // Writes raw bytes without going through WriteKeptChoices, so tests can hand the reader files
    // this program would never write. Truncate makes each call replace the file rather than add to
    // it.
    QString FileWith(const QByteArray& content) {
        const QString path = folder_.filePath(QStringLiteral("aviwriter.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        return path;
    }
    KeptChoices Read(const QString& path) { return ReadKeptChoices(path); }

    // QTemporaryDir removes the folder and its contents when the fixture is destroyed.
    QTemporaryDir folder_;
};

// H.264 with every field away from its default, the Configure dialog's too.
AVICOMPRESSOPTIONS ChosenH264() {
    avifile::SaveOptionsControls controls;
    controls.handler = MakeFourCc("H264");
    controls.quality = 4200;
    controls.keyFrames = true;
    controls.keyFrameEvery = 50;
    controls.dataRate = true;
    controls.kilobytesPerSecond = 800;
    // Both ICMF_CHOOSE flags are passed, so the key-frame and data-rate rows of the controls go
    // into the record.
    AVICOMPRESSOPTIONS record = avifile::RecordOfControls(
        AVICOMPRESSOPTIONS{}, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, controls);
    avi::CodecChoices choices = avi::DefaultCodecChoices(controls.handler);
    // Setting the preset must return no message.
    EXPECT_EQ(avi::SetCodecChoice(controls.handler, "preset", "slow", choices), "");
    const avi::CodecState state = avi::CodecStateOf(controls.handler, choices);
    // The codec's own state bytes go into the record's parameter block, so the round trip also
    // covers what the Configure dialog chose.
    avifile::SetCompressorState(record, state.data(), state.size());
    return record;
}

// Compares field by field because lpParms is a pointer. The codec state is compared after decoding
// with ReadCodecState, not by address.
void ExpectSameRecord(const AVICOMPRESSOPTIONS& read, const AVICOMPRESSOPTIONS& written) {
    // Comparing the codes as text makes a failure readable, for example H264 against MJPG.
    EXPECT_EQ(avi::FourCcText(read.fccHandler), avi::FourCcText(written.fccHandler));
    EXPECT_EQ(read.dwQuality, written.dwQuality);
    EXPECT_EQ(read.dwKeyFrameEvery, written.dwKeyFrameEvery);
    EXPECT_EQ(read.dwBytesPerSecond, written.dwBytesPerSecond);
    EXPECT_EQ(read.dwFlags, written.dwFlags);
    EXPECT_EQ(avi::ReadCodecState(read.fccHandler, read.lpParms, read.cbParms),
              avi::ReadCodecState(written.fccHandler, written.lpParms, written.cbParms));
}

TEST_F(KeptChoicesTest, WhatIsWrittenReadsBackAsTheSameChoices) {
    const QString path = folder_.filePath(QStringLiteral("aviwriter.ini"));
    const AVICOMPRESSOPTIONS chosen = ChosenH264();
    // The leading space and the comma in the name exercise the file's quoting.
    WriteKeptChoices(path, {chosen, QStringLiteral(" take, one.avi"), PresetSet::All});
    // Created after the write, so it collects only what the read warns about.
    const SettingsWarnings warnings;
    const KeptChoices read = Read(path);

    ASSERT_TRUE(read.compressor.has_value());
    ExpectSameRecord(*read.compressor, chosen);
    EXPECT_EQ(read.outputName, QStringLiteral(" take, one.avi"));
    EXPECT_EQ(read.set, PresetSet::All);
    EXPECT_TRUE(warnings.Lines().isEmpty()) << warnings.Lines().join('\n').toStdString();
}

// keyFrames and dataRate are left unset while their values are filled in; reading back must leave
// both rows off.
TEST_F(KeptChoicesTest, SwitchedOffRowsStayOff) {
    avifile::SaveOptionsControls controls;
    controls.handler = MakeFourCc("MJPG");
    controls.quality = 10000;
    controls.keyFrameEvery = 25;
    controls.kilobytesPerSecond = 300;
    const AVICOMPRESSOPTIONS chosen = avifile::RecordOfControls(
        AVICOMPRESSOPTIONS{}, ICMF_CHOOSE_KEYFRAME | ICMF_CHOOSE_DATARATE, controls);
    const QString path = folder_.filePath(QStringLiteral("aviwriter.ini"));
    // Only the compressor is kept here; the name and the set are left out.
    WriteKeptChoices(path, {chosen, std::nullopt, std::nullopt});
    const KeptChoices read = Read(path);
    ASSERT_TRUE(read.compressor.has_value());
    // Both flag bits must be clear after the round trip, even though values for both rows were
    // given.
    EXPECT_EQ(read.compressor->dwFlags & (AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE), 0u);
    // 10000 is the highest quality accepted; the QualityOutOfRange row shows 10001 being refused.
    EXPECT_EQ(read.compressor->dwQuality, 10000u);
}

// ---- Broken files ---------------------------------------------------------

struct BrokenFile {
    const char* name;
    // Raw file bytes, handed to FileWith unchanged.
    const char* content;
    bool compressorKept;  // the compressor survives, maybe with defaults
    // True when the reader still returns a name despite the broken lines.
    bool outputNameKept;
    bool setKept;
    const char* ignored;  // in the warning; nullptr: no warning at all
};

void PrintTo(const BrokenFile& file, std::ostream* out) {
    *out << file.name;
}

class BrokenSettingsTest : public KeptChoicesTest,
                           public ::testing::WithParamInterface<BrokenFile> {};

// A [window] group that is valid on its own, used for the OnlyTheWindow row.
const char* const kGoodWindow = "[window]\noutputName=take.avi\nset=bw\n";

TEST_P(BrokenSettingsTest, EachBrokenFieldIsIgnoredOnItsOwnWithOneWarning) {
    const BrokenFile& file = GetParam();
    const SettingsWarnings warnings;
    // Each row's file is written fresh, read once, and its warnings are collected across that
    // single read.
    const KeptChoices read = Read(FileWith(file.content));

    EXPECT_EQ(read.compressor.has_value(), file.compressorKept);
    EXPECT_EQ(read.outputName.has_value(), file.outputNameKept);
    EXPECT_EQ(read.set.has_value(), file.setKept);
    // nullptr means the file must read back without a single warning line.
    if (file.ignored == nullptr) {
        EXPECT_TRUE(warnings.Lines().isEmpty()) << warnings.Lines().join('\n').toStdString();
    } else {
        // However many lines are bad, there is one warning. For example, Garbage's 2 bad lines
        // yield one line containing "2 foreign or broken lines".
        ASSERT_EQ(warnings.Lines().size(), 1) << warnings.Lines().join('\n').toStdString();
        EXPECT_TRUE(warnings.Lines()[0].contains(QLatin1String(file.ignored)))
            << warnings.Lines()[0].toStdString();
    }
}

// The check gives false and one warning for a code this build lacks, and true with no warning for
// MJPG.
TEST(KeptCompressor, ACompressorThisBuildLacksIsNamedInOneWarning) {
    AVICOMPRESSOPTIONS record{};
    record.fccHandler = avi::MakeFourCc("ZZZZ");
    {
        const SettingsWarnings warnings;
        EXPECT_FALSE(CheckKeptCompressor(QStringLiteral("/kept.ini"), record));
        ASSERT_EQ(warnings.Lines().size(), 1);
        EXPECT_TRUE(warnings.Lines()[0].contains(QLatin1String("no compressor 'ZZZZ' here")))
            << warnings.Lines()[0].toStdString();
    }
    const SettingsWarnings warnings;
    record.fccHandler = avi::MakeFourCc("MJPG");
    EXPECT_TRUE(CheckKeptCompressor(QStringLiteral("/kept.ini"), record));
    EXPECT_TRUE(warnings.Lines().isEmpty());
}

// A bad code drops the whole compressor, while a bad quality, key-frame, data-rate or settings
// line keeps it. Window fields stand alone: UnknownSet still keeps its outputName. ForeignKeys
// counts colour in [window] and x in [other] as 2 lines.
INSTANTIATE_TEST_SUITE_P(
    Files, BrokenSettingsTest,
    ::testing::Values(
        BrokenFile{"Empty", "", false, false, false, nullptr},
        BrokenFile{"OnlyTheWindow", kGoodWindow, false, true, true, nullptr},
        // Whether this build has it is asked once the window shows
        // (CheckKeptCompressor): read, it is a compressor's code like any.
        BrokenFile{"UnknownCompressor",
                   "[compressor]\ncode=ZZZZ\nquality=5000\n[window]\nset=all\n", true, false, true,
                   nullptr},
        BrokenFile{"NoCompressorsCode", "[compressor]\ncode=M J\nquality=5000\n", false, false,
                   false, "compressor/code"},
        BrokenFile{"OverlongCode", "[compressor]\ncode=MJPGX\n", false, false, false,
                   "compressor/code"},
        BrokenFile{"QualityOutOfRange", "[compressor]\ncode=MJPG\nquality=10001\n", true, false,
                   false, "compressor/quality"},
        BrokenFile{"QualityNotANumber", "[compressor]\ncode=MJPG\nquality=high\n", true, false,
                   false, "compressor/quality"},
        BrokenFile{"KeyFramesZero", "[compressor]\ncode=H264\nkeyFrameEvery=0\n", true, false,
                   false, "compressor/keyFrameEvery"},
        BrokenFile{"DataRateList", "[compressor]\ncode=H264\nkilobytesPerSecond=1, 2\n", true,
                   false, false, "compressor/kilobytesPerSecond"},
        BrokenFile{"UnknownCodecChoice", "[compressor]\ncode=H264\nsettings=preset=warp\n", true,
                   false, false, "compressor/settings"},
        BrokenFile{"CodecSettingWithoutValue", "[compressor]\ncode=H264\nsettings=preset\n", true,
                   false, false, "compressor/settings"},
        BrokenFile{"UnknownSet", "[window]\nset=purple\noutputName=a.avi\n", false, true, false,
                   "window/set"},
        BrokenFile{"OutputNameList", "[window]\noutputName=a.avi, b.avi\n", false, false, false,
                   "window/outputName"},
        BrokenFile{"OutputNameEmpty", "[window]\noutputName=\n", false, false, false,
                   "window/outputName"},
        BrokenFile{"Garbage", "\x01\xff\xfe[[[=\n\x80\x81=\x82\n", false, false, false,
                   "2 foreign or broken lines"},
        BrokenFile{"GarbageBesideGoodFields",
                   "\x01\xff\xfe[[[=\n[window]\noutputName=take.avi\nset=bw\n", false, true, true,
                   "1 foreign or broken lines"},
        BrokenFile{"ForeignKeys", "[window]\nset=bw\ncolour=red\n[other]\nx=1\n", false, false,
                   true, "2 foreign or broken lines"},
        BrokenFile{"TypedOutputName", "[window]\noutputName=@Rect(1 2 3 4)\n", false, false, false,
                   "window/outputName"}),
    [](const auto& info) { return std::string(info.param.name); });

// A value-initialised record is dropped on write, while the name written beside it is still kept.
TEST_F(KeptChoicesTest, TheDefaultRecordOfADialogNeverConfirmedIsNotWritten) {
    const QString path = folder_.filePath(QStringLiteral("aviwriter.ini"));
    WriteKeptChoices(path, {AVICOMPRESSOPTIONS{}, QStringLiteral("a.avi"), std::nullopt});
    const KeptChoices read = Read(path);
    EXPECT_FALSE(read.compressor.has_value());
    EXPECT_EQ(read.outputName, QStringLiteral("a.avi"));
}

}  // namespace

namespace {

// Names that need the file's quoting and escapes, each read back as itself.
TEST_F(KeptChoicesTest, EveryOutputNameReadsBackAsItself) {
    // Covers names with a leading @ or @@, quotes, backslashes, separators, a trailing space,
    // non-ASCII bytes and a literal \x41 that must not be read as an escape.
    const QString path = folder_.filePath(QStringLiteral("aviwriter.ini"));
    for (const char* name :
         {"plain.avi", " take, one.avi", "quote\"and\\back\\\\slash.avi", "@at.avi", "@@two.avi",
          "semi;colon#hash=equals[x].avi", "trailing space .avi ",
          "\xc3\xa9t\xc3\xa9 \xe2\x82\xac.avi", "\xf0\x9f\x8e\xac beyond the first plane.avi",
          "\\x41 not an escape.avi", "\"quoted\".avi"}) {
        // Created inside the loop, so each name is checked for warnings on its own.
        const SettingsWarnings warnings;
        WriteKeptChoices(path, {std::nullopt, QString::fromUtf8(name), std::nullopt});
        EXPECT_EQ(Read(path).outputName, QString::fromUtf8(name)) << name;
        EXPECT_TRUE(warnings.Lines().isEmpty()) << warnings.Lines().join('\n').toStdString();
    }
}

// As Qt 6.4's QSettings wrote the file for earlier versions of the tool.
TEST_F(KeptChoicesTest, AFileQSettingsWroteReadsAsItWasMeant) {
    // A file in QSettings' own form, with quoted values and backslash escapes, and keyFrameEvery
    // written as off.
    const KeptChoices read =
        Read(FileWith("[compressor]\ncode=H264\nkeyFrameEvery=off\n"
                      "kilobytesPerSecond=800\nquality=4200\n"
                      "settings=\"preset=slow\"\n\n[window]\n"
                      "outputName=\" take, one \\\"\xc3\xa9\\\" \\\\ ;#x@.avi\"\n"
                      "set=bw\n"));
    ASSERT_TRUE(read.compressor.has_value());
    EXPECT_EQ(read.compressor->dwQuality, 4200u);
    // keyFrameEvery=off clears the key-frame flag.
    EXPECT_EQ(read.compressor->dwFlags & AVICOMPRESSF_KEYFRAMES, 0u);
    // The file gives kilobytes: 800 becomes 800 * 1024 = 819200 bytes per second.
    EXPECT_EQ(read.compressor->dwBytesPerSecond, 800u * 1024);
    EXPECT_EQ(read.outputName, QString::fromUtf8(" take, one \"\xc3\xa9\" \\ ;#x@.avi"));
    EXPECT_EQ(read.set, PresetSet::BlackAndWhite);
    // A leading @@ reads back as a single @.
    EXPECT_EQ(Read(FileWith("[window]\noutputName=@@at.avi\n")).outputName,
              QStringLiteral("@at.avi"));
}

// A save keeps the file's good choices and drops the rest: what someone
// else put there is not written back.
TEST_F(KeptChoicesTest, ASaveOverAForeignFileLeavesOnlyThisProgramsSettings) {
    QByteArray foreign;
    // A thousand foreign keys sit ahead of the one good [window] group.
    for (int i = 0; i < 1000; ++i) {
        foreign += "junk" + QByteArray::number(i) + "=x\n";
    }
    const QString path = FileWith(foreign + "[window]\nset=bw\n");
    // The set is left out of this write, yet the expected bytes still hold the file's good set=bw,
    // while every junk key is gone.
    WriteKeptChoices(path, {std::nullopt, QStringLiteral("a.avi"), std::nullopt});
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // An exact byte match, so any leftover foreign line or any change in key order fails.
    EXPECT_EQ(saved.readAll(), "[window]\noutputName=a.avi\nset=bw\n");
}

}  // namespace
