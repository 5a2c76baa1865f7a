/*
 * Builds the table of damaged and oversized pictures that the reader tests feed in, each paired
 * with the exact message the program must give. MalformedPictures starts from the well-formed
 * samples and cuts each one short three ways. It then uses the BMP, PNG, JPEG, GIF, PPM, TGA and
 * TIFF builders and patches single header fields, so that a claimed size, colour count, mask or
 * run disagrees with the data. Some rows carry a sparseSize, and WriteMalformed writes their bytes
 * and extends the file to that size, so a multi-gigabyte case costs almost no disk.
 */
#include "MalformedPictures.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <stdexcept>

#include "PictureKinds.h"
#include "PictureSamples.h"

namespace picturetest {

namespace {

// 30 × 3 = 90 bytes of pixels per row, rounded up to the next multiple of four, 92.
constexpr int kWidth = 30;  // rows of 24 bits end in two bytes of padding
constexpr int kHeight = 20;
const std::string kEndsEarly = "its data ends early";

// The caller must keep at + 4 within bytes.
void Patch32Le(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

void Patch32Be(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * (3 - i))) & 0xFF);
    }
}

void Patch16Be(std::string& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<char>((value >> 8) & 0xFF);
    bytes[at + 1] = static_cast<char>(value & 0xFF);
}

// A PNG whose header chunk says width x height, its checksum made right.
std::string PngSized(std::string png, std::uint32_t width, std::uint32_t height) {
    // Width and height are the first two IHDR data fields, at 16 and 20, after the 8-byte
    // signature and the chunk's length and type. The CRC is recomputed over the type and 13 data
    // bytes (offsets 12 to 28) and stored at 29, so only the size is wrong, not the checksum.
    Patch32Be(png, 16, width);
    Patch32Be(png, 20, height);
    const auto crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));
    Patch32Be(png, 29, crc);
    return png;
}

// A JPEG whose frame header says width x height.
std::string JpegSized(std::string jpeg, std::uint32_t width, std::uint32_t height) {
    // Walks the marker segments after SOI, skipping each by its length field, until it reaches a
    // baseline (C0) or progressive (C2) frame header. Height comes before width there, at at + 5
    // and at + 7. Throws when no frame header is found.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        const std::size_t length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) |
                                   static_cast<unsigned char>(jpeg[at + 3]);
        if (marker == 0xC0 || marker == 0xC2) {
            Patch16Be(jpeg, at + 5, height);
            Patch16Be(jpeg, at + 7, width);
            return jpeg;
        }
        at += 2 + length;
    }
    throw std::runtime_error("no frame header");
}

std::string BmpHeaderOnly(std::int32_t width, std::int32_t height, std::uint16_t bits,
                          std::uint32_t dataBytes) {
    // Sets the file size at offset 2 and the image size at 34 to describe dataBytes of pixels
    // after the 54-byte headers, pixels that are not actually present.
    std::string bmp = BmpBytes(Shape(width, height, bits));
    Patch32Le(bmp, 2, 54 + dataBytes);
    Patch32Le(bmp, 34, dataBytes);
    return bmp;
}

}  // namespace

std::vector<Malformed> MalformedPictures() {
    std::vector<Malformed> cases;
    std::string png;
    std::string jpeg;
    for (const Sample& sample : Samples(kWidth, kHeight)) {
        const std::size_t size = sample.bytes.size();
        // Each sample is cut after 20 bytes, at half its size and one byte short, and all three
        // cuts must be reported as ending early.
        for (const auto& [cut, length] :
             {std::pair{"Header", std::size_t{20}}, std::pair{"Half", size / 2},
              std::pair{"LastByte", size - 1}}) {
            cases.push_back({sample.name + "Cut" + cut, sample.extension,
                             sample.bytes.substr(0, length), 0, false, kEndsEarly});
        }
        // The whole png and jpeg samples are kept for the header patches further down.
        if (sample.name == "png") {
            png = sample.bytes;
        } else if (sample.name == "jpeg") {
            jpeg = sample.bytes;
        }
    }

    // The palette holds 10 entries but colourCount claims 256, so the colour table would run past
    // the end of the file.
    BmpShape longPalette = Shape(4, 4, 8, 0, Palette(10), std::string(16, '\1'));
    longPalette.colourCount = 256;
    BmpShape brokenMasks = Shape(4, 4, 16, 3, {}, std::string(32, '\1'));
    brokenMasks.masks = {0xF800, 0x0760, 0x001F};  // green in two runs of bits
    // RLE8 data claiming 0xFFFFFFF0 bytes, which a sparse row further down backs with a hole that
    // reads as zeros.
    BmpShape hugeRuns = Shape(kWidth, kHeight, 8, 1, Palette(256));
    hugeRuns.dataBytes = 0xFFFFFFF0u;

    // The 106-byte BMP claiming 7,012,356 x 4 pixels at 32 bits.
    std::string claim = BmpHeaderOnly(7012356, 4, 32, 0);
    claim.resize(106, '\0');
    // No pixel data follows the header, yet the expected message is the size refusal rather than
    // an early end.
    cases.push_back({"BmpClaimingSevenMillionColumns", ".bmp", claim, 0, true,
                     "it is 7012356 x 4 pixels, larger than the largest frame, 16384 x 16384"});
    cases.push_back({"BmpZeroWidth", ".bmp", BmpBytes(Shape(0, 4, 24, 0, {}, "xx")), 0, false,
                     "it is damaged: its header gives no valid size"});
    cases.push_back({"BmpNegativeWidth", ".bmp",
                     BmpBytes(Shape(-3, 4, 24, 0, {}, std::string(48, 'x'))), 0, false,
                     "it is damaged: its header gives no valid size"});
    cases.push_back({"BmpZeroHeight", ".bmp", BmpBytes(Shape(3, 0, 24)), 0, false,
                     "it is damaged: its header gives no valid size"});
    cases.push_back(
        {"BmpPaletteLongerThanTheFile", ".bmp", BmpBytes(longPalette), 0, false, kEndsEarly});
    // A depth of 4 bits allows 16 colours, and this table has 17.
    cases.push_back({"BmpMoreColoursThanItsDepth", ".bmp",
                     BmpBytes(Shape(8, 2, 4, 0, Palette(17), std::string(8, '\1'))), 0, false,
                     "it is damaged: its colour table is longer than its depth allows"});
    cases.push_back({"BmpMasksInPieces", ".bmp", BmpBytes(brokenMasks), 0, false,
                     "it is damaged: its colour masks are not valid"});
    // The pixel-data offset at byte 10 of this 4 x 4 sample is moved to 100000, far past the end
    // of the file.
    std::string offsetPastEnd = Samples(4, 4).front().bytes;
    Patch32Le(offsetPastEnd, 10, 100000);
    cases.push_back({"BmpPixelsPastTheEnd", ".bmp", offsetPastEnd, 0, false, kEndsEarly});
    cases.push_back({"BmpCompressedAsJpeg", ".bmp", BmpBytes(Shape(4, 4, 24, 4, {}, "jpeg")), 0,
                     false,
                     "it is a kind of BMP this program does not read (24 bits, compression 4)"});

    const std::vector<std::uint8_t> indices = IndexPattern(kWidth, kHeight, 16);
    std::string runs = IndexRuns(indices, kWidth, kHeight, 8);
    // Dropping the last two bytes removes the 00 01 end-of-bitmap escape.
    runs.resize(runs.size() - 2);  // no end-of-picture mark
    cases.push_back({"Rle8WithoutItsEndMark", ".bmp",
                     BmpBytes(Shape(kWidth, kHeight, 8, 1, Palette(256), runs)), 0, false,
                     kEndsEarly});
    // A run of 5 pixels, then a run of 255, which is more than a 30-pixel row holds; 00 01 then
    // ends the bitmap.
    cases.push_back({"Rle8RunPastTheRow", ".bmp",
                     BmpBytes(Shape(kWidth, kHeight, 8, 1, Palette(256),
                                    std::string("\x05\x01\xFF\x02\x00\x01", 6))),
                     0, false, "it is damaged: a pixel run goes past the edge of the picture"});
    // 00 02 is a delta escape that moves right 1 and up 9 rows, past the top of a 4-row picture.
    cases.push_back(
        {"Rle4MovedPastTheTop", ".bmp",
         BmpBytes(Shape(8, 4, 4, 2, Palette(16), std::string("\x00\x02\x01\x09\x00\x01", 6))), 0,
         false, "it is damaged: a move in its pixel runs goes past the edge of the picture"});
    // A negative height means rows stored top row first, which compressed BMPs cannot use, so the
    // header itself is refused.
    cases.push_back({"Rle4TopRowFirst", ".bmp",
                     BmpBytes(Shape(8, -4, 4, 2, Palette(16), std::string("\x00\x01", 2))), 0,
                     false, "it is damaged: its header is not valid"});

    cases.push_back({"PngOverTheLimit", ".png", PngSized(png, 20000, 20000), 0, true,
                     "it is 20000 x 20000 pixels, larger than the largest frame, 16384 x 16384"});
    // 16000 x 16000 is within the limit, but the data still holds only the 30 x 20 sample.
    cases.push_back({"PngClaimingMorePixelsThanItsDataHold", ".png", PngSized(png, 16000, 16000), 0,
                     false, kEndsEarly});
    cases.push_back({"PngZeroWidth", ".png", PngSized(png, 0, 20), 0, false,
                     "it is damaged: its header gives a size of 0 x 20 pixels"});
    cases.push_back({"JpegClaimingMorePixelsThanItsDataHold", ".jpg", JpegSized(jpeg, 16000, 16000),
                     0, false, kEndsEarly});
    // The first push_back copies gif into its row, so the patches that follow change only the
    // second row. A GIF's logical screen width and height are little-endian, at bytes 6 and 8.
    std::string gif = GifBytes(IndexPattern(4, 4, 256), 4, 4);
    gif[6] = '\x20';  // 20000 wide
    gif[7] = '\x4E';
    cases.push_back({"GifOverTheLimit", ".gif", gif, 0, true,
                     "it is 20000 x 4 pixels, larger than the largest frame, 16384 x 16384"});
    gif[6] = '\x00';  // 16384 x 16384: inside the limit, too large for the GIF reader
    gif[7] = '\x40';
    gif[8] = '\x00';
    gif[9] = '\x40';
    // 16384 × 16384 = 268435456 pixels, exactly the reader's bound, which it requires to be
    // strictly less.
    cases.push_back({"GifOfTheLargestScreen", ".gif", gif, 0, true,
                     "it is 16384 x 16384 pixels, which the GIF reader does not take (it takes "
                     "fewer than 268435456)"});
    // Only 300 bytes against the 16000 × 16000 × 3 that the header promises.
    cases.push_back({"PpmClaimingMorePixelsThanItHolds", ".ppm",
                     "P6\n16000 16000\n255\n" + std::string(300, 'x'), 0, false, kEndsEarly});
    // The 26-byte TGA: a 256 x 256 header and eight bytes of pixels.
    std::string tga = TgaBytes(TgaOf(256, 256)).substr(0, 18) + std::string(8, '\0');
    tga[0] = '\0';  // no image ID
    cases.push_back({"TgaOf26Bytes", ".tga", tga, 0, false, kEndsEarly});
    // Image type 10 is run-length true colour, and cutting three bytes leaves the last run
    // incomplete.
    const std::string tgaRuns = TgaBytes(TgaOf(kWidth, kHeight, 10));
    cases.push_back(
        {"TgaRunsCutShort", ".tga", tgaRuns.substr(0, tgaRuns.size() - 3), 0, false, kEndsEarly});
    // A 2 x 2 picture has four pixels, so the run of 128 appended below overruns it.
    std::string runPastTheEnd = TgaBytes(TgaOf(2, 2, 10)).substr(0, 18 + 17);
    runPastTheEnd += std::string("\xFF\x01\x02\x03", 4);  // 128 of one pixel
    cases.push_back({"TgaRunPastTheLastPixel", ".tga", runPastTheEnd, 0, false,
                     "it is damaged: a pixel run goes past the end of the picture"});
    cases.push_back({"TgaMappedWithoutItsMap", ".tga", TgaBytes(TgaOf(4, 4, 1, 8)), 0, false,
                     "it is damaged: its colour map is missing"});
    TgaShape longMap = TgaOf(4, 4, 1, 8);
    longMap.map = Palette(200);
    // The 200-entry colour map is cut off partway through by the substr.
    cases.push_back({"TgaMapPastTheEnd", ".tga", TgaBytes(longMap).substr(0, 18 + 17 + 300), 0,
                     false, kEndsEarly});
    cases.push_back({"TgaOfHuffmanCodes", ".tga", TgaBytes(TgaOf(4, 4, 32, 8)), 0, false,
                     "it is a kind of TGA (image type 32) this program does not read"});
    cases.push_back({"TgaOverTheLimit", ".tga", TgaBytes(TgaOf(20000, 1)), 0, true,
                     "it is 20000 x 1 pixels, larger than the largest frame, 16384 x 16384"});
    // Decode memory is width × height × bytes per pixel. Here 16384 × 16384 × 16 = 4096 MB, and in
    // the next row 16384 × 8200 × 8 = 1025 MB, one over the 1024 MB allowed.
    cases.push_back({"TiffOfFloatsOverTheDecodeMemory", ".tif",
                     TiffRgbaOfOneStrip(16384, 16384, 32, 3, 64), 0, true,
                     "it is 16384 x 16384 pixels of 128 bits, 4096 MB to decode, more than the "
                     "1024 MB a picture may take"});
    cases.push_back({"TiffOf16BitsOverTheDecodeMemory", ".tif",
                     TiffRgbaOfOneStrip(16384, 8200, 16, 1, 64), 0, true,
                     "it is 16384 x 8200 pixels of 64 bits, 1025 MB to decode, more than the "
                     "1024 MB a picture may take"});
    cases.push_back(
        {"Empty", ".png", "", 0, false, "not a picture in a format this program reads"});

    // Sparse files: large, and nearly all of them a hole that reads as zeros.
    const std::uint32_t bigRow = (26000 * 3 + 3) / 4 * 4;
    // A row is 26000 × 3 = 78000 bytes, already a multiple of four, so bigRow is 78000. The file
    // is 54 + 78000 × 26000 = 2028000054 bytes, and only the header is written.
    cases.push_back({"SparseBmpOverTheLimit", ".bmp",
                     BmpHeaderOnly(26000, 26000, 24, bigRow * 26000),
                     54 + std::uint64_t{bigRow} * 26000, true,
                     "it is 26000 x 26000 pixels, larger than the largest frame, 16384 x 16384"});
    // Only the two signature bytes are real, and every other header field reads as zero from the
    // hole.
    cases.push_back({"SparseSixGigabytesStartingWithBM", ".bmp", "BM", std::uint64_t{6} << 30,
                     false, "it is damaged: its header is not valid"});
    // The hole after the header and palette reads as pairs of zero bytes, each an RLE8 end-of-line
    // escape, so the rows far outnumber the 20 that the header gives.
    cases.push_back({"SparseRunsOfFourGigabytes", ".bmp", BmpBytes(hugeRuns),
                     std::uint64_t{0xFFFFFFF0} + 2000, false,
                     "it is damaged: its pixel runs have more rows than the picture"});
    return cases;
}

void WriteMalformed(const std::string& path, const Malformed& picture) {
    // O_TRUNC makes a rewrite of an existing path start from zero length, so nothing from an
    // earlier, longer case remains.
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        throw std::runtime_error("cannot create " + path);
    }
    // A single write must take every byte, and a short write counts as failure. ftruncate then
    // grows the file to sparseSize, leaving a hole; a sparseSize of zero skips that step.
    const bool written =
        write(file, picture.bytes.data(), picture.bytes.size()) ==
            static_cast<ssize_t>(picture.bytes.size()) &&
        (picture.sparseSize == 0 || ftruncate(file, static_cast<off_t>(picture.sparseSize)) == 0);
    // The descriptor is closed before the throw, so a failed write does not keep it open.
    close(file);
    if (!written) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace picturetest
