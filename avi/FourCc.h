// Four-character codes as AVI stores them: the first character in the
// lowest byte, so that the little-endian 32-bit value reads as the text on
// disk.
#pragma once

#include <cstdint>
#include <string>

namespace avi {

using FourCc = std::uint32_t;

constexpr FourCc MakeFourCc(const char (&text)[5]) {
    return static_cast<FourCc>(static_cast<unsigned char>(text[0])) |
           static_cast<FourCc>(static_cast<unsigned char>(text[1])) << 8 |
           static_cast<FourCc>(static_cast<unsigned char>(text[2])) << 16 |
           static_cast<FourCc>(static_cast<unsigned char>(text[3])) << 24;
}

// For messages and listings: the four characters, non-printable ones as '?'.
inline std::string FourCcText(FourCc code) {
    std::string text;
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

}  // namespace avi
