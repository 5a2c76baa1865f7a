// Palette pictures drawn into 24-bit bitmaps: every length of run and every
// starting column gives each pixel its table colour and leaves every byte
// outside the run alone.
#include <gtest/gtest.h>

#include <vector>

#include "GdiTestSupport.h"
#include "platform/gdi/GdiOwners.h"

namespace {

using gdi_test::Header;
using gdi_test::MakeSection;
using gdi_test::Rgb;

// The odd width puts padding at the end of both the 8-bit row and the 24-bit row, so the byte
// checks below also cover padding.
constexpr int kWidth = 23;  // rows of 23 bytes (padded to 24) and 69 (padded to 72)

// Each index gets its own colour because i and 255 - i each differ for every index. The third
// channel, i * 7, wraps modulo 256 through the BYTE cast.
std::vector<RGBQUAD> Table() {
    std::vector<RGBQUAD> table(256);
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] =
            Rgb(static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 7));
    }
    return table;
}

TEST(PaletteExpansion, EveryRunLengthAndColumn) {
    const std::vector<RGBQUAD> table = Table();
    const auto from = MakeSection(Header(kWidth, 1, 8), table);
    const auto to = MakeSection(Header(kWidth, 1, 24));
    ASSERT_NE(from.bits, nullptr);
    ASSERT_NE(to.bits, nullptr);
    for (int x = 0; x < kWidth; ++x) {
        // 37 is odd, so x * 37 + 11 gives 23 different indices. For example, x = 0 gives 11 and x
        // = 22 gives 825 mod 256 = 57, so a run copied from the wrong column shows.
        from.bits[x] = static_cast<std::uint8_t>(x * 37 + 11);
    }
    const UniqueDeviceContext source(CreateCompatibleDC(nullptr));
    const UniqueDeviceContext target(CreateCompatibleDC(nullptr));
    // The selections are declared after the device contexts, so they are destroyed first and each
    // bitmap is deselected before its context goes.
    const BitmapSelection sourceSelection(source.get(), from.handle.get());
    const BitmapSelection targetSelection(target.get(), to.handle.get());
    // The 69 pixel bytes are rounded up to a multiple of four, which gives 72.
    constexpr std::size_t kRowBytes = 72;
    // Starts 0 to 3 cover each offset of a run within a four-byte group of the source row.
    for (int start = 0; start < 4; ++start) {
        // A count of 0 is included, so an empty copy must leave every byte as it was.
        for (int count = 0; start + count <= kWidth; ++count) {
            SCOPED_TRACE("from column " + std::to_string(start) + ", " + std::to_string(count) +
                         " pixels");
            std::vector<std::uint8_t> before(kRowBytes);
            for (std::size_t i = 0; i < kRowBytes; ++i) {
                // Every byte gets a known value before each copy, so a stray write shows as a
                // mismatch.
                to.bits[i] = before[i] = static_cast<std::uint8_t>(0xA5 ^ i);
            }
            // The run ends at column kWidth - start. For start 2 and count 5, targetX is 16, so
            // pixels 16 to 20 are written.
            const int targetX = kWidth - count - start;  // lands at another column
            ASSERT_TRUE(
                BitBlt(target.get(), targetX, 0, count, 1, source.get(), start, 0, SRCCOPY));
            // x reaches 23, whose three bytes (69 to 71) are the row's padding.
            for (int x = 0; x < static_cast<int>(kRowBytes / 3); ++x) {
                const std::uint8_t* pixel = to.bits + x * 3;
                if (x >= targetX && x < targetX + count) {
                    // Continuing that example, x = 18 reads source column 2 + 18 - 16 = 4.
                    const RGBQUAD expected = table[from.bits[start + x - targetX]];
                    EXPECT_EQ(pixel[0], expected.rgbBlue) << x;
                    EXPECT_EQ(pixel[1], expected.rgbGreen) << x;
                    EXPECT_EQ(pixel[2], expected.rgbRed) << x;
                } else {
                    for (int c = 0; c < 3; ++c) {
                        EXPECT_EQ(pixel[c], before[static_cast<std::size_t>(x * 3 + c)])
                            << "outside the run at " << x;
                    }
                }
            }
        }
    }
}

}  // namespace
