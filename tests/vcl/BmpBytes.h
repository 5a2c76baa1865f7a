// Builds small BMP files in memory for tests: a 24-bit picture from its
// colours, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vcl_test {

inline void PutU32(std::vector<std::byte>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::byte>(value >> (8 * i)));
    }
}
inline void PutU16(std::vector<std::byte>& out, std::uint16_t value) {
    out.push_back(static_cast<std::byte>(value));
    out.push_back(static_cast<std::byte>(value >> 8));
}

// colours: 0x00RRGGBB, width x height of them, top row first. Written
// bottom-up as BMP files usually are.
inline std::vector<std::byte> Bmp24(int width, int height,
                                    const std::vector<std::uint32_t>& colours) {
    const auto rowBytes = static_cast<std::uint32_t>((width * 3 + 3) / 4 * 4);
    const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
    std::vector<std::byte> out;
    PutU16(out, 0x4D42);
    PutU32(out, 54 + imageBytes);
    PutU32(out, 0);
    PutU32(out, 54);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(width));
    PutU32(out, static_cast<std::uint32_t>(height));
    PutU16(out, 1);
    PutU16(out, 24);
    for (int i = 0; i < 6; ++i) {
        PutU32(out, i == 1 ? imageBytes : 0);
    }
    for (int y = height - 1; y >= 0; --y) {
        std::uint32_t written = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t colour = colours[static_cast<std::size_t>(y * width + x)];
            out.push_back(static_cast<std::byte>(colour));
            out.push_back(static_cast<std::byte>(colour >> 8));
            out.push_back(static_cast<std::byte>(colour >> 16));
            written += 3;
        }
        for (; written < rowBytes; ++written) {
            out.push_back(std::byte{0});
        }
    }
    return out;
}

}  // namespace vcl_test
