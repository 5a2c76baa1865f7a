/*
 * Opens a sound file through libavformat, picks its best audio stream and rejects rates and
 * channel counts outside fixed bounds, then marks every other stream as discarded. Later calls
 * read that stream's packets and estimate its length. For PCM in a RIFF WAVE file they also
 * compare the data size in the header, read directly from the file, with the bytes actually
 * present. Failures become Error of kind BadSound, prefixed with the path, and ClockText renders
 * times in those messages.
 */
#include "LibavSoundInput.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "Error.h"
#include "LibavCheck.h"
#include "LibavLog.h"

namespace avi {
namespace {

// Beyond what any sound file of this world holds: a header claiming more
// is hostile or broken.
constexpr int kHighestSampleRate = 768000;
// The failure messages repeat these bounds as text, so changing a constant means changing its
// message too.
constexpr int kMostFileChannels = 64;

// A file with video and subtitle streams gives "only video, subtitle"; an empty file gives "no
// streams at all".
std::string StreamKinds(const AVFormatContext& input) {
    std::string kinds;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const char* kind = av_get_media_type_string(input.streams[i]->codecpar->codec_type);
        kinds += std::string(kinds.empty() ? "" : ", ") + (kind != nullptr ? kind : "unknown");
    }
    return kinds.empty() ? "no streams at all" : "only " + kinds;
}

std::uint32_t Little32(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// A RIFF WAVE file's 'data' chunk as its header declares it, read here
// because libavformat trims a size past the file's end without a word:
// where its bytes begin, and how many. Nothing when the file is no plain
// RIFF WAVE or its header leaves the size open (0 or 0xFFFFFFFF, as a
// stream written to a pipe does).
struct DeclaredData {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
};
// Walks the chunks after the 12-byte RIFF header, each an id plus a little-endian size, with odd
// sizes padded by one byte. A 16-byte 'fmt ' chunk at 12 puts the next chunk at 36, and a 'data'
// chunk there starts its bytes at 44.
std::optional<DeclaredData> WaveDataChunk(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[12];
    if (!file.read(header, sizeof header) || std::string(header, 4) != "RIFF" ||
        std::string(header + 8, 4) != "WAVE") {
        return std::nullopt;
    }
    std::uint64_t at = sizeof header;
    // At most 64 chunks are examined, so a file with no 'data' among them gives nothing.
    for (int chunks = 0; chunks < 64; ++chunks) {
        char chunk[8];
        if (!file.seekg(static_cast<std::streamoff>(at)) || !file.read(chunk, sizeof chunk)) {
            return std::nullopt;
        }
        const std::uint32_t size = Little32(chunk + 4);
        if (std::string(chunk, 4) == "data") {
            if (size == 0 || size == 0xFFFFFFFFu) {
                return std::nullopt;
            }
            return DeclaredData{at + 8, size};
        }
        // A 17-byte chunk at 12 moves on to 12 + 8 + 17 + 1 = 38.
        at += 8 + size + (size % 2);
    }
    return std::nullopt;
}

}  // namespace

void InputCloser::operator()(AVFormatContext* input) const {
    avformat_close_input(&input);
}

std::string ClockText(double seconds) {
    // Rounds to whole seconds, with negatives shown as 0: 65.4 gives "1:05" and 3725 gives
    // "1:02:05".
    const auto whole = static_cast<long long>(std::llround(seconds < 0 ? 0 : seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

// libav's log is routed before any call. input_ takes ownership only after a successful open, so
// any later failure closes the file through InputCloser.
LibavSoundInput::LibavSoundInput(const std::string& path) : path_(path) {
    RouteLibavLog();
    AVFormatContext* opened = nullptr;
    const int result = avformat_open_input(&opened, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        FailWithLibav("cannot be opened", result);
    }
    input_.reset(opened);
    const int info = avformat_find_stream_info(opened, nullptr);
    if (info < 0) {
        FailWithLibav("cannot be read", info);
    }
    // A negative result means no audio stream at all; the message lists what the file holds
    // instead.
    const int index = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        Fail("has no sound (" + StreamKinds(*opened) + ")");
    }
    stream_ = opened->streams[index];
    const AVCodecParameters& parameters = *stream_->codecpar;
    if (parameters.sample_rate <= 0 || parameters.sample_rate > kHighestSampleRate) {
        Fail("names a sample rate of " + std::to_string(parameters.sample_rate) +
             " Hz, outside 1 Hz to 768 kHz");
    }
    if (parameters.ch_layout.nb_channels <= 0 ||
        parameters.ch_layout.nb_channels > kMostFileChannels) {
        Fail("names " + std::to_string(parameters.ch_layout.nb_channels) +
             " channels, outside 1 to 64");
    }
    // Packets of the other streams are never wanted.
    for (unsigned i = 0; i < opened->nb_streams; ++i) {
        if (static_cast<int>(i) != index) {
            opened->streams[i]->discard = AVDISCARD_ALL;
        }
    }
}

std::string LibavSoundInput::Container() const {
    // libavformat names can be comma-separated lists such as "mov,mp4,m4a,3gp,3g2,mj2"; only the
    // first name, "mov", is kept.
    const std::string names = input_->iformat->name;
    return names.substr(0, names.find(','));
}

// Gives -1 unless the length comes from the stream itself. Otherwise it rescales to sample frames:
// 10000 in a 1/1000 time base at 44100 Hz gives 441000.
std::int64_t LibavSoundInput::DeclaredFrames() const {
    if (stream_->duration == AV_NOPTS_VALUE || stream_->duration <= 0 ||
        input_->duration_estimation_method != AVFMT_DURATION_FROM_STREAM) {
        return -1;
    }
    return av_rescale_q(stream_->duration, stream_->time_base,
                        AVRational{1, stream_->codecpar->sample_rate});
}

// Falls back to the container's duration in AV_TIME_BASE units, and gives -1 when neither is
// known.
double LibavSoundInput::EstimatedSeconds() const {
    if (stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0) {
        return static_cast<double>(stream_->duration) * av_q2d(stream_->time_base);
    }
    return input_->duration > 0 ? static_cast<double>(input_->duration) / AV_TIME_BASE : -1;
}

// Only codecs with a fixed number of bits per sample are checked. 16-bit stereo at 44100 Hz is
// 176400 bytes a second, so a declared 17640000 bytes is 1:40; with 8820000 present after the
// offset (0:50), the call fails.
void LibavSoundInput::RequireLengthFitsFile() const {
    const AVCodecParameters& parameters = *stream_->codecpar;
    const int bits = av_get_bits_per_sample(parameters.codec_id);
    const std::int64_t fileBytes = input_->pb != nullptr ? avio_size(input_->pb) : -1;
    const std::optional<DeclaredData> data =
        Container() == "wav" ? WaveDataChunk(path_) : std::nullopt;
    if (bits <= 0 || fileBytes < 0 || !data) {
        return;  // not PCM in a WAVE file, or nothing declared to check
    }
    const double bytesPerSecond =
        bits / 8.0 * parameters.ch_layout.nb_channels * parameters.sample_rate;
    // A file ending before the data offset counts as holding 0 bytes of sound.
    const std::uint64_t present =
        static_cast<std::uint64_t>(fileBytes) > data->offset ? fileBytes - data->offset : 0;
    if (data->bytes > present) {
        Fail("its header declares " + ClockText(static_cast<double>(data->bytes) / bytesPerSecond) +
             " of sound, but the file holds at most " +
             ClockText(static_cast<double>(present) / bytesPerSecond));
    }
}

// Skips and unreferences the other streams' packets. On true the caller owns the packet; seconds
// serves only the error message.
bool LibavSoundInput::ReadPacket(AVPacket& packet, double seconds) {
    for (;;) {
        const int result = av_read_frame(input_.get(), &packet);
        if (result == AVERROR_EOF) {
            return false;
        }
        if (result < 0) {
            FailWithLibav("is damaged at " + ClockText(seconds), result);
        }
        if (packet.stream_index == stream_->index) {
            return true;
        }
        av_packet_unref(&packet);
    }
}

// Every failure names the file first, so messages from several inputs can be told apart.
void LibavSoundInput::Fail(const std::string& what) const {
    throw Error(ErrorKind::BadSound, path_ + ": " + what);
}

void LibavSoundInput::FailWithLibav(const std::string& what, int error) const {
    Fail(what + ": " + LibavMessage(error));
}

}  // namespace avi
