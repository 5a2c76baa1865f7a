#include "PngDecode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <vector>

#include "DibInfo.h"
#include "PictureBytes.h"
#include "PictureCheck.h"
#include "PictureFault.h"

namespace {

// What libpng's callbacks leave behind. They run inside libpng's C code,
// which no exception may cross: a failure is kept here as an exception, and
// libpng jumps back to the step that called it.
struct ReadState {
    const PictureBytes* bytes = nullptr;
    std::uint64_t at = 0;
    std::exception_ptr failure;
};

template <typename Raise>
void Keep(ReadState& state, Raise raise) noexcept {
    try {
        raise();
    } catch (...) {
        if (!state.failure) {
            state.failure = std::current_exception();
        }
    }
}

void ReadBytes(png_structp png, png_bytep data, std::size_t length) {
    auto& state = *static_cast<ReadState*>(png_get_io_ptr(png));
    bool read = false;
    Keep(state, [&] {
        if (state.bytes->ReadAt(state.at, {data, length}) != length) {
            EndsEarly();  // the file shrank since it was checked
        }
        read = true;
    });
    if (!read) {
        png_error(png, "read failed");
    }
    state.at += length;
}

void OnError(png_structp png, png_const_charp message) {
    Keep(*static_cast<ReadState*>(png_get_error_ptr(png)), [&] { Damaged(message); });
    png_longjmp(png, 1);
}

// libpng's warnings name oddities it reads past (an sRGB profile it knows
// to be wrong, an unknown chunk's bad checksum): nothing the frame shows.
void OnWarning(png_structp, png_const_charp) {}

// The header read and libpng told what to make of the rows: 8-bit samples,
// blue first as a DIB holds colours, the passes of an interlaced picture put
// together. A picture with transparency (alpha, or a transparent colour)
// becomes colour composed over background by libpng, on the stored values
// from each pixel's alpha; one without keeps its palette or grey levels.
// depth: the samples' bits as stored.
void ReadHeader(png_structp png, png_infop info, int* depth, QRgb background) {
    png_read_info(png, info);
    *depth = png_get_bit_depth(png, info);
    const int colourType = png_get_color_type(png, info);
    png_set_scale_16(png);
    png_set_packing(png);
    // A palette's transparency is composed into its colours instead (PaletteOf).
    const bool transparent =
        (colourType & PNG_COLOR_MASK_ALPHA) != 0 ||
        (colourType != PNG_COLOR_TYPE_PALETTE && png_get_valid(png, info, PNG_INFO_tRNS) != 0);
    if (transparent) {
        if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
            png_set_gray_to_rgb(png);  // the background may be a colour
        }
        png_set_expand(png);
        png_color_16 colour{};
        colour.red = static_cast<png_uint_16>(qRed(background));
        colour.green = static_cast<png_uint_16>(qGreen(background));
        colour.blue = static_cast<png_uint_16>(qBlue(background));
        png_set_background(png, &colour, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    } else if (colourType == PNG_COLOR_TYPE_GRAY) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

void ReadRows(png_structp png, png_infop info, png_bytepp rows) {
    png_read_image(png, rows);
    png_read_end(png, info);
}

// Runs one step of libpng's; false when libpng jumped back from an error.
// Nothing between the setjmp and its return may need a destructor.
template <typename... Arguments>
bool Step(void (*step)(png_structp, png_infop, Arguments...), png_structp png, png_infop info,
          Arguments... arguments) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    step(png, info, arguments...);
    return true;
}

class PngReader {
  public:
    explicit PngReader(ReadState& state)
        : png_(png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning)),
          info_(png_ != nullptr ? png_create_info_struct(png_) : nullptr) {
        if (info_ == nullptr) {
            png_destroy_read_struct(&png_, nullptr, nullptr);
            throw std::bad_alloc();
        }
        png_set_read_fn(png_, &state, ReadBytes);
        png_set_user_limits(png_, kLargestPictureSide, kLargestPictureSide);
        // Accepts the streams that declare too small a window, as Qt's
        // reader does.
        png_set_option(png_, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
    }
    ~PngReader() { png_destroy_read_struct(&png_, &info_, nullptr); }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;

    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

  private:
    png_structp png_;
    png_infop info_;
};

void RaiseFailure(const ReadState& state) {
    if (state.failure) {
        std::rethrow_exception(state.failure);
    }
    Damaged("libpng stopped without a reason");
}

// c over background's b by alpha a, rounded.
png_byte Over(int c, int b, int a) {
    return static_cast<png_byte>((c * a + b * (255 - a) + 127) / 255);
}

// A palette picture's colours, each composed over background by its alpha
// (tRNS), padded to 256 with the first one: Qt's reader shows an index past
// the palette as index 0.
std::vector<RGBQUAD> PaletteOf(png_structp png, png_infop info, QRgb background) {
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) == 0 || count < 1) {
        Damaged("its palette is missing");
    }
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) == 0) {
        alphaCount = 0;
    }
    std::vector<RGBQUAD> colours(256);
    for (int i = 0; i < 256; ++i) {
        const int entry = i < count ? i : 0;
        const png_color& colour = palette[entry];
        const int alpha = entry < alphaCount ? alphas[entry] : 255;
        colours[i] = RGBQUAD{Over(colour.blue, qBlue(background), alpha),
                             Over(colour.green, qGreen(background), alpha),
                             Over(colour.red, qRed(background), alpha), 0};
    }
    return colours;
}

// Grey levels, blackened where Qt's reader shows a transparent level of 2
// to 8 bits as black.
std::vector<RGBQUAD> GreyOf(png_structp png, png_infop info, int depth) {
    std::vector<RGBQUAD> colours = GreyLevels();
    png_color_16p transparent = nullptr;
    if (depth >= 2 && depth <= 8 && png_get_tRNS(png, info, nullptr, nullptr, &transparent) != 0 &&
        transparent != nullptr && transparent->gray < (1u << depth)) {
        colours[transparent->gray * 255 / ((1u << depth) - 1)] = RGBQUAD{0, 0, 0, 0};
    }
    return colours;
}

}  // namespace

DecodedPicture DecodePng(const PictureBytes& bytes, QRgb background) {
    ReadState state;
    state.bytes = &bytes;
    const PngReader reader(state);
    png_structp png = reader.Png();
    png_infop info = reader.Info();
    int depth = 0;
    if (!Step(ReadHeader, png, info, &depth, background)) {
        RaiseFailure(state);
    }
    const auto width = static_cast<int>(png_get_image_width(png, info));
    const auto height = static_cast<int>(png_get_image_height(png, info));
    CheckSize(width, height);
    const int channels = png_get_channels(png, info);
    if (png_get_bit_depth(png, info) != 8 || (channels != 1 && channels != 3)) {
        NotRead("PNG (its samples do not become 8-bit grey or colour)");
    }
    const std::vector<RGBQUAD> colours = channels == 3 ? std::vector<RGBQUAD>{}
                                         : png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE
                                             ? PaletteOf(png, info, background)
                                             : GreyOf(png, info, depth);

    const std::size_t stride = DibStride(width, channels * 8);
    std::vector<std::uint8_t> pixels(stride * height);
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y) {
        rows[y] = pixels.data() + stride * y;
    }
    if (!Step(ReadRows, png, info, rows.data())) {
        RaiseFailure(state);
    }
    // top row first, as libpng reads them
    return DecodedPicture(DibInfo(width, -height, channels * 8, colours), std::move(pixels));
}
