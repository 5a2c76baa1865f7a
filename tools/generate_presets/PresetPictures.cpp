#include "PresetPictures.h"

#include <array>

#include "platform/vcl/BmpFile.h"

namespace presets {

std::span<const PresetPicture> PresetPictures() {
    static const std::array<PresetPicture, 6> pictures = {{
        {"hand_with_circuit_board.bmp", false, &DrawHandWithCircuitBoard},
        {"board_camera.bmp", false, &DrawBoardCamera},
        {"blue_bubbles.bmp", false, &DrawBlueBubbles},
        {"press_camera_frame.bmp", true, &DrawPressCameraFrame},
        {"lathe_camera_frame.bmp", true, &DrawLatheCameraFrame},
        {"motorcycle.bmp", true, &DrawMotorcycle},
    }};
    return pictures;
}

namespace {

// 72 dots per inch, the resolution most paint programs stamp into their BMPs.
constexpr std::int32_t kPixelsPerMetre = 2835;

std::array<RGBQUAD, 256> GreyRamp() {
    std::array<RGBQUAD, 256> greys{};
    for (std::size_t i = 0; i < greys.size(); ++i) {
        const auto level = static_cast<BYTE>(i);
        greys[i] = RGBQUAD{level, level, level, 0};
    }
    return greys;
}

}  // namespace

// Bottom-up files, 24-bit colour or 8-bit grey with the full grey ramp as
// their table, every header field written explicitly so that the files are
// the same on every platform and Qt version.
std::vector<std::uint8_t> EncodePreset(const PresetPicture& preset) {
    static const std::array<RGBQUAD, 256> greys = GreyRamp();
    const QImage drawn = preset.draw();
    const QImage picture =
        drawn.convertToFormat(preset.greyscale ? QImage::Format_Grayscale8 : QImage::Format_BGR888);
    const std::vector<std::byte> file = EncodeBmp(
        {.width = picture.width(),
         .height = picture.height(),
         .bitCount = preset.greyscale ? 8 : 24,
         .colours = preset.greyscale ? std::span<const RGBQUAD>(greys) : std::span<const RGBQUAD>(),
         .topRow = picture.constBits(),
         .stride = static_cast<std::size_t>(picture.bytesPerLine()),
         .topRowFirst = false,
         .pixelsPerMetre = kPixelsPerMetre});
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    return {bytes, bytes + file.size()};
}

}  // namespace presets
