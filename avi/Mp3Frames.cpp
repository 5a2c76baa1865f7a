/*
 * Turns stored MPEG audio layer III bytes into whole frames. ReadMp3FrameHeader reads the 4-byte
 * header into version, bit rate, sample rate, channels and the frame's byte length. Mp3FrameCutter
 * keeps appended bytes and scans them with that reader, handing out each frame once all its bytes
 * are held. SilentMp3Frame uses a parsed header to size and head an all-zero frame.
 */
#include "Mp3Frames.h"

#include <algorithm>

namespace avi {
namespace {

// Kilobits per second by bit-rate index, layer III.
constexpr std::uint16_t kMpeg1BitRates[16] = {0,   32,  40,  48,  56,  64,  80,  96,
                                              112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::uint16_t kMpeg2BitRates[16] = {0,  8,  16, 24,  32,  40,  48,  56,
                                              64, 80, 96, 112, 128, 144, 160, 0};
constexpr std::uint32_t kMpeg1Rates[3] = {44100, 48000, 32000};

}  // namespace

std::optional<Mp3FrameHeader> ReadMp3FrameHeader(const std::uint8_t* bytes, std::size_t size) {
    if (size < 4 || bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) {
        return std::nullopt;  // no frame sync
    }
    const int versionBits = (bytes[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layerBits = (bytes[1] >> 1) & 3;    // 1: layer III
    const int bitRateIndex = bytes[2] >> 4;
    const int rateIndex = (bytes[2] >> 2) & 3;
    // Reserved version, layers other than III, free format (index 0), index 15 and the reserved
    // rate index 3 are refused, so any header returned gives a usable size.
    if (versionBits == 1 || layerBits != 1 || bitRateIndex == 0 || bitRateIndex == 15 ||
        rateIndex == 3) {
        return std::nullopt;
    }
    Mp3FrameHeader header;
    header.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    const bool mpeg1 = header.version == 1;
    header.bitRate = 1000u * (mpeg1 ? kMpeg1BitRates[bitRateIndex] : kMpeg2BitRates[bitRateIndex]);
    header.sampleRate = kMpeg1Rates[rateIndex] / (mpeg1 ? 1 : header.version == 2 ? 2 : 4);
    header.channels = (bytes[3] >> 6) == 3 ? 1 : 2;
    header.samplesPerFrame = mpeg1 ? 1152 : 576;
    const std::uint32_t padding = (bytes[2] >> 1) & 1;
    // The factor is samples per frame over 8 bits per byte (1152/8 = 144, 576/8 = 72): 128000
    // bit/s at 44100 Hz gives 144 * 128000 / 44100 = 417 bytes by integer division, 418 with
    // padding.
    header.frameBytes = (mpeg1 ? 144 : 72) * header.bitRate / header.sampleRate + padding;
    std::copy(bytes, bytes + 4, header.header);
    return header;
}

Bytes SilentMp3Frame(const Mp3FrameHeader& like) {
    const std::uint32_t bytes = (like.version == 1 ? 144 : 72) * like.bitRate / like.sampleRate;
    Bytes frame(bytes, 0);
    std::copy(like.header, like.header + 4, frame.begin());
    frame[1] |= 0x01;                                        // protection bit set: no CRC
    frame[2] = static_cast<std::uint8_t>(frame[2] & ~0x02);  // no padding byte
    return frame;
}

void Mp3FrameCutter::Add(const std::uint8_t* data, std::size_t size) {
    // Consumed bytes are dropped only once they are at least half of what is held, so the vector
    // is not shifted on every Add.
    if (head_ > 0 && head_ >= held_.size() / 2) {
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    held_.insert(held_.end(), data, data + size);
}

bool Mp3FrameCutter::Next(Bytes& frame, Mp3FrameHeader& header) {
    while (held_.size() - head_ >= 4) {
        const std::optional<Mp3FrameHeader> found =
            ReadMp3FrameHeader(held_.data() + head_, held_.size() - head_);
        if (!found) {
            ++head_;
            ++skipped_;
            continue;
        }
        // A frame whose bytes have not all arrived stops the scan with head_ left on its header,
        // so a later Next, after more Add calls, reads it again.
        if (held_.size() - head_ < found->frameBytes) {
            return false;
        }
        frame.assign(held_.begin() + static_cast<std::ptrdiff_t>(head_),
                     held_.begin() + static_cast<std::ptrdiff_t>(head_ + found->frameBytes));
        head_ += found->frameBytes;
        header = *found;
        return true;
    }
    return false;
}

}  // namespace avi
