// The picture readers in-process: every sample kind decodes to what Qt's own
// readers make of it, BMP runs move and end rows as they say, every
// malformed picture is refused by the check and by the decode with its
// reason, and a decoded picture reaches the toolkit's bitmap.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstring>
#include <thread>

#include "MalformedPictures.h"
#include "PictureKinds.h"
#include "PictureSamples.h"
#include "app/pictures/PictureCheck.h"
#include "app/pictures/PictureDecode.h"
#include "app/pictures/PictureError.h"
#include "app/pictures/PictureFile.h"
#include "app/pictures/PictureToBitmap.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/TestFiles.h"

namespace picturetest {
namespace {

// The colour of a pixel of a decoded picture, as 0xRRGGBB, read from its
// DIB description: what a frame would show.
QRgb ColourAt(const DecodedPicture& picture, int x, int y) {
    BITMAPINFOHEADER header{};
    std::memcpy(&header, picture.Info().data(), sizeof header);
    const int bits = header.biBitCount;
    const std::size_t stride = (static_cast<std::size_t>(picture.Width()) * bits + 31) / 32 * 4;
    const int row = header.biHeight < 0 ? y : picture.Height() - 1 - y;
    const std::uint8_t* line = picture.Rows().data() + static_cast<std::size_t>(row) * stride;
    const auto fromTable = [&](unsigned index) {
        RGBQUAD colour{};
        std::memcpy(&colour, picture.Info().data() + sizeof header + index * sizeof colour,
                    sizeof colour);
        return qRgb(colour.rgbRed, colour.rgbGreen, colour.rgbBlue);
    };
    switch (bits) {
        case 4:
            return fromTable(x % 2 == 0 ? line[x / 2] >> 4 : line[x / 2] & 0x0F);
        case 8:
            return fromTable(line[x]);
        case 16: {  // 5-6-5, as the samples' masks say, scaled as Qt's reader scales
            const unsigned value = line[2 * x] | (line[2 * x + 1] << 8);
            return qRgb(static_cast<int>((value >> 11) * 8),
                        static_cast<int>(((value >> 5) & 0x3F) * 4),
                        static_cast<int>((value & 0x1F) * 8));
        }
        default:
            return qRgb(line[x * bits / 8 + 2], line[x * bits / 8 + 1], line[x * bits / 8]);
    }
}

class PictureReadersTest : public testing::Test {
  protected:
    PictureFile Put(const std::string& name, const std::string& bytes) const {
        testsupport::WriteWholeFile(scratch_.File(name), bytes);
        return UserPicture(QString::fromStdString(scratch_.File(name)));
    }
    testsupport::ScratchFolder scratch_{"pictures-test"};
};

TEST_F(PictureReadersTest, EverySampleDecodesAsQtReadsIt) {
    const std::map<std::string, int> depths = {
        {"bmp24", 24}, {"bmp8", 8}, {"rle8", 8}, {"rle4", 4}, {"bitfields", 16}, {"core", 8},
    };
    for (const Sample& sample : Samples(30, 20)) {
        SCOPED_TRACE(sample.name);
        const PictureFile file = Put(sample.name + sample.extension, sample.bytes);
        const PictureHeader header = CheckPicture(file);
        EXPECT_EQ(header.width, 30);
        EXPECT_EQ(header.height, 20);
        const DecodedPicture picture = DecodePicture(file);
        ASSERT_EQ(picture.Width(), 30);
        ASSERT_EQ(picture.Height(), 20);
        const auto depth = depths.find(sample.name);
        EXPECT_EQ(picture.BitCount(), depth != depths.end() ? depth->second : 24);
        const QImage qt = QImage(file.path).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(qt.isNull());
        int differing = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 30; ++x) {
                differing += (ColourAt(picture, x, y) & 0xFFFFFF) != (qt.pixel(x, y) & 0xFFFFFF);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// Every colour type, depth and interlace method of PNG, decoded row by row
// into 8 bits by libpng, shows what Qt's reader shows: 16-bit samples
// rounded alike, indices past the palette shown as index 0, alpha and the
// transparent colour composed over white, the default background (palette
// pictures in their colour table, the others in 24 bits; libpng composes
// 16-bit samples before it rounds, within two levels of what Qt's 8-bit
// alpha gives). 37 x 11 leaves every pass of interlacing a part-filled last
// block.
TEST_F(PictureReadersTest, EveryPngKindDecodesAsQtReadsIt) {
    std::vector<std::uint32_t> shortPalette = Palette(200);  // 8-bit indices reach 255
    const std::string alphas("\x00\x40\x80\xFF\x10", 5);
    const std::string grey8("\x00\x25", 2);
    const std::string rgb16("\x12\x34\x56\x78\x9A\xBC", 6);
    struct Kind {
        const char* name;
        PngShape shape;
        int bitCount;
    };
    const auto shape = [](int depth, int colourType, bool interlaced = false,
                          std::vector<std::uint32_t> palette = {}, std::string transparency = {}) {
        return PngShape{
            37, 11, depth, colourType, interlaced, std::move(palette), std::move(transparency)};
    };
    const Kind kinds[] = {
        {"grey1", shape(1, 0), 8},
        {"grey2 interlaced", shape(2, 0, true), 8},
        {"grey4", shape(4, 0), 8},
        {"grey8 transparent", shape(8, 0, false, {}, grey8), 24},
        {"grey16", shape(16, 0), 8},
        {"grey16 interlaced transparent", shape(16, 0, true, {}, grey8), 24},
        {"rgb8", shape(8, 2), 24},
        {"rgb8 transparent", shape(8, 2, false, {}, rgb16), 24},
        {"rgb16", shape(16, 2), 24},
        {"rgb16 interlaced", shape(16, 2, true), 24},
        {"palette1", shape(1, 3, false, Palette(2)), 8},
        {"palette2 transparent", shape(2, 3, false, Palette(4), alphas), 8},
        {"palette4 interlaced", shape(4, 3, true, Palette(16)), 8},
        {"palette8 short", shape(8, 3, false, shortPalette, alphas), 8},
        {"grey alpha8", shape(8, 4), 24},
        {"grey alpha16 interlaced", shape(16, 4, true), 24},
        {"rgba8", shape(8, 6), 24},
        {"rgba16", shape(16, 6), 24},
        {"rgba16 interlaced", shape(16, 6, true), 24},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string bytes = PngBytes(kind.shape);
        const QImage qt = QImage::fromData(QByteArray::fromStdString(bytes), "png")
                              .convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(qt.isNull());
        const DecodedPicture picture = DecodePicture(Put("kind.png", bytes));
        ASSERT_EQ(picture.Width(), 37);
        ASSERT_EQ(picture.Height(), 11);
        EXPECT_EQ(picture.BitCount(), kind.bitCount);
        int differing = 0;
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 37; ++x) {
                const QRgb shown = ColourAt(picture, x, y);
                const QRgb stored = qt.pixel(x, y);
                const double alpha = qAlpha(stored) / 255.0;
                const auto over = [&](int channel, int of) {
                    return std::abs(channel - (of * alpha + 255 * (1 - alpha))) > 2.0;
                };
                differing += over(qRed(shown), qRed(stored)) ||
                             over(qGreen(shown), qGreen(stored)) ||
                             over(qBlue(shown), qBlue(stored));
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// The colour a TGA pixel's stored bytes stand for: 5-bit channels widened
// by three bits, as Qt's readers widen them; black for an index the map
// does not hold.
QRgb TgaColour(const TgaShape& shape, int x, int y) {
    const std::vector<std::uint8_t> stored = TgaPixel(shape, x, y);
    const auto widened = [](unsigned five) { return static_cast<int>((five & 0x1F) << 3); };
    switch (shape.imageType & 7) {
        case 1: {
            const int entry = stored[0] - shape.mapFirst;
            if (entry < 0 || entry >= static_cast<int>(shape.map.size())) {
                return qRgb(0, 0, 0);
            }
            const QRgb colour = shape.map[entry];
            return shape.mapEntryBits == 16
                       ? qRgb(widened(qRed(colour) >> 3), widened(qGreen(colour) >> 3),
                              widened(qBlue(colour) >> 3))
                       : colour;
        }
        case 3:
            return qRgb(stored[0], stored[0], stored[0]);
        default:
            if (stored.size() == 2) {
                const unsigned value = stored[0] | (stored[1] << 8);
                return qRgb(widened(value >> 10), widened(value >> 5), widened(value));
            }
            return qRgb(stored[2], stored[1], stored[0]);
    }
}

// Every TGA kind: true colour of 15 to 32 bits, grey, colour-mapped with
// maps of 16 to 32 bits that start past index 0, uncompressed and in runs
// that run on across rows, both row orders, right to left, with and
// without the footer (which alone makes a file of any name a TGA).
TEST_F(PictureReadersTest, EveryTgaKindDecodesToItsColours) {
    const std::vector<std::uint32_t> map = Palette(30);
    struct Kind {
        const char* name;
        TgaShape shape;
        int bitCount;
        const char* file = "kind.tga";
    };
    const auto shape = [&](int type, int bits, bool topDown = false, bool rightToLeft = false,
                           int mapBits = 0, bool footer = false) {
        return TgaShape{
            37,      11,          type, bits,
            topDown, rightToLeft, 10,   mapBits == 0 ? std::vector<std::uint32_t>{} : map,
            mapBits, footer};
    };
    const Kind kinds[] = {
        {"true24 bottom to top, no footer", shape(2, 24), 24},
        {"true32 top to bottom, footer", shape(2, 32, true, false, 0, true), 24, "kind.picture"},
        {"true16", shape(2, 16), 24},
        {"true15 runs right to left", shape(10, 15, false, true), 24},
        {"true24 runs top to bottom", shape(10, 24, true), 24},
        {"grey8", shape(3, 8), 8},
        {"grey16 runs", shape(11, 16, true), 8},
        {"mapped, 24-bit map", shape(1, 8, false, false, 24), 8},
        {"mapped runs, 16-bit map", shape(9, 8, true, false, 16), 8},
        {"mapped runs, 32-bit map, footer", shape(9, 8, false, true, 32, true), 8},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const PictureFile file = Put(kind.file, TgaBytes(kind.shape));
        const PictureHeader header = CheckPicture(file);
        EXPECT_EQ(header.format, "tga");
        const DecodedPicture picture = DecodePicture(file);
        ASSERT_EQ(picture.Width(), 37);
        ASSERT_EQ(picture.Height(), 11);
        EXPECT_EQ(picture.BitCount(), kind.bitCount);
        int differing = 0;
        for (int y = 0; y < 11; ++y) {
            for (int x = 0; x < 37; ++x) {
                differing += (ColourAt(picture, x, y) & 0xFFFFFF) !=
                             (TgaColour(kind.shape, x, y) & 0xFFFFFF);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// 4 x 3 of 8 bits: the bottom row's run, a row ended early, a move right
// and up, and the end of the picture before the top row is done. What no
// run sets stays index 0.
TEST_F(PictureReadersTest, RunsMoveAndEndRowsWhereTheySay) {
    const std::string runs8("\x02\x01\x00\x00\x00\x02\x01\x01\x01\x02\x00\x01", 12);
    const PictureFile eight = Put("runs8.bmp", BmpBytes(Shape(4, 3, 8, 1, Palette(4), runs8)));
    const DecodedPicture picture = DecodePicture(eight);
    ASSERT_EQ(picture.BitCount(), 8);
    const std::vector<std::uint8_t> rows(picture.Rows().begin(), picture.Rows().end());
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));

    // 8 x 1 of 4 bits: a literal stretch of three (one pad byte) and a run
    // alternating two indices.
    const std::string runs4("\x00\x03\x12\x30\x05\x45\x00\x01", 8);
    const PictureFile four = Put("runs4.bmp", BmpBytes(Shape(8, 1, 4, 2, Palette(16), runs4)));
    const DecodedPicture packed = DecodePicture(four);
    ASSERT_EQ(packed.BitCount(), 4);
    const std::vector<std::uint8_t> nibbles(packed.Rows().begin(), packed.Rows().end());
    EXPECT_EQ(nibbles, (std::vector<std::uint8_t>{0x12, 0x34, 0x54, 0x54}));
}

TEST_F(PictureReadersTest, MalformedPicturesAreRefusedWithTheirReason) {
    for (const Malformed& bad : MalformedPictures()) {
        SCOPED_TRACE(bad.name);
        const std::string name = "bad" + bad.extension;
        WriteMalformed(scratch_.File(name), bad);
        const PictureFile file = UserPicture(QString::fromStdString(scratch_.File(name)));
        const std::string message =
            "cannot read picture '" + scratch_.File(name) + "': " + bad.reason;
        const auto kind =
            bad.tooLarge ? PictureError::Kind::TooLarge : PictureError::Kind::Unreadable;
        for (const bool decode : {false, true}) {
            try {
                if (decode) {
                    DecodePicture(file);
                } else {
                    CheckPicture(file);
                }
                ADD_FAILURE() << (decode ? "decoded" : "passed the check");
            } catch (const PictureError& error) {
                EXPECT_EQ(error.what(), message);
                EXPECT_EQ(error.GetKind(), kind);
            }
        }
    }
}

// Damage that only the decoder sees: the structure is whole, the data in it
// are not. The decode refuses what the check let through.
TEST_F(PictureReadersTest, DamageInsideTheDataIsRefusedByTheDecode) {
    const QImage colour = ColourSample(64, 48);
    std::string jpeg = Encoded(colour, "jpeg");
    const std::size_t scan = jpeg.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    jpeg.erase(scan + 40, (jpeg.size() - scan) / 2);  // the end marker stays
    std::string png = Encoded(colour, "png");
    const std::size_t data = png.find("IDAT");
    png[data + 30] = static_cast<char>(png[data + 30] ^ 0x55);

    for (const auto& [name, bytes, reason] :
         {std::tuple{"cut.jpg", jpeg,
                     "it is damaged: Corrupt JPEG data: premature end of data segment"},
          std::tuple{"flipped.png", png, "it is damaged: IDAT: invalid bit length repeat"}}) {
        SCOPED_TRACE(name);
        const PictureFile file = Put(name, bytes);
        EXPECT_NO_THROW(CheckPicture(file));
        try {
            DecodePicture(file);
            ADD_FAILURE() << "decoded";
        } catch (const PictureError& error) {
            EXPECT_EQ(error.what(), "cannot read picture '" + scratch_.File(name) + "': " + reason);
        }
    }
}

// Decoded on another thread, shown on this one; a second picture of the same
// layout goes into the same bitmap without a new one.
TEST_F(PictureReadersTest, DecodedOnAnyThreadLoadedIntoTheBitmap) {
    const PictureFile first = Put("a.png", Encoded(ColourSample(30, 20), "png"));
    const PictureFile second =
        Put("b.png", Encoded(ColourSample(30, 20).mirrored(true, false), "png"));
    std::optional<DecodedPicture> decoded;
    std::thread reader([&] { decoded = DecodePicture(first); });
    reader.join();
    ASSERT_TRUE(decoded.has_value());
    TBitmap bitmap;
    LoadIntoBitmap(*decoded, bitmap);
    const HBITMAP handle = bitmap.Handle();
    const DecodedPicture next = DecodePicture(second);
    LoadIntoBitmap(next, bitmap);
    EXPECT_EQ(bitmap.Handle(), handle) << "the same layout reuses the bitmap's pixels";
    const std::vector<std::uint32_t> shown = ReadTopDownPixels(bitmap);
    ASSERT_EQ(shown.size(), 600u);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(shown[y * 30 + x], ColourAt(next, x, y) & 0xFFFFFF) << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace picturetest
