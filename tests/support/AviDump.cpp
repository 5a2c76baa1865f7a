/*
 * Builds a text dump of an AVI, one line per chunk. DumpAvi parses the file with RiffFile, and
 * Dumper walks the chunk tree depth-first, indenting by depth. Each frame or sound chunk gets a
 * running number, its size and a CRC-32 of its payload. Header chunks get the fields that Fields
 * decodes. Key flags are read once, before the walk, and matched to frames in the order the walk
 * meets them; the type named in strh decides how the strf after it is read.
 */
#include "tests/support/AviDump.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <vector>

extern "C" {
#include <libavutil/crc.h>
}

#include "tests/support/RiffWalker.h"

namespace testsupport {
namespace {

// A key frame has this bit set in an idx1 entry's flags but bit 31 clear in an ix00 size, so the
// two tests in KeyFlags are opposite in sense.
constexpr std::uint32_t kIdx1KeyFrame = 0x10;       // AVIIF_KEYFRAME
constexpr std::uint32_t kIx00NotKey = 0x80000000u;  // bit 31 of an ix00 size

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    // %0*x pads with zeros to digits, and 0 gives the shortest form: Hex(0x10, 0) is "10" and
    // Hex(0x10, 4) is "0010".
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// The CRC-32 that zlib and Python's zlib.crc32 compute, so a line can be
// checked by hand.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    const AVCRC* table = av_crc_get_table(AV_CRC_32_IEEE_LE);
    // av_crc neither inverts its start value nor its result, so starting at 0xFFFFFFFF and
    // inverting the result gives the zlib value; for empty input that is 0.
    return av_crc(table, 0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

std::string Quoted(const std::string& code) {
    return "'" + code + "'";
}

// A four-character code field: 0 when it is zero (BI_RGB, no handler), else
// its characters, any unprintable one as '.', so the dump stays plain text.
std::string Code(const RiffFile& riff, const RiffChunk& chunk, std::size_t at) {
    // The field is tested as a number first, so an all-zero field prints as 0 and not as four
    // dots.
    if (riff.U32(chunk, at) == 0) {
        return "0";
    }
    std::string code = riff.FourCC(chunk, at);
    for (char& c : code) {
        if (!std::isprint(static_cast<unsigned char>(c))) {
            c = '.';
        }
    }
    return Quoted(code);
}

// This is true for two decimal digits followed by kind. With "wb", "01wb" matches, but "ixwb" and
// "001wb" do not.
bool IsStreamChunk(const std::string& id, const char* kind) {
    return id.size() == 4 && std::isdigit(static_cast<unsigned char>(id[0])) &&
           std::isdigit(static_cast<unsigned char>(id[1])) && id.substr(2) == kind;
}

bool IsFrameChunk(const std::string& id) {
    return IsStreamChunk(id, "db") || IsStreamChunk(id, "dc");
}

// The search is depth-first in file order, so found lists matches from every nesting level in the
// order they occur. The pointers stay valid only as long as chunks does.
void CollectChunks(const std::vector<RiffChunk>& chunks, const std::string& id,
                   std::vector<const RiffChunk*>& found) {
    for (const RiffChunk& chunk : chunks) {
        if (chunk.id == id) {
            found.push_back(&chunk);
        }
        CollectChunks(chunk.children, id, found);
    }
}

// Every frame's key flag in frame order: from the standard indexes of an
// OpenDML file, which cover every frame, else from idx1.
std::vector<bool> KeyFlags(const RiffFile& riff) {
    std::vector<bool> keys;
    std::vector<const RiffChunk*> standardIndexes;
    CollectChunks(riff.TopLevel(), "ix00", standardIndexes);
    for (const RiffChunk* ix : standardIndexes) {
        // Entries are 8 bytes, starting at offset 24, with the size after the offset, which puts
        // entry k at 28 + 8k. The entries of all ix00 chunks are joined in the order they were
        // found.
        const std::uint32_t entries = riff.U32(*ix, 4);  // nEntriesInUse
        for (std::uint32_t k = 0; k < entries; ++k) {
            keys.push_back((riff.U32(*ix, 28 + 8 * k) & kIx00NotKey) == 0);  // aIndex[k].dwSize
        }
    }
    if (!keys.empty()) {
        return keys;
    }
    // idx1 is read only when no ix00 entry was found. Each 16-byte entry keeps its flags at offset
    // 4, and a tail shorter than 16 bytes is ignored.
    if (const RiffChunk* idx1 = riff.Find("RIFF:AVI /idx1")) {
        for (std::uint32_t at = 0; at + 16 <= idx1->size; at += 16) {
            keys.push_back((riff.U32(*idx1, at + 4) & kIdx1KeyFrame) != 0);  // dwFlags
        }
    }
    return keys;
}

class Dumper {
  public:
    // keys_ is complete before any output, because Frame looks up flag n when it meets the nth
    // frame chunk.
    explicit Dumper(const RiffFile& riff) : riff_(riff), keys_(KeyFlags(riff)) {}

    std::string Dump() {
        Chunks(riff_.TopLevel(), 0);
        return out_.str();
    }

  private:
    // Each depth adds two spaces of indent. A chunk with a list type is a list, and its children
    // are dumped one level deeper. Other chunks go to Frame, Sound or, for everything else, a line
    // with the fields from Fields.
    void Chunks(const std::vector<RiffChunk>& chunks, int depth) {
        for (const RiffChunk& chunk : chunks) {
            out_ << std::string(static_cast<std::size_t>(depth) * 2, ' ');
            if (!chunk.listType.empty()) {
                out_ << chunk.id << ' ' << Quoted(chunk.listType) << " size " << chunk.size << '\n';
                Chunks(chunk.children, depth + 1);
            } else if (IsFrameChunk(chunk.id)) {
                Frame(chunk);
            } else if (IsStreamChunk(chunk.id, "wb")) {
                Sound(chunk);
            } else {
                // This is remembered for the strf that follows in the same stream list, which
                // relies on strh coming before strf.
                if (chunk.id == "strh") {
                    streamType_ = riff_.FourCC(chunk, 0);
                }
                out_ << chunk.id << " size " << chunk.size << Fields(chunk) << '\n';
            }
        }
    }

    void Frame(const RiffChunk& chunk) {
        // frames_ counts every db and dc chunk in walk order, across all streams, matching the
        // order in which the flags were gathered. A frame past the end of keys_ is shown as
        // unindexed, not guessed.
        const std::size_t number = frames_++;
        const std::vector<std::uint8_t> payload = riff_.Payload(chunk);
        const char* key = number >= keys_.size() ? "unindexed" : keys_[number] ? "key" : "delta";
        out_ << chunk.id << " #" << number << " size " << chunk.size << ' ' << key << " crc32 "
             << Hex(Crc32(payload.data(), payload.size()), 8) << '\n';
    }

    void Sound(const RiffChunk& chunk) {
        const std::vector<std::uint8_t> payload = riff_.Payload(chunk);
        out_ << chunk.id << " #" << sounds_++ << " size " << chunk.size << " crc32 "
             << Hex(Crc32(payload.data(), payload.size()), 8) << '\n';
    }

    // A WAVEFORMATEX: its fields, and what an extensible or MP3 record adds.
    std::string WaveFields(const RiffChunk& chunk) const {
        const RiffFile& r = riff_;
        std::ostringstream f;
        f << ": format 0x" << Hex(r.U16(chunk, 0), 4) << ", channels " << r.U16(chunk, 2)
          << ", rate " << r.U32(chunk, 4) << ", bytes/s " << r.U32(chunk, 8) << ", block "
          << r.U16(chunk, 12) << ", bits " << r.U16(chunk, 14);
        // The extra-size field is read only from a record of 18 bytes or more. The extensible
        // fields are read only for tag 0xFFFE with 40 bytes present, so a short record is never
        // read past its end.
        if (chunk.size >= 18) {
            f << ", extra " << r.U16(chunk, 16);
        }
        if (r.U16(chunk, 0) == 0xFFFE && chunk.size >= 40) {
            f << ", valid bits " << r.U16(chunk, 18) << ", speakers 0x" << Hex(r.U32(chunk, 20), 0);
        }
        return f.str();
    }

    // The fields of a header chunk that readers act on, after a colon.
    std::string Fields(const RiffChunk& chunk) const {
        const RiffFile& r = riff_;
        std::ostringstream f;
        if (chunk.id == "avih") {
            f << ": us/frame " << r.U32(chunk, 0) << ", bytes/s " << r.U32(chunk, 4) << ", flags 0x"
              << Hex(r.U32(chunk, 12), 0) << ", frames " << r.U32(chunk, 16) << ", streams "
              << r.U32(chunk, 24) << ", buffer " << r.U32(chunk, 28) << ", " << r.U32(chunk, 32)
              << "x" << r.U32(chunk, 36);
        } else if (chunk.id == "strh") {
            // The type and handler codes come first, then fields at fixed offsets. The four frame
            // values are signed 16-bit, so a negative edge prints as negative.
            f << ": " << Code(r, chunk, 0) << ' ' << Code(r, chunk, 4) << ", flags 0x"
              << Hex(r.U32(chunk, 8), 0) << ", scale " << r.U32(chunk, 20) << ", rate "
              << r.U32(chunk, 24) << ", start " << r.U32(chunk, 28) << ", length "
              << r.U32(chunk, 32) << ", buffer " << r.U32(chunk, 36) << ", quality "
              << r.U32(chunk, 40) << ", sample size " << r.U32(chunk, 44) << ", frame "
              << static_cast<std::int16_t>(r.U16(chunk, 48)) << ' '
              << static_cast<std::int16_t>(r.U16(chunk, 50)) << ' '
              << static_cast<std::int16_t>(r.U16(chunk, 52)) << ' '
              << static_cast<std::int16_t>(r.U16(chunk, 54));
        } else if (chunk.id == "strf" && streamType_ == "auds" && chunk.size >= 16) {
            // An strf is read as a WAVEFORMATEX only when the strh before it named auds. Any other
            // strf of 40 bytes or more falls to the bitmap branch below, and a shorter one gets no
            // fields.
            return WaveFields(chunk);
        } else if (chunk.id == "strf" && chunk.size >= 40) {
            // Width and height are printed signed, so a negative height, as in a top-down bitmap,
            // shows as negative.
            f << ": " << static_cast<std::int32_t>(r.U32(chunk, 4)) << "x"
              << static_cast<std::int32_t>(r.U32(chunk, 8)) << ", planes " << r.U16(chunk, 12)
              << ", bits " << r.U16(chunk, 14) << ", compression " << Code(r, chunk, 16)
              << ", image " << r.U32(chunk, 20);
            if (chunk.size > 40) {
                // Bytes past the 40-byte header are reduced to their count and a CRC, so any
                // change in them shows in the dump: a 44-byte strf prints extra bytes 4.
                const std::vector<std::uint8_t> format = r.Payload(chunk);
                f << ", extra bytes " << chunk.size - 40 << " crc32 "
                  << Hex(Crc32(format.data() + 40, format.size() - 40), 8);
            }
        } else if (chunk.id == "idx1") {
            // idx1 has no count field, so the count is its size over the 16-byte entry size: size
            // 48 gives entries 3.
            f << ": entries " << chunk.size / 16;
        } else if (chunk.id == "indx" || chunk.id == "ix00" || chunk.id == "ix01") {
            // All three index kinds keep their entry count at offset 4.
            f << ": entries " << r.U32(chunk, 4);
        } else if (chunk.id == "dmlh") {
            f << ": frames " << r.U32(chunk, 0);
        }
        return f.str();
    }

    const RiffFile& riff_;
    const std::vector<bool> keys_;
    std::size_t frames_ = 0;
    std::size_t sounds_ = 0;
    std::string streamType_;  // of the stream list being dumped
    std::ostringstream out_;
};

}  // namespace

// riff must outlive the Dumper, which holds it by reference; both live only for this call.
std::string DumpAvi(const std::string& path) {
    const RiffFile riff(path);
    return Dumper(riff).Dump();
}

}  // namespace testsupport
