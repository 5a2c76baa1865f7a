// The muxer's sound stream: its description and format, the sound handed
// over and held until the video reaches its time, and its totals.
#include <algorithm>

#include "AviMuxer.h"
#include "Error.h"
#include "WaveFormats.h"

namespace avi {

void AviMuxer::AddSoundStream(StreamDescription sound) {
    if (sound_ || headersWritten_) {
        throw Error(ErrorKind::Unsupported,
                    sound_ ? "A file holds one sound stream"
                           : "A sound stream cannot be added after the first frame");
    }
    // SoundBoundary divides by the video rate times the sound scale and multiplies by the sound
    // rate, so neither may be zero.
    if (sound.scale == 0 || sound.rate == 0) {
        throw Error(ErrorKind::BadParameter, "The sound stream needs a non-zero rate and scale");
    }
    sound_.emplace();
    sound_->stream = std::move(sound);
    sound_->chunkId = MakeFourCc("01wb");
    // The stream's sample size is handed on to the held sound, which uses it to count blocks; the
    // chunk id '01wb' marks this as stream 01.
    pendingSound_.SetSampleSize(sound_->stream.sampleSize);
}

const StreamDescription& AviMuxer::SoundStream() const {
    if (!sound_) {
        throw Error(ErrorKind::Unsupported, "The file has no sound stream");
    }
    return sound_->stream;
}

void AviMuxer::SetSoundTiming(std::uint32_t scale, std::uint32_t rate, std::uint32_t sampleSize) {
    // Timing may change only while no sound is held, because held positions were counted under the
    // old sample size.
    if (!sound_ || headersWritten_ || !pendingSound_.Empty() || scale == 0 || rate == 0) {
        throw Error(ErrorKind::Unsupported, "The sound's timing is set before any sound");
    }
    sound_->stream.scale = scale;
    sound_->stream.rate = rate;
    sound_->stream.sampleSize = sampleSize;
    pendingSound_.SetSampleSize(sampleSize);
}

void AviMuxer::SetSoundFormat(const Bytes& format) {
    if (!sound_) {
        throw Error(ErrorKind::Unsupported, "The file has no sound stream");
    }
    const WaveFormatFields fields = ReadWaveFormat(format);
    const std::uint32_t sampleSize = sound_->stream.sampleSize;
    // PCM needs the sample size to equal blockAlign exactly, so a zero sample size is refused for
    // it. Other formats pass with a sample size of 0 whatever their blockAlign. Example: 16-bit
    // stereo PCM has blockAlign 4 and needs sampleSize 4.
    if ((fields.pcm && sampleSize != fields.blockAlign) ||
        (sampleSize != 0 && sampleSize != fields.blockAlign)) {
        throw Error(ErrorKind::BadFormat,
                    "The sound stream's sample size " + std::to_string(sampleSize) +
                        " is not its format's block size " + std::to_string(fields.blockAlign));
    }
    // Validated first, so resending the identical format after the headers are out still succeeds.
    if (headersWritten_ && format != sound_->format) {
        throw Error(ErrorKind::Unsupported, "The sound format cannot change after the first frame");
    }
    sound_->format = format;
}

void AviMuxer::WriteSound(std::uint64_t position, const void* data, std::uint32_t size,
                          std::uint32_t units) {
    if (!HasSoundFormat()) {
        throw Error(ErrorKind::BadFormat, "The sound stream has no format yet");
    }
    if (position < NextSoundPosition()) {
        throw Error(ErrorKind::Unsupported,
                    "Sound position " + std::to_string(position) + " has already been written");
    }
    const std::uint32_t sampleSize = sound_->stream.sampleSize;
    // The product is taken in 64 bits so it cannot wrap. Example: sampleSize 4 and units 100
    // require size 400; compressed sound is one block per call.
    if (units == 0 || (sampleSize != 0 && std::uint64_t{units} * sampleSize != size) ||
        (sampleSize == 0 && units != 1)) {
        throw Error(ErrorKind::BadParameter, "The sound's size does not match its blocks");
    }
    if (position > NextSoundPosition()) {
        if (sampleSize == 0) {
            throw Error(ErrorKind::Unsupported, "Compressed sound cannot leave a gap");
        }
        // Silence: 8-bit PCM is unsigned, wider PCM signed.
        const std::uint8_t silence = ReadWaveFormat(sound_->format).bitsPerSample == 8 ? 0x80 : 0;
        // Silence goes in pieces of at most 4096 blocks to bound each buffer. Example: a gap of
        // 10000 blocks adds 4096, 4096, then 1808.
        for (std::uint64_t gap = position - NextSoundPosition(); gap > 0;) {
            const auto blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(gap, 4096));
            const Bytes quiet(std::size_t{blocks} * sampleSize, silence);
            pendingSound_.Add(quiet.data(), static_cast<std::uint32_t>(quiet.size()), blocks);
            gap -= blocks;
        }
    }
    pendingSound_.Add(data, size, units);
    // Past the limit, the headers are written, which needs the video format. Sound is then placed
    // frame position by frame position ahead of the frames written, leaving its interleaved place.
    if (pendingSound_.HeldBytes() > limits_.soundHeld) {
        if (!HasFormat()) {
            throw Error(ErrorKind::Unsupported, "Too much sound ahead of the video's format");
        }
        if (!headersWritten_) {
            WriteHeaders();
        }
        while (pendingSound_.HeldBytes() > limits_.soundHeld) {
            PlaceSoundThrough(soundPlacedThrough_);
        }
    }
}

// The first sound position that starts after the video frame at position
// ends: ceil((position + 1) * video scale / video rate * sound rate / sound scale).
std::uint64_t AviMuxer::SoundBoundary(std::uint64_t position) const {
    const StreamDescription& v = video_.stream;
    const StreamDescription& a = sound_->stream;
    // The 128-bit product keeps (position + 1) times two 32-bit values from overflowing. Example:
    // video scale 1, rate 25 and sound scale 1, rate 44100 give 1764 for position 0 and 3528 for
    // position 1.
    const unsigned __int128 numerator =
        static_cast<unsigned __int128>(position + 1) * v.scale * a.rate;
    const unsigned __int128 denominator = static_cast<unsigned __int128>(v.rate) * a.scale;
    return static_cast<std::uint64_t>((numerator + denominator - 1) / denominator);
}

// Places the sound of every frame position up to and including position.
void AviMuxer::PlaceSoundThrough(std::uint64_t position) {
    if (!sound_) {
        return;
    }
    // For each frame position not yet done, every held piece ending before its boundary is
    // appended. Sound chunks are always marked as key frames.
    for (; soundPlacedThrough_ <= position; ++soundPlacedThrough_) {
        const std::uint64_t boundary = SoundBoundary(soundPlacedThrough_);
        while (const std::optional<PendingSound::Piece> piece = pendingSound_.Next(boundary)) {
            AppendChunk(*sound_, piece->data, piece->size, true);
            // A piece leaves the held sound only after its chunk is appended.
            pendingSound_.Take(*piece);
        }
    }
}

// What is held after the last frame follows it in chunks of a frame's time.
void AviMuxer::PlaceHeldSound() {
    // Each pass advances soundPlacedThrough_ by one frame position, so leftover sound is spread
    // over later frame times until nothing is held.
    while (sound_ && !pendingSound_.Empty()) {
        PlaceSoundThrough(soundPlacedThrough_);
    }
}

// The sound's length counts its blocks: PCM blocks of the sample size, or
// chunks of one block each.
StreamTotals AviMuxer::SoundTotals() const {
    const Track& sound = *sound_;
    // Example: sampleSize 4 and 4000 payload bytes give 1000 units; compressed sound counts one
    // unit per chunk.
    const std::uint64_t units = sound.stream.sampleSize != 0
                                    ? sound.payloadBytes / sound.stream.sampleSize
                                    : sound.index.size();
    StreamTotals totals;
    totals.frames = ToDword(units, "sound length");
    totals.framesInFirstRiff = sound.inFirstRiff;
    // The 8-byte chunk header is included, matching the video's largestChunk for the suggested
    // buffer size.
    totals.largestChunk = sound.largestChunk + kChunkHeaderSize;
    totals.bytesPerSecond = AverageRate(sound.payloadBytes, units, sound.stream);
    return totals;
}

}  // namespace avi
