/*
 * Builds picture files byte by byte, in the formats' own layouts. PNG rows come from PngSample
 * through Row, are packed at the shape's depth, ordered by the interlace passes, compressed with
 * zlib and wrapped in chunks that each carry a CRC. TGA files get a header, an optional colour
 * map, and pixels from TgaPixel in the order the descriptor flags give, either raw or as run and
 * literal packets. The WebP builder wraps an existing still's image chunk in a one-frame
 * animation, and the TIFF builder writes a fixed twelve-field directory whose per-sample arrays
 * sit between the directory and a zero-filled strip.
 */
#include "PictureKinds.h"

#include <zlib.h>

#include <array>
#include <span>

namespace picturetest {

namespace {

// Most significant byte first, as PNG stores chunk lengths, sizes and CRCs.
void PutU32Be(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The CRC covers the four type bytes and the data but not the length, so type must be exactly four
// characters.
void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutU32Be(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = type + data;
    out += typed;
    PutU32Be(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

int ChannelsOf(int colourType) {
    // Indexed by PNG colour type: 6 (RGB and alpha) gives 4 channels, 3 (palette) gives 1. Types 1
    // and 5 are not PNG colour types and give 0.
    constexpr std::array<int, 7> kChannels = {1, 0, 3, 1, 2, 0, 4};
    return kChannels[colourType];
}

// One filtered row of the pixels x = left, left + step, ... of row y.
std::string Row(const PngShape& shape, int y, int left, int step) {
    const int channels = ChannelsOf(shape.colourType);
    // Every PNG row starts with its filter type byte, so an empty pass row is still one byte.
    std::string row(1, '\0');  // filter 0: the bytes as they are
    unsigned bits = 0;
    int filled = 0;
    for (int x = left; x < shape.width; x += step) {
        for (int c = 0; c < channels; ++c) {
            const unsigned sample = PngSample(x, y, c, shape.depth);
            if (shape.depth == 16) {
                row += static_cast<char>(sample >> 8);
                row += static_cast<char>(sample & 0xFF);
                continue;
            }
            // Samples below 8 bits are packed most significant first. At depth 2, four samples
            // fill a byte before it is written. At depth 8, one sample fills it at once.
            bits = (bits << shape.depth) | sample;
            filled += shape.depth;
            if (filled == 8) {
                row += static_cast<char>(bits);
                bits = 0;
                filled = 0;
            }
        }
    }
    // A row whose bits do not end on a byte is padded in the low bits. For example, 37 one-bit
    // samples make 4 bytes plus 5 bits, and the last byte is shifted left by 3.
    if (filled > 0) {
        row += static_cast<char>(bits << (8 - filled));
    }
    return row;
}

// Each pass's first column and row and its steps, as interlacing orders them.
struct Pass {
    int left, top, columnStep, rowStep;
};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};
// The seven Adam7 passes. Pass 1 takes every 8th column and row from (0, 0), and pass 7 takes
// every column of the odd rows.
constexpr Pass kInterlaced[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

void PutU16Le(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32Le(std::string& out, std::uint32_t value) {
    PutU16Le(out, value & 0xFFFF);
    PutU16Le(out, value >> 16);
}

}  // namespace

unsigned PngSample(int x, int y, int channel, int depth) {
    // Mixing x, y and channel with different factors makes neighbouring pixels and channels
    // differ. The low bits then cycle through the whole range of small depths: at depth 2, x = 1,
    // y = 0, channel 0 gives 37 & 3 = 1.
    const unsigned spread = static_cast<unsigned>(x * 37 + y * 101 + channel * 59);
    if (depth == 16) {
        // The multiply and offset spread the value over both bytes, so the high and low bytes of a
        // 16-bit sample each vary.
        return (spread * 4099 + 0x1234) & 0xFFFF;
    }
    return spread & ((1u << depth) - 1);
}

std::string PngBytes(const PngShape& shape) {
    std::string header;
    PutU32Be(header, static_cast<std::uint32_t>(shape.width));
    PutU32Be(header, static_cast<std::uint32_t>(shape.height));
    header += static_cast<char>(shape.depth);
    header += static_cast<char>(shape.colourType);
    // Compression method 0 and filter method 0, the only ones PNG defines.
    header += std::string(2, '\0');  // deflate, adaptive filters
    header += static_cast<char>(shape.interlaced ? 1 : 0);

    std::string raw;
    for (const Pass& pass :
         shape.interlaced ? std::span<const Pass>(kInterlaced) : std::span<const Pass>(kWhole)) {
        // A pass whose first column lies past the width holds no pixels. A pass whose first row
        // lies past the height gets no rows from the loop below.
        if (pass.left >= shape.width) {
            continue;  // an empty pass has no rows
        }
        for (int y = pass.top; y < shape.height; y += pass.rowStep) {
            raw += Row(shape, y, pass.left, pass.columnStep);
        }
    }
    // compressBound gives zlib's worst-case output size. The buffer is then cut to the length
    // compress reports.
    std::string data(compressBound(static_cast<uLong>(raw.size())), '\0');
    uLongf dataBytes = static_cast<uLongf>(data.size());
    compress(reinterpret_cast<Bytef*>(data.data()), &dataBytes,
             reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
    data.resize(dataBytes);

    std::string png("\x89PNG\r\n\x1A\n", 8);
    PutChunk(png, "IHDR", header);
    // Chunk order matters to readers: PLTE must come before tRNS, and both must come before IDAT.
    if (!shape.palette.empty()) {
        std::string palette;
        for (const std::uint32_t colour : shape.palette) {
            palette += static_cast<char>((colour >> 16) & 0xFF);
            palette += static_cast<char>((colour >> 8) & 0xFF);
            palette += static_cast<char>(colour & 0xFF);
        }
        PutChunk(png, "PLTE", palette);
    }
    if (!shape.transparency.empty()) {
        PutChunk(png, "tRNS", shape.transparency);
    }
    PutChunk(png, "IDAT", data);
    PutChunk(png, "IEND", "");
    return png;
}

// The fields not set here keep TgaShape's defaults: no map, bottom row first, left to right, no
// footer.
TgaShape TgaOf(int width, int height, int imageType, int pixelBits) {
    TgaShape shape;
    shape.width = width;
    shape.height = height;
    shape.imageType = imageType;
    shape.pixelBits = pixelBits;
    return shape;
}

std::vector<std::uint8_t> TgaPixel(const TgaShape& shape, int x, int y) {
    // Dividing by 3 and by 2 gives each 3 x 2 block one value, so equal neighbours occur for the
    // run packets to find.
    const auto column = static_cast<unsigned>(x / 3);
    const auto row = static_cast<unsigned>(y / 2);
    const unsigned value = column * 37 + row * 101;
    switch (shape.imageType & 7) {
        case 1:
            // Indices run from 0 to 43. This lets a map that starts after 0 and ends before 43
            // leave indices uncovered at both ends.
            return {static_cast<std::uint8_t>(value % 44)};  // past the map at both ends
        case 3:
            // An 8-bit grey pixel is the level alone. Otherwise, the level is followed by the byte
            // 0x80.
            return shape.pixelBits == 8 ? std::vector<std::uint8_t>{std::uint8_t(value)}
                                        : std::vector<std::uint8_t>{std::uint8_t(value), 0x80};
        default: {
            std::vector<std::uint8_t> bytes;
            // (pixelBits + 7) / 8 bytes, so 15 and 16 bits both take 2 bytes, and 32 bits takes 4.
            for (int i = 0; i < (shape.pixelBits + 7) / 8; ++i) {
                bytes.push_back(static_cast<std::uint8_t>(value * (i + 3) + 17 * i));
            }
            return bytes;
        }
    }
}

std::string TgaBytes(const TgaShape& shape) {
    const std::string id = "made by the tests";
    // Entries of 15 or 16 bits take 2 bytes, 24 bits take 3 and 32 bits take 4.
    const int mapEntryBytes = (shape.mapEntryBits + 7) / 8;
    std::string tga;
    tga += static_cast<char>(id.size());
    tga += static_cast<char>(shape.map.empty() ? 0 : 1);
    tga += static_cast<char>(shape.imageType);
    PutU16Le(tga, static_cast<std::uint32_t>(shape.mapFirst));
    PutU16Le(tga, static_cast<std::uint32_t>(shape.map.size()));
    // The entry size is written as 0 when there is no map, matching the map type of 0 above.
    tga += static_cast<char>(shape.map.empty() ? 0 : shape.mapEntryBits);
    PutU32Le(tga, 0);  // origin
    PutU16Le(tga, static_cast<std::uint32_t>(shape.width));
    PutU16Le(tga, static_cast<std::uint32_t>(shape.height));
    tga += static_cast<char>(shape.pixelBits);
    // Image descriptor bit 0x20 puts the top row first, and bit 0x10 the rightmost column first.
    tga += static_cast<char>((shape.topToBottom ? 0x20 : 0) | (shape.rightToLeft ? 0x10 : 0));
    tga += id;
    for (const std::uint32_t colour : shape.map) {
        const unsigned r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
        if (mapEntryBytes == 2) {
            // Five bits a channel, red highest, with the top bit left clear.
            PutU16Le(tga, ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            continue;
        }
        // Map entries of 3 or 4 bytes store blue, green, red, then 0xFF as a fourth byte.
        tga += static_cast<char>(b);
        tga += static_cast<char>(g);
        tga += static_cast<char>(r);
        if (mapEntryBytes == 4) {
            tga += '\xFF';
        }
    }
    std::vector<std::vector<std::uint8_t>> pixels;  // in the file's order
    for (int i = 0; i < shape.height; ++i) {
        // With topToBottom off, file row 0 holds picture row height - 1.
        const int y = shape.topToBottom ? i : shape.height - 1 - i;
        for (int j = 0; j < shape.width; ++j) {
            pixels.push_back(TgaPixel(shape, shape.rightToLeft ? shape.width - 1 - j : j, y));
        }
    }
    const auto put = [&](const std::vector<std::uint8_t>& pixel) {
        tga.append(pixel.begin(), pixel.end());
    };
    // Image types 1 to 3 store the pixels raw. Types 9 and up use the packets of the loop below.
    if (shape.imageType < 9) {
        for (const auto& pixel : pixels) {
            put(pixel);
        }
    }
    // Packets run across row ends because pixels is one flat list. A packet covers at most 128
    // pixels, since its count is stored minus one in 7 bits.
    for (std::size_t at = 0; shape.imageType >= 9 && at < pixels.size();) {
        std::size_t same = 1;
        while (at + same < pixels.size() && same < 128 && pixels[at + same] == pixels[at]) {
            ++same;
        }
        // Two or more equal pixels become a run packet: a header with the high bit set, then one
        // pixel.
        if (same >= 2) {
            tga += static_cast<char>(0x80 | (same - 1));
            put(pixels[at]);
            at += same;
            continue;
        }
        // The literal stops before a pair of equal pixels, so that pair can start the next run.
        // For the pixels A B C C, the literal holds A B.
        std::size_t literal = 1;  // up to the next pair of equal pixels
        while (at + literal < pixels.size() && literal < 128 &&
               !(at + literal + 1 < pixels.size() &&
                 pixels[at + literal] == pixels[at + literal + 1])) {
            ++literal;
        }
        // A literal header has the high bit clear, followed by each pixel in turn.
        tga += static_cast<char>(literal - 1);
        for (std::size_t i = 0; i < literal; ++i) {
            put(pixels[at + i]);
        }
        at += literal;
    }
    if (shape.footer) {
        // Two zero offsets for the extension and developer areas, then the 18-byte signature,
        // which ends in a dot and a NUL.
        tga += std::string(8, '\0');  // no extension or developer area
        tga += std::string("TRUEVISION-XFILE.\0", 18);
    }
    return tga;
}

std::string AnimatedWebp(int width, int height, const std::string& still, int frameWidth,
                         int frameHeight) {
    // WebP keeps canvas and frame sizes in 24-bit little-endian fields.
    const auto u24 = [](std::string& out, std::uint32_t value) {
        PutU16Le(out, value & 0xFFFF);
        out += static_cast<char>((value >> 16) & 0xFF);
    };
    const auto chunk = [](const char* id, const std::string& data) {
        std::string out = id;
        PutU32Le(out, static_cast<std::uint32_t>(data.size()));
        out += data;
        // RIFF chunks are padded to an even length. The stored size leaves the pad byte out.
        if (data.size() % 2 != 0) {
            out += '\0';
        }
        return out;
    };
    // A flags byte plus three reserved bytes come before the canvas size.
    std::string canvas(4, '\0');
    canvas[0] = '\x02';  // animated
    // The canvas and frame sizes are stored minus one, so a width of 1 is stored as 0.
    u24(canvas, static_cast<std::uint32_t>(width - 1));
    u24(canvas, static_cast<std::uint32_t>(height - 1));
    std::string animation;
    PutU32Le(animation, 0xFFFFFFFF);  // background
    PutU16Le(animation, 0);           // loop for ever
    std::string frame;
    u24(frame, 0);  // left / 2
    u24(frame, 0);  // top / 2
    u24(frame, static_cast<std::uint32_t>(frameWidth - 1));
    u24(frame, static_cast<std::uint32_t>(frameHeight - 1));
    u24(frame, 100);            // milliseconds
    frame += '\0';              // no blending, no disposal
    // Dropping 12 bytes removes "RIFF", its 4-byte size and "WEBP", leaving the still's image
    // chunk.
    frame += still.substr(12);  // the image chunk, after RIFF, its size and WEBP
    const std::string body =
        "WEBP" + chunk("VP8X", canvas) + chunk("ANIM", animation) + chunk("ANMF", frame);
    std::string webp = "RIFF";
    // The RIFF size counts everything after itself, "WEBP" included.
    PutU32Le(webp, static_cast<std::uint32_t>(body.size()));
    return webp + body;
}

std::string TiffRgbaOfOneStrip(int width, int height, int bitsPerSample, int sampleFormat,
                               std::size_t stripBytes) {
    constexpr int samples = 4;
    // The header, then the directory at 8, the values that do not fit in a
    // field after it (bits and formats of each sample), then the strip.
    struct Field {
        std::uint16_t tag, type;  // type 3: 16 bits, 4: 32 bits
        std::uint32_t count, value;
    };
    constexpr std::uint32_t kFields = 12;
    // 8 header bytes, 2 for the field count, 12 bytes for each field, and 4 for the next-directory
    // offset: 158. The bits-per-sample array starts there.
    const std::uint32_t values = 8 + 2 + kFields * 12 + 4;
    // Two arrays of four 16-bit values, 16 bytes in all, put the strip at 174.
    const std::uint32_t strip = values + 2 * 2 * static_cast<std::uint32_t>(samples);
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const auto n = static_cast<std::uint32_t>(samples);
    // Directory entries must come in ascending tag order. The two fields with a count of n hold
    // offsets to their arrays rather than the values.
    const Field fields[kFields] = {
        {256, 4, 1, w},
        {257, 4, 1, h},
        {258, 3, n, values},
        {259, 3, 1, 8},  // deflate
        {262, 3, 1, 2},
        {273, 4, 1, strip},
        {277, 3, 1, n},
        {278, 4, 1, h},
        {279, 4, 1, static_cast<std::uint32_t>(stripBytes)},
        {284, 3, 1, 1},
        {338, 3, 1, 2},  // unassociated alpha
        {339, 3, n, values + 2 * n},
    };
    // "II" marks little-endian, then 42, then the first directory's offset of 8.
    std::string tiff("II*\0", 4);
    PutU32Le(tiff, 8);
    PutU16Le(tiff, kFields);
    for (const Field& field : fields) {
        PutU16Le(tiff, field.tag);
        PutU16Le(tiff, field.type);
        PutU32Le(tiff, field.count);
        PutU32Le(tiff, field.value);
    }
    PutU32Le(tiff, 0);  // no next directory
    for (int i = 0; i < samples; ++i) {
        PutU16Le(tiff, static_cast<std::uint32_t>(bitsPerSample));
    }
    for (int i = 0; i < samples; ++i) {
        PutU16Le(tiff, static_cast<std::uint32_t>(sampleFormat));
    }
    return tiff + std::string(stripBytes, '\0');
}

}  // namespace picturetest
