#include "BandConverter.h"

#include <algorithm>
#include <cstring>
#include <system_error>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "EncoderSetup.h"
#include "Error.h"

namespace avi {
namespace {

// swscale's value for a chroma position nobody set.
constexpr std::int64_t kUnsetChromaPosition = -513;

// swscale dithers targets of fewer than 8 bits a component from row to row
// of the picture; 4:2:0 chroma of an odd height is filtered over more than
// a pair of rows, and chroma that is not subsampled but moved by a fraction
// of a row over neighbouring rows. None of them can be cut into bands that
// come out as the whole.
bool BandsAreExact(const AVCodecContext& encoder) {
    const AVPixFmtDescriptor& format = *av_pix_fmt_desc_get(encoder.pix_fmt);
    for (int i = 0; i < format.nb_components; ++i) {
        if (format.comp[i].depth < 8) {
            return false;
        }
    }
    if (format.log2_chroma_h > 0) {
        return encoder.height % (1 << format.log2_chroma_h) == 0;
    }
    const ScalerPtr whole = MakeFrameConverter(encoder, SourcePixels::Bgr24);
    std::int64_t position = kUnsetChromaPosition;
    av_opt_get_int(whole.get(), "dst_v_chr_pos", 0, &position);
    return position == kUnsetChromaPosition;
}

}  // namespace

BandConverter::BandConverter(const AVCodecContext& encoder, unsigned threads)
    : height_(encoder.height) {
    chromaShift_ = av_pix_fmt_desc_get(encoder.pix_fmt)->log2_chroma_h;
    bandRows_ = BandsAreExact(encoder) ? std::min(kBandRows, height_) : height_;
    bands_ = (height_ + bandRows_ - 1) / bandRows_;
    const int lastRows = height_ - (bands_ - 1) * bandRows_;
    const unsigned count = std::clamp<unsigned>(threads, 1, static_cast<unsigned>(bands_));
    for (unsigned i = 0; i < count; ++i) {
        Converters converters;
        converters.band = MakeFrameConverter(encoder, SourcePixels::Bgr24, bandRows_);
        if (lastRows != bandRows_) {
            converters.last = MakeFrameConverter(encoder, SourcePixels::Bgr24, lastRows);
        }
        // Made now: whichever thread takes the top band, no frame allocates.
        const std::size_t dibRowBytes = (static_cast<std::size_t>(encoder.width) * 3 + 3) / 4 * 4;
        converters.paddedRow.resize(dibRowBytes + AV_INPUT_BUFFER_PADDING_SIZE);
        converters_.push_back(std::move(converters));
    }
    try {
        for (std::size_t helper = 1; helper < converters_.size(); ++helper) {
            helpers_.emplace_back([this, helper] { Help(helper); });
        }
    } catch (const std::system_error&) {
        // Fewer threads share the bands: the same bytes, more slowly.
    }
}

BandConverter::~BandConverter() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& helper : helpers_) {
        helper.join();
    }
}

void BandConverter::Convert(const std::uint8_t* dib, std::uint32_t rowBytes, AVFrame& frame) {
    {
        const std::lock_guard lock(mutex_);
        job_ = {dib, rowBytes, &frame};
        nextBand_ = 0;
        bandsDone_ = 0;
        failed_ = false;
        ++generation_;
    }
    changed_.notify_all();
    ConvertBands(converters_[0]);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return bandsDone_ == bands_; });
    if (failed_) {
        throw Error(ErrorKind::CompressorFailed, "Cannot convert a frame for the encoder");
    }
}

void BandConverter::Help(std::size_t helper) {
    std::uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) {
                return;
            }
            seen = generation_;
        }
        ConvertBands(converters_[helper]);
    }
}

void BandConverter::ConvertBands(Converters& converters) {
    std::unique_lock lock(mutex_);
    while (nextBand_ < bands_) {
        const int band = nextBand_++;
        lock.unlock();
        const bool converted = ConvertBand(converters, band);
        lock.lock();
        failed_ = failed_ || !converted;
        if (++bandsDone_ == bands_) {
            changed_.notify_all();
        }
    }
}

// The job is read without the lock: it changes only once every band of the
// one before is done, and a band is taken under the lock.
//
// The DIB is bottom-up: a band's top row lies furthest into it, and the
// scaler reads it with a negative stride. Its vector code reads a few bytes
// past the end of a row, which for every row but the frame's top one is the
// next row's memory; the DIB ends right after the top row, so that one is
// converted from a padded copy, as a slice of its own.
bool BandConverter::ConvertBand(Converters& converters, int band) {
    const Job job = job_;
    const int top = band * bandRows_;
    const int rows = std::min(bandRows_, height_ - top);
    SwsContext* scaler = rows == bandRows_ ? converters.band.get() : converters.last.get();
    const int strides[4] = {-static_cast<int>(job.rowBytes), 0, 0, 0};
    std::uint8_t* target[4] = {};
    for (int plane = 0; plane < 4 && job.frame->data[plane] != nullptr; ++plane) {
        const int shift = plane == 1 || plane == 2 ? chromaShift_ : 0;
        target[plane] = job.frame->data[plane] +
                        static_cast<std::ptrdiff_t>(top >> shift) * job.frame->linesize[plane];
    }
    const auto rowAt = [&](int y) {
        return job.dib + static_cast<std::size_t>(height_ - 1 - y) * job.rowBytes;
    };
    int converted = 0;
    int first = 0;
    if (top == 0) {
        if (converters.paddedRow.size() < job.rowBytes + AV_INPUT_BUFFER_PADDING_SIZE) {
            converters.paddedRow.resize(job.rowBytes + AV_INPUT_BUFFER_PADDING_SIZE);
        }
        std::memcpy(converters.paddedRow.data(), rowAt(0), job.rowBytes);
        const std::uint8_t* padded[4] = {converters.paddedRow.data(), nullptr, nullptr, nullptr};
        converted += sws_scale(scaler, padded, strides, 0, 1, target, job.frame->linesize);
        first = 1;
    }
    if (first < rows) {
        const std::uint8_t* source[4] = {rowAt(top + first), nullptr, nullptr, nullptr};
        converted +=
            sws_scale(scaler, source, strides, first, rows - first, target, job.frame->linesize);
    }
    return converted == rows;
}

}  // namespace avi
