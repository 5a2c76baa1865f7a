// A long write from the window: its progress dialog, and the ways a person
// stops it (Cancel, Escape, the dialog's close box), each of which leaves
// the earlier file of that name as it was and nothing else behind.
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>

#include "MotionJpegOpen.h"
#include "WriteCommandFixture.h"
#include "app/window/FramesWithProgress.h"
#include "platform/avifile/AviFileTesting.h"
#include "writer/AviWriter_Single_Compressed.h"

namespace apptest {
namespace {

// Written into the target before the write starts; after any stop the file must still hold exactly
// these bytes.
const std::string kEarlierContent = "an earlier file of that name";
// 2000 frames is long enough that the test demands a progress dialog. The label pattern spells out
// "of 2000", so a change here needs that pattern changed as well.
constexpr int kLongWrite = 2000;

class FramesWithProgressTest : public WriteCommandTest {
  protected:
    // A failed open ends only this helper, because gtest's ASSERT returns from the enclosing void
    // function.
    void Open(const std::string& path) { ASSERT_TRUE(OpenMotionJpegWrite(*form, path)); }

    // Before frame i it loads picture i % 3, so the pictures cycle 0, 1, 2, 0, … for as many
    // frames as asked. It returns how the write ended.
    FramesEnd WriteColourFrames(int count) {
        return WriteFramesWithProgress(*form, count,
                                       [this](int i) { form->LoadNextPicture(i % 3); });
    }
};

// One way of stopping the write. The name labels the test instance, and act runs on the live
// dialog from inside the modal script.
struct Stop {
    const char* name;
    void (*act)(QProgressDialog& dialog);
};

// Lets gtest print a failing parameter by its name rather than its raw bytes.
void PrintTo(const Stop& stop, std::ostream* out) {
    *out << stop.name;
}

class StoppedWriteTest : public FramesWithProgressTest,
                         public ::testing::WithParamInterface<Stop> {};

TEST_P(StoppedWriteTest, ProgressShowsAndStoppingKeepsTheEarlierFile) {
    const std::string path = PathOf("take.avi");
    WriteWholeFile(path, kEarlierContent);
    // A named unfinished file shows whether the stop dropped it at once.
    avifile::testing::UseNamedUnfinishedFiles(true);
    Open(path);
    // The unfinished-file hook is on only while the file is opened.
    avifile::testing::UseNamedUnfinishedFiles(false);
    QString label;
    // Starts at -1, so if the script never ran, the later range check fails as well.
    int shownValue = -1;

    // A single step for the single modal window expected. It records what the dialog shows and
    // then applies this instance's stop.
    ModalScript script({[&](QDialog& window) {
        auto* progress = qobject_cast<QProgressDialog*>(&window);
        // An ASSERT inside the lambda ends only the lambda, so an unexpected window skips the
        // stop. The window title in the message names what came up instead.
        ASSERT_NE(progress, nullptr) << window.windowTitle().toStdString();
        label = progress->labelText();
        shownValue = progress->value();
        // The maximum equals the frame count, so the dialog's value counts frames written.
        EXPECT_EQ(progress->maximum(), kLongWrite);
        EXPECT_EQ(progress->parentWidget(), form.get());
        EXPECT_NE(progress->windowModality(), Qt::NonModal);
        GetParam().act(*progress);
    }});
    const FramesEnd end = WriteColourFrames(kLongWrite);

    // All three stops (button, Escape, close box) must end the write as Cancelled.
    EXPECT_EQ(end, FramesEnd::Cancelled);
    ASSERT_EQ(script.Seen().size(), 1u) << "the progress dialog did not come up";
    EXPECT_EQ(script.Seen()[0].caption.toStdString(), "Writing the AVI file");
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Frame \\d+ of 2000 written, about \\d+ (s|min) left$"))
            .match(label)
            .hasMatch())
        << label.toStdString();
    // The value must lie strictly between 0 and 2000: some frames were written before the dialog
    // showed, and the stop came before the last frame.
    EXPECT_GT(shownValue, 0);
    EXPECT_LT(shownValue, kLongWrite);
    EXPECT_TRUE(ReadWholeFile(path) == kEarlierContent) << "the earlier file was changed";
    // The only file left in the folder is the earlier one, with no unfinished or temporary file
    // beside it.
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"take.avi"});
}

// The name generator turns each Stop's name into the instance suffix, for example …/CancelButton.
INSTANTIATE_TEST_SUITE_P(Stops, StoppedWriteTest,
                         ::testing::Values(Stop{"CancelButton",
                                                [](QProgressDialog& dialog) {
                                                    // findChild returns the first QPushButton below the
                                                    // dialog; the text check confirms it is the Cancel
                                                    // button.
                                                    auto* cancel = dialog.findChild<QPushButton*>();
                                                    ASSERT_NE(cancel, nullptr);
                                                    EXPECT_EQ(cancel->text().toStdString(),
                                                              "Cancel");
                                                    QTest::mouseClick(cancel, Qt::LeftButton);
                                                }},
                                           Stop{"EscapeKey",
                                                [](QProgressDialog& dialog) {
                                                    dialog.activateWindow();
                                                    QTest::keyClick(&dialog, Qt::Key_Escape);
                                                }},
                                           Stop{"CloseBox",
                                                [](QProgressDialog& dialog) { dialog.close(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// The presets' few frames finish long before a dialog would be worth it.
TEST_F(FramesWithProgressTest, AShortWriteShowsNoDialog) {
    const std::string path = PathOf("take.avi");
    Open(path);
    // With no steps, any modal window that opens is still recorded in Seen, and the test then
    // requires Seen to be empty.
    ModalScript noWindows({});
    EXPECT_EQ(WriteColourFrames(6), FramesEnd::Saved);
    EXPECT_TRUE(noWindows.Seen().empty());
    // The file's declared frame count, read back through the probe, confirms that all 6 frames
    // reached it.
    EXPECT_EQ(testsupport::AviProbe(path).DeclaredFrameCount(), 6);
}

}  // namespace
}  // namespace apptest
