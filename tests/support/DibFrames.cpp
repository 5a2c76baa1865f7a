/*
 * Generates synthetic frames in the bottom-up 24-bit DIB layout. Each frame starts filled with
 * 0xA5, then every pixel is written from gradients, a red shift that changes per frame, a moving
 * square and stripes, so only the row padding keeps the marker.
 */
#include "tests/support/DibFrames.h"

#include <algorithm>
#include <cstddef>

namespace testsupport {

std::uint32_t DibRowBytes(int width) {
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: width 5 gives 15 + 3 =
    // 18, then 16.
    return (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
}

std::vector<DibFrame> MovingDibFrames(int width, int height, int count) {
    std::vector<DibFrame> frames;
    const std::uint32_t rowBytes = DibRowBytes(width);
    for (int index = 0; index < count; ++index) {
        DibFrame frame(static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(height), 0xA5);
        // The square moves 3 pixels per frame and wraps within width - width/4: at width 64 it
        // wraps at 48, so frame 20 puts it at 60 % 48 = 12. max(1, ...) keeps a zero width from
        // making this a modulo by zero.
        const int squareX = (index * 3) % std::max(1, width - width / 4);
        for (int row = 0; row < height; ++row) {
            const int y = height - 1 - row;  // bottom-up: stored row 0 is the picture's last
            std::uint8_t* line = frame.data() + static_cast<std::size_t>(row) * rowBytes;
            for (int x = 0; x < width; ++x) {
                std::uint8_t* pixel = line + static_cast<std::size_t>(x) * 3;
                pixel[0] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));   // blue
                pixel[1] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));  // green
                // Red shifts by 4 each frame, so consecutive frames differ even where the square
                // does not reach.
                pixel[2] = static_cast<std::uint8_t>((x + y + 4 * index) % 256);          // red
                const bool inSquare = x >= squareX && x < squareX + width / 4 && y >= height / 3 &&
                                      y < height / 3 + height / 4;
                if (inSquare) {
                    pixel[0] = pixel[1] = pixel[2] = 240;
                }
                if (y > height * 3 / 4 && (x / 2) % 2 == 0) {
                    // Fine dark stripes near the bottom: detail in brightness,
                    // which every codec keeps at full resolution.
                    pixel[0] /= 2;
                    pixel[1] /= 2;
                    pixel[2] /= 2;
                }
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace testsupport
