/*
 * Serves reads of a bounded byte range through one buffer, which Fill reloads whenever the
 * position leaves it. Every read, skip, seek or limit is checked against end_ first, so going past
 * the range raises EndsEarly. The multi-byte readers are built from U8 in the stated byte order,
 * so a field split across a reload is still read whole. Read and SkipTo copy or search whole
 * buffered stretches at a time.
 */
#include "ByteCursor.h"

#include <algorithm>
#include <cstring>

#include "PictureBytes.h"
#include "PictureFault.h"

namespace {

// A walk that jumps from header to header (PNG's chunks, TIFF's values)
// reads little at each stop; one that reads on from where the buffer ended
// (JPEG's scans, BMP's runs) reads in large blocks.
constexpr std::size_t kJumpBytes = 512;
// Both sizes fill the same buffer, which is always resized to kRunBytes; only how much of it a
// reload fills differs.
constexpr std::size_t kRunBytes = 64 * 1024;

}  // namespace

// end is clamped to the data's size, so the default UINT64_MAX means the whole file; a start
// beyond the clamped end fails at once.
ByteCursor::ByteCursor(const PictureBytes& bytes, std::uint64_t start, std::uint64_t end)
    : bytes_(bytes), end_(std::min(end, bytes.Size())), position_(start) {
    if (start > end_) {
        EndsEarly();
    }
}

void ByteCursor::Seek(std::uint64_t position) {
    if (position > end_) {
        EndsEarly();
    }
    position_ = position;
}

void ByteCursor::Skip(std::uint64_t count) {
    if (count > Left()) {
        EndsEarly();
    }
    position_ += count;
}

void ByteCursor::Limit(std::uint64_t end) {
    if (end > end_ || end < position_) {
        EndsEarly();
    }
    end_ = end;
}

void ByteCursor::Fill() {
    if (position_ >= end_) {
        EndsEarly();
    }
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferFill_) {
        return;
    }
    // A reload that starts exactly where the last one stopped counts as reading on and gets the
    // large block; the first fill, or one after Seek or Skip, gets the small one. Example: after
    // 512 bytes filled from 0, a U8 at 512 reads up to 64 KiB starting at 512.
    const bool readingOn = bufferFill_ > 0 && position_ == bufferStart_ + bufferFill_;
    buffer_.resize(kRunBytes);
    bufferStart_ = position_;
    bufferFill_ =
        bytes_.ReadAt(position_, std::span(buffer_).first(readingOn ? kRunBytes : kJumpBytes));
    if (bufferFill_ == 0) {
        EndsEarly();  // the file is shorter than when it was measured
    }
}

std::uint8_t ByteCursor::U8() {
    Fill();
    return buffer_[static_cast<std::size_t>(position_++ - bufferStart_)];
}

std::uint16_t ByteCursor::U16Le() {
    const unsigned low = U8();
    // low is read first on its own line, because two U8 calls inside one expression would be
    // evaluated in an unspecified order.
    return static_cast<std::uint16_t>(low | (unsigned{U8()} << 8));
}

std::uint16_t ByteCursor::U16Be() {
    const unsigned high = U8();
    return static_cast<std::uint16_t>((high << 8) | U8());
}

std::uint32_t ByteCursor::U32Le() {
    const std::uint32_t low = U16Le();
    return low | (std::uint32_t{U16Le()} << 16);
}

std::uint32_t ByteCursor::U32Be() {
    const std::uint32_t high = U16Be();
    return (high << 16) | U16Be();
}

std::uint64_t ByteCursor::U64Le() {
    const std::uint64_t low = U32Le();
    return low | (std::uint64_t{U32Le()} << 32);
}

std::uint64_t ByteCursor::U64Be() {
    const std::uint64_t high = U32Be();
    return (high << 32) | U32Be();
}

void ByteCursor::Read(std::span<std::uint8_t> into) {
    if (into.size() > Left()) {
        EndsEarly();
    }
    std::size_t done = 0;
    while (done < into.size()) {
        Fill();
        const std::size_t at = static_cast<std::size_t>(position_ - bufferStart_);
        // count stops at the buffer's end so the loop reloads for the rest; the Left check above
        // makes a too-short range fail before anything is copied.
        const std::size_t count = std::min(into.size() - done, bufferFill_ - at);
        std::memcpy(into.data() + done, buffer_.data() + at, count);
        done += count;
        position_ += count;
    }
}

std::uint64_t ByteCursor::SkipTo(std::uint8_t value) {
    const std::uint64_t from = position_;
    for (;;) {
        Fill();
        const std::size_t at = static_cast<std::size_t>(position_ - bufferStart_);
        // available is capped at Left so the search never looks past end_; when nothing is found
        // position_ reaches end_ and the next Fill raises EndsEarly.
        const std::size_t available =
            static_cast<std::size_t>(std::min<std::uint64_t>(bufferFill_ - at, Left()));
        const void* found = std::memchr(buffer_.data() + at, value, available);
        if (found != nullptr) {
            position_ += static_cast<const std::uint8_t*>(found) - (buffer_.data() + at);
            return position_ - from;
        }
        position_ += available;
    }
}
