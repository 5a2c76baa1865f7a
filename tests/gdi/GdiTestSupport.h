// Small builders for bitmap-layer tests: DIB sections of any layout with
// known pixel bytes, and header buffers for GetDIBits.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiOwners.h"

namespace gdi_test {

struct Section {
    UniqueGdiObject handle;
    std::uint8_t* bits = nullptr;
};

inline BITMAPINFOHEADER Header(int width, int height, int bitCount, DWORD compression = BI_RGB) {
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = compression;
    return header;
}

// A header followed by room for 256 colours (or three masks).
struct InfoBuffer {
    explicit InfoBuffer(const BITMAPINFOHEADER& header) {
        std::memcpy(bytes.data(), &header, sizeof header);
    }
    BITMAPINFO* Info() { return reinterpret_cast<BITMAPINFO*>(bytes.data()); }
    BITMAPINFOHEADER HeaderNow() const {
        BITMAPINFOHEADER header{};
        std::memcpy(&header, bytes.data(), sizeof header);
        return header;
    }
    RGBQUAD Colour(std::size_t index) const {
        RGBQUAD entry{};
        std::memcpy(&entry, bytes.data() + sizeof(BITMAPINFOHEADER) + index * sizeof entry,
                    sizeof entry);
        return entry;
    }
    void SetColours(const std::vector<RGBQUAD>& colours) {
        std::copy(colours.begin(), colours.end(),
                  reinterpret_cast<RGBQUAD*>(bytes.data() + sizeof(BITMAPINFOHEADER)));
    }
    void SetMasks(const std::array<DWORD, 3>& masks) {
        std::memcpy(bytes.data() + sizeof(BITMAPINFOHEADER), masks.data(), sizeof masks);
    }

    std::array<std::uint8_t, sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD)> bytes{};
};

inline Section MakeSection(const BITMAPINFOHEADER& header, const std::vector<RGBQUAD>& colours = {},
                           const std::array<DWORD, 3>& masks = {}) {
    InfoBuffer info(header);
    if (header.biCompression == BI_BITFIELDS) {
        info.SetMasks(masks);
    } else {
        info.SetColours(colours);
    }
    Section section;
    void* bits = nullptr;
    section.handle.reset(CreateDIBSection(nullptr, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0));
    section.bits = static_cast<std::uint8_t*>(bits);
    return section;
}

inline constexpr RGBQUAD Rgb(BYTE red, BYTE green, BYTE blue) {
    return RGBQUAD{blue, green, red, 0};
}

// The colour table of an 8-bit grey picture: entry i is grey level i.
inline std::vector<RGBQUAD> GreyColours() {
    std::vector<RGBQUAD> greys(256);
    for (std::size_t i = 0; i < greys.size(); ++i) {
        const auto level = static_cast<BYTE>(i);
        greys[i] = Rgb(level, level, level);
    }
    return greys;
}

}  // namespace gdi_test

// Found by argument-dependent lookup, which for RGBQUAD is the global
// namespace.
inline bool operator==(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed &&
           a.rgbReserved == b.rgbReserved;
}
