// The writer with the real "Video Compression" dialog in place of a scripted
// choice: a person's keys pick the compressor, the file holds what they
// chose, and the next open offers that choice again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "avi/Compressors.h"
#include "platform/avifile_dialog/SaveOptions.h"
#include "platform/win/WindowHandle.h"
#include "tests/support/AviProbe.h"
#include "tests/writer/TestPictures.h"
#include "tests/writer/WriterFixture.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace writertest {
namespace {

using testsupport::AviProbe;
using testsupport::BgrImage;

using DialogScript = std::function<void(QDialog& dialog)>;

// The modal dialog showing now: the active modal widget, or else a visible
// top-level dialog (the offscreen platform may not have activated it yet).
QDialog* ShowingDialog() {
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        return modal;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible() && dialog->isModal()) {
            return dialog;
        }
    }
    return nullptr;
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

int IndexOfCompressor(FOURCC handler) {
    const auto& compressors = avi::AvailableCompressors();
    for (std::size_t i = 0; i < compressors.size(); ++i) {
        if (compressors[i].handler == handler) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QComboBox& CompressorBox(QDialog& dialog) {
    auto* box = dialog.findChild<QComboBox*>(QStringLiteral("compressor"));
    if (box == nullptr) {
        throw std::runtime_error("the dialog has no compressor list");
    }
    return *box;
}

class WriterDialogTest : public WriterFixture {
  protected:
    void SetUp() override {
        WriterFixture::SetUp();
        avifile::SetCompressorChooser({});  // the real dialog
        window_.setWindowTitle(QStringLiteral("AVI Compressed File Writer"));
        window_.resize(400, 300);
        window_.show();
    }

    // Opens the writer with the main window as the dialog's owner and runs
    // script on the dialog once it shows. A script that leaves the dialog
    // open (a failed assertion) has it cancelled, so no test waits for a
    // person. An open that returns without the script having run fails the
    // test.
    bool OpenThroughDialog(const std::string& path, DialogScript script) {
        bool scriptRan = false;
        // Owned here, so that an open that never showed the dialog leaves no
        // timer behind that would reach this frame's variables later.
        QTimer driver;
        driver.setSingleShot(true);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QDialog* dialog = ShowingDialog();
            if (dialog == nullptr) {
                ADD_FAILURE() << "the open showed no dialog";
                return;
            }
            scriptRan = true;
            dialog->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            script(*dialog);
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the script left the dialog open";
                dialog->reject();
            }
        });
        driver.start(0);
        const bool opened = OpenAviWriter(HandleOfWidget(&window_), path);
        EXPECT_TRUE(scriptRan) << "the open returned " << opened << " without showing the dialog";
        return opened;
    }

    QWidget window_;
};

TEST_F(WriterDialogTest, KeyboardChoiceIsWrittenAndOfferedAgainAtTheNextOpen) {
    const FOURCC ffv1 = mmioStringToFOURCCA("FFV1", 0);
    const int ffv1Index = IndexOfCompressor(ffv1);
    ASSERT_GT(ffv1Index, 0) << "this libavcodec has no FFV1 encoder";
    const std::vector<BgrImage> pictures = {ColourPattern(350, 262, 4), ColourPattern(350, 262, 5),
                                            ColourPattern(350, 262, 6)};
    TBitmap preview;
    preview.Assign(*MakeBitmap(pictures[0]));
    Bitmaps.Add(&preview);
    const std::string path = PathOf("chosen.avi");

    // First open: FFV1 picked from the list by keyboard, confirmed with Enter.
    const bool opened = OpenThroughDialog(path, [&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Video Compression");
        EXPECT_EQ(dialog.parentWidget(), &window_);
        EXPECT_TRUE(dialog.isModal());
        Press(Qt::Key_C, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), &CompressorBox(dialog));
        Press(Qt::Key_Home);
        for (int i = 0; i < ffv1Index; ++i) {
            Press(Qt::Key_Down);
        }
        ASSERT_EQ(CompressorBox(dialog).currentIndex(), ffv1Index);
        Press(Qt::Key_Return);
    });
    ASSERT_TRUE(opened);
    for (int i = 0; i < 3; ++i) {
        preview.Assign(*MakeBitmap(pictures[static_cast<std::size_t>(i)]));
        ASSERT_TRUE(AddAviFrame(i));
    }
    ASSERT_TRUE(CloseAviWriter());

    {
        AviProbe probe(path);
        EXPECT_EQ(probe.CodecTag(), "FFV1");
        const auto decoded = probe.DecodeFrames();
        ASSERT_EQ(decoded.size(), pictures.size());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(decoded[i].pixels, pictures[i].pixels) << "frame " << i;
        }
    }
    const std::string written = ReadWholeFile(path);

    // Second open on the same name: the dialog opens on FFV1; Escape cancels.
    const bool reopened = OpenThroughDialog(path, [&](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &window_);
        EXPECT_EQ(CompressorBox(dialog).currentIndex(), ffv1Index);
        EXPECT_EQ(CompressorBox(dialog).currentData().toUInt(), ffv1);
        Press(Qt::Key_Escape);
    });
    EXPECT_FALSE(reopened);
    FinalizeAviWriter();
    EXPECT_EQ(ReadWholeFile(path), written);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"chosen.avi"});
}

// The writer hands the dialog its stream, so the dialog offers only the
// compressors that code the picture's size: Video 1 and Cinepak need
// multiples of 4, which the colour pictures (350 x 262) are not and the
// greyscale ones (384 x 288) are.
TEST_F(WriterDialogTest, OffersOnlyTheCompressorsThatCodeThePicturesSize) {
    const int cinepak = IndexOfCompressor(mmioStringToFOURCCA("cvid", 0));
    if (cinepak < 0) {
        GTEST_SKIP() << "this libavcodec has no Cinepak encoder";
    }
    TBitmap preview;
    Bitmaps.Add(&preview);
    for (const bool colour : {true, false}) {
        SCOPED_TRACE(colour ? "350 x 262" : "384 x 288");
        preview.Assign(colour ? *MakeBitmap(ColourPattern(350, 262, 0))
                              : *MakeBitmap(GreyPattern(384, 288, 0), true));
        OpenThroughDialog(PathOf("offered.avi"), [&](QDialog& dialog) {
            const auto* model = qobject_cast<QStandardItemModel*>(CompressorBox(dialog).model());
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->item(cinepak)->isEnabled(), !colour);
            dialog.reject();
        });
    }
}

}  // namespace
}  // namespace writertest

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
