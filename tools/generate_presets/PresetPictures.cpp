#include "PresetPictures.h"

#include <array>

#include "BmpEncoder.h"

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

std::vector<std::uint8_t> EncodePreset(const PresetPicture& preset) {
    const QImage picture = preset.draw();
    return preset.greyscale ? EncodeBmpGrey8(picture) : EncodeBmp24(picture);
}

}  // namespace presets
