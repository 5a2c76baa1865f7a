#include <algorithm>

#include "ByteCursor.h"
#include "FormatWalks.h"
#include "PictureFault.h"

namespace {

constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;

bool IsFrameHeader(std::uint8_t marker) {
    // SOF0 to SOF15, less DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsStandalone(std::uint8_t marker) {
    return (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01;  // RSTn, TEM
}

// The next marker's code. Bytes before it that are no marker are passed
// over, as decoders do (some writers leave a few).
std::uint8_t NextMarker(ByteCursor& in) {
    for (;;) {
        in.SkipTo(0xFF);
        std::uint8_t code = in.U8();
        while (code == 0xFF) {  // fill bytes
            code = in.U8();
        }
        if (code != 0) {
            return code;
        }
    }
}

struct Frame {
    int width = 0;
    int height = 0;
    std::uint64_t blocks = 0;  // 8 x 8 blocks of every component
    bool huffman = true;
};

Frame ReadFrame(ByteCursor& in, std::uint8_t marker, std::uint16_t length) {
    // Baseline, extended and progressive, with Huffman or arithmetic coding;
    // not lossless or hierarchical.
    if (marker == 0xC3 || (marker >= 0xC5 && marker <= 0xC7) || marker >= 0xCB) {
        NotRead("JPEG (lossless or hierarchical)");
    }
    const unsigned precision = in.U8();
    Frame frame;
    frame.height = in.U16Be();
    frame.width = in.U16Be();
    const unsigned components = in.U8();
    if (frame.height == 0) {
        NotRead("JPEG (its height given after the image data)");
    }
    CheckSize(frame.width, frame.height);
    if ((precision != 8 && precision != 12) || components == 0 || components > 4 ||
        length != 8 + 3 * components) {
        Damaged("its frame header is not valid");
    }
    unsigned horizontal[4] = {};
    unsigned vertical[4] = {};
    for (unsigned i = 0; i < components; ++i) {
        in.U8();  // component id
        const unsigned sampling = in.U8();
        in.U8();  // quantisation table
        horizontal[i] = sampling >> 4;
        vertical[i] = sampling & 0x0F;
        if (horizontal[i] < 1 || horizontal[i] > 4 || vertical[i] < 1 || vertical[i] > 4) {
            Damaged("its frame header is not valid");
        }
    }
    const unsigned mostAcross = *std::max_element(horizontal, horizontal + components);
    const unsigned mostDown = *std::max_element(vertical, vertical + components);
    const auto blocksOver = [](std::uint64_t samples, unsigned factor, unsigned most) {
        return ((samples * factor + most - 1) / most + 7) / 8;
    };
    for (unsigned i = 0; i < components; ++i) {
        frame.blocks +=
            blocksOver(static_cast<std::uint64_t>(frame.width), horizontal[i], mostAcross) *
            blocksOver(static_cast<std::uint64_t>(frame.height), vertical[i], mostDown);
    }
    frame.huffman = marker < 0xC8;
    return frame;
}

// The entropy-coded data after a scan header, up to the marker that ends
// them; returns that marker, counting the data's bytes into bytes.
std::uint8_t SkipScanData(ByteCursor& in, std::uint64_t& bytes) {
    for (;;) {
        bytes += in.SkipTo(0xFF);
        in.U8();
        std::uint8_t code = in.U8();
        while (code == 0xFF) {
            code = in.U8();
        }
        if (code != 0 && !IsStandalone(code)) {
            return code;
        }
        bytes += 2;  // a stuffed 0xFF, or a restart marker
    }
}

}  // namespace

PictureHeader WalkJpeg(ByteCursor& in) {
    in.Skip(2);  // the start-of-image marker
    Frame frame;
    bool haveFrame = false;
    int scans = 0;
    std::uint64_t scanBytes = 0;
    std::uint8_t marker = NextMarker(in);
    while (marker != kEndOfImage) {
        if (IsStandalone(marker)) {
            marker = NextMarker(in);
            continue;
        }
        if (marker == kStartOfImage) {
            Damaged("its markers are out of order");
        }
        const std::uint16_t length = in.U16Be();
        if (length < 2) {
            Damaged("a segment's length is not valid");
        }
        const std::uint64_t segmentEnd = in.Position() + length - 2;
        if (segmentEnd > in.End()) {
            EndsEarly();
        }
        if (IsFrameHeader(marker)) {
            if (haveFrame) {
                Damaged("it has two frame headers");
            }
            frame = ReadFrame(in, marker, length);
            haveFrame = true;
        }
        in.Seek(segmentEnd);
        if (marker == kStartOfScan) {
            if (!haveFrame) {
                Damaged("a scan comes before the frame header");
            }
            ++scans;
            marker = SkipScanData(in, scanBytes);
            continue;
        }
        marker = NextMarker(in);
    }
    if (scans == 0) {
        Damaged("it holds no image data");
    }
    // Huffman coding spends at least one bit on each block's DC coefficient.
    if (frame.huffman && scanBytes * 8 < frame.blocks) {
        EndsEarly();
    }
    return {"jpeg", frame.width, frame.height};
}
