#include "AviMuxer.h"

#include <algorithm>

#include "ByteBuilder.h"
#include "Error.h"
#include "FourCc.h"
#include "LittleEndian.h"

namespace avi {
namespace {

constexpr std::size_t kIndexEntriesReserved = 25 * 60;

void WriteBytes(OutputFile& file, const Bytes& bytes) {
    file.Write(bytes.data(), bytes.size());
}

Bytes ChunkHeader(const char* id, std::uint32_t size) {
    ByteBuilder b;
    b.Tag(id).U32(size);
    return b.Data();
}

}  // namespace

AviMuxer::AviMuxer(OutputFile& file, StreamDescription stream, MuxerLimits limits)
    : file_(file), stream_(std::move(stream)), limits_(limits) {
    const MuxerLimits widest;
    if (limits_.superIndexEntries > widest.superIndexEntries ||
        limits_.standardIndexSpan > widest.standardIndexSpan) {
        throw Error(ErrorKind::BadParameter, "Muxer limits beyond what the AVI format addresses");
    }
    // Room for a minute at 25 frames per second (about 24 KB): the frames of a
    // usual write append to the index without ever reallocating it; longer
    // streams grow it geometrically.
    index_.reserve(kIndexEntriesReserved);
}

void AviMuxer::SetFormat(const Bytes& format) {
    if (format.size() < kBitmapInfoHeaderSize) {
        throw Error(ErrorKind::BadFormat, "The stream format is shorter than a bitmap header");
    }
    if (headersWritten_ && format != format_) {
        throw Error(ErrorKind::Unsupported,
                    "The stream format cannot change after the first frame");
    }
    format_ = format;
}

FourCc AviMuxer::ChunkId() const {
    const std::uint32_t compression = ReadU32(format_.data() + bitmap_field::kCompression);
    return MakeFourCc(compression == 0 ? "00db" : "00dc");
}

void AviMuxer::WriteFrame(std::uint32_t position, const void* data, std::uint32_t size,
                          bool keyFrame) {
    if (!HasFormat()) {
        throw Error(ErrorKind::BadFormat, "The stream has no format yet");
    }
    if (position < NextPosition()) {
        throw Error(ErrorKind::Unsupported,
                    "Stream position " + std::to_string(position) + " has already been written");
    }
    if (!headersWritten_) {
        WriteHeaders();
    }
    while (NextPosition() < position) {
        AppendChunk(nullptr, 0, false);  // a dropped frame: "repeat the previous one"
    }
    AppendChunk(data, size, keyFrame);
}

void AviMuxer::AppendChunk(const void* data, std::uint32_t size, bool keyFrame) {
    const bool pad = size % 2 != 0;
    if (RiffWouldOverflow(kChunkHeaderSize + size + (pad ? 1 : 0))) {
        StartNextRiff();
    }
    const FourCc id = ChunkId();
    const std::uint8_t header[kChunkHeaderSize] = {
        static_cast<std::uint8_t>(id),         static_cast<std::uint8_t>(id >> 8),
        static_cast<std::uint8_t>(id >> 16),   static_cast<std::uint8_t>(id >> 24),
        static_cast<std::uint8_t>(size),       static_cast<std::uint8_t>(size >> 8),
        static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
    if (openDml_ && SpanWouldOverflow()) {
        WriteStandardIndex(index_.size() - indexedFrames_);
    }
    index_.push_back({file_.Position(), size, keyFrame});
    file_.WriteChunk(header, sizeof header, data, size, pad);
    payloadBytes_ += size;
    largestChunk_ = std::max(largestChunk_, size);
    if (openDml_ && index_.size() - indexedFrames_ == standardIndexEntries_) {
        WriteStandardIndex(standardIndexEntries_);
    }
}

// A standard index addresses its chunks with 32-bit offsets from its first.
// Only frames far larger than those of the first RIFF get there; their
// index then closes early.
bool AviMuxer::SpanWouldOverflow() const {
    return indexedFrames_ < index_.size() &&
           file_.Position() + kChunkHeaderSize - index_[indexedFrames_].chunkOffset >
               limits_.standardIndexSpan;
}

// The RIFF must hold its frames and the indexes written into it: the first
// its legacy index and the standard index of its frames, the others room for
// one standard index.
bool AviMuxer::RiffWouldOverflow(std::uint32_t chunkBytes) const {
    const std::size_t framesAfter = index_.size() - riffFirstFrame_ + 1;
    if (framesAfter == 1) {
        return false;  // a RIFF holds at least one frame, however large
    }
    const std::uint64_t indexBytes =
        openDml_ ? kStandardIndexHeader + kStandardIndexEntry * standardIndexEntries_
                 : kStandardIndexHeader + (kStandardIndexEntry + kLegacyIndexEntry) * framesAfter +
                       kChunkHeaderSize;
    return file_.Position() + chunkBytes + indexBytes - riffStart_ > limits_.riffSize;
}

std::uint64_t AviMuxer::BeginList(const char* list, const char* type) {
    ByteBuilder b;
    b.Tag(list).U32(0).Tag(type);
    const std::uint64_t sizeAt = file_.Position() + 4;
    WriteBytes(file_, b.Data());
    return sizeAt;
}

void AviMuxer::EndList(std::uint64_t sizeOffset) {
    ByteBuilder size;
    size.U32(ToDword(file_.Position() - sizeOffset - 4, "list size"));
    file_.Patch(sizeOffset, size.Data().data(), 4);
}

void AviMuxer::WriteHeaders() {
    riffStart_ = file_.Position();
    riffSizeAt_ = BeginList("RIFF", "AVI ");
    const std::uint64_t hdrl = BeginList("LIST", "hdrl");
    mainHeaderAt_ = file_.Position() + kChunkHeaderSize;
    WriteBytes(file_, Chunk("avih", MainHeader(stream_, Totals())));

    const std::uint64_t strl = BeginList("LIST", "strl");
    streamHeaderAt_ = file_.Position() + kChunkHeaderSize;
    WriteBytes(file_, Chunk("strh", StreamHeader(stream_, Totals())));
    WriteBytes(file_, Chunk("strf", format_));
    if (!stream_.name.empty()) {
        Bytes name(stream_.name.begin(), stream_.name.end());
        name.push_back(0);
        WriteBytes(file_, Chunk("strn", name));
    }
    superIndexAt_ = file_.Position();
    WriteBytes(file_, Chunk("JUNK", Bytes(kSuperIndexPayload, 0)));
    EndList(strl);

    odmlAt_ = file_.Position();
    WriteBytes(file_, Chunk("JUNK", Bytes(kOdmlListPayload, 0)));
    EndList(hdrl);

    moviSizeAt_ = BeginList("LIST", "movi");
    riffFirstFrame_ = 0;
    headersWritten_ = true;
}

// Indexes the next count frames not yet in a standard index. The base is the
// first of them, so the 32-bit offsets reach as far as possible.
void AviMuxer::WriteStandardIndex(std::size_t count) {
    if (superIndex_.size() == limits_.superIndexEntries) {
        throw Error(ErrorKind::TooLarge, "AVI file too large for its super index");
    }
    const IndexEntry* first = index_.data() + indexedFrames_;
    const std::uint64_t at = file_.Position();
    const Bytes chunk = StandardIndex(ChunkId(), first->chunkOffset, first, count);
    WriteBytes(file_, chunk);
    superIndex_.push_back(
        {at, ToDword(chunk.size(), "ix00 size"), static_cast<std::uint32_t>(count)});
    indexedFrames_ += count;
}

void AviMuxer::CloseMovi() {
    EndList(moviSizeAt_);
    if (riffFirstFrame_ == 0) {  // the first RIFF: AVI 1.0 readers need 'idx1' here
        framesInFirstRiff_ = static_cast<std::uint32_t>(index_.size());
        WriteBytes(file_, LegacyIndex(ChunkId(), moviSizeAt_ + 4, index_.data(), index_.size()));
    }
    EndList(riffSizeAt_);
}

// The first RIFF's frame count becomes the entry count of every standard
// index but the last (readers rely on that), and its index closes its 'movi'.
void AviMuxer::StartNextRiff() {
    if (!openDml_) {
        openDml_ = true;
        standardIndexEntries_ = index_.size();
        WriteStandardIndex(standardIndexEntries_);
    }
    CloseMovi();
    riffStart_ = file_.Position();
    riffSizeAt_ = BeginList("RIFF", "AVIX");
    moviSizeAt_ = BeginList("LIST", "movi");
    riffFirstFrame_ = index_.size();
}

void AviMuxer::Finish() {
    if (!HasFormat()) {
        throw Error(ErrorKind::BadFormat, "The stream never got a format");
    }
    if (!headersWritten_) {
        WriteHeaders();
    }
    if (openDml_ && indexedFrames_ < index_.size()) {
        WriteStandardIndex(index_.size() - indexedFrames_);
    }
    CloseMovi();
    if (openDml_) {
        const Bytes indx = Chunk("indx", SuperIndex(ChunkId(), superIndex_));
        file_.Patch(superIndexAt_, indx.data(), indx.size());
        const Bytes odml = ChunkHeader("LIST", kOdmlListPayload);
        const Bytes odmlPayload = OdmlList(static_cast<std::uint32_t>(index_.size()));
        file_.Patch(odmlAt_, odml.data(), odml.size());
        file_.Patch(odmlAt_ + kChunkHeaderSize, odmlPayload.data(), odmlPayload.size());
    }
    PatchHeaders();
}

void AviMuxer::PatchHeaders() {
    const StreamTotals totals = Totals();
    const Bytes main = MainHeader(stream_, totals);
    file_.Patch(mainHeaderAt_, main.data(), main.size());
    const Bytes stream = StreamHeader(stream_, totals);
    file_.Patch(streamHeaderAt_, stream.data(), stream.size());
}

StreamTotals AviMuxer::Totals() const {
    StreamTotals totals;
    totals.frames = static_cast<std::uint32_t>(index_.size());
    totals.framesInFirstRiff = openDml_ ? framesInFirstRiff_ : totals.frames;
    // Readers size their read buffer from this: never 0, never below a chunk.
    totals.largestChunk = largestChunk_ + kChunkHeaderSize;
    if (totals.frames > 0) {
        // An honest average over the stream's duration, rounded up.
        const std::uint64_t numerator = payloadBytes_ * stream_.rate;
        const std::uint64_t denominator = std::uint64_t{totals.frames} * stream_.scale;
        totals.bytesPerSecond = static_cast<std::uint32_t>(
            std::min<std::uint64_t>((numerator + denominator - 1) / denominator, 0xFFFFFFFFu));
    }
    if (format_.size() >= kBitmapInfoHeaderSize) {
        totals.width = ReadU32(format_.data() + bitmap_field::kWidth);
        const auto height = ReadI32(format_.data() + bitmap_field::kHeight);
        totals.height =
            static_cast<std::uint32_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
    }
    return totals;
}

}  // namespace avi
