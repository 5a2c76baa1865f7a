#include "PresetPictures.h"

#include <array>

#include "BmpEncoder.h"

namespace presets {

std::span<const PresetPicture> presetPictures() {
    static const std::array<PresetPicture, 6> pictures = {{
        {"hand_with_circuit_board.bmp", false, &drawHandWithCircuitBoard},
        {"board_camera.bmp", false, &drawBoardCamera},
        {"blue_bubbles.bmp", false, &drawBlueBubbles},
        {"press_camera_frame.bmp", true, &drawPressCameraFrame},
        {"lathe_camera_frame.bmp", true, &drawLatheCameraFrame},
        {"motorcycle.bmp", true, &drawMotorcycle},
    }};
    return pictures;
}

std::vector<std::uint8_t> encodePreset(const PresetPicture& preset) {
    const QImage picture = preset.draw();
    return preset.greyscale ? encodeBmpGrey8(picture) : encodeBmp24(picture);
}

}  // namespace presets
