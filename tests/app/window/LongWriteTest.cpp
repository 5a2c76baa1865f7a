// A long write from the window: its progress dialog, centred on the window,
// and the ways a person stops it (Cancel, Escape, the dialog's close box),
// each of which ends in the result box without a reason and leaves the
// earlier file of that name as it was and nothing else behind. The write's
// clock moves on a millisecond each time it is read, so the dialog comes up
// after the same frames on any machine, and a short write never shows one.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <chrono>

#include "WriteCommandFixture.h"

namespace apptest {
namespace {

const std::string kEarlierContent = "an earlier file of that name";
constexpr int kLongWrite = 2000;

class LongWriteTest : public WriteCommandTest {
  protected:
    void SetUp() override {
        WriteCommandTest::SetUp();
        form->SetWriteClock(clock_);
    }

    // The first colour preset as a picture of the user's own, count times.
    void ChooseRepeatedPicture(int count) {
        const QString path = QString::fromStdString(PathOf("picture.bmp"));
        ASSERT_TRUE(ImageOfBitmap(Preset(0)).save(path, "BMP"));
        form->ChooseOwnPictures(QStringList(count, path));
        ASSERT_EQ(form->OwnPictureCount(), count);
    }

    testclocks::SteppingClock clock_{std::chrono::milliseconds(1)};
};

struct Stop {
    const char* name;
    void (*act)(QProgressDialog& dialog);
};

void PrintTo(const Stop& stop, std::ostream* out) {
    *out << stop.name;
}

class StoppedWriteTest : public LongWriteTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(StoppedWriteTest, ProgressShowsAndStoppingKeepsTheEarlierFile) {
    const std::string path = PathOf("take.avi");
    WriteWholeFile(path, kEarlierContent);
    ChooseRepeatedPicture(kLongWrite);
    TypeFileName(QString::fromStdString(path));
    QString label;
    int shownValue = -1;
    QPoint offsetFromWindow;

    const auto seen = PressWrite(
        {ChooseCompressor(QStringLiteral("Motion JPEG")),
         [&](QDialog& window) {
             auto* progress = qobject_cast<QProgressDialog*>(&window);
             ASSERT_NE(progress, nullptr) << window.windowTitle().toStdString();
             label = progress->labelText();
             shownValue = progress->value();
             offsetFromWindow = progress->frameGeometry().center() - form->frameGeometry().center();
             EXPECT_EQ(progress->maximum(), kLongWrite);
             EXPECT_EQ(progress->parentWidget(), form.get());
             EXPECT_NE(progress->windowModality(), Qt::NonModal);
             GetParam().act(*progress);
         },
         PressKey(Qt::Key_Return)},
        ProgressDialog::Scripted);

    ASSERT_EQ(seen.size(), 3u) << Describe(seen);
    EXPECT_EQ(seen[1].caption.toStdString(), "Writing the AVI file");
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^Frame \\d+ of 2000 written, about \\d+ (s|min) left$"))
            .match(label)
            .hasMatch())
        << label.toStdString();
    EXPECT_GT(shownValue, 0);
    EXPECT_LT(shownValue, kLongWrite);
    EXPECT_LE(offsetFromWindow.manhattanLength(), 2)
        << offsetFromWindow.x() << "," << offsetFromWindow.y();
    // A stop is the person's own choice: the box gives no reason.
    EXPECT_EQ(seen[2].text.toStdString(), "File Save terminated with error");
    EXPECT_EQ(seen[2].detail.toStdString(), "");
    EXPECT_TRUE(ReadWholeFile(path) == kEarlierContent) << "the earlier file was changed";
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"picture.bmp", "take.avi"}));
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedWriteTest,
                         ::testing::Values(Stop{"CancelButton",
                                                [](QProgressDialog& dialog) {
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

// While a write runs the window takes its events, so a second press of the
// button or a drop can reach it: neither starts anything inside the write.
TEST_F(LongWriteTest, APressOrADropDuringAWriteChangesNothing) {
    ChooseRepeatedPicture(kLongWrite);
    TypeFileName(QString::fromStdString(PathOf("take.avi")));
    bool dropAccepted = true;
    int picturesDuringTheWrite = 0;
    std::vector<std::string> windowsDuringTheWrite;
    const auto seen = PressWrite(
        {ChooseCompressor(QStringLiteral("Motion JPEG")),
         [&](QDialog& progress) {
             // A press that slipped through: no second compression dialog,
             // nor any other window, comes up (one that did is closed).
             QTimer watch;
             QObject::connect(&watch, &QTimer::timeout, [&] {
                 auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                 if (other != nullptr && other != &progress) {
                     windowsDuringTheWrite.push_back(other->windowTitle().toStdString());
                     other->reject();
                 }
             });
             watch.start(10);
             form->Button1Click(nullptr);
             watch.stop();
             QMimeData data;
             data.setUrls({QUrl::fromLocalFile(QString::fromStdString(PathOf("picture.bmp")))});
             QDragEnterEvent enter(form->rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                                   Qt::NoModifier);
             QApplication::sendEvent(form.get(), &enter);
             QDropEvent drop(QPointF(form->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                             Qt::NoModifier);
             QApplication::sendEvent(form.get(), &drop);
             dropAccepted = enter.isAccepted() || drop.isAccepted();
             picturesDuringTheWrite = form->OwnPictureCount();
             qobject_cast<QProgressDialog*>(&progress)->cancel();
         },
         PressKey(Qt::Key_Return)},
        ProgressDialog::Scripted);
    ASSERT_EQ(seen.size(), 3u) << Describe(seen);
    EXPECT_TRUE(windowsDuringTheWrite.empty()) << windowsDuringTheWrite.front();
    EXPECT_FALSE(dropAccepted);
    EXPECT_EQ(picturesDuringTheWrite, kLongWrite);
    EXPECT_EQ(seen[2].text.toStdString(), "File Save terminated with error");
}

// The presets' few frames take a few milliseconds of the write's clock, far
// less than a dialog would be worth.
TEST_F(LongWriteTest, AShortWriteShowsNoDialog) {
    const std::string path = PathOf("take.avi");
    TypeFileName(QString::fromStdString(path));
    QTest::mouseClick(form->RadioButton3, Qt::LeftButton);
    const auto seen =
        PressWrite({ChooseCompressor(QStringLiteral("Motion JPEG")), PressKey(Qt::Key_Return)},
                   ProgressDialog::Scripted);
    ASSERT_EQ(seen.size(), 2u) << Describe(seen);
    EXPECT_EQ(seen[1].text.toStdString(), "File successfully saved to disk");
    EXPECT_EQ(testsupport::AviProbe(path).DeclaredFrameCount(), 6);
}

}  // namespace
}  // namespace apptest
