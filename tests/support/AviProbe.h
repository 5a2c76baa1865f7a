// An independent reader of AVI files for tests: libavformat demuxes and
// libavcodec decodes, so what it reports is what common players see, not
// what our own writer believes it wrote.
//
//   testsupport::AviProbe probe("out.avi");
//   EXPECT_EQ(probe.StreamCount(), 1);
//   EXPECT_EQ(probe.CodecTag(), "MJPG");
//   auto frames = probe.DecodeFrames();   // top-down BGR24, one per stored frame
//
// Every method throws std::runtime_error when libav reports a failure, with
// its message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A picture as tightly packed top-down BGR24 rows (width * 3 bytes each).
struct BgrImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    std::uint8_t* Pixel(int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
    const std::uint8_t* Pixel(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// One stored frame as the demuxer delivers it. libavformat passes over the
// empty chunks of dropped frames; they show as gaps in position.
struct ProbedPacket {
    std::int64_t position;  // frame number: the time stamp in units of 1 / frame rate
    std::int64_t size;
    bool keyFrame;
};

class AviProbe {
  public:
    explicit AviProbe(const std::string& path);
    ~AviProbe();
    AviProbe(const AviProbe&) = delete;
    AviProbe& operator=(const AviProbe&) = delete;

    std::string FormatName() const;  // libavformat's name, "avi" for an AVI file
    int StreamCount() const;
    // About the first stream:
    bool IsVideo() const;
    std::string CodecTag() const;   // the stored handler/compression code as text
    std::string CodecName() const;  // libavcodec's decoder name, e.g. "mjpeg", "rawvideo"
    int Width() const;
    int Height() const;
    int RateNumerator() const;  // the stream's frame rate (r_frame_rate) as a fraction
    int RateDenominator() const;
    std::int64_t DeclaredFrameCount() const;  // from the headers (nb_frames)
    double DurationSeconds() const;           // the stream's, as libavformat reads it

    // Every non-empty packet of the first stream in file order.
    std::vector<ProbedPacket> Packets() const;
    // Decodes the first stream to top-down BGR24, one image per frame
    // position up to the declared length: a dropped frame repeats the
    // picture before it (nothing comes before the first picture).
    std::vector<BgrImage> DecodeFrames() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Peak signal-to-noise ratio in dB over all bytes of the overlapping region
// (the top-left width x height of both); infinity when they are equal.
double Psnr(const BgrImage& a, const BgrImage& b, int width, int height);

// A bottom-up 24-bit DIB (rows padded to 4 bytes) as top-down packed BGR24:
// the form DecodeFrames() returns, for comparing with what was written.
BgrImage FromBottomUpDib(const std::uint8_t* dib, int width, int height);

}  // namespace testsupport
