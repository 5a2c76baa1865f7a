// The conversion of a frame's 24-bit bottom-up DIB rows into the encoder's
// frame, in bands of rows that several threads share. Each band is a
// picture of its own to swscale, kBandRows high (the last one what is left
// of the frame), and comes out exactly as the whole frame would wherever no
// row of the target depends on rows beyond its band: RGB, 4:4:4 and 4:2:2
// targets, and 4:2:0 ones of even height, whose chroma rows each come from
// a pair of rows inside one band. The others (a dithered 15-bit target,
// 4:2:0 of odd height) are converted whole, on one thread. The bands follow
// from the frame alone, never from the number of threads, so a file's
// bytes are the same on every machine.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "LibavHandles.h"

namespace avi {

class BandConverter {
  public:
    static constexpr int kBandRows = 32;

    // For the encoder's frames, on up to threads threads (the caller's own
    // among them).
    BandConverter(const AVCodecContext& encoder, unsigned threads);
    ~BandConverter();
    BandConverter(const BandConverter&) = delete;
    BandConverter& operator=(const BandConverter&) = delete;

    // Converts a whole frame: rowBytes apart, bottom row first. Raises
    // Error when swscale fails on a band.
    void Convert(const std::uint8_t* dib, std::uint32_t rowBytes, AVFrame& frame);

    // How many bands, and threads to share them, the frames are cut into.
    int Bands() const { return bands_; }
    std::size_t Threads() const { return helpers_.size() + 1; }

  private:
    struct Converters {
        ScalerPtr band;                       // kBandRows high
        ScalerPtr last;                       // the rows left for the last band, when it is shorter
        std::vector<std::uint8_t> paddedRow;  // the frame's top row, with room to read past it
    };
    struct Job {
        const std::uint8_t* dib = nullptr;
        std::uint32_t rowBytes = 0;
        AVFrame* frame = nullptr;
    };

    void Help(std::size_t helper);
    // Converts bands from the shared counter on until none is left.
    void ConvertBands(Converters& converters);
    bool ConvertBand(Converters& converters, int band);

    int height_;
    int bandRows_;
    int bands_;
    int chromaShift_;                     // rows of a chroma row: 1 << chromaShift_
    std::vector<Converters> converters_;  // one set per thread: a converter is not shared

    std::mutex mutex_;
    std::condition_variable changed_;
    Job job_;
    std::uint64_t generation_ = 0;  // counts jobs; helpers wake for a new one
    int nextBand_ = 0;
    int bandsDone_ = 0;
    bool failed_ = false;
    bool stopping_ = false;
    std::vector<std::thread> helpers_;
};

}  // namespace avi
