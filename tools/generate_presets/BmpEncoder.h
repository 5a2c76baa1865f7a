#pragma once

#include <cstdint>
#include <vector>

class QImage;

namespace presets {

// Encodes pictures as uncompressed bottom-up Windows BMP files. Every header field is
// written explicitly so the files are identical on every platform and Qt version.

// 24-bit BGR file, no colour table. Any QImage format is accepted (converted to RGB first).
std::vector<std::uint8_t> EncodeBmp24(const QImage& image);

// 8-bit file with the 256-entry grey ramp as colour table. The image must be Grayscale8.
std::vector<std::uint8_t> EncodeBmpGrey8(const QImage& image);

}  // namespace presets
