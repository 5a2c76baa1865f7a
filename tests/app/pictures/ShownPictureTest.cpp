// Pictures as viewers show them: each EXIF orientation of a JPEG, and the
// other formats' EXIF places, turned as Qt's own JPEG and TIFF readers turn
// them; the size the check reports as shown; damaged EXIF data ignored; the
// capture times the sort uses; transparency over two backgrounds.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>

#include "ExifSamples.h"
#include "PictureSamples.h"
#include "app/pictures/PictureCheck.h"
#include "app/pictures/PictureDecode.h"
#include "app/pictures/PictureFile.h"
#include "platform/gdi/Gdi.h"
#include "tests/support/TestFiles.h"

namespace picturetest {
namespace {

// The decoded picture as a Qt image of 24 bits, top row first.
QImage AsImage(const DecodedPicture& picture) {
    BITMAPINFOHEADER header{};
    std::memcpy(&header, picture.Info().data(), sizeof header);
    EXPECT_EQ(header.biBitCount, 24);
    QImage image(picture.Width(), picture.Height(), QImage::Format_BGR888);
    const std::size_t stride = (static_cast<std::size_t>(picture.Width()) * 3 + 3) / 4 * 4;
    for (int y = 0; y < picture.Height(); ++y) {
        const int row = header.biHeight < 0 ? y : picture.Height() - 1 - y;
        std::memcpy(image.scanLine(y), picture.Rows().data() + row * stride,
                    static_cast<std::size_t>(picture.Width()) * 3);
    }
    return image.convertToFormat(QImage::Format_RGB888);
}

// The colour of pixel x of the top row, from the colour table or the pixel.
QRgb ColourOf(const DecodedPicture& picture, int x) {
    BITMAPINFOHEADER header{};
    std::memcpy(&header, picture.Info().data(), sizeof header);
    const std::size_t stride =
        (static_cast<std::size_t>(picture.Width()) * header.biBitCount + 31) / 32 * 4;
    const int row = header.biHeight < 0 ? 0 : picture.Height() - 1;
    const std::uint8_t* line = picture.Rows().data() + row * stride;
    if (header.biBitCount == 8) {
        RGBQUAD colour{};
        std::memcpy(&colour, picture.Info().data() + sizeof header + line[x] * sizeof colour,
                    sizeof colour);
        return qRgb(colour.rgbRed, colour.rgbGreen, colour.rgbBlue);
    }
    return qRgb(line[3 * x + 2], line[3 * x + 1], line[3 * x]);
}

// What Qt's reader makes of the bytes, turned by their EXIF orientation.
QImage QtShows(const std::string& bytes, bool autoTransform) {
    QByteArray data = QByteArray::fromStdString(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(autoTransform);
    return reader.read().convertToFormat(QImage::Format_RGB888);
}

// The stored picture as EXIF's orientation says it is shown, by Qt's own
// turns and mirrors.
QImage Turned(const QImage& stored, int orientation) {
    const QImage quarter = stored.transformed(QTransform().rotate(90));
    const QImage threeQuarters = stored.transformed(QTransform().rotate(270));
    switch (orientation) {
        case 2:
            return stored.mirrored(true, false);
        case 3:
            return stored.mirrored(true, true);
        case 4:
            return stored.mirrored(false, true);
        case 5:
            return quarter.mirrored(true, false);
        case 6:
            return quarter;
        case 7:
            return threeQuarters.mirrored(true, false);
        case 8:
            return threeQuarters;
        default:
            return stored;
    }
}

class ShownPictureTest : public testing::Test {
  protected:
    PictureFile Put(const std::string& name, const std::string& bytes) const {
        testsupport::WriteWholeFile(scratch_.File(name), bytes);
        return UserPicture(QString::fromStdString(scratch_.File(name)));
    }
    testsupport::ScratchFolder scratch_{"shown-test"};
};

// 24 x 16: every turn and mirror of it differs from the others.
const QImage kStored = ColourSample(24, 16);

class OrientationTest : public ShownPictureTest, public testing::WithParamInterface<int> {};

TEST_P(OrientationTest, JpegIsTurnedAsQtsReaderTurnsIt) {
    const int orientation = GetParam();
    ExifSpec spec;
    spec.orientation = orientation;
    spec.bigEndian = orientation % 2 == 0;
    const std::string bytes = WithExif(Encoded(kStored, "jpeg"), "jpeg", ExifBlock(spec));
    const PictureFile picture = Put("turned.jpg", bytes);
    const QImage expected = QtShows(bytes, true);
    ASSERT_EQ(expected.size(), Turned(kStored, orientation).size());

    const PictureHeader header = CheckPicture(picture);
    EXPECT_EQ(header.orientation, orientation);
    EXPECT_EQ(ShownSize(header, true), expected.size());
    EXPECT_EQ(ShownSize(header, false), kStored.size());
    EXPECT_EQ(AsImage(DecodePicture(picture)), expected);
    DecodeOptions stored;
    stored.autoRotate = false;
    EXPECT_EQ(AsImage(DecodePicture(picture, stored)), QtShows(bytes, false));
}

INSTANTIATE_TEST_SUITE_P(EveryOrientation, OrientationTest, testing::Range(1, 9));

// PNG and WebP keep EXIF in a chunk of their own, which Qt's readers leave
// alone; TIFF has the orientation in its own directory.
TEST_F(ShownPictureTest, PngWebpAndTiffOrientationsTurnThePicture) {
    for (const char* format : {"png", "webp"}) {
        SCOPED_TRACE(format);
        for (const bool exifHeader : {false, true}) {
            ExifSpec spec;
            spec.orientation = 6;
            spec.exifHeader = exifHeader;
            const std::string bytes = WithExif(Encoded(kStored, format), format, ExifBlock(spec));
            const PictureFile picture = Put(std::string("turned.") + format, bytes);
            EXPECT_EQ(ShownSize(CheckPicture(picture), true), QSize(16, 24));
            // Qt's readers of both leave the EXIF block alone (WebP is lossy).
            EXPECT_EQ(AsImage(DecodePicture(picture)), Turned(QtShows(bytes, true), 6));
        }
    }
    QByteArray tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setTransformation(QImageIOHandler::TransformationRotate270);
    ASSERT_TRUE(writer.write(kStored));
    const PictureFile picture = Put("turned.tif", tiff.toStdString());
    const QImage expected = QtShows(tiff.toStdString(), true);
    EXPECT_EQ(CheckPicture(picture).orientation, 8);
    EXPECT_EQ(AsImage(DecodePicture(picture)), expected);
}

// EXIF data are a courtesy: damaged ones leave the picture as stored.
TEST_F(ShownPictureTest, DamagedExifDataLeaveThePictureAsStored) {
    ExifSpec spec;
    spec.orientation = 6;
    const std::string block = ExifBlock(spec);
    std::string pointsOutside = block;
    pointsOutside[4] = '\xF0';  // IFD0's offset, far past the block
    std::string cutShort = block.substr(0, 14);
    std::string badOrientation = block;
    badOrientation[8 + 2 + 8] = 9;  // no such orientation
    for (const std::string& damaged : {pointsOutside, cutShort, badOrientation}) {
        const PictureFile picture =
            Put("damaged.jpg", WithExif(Encoded(kStored, "jpeg"), "jpeg", damaged));
        EXPECT_EQ(CheckPicture(picture).orientation, 1);
        EXPECT_EQ(AsImage(DecodePicture(picture)).size(), kStored.size());
    }
}

TEST_F(ShownPictureTest, CaptureTimeIsTheOriginalElseTheDateTime) {
    struct Case {
        const char* format;
        ExifSpec spec;
        const char* expected;
    };
    const Case cases[] = {
        {"jpeg",
         {1, "2020:01:02 03:04:05", "2021:01:01 00:00:00", false, false},
         "2020:01:02 03:04:05"},
        {"jpeg", {0, "", "2021:06:07 08:09:10", true, false}, "2021:06:07 08:09:10"},
        {"png", {0, "2019:12:31 23:59:59", "", false, true}, "2019:12:31 23:59:59"},
        {"webp", {0, "2018:02:03 04:05:06", "", true, false}, "2018:02:03 04:05:06"},
        {"jpeg", {0, "    :  :     :  :  ", "", false, false}, ""},
        {"png", {3, "", "", false, false}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.expected);
        const PictureFile picture =
            Put(std::string("timed.") + c.format,
                WithExif(Encoded(kStored, c.format), c.format, ExifBlock(c.spec)));
        EXPECT_EQ(PictureCaptureTime(picture).toStdString(), c.expected);
    }
    EXPECT_TRUE(PictureCaptureTime(Put("plain.png", Encoded(kStored, "png"))).isEmpty());
    EXPECT_TRUE(PictureCaptureTime(UserPicture(QStringLiteral("/nonexistent.jpg"))).isEmpty());
}

// Transparent, half and fully opaque pixels over white and over black:
// a transparent pixel's own colour (green here) never shows.
TEST_F(ShownPictureTest, TransparencyIsComposedOverTheBackground) {
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 255, 0, 0));
    image.setPixel(1, 0, qRgba(255, 0, 0, 128));
    image.setPixel(2, 0, qRgba(0, 0, 255, 255));
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 255, 0, 0), qRgba(0, 0, 255, 255)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(1, 0, 1);
    for (const QRgb background : {qRgb(255, 255, 255), qRgb(0, 0, 0)}) {
        const int b = qRed(background);
        DecodeOptions options;
        options.background = background;
        const QImage shown =
            AsImage(DecodePicture(Put("alpha.png", Encoded(image, "png")), options));
        EXPECT_EQ(shown.pixel(0, 0), background);
        // 128/255 of red, the rest of the background.
        const double half = 128.0 / 255;
        EXPECT_NEAR(qRed(shown.pixel(1, 0)), 255 * half + b * (1 - half), 1.0);
        EXPECT_NEAR(qGreen(shown.pixel(1, 0)), b * (1 - half), 1.0);
        EXPECT_NEAR(qBlue(shown.pixel(1, 0)), b * (1 - half), 1.0);
        EXPECT_EQ(shown.pixel(2, 0), qRgb(0, 0, 255));
        const DecodedPicture decoded =
            DecodePicture(Put("indexed.png", Encoded(indexed, "png")), options);
        EXPECT_EQ(ColourOf(decoded, 0), background) << "a transparent colour table entry";
        EXPECT_EQ(ColourOf(decoded, 1), qRgb(0, 0, 255));
    }
}

}  // namespace
}  // namespace picturetest
