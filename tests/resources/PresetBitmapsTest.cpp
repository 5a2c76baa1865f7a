// The committed preset pictures: their BMP headers field by field, the grey colour table,
// the row padding, a read-back through Qt's own BMP reader, and that the generator in
// tools/generate_presets still draws exactly these bytes.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "tools/generate_presets/PresetPictures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray data = file.readAll();
    return Bytes(data.begin(), data.end());
}

std::uint32_t U16At(const Bytes& b, std::size_t at) {
    return b.at(at) | (b.at(at + 1) << 8);
}
std::uint32_t U32At(const Bytes& b, std::size_t at) {
    return U16At(b, at) | (U16At(b, at + 2) << 16);
}

QString PresetPath(const presets::PresetPicture& preset) {
    return QStringLiteral(RESOURCES_DIR "/presets/") + preset.fileName;
}

// What the BMP headers of each kind of preset must hold.
struct ExpectedLayout {
    std::uint32_t FileSize;
    std::uint32_t PixelOffset;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitCount;
    std::uint32_t rowBytes;
    std::uint32_t rowPixelBytes;
    std::uint32_t ImageSize;
    std::uint32_t coloursUsed;
};

constexpr ExpectedLayout kColour{275'678, 54, 350, 262, 24, 1'052, 1'050, 275'624, 0};
constexpr ExpectedLayout kGrey{111'670, 1'078, 384, 288, 8, 384, 384, 110'592, 256};

class PresetBitmapTest : public testing::TestWithParam<int> {
  protected:
    const presets::PresetPicture& Preset() const {
        return presets::PresetPictures()[static_cast<std::size_t>(GetParam())];
    }
    // Presets 0 to 2 are the colour set, 3 to 5 the greyscale set.
    const ExpectedLayout& Expected() const { return GetParam() < 3 ? kColour : kGrey; }
};

TEST(PresetList, SixPicturesColourSetFirst) {
    const auto pictures = presets::PresetPictures();
    ASSERT_EQ(pictures.size(), 6u);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_EQ(pictures[i].greyscale, i >= 3) << "preset " << i;
    }
}

TEST_P(PresetBitmapTest, HeaderFieldsAreExact) {
    const Bytes file = ReadFile(PresetPath(Preset()));
    const ExpectedLayout& e = Expected();
    ASSERT_EQ(file.size(), e.FileSize) << Preset().fileName;
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(U32At(file, 2), e.FileSize) << "bfSize";
    EXPECT_EQ(U16At(file, 6), 0u) << "bfReserved1";
    EXPECT_EQ(U16At(file, 8), 0u) << "bfReserved2";
    EXPECT_EQ(U32At(file, 10), e.PixelOffset) << "bfOffBits";
    EXPECT_EQ(U32At(file, 14), 40u) << "biSize";
    EXPECT_EQ(U32At(file, 18), e.width) << "biWidth";
    EXPECT_EQ(U32At(file, 22), e.height) << "biHeight (positive: bottom-up)";
    EXPECT_EQ(U16At(file, 26), 1u) << "biPlanes";
    EXPECT_EQ(U16At(file, 28), e.bitCount) << "biBitCount";
    EXPECT_EQ(U32At(file, 30), 0u) << "biCompression";
    EXPECT_EQ(U32At(file, 34), e.ImageSize) << "biSizeImage";
    EXPECT_EQ(U32At(file, 46), e.coloursUsed) << "biClrUsed";
    EXPECT_EQ(U32At(file, 50), 0u) << "biClrImportant";
    EXPECT_EQ(e.PixelOffset + e.rowBytes * e.height, e.FileSize);
}

TEST(GreyPresets, CarryTheGreyRamp) {
    for (int index : {3, 4, 5}) {
        const Bytes file = ReadFile(PresetPath(presets::PresetPictures()[index]));
        ASSERT_EQ(file.size(), kGrey.FileSize) << "preset " << index;
        for (std::size_t i = 0; i < 256; ++i) {
            const std::size_t entry = 54 + 4 * i;
            ASSERT_EQ(file[entry + 0], i) << "blue of entry " << i;
            ASSERT_EQ(file[entry + 1], i) << "green of entry " << i;
            ASSERT_EQ(file[entry + 2], i) << "red of entry " << i;
            ASSERT_EQ(file[entry + 3], 0) << "reserved of entry " << i;
        }
    }
}

TEST_P(PresetBitmapTest, RowPaddingIsZero) {
    const Bytes file = ReadFile(PresetPath(Preset()));
    const ExpectedLayout& e = Expected();
    ASSERT_EQ(file.size(), e.FileSize);
    for (std::uint32_t row = 0; row < e.height; ++row) {
        const std::size_t rowStart = e.PixelOffset + row * e.rowBytes;
        for (std::uint32_t pad = e.rowPixelBytes; pad < e.rowBytes; ++pad) {
            ASSERT_EQ(file[rowStart + pad], 0) << "row " << row << " byte " << pad;
        }
    }
}

// An independent reader sees the picture the generator drew, the right way up and with
// red and blue in their places, and the picture is a picture rather than a flat fill.
TEST_P(PresetBitmapTest, QtReadsBackTheDrawnPicture) {
    QImage read;
    ASSERT_TRUE(read.load(PresetPath(Preset()), "BMP")) << Preset().fileName;
    const QImage drawn = Preset().draw();
    ASSERT_EQ(read.size(), drawn.size());
    const QImage readRgb = read.convertToFormat(QImage::Format_RGB32);
    const QImage drawnRgb = drawn.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> distinct;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            ASSERT_EQ(readRgb.pixel(x, y), drawnRgb.pixel(x, y)) << "at " << x << "," << y;
            distinct.insert(drawnRgb.pixel(x, y));
        }
    }
    EXPECT_GT(distinct.size(), 64u);
}

TEST_P(PresetBitmapTest, GeneratorReproducesTheCommittedBytes) {
    const Bytes committed = ReadFile(PresetPath(Preset()));
    const Bytes generated = presets::EncodePreset(Preset());
    ASSERT_EQ(generated.size(), committed.size());
    EXPECT_TRUE(generated == committed)
        << Preset().fileName << " differs from what tools/generate_presets draws; "
        << "regenerate with: cmake --build build --target presets";
}

INSTANTIATE_TEST_SUITE_P(AllPresets, PresetBitmapTest, testing::Range(0, 6),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Preset" + std::to_string(info.param);
                         });

// The two surveillance frames carry a white stamp with a black outline at top left.
TEST(CameraFrames, CarryTheStampAtTopLeft) {
    for (int index : {3, 4}) {
        const QImage frame = presets::PresetPictures()[static_cast<std::size_t>(index)].draw();
        int white = 0;
        int black = 0;
        for (int y = 8; y < 22; ++y) {
            for (int x = 8; x < 8 + 28 * 12; ++x) {
                const int level = frame.pixelColor(x, y).red();
                white += level == 235;
                black += level == 0;
            }
        }
        EXPECT_GT(white, 300) << "preset " << index;
        EXPECT_GT(black, 300) << "preset " << index;
    }
}

// The PNG icons are renderings of resources/icons/aviwriter.svg
// (tools/render-icons.sh): each of its size, and each the largest one
// scaled down, so a drawing changed without rendering again shows.
TEST(AppIcon, EveryPngIsTheScalableIconAtItsSize) {
    QImage largest;
    ASSERT_TRUE(largest.load(QStringLiteral(RESOURCES_DIR "/icons/aviwriter-512.png"), "PNG"));
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        QImage icon;
        ASSERT_TRUE(
            icon.load(QStringLiteral(RESOURCES_DIR "/icons/aviwriter-%1.png").arg(size), "PNG"));
        ASSERT_EQ(icon.size(), QSize(size, size));
        const QImage expected =
            largest.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        const QImage rendered = icon.convertToFormat(QImage::Format_ARGB32);
        double difference = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const QRgb a = rendered.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                difference += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                              std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b));
            }
        }
        // Rendering at a size and scaling down differ at the edges only.
        EXPECT_LT(difference / (4.0 * size * size), 12.0);
    }
}

}  // namespace
