/*
 * Encodes interleaved 16-bit samples into a sound file with libavcodec and libavformat. It picks
 * the encoder by name, sets it up and writes the container header. It then cuts the samples into
 * frames of the encoder's size, converts each frame into the encoder's sample format, sends it,
 * and writes out every packet the encoder returns. Last, it flushes the encoder and writes the
 * trailer. The deleters let unique_ptr free each libav object on any exit, including the
 * exceptions Check throws for a negative libav result.
 */
#include "SoundFiles.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace testsupport {
namespace {

struct OutputDeleter {
    void operator()(AVFormatContext* context) const {
        // pb is opened only by avio_open late in EncodeSoundFile, so an earlier throw leaves it
        // null and only the context itself is freed.
        if (context->pb != nullptr) {
            avio_closep(&context->pb);
        }
        avformat_free_context(context);
    }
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

void Check(int result, const std::string& what) {
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(what + ": " + text);
    }
}

// The encoder's preferred sample format; every value converted from 16 bits.
void FillFrame(AVFrame& frame, const std::int16_t* samples, int count, int channels) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    for (int i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            const std::int16_t value = samples[i * channels + c];
            // Planar formats put channel c in its own plane at index i. Packed formats interleave
            // at i * channels + c; in stereo, sample i = 3 of channel 1 lands at 7.
            const int plane = planar ? c : 0;
            const int at = planar ? i : i * channels + c;
            // av_get_packed_sample_fmt maps S16P to S16 (and likewise for the others), so one
            // switch serves both layouts.
            switch (av_get_packed_sample_fmt(format)) {
                case AV_SAMPLE_FMT_S16:
                    reinterpret_cast<std::int16_t*>(frame.extended_data[plane])[at] = value;
                    break;
                case AV_SAMPLE_FMT_S32:
                    // The shift puts the 16-bit value in the top bits, so 1 becomes 65536. For
                    // float, -32768 becomes -1.0.
                    reinterpret_cast<std::int32_t*>(frame.extended_data[plane])[at] = value << 16;
                    break;
                case AV_SAMPLE_FMT_FLT:
                    reinterpret_cast<float*>(frame.extended_data[plane])[at] = value / 32768.0f;
                    break;
                default:
                    throw std::runtime_error("EncodeSoundFile: an unexpected sample format");
            }
        }
    }
}

}  // namespace

bool EncodeSoundFile(const std::string& path, const std::string& encoder, int sampleRate,
                     int channels, const std::vector<std::int16_t>& samples) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (codec == nullptr) {
        return false;
    }
    AVFormatContext* made = nullptr;
    Check(avformat_alloc_output_context2(&made, nullptr, nullptr, path.c_str()), "output " + path);
    std::unique_ptr<AVFormatContext, OutputDeleter> output(made);
    std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(codec));
    context->sample_rate = sampleRate;
    av_channel_layout_default(&context->ch_layout, channels);
    // Starts from the encoder's first listed format. Any S16 or S16P in the list then replaces it,
    // so 16-bit input needs no conversion; if both are listed, the later one wins.
    context->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE;
         ++f) {
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P) {
            context->sample_fmt = *f;
        }
    }
    context->time_base = {1, sampleRate};
    // Scales with the channel count: stereo gives 128000.
    context->bit_rate = 64000 * channels;
    // Lets avcodec_open2 accept encoders that libavcodec marks as experimental.
    context->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Containers that want global headers get the codec's setup data in the header instead of
    // inside the packets.
    if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    Check(avcodec_open2(context.get(), codec, nullptr), "open encoder " + encoder);
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    Check(avcodec_parameters_from_context(stream->codecpar, context.get()), "stream parameters");
    // The muxer may change this time base in avformat_write_header, which is why drain rescales
    // each packet's timestamps.
    stream->time_base = context->time_base;
    Check(avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE), "create " + path);
    Check(avformat_write_header(output.get(), nullptr), "header of " + path);

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    // EAGAIN means the encoder wants more input. EOF comes only after the flush, once every packet
    // has been taken.
    const auto drain = [&] {
        for (;;) {
            const int result = avcodec_receive_packet(context.get(), packet.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return;
            }
            Check(result, "encode " + path);
            av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            Check(av_interleaved_write_frame(output.get(), packet.get()), "write " + path);
        }
    };
    // A frame_size of 0 means the encoder takes frames of any length, so 1024 is used for it.
    const int frameSize = context->frame_size > 0 ? context->frame_size : 1024;
    // Integer division drops a trailing incomplete sample frame: 5 samples in stereo give 2
    // frames.
    const int total = static_cast<int>(samples.size()) / channels;
    for (int at = 0; at < total; at += frameSize) {
        std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
        frame->format = context->sample_fmt;
        frame->sample_rate = sampleRate;
        av_channel_layout_copy(&frame->ch_layout, &context->ch_layout);
        // Encoders without a small last frame get the rest padded with silence.
        const bool small = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 ||
                           (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
        // Example: with 2500 frames and frameSize 1024, at runs 0, 1024, 2048, and the last count
        // is 452. nb_samples is then 452 when the encoder accepts a small frame, else 1024 with
        // 572 frames of silence.
        const int count = std::min(frameSize, total - at);
        frame->nb_samples = small ? count : frameSize;
        Check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
        // Silence goes in first so that any padding past count is zero; FillFrame then overwrites
        // only the first count frames.
        av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, channels,
                               static_cast<AVSampleFormat>(frame->format));
        FillFrame(*frame, samples.data() + static_cast<std::size_t>(at) * channels, count,
                  channels);
        // With a time base of 1/sampleRate, pts counts sample frames from the start.
        frame->pts = at;
        Check(avcodec_send_frame(context.get(), frame.get()), "send to " + encoder);
        drain();
    }
    // A null frame puts the encoder into draining, and drain then runs until EOF.
    Check(avcodec_send_frame(context.get(), nullptr), "flush " + encoder);
    drain();
    Check(av_write_trailer(output.get()), "trailer of " + path);
    return true;
}

}  // namespace testsupport
