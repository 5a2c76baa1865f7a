/*
 * Reads the first audio stream of a file with libavformat and decodes it with libavcodec into
 * interleaved 16-bit samples. It also writes WAV files and makes test signals to compare against.
 * The SoundProbe constructor opens the file once to record the stream's index and parameters and a
 * video duration. Decode opens the file again at that recorded index, so a probe keeps no file
 * open between calls. ClickTrack and ClickStarts are a pair: clicks written at 20000 are found
 * again by a threshold of 10000 on channel 0.
 */
#include "SoundProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace testsupport {
namespace {

struct InputDeleter {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketDeleter {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Input = std::unique_ptr<AVFormatContext, InputDeleter>;

void Check(int result, const std::string& what) {
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(what + ": " + text);
    }
}

Input Open(const std::string& path) {
    AVFormatContext* context = nullptr;
    Check(avformat_open_input(&context, path.c_str(), nullptr, nullptr), "open " + path);
    // Ownership is taken before the stream info is read, so a failure there still closes the
    // input.
    Input owned(context);
    Check(avformat_find_stream_info(context, nullptr), "stream info of " + path);
    return owned;
}

double Seconds(const AVStream& stream) {
    // For example, a duration of 3000 in a time base of 1/1000 gives 3.0. An unknown duration
    // gives 0.
    return stream.duration == AV_NOPTS_VALUE ? 0.0 : stream.duration * av_q2d(stream.time_base);
}

std::int16_t FromFloat(float value) {
    // Uses the same scale as the encoder's conversion. +1.0 rounds to 32768 and is clamped to
    // 32767, -1.0 gives -32768, and values beyond ±1 are clipped.
    return static_cast<std::int16_t>(std::clamp(std::lround(value * 32768.0f), -32768L, 32767L));
}

// Appends one decoded frame's samples, interleaved.
void AppendFrame(const AVFrame& frame, int channels, std::vector<std::int16_t>& out) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    for (int i = 0; i < frame.nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int plane = planar ? c : 0;
            const int at = planar ? i : i * channels + c;
            switch (av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_S16:
                    out.push_back(
                        reinterpret_cast<const std::int16_t*>(frame.extended_data[plane])[at]);
                    break;
                // Keeps the top 16 bits, undoing the encoder's shift by 16.
                case AV_SAMPLE_FMT_S32:
                    out.push_back(static_cast<std::int16_t>(
                        reinterpret_cast<const std::int32_t*>(frame.extended_data[plane])[at] >>
                        16));
                    break;
                case AV_SAMPLE_FMT_FLT:
                    out.push_back(
                        FromFloat(reinterpret_cast<const float*>(frame.extended_data[plane])[at]));
                    break;
                default:
                    throw std::runtime_error("SoundProbe: an unexpected sample format");
            }
        }
    }
}

void PutU16(std::ofstream& out, std::uint32_t value) {
    // Writes the low byte first, as WAV's little-endian fields require.
    out.put(static_cast<char>(value & 0xFF)).put(static_cast<char>((value >> 8) & 0xFF));
}
void PutU32(std::ofstream& out, std::uint32_t value) {
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

}  // namespace

SoundProbe::SoundProbe(const std::string& path) : path_(path) {
    const Input input = Open(path);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream& stream = *input->streams[i];
        // Takes the first video stream that reports a duration. One that reports none leaves 0, so
        // a later video stream can still fill it.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && videoDuration_ == 0) {
            videoDuration_ = Seconds(stream);
        }
        // Only the first audio stream is recorded; later audio streams are ignored.
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && streamIndex_ < 0) {
            streamIndex_ = static_cast<int>(i);
            codecName_ = avcodec_get_name(stream.codecpar->codec_id);
            sampleRate_ = stream.codecpar->sample_rate;
            channels_ = stream.codecpar->ch_layout.nb_channels;
            // A mask is meaningful only in native channel order; for other orders channelMask_
            // stays 0.
            if (stream.codecpar->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
                channelMask_ = stream.codecpar->ch_layout.u.mask;
            }
            // nb_frames is 0 when the container declares no length.
            declaredBlocks_ = stream.nb_frames;
        }
    }
    if (streamIndex_ < 0) {
        throw std::runtime_error(path + " has no audio stream");
    }
}

std::vector<std::int16_t> SoundProbe::Decode() const {
    const Input input = Open(path_);
    // streamIndex_ is valid here because the constructor throws when the file has no audio stream.
    const AVCodecParameters& parameters = *input->streams[streamIndex_]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr) {
        throw std::runtime_error("no decoder for the sound of " + path_);
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    Check(avcodec_parameters_to_context(decoder.get(), &parameters), "decoder parameters");
    Check(avcodec_open2(decoder.get(), codec, nullptr), "open decoder");
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::vector<std::int16_t> samples;
    // Each frame is unreferenced after copying so that the next receive can reuse it. EAGAIN means
    // the decoder needs another packet.
    const auto receiveAll = [&] {
        for (;;) {
            const int result = avcodec_receive_frame(decoder.get(), frame.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return;
            }
            Check(result, "decode the sound of " + path_);
            AppendFrame(*frame, channels_, samples);
            av_frame_unref(frame.get());
        }
    };
    for (;;) {
        const int result = av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF) {
            break;
        }
        Check(result, "read " + path_);
        // Packets of other streams, and empty ones, are skipped but still unreferenced, so the one
        // packet can be reused for every read.
        if (packet->stream_index == streamIndex_ && packet->size > 0) {
            Check(avcodec_send_packet(decoder.get(), packet.get()), "send a sound packet");
            receiveAll();
        }
        av_packet_unref(packet.get());
    }
    // A null packet flushes the decoder, so frames it still holds come out before the loop ends at
    // EOF.
    Check(avcodec_send_packet(decoder.get(), nullptr), "flush the sound decoder");
    receiveAll();
    return samples;
}

void WriteWav(const std::string& path, int sampleRate, int channels,
              const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    // Each sample takes 2 bytes. The RIFF size of 36 + dataBytes covers "WAVE" (4), the fmt chunk
    // with its header (24) and the data chunk header (8).
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    const auto blockAlign = static_cast<std::uint32_t>(channels * 2);
    out.write("RIFF", 4);
    PutU32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    PutU32(out, 16);                                                   // fmt chunk size
    PutU16(out, 1);                                                    // wFormatTag: PCM
    PutU16(out, static_cast<std::uint32_t>(channels));                 // nChannels
    PutU32(out, static_cast<std::uint32_t>(sampleRate));               // nSamplesPerSec
    // At 44100 Hz in stereo this is 44100 × 4 = 176400 bytes per second.
    PutU32(out, static_cast<std::uint32_t>(sampleRate) * blockAlign);  // nAvgBytesPerSec
    PutU16(out, blockAlign);                                           // nBlockAlign
    PutU16(out, 16);                                                   // wBitsPerSample
    out.write("data", 4);
    PutU32(out, dataBytes);
    for (const std::int16_t sample : samples) {
        PutU16(out, static_cast<std::uint16_t>(sample));
    }
    // Stream errors stick, so this one check catches a failed open or any failed write before it.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<std::int16_t> Sine(int sampleRate, int channels, double seconds, double frequency) {
    // The frame count is rounded: 0.5 s at 44100 Hz gives 22050 frames.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    std::vector<std::int16_t> samples;
    samples.reserve(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        const double value = std::sin(2 * M_PI * frequency * static_cast<double>(i) / sampleRate);
        for (int c = 0; c < channels; ++c) {
            // Channel 0 peaks at 8000, channel 1 at 9000, and so on.
            samples.push_back(static_cast<std::int16_t>(std::lround(value * (8000 + 1000 * c))));
        }
    }
    return samples;
}

std::vector<std::int16_t> ClickTrack(int sampleRate, int channels, double seconds, double period) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels), 0);
    // 44100 Hz gives 45 frames and 48000 Hz gives 49.
    const std::size_t clickFrames = static_cast<std::size_t>(sampleRate) / 1000 + 1;  // ~1 ms
    for (int k = 0;; ++k) {
        // Each start is rounded to the nearest frame: a period of 0.5 at 44100 Hz gives 0, 22050,
        // 44100. The loop ends only through the return, once a start reaches frames.
        const auto start = static_cast<std::size_t>(std::llround(k * period * sampleRate));
        if (start >= frames) {
            return samples;
        }
        // A click that would run past the end is cut short at frames.
        for (std::size_t i = start; i < std::min(frames, start + clickFrames); ++i) {
            for (int c = 0; c < channels; ++c) {
                samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                    20000;
            }
        }
    }
}

std::vector<std::int64_t> ClickStarts(const std::vector<std::int16_t>& samples, int channels) {
    std::vector<std::int64_t> starts;
    bool loud = false;
    for (std::size_t frame = 0; frame * static_cast<std::size_t>(channels) < samples.size();
         ++frame) {
        // Only channel 0 is read. The threshold of 10000 is half the click's 20000, and because
        // loud carries over, a click lasting many frames is counted once, at its first loud frame.
        const bool now = std::abs(samples[frame * static_cast<std::size_t>(channels)]) > 10000;
        if (now && !loud) {
            starts.push_back(static_cast<std::int64_t>(frame));
        }
        loud = now;
    }
    return starts;
}

}  // namespace testsupport
