// A small, independent reader of the RIFF chunk tree of a file, for tests
// that check header fields byte by byte. It trusts nothing: sizes that run
// past their parent are reported as errors.
//
//   RiffFile file("out.avi");
//   const RiffChunk* avih = file.Find("RIFF:AVI /LIST:hdrl/avih");
//   uint32_t frames = file.U32(*avih, 16);   // dwTotalFrames
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RiffChunk {
    std::string id;        // four characters, e.g. "avih", "LIST", "RIFF"
    std::string listType;  // for RIFF and LIST: their type, e.g. "hdrl"; else empty
    std::uint64_t offset;  // of the chunk's 8-byte header in the file
    std::uint32_t size;    // as stored: payload size (for lists including the type)
    std::vector<RiffChunk> children;

    std::uint64_t PayloadOffset() const { return offset + 8; }
    // "LIST:hdrl" for lists, the id otherwise: the names Find() matches.
    std::string Name() const { return listType.empty() ? id : id + ":" + listType; }
};

class RiffFile {
  public:
    // Reads the whole file; throws std::runtime_error when it cannot be read
    // or its chunk tree is malformed (a size past the parent's end).
    explicit RiffFile(const std::string& path);

    const std::vector<RiffChunk>& TopLevel() const { return top_; }
    // A '/'-separated path of names, e.g. "RIFF:AVI /LIST:movi/idx1"; the
    // first chunk that matches at each level. nullptr when there is none.
    const RiffChunk* Find(const std::string& path) const;
    // Every chunk of the given name directly under parent, in file order.
    static std::vector<const RiffChunk*> Children(const RiffChunk& parent, const std::string& name);

    // Little-endian values at an offset into a chunk's payload.
    std::uint16_t U16(const RiffChunk& chunk, std::size_t at) const;
    std::uint32_t U32(const RiffChunk& chunk, std::size_t at) const;
    std::uint64_t U64(const RiffChunk& chunk, std::size_t at) const;
    std::string FourCC(const RiffChunk& chunk, std::size_t at) const;
    std::vector<std::uint8_t> Payload(const RiffChunk& chunk) const;

    std::uint64_t FileSize() const { return bytes_.size(); }
    // The raw file, e.g. for checking pad bytes or offsets from an index.
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

    // One line per chunk, indented by depth: "LIST:hdrl @12 size 4226".
    std::string Dump() const;

  private:
    std::vector<std::uint8_t> bytes_;
    std::vector<RiffChunk> top_;
};

}  // namespace testsupport
