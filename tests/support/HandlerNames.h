// Test-case names for compressor handlers, which gtest accepts only as
// letters, digits and underscores: "FFV1", "DIB_", and "FullFrames" for the
// handler 0 that stands for frames stored as they come.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>

namespace testsupport {

inline std::string HandlerTestName(std::uint32_t handler) {
    if (handler == 0) {
        return "FullFrames";
    }
    std::string name;
    for (int shift = 0; shift < 32; shift += 8) {
        const auto c = static_cast<unsigned char>((handler >> shift) & 0xFF);
        name += std::isalnum(c) ? static_cast<char>(c) : '_';
    }
    return name;
}

}  // namespace testsupport
