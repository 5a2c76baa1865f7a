/*
 * Reads a whole file into memory and parses it into a tree of RiffChunk values, each with its
 * offset, its stored size and, for RIFF and LIST chunks, the chunks inside it. Lookups walk that
 * tree by the names Name() builds, and the typed readers take values from the kept bytes at an
 * offset into a chunk's payload, so every returned chunk pointer and every read is tied to the
 * RiffFile that made it. A size that does not fit its parent, or leftover bytes that form no
 * chunk, make the constructor throw std::runtime_error.
 */
#include "RiffWalker.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// Assembled byte by byte in little-endian order, so the result does not depend on the host's byte
// order; it throws rather than read past the end.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    if (at + 4 > bytes.size()) {
        throw std::runtime_error("read past the end of the file at " + std::to_string(at));
    }
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::string Tag(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    if (at + 4 > bytes.size()) {
        throw std::runtime_error("read past the end of the file at " + std::to_string(at));
    }
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Parses the chunks in [begin, end); lists recurse into their payload.
std::vector<RiffChunk> ParseRange(const std::vector<std::uint8_t>& bytes, std::uint64_t begin,
                                  std::uint64_t end) {
    std::vector<RiffChunk> chunks;
    std::uint64_t at = begin;
    // Fewer than 8 remaining bytes cannot hold a chunk header; they fall through to the
    // stray-bytes check below.
    while (at + 8 <= end) {
        RiffChunk chunk{Tag(bytes, at), "", at, Le32(bytes, at + 4), {}};
        const std::uint64_t payloadEnd = at + 8 + chunk.size;
        if (payloadEnd > end) {
            throw std::runtime_error("chunk " + chunk.id + " at " + std::to_string(at) +
                                     " runs past its parent");
        }
        // A list's payload begins with its four-character type, so its children start at at + 12
        // and must end exactly where the parent's payload ends.
        if (chunk.id == "RIFF" || chunk.id == "LIST") {
            if (chunk.size < 4) {
                throw std::runtime_error("list at " + std::to_string(at) + " has no type");
            }
            chunk.listType = Tag(bytes, at + 8);
            chunk.children = ParseRange(bytes, at + 12, payloadEnd);
        }
        chunks.push_back(std::move(chunk));
        // For example, a chunk at 12 with size 5 has payloadEnd 25, and the next chunk starts at
        // 26.
        at = payloadEnd + (payloadEnd % 2);  // odd payloads carry a pad byte
    }
    // Normally at must land exactly on end. The one exception is a last chunk at the very end of
    // the file whose pad byte is missing, which leaves at one past end.
    if (at != end && !(at == end + 1 && end == bytes.size())) {
        throw std::runtime_error("stray bytes at " + std::to_string(at) + " before " +
                                 std::to_string(end));
    }
    return chunks;
}

void DumpChunks(const std::vector<RiffChunk>& chunks, int depth, std::ostringstream& out) {
    for (const RiffChunk& chunk : chunks) {
        out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << chunk.Name() << " @"
            << chunk.offset << " size " << chunk.size << "\n";
        DumpChunks(chunk.children, depth + 1, out);
    }
}

}  // namespace

RiffFile::RiffFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + path);
    }
    // One read of the whole size: byte by byte takes seconds for the larger
    // files in an unoptimised build.
    in.seekg(0, std::ios::end);
    bytes_.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    top_ = ParseRange(bytes_, 0, bytes_.size());
}

// Each '/'-separated segment must equal a Name() at the current level before descending into that
// chunk's children. An empty path never enters the loop and gives nullptr, and an empty segment
// matches no chunk.
const RiffChunk* RiffFile::Find(const std::string& path) const {
    const std::vector<RiffChunk>* level = &top_;
    const RiffChunk* found = nullptr;
    std::istringstream parts(path);
    std::string name;
    while (std::getline(parts, name, '/')) {
        found = nullptr;
        for (const RiffChunk& chunk : *level) {
            if (chunk.Name() == name) {
                found = &chunk;
                break;
            }
        }
        if (found == nullptr) {
            return nullptr;
        }
        level = &found->children;
    }
    return found;
}

// The pointers point into parent's children, so they stay valid only while the RiffFile that owns
// parent exists.
std::vector<const RiffChunk*> RiffFile::Children(const RiffChunk& parent, const std::string& name) {
    std::vector<const RiffChunk*> matches;
    for (const RiffChunk& chunk : parent.children) {
        if (chunk.Name() == name) {
            matches.push_back(&chunk);
        }
    }
    return matches;
}

std::uint16_t RiffFile::U16(const RiffChunk& chunk, std::size_t at) const {
    const std::uint64_t offset = chunk.PayloadOffset() + at;
    // Checked here because U16 reads bytes_ directly instead of going through Le32.
    if (offset + 2 > bytes_.size()) {
        throw std::runtime_error("read past the end of the file");
    }
    return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
}

std::uint32_t RiffFile::U32(const RiffChunk& chunk, std::size_t at) const {
    return Le32(bytes_, chunk.PayloadOffset() + at);
}

std::uint64_t RiffFile::U64(const RiffChunk& chunk, std::size_t at) const {
    // The low word comes first, then the high word shifted up by 32 bits.
    return U32(chunk, at) | static_cast<std::uint64_t>(U32(chunk, at + 4)) << 32;
}

std::string RiffFile::FourCC(const RiffChunk& chunk, std::size_t at) const {
    return Tag(bytes_, chunk.PayloadOffset() + at);
}

std::vector<std::uint8_t> RiffFile::Payload(const RiffChunk& chunk) const {
    const auto first = bytes_.begin() + static_cast<std::ptrdiff_t>(chunk.PayloadOffset());
    // No bounds check is needed: ParseRange has already ensured that every chunk's payload lies
    // inside the file.
    return std::vector<std::uint8_t>(first, first + chunk.size);
}

std::string RiffFile::Dump() const {
    std::ostringstream out;
    DumpChunks(top_, 0, out);
    return out.str();
}

}  // namespace testsupport
