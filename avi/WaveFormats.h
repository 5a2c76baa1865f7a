// The formats of sound streams in 'strf', each built as its exact byte
// image: WAVEFORMATEX, WAVE_FORMAT_EXTENSIBLE and MPEGLAYER3WAVEFORMAT.
#pragma once

#include <cstdint>

#include "avi/AviRecords.h"

namespace avi {

// A sound stream's format in 'strf': 16-bit PCM as a WAVEFORMATEX, or as a
// WAVE_FORMAT_EXTENSIBLE record beyond two channels or 16 bits.
struct PcmFormat {
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bitsPerSample = 16;
    std::uint32_t channelMask = 0;  // speaker positions; 0: the usual ones for the count
};
Bytes WaveFormat(const PcmFormat& format);

// MPEG audio layer III as MPEGLAYER3WAVEFORMAT, stored the way readers of
// variable bit rates expect: one frame per chunk, nBlockAlign the samples
// of a frame (1152, or 576 at the MPEG-2 rates).
struct Mp3Format {
    std::uint16_t channels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint32_t bitRate = 128000;  // bits per second, the average
    std::uint16_t samplesPerFrame = 1152;
};
Bytes Mp3WaveFormat(const Mp3Format& format);

// The fields of a WAVEFORMATEX that readers of the stream act on.
struct WaveFormatFields {
    std::uint16_t formatTag = 0;  // 1 PCM, 0x55 MPEG layer III, 0xFFFE extensible
    std::uint16_t channels = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t bytesPerSecond = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    bool pcm = false;  // PCM, plainly or as the extensible record's sub-format
};
inline constexpr std::size_t kWaveFormatSize = 18;            // WAVEFORMATEX with cbSize
inline constexpr std::size_t kWaveFormatExtensibleSize = 40;  // 18 + 22
inline constexpr std::size_t kMp3WaveFormatSize = 30;         // 18 + 12
inline constexpr std::uint16_t kWaveFormatPcm = 1;
inline constexpr std::uint16_t kWaveFormatMp3 = 0x55;
inline constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
// Reads a format of at least the 16 bytes of a PCMWAVEFORMAT; Error of kind
// BadFormat when it is shorter, names no channels or no block size.
WaveFormatFields ReadWaveFormat(const Bytes& format);

// The speaker positions (WAVE_FORMAT_EXTENSIBLE's dwChannelMask) a sound of
// channels usually has: mono, stereo, 2.1, quad, 5.0, 5.1, 6.1, 7.1.
std::uint32_t DefaultChannelMask(std::uint16_t channels);

}  // namespace avi
