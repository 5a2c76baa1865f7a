// Four-character codes as AVI stores them: the first character in the
// lowest byte, so that the little-endian DWORD reads as the text on disk.
#pragma once

#include <string>

#include "platform/gdi/WinTypes.h"

namespace avifile {

constexpr FOURCC MakeFourCC(const char (&text)[5]) {
    return static_cast<FOURCC>(static_cast<unsigned char>(text[0])) |
           static_cast<FOURCC>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<FOURCC>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<FOURCC>(static_cast<unsigned char>(text[3])) << 24;
}

// For messages: the four characters, non-printable ones as '?'.
inline std::string FourCCText(FOURCC code) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

}  // namespace avifile
