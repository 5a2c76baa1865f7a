/*
 * Builds the exact byte images of sound stream formats and reads their common fields back.
 * WaveFormat picks between a plain WAVEFORMATEX and a WAVE_FORMAT_EXTENSIBLE record, filling the
 * speaker mask from DefaultChannelMask when the caller gives none. Mp3WaveFormat derives its byte
 * rate and average frame size from the bit rate. ReadWaveFormat checks the first 16 bytes and
 * decides whether the sound is PCM, comparing an extensible record's SubFormat with the same
 * constant the writer stores.
 */
#include "WaveFormats.h"

#include <algorithm>

#include "ByteBuilder.h"
#include "Error.h"
#include "LittleEndian.h"

namespace avi {
namespace {

// wValidBitsPerSample (2) + dwChannelMask (4) + SubFormat (16) = 22 bytes after cbSize.
constexpr std::uint16_t kExtensibleExtraBytes = 22;
// wID (2) + fdwFlags (4) + nBlockSize (2) + nFramesPerBlock (2) + nCodecDelay (2) = 12 bytes after
// cbSize.
constexpr std::uint16_t kMp3ExtraBytes = 12;
constexpr std::uint16_t kMpegLayer3Id = 1;          // MPEGLAYER3_ID_MPEG
constexpr std::uint32_t kMpegLayer3PaddingOff = 2;  // MPEGLAYER3_FLAG_PADDING_OFF
// The decoder delay the MPEG layer III codecs of the platform announce.
constexpr std::uint16_t kMp3CodecDelay = 1393;

// KSDATAFORMAT_SUBTYPE_PCM, {00000001-0000-0010-8000-00AA00389B71}, as stored.
constexpr std::uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The speaker bits of WAVE_FORMAT_EXTENSIBLE.
constexpr std::uint32_t kFrontLeft = 0x1;
constexpr std::uint32_t kFrontRight = 0x2;
constexpr std::uint32_t kFrontCentre = 0x4;
constexpr std::uint32_t kLowFrequency = 0x8;
constexpr std::uint32_t kBackLeft = 0x10;
constexpr std::uint32_t kBackRight = 0x20;
constexpr std::uint32_t kBackCentre = 0x100;
constexpr std::uint32_t kSideLeft = 0x200;
constexpr std::uint32_t kSideRight = 0x400;

}  // namespace

// Any count outside 1 to 8 gives 0, which WaveFormat then stores as the mask as it stands.
std::uint32_t DefaultChannelMask(std::uint16_t channels) {
    constexpr std::uint32_t kStereo = kFrontLeft | kFrontRight;
    switch (channels) {
        case 1:
            return kFrontCentre;
        case 2:
            return kStereo;
        case 3:
            // Three channels are taken as 2.1, the stereo pair plus low frequency, not a front
            // centre.
            return kStereo | kLowFrequency;
        case 4:
            return kStereo | kBackLeft | kBackRight;
        case 5:
            return kStereo | kFrontCentre | kBackLeft | kBackRight;
        case 6:
            return kStereo | kFrontCentre | kLowFrequency | kBackLeft | kBackRight;
        case 7:
            // 6.1 places its surrounds at the sides with a back centre, where 5.0 and 5.1 use the
            // back pair.
            return kStereo | kFrontCentre | kLowFrequency | kBackCentre | kSideLeft | kSideRight;
        case 8:
            return kStereo | kFrontCentre | kLowFrequency | kBackLeft | kBackRight | kSideLeft |
                   kSideRight;
        default:
            return 0;
    }
}

Bytes WaveFormat(const PcmFormat& format) {
    if (format.channels == 0 || format.sampleRate == 0 || format.bitsPerSample == 0 ||
        format.bitsPerSample % 8 != 0) {
        throw Error(ErrorKind::BadFormat, "A PCM format needs channels, a rate and whole bytes");
    }
    // Either condition is enough: 6 channels of 16 bits, or 2 channels of 24 bits, both take the
    // extensible record.
    const bool extensible = format.channels > 2 || format.bitsPerSample > 16;
    // For example, 6 channels of 16 bits give 12 bytes per frame; at 48000 Hz the product, taken
    // in 64 bits, is 576000 bytes per second.
    const std::uint32_t blockAlign = std::uint32_t{format.channels} * format.bitsPerSample / 8;
    ByteBuilder b;
    b.U16(extensible ? kWaveFormatExtensible : kWaveFormatPcm)  // wFormatTag
        .U16(format.channels)                                   // nChannels
        .U32(format.sampleRate)                                 // nSamplesPerSec
        .U32(ToDword(std::uint64_t{format.sampleRate} * blockAlign, "nAvgBytesPerSec"))
        .U16(static_cast<std::uint16_t>(blockAlign))   // nBlockAlign
        .U16(format.bitsPerSample)                     // wBitsPerSample
        .U16(extensible ? kExtensibleExtraBytes : 0);  // cbSize
    if (extensible) {
        // A mask from the caller wins; 0 falls back to the usual positions for the channel count.
        const std::uint32_t mask =
            format.channelMask != 0 ? format.channelMask : DefaultChannelMask(format.channels);
        b.U16(format.bitsPerSample)                       // Samples.wValidBitsPerSample
            .U32(mask)                                    // dwChannelMask
            .Bytes(kPcmSubFormat, sizeof kPcmSubFormat);  // SubFormat
    }
    return b.Data();
}

Bytes Mp3WaveFormat(const Mp3Format& format) {
    if (format.channels == 0 || format.channels > 2 || format.sampleRate == 0 ||
        format.samplesPerFrame == 0) {
        throw Error(ErrorKind::BadFormat, "An MP3 format needs one or two channels and a rate");
    }
    // The average frame size: samplesPerFrame / 8 bytes per bit per second
    // of bit rate over the sample rate.
    const std::uint64_t frameBytes =
        std::uint64_t{format.bitRate} * format.samplesPerFrame / 8 / format.sampleRate;
    // For example, 128000 bit/s with 1152 samples at 44100 Hz gives 128000 × 1152 / 8 / 44100 =
    // 417 bytes, clamped to 0xFFFF at extreme rates.
    ByteBuilder b;
    b.U16(kWaveFormatMp3)             // wFormatTag
        .U16(format.channels)         // nChannels
        .U32(format.sampleRate)       // nSamplesPerSec
        .U32(format.bitRate / 8)      // nAvgBytesPerSec
        .U16(format.samplesPerFrame)  // nBlockAlign: one frame's samples, per chunk
        .U16(0)                       // wBitsPerSample
        .U16(kMp3ExtraBytes)          // cbSize
        .U16(kMpegLayer3Id)           // wID
        .U32(kMpegLayer3PaddingOff)   // fdwFlags
        .U16(static_cast<std::uint16_t>(frameBytes > 0xFFFF ? 0xFFFF : frameBytes))  // nBlockSize
        .U16(1)                // nFramesPerBlock
        .U16(kMp3CodecDelay);  // nCodecDelay
    return b.Data();
}

WaveFormatFields ReadWaveFormat(const Bytes& format) {
    constexpr std::size_t kPcmWaveFormatSize = 16;
    // Only the 16 bytes of a PCMWAVEFORMAT are needed, so a record without cbSize is still read.
    if (format.size() < kPcmWaveFormatSize) {
        throw Error(ErrorKind::BadFormat, "The sound format is shorter than a WAVEFORMAT");
    }
    const std::uint8_t* f = format.data();
    WaveFormatFields fields;
    fields.formatTag = ReadU16(f);
    fields.channels = ReadU16(f + 2);
    fields.sampleRate = ReadU32(f + 4);
    fields.bytesPerSecond = ReadU32(f + 8);
    fields.blockAlign = ReadU16(f + 12);
    fields.bitsPerSample = ReadU16(f + 14);
    // Any of these three at zero is refused, so callers never receive a format that names no
    // channels, rate or block size.
    if (fields.channels == 0 || fields.sampleRate == 0 || fields.blockAlign == 0) {
        throw Error(ErrorKind::BadFormat,
                    "The sound format names no channels, no rate or no block size");
    }
    fields.pcm = fields.formatTag == kWaveFormatPcm;
    // An extensible record shorter than 40 bytes keeps pcm false, since the tag alone did not
    // match PCM; SubFormat sits at 18 + 2 + 4 = 24.
    if (fields.formatTag == kWaveFormatExtensible && format.size() >= kWaveFormatExtensibleSize) {
        fields.pcm = std::equal(kPcmSubFormat, kPcmSubFormat + sizeof kPcmSubFormat, f + 24);
    }
    return fields;
}

}  // namespace avi
