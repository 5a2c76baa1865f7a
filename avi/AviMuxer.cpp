#include "AviMuxer.h"

#include <algorithm>

#include "ByteBuilder.h"
#include "Error.h"
#include "FourCc.h"
#include "LittleEndian.h"
#include "WaveFormats.h"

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

// An honest average over a duration of units of scale / rate seconds,
// rounded up.
std::uint32_t AverageRate(std::uint64_t bytes, std::uint64_t units, const StreamDescription& s) {
    if (units == 0) {
        return 0;
    }
    const unsigned __int128 numerator = static_cast<unsigned __int128>(bytes) * s.rate;
    const unsigned __int128 denominator = static_cast<unsigned __int128>(units) * s.scale;
    return static_cast<std::uint32_t>(
        std::min<unsigned __int128>((numerator + denominator - 1) / denominator, 0xFFFFFFFFu));
}

AviMuxer::AviMuxer(OutputFile& file, StreamDescription stream, MuxerLimits limits)
    : file_(file), limits_(limits) {
    const MuxerLimits widest;
    if (limits_.superIndexEntries > widest.superIndexEntries ||
        limits_.standardIndexSpan > widest.standardIndexSpan) {
        throw Error(ErrorKind::BadParameter, "Muxer limits beyond what the AVI format addresses");
    }
    video_.stream = std::move(stream);
    // Room for a minute at 25 frames per second (about 24 KB): the frames of a
    // usual write append to the index without ever reallocating it; longer
    // streams grow it geometrically.
    video_.index.reserve(kIndexEntriesReserved);
}

void AviMuxer::SetFormat(const Bytes& format) {
    if (format.size() < kBitmapInfoHeaderSize) {
        throw Error(ErrorKind::BadFormat, "The stream format is shorter than a bitmap header");
    }
    if (headersWritten_ && format != video_.format) {
        throw Error(ErrorKind::Unsupported,
                    "The stream format cannot change after the first frame");
    }
    video_.format = format;
}

FourCc AviMuxer::VideoChunkId() const {
    const std::uint32_t compression = ReadU32(video_.format.data() + bitmap_field::kCompression);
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
        PlaceSoundThrough(NextPosition());
        AppendChunk(video_, nullptr, 0, false);  // a dropped frame: "repeat the previous one"
    }
    PlaceSoundThrough(position);
    AppendChunk(video_, data, size, keyFrame);
}

void AviMuxer::AppendChunk(Track& track, const void* data, std::uint32_t size, bool keyFrame) {
    const bool pad = size % 2 != 0;
    if (RiffWouldOverflow(kChunkHeaderSize + size + (pad ? 1 : 0))) {
        StartNextRiff();
    }
    const FourCc id = track.chunkId;
    const std::uint8_t header[kChunkHeaderSize] = {
        static_cast<std::uint8_t>(id),         static_cast<std::uint8_t>(id >> 8),
        static_cast<std::uint8_t>(id >> 16),   static_cast<std::uint8_t>(id >> 24),
        static_cast<std::uint8_t>(size),       static_cast<std::uint8_t>(size >> 8),
        static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
    if (openDml_ && SpanWouldOverflow(track)) {
        WriteStandardIndex(track, track.index.size() - track.indexed);
    }
    track.index.push_back({file_.Position(), size, keyFrame});
    file_.WriteChunk(header, sizeof header, data, size, pad);
    track.payloadBytes += size;
    track.largestChunk = std::max(track.largestChunk, size);
    if (openDml_ && track.index.size() - track.indexed == track.standardIndexEntries) {
        WriteStandardIndex(track, track.standardIndexEntries);
    }
}

std::vector<AviMuxer::Track*> AviMuxer::Tracks() {
    std::vector<Track*> tracks{&video_};
    if (sound_) {
        tracks.push_back(&*sound_);
    }
    return tracks;
}

// A standard index addresses its chunks with 32-bit offsets from its first.
// Only chunks far larger than those of the first RIFF get there; their
// index then closes early.
bool AviMuxer::SpanWouldOverflow(const Track& track) const {
    return track.indexed < track.index.size() &&
           file_.Position() + kChunkHeaderSize - track.index[track.indexed].chunkOffset >
               limits_.standardIndexSpan;
}

// The RIFF must hold its chunks and the indexes written into it: the first
// its legacy index and the standard index of each stream's chunks, the
// others room for one standard index of each stream.
bool AviMuxer::RiffWouldOverflow(std::uint32_t chunkBytes) const {
    const Track* tracks[2] = {&video_, sound_ ? &*sound_ : nullptr};
    std::size_t chunksAfter = 1;
    for (const Track* track : tracks) {
        chunksAfter += track != nullptr ? track->index.size() - track->riffFirst : 0;
    }
    if (chunksAfter == 1) {
        return false;  // a RIFF holds at least one chunk, however large
    }
    std::uint64_t indexBytes = openDml_ ? 0 : kChunkHeaderSize + kLegacyIndexEntry * chunksAfter;
    for (const Track* track : tracks) {
        if (track == nullptr) {
            continue;
        }
        // The chunk being added counts for whichever stream it is: reserving
        // its entry in both keeps the test the same for every stream.
        const std::size_t entries =
            openDml_ ? track->standardIndexEntries : track->index.size() - track->riffFirst + 1;
        indexBytes += kStandardIndexHeader + kStandardIndexEntry * entries;
    }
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
    if (sound_ && sound_->format.empty()) {
        throw Error(ErrorKind::BadFormat, "The sound stream has no format yet");
    }
    video_.chunkId = VideoChunkId();
    riffStart_ = file_.Position();
    riffSizeAt_ = BeginList("RIFF", "AVI ");
    const std::uint64_t hdrl = BeginList("LIST", "hdrl");
    mainHeaderAt_ = file_.Position() + kChunkHeaderSize;
    WriteBytes(file_, Chunk("avih", MainHeader(video_.stream, Totals())));
    for (Track* track : Tracks()) {
        WriteStreamList(*track);
    }
    odmlAt_ = file_.Position();
    WriteBytes(file_, Chunk("JUNK", Bytes(kOdmlListPayload, 0)));
    EndList(hdrl);

    moviSizeAt_ = BeginList("LIST", "movi");
    headersWritten_ = true;
}

void AviMuxer::WriteStreamList(Track& track) {
    const std::uint64_t strl = BeginList("LIST", "strl");
    track.headerAt = file_.Position() + kChunkHeaderSize;
    WriteBytes(file_, Chunk("strh", StreamHeader(track.stream, StreamTotals{})));
    WriteBytes(file_, Chunk("strf", track.format));
    if (!track.stream.name.empty()) {
        Bytes name(track.stream.name.begin(), track.stream.name.end());
        name.push_back(0);
        WriteBytes(file_, Chunk("strn", name));
    }
    track.superIndexAt = file_.Position();
    WriteBytes(file_, Chunk("JUNK", Bytes(kSuperIndexPayload, 0)));
    EndList(strl);
}

// Indexes the next count chunks of the track not yet in a standard index.
// The base is the first of them, so the 32-bit offsets reach as far as
// possible. Its duration is in the stream's units: frames, PCM blocks, or
// the blocks of their own that are one chunk each.
void AviMuxer::WriteStandardIndex(Track& track, std::size_t count) {
    if (track.superIndex.size() == limits_.superIndexEntries) {
        throw Error(ErrorKind::TooLarge, "AVI file too large for its super index");
    }
    const IndexEntry* first = track.index.data() + track.indexed;
    std::uint64_t duration = count;
    if (track.stream.sampleSize != 0 && &track != &video_) {
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i) {
            bytes += first[i].size;
        }
        duration = bytes / track.stream.sampleSize;
    }
    const std::uint64_t at = file_.Position();
    const Bytes chunk = StandardIndex(track.chunkId, first->chunkOffset, first, count);
    WriteBytes(file_, chunk);
    track.superIndex.push_back(
        {at, ToDword(chunk.size(), "ix00 size"), ToDword(duration, "index duration")});
    track.indexed += count;
}

void AviMuxer::CloseMovi() {
    EndList(moviSizeAt_);
    if (firstRiff_) {  // AVI 1.0 readers need 'idx1' here
        firstRiff_ = false;
        std::vector<IndexRun> runs;
        for (Track* track : Tracks()) {
            track->inFirstRiff = static_cast<std::uint32_t>(track->index.size());
            runs.push_back({track->chunkId, track->index.data(), track->index.size()});
        }
        WriteBytes(file_, LegacyIndex(moviSizeAt_ + 4, runs));
    }
    EndList(riffSizeAt_);
}

// Each stream's chunk count in the first RIFF becomes the entry count of
// its every standard index but the last (readers rely on that), and those
// indexes close the first 'movi'. A stream with no chunk there yet takes
// the largest count of the others.
void AviMuxer::StartNextRiff() {
    if (!openDml_) {
        openDml_ = true;
        std::size_t largest = 1;
        for (Track* track : Tracks()) {
            largest = std::max(largest, track->index.size());
        }
        for (Track* track : Tracks()) {
            track->standardIndexEntries = track->index.empty() ? largest : track->index.size();
            if (!track->index.empty()) {
                WriteStandardIndex(*track, track->index.size());
            }
        }
    }
    CloseMovi();
    riffStart_ = file_.Position();
    riffSizeAt_ = BeginList("RIFF", "AVIX");
    moviSizeAt_ = BeginList("LIST", "movi");
    for (Track* track : Tracks()) {
        track->riffFirst = track->index.size();
    }
}

void AviMuxer::Finish() {
    if (!HasFormat()) {
        throw Error(ErrorKind::BadFormat, "The stream never got a format");
    }
    if (!headersWritten_) {
        WriteHeaders();
    }
    PlaceHeldSound();
    for (Track* track : Tracks()) {
        if (openDml_ && track->indexed < track->index.size()) {
            WriteStandardIndex(*track, track->index.size() - track->indexed);
        }
    }
    CloseMovi();
    if (openDml_) {
        for (Track* track : Tracks()) {
            const Bytes indx = Chunk("indx", SuperIndex(track->chunkId, track->superIndex));
            file_.Patch(track->superIndexAt, indx.data(), indx.size());
        }
        const Bytes odml = ChunkHeader("LIST", kOdmlListPayload);
        const Bytes odmlPayload = OdmlList(static_cast<std::uint32_t>(video_.index.size()));
        file_.Patch(odmlAt_, odml.data(), odml.size());
        file_.Patch(odmlAt_ + kChunkHeaderSize, odmlPayload.data(), odmlPayload.size());
    }
    PatchHeaders();
}

void AviMuxer::PatchHeaders() {
    const StreamTotals totals = Totals();
    OtherStreams others;
    if (sound_) {
        const StreamTotals sound = SoundTotals();
        others = {1, sound.bytesPerSecond, sound.largestChunk};
        const Bytes header = StreamHeader(sound_->stream, sound);
        file_.Patch(sound_->headerAt, header.data(), header.size());
    }
    const Bytes main = MainHeader(video_.stream, totals, others);
    file_.Patch(mainHeaderAt_, main.data(), main.size());
    const Bytes stream = StreamHeader(video_.stream, totals);
    file_.Patch(video_.headerAt, stream.data(), stream.size());
}

StreamTotals AviMuxer::Totals() const {
    StreamTotals totals;
    totals.frames = static_cast<std::uint32_t>(video_.index.size());
    totals.framesInFirstRiff = openDml_ ? video_.inFirstRiff : totals.frames;
    // Readers size their read buffer from this: never 0, never below a chunk.
    totals.largestChunk = video_.largestChunk + kChunkHeaderSize;
    totals.bytesPerSecond = AverageRate(video_.payloadBytes, totals.frames, video_.stream);
    if (video_.format.size() >= kBitmapInfoHeaderSize) {
        totals.width = ReadU32(video_.format.data() + bitmap_field::kWidth);
        const auto height = ReadI32(video_.format.data() + bitmap_field::kHeight);
        totals.height =
            static_cast<std::uint32_t>(height < 0 ? -static_cast<std::int64_t>(height) : height);
    }
    return totals;
}

}  // namespace avi
