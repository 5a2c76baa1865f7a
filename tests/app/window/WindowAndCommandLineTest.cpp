// The window and the command line are one frame path: from the same
// pictures, with the same compressor at the same settings, the window's
// write and the command line's are the same file, byte for byte. The
// presets of each set, and pictures of the user's own of two sizes, the
// later ones cropped to the first's frame as both do by default, or as the
// window's frame choices and the same options say, a soundtrack among them.
// The preset sets are written as they always were, whatever the choices.
#include <QDateTime>
#include <utility>

#include "WriteCommandFixture.h"
#include "tests/app/command_line/CommandLineFixture.h"
#include "tests/support/SoundProbe.h"

namespace apptest {
namespace {

struct SameFile {
    const char* name;
    QString set;         // a radio button's text; empty: pictures of the user's own
    QString compressor;  // as the dialog lists it
    const char* code;    // as the command line names it
    // The window's frame choices, song the path of a sound file; and the
    // command line's options for the same, "{song}" standing for that path.
    void (*choose)(FrameChoices& choices, const std::string& song) = nullptr;
    QStringList options = {};
};

void PrintTo(const SameFile& c, std::ostream* out) {
    *out << c.name;
}

class WindowAndCommandLineTest : public WriteCommandTest,
                                 public ::testing::WithParamInterface<SameFile> {
  protected:
    // Presets 3, 0 and 5 as pictures of the user's own: 384 x 288, then
    // 350 x 262, then 384 x 288 again; by their files' times 0, 5, 3.
    QStringList OwnPictures() {
        const QDateTime noon(QDate(2024, 5, 1), QTime(12, 0));
        QStringList names;
        for (const auto& [index, minutes] :
             {std::pair{3, 30}, std::pair{0, 10}, std::pair{5, 20}}) {
            const QString name =
                QString::fromStdString(PathOf("own" + std::to_string(index) + ".bmp"));
            EXPECT_TRUE(ImageOfBitmap(Preset(index)).save(name, "BMP"));
            QFile file(name);
            EXPECT_TRUE(
                file.open(QIODevice::ReadWrite) &&
                file.setFileTime(noon.addSecs(60 * minutes), QFileDevice::FileModificationTime));
            names.append(name);
        }
        return names;
    }

    // A second of a 440 Hz tone, mono, 22050 Hz, as a WAV file.
    std::string Song() {
        const std::string path = PathOf("song.wav");
        testsupport::WriteWav(path, 22050, 1, testsupport::Sine(22050, 1, 1.0, 440));
        return path;
    }

    QByteArray Bytes(const std::string& path) {
        QFile file(QString::fromStdString(path));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        return file.readAll();
    }
};

TEST_P(WindowAndCommandLineTest, BothWriteTheSameFile) {
    const SameFile& c = GetParam();
    QStringList arguments{"-c", c.code, "-o", QString::fromStdString(PathOf("line.avi"))};
    if (c.choose != nullptr) {
        const std::string song = Song();
        FrameChoices choices;
        c.choose(choices, song);
        form->SetOwnPictureChoices(choices);
        for (const QString& option : c.options) {
            arguments.append(
                QString(option).replace(QStringLiteral("{song}"), QString::fromStdString(song)));
        }
    }
    if (c.set.isEmpty()) {
        const QStringList pictures = OwnPictures();
        form->ChooseOwnPictures(pictures);
        arguments += pictures;
    } else {
        for (TRadioButton* button : {form->RadioButton1, form->RadioButton2, form->RadioButton3}) {
            if (button->text().remove(u'&') == c.set) {
                Click(button);
            }
        }
        const QString set = c.set == QStringLiteral("Color Images") ? QStringLiteral("color")
                            : c.set == QStringLiteral("BW Images")  ? QStringLiteral("bw")
                                                                    : QStringLiteral("all");
        arguments += {"--set", set};
    }
    TypeFileName(QString::fromStdString(PathOf("window.avi")));
    const auto seen = PressWrite({ChooseCompressor(c.compressor), PressKey(Qt::Key_Return)});
    ASSERT_EQ(seen.size(), 2u) << Describe(seen);
    ASSERT_EQ(seen[1].text.toStdString(), "File successfully saved to disk") << Describe(seen);

    const clitest::ToolRun run = clitest::RunTool(arguments, folder_.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QByteArray window = Bytes(PathOf("window.avi"));
    EXPECT_FALSE(window.isEmpty());
    EXPECT_TRUE(window == Bytes(PathOf("line.avi"))) << "the two files differ";
    if (c.set.isEmpty() && c.options.contains(QStringLiteral("--audio"))) {
        EXPECT_EQ(testsupport::SoundProbe(PathOf("window.avi")).SampleRate(), 22050);
    } else {
        EXPECT_THROW(testsupport::SoundProbe{PathOf("window.avi")}, std::runtime_error)
            << "a soundtrack where none was chosen";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, WindowAndCommandLineTest,
    ::testing::Values(
        SameFile{"ColourFfv1", "Color Images", "FFV1 Lossless", "FFV1"},
        SameFile{"GreyMotionJpeg", "BW Images", "Motion JPEG", "MJPG"},
        SameFile{"AllFullFrames", "All Images", "Full Frames (Uncompressed)", "DIB"},
        SameFile{"OwnFfv1", "", "FFV1 Lossless", "FFV1"},
        SameFile{"OwnMotionJpeg", "", "Motion JPEG", "MJPG"},
        SameFile{"OwnPaddedWithASoundtrack",
                 "",
                 "FFV1 Lossless",
                 "FFV1",
                 [](FrameChoices& c, const std::string& song) {
                     c.fit = FrameFit::Pad;
                     c.sound.FileName = song;
                 },
                 {"--fit", "pad", "--audio", "{song}"}},
        SameFile{"OwnScaledToTheShorterSound",
                 "",
                 "Motion JPEG",
                 "MJPG",
                 [](FrameChoices& c, const std::string& song) {
                     c.fit = FrameFit::Scale;
                     c.sound.FileName = song;
                     c.sound.Length = AviSoundLength::Shortest;
                     c.sound.OffsetSeconds = -0.95;
                 },
                 {"--fit", "scale", "--audio", "{song}", "--shortest", "--audio-offset", "-0.95"}},
        SameFile{"OwnSizedHeldOnABackground",
                 "",
                 "FFV1 Lossless",
                 "FFV1",
                 [](FrameChoices& c, const std::string&) {
                     c.size = QSize(300, 0);
                     c.fit = FrameFit::Pad;
                     c.secondsPerPicture = 0.2;
                     c.background = qRgb(0x33, 0x66, 0x99);
                 },
                 {"--size", "300x", "--fit", "pad", "--seconds-per-picture", "0.2", "--background",
                  "#336699"}},
        SameFile{"OwnScaledIntoASize",
                 "",
                 "Motion JPEG",
                 "MJPG",
                 [](FrameChoices& c, const std::string&) {
                     c.size = QSize(0, 200);
                     c.fit = FrameFit::Scale;
                 },
                 {"--size", "x200"}},
        SameFile{"OwnByTimeAsStored",
                 "",
                 "FFV1 Lossless",
                 "FFV1",
                 [](FrameChoices& c, const std::string&) {
                     c.order = PictureOrder::Time;
                     c.autoRotate = false;
                 },
                 {"--sort", "time", "--no-auto-rotate"}},
        SameFile{"ColourAsAlwaysWhateverTheChoices", "Color Images", "FFV1 Lossless", "FFV1",
                 [](FrameChoices& c, const std::string& song) {
                     c.fit = FrameFit::Pad;
                     c.sound.FileName = song;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace apptest
