// MP3 coding through libavcodec's libmp3lame encoder, one thread, so the
// same sound always gives the same frames; and what this build offers for
// sound, for listings.
#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "Error.h"
#include "LibavCheck.h"
#include "LibavHandles.h"
#include "LibavLog.h"
#include "LibavSoundReaders.h"
#include "Mp3Frames.h"
#include "WaveFormats.h"

namespace avi {
namespace {

// The encoder is looked up by this name both when one is made and when the build's support is
// listed.
constexpr char kMp3EncoderName[] = "libmp3lame";
// The only sample rates accepted; any other rate is refused before an encoder is made.
constexpr std::uint32_t kMp3Rates[] = {8000,  11025, 12000, 16000, 22050,
                                       24000, 32000, 44100, 48000};

// Transparent at the MPEG-1 rates; what the lower layers allow below them.
std::int64_t BitRateFor(std::uint32_t sampleRate, std::uint16_t channels) {
    // Per-channel rate by sample-rate band, times the channel count: 44100 Hz stereo gives 96000 *
    // 2 = 192000 bit/s, 22050 Hz mono gives 64000, 8000 Hz stereo gives 64000.
    const std::int64_t perChannel = sampleRate >= 32000   ? 96000
                                    : sampleRate >= 16000 ? 64000
                                                          : 32000;
    return perChannel * channels;
}

// Unpacks a packed libav version number with the AV_VERSION macros; a value packing 60, 3 and 100
// gives "libavcodec 60.3.100".
std::string Version(const char* name, unsigned version) {
    return std::string(name) + " " + std::to_string(AV_VERSION_MAJOR(version)) + "." +
           std::to_string(AV_VERSION_MINOR(version)) + "." +
           std::to_string(AV_VERSION_MICRO(version));
}

class LibavMp3Encoder final : public SoundEncoder {
  public:
    LibavMp3Encoder(const AVCodec& codec, std::uint32_t sampleRate, std::uint16_t channels)
        : channels_(channels) {
        context_.reset(avcodec_alloc_context3(&codec));
        if (!context_) {
            throw Error(ErrorKind::OutOfMemory, "Cannot allocate the MP3 encoder");
        }
        // Planar 16-bit: one buffer per channel, which Encode fills by de-interleaving.
        context_->sample_fmt = AV_SAMPLE_FMT_S16P;
        context_->sample_rate = static_cast<int>(sampleRate);
        av_channel_layout_default(&context_->ch_layout, channels);
        context_->bit_rate = BitRateFor(sampleRate, channels);
        // A single thread keeps the output identical from run to run.
        context_->thread_count = 1;
        CheckLibav(avcodec_open2(context_.get(), &codec, nullptr), ErrorKind::CompressorFailed,
                   "The MP3 encoder refused its settings");
        frame_.reset(av_frame_alloc());
        packet_.reset(av_packet_alloc());
        if (!frame_ || !packet_) {
            throw Error(ErrorKind::OutOfMemory, "Cannot allocate MP3 buffers");
        }
        frame_->format = context_->sample_fmt;
        // One frame holds exactly the encoder's fixed frame size in samples, which is known only
        // after avcodec_open2.
        frame_->nb_samples = context_->frame_size;
        frame_->sample_rate = context_->sample_rate;
        CheckLibav(av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout),
                   ErrorKind::OutOfMemory, "Cannot describe the MP3 frames");
        // Allocates the planes from the format, sample count and layout set above, so those must
        // come first.
        CheckLibav(av_frame_get_buffer(frame_.get(), 0), ErrorKind::OutOfMemory,
                   "Cannot allocate an MP3 frame");
        // Built last because the bit rate and samples per frame are read back from the opened
        // encoder.
        format_ = Mp3WaveFormat({.channels = channels,
                                 .sampleRate = sampleRate,
                                 .bitRate = static_cast<std::uint32_t>(context_->bit_rate),
                                 .samplesPerFrame = SamplesPerFrame()});
    }

    const Bytes& Format() const override { return format_; }
    std::uint16_t SamplesPerFrame() const override {
        return static_cast<std::uint16_t>(context_->frame_size);
    }
    // The encoder's leading padding in samples, clamped to 0 if the encoder reports a negative
    // value.
    std::uint32_t Delay() const override {
        return static_cast<std::uint32_t>(std::max(context_->initial_padding, 0));
    }

    // The samples are interleaved and frames counts sample frames. For stereo, i = 3 reads
    // samples[6] and samples[7] into planes 0 and 1 at position filled_.
    void Encode(const std::int16_t* samples, std::size_t frames, const FrameSink& sink) override {
        for (std::size_t i = 0; i < frames; ++i) {
            // Made writable only when a new frame starts, because the encoder may still reference
            // the previous buffer.
            if (filled_ == 0) {
                CheckLibav(av_frame_make_writable(frame_.get()), ErrorKind::OutOfMemory,
                           "Cannot reuse an MP3 frame");
            }
            for (std::uint16_t c = 0; c < channels_; ++c) {
                reinterpret_cast<std::int16_t*>(frame_->extended_data[c])[filled_] =
                    samples[i * channels_ + c];
            }
            // A full frame is sent at once, and Send resets filled_ so the next sample starts a
            // new frame.
            if (++filled_ == context_->frame_size) {
                Send(frame_.get(), sink);
            }
        }
    }

    // Only the first call does anything, so calling Drain twice never sends a second end of
    // stream.
    void Drain(const FrameSink& sink) override {
        if (drained_) {
            return;
        }
        drained_ = true;
        // A partly filled frame is padded to full size with zeros, so its stale tail never reaches
        // the encoder.
        if (filled_ > 0) {  // the last frame padded with silence
            for (std::uint16_t c = 0; c < channels_; ++c) {
                auto* plane = reinterpret_cast<std::int16_t*>(frame_->extended_data[c]);
                std::fill(plane + filled_, plane + context_->frame_size, 0);
            }
            Send(frame_.get(), sink);
        }
        // A null frame tells the encoder to flush the packets it still holds.
        Send(nullptr, sink);
    }

  private:
    // The pts counts samples: with 1152-sample frames the frames get 0, 1152, 2304 and so on.
    void Send(AVFrame* frame, const FrameSink& sink) {
        if (frame != nullptr) {
            frame->pts = pts_;
            pts_ += context_->frame_size;
            filled_ = 0;
        }
        CheckLibav(avcodec_send_frame(context_.get(), frame), ErrorKind::CompressorFailed,
                   "The MP3 encoder refused the sound");
        for (;;) {
            const int result = avcodec_receive_packet(context_.get(), packet_.get());
            // EAGAIN means the encoder wants more input; EOF means it has flushed everything.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return;
            }
            CheckLibav(result, ErrorKind::CompressorFailed, "The MP3 encoder failed");
            // One frame to a chunk, whatever the packets hold.
            cutter_.Add(packet_->data, static_cast<std::size_t>(packet_->size));
            av_packet_unref(packet_.get());
            Bytes out;
            // The parsed header is not used here; only the frame bytes are passed on.
            Mp3FrameHeader header;
            while (cutter_.Next(out, header)) {
                sink(out.data(), static_cast<std::uint32_t>(out.size()));
            }
        }
    }

    std::uint16_t channels_;
    CodecContextPtr context_;
    FramePtr frame_;
    PacketPtr packet_;
    Mp3FrameCutter cutter_;
    int filled_ = 0;
    std::int64_t pts_ = 0;
    bool drained_ = false;
    Bytes format_;
};

}  // namespace

// The checks run in order: encoder present, then channel count, then sample rate. The first to
// fail decides the error.
std::unique_ptr<SoundEncoder> MakeLibavMp3Encoder(std::uint32_t sampleRate,
                                                  std::uint16_t channels) {
    RouteLibavLog();
    const AVCodec* codec = avcodec_find_encoder_by_name(kMp3EncoderName);
    if (codec == nullptr) {
        throw Error(ErrorKind::NoCompressor,
                    "This build's libavcodec has no MP3 encoder (libmp3lame)");
    }
    if (channels == 0 || channels > 2) {
        throw Error(ErrorKind::BadFormat,
                    "MP3 holds one or two channels, not " + std::to_string(channels));
    }
    if (std::find(std::begin(kMp3Rates), std::end(kMp3Rates), sampleRate) == std::end(kMp3Rates)) {
        throw Error(ErrorKind::BadFormat,
                    "MP3 takes 8, 11.025, 12, 16, 22.05, 24, 32, 44.1 or "
                    "48 kHz, not " +
                        std::to_string(sampleRate) + " Hz");
    }
    return std::make_unique<LibavMp3Encoder>(*codec, sampleRate, channels);
}

// mp3Encoder stays empty when the encoder is missing. Decoders are listed in the order given, and
// only the ones this libavcodec has.
SoundSupport LibavSoundSupport() {
    SoundSupport support;
    if (avcodec_find_encoder_by_name(kMp3EncoderName) != nullptr) {
        support.mp3Encoder = kMp3EncoderName;
    }
    for (const char* name : {"pcm_s16le", "flac", "mp3", "vorbis", "opus", "aac", "alac"}) {
        if (avcodec_find_decoder_by_name(name) != nullptr) {
            support.decoders.emplace_back(name);
        }
    }
    // Reports the linked library versions, not the ones compiled against.
    support.library = Version("libavformat", avformat_version()) + ", " +
                      Version("libavcodec", avcodec_version());
    return support;
}

}  // namespace avi
