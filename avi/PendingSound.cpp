#include "PendingSound.h"

#include <algorithm>

namespace avi {

void PendingSound::Add(const void* data, std::uint32_t size, std::uint32_t units) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (sampleSize_ != 0) {
        // What was taken goes once it is most of the buffer, so the buffer
        // stays about as large as the sound held and appending stays cheap.
        if (pcmHead_ > 0 && pcmHead_ >= pcm_.size() / 2) {
            pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(pcmHead_));
            pcmHead_ = 0;
        }
        pcm_.insert(pcm_.end(), bytes, bytes + size);
    } else {
        blocks_.emplace_back(bytes, bytes + size);
    }
    end_ += units;
    heldBytes_ += size;
}

std::optional<PendingSound::Piece> PendingSound::Next(std::uint64_t before) const {
    if (Empty() || start_ >= before) {
        return std::nullopt;
    }
    if (sampleSize_ == 0) {
        const std::vector<std::uint8_t>& block = blocks_.front();
        return Piece{block.data(), static_cast<std::uint32_t>(block.size()), 1};
    }
    const auto units = static_cast<std::uint32_t>(std::min(end_, before) - start_);
    return Piece{pcm_.data() + pcmHead_, units * sampleSize_, units};
}

void PendingSound::Take(const Piece& piece) {
    if (sampleSize_ == 0) {
        blocks_.pop_front();
    } else {
        pcmHead_ += piece.size;
    }
    start_ += piece.units;
    heldBytes_ -= piece.size;
}

}  // namespace avi
