// MPEG audio layer III frames as they are stored: the 4-byte frame header
// read field by field, a stream cut into its frames, and a frame that
// decodes to silence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "avi/AviRecords.h"

namespace avi {

struct Mp3FrameHeader {
    int version = 1;            // 1: MPEG-1, 2: MPEG-2, 25: MPEG-2.5
    std::uint32_t bitRate = 0;  // bits per second
    std::uint32_t sampleRate = 0;
    std::uint16_t channels = 0;
    std::uint16_t samplesPerFrame = 0;  // 1152, or 576 for MPEG-2 and 2.5
    std::uint32_t frameBytes = 0;       // with the header and the padding byte
    std::uint8_t header[4] = {0, 0, 0, 0};
};

// The header at bytes when it is a layer III frame header of a fixed bit
// rate (not free format); nothing otherwise.
std::optional<Mp3FrameHeader> ReadMp3FrameHeader(const std::uint8_t* bytes, std::size_t size);

// A frame like the given one (version, rate, channels, bit rate) that
// decodes to silence on its own: no padding, no CRC, and side information
// and main data all zero, so it takes nothing from the bit reservoir.
Bytes SilentMp3Frame(const Mp3FrameHeader& like);

// Cuts MP3 data in any pieces into whole frames; bytes between frames that
// are no frame header are skipped and counted.
class Mp3FrameCutter {
  public:
    void Add(const std::uint8_t* data, std::size_t size);
    // The next whole frame; false when the bytes held end before one.
    bool Next(Bytes& frame, Mp3FrameHeader& header);
    std::uint64_t SkippedBytes() const { return skipped_; }

  private:
    std::vector<std::uint8_t> held_;
    std::size_t head_ = 0;
    std::uint64_t skipped_ = 0;
};

}  // namespace avi
