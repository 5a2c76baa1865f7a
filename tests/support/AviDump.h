// A text dump of an AVI file for golden comparisons, in the manner of
// FFmpeg's FATE references: the chunk tree with ids, sizes and list types,
// the header fields that readers act on, and one line per frame with its key
// flag, size and the CRC-32 of its payload (a sound chunk's line the same
// without the flag). A change to the file's layout or
// to any frame shows up as a readable line difference.
//
//   RIFF 'AVI ' size 831564
//     LIST 'hdrl' size 4588
//       avih size 56: us/frame 40000, bytes/s 6890600, flags 0x10, frames 3, ...
//       ...
//     LIST 'movi' size 826900
//       00db #0 size 275624 key crc32 c78eae9c
//     idx1 size 48: entries 3
#pragma once

#include <string>

namespace testsupport {

// Reads path with RiffFile (throws std::runtime_error when its chunk tree is
// malformed) and returns the dump, one chunk or frame per line.
std::string DumpAvi(const std::string& path);

}  // namespace testsupport
