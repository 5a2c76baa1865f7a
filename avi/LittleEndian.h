// Reading little-endian fields out of byte images (headers handed in as
// bytes, never as structs laid over memory).
#pragma once

#include <cstdint>

namespace avi {

inline std::uint16_t ReadU16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline std::uint32_t ReadU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::int32_t ReadI32(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>(ReadU32(bytes));
}

}  // namespace avi
