#pragma once

#include <QImage>
#include <cstdint>
#include <span>
#include <vector>

namespace presets {

// One of the six pictures the application ships, in preset order.
struct PresetPicture {
    const char* fileName;  // under resources/presets/
    bool greyscale;        // 8-bit grey (384 x 288) rather than 24-bit colour (350 x 262)
    QImage (*draw)();
};

std::span<const PresetPicture> PresetPictures();

// The complete BMP file of a preset, exactly as committed to the repository.
std::vector<std::uint8_t> EncodePreset(const PresetPicture& preset);

// The drawings themselves. Colour pictures are 350 x 262 RGB32, grey ones 384 x 288 Grayscale8.
QImage DrawHandWithCircuitBoard();
QImage DrawBoardCamera();
QImage DrawBlueBubbles();
QImage DrawPressCameraFrame();
QImage DrawLatheCameraFrame();
QImage DrawMotorcycle();

}  // namespace presets
