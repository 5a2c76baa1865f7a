/*
 * Converts between the platform's AVISTREAMINFOA record and the core's avi::StreamDescription, and
 * turns an AVICOMPRESSOPTIONS record into avi::CompressionSettings for a chosen compressor. Bad
 * input is refused through Require and Refuse rather than returned as an error code, so no partial
 * result comes back. CompressorFor picks the compressor that ReadSettings and
 * RequireCompressorTakes are given. RequireCompressorTakes checks the settings ReadSettings
 * produced, so it runs after it.
 */
#include "StreamRecords.h"

#include <string>
#include <vector>

#include "AviLibrary.h"
#include "avi/CodecOptions.h"
#include "avi/Compressors.h"

avi::StreamDescription DescribeStream(const AVISTREAMINFOA& info) {
    // Only the two stream types the core writes pass; any other fccType, 0 included, is refused
    // with AVIERR_UNSUPPORTED.
    Require(info.fccType == mmioStringToFOURCCA("vids", 0) ||
                info.fccType == mmioStringToFOURCCA("auds", 0),
            AVIERR_UNSUPPORTED, "Only video and sound streams are supported");
    // A zero in either field would leave the stream without a rate, so both must be non-zero.
    Require(info.dwScale != 0 && info.dwRate != 0, AVIERR_BADPARAM,
            "The stream rate needs a non-zero rate and scale");
    avi::StreamDescription stream;
    stream.type = info.fccType;
    stream.handler = info.fccHandler;
    stream.flags = info.dwFlags;
    stream.priority = info.wPriority;
    stream.language = info.wLanguage;
    stream.initialFrames = info.dwInitialFrames;
    stream.scale = info.dwScale;
    stream.rate = info.dwRate;
    stream.start = info.dwStart;
    stream.quality = info.dwQuality;
    stream.sampleSize = info.dwSampleSize;
    // Each edge must fit a signed 16-bit value because the description stores it as std::int16_t;
    // a right edge of 40000, for example, is refused rather than wrapped to a negative number.
    const LONG edges[4] = {info.rcFrame.left, info.rcFrame.top, info.rcFrame.right,
                           info.rcFrame.bottom};
    for (int i = 0; i < 4; ++i) {
        Require(edges[i] >= -32768 && edges[i] <= 32767, AVIERR_BADPARAM,
                "The frame rectangle does not fit the stream header");
        stream.frame[i] = static_cast<std::int16_t>(edges[i]);
    }
    std::size_t length = 0;
    // szName need not be terminated inside the array, so the length stops at the array's end if no
    // zero byte comes first.
    while (length < sizeof info.szName && info.szName[length] != '\0') {
        ++length;
    }
    stream.name.assign(info.szName, length);
    return stream;
}

AVISTREAMINFOA InfoOf(const avi::StreamDescription& stream) {
    // Zero-initialized, so fields the description does not carry stay 0 and szName keeps a
    // terminator.
    AVISTREAMINFOA info{};
    info.fccType = stream.type;
    info.fccHandler = stream.handler;
    info.dwFlags = stream.flags;
    info.wPriority = stream.priority;
    info.wLanguage = stream.language;
    info.dwScale = stream.scale;
    info.dwRate = stream.rate;
    info.dwStart = stream.start;
    info.dwInitialFrames = stream.initialFrames;
    info.dwQuality = stream.quality;
    info.dwSampleSize = stream.sampleSize;
    info.rcFrame = {stream.frame[0], stream.frame[1], stream.frame[2], stream.frame[3]};
    // At most sizeof szName - 1 characters are copied and std::string::copy adds no terminator;
    // the zeroed last byte ends the string, and a longer name is cut.
    stream.name.copy(info.szName, sizeof info.szName - 1);
    return info;
}

const avi::CompressorInfo& CompressorFor(FOURCC handler) {
    const std::vector<avi::CompressorInfo>& compressors = avi::AvailableCompressors();
    // With an empty list there is no entry to fall back on, so this refuses with the reason.
    if (compressors.empty()) {
        Refuse(AVIERR_NOCOMPRESSOR, avi::CompressorsUnavailable());
    }
    const avi::CompressorInfo* found = avi::FindCompressor(handler);
    // A handler of 0, or one FindCompressor does not know, falls back to the first entry instead
    // of being refused.
    return found != nullptr ? *found : compressors.front();  // Full Frames leads the list
}

avi::CompressionSettings ReadSettings(const AVICOMPRESSOPTIONS& options,
                                      const avi::CompressorInfo& compressor,
                                      const avi::StreamDescription& stream) {
    avi::CompressionSettings settings;
    // Beyond the scale stands for the platform's "default" (-1).
    settings.quality =
        options.dwQuality <= avi::kMaxQuality ? options.dwQuality : avi::kDefaultQuality;
    // Without AVICOMPRESSF_KEYFRAMES, keyFrameEvery keeps whatever CompressionSettings starts
    // with; with it, an interval of 0 becomes kDefaultKeyFrameEvery.
    if ((options.dwFlags & AVICOMPRESSF_KEYFRAMES) != 0) {
        settings.keyFrameEvery =
            options.dwKeyFrameEvery != 0 ? options.dwKeyFrameEvery : avi::kDefaultKeyFrameEvery;
    }
    // dwBytesPerSecond is read only when AVICOMPRESSF_DATARATE is set, so a value left in a record
    // without the flag is ignored.
    if ((options.dwFlags & AVICOMPRESSF_DATARATE) != 0) {
        settings.bytesPerSecond = options.dwBytesPerSecond;
    }
    settings.rate = stream.rate;
    settings.scale = stream.scale;
    // The compressor's own options are decoded from lpParms and cbParms according to its handler.
    settings.codecChoices =
        avi::ReadCodecState(compressor.handler, options.lpParms, options.cbParms);
    return settings;
}

void RequireCompressorTakes(const avi::CompressorInfo& compressor,
                            const avi::CompressionSettings& settings,
                            const avi::StreamDescription& stream) {
    // Width and height come from the frame edges, so {0, 0, 640, 480} gives 640 x 480; an empty or
    // inverted rectangle skips the size check.
    const int width = stream.frame[2] - stream.frame[0];
    const int height = stream.frame[3] - stream.frame[1];
    if (width > 0 && height > 0) {
        const std::string refusal = avi::FrameSizeRefusal(compressor, width, height);
        if (!refusal.empty()) {
            // The message joins the compressor's name, its refusal and the stream's size, ending
            // for example in " (the stream is 640 x 480)".
            Refuse(AVIERR_BADFORMAT, compressor.displayName + " " + refusal + " (the stream is " +
                                         std::to_string(width) + " x " + std::to_string(height) +
                                         ")");
        }
    }
    // An empty refusal means the key interval is accepted; this check runs whether or not the size
    // check did.
    const std::string keyRefusal = avi::KeyIntervalRefusal(compressor, settings.keyFrameEvery);
    if (!keyRefusal.empty()) {
        Refuse(AVIERR_BADPARAM, compressor.displayName + " " + keyRefusal);
    }
}
