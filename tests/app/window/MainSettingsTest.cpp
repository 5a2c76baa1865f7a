// The window's choices kept across runs: what one window keeps, the next
// one starts with; a broken settings file starts it as a first run does.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "WriteCommandFixture.h"
#include "app/window/KeptChoices.h"
#include "avi/FourCc.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace apptest {
namespace {

class MainSettingsTest : public WriteCommandTest {
  protected:
    void TearDown() override {
        SetAviWriterCompressorChoice(AVICOMPRESSOPTIONS{});
        WriteCommandTest::TearDown();
    }
    // The window of the next run.
    std::unique_ptr<TForm1> NextRun() {
        SetAviWriterCompressorChoice(AVICOMPRESSOPTIONS{});
        auto next = std::make_unique<TForm1>();
        next->RestoreSettings();
        return next;
    }
};

TEST_F(MainSettingsTest, TheNextRunStartsWithTheChoicesOfTheLast) {
    Click(form->RadioButton2);
    TypeFileName(QStringLiteral("kept take.avi"));
    const auto seen =
        PressWrite({ChooseCompressor(QStringLiteral("FFV1 Lossless")), PressKey(Qt::Key_Escape)});
    ASSERT_EQ(seen.size(), 2u) << Describe(seen);
    // Changed after the write: the close keeps them too.
    Click(form->RadioButton3);
    form->close();

    const auto next = NextRun();
    EXPECT_TRUE(next->RadioButton3->isChecked());
    EXPECT_FALSE(next->RadioButton1->isChecked());
    EXPECT_EQ(ImageOfBitmap(*next->TargetImage->Picture().Bitmap()), ImageOfBitmap(Preset(0)))
        << "the preview shows the kept set's first picture";
    EXPECT_EQ(next->Edit1->text().toStdString(), "kept take.avi");
    EXPECT_EQ(avi::FourCcText(AviWriterCompressorChoice().fccHandler), "FFV1");
}

TEST_F(MainSettingsTest, ABrokenSettingsFileStartsTheWindowAsAFirstRunDoes) {
    const QString file = UserSettingsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("[window]\nset=42\noutputName=a, b\n[compressor]\ncode=\x01\x02\nquality=x\n");
    }
    const auto next = NextRun();
    EXPECT_TRUE(next->RadioButton1->isChecked());
    EXPECT_EQ(next->Edit1->text().toStdString(), "C:\\Test.AVI");
    EXPECT_EQ(AviWriterCompressorChoice().dwFlags & AVICOMPRESSF_VALID, 0u);
}

// The compressors are a module that loads all of libav: a window starting
// with a kept compressor shows before it loads them, and asks then whether
// this build has that compressor, falling back to the dialog's default
// when it has not.
bool CodecModuleLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libaviwriter-codecs");
}

void KeepCompressor(const char* code) {
    const QString file = UserSettingsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile kept(file);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write(QByteArray("[compressor]\ncode=") + code + "\nquality=5000\n");
}

TEST_F(MainSettingsTest, AKeptCompressorIsLookedUpOnlyOnceTheWindowShows) {
    ASSERT_FALSE(CodecModuleLoaded()) << "loaded before the test began";
    KeepCompressor("FFV1");
    auto next = NextRun();
    EXPECT_FALSE(CodecModuleLoaded()) << "the kept choice loaded the compressors";
    EXPECT_EQ(avi::FourCcText(AviWriterCompressorChoice().fccHandler), "FFV1");
    next->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return CodecModuleLoaded(); }));
    EXPECT_EQ(avi::FourCcText(AviWriterCompressorChoice().fccHandler), "FFV1");
}

TEST_F(MainSettingsTest, AKeptCompressorThisBuildLacksGivesWayToTheDefault) {
    KeepCompressor("ZZZZ");
    auto next = NextRun();
    EXPECT_EQ(avi::FourCcText(AviWriterCompressorChoice().fccHandler), "ZZZZ");
    next->show();
    ASSERT_TRUE(QTest::qWaitFor([] { return AviWriterCompressorChoice().fccHandler == 0; }))
        << "the unknown compressor stayed chosen";
}

}  // namespace
}  // namespace apptest
