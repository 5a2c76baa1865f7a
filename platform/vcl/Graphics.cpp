#include "Graphics.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "BitmapImage.h"
#include "BmpFile.h"
#include "Exceptions.h"

struct TBitmap::Image {
    BitmapImage current;
};

// ---- TCanvas ----

TCanvas::~TCanvas() {
    ReleaseHandle();
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    graphic.DrawOn(*this, x, y);
    static_cast<TGraphic&>(owner_).Changed();
}

HDC TCanvas::Handle() {
    if (dc_ == nullptr) {
        UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
        if (!dc) {
            throw Exception("Out of system resources");
        }
        const HBITMAP bitmap = owner_.image_->current.handle.get();
        if (bitmap != nullptr && SelectObject(dc.get(), bitmap) == nullptr) {
            throw Exception("Out of system resources");
        }
        dc_ = dc.release();
    }
    return dc_;
}

void TCanvas::ReleaseHandle() {
    if (dc_ != nullptr) {
        // Deleting the context frees the bitmap selected into it.
        DeleteDC(dc_);
        dc_ = nullptr;
    }
}

// ---- TBitmap ----

TBitmap::TBitmap() : image_(std::make_unique<Image>()) {}

TBitmap::~TBitmap() {
    ReleaseCanvas();
}

int TBitmap::Width() const {
    return image_->current.width;
}
int TBitmap::Height() const {
    return image_->current.height;
}
bool TBitmap::Empty() const {
    return Width() == 0 || Height() == 0;
}
TPixelFormat TBitmap::PixelFormat() const {
    return image_->current.format;
}
std::vector<RGBQUAD> TBitmap::ColorTable() const {
    return ColoursOf(image_->current);
}

void TBitmap::SetWidth(int width) {
    SetSize(width, Height());
}
void TBitmap::SetHeight(int height) {
    SetSize(Width(), height);
}

void TBitmap::SetSize(int width, int height) {
    if (width == Width() && height == Height()) {
        return;
    }
    const BitmapImage& old = image_->current;
    BitmapImage resized = MakeImage(old.format, old.info, width, height);
    FillWhite(resized);
    ReleaseCanvas();
    CopyPixels(old, resized);
    Replace(std::move(resized));
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    if (format == PixelFormat()) {
        return;
    }
    BitmapImage converted = MakeImage(format, InfoForFormat(format), Width(), Height());
    ReleaseCanvas();
    CopyPixels(image_->current, converted);
    Replace(std::move(converted));
}

TCanvas& TBitmap::Canvas() {
    if (!canvas_) {
        // The constructor is private to keep canvases owned by their bitmap.
        canvas_.reset(new TCanvas(*this));
    }
    return *canvas_;
}

HBITMAP TBitmap::Handle() {
    ReleaseCanvas();
    return image_->current.handle.get();
}

void TBitmap::Assign(const TGraphic& source) {
    if (&source == this) {
        return;
    }
    const auto* bitmap = dynamic_cast<const TBitmap*>(&source);
    if (bitmap == nullptr) {
        throw Exception("Cannot assign this kind of graphic to a TBitmap");
    }
    const BitmapImage& from = bitmap->image_->current;
    bitmap->ReleaseCanvas();
    if (from.bits != nullptr) {
        TakePixels(from.format, from.info, from.width, from.height, from.bits);
        return;
    }
    BitmapImage copy = MakeImage(from.format, from.info, from.width, from.height);
    ReleaseCanvas();
    CopyPixels(from, copy);
    Replace(std::move(copy));
}

void TBitmap::LoadFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw Exception("Cannot open file \"" + path + "\"");
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    if (file.bad()) {
        throw Exception("Cannot read file \"" + path + "\"");
    }
    LoadFromMemory(std::as_bytes(std::span(bytes)));
}

void TBitmap::LoadFromMemory(std::span<const std::byte> bmp) {
    const DibImage dib = ParseBmp(bmp);
    BITMAPINFOHEADER header{};
    std::memcpy(&header, dib.infoBytes.data(), sizeof header);
    TakePixels(FormatOfInfo(dib.Info()), dib.Info(), header.biWidth, std::abs(header.biHeight),
               reinterpret_cast<const std::uint8_t*>(dib.pixels.data()));
}

// Same layout, same row order, same padding: the rows copy as they are. A
// run of pictures of one size and format, as a write takes them, then goes
// through one DIB section instead of a new one each time.
void TBitmap::TakePixels(TPixelFormat format, std::span<const std::uint8_t> info, int width,
                         int height, const std::uint8_t* pixels) {
    ReleaseCanvas();
    const BitmapImage& current = image_->current;
    if (HasLayout(current, format, info, width, height)) {
        std::memcpy(current.bits, pixels, PixelBytes(current));
        Changed();
        return;
    }
    BitmapImage next = MakeImage(format, {info.begin(), info.end()}, width, height);
    if (next.bits != nullptr) {
        std::memcpy(next.bits, pixels, PixelBytes(next));
    }
    Replace(std::move(next));
}

void TBitmap::DrawOn(TCanvas& canvas, int x, int y) const {
    TBitmap& target = canvas.owner_;
    if (Empty() || target.Empty()) {
        return;
    }
    ReleaseCanvas();
    target.ReleaseCanvas();
    const BitmapImage& from = image_->current;
    if (&target != this) {
        CopyPixels(from, target.image_->current, x, y);
        return;
    }
    // A bitmap cannot be in two device contexts at once: draw a copy.
    const BitmapImage copy = MakeImage(from.format, from.info, from.width, from.height);
    CopyPixels(from, copy);
    CopyPixels(copy, from, x, y);
}

void TBitmap::ReleaseCanvas() const {
    if (canvas_) {
        canvas_->ReleaseHandle();
    }
}

void TBitmap::Replace(BitmapImage next) {
    ReleaseCanvas();
    image_->current = std::move(next);
    Changed();
}

std::vector<std::uint32_t> ReadTopDownPixels(TBitmap& bitmap) {
    if (bitmap.Empty()) {
        return {};
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = bitmap.Width();
    header.biHeight = -bitmap.Height();
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bitmap.Width()) *
                                      static_cast<std::size_t>(bitmap.Height()));
    const UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
    const int lines =
        GetDIBits(dc.get(), bitmap.Handle(), 0, static_cast<UINT>(bitmap.Height()), pixels.data(),
                  reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    if (lines != bitmap.Height()) {
        throw Exception("Cannot read the bitmap's pixels");
    }
    // Bytes blue, green, red, 0 of each pixel read as one little-endian word.
    for (std::uint32_t& pixel : pixels) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&pixel);
        pixel = (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[0];
    }
    return pixels;
}

// ---- TPicture ----

void TPicture::SetGraphic(const TGraphic* graphic) {
    if (graphic == nullptr) {
        Install(nullptr);
        return;
    }
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(*graphic);
    Install(std::move(copy));
}

TBitmap* TPicture::Bitmap() {
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) {
        return bitmap;
    }
    Install(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::Install(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    if (graphic_) {
        graphic_->OnChange = [this] { Changed(); };
    }
    Changed();
}

void TPicture::Changed() {
    if (OnChange) {
        OnChange();
    }
}
