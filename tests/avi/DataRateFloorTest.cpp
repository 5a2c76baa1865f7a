// The data-rate floor the dialog states for a frame size: given exactly for
// the compressors that take a data rate, and, measured on a generated
// picture, at least what each preset picture of the application needs.
#include "avi/DataRateFloor.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "avi/Compressors.h"
#include "avi/FourCc.h"

namespace {

constexpr std::uint32_t kRate = 25;
constexpr std::uint32_t kScale = 1;

struct Dib {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;  // 24-bit, bottom-up, rows padded to 4 bytes
};

// A preset as the writer hands it to the compressor: 24-bit, grey ones too.
Dib LoadPreset(const char* name) {
    const QImage image = QImage(QString::fromUtf8(PRESETS_FOLDER "/") + QString::fromUtf8(name))
                             .convertToFormat(QImage::Format_RGB888);
    Dib dib{image.width(), image.height(), {}};
    const std::size_t rowBytes = (static_cast<std::size_t>(dib.width) * 3 + 3) & ~std::size_t{3};
    dib.bytes.resize(rowBytes * static_cast<std::size_t>(dib.height));
    for (int y = 0; y < dib.height; ++y) {
        const std::uint8_t* from = image.constScanLine(dib.height - 1 - y);
        std::uint8_t* to = dib.bytes.data() + rowBytes * static_cast<std::size_t>(y);
        for (int x = 0; x < dib.width; ++x) {
            to[x * 3 + 0] = from[x * 3 + 2];
            to[x * 3 + 1] = from[x * 3 + 1];
            to[x * 3 + 2] = from[x * 3 + 0];
        }
    }
    return dib;
}

TEST(DataRateFloor, StatedExactlyForCompressorsWithADataRate) {
    for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
        SCOPED_TRACE(compressor.displayName);
        const std::uint32_t floor = avi::DataRateFloor(compressor.handler, 64, 48, kRate, kScale);
        EXPECT_EQ(floor > 0, compressor.usesDataRate);
    }
    EXPECT_EQ(avi::DataRateFloor(avi::MakeFourCc("zzzz"), 64, 48, kRate, kScale), 0u);
}

// The dialog states the floor for the frame size alone. It must not promise
// a rate that the application's own pictures cannot reach, nor, to stay of
// use, ask for more than twice what the costliest of them needs.
TEST(DataRateFloor, StatedFloorSuitsThePresetPictures) {
    const std::vector<std::vector<const char*>> sets = {
        {"hand_with_circuit_board.bmp", "board_camera.bmp", "blue_bubbles.bmp"},
        {"lathe_camera_frame.bmp", "motorcycle.bmp", "press_camera_frame.bmp"}};
    for (const auto& set : sets) {
        std::vector<Dib> pictures;
        for (const char* name : set) {
            pictures.push_back(LoadPreset(name));
            ASSERT_FALSE(pictures.back().bytes.empty()) << name;
        }
        const int width = pictures.front().width;
        const int height = pictures.front().height;
        for (const avi::CompressorInfo& compressor : avi::AvailableCompressors()) {
            if (!compressor.usesDataRate) {
                continue;
            }
            SCOPED_TRACE(compressor.displayName + " at " + std::to_string(width) + " x " +
                         std::to_string(height));
            const std::uint32_t stated =
                avi::DataRateFloor(compressor.handler, width, height, kRate, kScale);
            std::uint32_t costliest = 0;
            for (std::size_t i = 0; i < pictures.size(); ++i) {
                const std::uint32_t floor = avi::DataRateFloor(
                    compressor.handler, width, height, kRate, kScale, pictures[i].bytes.data());
                EXPECT_GE(stated, floor) << set[i];
                costliest = std::max(costliest, floor);
            }
            EXPECT_LE(stated, 2 * costliest);
        }
    }
}

}  // namespace
