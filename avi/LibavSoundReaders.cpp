// The sound readers of SoundFile.h on libav: the first audio stream decoded
// packet by packet and converted by libswresample to 16-bit interleaved
// PCM at the file's rate, or an MP3 stream's frames as they are stored.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include "Error.h"
#include "LibavCheck.h"
#include "LibavHandles.h"
#include "LibavSoundInput.h"
#include "LibavSoundReaders.h"
#include "Mp3Frames.h"
#include "SoundFile.h"
#include "WaveFormats.h"

namespace avi {
namespace {

struct ResamplerDeleter {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
// Releases whatever the held layout allocated when the owner goes, so layouts filled by
// av_channel_layout_copy or av_channel_layout_default need no other cleanup.
struct LayoutOwner {
    AVChannelLayout layout{};
    ~LayoutOwner() { av_channel_layout_uninit(&layout); }
};

// libav's speaker bits are WAVE_FORMAT_EXTENSIBLE's for the first 18.
constexpr std::uint64_t kWaveSpeakerBits = (1ull << 18) - 1;

// The layout stored: the file's own when it names up to 8 speakers that
// WAVE knows, the usual one for its channel count otherwise, 7.1 beyond 8.
void StoredLayout(const AVChannelLayout& file, AVChannelLayout& stored) {
    const int channels = file.nb_channels;
    // Beyond kMostSoundChannels the stored layout is fixed at 7.1; the extra channels are mixed
    // down by the resampler.
    if (channels > kMostSoundChannels) {
        const AVChannelLayout sevenOne = AV_CHANNEL_LAYOUT_7POINT1;
        av_channel_layout_copy(&stored, &sevenOne);
    } else if (file.order == AV_CHANNEL_ORDER_NATIVE && (file.u.mask & ~kWaveSpeakerBits) == 0) {
        av_channel_layout_copy(&stored, &file);
    } else {
        av_channel_layout_default(&stored, channels);
    }
}

// Decodes the first audio stream and hands out 16-bit interleaved samples in the stored layout.
// Converted samples not yet taken wait in held_ between ReadPcm calls, and decoded_ counts
// converted sample frames to date error messages.
class PcmSoundReader final : public SoundReader {
  public:
    explicit PcmSoundReader(const std::string& path) : input_(path) {
        // Checked before any decoder is set up, so such a file is refused when it is opened.
        input_.RequireLengthFitsFile();
        const AVCodecParameters& parameters = *input_.Stream().codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
        if (codec == nullptr) {
            input_.Fail(std::string("holds ") + avcodec_get_name(parameters.codec_id) +
                        " sound, which this build cannot decode");
        }
        decoder_.reset(avcodec_alloc_context3(codec));
        if (!decoder_) {
            throw Error(ErrorKind::OutOfMemory, "Cannot allocate a sound decoder");
        }
        CheckLibav(avcodec_parameters_to_context(decoder_.get(), &parameters), ErrorKind::BadSound,
                   "Cannot set up the sound decoder");
        decoder_->pkt_timebase = input_.Stream().time_base;
        const int opened = avcodec_open2(decoder_.get(), codec, nullptr);
        if (opened < 0) {
            input_.FailWithLibav("cannot be decoded", opened);
        }
        // The stored layout, not the file's, is what the resampler produces and what the WAVE
        // format below declares.
        StoredLayout(parameters.ch_layout, layout_.layout);
        packet_.reset(av_packet_alloc());
        frame_.reset(av_frame_alloc());
        if (!packet_ || !frame_) {
            throw Error(ErrorKind::OutOfMemory, "Cannot allocate sound buffers");
        }
        facts_.codec = avcodec_get_name(parameters.codec_id);
        facts_.container = input_.Container();
        facts_.sampleRate = static_cast<std::uint32_t>(parameters.sample_rate);
        // The stored layout's count, which differs from fileChannels, the stream's own count, when
        // the file has more than kMostSoundChannels.
        facts_.channels = static_cast<std::uint16_t>(layout_.layout.nb_channels);
        facts_.fileChannels = static_cast<std::uint16_t>(parameters.ch_layout.nb_channels);
        // 0 when the stored layout has no native-order mask, as happens when the default for an
        // unusual count has none.
        facts_.channelMask = layout_.layout.order == AV_CHANNEL_ORDER_NATIVE
                                 ? static_cast<std::uint32_t>(layout_.layout.u.mask)
                                 : 0;
        facts_.declaredFrames = input_.DeclaredFrames();
        facts_.estimatedSeconds = input_.EstimatedSeconds();
        format_ = WaveFormat({.channels = facts_.channels,
                              .sampleRate = facts_.sampleRate,
                              .channelMask = facts_.channelMask});
    }

    const SoundFacts& Facts() const override { return facts_; }
    const Bytes& Format() const override { return format_; }

    // Returns frames sample frames unless the sound ends first; a shorter count, possibly 0, marks
    // the end. Asked for 1000 with 600 held, it copies those 600, decodes more and takes the other
    // 400 from the new batch.
    std::size_t ReadPcm(std::int16_t* samples, std::size_t frames) override {
        const std::size_t channels = facts_.channels;
        std::size_t done = 0;
        while (done < frames) {
            // Everything held has been handed out, so the vector is reused from its start for the
            // next batch.
            if (heldHead_ == held_.size()) {
                held_.clear();
                heldHead_ = 0;
                if (!DecodeMore()) {
                    break;
                }
                continue;
            }
            // held_ only ever holds whole sample frames, so dividing by channels loses nothing.
            const std::size_t take = std::min(frames - done, (held_.size() - heldHead_) / channels);
            std::copy_n(held_.data() + heldHead_, take * channels, samples + done * channels);
            heldHead_ += take * channels;
            done += take;
        }
        delivered_ += done;
        return done;
    }

    bool ReadMp3Frame(Bytes&) override {
        throw Error(ErrorKind::Unsupported, "The sound is read as PCM");
    }

  private:
    // How far the decoding has come, for messages.
    double Seconds() const { return static_cast<double>(decoded_) / facts_.sampleRate; }

    // Fills held_ with the next converted samples; false at the end.
    bool DecodeMore() {
        // The decoder is asked for frames first; EAGAIN means it needs another packet, and at the
        // file's end a null packet starts draining, after which receiving ends with AVERROR_EOF.
        while (!ended_) {
            const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
            if (received == 0) {
                Convert(frame_.get());
                av_frame_unref(frame_.get());
                if (!held_.empty()) {
                    return true;
                }
                // A frame can leave nothing in held_ while the resampler buffers its samples, so
                // decoding goes on.
                continue;
            }
            if (received == AVERROR_EOF) {
                ended_ = true;
                break;
            }
            if (received != AVERROR(EAGAIN)) {
                input_.FailWithLibav("is damaged at " + ClockText(Seconds()), received);
            }
            const bool more = input_.ReadPacket(*packet_, Seconds());
            const int sent = avcodec_send_packet(decoder_.get(), more ? packet_.get() : nullptr);
            av_packet_unref(packet_.get());
            if (sent < 0 && sent != AVERROR_EOF) {
                input_.FailWithLibav("is damaged at " + ClockText(Seconds()), sent);
            }
        }
        // Once the decoder has ended, the resampler's delayed samples are flushed once; resetting
        // it makes any later call go straight to the length check.
        if (resampler_) {
            Convert(nullptr);  // what the resampler still holds
            resampler_.reset();
            if (!held_.empty()) {
                return true;
            }
        }
        RequireDeclaredLength();
        return false;
    }

    // Converts one decoded frame (nullptr: the resampler's rest) into held_.
    void Convert(AVFrame* frame) {
        // A resampler is made for the first frame and whenever format, rate or layout change; the
        // old one's buffered samples are flushed into held_ first so none are lost at the change.
        if (frame != nullptr && (!resampler_ || FormatChanged(*frame))) {
            if (resampler_) {
                Convert(nullptr);
            }
            MakeResampler(*frame);
        }
        if (!resampler_) {
            return;
        }
        const int inSamples = frame != nullptr ? frame->nb_samples : 0;
        // An upper bound for this input plus what is buffered; held_ grows by that much and is cut
        // back to the count actually converted.
        const int room = swr_get_out_samples(resampler_.get(), inSamples);
        if (room <= 0) {
            return;
        }
        const std::size_t channels = facts_.channels;
        const std::size_t start = held_.size();
        held_.resize(start + static_cast<std::size_t>(room) * channels);
        // The output is packed S16, so one plane pointer into held_ receives all channels
        // interleaved.
        auto* out = reinterpret_cast<std::uint8_t*>(held_.data() + start);
        const int converted = swr_convert(
            resampler_.get(), &out, room,
            frame != nullptr ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr,
            inSamples);
        if (converted < 0) {
            input_.FailWithLibav("cannot be converted at " + ClockText(Seconds()), converted);
        }
        held_.resize(start + static_cast<std::size_t>(converted) * channels);
        // Counts output frames at the file's rate, so Seconds() gives time in the converted sound.
        decoded_ += static_cast<std::uint64_t>(converted);
    }

    bool FormatChanged(const AVFrame& frame) const {
        return frame.format != inFormat_ || frame.sample_rate != inRate_ ||
               av_channel_layout_compare(&frame.ch_layout, &inLayout_.layout) != 0;
    }

    // Whatever the decoder gives (a rate or layout that changes midway
    // among them) comes out at the file's first rate, in the stored layout.
    void MakeResampler(const AVFrame& frame) {
        // An input of unspecified order gets the default layout for its channel count, so the
        // resampler has speaker positions to map from.
        LayoutOwner in;
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_default(&in.layout, frame.ch_layout.nb_channels);
        } else {
            av_channel_layout_copy(&in.layout, &frame.ch_layout);
        }
        SwrContext* made = nullptr;
        int result = swr_alloc_set_opts2(
            &made, &layout_.layout, AV_SAMPLE_FMT_S16, static_cast<int>(facts_.sampleRate),
            &in.layout, static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
        resampler_.reset(made);
        // A native-order layout of more than kMostSoundChannels is mixed by libswresample itself;
        // only others get FoldMatrix, which has to be set before swr_init.
        if (result >= 0 && in.layout.nb_channels > kMostSoundChannels &&
            in.layout.order != AV_CHANNEL_ORDER_NATIVE) {
            result = swr_set_matrix(resampler_.get(), FoldMatrix(in.layout.nb_channels).data(),
                                    in.layout.nb_channels);
        }
        if (result < 0 || swr_init(resampler_.get()) < 0) {
            input_.Fail("has sound that cannot be converted to 16-bit PCM at " +
                        ClockText(Seconds()));
        }
        inFormat_ = frame.format;
        inRate_ = frame.sample_rate;
        // The frame's own layout is kept, not the defaulted one, so FormatChanged compares like
        // with like; the previous one is released first.
        av_channel_layout_uninit(&inLayout_.layout);
        av_channel_layout_copy(&inLayout_.layout, &frame.ch_layout);
    }

    // Channels without names beyond 8 have no speakers to mix by: the first
    // 8 stay as they are, and each one after them goes at half its level
    // into the front left or right in turn.
    static std::vector<double> FoldMatrix(int inChannels) {
        // One row per output channel, each inChannels wide. For 10 inputs, outputs 0 to 7 take
        // inputs 0 to 7 at full level, input 8 adds into output 0 and input 9 into output 1, each
        // at 0.5.
        std::vector<double> matrix(static_cast<std::size_t>(kMostSoundChannels * inChannels), 0.0);
        for (int out = 0; out < kMostSoundChannels; ++out) {
            matrix[static_cast<std::size_t>(out * inChannels + out)] = 1.0;
        }
        for (int extra = kMostSoundChannels; extra < inChannels; ++extra) {
            matrix[static_cast<std::size_t>((extra % 2) * inChannels + extra)] = 0.5;
        }
        return matrix;
    }

    // A sound that ends well before its headers say has lost its end.
    void RequireDeclaredLength() const {
        const std::int64_t declared = facts_.declaredFrames;
        // -1 means the headers declare no length, so there is nothing to hold the sound to.
        if (declared < 0) {
            return;
        }
        // A quarter second plus 1% of the declared length is allowed: 441000 frames declared at
        // 44100 Hz give 11025 + 4410 = 15435, so fewer than 425565 converted frames fail.
        const auto tolerance = static_cast<std::int64_t>(facts_.sampleRate / 4) + declared / 100;
        if (static_cast<std::int64_t>(decoded_) + tolerance < declared) {
            input_.Fail("ends at " + ClockText(Seconds()) + ", though its headers declare " +
                        ClockText(static_cast<double>(declared) / facts_.sampleRate));
        }
    }

    LibavSoundInput input_;
    CodecContextPtr decoder_;
    PacketPtr packet_;
    FramePtr frame_;
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler_;
    LayoutOwner layout_;  // stored
    LayoutOwner inLayout_;
    int inFormat_ = -1;
    int inRate_ = 0;
    std::vector<std::int16_t> held_;  // converted, from heldHead_ on
    std::size_t heldHead_ = 0;
    std::uint64_t delivered_ = 0;  // sample frames handed out
    std::uint64_t decoded_ = 0;    // sample frames converted
    bool ended_ = false;
    SoundFacts facts_;
    Bytes format_;
};

// Hands out an MP3 stream's frames byte for byte, cut from its packets by Mp3FrameCutter. The
// constructor reads the first frame to learn the format and keeps it in first_, so the first
// ReadMp3Frame returns it without reading again.
class StoredMp3Reader final : public SoundReader {
  public:
    explicit StoredMp3Reader(const std::string& path) : input_(path) {
        const AVCodecParameters& parameters = *input_.Stream().codecpar;
        if (parameters.codec_id != AV_CODEC_ID_MP3) {
            input_.Fail(std::string("holds ") + avcodec_get_name(parameters.codec_id) +
                        " sound: only MP3 sound can be stored as it is");
        }
        packet_.reset(av_packet_alloc());
        if (!packet_) {
            throw Error(ErrorKind::OutOfMemory, "Cannot allocate a sound packet");
        }
        if (!NextFrame(first_, header_)) {
            input_.Fail("holds no MP3 frame of a fixed bit rate");
        }
        haveFirst_ = true;
        facts_.codec = "mp3";
        facts_.container = input_.Container();
        facts_.sampleRate = header_.sampleRate;
        facts_.channels = header_.channels;
        facts_.fileChannels = header_.channels;
        facts_.declaredFrames = input_.DeclaredFrames();
        facts_.estimatedSeconds = input_.EstimatedSeconds();
        facts_.samplesPerFrame = header_.samplesPerFrame;
        // The container's bit rate when it gives one, else the first frame's.
        facts_.bitRate = parameters.bit_rate > 0 ? static_cast<std::uint32_t>(parameters.bit_rate)
                                                 : header_.bitRate;
        format_ = Mp3WaveFormat({.channels = header_.channels,
                                 .sampleRate = header_.sampleRate,
                                 .bitRate = facts_.bitRate,
                                 .samplesPerFrame = header_.samplesPerFrame});
    }

    const SoundFacts& Facts() const override { return facts_; }
    const Bytes& Format() const override { return format_; }

    std::size_t ReadPcm(std::int16_t*, std::size_t) override {
        throw Error(ErrorKind::Unsupported, "The sound is read as stored MP3 frames");
    }

    bool ReadMp3Frame(Bytes& frame) override {
        if (haveFirst_) {
            haveFirst_ = false;
            frame.swap(first_);
            ++frames_;
            return true;
        }
        Mp3FrameHeader header;
        if (!NextFrame(frame, header)) {
            return false;
        }
        // Only rate, channels and samples per frame must match the first frame; the bit rate may
        // differ from frame to frame.
        if (header.sampleRate != header_.sampleRate || header.channels != header_.channels ||
            header.samplesPerFrame != header_.samplesPerFrame) {
            input_.Fail("changes from " + std::to_string(header_.sampleRate) + " Hz, " +
                        std::to_string(header_.channels) + " channels at " + ClockText(Seconds()) +
                        ": such a sound cannot be stored as it is");
        }
        ++frames_;
        return true;
    }

  private:
    double Seconds() const {
        // 100 frames of 1152 samples at 44100 Hz give about 2.61 seconds.
        return static_cast<double>(frames_) * header_.samplesPerFrame / header_.sampleRate;
    }

    bool NextFrame(Bytes& frame, Mp3FrameHeader& header) {
        // Packets are fed to the cutter until it yields a whole frame; Add copies the bytes, so
        // each packet is released at once.
        while (!cutter_.Next(frame, header)) {
            if (!input_.ReadPacket(*packet_, Seconds())) {
                return false;
            }
            cutter_.Add(packet_->data, static_cast<std::size_t>(packet_->size));
            av_packet_unref(packet_.get());
        }
        return true;
    }

    LibavSoundInput input_;
    PacketPtr packet_;
    Mp3FrameCutter cutter_;
    Mp3FrameHeader header_;
    Bytes first_;
    bool haveFirst_ = false;
    std::uint64_t frames_ = 0;
    SoundFacts facts_;
    Bytes format_;
};

}  // namespace

// Any reading other than StoredMp3 gets the decoding PCM reader.
std::unique_ptr<SoundReader> OpenSoundFileWithLibav(const std::string& path, SoundReading reading) {
    if (reading == SoundReading::StoredMp3) {
        return std::make_unique<StoredMp3Reader>(path);
    }
    return std::make_unique<PcmSoundReader>(path);
}

}  // namespace avi
