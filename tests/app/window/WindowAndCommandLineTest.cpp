// The window and the command line are one frame path: from the same
// pictures, with the same compressor at the same settings, the window's
// write and the command line's are the same file, byte for byte. The
// presets of each set, and pictures of the user's own of two sizes, the
// later ones cropped to the first's frame as both do by default.
#include "WriteCommandFixture.h"
#include "tests/app/command_line/CommandLineFixture.h"

namespace apptest {
namespace {

struct SameFile {
    const char* name;
    QString set;         // a radio button's text; empty: pictures of the user's own
    QString compressor;  // as the dialog lists it
    const char* code;    // as the command line names it
};

void PrintTo(const SameFile& c, std::ostream* out) {
    *out << c.name;
}

class WindowAndCommandLineTest : public WriteCommandTest,
                                 public ::testing::WithParamInterface<SameFile> {
  protected:
    // Presets 3, 0 and 5 as pictures of the user's own: 384 x 288, then
    // 350 x 262, then 384 x 288 again.
    QStringList OwnPictures() {
        QStringList names;
        for (const int index : {3, 0, 5}) {
            const QString name =
                QString::fromStdString(PathOf("own" + std::to_string(index) + ".bmp"));
            EXPECT_TRUE(ImageOfBitmap(Preset(index)).save(name, "BMP"));
            names.append(name);
        }
        return names;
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
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, WindowAndCommandLineTest,
    ::testing::Values(SameFile{"ColourFfv1", "Color Images", "FFV1 Lossless", "FFV1"},
                      SameFile{"GreyMotionJpeg", "BW Images", "Motion JPEG", "MJPG"},
                      SameFile{"AllFullFrames", "All Images", "Full Frames (Uncompressed)", "DIB"},
                      SameFile{"OwnFfv1", "", "FFV1 Lossless", "FFV1"},
                      SameFile{"OwnMotionJpeg", "", "Motion JPEG", "MJPG"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace apptest
