/*
 * Turns drawn pictures into grey camera frames and burns blocky text into them. ToGreyFrame visits
 * every pixel once in row order. It computes integer luma, then applies the vignette, scanline
 * darkening and noise that CameraLook asks for, then clamps to 0 to 255. The noise comes from an
 * Lcg seeded with noiseSeed and called once per pixel in that order, so the same seed and size
 * give the same frame. BurnStamp walks the text's lit pixels twice through ForEachLitPixel and
 * GlyphFor: first to blacken an outline, then to draw the white characters.
 */
#include "CameraLook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace presets {
namespace {

// 5 x 7 character cells; each string is one row, '#' lit.
using Glyph = std::array<const char*, 7>;

// Digits are looked up by c - '0', and three other characters have their own glyphs. Any other
// character throws std::invalid_argument.
const Glyph& GlyphFor(char c) {
    static const std::array<Glyph, 10> digits = {{
        {" ### ", "#   #", "#  ##", "# # #", "##  #", "#   #", " ### "},
        {"  #  ", " ##  ", "  #  ", "  #  ", "  #  ", "  #  ", " ### "},
        {" ### ", "#   #", "    #", "   # ", "  #  ", " #   ", "#####"},
        {"#####", "   # ", "  #  ", "   # ", "    #", "#   #", " ### "},
        {"   # ", "  ## ", " # # ", "#  # ", "#####", "   # ", "   # "},
        {"#####", "#    ", "#### ", "    #", "    #", "#   #", " ### "},
        {"  ## ", " #   ", "#    ", "#### ", "#   #", "#   #", " ### "},
        {"#####", "    #", "   # ", "  #  ", " #   ", " #   ", " #   "},
        {" ### ", "#   #", "#   #", " ### ", "#   #", "#   #", " ### "},
        {" ### ", "#   #", "#   #", " ####", "    #", "   # ", " ##  "},
    }};
    static const Glyph dash = {"     ", "     ", "     ", "#####", "     ", "     ", "     "};
    static const Glyph colon = {"     ", "  #  ", "  #  ", "     ", "  #  ", "  #  ", "     "};
    static const Glyph space = {"     ", "     ", "     ", "     ", "     ", "     ", "     "};
    if (c >= '0' && c <= '9') {
        return digits[static_cast<std::size_t>(c - '0')];
    }
    switch (c) {
        case '-':
            return dash;
        case ':':
            return colon;
        case ' ':
            return space;
        default:
            throw std::invalid_argument("the stamp font has no such character");
    }
}

// Each font pixel becomes a 2 x 2 block. The advance of 12 is the glyph's 10-pixel width plus a
// 2-pixel gap.
constexpr int kScale = 2;
constexpr int kAdvance = 6 * kScale;

// Clips writes to the image, so a stamp placed partly outside the frame is cut off instead of
// writing past a row. It assumes one byte per pixel, as Grayscale8 has.
void SetIfInside(QImage& grey, int x, int y, std::uint8_t level) {
    if (x >= 0 && y >= 0 && x < grey.width() && y < grey.height()) {
        grey.scanLine(y)[x] = level;
    }
}

// Calls visit(x, y) for every lit pixel of the text at the given place.
template <typename Visit>
void ForEachLitPixel(int left, int top, std::string_view text, Visit visit) {
    // Character i starts at left + 12 * i. Its lit cell at (row, col) covers x from cellLeft + 2 *
    // col for two pixels and y from top + 2 * row for two pixels.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph& glyph = GlyphFor(text[i]);
        const int cellLeft = left + static_cast<int>(i) * kAdvance;
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (glyph[static_cast<std::size_t>(row)][col] != '#') {
                    continue;
                }
                for (int dy = 0; dy < kScale; ++dy) {
                    for (int dx = 0; dx < kScale; ++dx) {
                        visit(cellLeft + col * kScale + dx, top + row * kScale + dy);
                    }
                }
            }
        }
    }
}

}  // namespace

QImage ToGreyFrame(const QImage& drawn, const CameraLook& look) {
    // Converting to RGB32 lets each scanline be read as an array of QRgb, whatever format the
    // picture was drawn in.
    const QImage rgb = drawn.convertToFormat(QImage::Format_RGB32);
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    Lcg noise(look.noiseSeed);
    // maxDistance2 is the squared distance from the centre to a corner, so d2 below runs from 0 at
    // the centre to 1 at the corners. With a vignette of 0.3, a corner pixel keeps 70% of its
    // level.
    const double cx = (rgb.width() - 1) / 2.0;
    const double cy = (rgb.height() - 1) / 2.0;
    const double maxDistance2 = cx * cx + cy * cy;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        std::uint8_t* out = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x) {
            // Integer Rec. 601 luma keeps the result independent of floating-point rounding.
            int level = (299 * qRed(in[x]) + 587 * qGreen(in[x]) + 114 * qBlue(in[x]) + 500) / 1000;
            if (look.vignette > 0.0) {
                const double d2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / maxDistance2;
                level = static_cast<int>(std::lround(level * (1.0 - look.vignette * d2)));
            }
            // Odd rows keep seven eighths of their level: 200 becomes 175.
            if (look.scanlines && (y % 2) == 1) {
                level = level * 7 / 8;
            }
            if (look.noiseAmplitude > 0) {
                // span = 2a + 1 gives offsets from -a to +a. With an amplitude of 3, Next() % 7
                // yields 0 to 6, which becomes -3 to +3. The generator advances only when noise is
                // on.
                const int span = 2 * look.noiseAmplitude + 1;
                level += static_cast<int>(noise.Next() % static_cast<std::uint32_t>(span)) -
                         look.noiseAmplitude;
            }
            // The clamp catches levels pushed out of range by the noise, or by a vignette above 1,
            // before the byte is stored.
            out[x] = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
        }
    }
    return grey;
}

void BurnStamp(QImage& grey, int left, int top, std::string_view text) {
    // First pass: blacks out a 3 x 3 block around every lit pixel. The second pass then paints the
    // lit pixels at level 235, leaving a one-pixel black rim. Swapping the passes would black out
    // the text itself.
    ForEachLitPixel(left, top, text, [&](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                SetIfInside(grey, x + dx, y + dy, 0);
            }
        }
    });
    ForEachLitPixel(left, top, text, [&](int x, int y) { SetIfInside(grey, x, y, 235); });
}

}  // namespace presets
