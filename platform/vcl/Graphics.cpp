/*
 * Implements the bitmap, its canvas and the picture holder on the GDI layer. A TBitmap keeps all
 * its state in one BitmapImage behind image_; most changes build a new image and swap it in
 * through Replace, which releases the canvas's device context and then raises OnChange. The canvas
 * makes its context lazily in Handle, and the bitmap drops that context through ReleaseCanvas
 * before its pixels are read, copied or replaced. Loading from a file, memory or a DIB goes
 * through PixelsFor and Install, which write into the existing pixels when the layout matches and
 * into a new image otherwise. TPicture owns one graphic and forwards that graphic's changes to its
 * own OnChange.
 */
#include "Graphics.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "BitmapImage.h"
#include "BmpFile.h"
#include "Exceptions.h"
#include "ResourceFailure.h"

struct TBitmap::Image {
    BitmapImage current;
};

namespace {

// Callers must pass at least a BITMAPINFOHEADER's worth of bytes; LoadFromDib checks this itself.
// The copy avoids reading a header through a possibly misaligned pointer.
BITMAPINFOHEADER HeaderOfInfo(std::span<const std::uint8_t> info) {
    BITMAPINFOHEADER header{};
    std::memcpy(&header, info.data(), sizeof header);
    return header;
}

// A bitmap takes rows as they are; runs are for a picture reader to decode.
void RequireRows(const BmpLayout& layout) {
    if (layout.RunLength()) {
        throw EInvalidBmp(EInvalidBmp::Reason::Unsupported, "its pixels are run-length encoded");
    }
}

// A file opened for reading, closed when it goes.
class ReadOnlyFile {
  public:
    explicit ReadOnlyFile(const std::string& path)
        : path_(path), descriptor_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        // A failed open leaves no descriptor, so throwing here means the destructor never closes
        // an invalid one.
        if (descriptor_ < 0) {
            throw Exception("Cannot open file \"" + path + "\"");
        }
    }
    ~ReadOnlyFile() { close(descriptor_); }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    std::uint64_t Size() const {
        struct stat status {};
        // Only a regular file has a meaningful size, so pipes, devices and directories are refused
        // here instead of being read.
        if (fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) {
            throw Exception("Cannot read file \"" + path_ + "\"");
        }
        return static_cast<std::uint64_t>(status.st_size);
    }

    // Reads up to size bytes from offset on; fewer only at the end of the file.
    std::size_t ReadAt(void* into, std::size_t size, std::uint64_t offset) const {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = pread(descriptor_, static_cast<std::uint8_t*>(into) + done,
                                      size - done, static_cast<off_t>(offset + done));
            // A read interrupted by a signal is simply retried at the same offset.
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                throw Exception("Cannot read file \"" + path_ + "\"");
            }
            // Zero bytes means end of file; the caller compares the count with what it asked for.
            if (got == 0) {
                break;
            }
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

  private:
    const std::string& path_;
    int descriptor_;
};

}  // namespace

// ---- TCanvas ----

TCanvas::~TCanvas() {
    ReleaseHandle();
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
    graphic.DrawOn(*this, x, y);
    // TCanvas is a friend of TGraphic, which lets it raise the owner's protected Changed after
    // drawing.
    static_cast<TGraphic&>(owner_).Changed();
}

HDC TCanvas::Handle() {
    if (dc_ == nullptr) {
        // A memory context compatible with the screen; if selecting fails, dc still owns it and
        // deletes it while the exception leaves.
        UniqueDeviceContext dc(CreateCompatibleDC(nullptr));
        if (!dc) {
            RaiseOutOfResources();
        }
        // An empty bitmap has no GDI bitmap, so the context is returned with nothing selected.
        const HBITMAP bitmap = owner_.image_->current.handle.get();
        if (bitmap != nullptr && SelectObject(dc.get(), bitmap) == nullptr) {
            RaiseOutOfResources();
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

std::uint8_t* TBitmap::ScanLine(int row) {
    const BitmapImage& current = image_->current;
    // RowAddress yields null for a device-dependent bitmap, so that case and an out-of-range row
    // end in the same exception.
    std::uint8_t* address = row >= 0 && row < current.height ? RowAddress(current, row) : nullptr;
    if (address == nullptr) {
        throw Exception("Scan line index out of range");
    }
    return address;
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
    // The new image keeps the old format and colour information. It is whitened first, then
    // CopyPixels writes over it the pixels that fit both sizes, so only the grown area stays
    // white.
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
    // Unlike SetSize, this builds fresh header information for the target format, because the old
    // colour table or masks may not describe the new layout.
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
    // Released first so the source's pixels are not held in its own canvas's context while they
    // are read.
    bitmap->ReleaseCanvas();
    // A DIB section exposes its bits, so its bytes are copied directly; a device-dependent source
    // has none and is copied through CopyPixels instead.
    if (from.bits != nullptr) {
        TakePixels(from.format, from.info, from.width, from.height, from.bits);
        return;
    }
    BitmapImage copy = MakeImage(from.format, from.info, from.width, from.height);
    ReleaseCanvas();
    CopyPixels(from, copy);
    Replace(std::move(copy));
}

// The headers first, then the pixel rows read straight into the bitmap's
// pixels: no copy of the file in memory.
void TBitmap::LoadFromFile(const std::string& path) {
    const ReadOnlyFile file(path);
    std::array<std::byte, kBmpHeadBytes> head;
    // A file shorter than the head buffer gives fewer bytes; the parser gets exactly those along
    // with the full file size to check the offsets against.
    const std::size_t headBytes = file.ReadAt(head.data(), head.size(), 0);
    const BmpLayout layout = ParseBmpLayout(std::span(head).first(headBytes), file.Size());
    RequireRows(layout);
    const BITMAPINFOHEADER header = HeaderOfInfo(layout.Info());
    BitmapImage next;
    const std::span<std::uint8_t> pixels =
        PixelsFor(FormatOfInfo(layout.Info()), layout.Info(), header.biWidth,
                  std::abs(header.biHeight), next);
    // The rows are read straight into the target pixels; a short read means the file ends before
    // its last row.
    if (file.ReadAt(pixels.data(), pixels.size(), layout.pixelOffset) != pixels.size()) {
        throw Exception("Cannot read file \"" + path + "\"");
    }
    Install(next);
}

void TBitmap::LoadFromMemory(std::span<const std::byte> bmp) {
    const DibImage dib = ParseBmp(bmp);
    RequireRows(dib);
    LoadFromDib(dib.Info(), std::span(reinterpret_cast<const std::uint8_t*>(dib.pixels.data()),
                                      dib.pixels.size()));
}

void TBitmap::LoadFromDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> rows) {
    if (info.size() < sizeof(BITMAPINFOHEADER)) {
        throw Exception("Bitmap image is not valid");
    }
    const BITMAPINFOHEADER header = HeaderOfInfo(info);
    const std::uint64_t rowBytes =
        (static_cast<std::uint64_t>(header.biWidth) * header.biBitCount + 31) / 32 * 4;
    if (header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == std::numeric_limits<std::int32_t>::min() ||
        header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4 ||
        rowBytes * static_cast<std::uint64_t>(std::abs(header.biHeight)) > rows.size()) {
        throw Exception("Bitmap image is not valid");
    }
    TakePixels(FormatOfInfo(info), info, header.biWidth, std::abs(header.biHeight), rows.data());
}

void TBitmap::TakePixels(TPixelFormat format, std::span<const std::uint8_t> info, int width,
                         int height, const std::uint8_t* pixels) {
    BitmapImage next;
    const std::span<std::uint8_t> to = PixelsFor(format, info, width, height, next);
    // Exactly as many bytes as the target image holds are copied; LoadFromDib has already checked
    // that rows is long enough.
    std::copy_n(pixels, to.size(), to.begin());
    Install(next);
}

// Same layout, same row order, same padding: the rows copy as they are. A
// run of pictures of one size and format, as a write takes them, then goes
// through one DIB section instead of a new one each time.
std::span<std::uint8_t> TBitmap::PixelsFor(TPixelFormat format, std::span<const std::uint8_t> info,
                                           int width, int height, BitmapImage& next) {
    ReleaseCanvas();
    const BitmapImage& current = image_->current;
    // When the layout matches, next is left without a handle, and Install then only raises
    // Changed.
    if (HasLayout(current, format, info, width, height)) {
        return {current.bits, PixelBytes(current)};
    }
    next = MakeImage(format, {info.begin(), info.end()}, width, height);
    // An image made without DIB bits, for a device-dependent format, gets an empty span, so
    // nothing is written into it.
    return {next.bits, next.bits != nullptr ? PixelBytes(next) : 0};
}

void TBitmap::Install(BitmapImage& next) {
    // A handle in next means a new image was made and must replace the current one.
    if (next.handle) {
        Replace(std::move(next));
    } else {
        Changed();
    }
}

void TBitmap::DrawOn(TCanvas& canvas, int x, int y) const {
    TBitmap& target = canvas.owner_;
    if (Empty() || target.Empty()) {
        return;
    }
    ReleaseCanvas();
    target.ReleaseCanvas();
    const BitmapImage& from = image_->current;
    // Drawing onto another bitmap copies directly between the two images; both canvases were
    // released just above.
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
    // A negative height asks GetDIBits for top-down rows, matching the order promised to the
    // caller.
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
        // Rebuilding the word from its bytes makes the result independent of host byte order and
        // clears the top byte: bytes 10, 20, 30, FF (hex) become 0x00302010.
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
    // Assign throws for any graphic other than a TBitmap; the throw comes before Install, so the
    // current graphic stays in place.
    copy->Assign(*graphic);
    Install(std::move(copy));
}

TBitmap* TPicture::Bitmap() {
    if (auto* bitmap = dynamic_cast<TBitmap*>(graphic_.get())) {
        return bitmap;
    }
    // Any held graphic that is not a bitmap is dropped and replaced by an empty one.
    Install(std::make_unique<TBitmap>());
    return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::Install(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    if (graphic_) {
        // The hook captures this; TPicture cannot be copied and owns graphic_, so the graphic
        // never outlives the picture it reports to.
        graphic_->OnChange = [this] { Changed(); };
    }
    // Raised on every install, including clearing to null, so watchers redraw either way.
    Changed();
}

void TPicture::Changed() {
    if (OnChange) {
        OnChange();
    }
}
