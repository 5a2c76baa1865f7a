// The window's choices kept across runs: what one window keeps, the next
// one starts with; a broken settings file starts it as a first run does.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "SameFrameChoices.h"
#include "WriteCommandFixture.h"
#include "app/window/KeptChoices.h"
#include "avi/FourCc.h"
#include "tests/app/command_line/CommandLineFixture.h"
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
    // In the test's own folder: the write really happens.
    TypeFileName(QString::fromStdString(PathOf("kept take.avi")));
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
    EXPECT_EQ(next->Edit1->text().toStdString(), PathOf("kept take.avi"));
    EXPECT_EQ(avi::FourCcText(AviWriterCompressorChoice().fccHandler), "FFV1");
}

// Chosen in the dialog (OK), kept when the window closes.
TEST_F(MainSettingsTest, TheFrameChoicesSurviveARestart) {
    form->SetOwnPictureChoices(EveryFieldChosen());
    ModalScript script({[](QDialog& window) {
        QTest::keyClick(window.focusWidget(), Qt::Key_I, Qt::AltModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);  // scale
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }});
    QTest::keyClick(form->Edit1, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(script.Seen().size(), 1u);
    form->close();

    FrameChoices expected = EveryFieldChosen();
    expected.fit = FrameFit::Scale;
    EXPECT_TRUE(SameChoices(NextRun()->OwnPictureChoices(), expected));
    EXPECT_TRUE(SameChoices(std::make_unique<TForm1>()->OwnPictureChoices(), FrameChoices{}))
        << "a window that has not read the settings starts with the defaults";
}

TEST_F(MainSettingsTest, ABrokenSettingsFileStartsTheWindowAsAFirstRunDoes) {
    const QString file = UserSettingsPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile broken(file);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(
            "[window]\nset=42\noutputName=a, b\n[compressor]\ncode=\x01\x02\nquality=x\n"
            "[frames]\nfit=stretch\nsize=0x0\naudio=a, b\n");
    }
    const auto next = NextRun();
    EXPECT_TRUE(next->RadioButton1->isChecked());
    EXPECT_EQ(next->Edit1->text().toStdString(), "C:\\Test.AVI");
    EXPECT_EQ(AviWriterCompressorChoice().dwFlags & AVICOMPRESSF_VALID, 0u);
    EXPECT_TRUE(SameChoices(next->OwnPictureChoices(), FrameChoices{}));
}

// The compressors are a module that loads all of libav: a window starting
// with a kept compressor shows before it loads them, and asks then whether
// this build has that compressor, falling back to the dialog's default
// when it has not. Each start is a process of its own (KeptStartProbe.cpp),
// so that nothing else has loaded the module yet.
std::string StartWithKept(const std::string& folder, const char* code) {
    const QString file = QString::fromStdString(folder + "/aviwriter/aviwriter.ini");
    EXPECT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    QFile kept(file);
    EXPECT_TRUE(kept.open(QIODevice::WriteOnly | QIODevice::Truncate));
    kept.write(QByteArray("[compressor]\ncode=") + code + "\nquality=5000\n");
    kept.close();
    const clitest::ToolRun run =
        clitest::RunProgram(QStringLiteral(KEPT_START_PROBE), {}, folder,
                            {QStringLiteral("XDG_CONFIG_HOME=") + QString::fromStdString(folder),
                             QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

TEST_F(MainSettingsTest, AKeptCompressorIsLookedUpOnlyOnceTheWindowShows) {
    EXPECT_EQ(StartWithKept(folder_.string(), "FFV1"), "before=0 after=1 compressor=FFV1\n");
}

TEST_F(MainSettingsTest, AKeptCompressorThisBuildLacksGivesWayToTheDefault) {
    EXPECT_EQ(StartWithKept(folder_.string(), "ZZZZ"), "before=0 after=1 compressor=????\n");
}

}  // namespace
}  // namespace apptest
