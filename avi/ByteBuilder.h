// Little-endian record building: header fields appended one by one, never
// by copying a struct's memory.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace avi {

// Each call appends to one growing byte vector and returns the builder, so a record is written as
// one chain, e.g. U32(a).U16(b).Bytes(p, n).Data(). Fields land in call order with no padding
// between them, whatever the alignment of the values.
class ByteBuilder {
  public:
    ByteBuilder& U8(std::uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    ByteBuilder& U16(std::uint16_t value) { return Little(value, 2); }
    ByteBuilder& U32(std::uint32_t value) { return Little(value, 4); }
    ByteBuilder& U64(std::uint64_t value) { return Little(value, 8); }
    // Only the two's-complement bits are kept, so -2 is written as 0xFFFE, low byte first.
    ByteBuilder& I16(std::int16_t value) { return U16(static_cast<std::uint16_t>(value)); }
    ByteBuilder& I32(std::int32_t value) { return U32(static_cast<std::uint32_t>(value)); }
    // A four-character code given as its text, e.g. "avih".
    ByteBuilder& Tag(std::string_view code) {
        // Always four bytes: a shorter code is padded with spaces and a longer one is cut to its
        // first four characters, so "ab" gives 'a', 'b', ' ', ' '.
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(
                static_cast<std::uint8_t>(i < static_cast<int>(code.size()) ? code[i] : ' '));
        }
        return *this;
    }
    ByteBuilder& Bytes(const void* data, std::size_t size) {
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), first, first + size);
        return *this;
    }
    ByteBuilder& Zeros(std::size_t count) {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Data() const { return bytes_; }

  private:
    // Lowest byte first, keeping only byteCount bytes: 0x12345678 with four bytes gives 78 56 34
    // 12, and any bits above byteCount bytes are dropped.
    ByteBuilder& Little(std::uint64_t value, int byteCount) {
        for (int i = 0; i < byteCount; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return *this;
    }

    std::vector<std::uint8_t> bytes_;
};

}  // namespace avi
