// Reading the standard BMP file format into what a DIB section is made from,
// and writing uncompressed pictures as BMP files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Exceptions.h"

// Why a BMP file cannot be read. what() is the toolkit's one text for every
// broken picture; Detail() says what is wrong, for messages that name the file.
class EInvalidBmp : public Exception {
  public:
    enum class Reason { NotValid, Unsupported, EndsEarly };
    EInvalidBmp(Reason reason, std::string detail)
        : Exception("Bitmap image is not valid"), reason_(reason), detail_(std::move(detail)) {}
    Reason GetReason() const { return reason_; }
    const std::string& Detail() const { return detail_; }

  private:
    Reason reason_;
    std::string detail_;
};

// The start of a BMP file that holds every header version with a full
// colour table.
inline constexpr std::size_t kBmpHeadBytes = 2048;

// What the headers of a BMP file say, checked for consistency but not yet
// against the file's length. Every header version (the 12-byte OS/2 core
// header included) is reduced to a 40-byte BITMAPINFOHEADER whose
// biCompression is the file's: BI_RGB, BI_BITFIELDS, BI_RLE8 or BI_RLE4.
struct BmpHeader {
    BITMAPINFOHEADER info{};
    std::uint32_t pixelOffset = 0;  // bfOffBits
    std::size_t headerBytes = 0;    // the header as the file stores it
    int Width() const { return info.biWidth; }
    int Height() const { return info.biHeight < 0 ? -info.biHeight : info.biHeight; }
    bool RunLength() const {
        return info.biCompression == BI_RLE8 || info.biCompression == BI_RLE4;
    }
};

// Reads the file and info headers from head, the first kBmpHeadBytes bytes of
// the file (all of it when shorter). Decodes nothing and allocates nothing.
// Raises EInvalidBmp.
BmpHeader ReadBmpHeader(std::span<const std::byte> head);

// Where a BMP file keeps a DIB: the BITMAPINFO (a 40-byte header followed
// by the colour table or the three colour masks), held without allocating
// since files are parsed one after another while a write runs, and where
// the pixel data lie in the file. The BITMAPINFO describes the pixels as a
// DIB holds them: for a run-length encoded file, uncompressed rows of the
// same depth, bottom row first.
struct BmpLayout {
    static constexpr std::size_t kLargestInfo = 40 + 256 * 4;
    std::array<std::uint8_t, kLargestInfo> infoBytes{};
    std::size_t infoSize = 0;
    std::uint32_t compression = BI_RGB;  // how the file stores the pixels
    std::uint64_t pixelOffset = 0;
    std::uint64_t dataBytes = 0;  // the pixel data in the file: rows, or runs
    std::size_t pixelBytes = 0;   // the rows of the DIB, in the header's row order

    std::span<const std::uint8_t> Info() const { return std::span(infoBytes).first(infoSize); }
    bool RunLength() const { return compression == BI_RLE8 || compression == BI_RLE4; }
};

// The layout of a file of fileSize bytes with this header, its colour table
// or masks taken from head. Raises EInvalidBmp, with Reason::EndsEarly when
// the colour table or the pixel data the header promises go past the end of
// the file.
BmpLayout BmpLayoutOf(const BmpHeader& header, std::span<const std::byte> head,
                      std::uint64_t fileSize);

// Both steps at once.
BmpLayout ParseBmpLayout(std::span<const std::byte> head, std::uint64_t fileSize);

// A whole BMP file in memory: its layout and its pixel rows.
struct DibImage : BmpLayout {
    std::span<const std::byte> pixels;  // inside the parsed file's memory
};

// As ParseBmpLayout, for a file held in memory as a whole; pixels are its
// data as stored (the runs of a run-length encoded file).
DibImage ParseBmp(std::span<const std::byte> file);

// An uncompressed picture to write as a BMP file: rows of blue, green, red
// (24 bits) or of indices into colours (8 bits), read top row first, stride
// bytes apart.
struct BmpSource {
    int width = 0;
    int height = 0;
    int bitCount = 24;                 // 8 or 24
    std::span<const RGBQUAD> colours;  // 8 bits: the colour table, at most 256 entries
    const std::uint8_t* topRow = nullptr;
    std::size_t stride = 0;
    bool topRowFirst = false;         // a negative height: the file stores the top row first
    std::int32_t pixelsPerMetre = 0;  // both resolution fields; 2835 is 72 dots per inch
};

// The whole file: BITMAPFILEHEADER, a 40-byte BITMAPINFOHEADER (BI_RGB,
// biClrUsed the number of colours), the colour table, then the rows padded
// to 4 bytes. Raises Exception for what a BMP file cannot hold.
std::vector<std::byte> EncodeBmp(const BmpSource& picture);
