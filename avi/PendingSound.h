// Sound handed to the muxer ahead of the video it goes with, held until the
// video reaches its time. PCM (a sample size) is held as bytes and cut into
// chunks at any block; sound stored in blocks of their own (MP3, sample
// size 0) is held as one chunk per block.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace avi {

class PendingSound {
  public:
    // sampleSize: bytes of one block of PCM; 0 for blocks of their own size.
    void SetSampleSize(std::uint32_t sampleSize) { sampleSize_ = sampleSize; }

    // Appends size bytes holding units blocks (PCM: size is units times the
    // sample size; otherwise one block).
    void Add(const void* data, std::uint32_t size, std::uint32_t units);

    bool Empty() const { return start_ == end_; }
    // The stream position of the first block held, and of the one after the last.
    std::uint64_t Start() const { return start_; }
    std::uint64_t End() const { return end_; }
    std::uint64_t HeldBytes() const { return heldBytes_; }

    // The next chunk when it starts before position before: for PCM every
    // block held up to before, otherwise the first block held.
    struct Piece {
        const std::uint8_t* data;
        std::uint32_t size;
        std::uint32_t units;
    };
    std::optional<Piece> Next(std::uint64_t before) const;
    // Drops what Next gave.
    void Take(const Piece& piece);

  private:
    std::uint32_t sampleSize_ = 0;
    std::uint64_t start_ = 0;
    std::uint64_t end_ = 0;
    std::uint64_t heldBytes_ = 0;
    std::vector<std::uint8_t> pcm_;  // from pcmHead_ on
    std::size_t pcmHead_ = 0;
    std::deque<std::vector<std::uint8_t>> blocks_;
};

}  // namespace avi
