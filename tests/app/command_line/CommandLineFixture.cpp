/*
 * Helpers shared by the command-line tests. RunTool and RunProgram start a program as a child
 * process in a scratch folder, with the display variables removed, and collect its status and both
 * outputs. The picture makers draw fixed, seed-varied images and an RLE8 BMP. ExpectedFrames works
 * out the frames a list of pictures should give, and ExpectFrames decodes an AVI and compares it
 * with them, either exactly or above a PSNR floor.
 */
#include "CommandLineFixture.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstring>

namespace clitest {

// The tool's own build is always run; note that RunProgram takes the environment before the child
// setup, the reverse of this signature.
ToolRun RunTool(const QStringList& arguments, const std::string& folder,
                const ChildSetup& childSetup, const Environment& environment) {
    return RunProgram(QStringLiteral(AVIWRITER_EXECUTABLE), arguments, folder, environment,
                      childSetup);
}

ToolRun RunProgram(const QString& program, const QStringList& arguments, const std::string& folder,
                   const Environment& settings, const ChildSetup& childSetup) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without these, a test would reach whatever display the test runner has; a test that wants
    // one adds it back through settings, e.g. "DISPLAY=:87".
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    // Settings are applied after the removal, so they win. Each one splits at its first '=':
    // "A=b=c" gives name "A" and value "b=c", because section(u'=', 1) runs to the end.
    for (const QString& setting : settings) {
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder));
    // The modifier runs in the child between fork and exec, which is where tests redirect stdout
    // or stderr and set resource limits.
    if (childSetup) {
        process.setChildProcessModifier(childSetup);
    }
    process.start(program, arguments);
    ToolRun run;
    // Waits at most 120000 ms, two minutes. On a failed start or a timeout the child is killed and
    // reaped, so none outlives the test, and a default ToolRun is returned.
    if (!process.waitForStarted() || !process.waitForFinished(120000)) {
        ADD_FAILURE() << program.toStdString()
                      << " did not run: " << process.errorString().toStdString();
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A run ended by a signal counts as crashed; exitCode is only meaningful for a normal exit.
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    // Both streams are read only after the child has finished, from what QProcess buffered.
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

void CommandLineTest::SavePicture(const std::string& name, const QImage& image) const {
    // An ASSERT in a void helper returns only from this helper, so the calling test goes on after
    // a failed save.
    ASSERT_TRUE(image.save(QString::fromStdString(PathOf(name)))) << name;
}

// Each channel is masked into 0..255; e.g. x=1, y=2, seed=1 gives red 7+40=47, green 22+17=39,
// blue (1^2)*5+1=16.
QImage ColourPicture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y,
                           qRgb((x * 7 + seed * 40) & 0xFF, (y * 11 + seed * 17) & 0xFF,
                                ((x ^ y) * 5 + seed) & 0xFF));
        }
    }
    return image;
}

QImage GreyPicture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_Indexed8);
    // Entry i is grey i, so a pixel's index is its grey level; x=1, y=1, seed=0 gives 12.
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i) {
        greys.append(qRgb(i, i, i));
    }
    image.setColorTable(greys);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, static_cast<uint>((x * 9 + y * 3 + seed * 50) & 0xFF));
        }
    }
    return image;
}

QImage PalettePicture(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_Indexed8);
    // Only the fifth entry depends on seed. Pixels cycle through the five indices in stripes 3
    // columns wide and 2 rows tall.
    image.setColorTable({qRgb(200, 30, 30), qRgb(20, 180, 60), qRgb(40, 60, 220),
                         qRgb(250, 240, 10), qRgb(seed * 20 & 0xFF, 0, 128)});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, static_cast<uint>((x / 3 + y / 2 + seed) % 5));
        }
    }
    return image;
}

// The result is a whole BMP file whose pixels are RLE8 encoded-mode pairs (count, index). A run
// never crosses a 5-column block, so a row 12 wide gives runs of 5, 5 and 2.
std::string RunLengthBmp(int width, int height, int seed) {
    std::string runs;
    // A positive height in the header means bottom-up rows, so the bottom row is encoded first.
    for (int row = height - 1; row >= 0; --row) {  // bottom row first
        for (int x = 0; x < width;) {
            // Each 5-column block takes the next of the four palette indices, and each row shifts
            // the cycle by one.
            const int index = (x / 5 + row + seed) % 4;
            int length = 1;
            while (x + length < width && length < 255 && (x + length) / 5 == x / 5) {
                ++length;
            }
            runs += static_cast<char>(length);
            runs += static_cast<char>(index);
            x += length;
        }
        runs += std::string("\0\0", 2);  // end of the row
    }
    runs += std::string("\0\1", 2);  // end of the picture
    const std::uint32_t colours[4] = {0x0000C0, 0x00C000, 0xC00000, 0x808080};
    // 14 bytes of file header, 40 of info header and 16 of palette give 70.
    const auto pixelOffset = static_cast<std::uint32_t>(14 + 40 + sizeof colours);
    std::string file;
    // Both helpers append little-endian, as BMP requires.
    const auto u16 = [&](std::uint32_t v) {
        file += static_cast<char>(v);
        file += static_cast<char>(v >> 8);
    };
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    file += "BM";
    // The file size counts the header, the palette and the runs.
    u32(pixelOffset + static_cast<std::uint32_t>(runs.size()));
    u32(0);
    u32(pixelOffset);
    // The info header's own size. After it come width, height, 1 plane and 8 bits per pixel.
    u32(40);
    u32(static_cast<std::uint32_t>(width));
    u32(static_cast<std::uint32_t>(height));
    u16(1);
    u16(8);
    u32(1);  // BI_RLE8
    // The image size is the encoded length. The resolution is left at 0.
    u32(static_cast<std::uint32_t>(runs.size()));
    u32(0);
    u32(0);
    u32(4);  // colours used
    // 0 important colours means all of them.
    u32(0);
    for (const std::uint32_t colour : colours) {
        u32(colour);
    }
    return file + runs;
}

// index must be 0 to 5, one of the six entries; it is not range-checked here.
QString PresetFile(int index) {
    static const char* const kFiles[] = {
        "hand_with_circuit_board.bmp", "board_camera.bmp",       "blue_bubbles.bmp",
        "press_camera_frame.bmp",      "lathe_camera_frame.bmp", "motorcycle.bmp",
    };
    return QStringLiteral(PRESETS_FOLDER "/") + QString::fromLatin1(kFiles[index]);
}

namespace {

// A picture with transparency as the tool shows it by default: each pixel
// over white, from its premultiplied colour.
QImage OverWhite(const QImage& picture) {
    if (!picture.hasAlphaChannel()) {
        return picture.convertToFormat(QImage::Format_RGB888);
    }
    // In premultiplied form each channel already holds colour times alpha, so adding the white
    // share completes the blend. For example, red 255 at alpha 128 is stored near 128; white adds
    // (255*127+127)/255=127, giving about 255, and green 0 becomes 127.
    QImage shown = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < shown.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
        for (int x = 0; x < shown.width(); ++x) {
            const int white = (255 * (255 - qAlpha(row[x])) + 127) / 255;
            row[x] = qRgb(qRed(row[x]) + white, qGreen(row[x]) + white, qBlue(row[x]) + white);
        }
    }
    return shown.convertToFormat(QImage::Format_RGB888);
}

}  // namespace

// The first picture fixes the frame size, and the frame starts white. The frame then carries over
// between pictures, so a smaller later picture leaves the previous frame showing beyond it, and a
// larger one is cut at the top-left. An undecodable file fails the test and yields an empty list.
std::vector<testsupport::BgrImage> ExpectedFrames(const QStringList& pictureFiles) {
    std::vector<testsupport::BgrImage> frames;
    testsupport::BgrImage frame;
    for (const QString& file : pictureFiles) {
        const QImage picture = OverWhite(QImage(file));
        if (picture.isNull()) {
            ADD_FAILURE() << "cannot decode " << file.toStdString();
            return {};
        }
        if (frames.empty()) {
            frame.width = picture.width();
            frame.height = picture.height();
            frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height * 3, 0xFF);
        }
        const int width = std::min(frame.width, picture.width());
        const int height = std::min(frame.height, picture.height());
        for (int y = 0; y < height; ++y) {
            const uchar* row = picture.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                std::uint8_t* to = frame.Pixel(x, y);
                // The RGB888 bytes R, G, B are stored reversed as B, G, R.
                to[0] = row[x * 3 + 2];  // RGB888 to BGR
                to[1] = row[x * 3 + 1];
                to[2] = row[x * 3];
            }
        }
        frames.push_back(frame);
    }
    return frames;
}

// Counts differing bytes, not pixels, and returns -1 when the sizes differ, so a mismatch is never
// read as equal.
long long DifferingBytes(const testsupport::BgrImage& a, const testsupport::BgrImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) {
        return -1;
    }
    long long differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        differing += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return differing;
}

void ExpectFrames(const std::string& path, const std::vector<testsupport::BgrImage>& expected,
                  double psnrFloor) {
    // ASSERT rather than EXPECT, since front() below needs an element.
    ASSERT_FALSE(expected.empty());
    const testsupport::AviProbe probe(path);
    EXPECT_EQ(probe.StreamCount(), 1);
    EXPECT_EQ(probe.Width(), expected.front().width);
    EXPECT_EQ(probe.Height(), expected.front().height);
    // The declared count in the header and the decoded count are checked separately.
    EXPECT_EQ(probe.DeclaredFrameCount(), static_cast<std::int64_t>(expected.size()));
    const auto frames = probe.DecodeFrames();
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        // The size check comes first, so a -1 is never compared as a byte count.
        ASSERT_GE(DifferingBytes(frames[i], expected[i]), 0) << "size differs";
        // A floor of 0 asks for byte-for-byte equality; any other value is the minimum PSNR, for
        // lossy or scaled frames.
        if (psnrFloor == 0) {
            EXPECT_EQ(DifferingBytes(frames[i], expected[i]), 0);
        } else {
            EXPECT_GE(
                testsupport::Psnr(frames[i], expected[i], expected[i].width, expected[i].height),
                psnrFloor);
        }
    }
}

}  // namespace clitest
