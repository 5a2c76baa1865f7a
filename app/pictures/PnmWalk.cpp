#include "ByteCursor.h"
#include "FormatWalks.h"
#include "PictureFault.h"

namespace {

// Headers are a few lines; comments cannot make one run on.
constexpr std::uint64_t kLongestHeader = 64 * 1024;

bool IsSpace(unsigned c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next decimal number of the header, after blanks and comments, with
// the one blank that ends it.
std::uint64_t Number(ByteCursor& in) {
    unsigned c = in.U8();
    while (IsSpace(c) || c == '#') {
        if (c == '#') {
            while (c != '\n' && c != '\r') {
                c = in.U8();
            }
        }
        c = in.U8();
        if (in.Position() > kLongestHeader) {
            Damaged("its header is not valid");
        }
    }
    std::uint64_t value = 0;
    int digits = 0;
    for (; c >= '0' && c <= '9'; c = in.U8()) {
        value = value * 10 + (c - '0');
        if (++digits > 9) {
            Damaged("its header is not valid");
        }
    }
    if (digits == 0 || !IsSpace(c)) {
        Damaged("its header is not valid");
    }
    return value;
}

}  // namespace

PictureHeader WalkPnm(ByteCursor& in) {
    in.Skip(1);                           // 'P'
    const unsigned kind = in.U8() - '0';  // 1 to 6, as the caller matched
    const bool bitmap = kind == 1 || kind == 4;
    const bool colour = kind == 3 || kind == 6;
    const std::uint64_t width = Number(in);
    const std::uint64_t height = Number(in);
    CheckSize(static_cast<std::int64_t>(width), static_cast<std::int64_t>(height));
    const std::uint64_t largest = bitmap ? 1 : Number(in);
    if (largest == 0 || largest > 65535) {
        Damaged("its largest sample value is not valid");
    }
    const std::uint64_t samples = width * height * (colour ? 3 : 1);
    std::uint64_t least = 0;
    if (kind == 4) {
        least = (width + 7) / 8 * height;
    } else if (kind > 4) {
        least = samples * (largest < 256 ? 1 : 2);
    } else {
        // As text: a digit each, and blanks between them (but for PBM's).
        least = kind == 1 ? samples : samples * 2 - 1;
    }
    if (in.Left() < least) {
        EndsEarly();
    }
    const char* const formats[] = {"pbm", "pgm", "ppm"};
    return {formats[(kind - 1) % 3], static_cast<int>(width), static_cast<int>(height)};
}
