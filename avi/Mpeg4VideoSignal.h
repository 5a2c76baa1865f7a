// The colour description of an MPEG-4 video stream. libavcodec's encoder
// writes a visual object header that says nothing about the signal, and
// readers then guess the matrix from the frame size (BT.709 for large
// frames in mpv and GStreamer, BT.601 in ffmpeg). The header is rewritten
// here to carry the range, primaries, transfer and matrix the frames were
// made with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "avi/AviRecords.h"

namespace avi {

// Code points shared by MPEG-4 video and H.264 (2: unspecified).
struct VideoSignal {
    bool fullRange = false;
    std::uint8_t primaries = 2;
    std::uint8_t transfer = 2;
    std::uint8_t matrix = 2;
};

// The packet with its visual object header (start code 00 00 01 B5, before
// the first picture's) carrying signal, everything else byte for byte.
// Nothing when the packet has no such header, when its header already
// describes the signal or is not of a video object, or when its bits do
// not end where this reading expects (the packet is then left as it is).
std::optional<Bytes> WithVideoSignal(const std::uint8_t* data, std::size_t size,
                                     const VideoSignal& signal);

}  // namespace avi
