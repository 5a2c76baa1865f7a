#include "TgaPicture.h"

#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "ByteCursor.h"
#include "DibInfo.h"
#include "PictureBytes.h"
#include "PictureFault.h"

namespace {

// The footer's signature, its full stop and NUL: the footer's last 18 of 26
// bytes.
constexpr char kSignature[] = "TRUEVISION-XFILE.";
constexpr std::size_t kSignatureBytes = sizeof kSignature;
static_assert(kSignatureBytes == 18);

enum class Kind { Mapped, TrueColour, Grey };

struct TgaHeader {
    Kind kind = Kind::TrueColour;
    bool runs = false;
    int width = 0;
    int height = 0;
    unsigned pixelBits = 0;
    unsigned pixelBytes = 0;
    unsigned mapFirst = 0;  // the index of the map's first entry
    unsigned mapLength = 0;
    unsigned mapEntryBytes = 0;
    bool rightToLeft = false;
    bool topToBottom = false;
    std::uint64_t mapAt = 0;  // where the colour map starts
};

bool DepthTaken(Kind kind, unsigned bits) {
    switch (kind) {
        case Kind::Mapped:
            return bits == 8;
        case Kind::TrueColour:
            return bits == 15 || bits == 16 || bits == 24 || bits == 32;
        case Kind::Grey:
            return bits == 8 || bits == 16;  // 16: grey, then alpha
    }
    return false;
}

const char* NameOf(Kind kind) {
    switch (kind) {
        case Kind::Mapped:
            return "colour-mapped";
        case Kind::TrueColour:
            return "true-colour";
        case Kind::Grey:
            return "grey";
    }
    return "";
}

// The 18-byte header field by field, the image ID and the colour map
// skipped; leaves the cursor at the pixel data.
TgaHeader ReadHeader(ByteCursor& in) {
    TgaHeader header;
    const unsigned idBytes = in.U8();
    const unsigned mapType = in.U8();
    const unsigned imageType = in.U8();
    const unsigned mapFirst = in.U16Le();
    const unsigned mapLength = in.U16Le();
    const unsigned mapEntryBits = in.U8();
    in.Skip(4);  // the origin on a screen
    header.width = in.U16Le();
    header.height = in.U16Le();
    header.pixelBits = in.U8();
    const unsigned descriptor = in.U8();
    CheckSize(header.width, header.height);
    if (imageType == 0) {
        Damaged("it holds no image");
    }
    const unsigned base = imageType & 7;  // 9 to 11: 1 to 3 in runs
    if ((imageType & ~8u) != base || base < 1 || base > 3) {
        NotRead("TGA (image type " + std::to_string(imageType) + ")");
    }
    if (mapType > 1) {
        Damaged("its colour map type is not valid");
    }
    header.kind = base == 1 ? Kind::Mapped : base == 2 ? Kind::TrueColour : Kind::Grey;
    header.runs = imageType >= 9;
    if (!DepthTaken(header.kind, header.pixelBits)) {
        NotRead("TGA (" + std::to_string(header.pixelBits) + "-bit " + NameOf(header.kind) +
                " pixels)");
    }
    if ((descriptor & 0xC0) != 0) {
        NotRead("TGA (interleaved rows)");
    }
    header.pixelBytes = (header.pixelBits + 7) / 8;
    header.rightToLeft = (descriptor & 0x10) != 0;
    header.topToBottom = (descriptor & 0x20) != 0;
    if (mapType == 1) {
        if (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 && mapEntryBits != 32) {
            Damaged("its colour map entries are not valid");
        }
        header.mapFirst = mapFirst;
        header.mapLength = mapLength;
        header.mapEntryBytes = (mapEntryBits + 7) / 8;
    }
    if (header.kind == Kind::Mapped && header.mapLength == 0) {
        Damaged("its colour map is missing");
    }
    in.Skip(idBytes);
    header.mapAt = in.Position();
    in.Skip(std::uint64_t{header.mapLength} * header.mapEntryBytes);
    return header;
}

// A stored colour of 2, 3 or 4 bytes, blue first; 5-bit channels widened
// by three bits, as Qt's readers widen them.
RGBQUAD ColourOf(const std::uint8_t* stored, unsigned bytes) {
    if (bytes == 2) {
        const unsigned value = stored[0] | (stored[1] << 8);
        return RGBQUAD{static_cast<BYTE>((value & 0x1F) << 3),
                       static_cast<BYTE>(((value >> 5) & 0x1F) << 3),
                       static_cast<BYTE>(((value >> 10) & 0x1F) << 3), 0};
    }
    return RGBQUAD{stored[0], stored[1], stored[2], 0};
}

// Where pixels go, in the file's order: rows of 8 or 24 bits, or nowhere
// when only checking.
class PixelRows {
  public:
    PixelRows(const TgaHeader& header, std::span<std::uint8_t> rows)
        : header_(header),
          outBytes_(header.kind == Kind::TrueColour ? 3 : 1),
          stride_(DibStride(header.width, outBytes_ * 8)),
          rows_(rows) {}

    bool Wanted() const { return !rows_.empty(); }

    // count copies of one stored pixel.
    void Put(const std::uint8_t* stored, std::uint64_t count) {
        std::uint8_t out[3] = {stored[0], 0, 0};
        if (outBytes_ == 3) {
            const RGBQUAD colour = ColourOf(stored, header_.pixelBytes);
            out[0] = colour.rgbBlue;
            out[1] = colour.rgbGreen;
            out[2] = colour.rgbRed;
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            const int column = header_.rightToLeft ? header_.width - 1 - x_ : x_;
            std::memcpy(rows_.data() + row_ * stride_ + std::size_t(column) * outBytes_, out,
                        outBytes_);
            if (++x_ == header_.width) {
                x_ = 0;
                ++row_;
            }
        }
    }

  private:
    const TgaHeader& header_;
    unsigned outBytes_;
    std::size_t stride_;
    std::span<std::uint8_t> rows_;
    int x_ = 0;
    std::size_t row_ = 0;
};

// The pixel data, uncompressed or in packets of up to 128 pixels: one
// pixel repeated, or that many pixels as they are. Packets may run on from
// one row to the next; none may run past the last pixel.
void ReadPixels(ByteCursor& in, const TgaHeader& header, PixelRows& rows) {
    const std::uint64_t pixels = std::uint64_t(header.width) * std::uint64_t(header.height);
    const unsigned bytes = header.pixelBytes;
    std::array<std::uint8_t, 128 * 4> stored{};
    if (!header.runs) {
        if (in.Left() < pixels * bytes) {
            EndsEarly();
        }
        for (std::uint64_t done = 0; rows.Wanted() && done < pixels;) {
            const std::uint64_t count = std::min<std::uint64_t>(128, pixels - done);
            in.Read(std::span(stored).first(count * bytes));
            for (std::uint64_t i = 0; i < count; ++i) {
                rows.Put(stored.data() + i * bytes, 1);
            }
            done += count;
        }
        return;
    }
    for (std::uint64_t done = 0; done < pixels;) {
        const unsigned packet = in.U8();
        const std::uint64_t count = (packet & 0x7F) + 1;
        if (count > pixels - done) {
            Damaged("a pixel run goes past the end of the picture");
        }
        const bool repeated = (packet & 0x80) != 0;
        if (!rows.Wanted()) {
            in.Skip((repeated ? 1 : count) * bytes);
        } else if (repeated) {
            in.Read(std::span(stored).first(bytes));
            rows.Put(stored.data(), count);
        } else {
            in.Read(std::span(stored).first(count * bytes));
            for (std::uint64_t i = 0; i < count; ++i) {
                rows.Put(stored.data() + i * bytes, 1);
            }
        }
        done += count;
    }
}

// 256 entries: index i shows the map's entry i - mapFirst, black where the
// map has none.
std::vector<RGBQUAD> MapColours(const PictureBytes& bytes, const TgaHeader& header) {
    std::vector<RGBQUAD> colours(256, RGBQUAD{0, 0, 0, 0});
    ByteCursor map(bytes, header.mapAt);
    std::array<std::uint8_t, 4> entry{};
    for (unsigned i = 0; i < header.mapLength && header.mapFirst + i < 256; ++i) {
        map.Read(std::span(entry).first(header.mapEntryBytes));
        colours[header.mapFirst + i] = ColourOf(entry.data(), header.mapEntryBytes);
    }
    return colours;
}

}  // namespace

bool HasTgaFooter(const PictureBytes& bytes) {
    std::array<std::uint8_t, kSignatureBytes> end{};
    return bytes.Size() >= 18 + 26 &&
           bytes.ReadAt(bytes.Size() - kSignatureBytes, end) == end.size() &&
           std::memcmp(end.data(), kSignature, kSignatureBytes) == 0;
}

PictureHeader CheckTga(const PictureBytes& bytes) {
    ByteCursor in(bytes);
    const TgaHeader header = ReadHeader(in);
    PixelRows nowhere(header, {});
    ReadPixels(in, header, nowhere);
    return {"tga", header.width, header.height};
}

DecodedPicture DecodeTga(const PictureBytes& bytes) {
    ByteCursor in(bytes);
    const TgaHeader header = ReadHeader(in);
    const int bitCount = header.kind == Kind::TrueColour ? 24 : 8;
    std::vector<std::uint8_t> rows(DibStride(header.width, bitCount) * header.height);
    PixelRows into(header, rows);
    ReadPixels(in, header, into);
    const std::vector<RGBQUAD> colours = header.kind == Kind::Mapped ? MapColours(bytes, header)
                                         : header.kind == Kind::Grey ? GreyLevels()
                                                                     : std::vector<RGBQUAD>{};
    // A DIB's rows run bottom to top unless its height is negative.
    const int height = header.topToBottom ? -header.height : header.height;
    return DecodedPicture(DibInfo(header.width, height, bitCount, colours), std::move(rows));
}
