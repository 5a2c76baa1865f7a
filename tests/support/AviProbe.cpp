/*
 * Wraps libavformat and libavcodec behind AviProbe. The constructor opens the file once and keeps
 * that context for the header queries, which all describe the first stream. Packets and
 * DecodeFrames each open a fresh context, so reading to the end leaves the kept one untouched.
 * DecodeFrames feeds the first stream's packets to a decoder, converts each picture to BGR24 with
 * swscale, and fills dropped positions with copies of the picture before. Every libav object gets
 * an owning pointer, so a throw from Check frees whatever was already allocated.
 */
#include "AviProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace testsupport {
namespace {

// The libav free functions take the pointer's address and set it to null; each deleter hands them
// its own local copy for that.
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
struct ScalerDeleter {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// Negative results are libav errors; zero and positive results pass. The message joins what with
// av_strerror's text.
void Check(int result, const std::string& what) {
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error(what + ": " + text);
    }
}

// The lowest byte comes first, which is how a four-character code sits in a little-endian integer,
// so a tag stored as the bytes M, J, P, G comes back as "MJPG".
std::string TagText(std::uint32_t tag) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        text += static_cast<char>((tag >> shift) & 0xFF);
    }
    return text;
}

// The JPEG pixel formats (yuvj...) are their plain twins at full range;
// swscale wants them spelled that way.
std::pair<AVPixelFormat, bool> PlainFormat(int format, AVColorRange range) {
    // Returns the format swscale should see and whether the input is full range. The four yuvj
    // formats are always full range; any other format is full range only when the frame's range
    // says JPEG.
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
            return {AV_PIX_FMT_YUV420P, true};
        case AV_PIX_FMT_YUVJ422P:
            return {AV_PIX_FMT_YUV422P, true};
        case AV_PIX_FMT_YUVJ444P:
            return {AV_PIX_FMT_YUV444P, true};
        case AV_PIX_FMT_YUVJ440P:
            return {AV_PIX_FMT_YUV440P, true};
        default:
            return {static_cast<AVPixelFormat>(format), range == AVCOL_RANGE_JPEG};
    }
}

// A time stamp of the stream as a frame number.
std::int64_t FramePosition(const AVStream& stream, std::int64_t stamp) {
    // A missing stamp gives -1, which no real position has.
    if (stamp == AV_NOPTS_VALUE) {
        return -1;
    }
    // Rescales from the stream's time base to units of one frame, rounding to nearest: with time
    // base 1/1000 and rate 25/1, stamp 80 gives 80 * 25 / 1000 = 2.
    const AVRational frameDuration = av_inv_q(stream.r_frame_rate);
    return av_rescale_q(stamp, stream.time_base, frameDuration);
}

}  // namespace

// path is kept for reopening and for error messages; input is the context opened by the
// constructor and used by every header query.
struct AviProbe::Impl {
    std::string path;
    std::unique_ptr<AVFormatContext, InputDeleter> input;

    AVStream& First() const {
        // Every header query about the first stream goes through this check, so a file without
        // streams throws instead of reading streams[0].
        if (input->nb_streams == 0) {
            throw std::runtime_error(path + " has no streams");
        }
        return *input->streams[0];
    }

    // Each call reads the file afresh, so the probe's methods stay independent.
    std::unique_ptr<AVFormatContext, InputDeleter> Reopen() const {
        AVFormatContext* context = nullptr;
        Check(avformat_open_input(&context, path.c_str(), nullptr, nullptr), "open " + path);
        // The context is owned before the stream-info step runs, so a failure there still closes
        // the input.
        std::unique_ptr<AVFormatContext, InputDeleter> owned(context);
        Check(avformat_find_stream_info(context, nullptr), "stream info of " + path);
        return owned;
    }
};

// The file is opened at once, so a file libavformat cannot read throws here and not at a later
// query.
AviProbe::AviProbe(const std::string& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    impl_->input = impl_->Reopen();
}

AviProbe::~AviProbe() = default;

std::string AviProbe::FormatName() const {
    return impl_->input->iformat->name;
}
int AviProbe::StreamCount() const {
    return static_cast<int>(impl_->input->nb_streams);
}
bool AviProbe::IsVideo() const {
    return impl_->First().codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}
std::string AviProbe::CodecTag() const {
    return TagText(impl_->First().codecpar->codec_tag);
}
std::string AviProbe::CodecName() const {
    return avcodec_get_name(impl_->First().codecpar->codec_id);
}
int AviProbe::Width() const {
    return impl_->First().codecpar->width;
}
int AviProbe::Height() const {
    return impl_->First().codecpar->height;
}
int AviProbe::RateNumerator() const {
    return impl_->First().r_frame_rate.num;
}
int AviProbe::RateDenominator() const {
    return impl_->First().r_frame_rate.den;
}
std::int64_t AviProbe::DeclaredFrameCount() const {
    return impl_->First().nb_frames;
}
// Converts the duration from time-base ticks to seconds: 250 ticks at 1/25 give 10.0.
double AviProbe::DurationSeconds() const {
    const AVStream& stream = impl_->First();
    return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
}

std::vector<ProbedPacket> AviProbe::Packets() const {
    auto input = impl_->Reopen();
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::vector<ProbedPacket> packets;
    // The loop reads to EOF; any other negative result throws. Packets of other streams are read
    // and dropped. pts is used when present, with dts standing in when it is not.
    for (;;) {
        const int result = av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF) {
            return packets;
        }
        Check(result, "read " + impl_->path);
        if (packet->stream_index == 0) {
            const std::int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            packets.push_back({FramePosition(*input->streams[0], stamp), packet->size,
                               (packet->flags & AV_PKT_FLAG_KEY) != 0});
        }
        // Releasing the payload lets the next av_read_frame reuse the same packet.
        av_packet_unref(packet.get());
    }
}

std::vector<BgrImage> AviProbe::DecodeFrames() const {
    auto input = impl_->Reopen();
    const AVCodecParameters& parameters = *input->streams[0]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (codec == nullptr) {
        throw std::runtime_error("no decoder for " + impl_->path);
    }
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    Check(avcodec_parameters_to_context(decoder.get(), &parameters), "decoder parameters");
    decoder->thread_count = 1;
    Check(avcodec_open2(decoder.get(), codec, nullptr), "open decoder");

    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    std::unique_ptr<SwsContext, ScalerDeleter> scaler;
    std::vector<BgrImage> images;

    // Drains every frame the decoder has ready. EAGAIN means it needs more input and EOF means the
    // flush is complete; both end the drain without error.
    const auto receiveAll = [&] {
        for (;;) {
            const int result = avcodec_receive_frame(decoder.get(), frame.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) {
                return;
            }
            Check(result, "decode");
            // Dropped frames are gaps between the pictures' positions.
            const std::int64_t position =
                FramePosition(*input->streams[0], frame->best_effort_timestamp);
            // With three images stored and a new picture at position 5, two copies of image 2 are
            // added, so the picture lands at index 5. Before the first picture nothing is filled,
            // so a stream whose first picture is not at position 0 starts late.
            while (!images.empty() && position > static_cast<std::int64_t>(images.size())) {
                images.push_back(images.back());
            }
            BgrImage image{frame->width, frame->height, {}};
            image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 3);
            const auto [format, fullRange] = PlainFormat(frame->format, frame->color_range);
            // The cached context is reused while size and format stay the same and is replaced
            // otherwise. release hands the old one to sws_getCachedContext, which frees it when it
            // builds a new one.
            scaler.reset(sws_getCachedContext(scaler.release(), frame->width, frame->height, format,
                                              frame->width, frame->height, AV_PIX_FMT_BGR24,
                                              SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                              nullptr, nullptr, nullptr));
            if (scaler && fullRange) {
                // Marks source and destination as full range, with brightness 0 and contrast and
                // saturation at 1.0 in 16.16 fixed point, so full-range input is not stretched as
                // if it were limited range.
                const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
                sws_setColorspaceDetails(scaler.get(), coefficients, 1, coefficients, 1, 0, 1 << 16,
                                         1 << 16);
            }
            if (!scaler) {
                throw std::runtime_error("cannot convert decoded frames");
            }
            // BGR24 is a single plane, and a stride of width * 3 gives the tightly packed rows
            // BgrImage expects.
            std::uint8_t* planes[4] = {image.pixels.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {image.width * 3, 0, 0, 0};
            sws_scale(scaler.get(), frame->data, frame->linesize, 0, frame->height, planes,
                      strides);
            images.push_back(std::move(image));
            av_frame_unref(frame.get());
        }
    };

    for (;;) {
        const int result = av_read_frame(input.get(), packet.get());
        if (result == AVERROR_EOF) {
            break;
        }
        Check(result, "read " + impl_->path);
        // An empty packet would tell the decoder the stream has ended.
        if (packet->stream_index == 0 && packet->size > 0) {
            // Each packet the decoder accepts is drained in full before the next one is sent.
            Check(avcodec_send_packet(decoder.get(), packet.get()), "send packet");
            receiveAll();
        }
        av_packet_unref(packet.get());
    }
    // A null packet starts the flush, and the drain after it collects the pictures the decoder
    // still held.
    Check(avcodec_send_packet(decoder.get(), nullptr), "flush decoder");
    receiveAll();
    // Dropped frames after the last picture repeat it up to the stream's length.
    while (!images.empty() && static_cast<std::int64_t>(images.size()) < DeclaredFrameCount()) {
        // DeclaredFrameCount reads the constructor's context. A count of zero, or one below the
        // number of decoded images, adds nothing.
        images.push_back(images.back());
    }
    return images;
}

double Psnr(const BgrImage& a, const BgrImage& b, int width, int height) {
    if (a.width < width || b.width < width || a.height < height || b.height < height) {
        throw std::runtime_error("Psnr: region larger than an image");
    }
    double squared = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double difference = a.Pixel(x, y)[c] - b.Pixel(x, y)[c];
                squared += difference * difference;
            }
        }
    }
    // When every compared byte is equal, including the case of an empty region, the result is
    // infinity instead of a division by zero.
    if (squared == 0) {
        return std::numeric_limits<double>::infinity();
    }
    // This is the mean squared error over three bytes per pixel. A mean of 1 gives 10 *
    // log10(65025), about 48.1 dB.
    const double mean = squared / (3.0 * width * height);
    return 10.0 * std::log10(255.0 * 255.0 / mean);
}

BgrImage FromBottomUpDib(const std::uint8_t* dib, int width, int height) {
    BgrImage image{width, height, {}};
    image.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    // Rows are padded to a multiple of 4 bytes: width 5 has 15 pixel bytes in a 16-byte row. dib
    // must hold rowBytes * height bytes.
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    for (int y = 0; y < height; ++y) {
        // Output row y comes from stored row height - 1 - y, because the DIB's first row is the
        // picture's bottom; padding bytes are not copied.
        const std::uint8_t* from = dib + static_cast<std::size_t>(height - 1 - y) * rowBytes;
        std::copy(from, from + static_cast<std::size_t>(width) * 3, image.Pixel(0, y));
    }
    return image;
}

}  // namespace testsupport
