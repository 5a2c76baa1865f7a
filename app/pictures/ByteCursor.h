// Reads a picture's structure front to back through a small buffer: fields
// of either byte order, skips over data the structure only measures, and a
// search for one byte value. Reading or skipping past the end (of the data,
// or of a range the structure gives) raises EndsEarly: nothing is read
// beyond what the format says the file holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class PictureBytes;

class ByteCursor {
  public:
    // The bytes from start up to end (clamped to the data's size).
    ByteCursor(const PictureBytes& bytes, std::uint64_t start = 0, std::uint64_t end = UINT64_MAX);

    const PictureBytes& Bytes() const { return bytes_; }
    std::uint64_t Position() const { return position_; }
    std::uint64_t End() const { return end_; }
    std::uint64_t Left() const { return end_ - position_; }

    void Seek(std::uint64_t position);
    void Skip(std::uint64_t count);
    // Ends the range at end, which must lie within it.
    void Limit(std::uint64_t end);

    std::uint8_t U8();
    std::uint16_t U16Le();
    std::uint16_t U16Be();
    std::uint32_t U32Le();
    std::uint32_t U32Be();
    std::uint64_t U64Le();
    std::uint64_t U64Be();
    void Read(std::span<std::uint8_t> into);

    // Moves to the next byte that equals value; returns how many bytes were
    // passed over. Raises EndsEarly when there is none.
    std::uint64_t SkipTo(std::uint8_t value);

  private:
    // Makes the byte at position_ available in the buffer.
    void Fill();

    const PictureBytes& bytes_;
    std::uint64_t end_;
    std::uint64_t position_;
    std::uint64_t bufferStart_ = 0;
    std::size_t bufferFill_ = 0;
    std::vector<std::uint8_t> buffer_;
};
