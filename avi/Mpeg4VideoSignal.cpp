#include "Mpeg4VideoSignal.h"

#include <algorithm>

namespace avi {
namespace {

constexpr std::uint8_t kVisualObjectCode = 0xB5;
constexpr std::uint8_t kPictureCode = 0xB6;  // a video object plane
constexpr int kVideoObjectType = 1;
constexpr int kUnspecifiedVideoFormat = 5;

// Bits most significant first, from a range of bytes; reading past its end
// gives zeros and marks the reader as overrun.
class BitReader {
  public:
    BitReader(const std::uint8_t* begin, const std::uint8_t* end) : begin_(begin), end_(end) {}

    unsigned Read(int count) {
        unsigned value = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t byte = position_ / 8;
            const bool inside = begin_ + byte < end_;
            overrun_ = overrun_ || !inside;
            const unsigned bit = inside ? (begin_[byte] >> (7 - position_ % 8)) & 1U : 0U;
            value = (value << 1) | bit;
            ++position_;
        }
        return value;
    }

    bool AtByteBoundary() const { return position_ % 8 == 0; }
    std::size_t BytesRead() const { return position_ / 8; }
    bool Overrun() const { return overrun_; }

  private:
    const std::uint8_t* begin_;
    const std::uint8_t* end_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};

// Bits most significant first, appended to bytes.
class BitWriter {
  public:
    void Write(unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            if (bits_ % 8 == 0) {
                bytes_.push_back(0);
            }
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1U) << (7 - bits_ % 8));
            ++bits_;
        }
    }

    // The stuffing before a start code: a zero bit, then ones up to the
    // next byte.
    void StuffToStartCode() {
        Write(0, 1);
        while (bits_ % 8 != 0) {
            Write(1, 1);
        }
    }

    const Bytes& Written() const { return bytes_; }

  private:
    Bytes bytes_;
    std::size_t bits_ = 0;
};

// Where the next start code prefix (00 00 01) begins at or after from; end
// when there is none.
const std::uint8_t* NextStartCode(const std::uint8_t* from, const std::uint8_t* end) {
    static constexpr std::uint8_t kPrefix[] = {0, 0, 1};
    return std::search(from, end, std::begin(kPrefix), std::end(kPrefix));
}

// The first visual object header's start code before the first picture.
const std::uint8_t* FindVisualObject(const std::uint8_t* begin, const std::uint8_t* end) {
    for (const std::uint8_t* code = NextStartCode(begin, end); end - code >= 4;
         code = NextStartCode(code + 3, end)) {
        if (code[3] == kVisualObjectCode) {
            return code;
        }
        if (code[3] == kPictureCode) {
            break;
        }
    }
    return end;
}

// The stuffing that must follow the header's last field: a zero bit and
// ones up to the byte boundary.
bool ReadsStuffing(BitReader& reader) {
    if (reader.Read(1) != 0) {
        return false;
    }
    while (!reader.AtByteBoundary()) {
        if (reader.Read(1) != 1) {
            return false;
        }
    }
    return !reader.Overrun();
}

bool HasStartCodePrefix(const Bytes& bytes) {
    static constexpr std::uint8_t kTwoZeros[] = {0, 0};
    return std::search(bytes.begin(), bytes.end(), std::begin(kTwoZeros), std::end(kTwoZeros)) !=
           bytes.end();
}

}  // namespace

std::optional<Bytes> WithVideoSignal(const std::uint8_t* data, std::size_t size,
                                     const VideoSignal& signal) {
    const std::uint8_t* end = data + size;
    const std::uint8_t* code = FindVisualObject(data, end);
    if (code == end) {
        return std::nullopt;
    }
    const std::uint8_t* fields = code + 4;
    const std::uint8_t* next = NextStartCode(fields, end);
    BitReader reader(fields, next);
    BitWriter writer;
    const unsigned identified = reader.Read(1);
    writer.Write(identified, 1);
    if (identified != 0) {
        writer.Write(reader.Read(4 + 3), 4 + 3);  // version and priority
    }
    const unsigned type = reader.Read(4);
    writer.Write(type, 4);
    const unsigned described = reader.Read(1);
    if (type != kVideoObjectType || described != 0 || !ReadsStuffing(reader) ||
        fields + reader.BytesRead() != next) {
        return std::nullopt;
    }
    writer.Write(1, 1);  // the signal is described
    writer.Write(kUnspecifiedVideoFormat, 3);
    writer.Write(signal.fullRange ? 1 : 0, 1);
    writer.Write(1, 1);  // with its colours
    writer.Write(signal.primaries, 8);
    writer.Write(signal.transfer, 8);
    writer.Write(signal.matrix, 8);
    writer.StuffToStartCode();
    const Bytes& header = writer.Written();
    if (HasStartCodePrefix(header)) {  // would read as the start of another header
        return std::nullopt;
    }
    Bytes packet(data, fields);
    packet.insert(packet.end(), header.begin(), header.end());
    packet.insert(packet.end(), next, end);
    return packet;
}

}  // namespace avi
