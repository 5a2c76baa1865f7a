#include "BmpRuns.h"

#include <cstddef>

#include "ByteCursor.h"
#include "PictureFault.h"

namespace {

// Where decoded indices go: nowhere when only checking.
class IndexRows {
  public:
    IndexRows(int width, int bitCount, std::span<std::uint8_t> rows)
        : bitCount_(bitCount),
          stride_((static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 *
                  4),
          rows_(rows) {}

    void Put(int x, int y, unsigned index) {
        if (rows_.empty()) {
            return;
        }
        std::uint8_t* row = rows_.data() + static_cast<std::size_t>(y) * stride_;
        if (bitCount_ == 8) {
            row[x] = static_cast<std::uint8_t>(index);
            return;
        }
        std::uint8_t& pair = row[x / 2];  // the left pixel in the high half
        pair = x % 2 == 0 ? static_cast<std::uint8_t>((pair & 0x0F) | (index << 4))
                          : static_cast<std::uint8_t>((pair & 0xF0) | (index & 0x0F));
    }

  private:
    int bitCount_;
    std::size_t stride_;
    std::span<std::uint8_t> rows_;
};

// The i-th index of a run or of literal bytes: 4-bit pixels come two a
// byte, the high half first.
unsigned IndexIn(unsigned byte, int i, int bitCount) {
    if (bitCount == 8) {
        return byte;
    }
    return i % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

}  // namespace

void DecodeBmpRuns(ByteCursor& runs, int width, int height, int bitCount,
                   std::span<std::uint8_t> rows) {
    IndexRows target(width, bitCount, rows);
    int x = 0;
    int y = 0;  // from the bottom row up
    const auto needRoom = [&](int count) {
        if (y >= height || count > width - x) {
            Damaged("a pixel run goes past the edge of the picture");
        }
    };
    for (;;) {
        const unsigned count = runs.U8();
        const unsigned value = runs.U8();
        if (count > 0) {  // count pixels of one index (two alternating at 4 bits)
            needRoom(static_cast<int>(count));
            for (int i = 0; i < static_cast<int>(count); ++i) {
                target.Put(x + i, y, IndexIn(value, i, bitCount));
            }
            x += static_cast<int>(count);
            continue;
        }
        switch (value) {
            case 0:  // end of the row
                x = 0;
                if (++y > height) {
                    Damaged("its pixel runs have more rows than the picture");
                }
                break;
            case 1:  // end of the picture
                return;
            case 2: {  // move right and up
                const unsigned right = runs.U8();
                const unsigned up = runs.U8();
                x += static_cast<int>(right);
                y += static_cast<int>(up);
                if (x > width || y > height) {
                    Damaged("a move in its pixel runs goes past the edge of the picture");
                }
                break;
            }
            default: {  // value literal pixels, padded to an even byte count
                const int pixels = static_cast<int>(value);
                needRoom(pixels);
                unsigned byte = 0;
                int bytes = 0;
                for (int i = 0; i < pixels; ++i) {
                    if (bitCount == 8 || i % 2 == 0) {
                        byte = runs.U8();
                        ++bytes;
                    }
                    target.Put(x + i, y, IndexIn(byte, i, bitCount));
                }
                if (bytes % 2 != 0) {
                    runs.U8();
                }
                x += pixels;
                break;
            }
        }
    }
}
