/*
 * Maps the three preset sets onto index ranges of six embedded resource paths: Colour takes the
 * first three, BlackAndWhite the last three, and All every one.
 */
#include "Presets.h"

#include <array>
#include <stdexcept>

namespace {

// As the form description (resources/Main.ui) gives Image1 to Image6.
constexpr std::array<const char*, 6> kPresetFiles{
    ":/presets/hand_with_circuit_board.bmp",
    ":/presets/board_camera.bmp",
    ":/presets/blue_bubbles.bmp",
    ":/presets/press_camera_frame.bmp",
    ":/presets/lathe_camera_frame.bmp",
    ":/presets/motorcycle.bmp",
};

}  // namespace

PresetRange RangeOf(PresetSet set) {
    switch (set) {
        case PresetSet::Colour:
            return {0, 3};
        case PresetSet::BlackAndWhite:
            return {3, 3};
        case PresetSet::All:
            break;
    }
    return {0, 6};
}

QString PresetResource(int index) {
    // at() throws std::out_of_range for an index outside 0 to 5; a negative index becomes huge
    // through the cast and throws too.
    return QString::fromLatin1(kPresetFiles.at(static_cast<std::size_t>(index)));
}

QStringList PresetSetResources(PresetSet set) {
    const PresetRange range = RangeOf(set);
    QStringList files;
    for (int i = 0; i < range.count; ++i) {
        files.append(PresetResource(range.first + i));
    }
    return files;
}
