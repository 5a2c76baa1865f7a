// The toolkit's picture objects on top of the GDI layer: graphics, bitmaps
// with a canvas, and the picture holder that image controls show.
// Portable C++; no window system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

// Pixel layouts by the ordinals the toolkit passes around as one byte.
enum class TPixelFormat : std::uint8_t {
    pfDevice = 0,  // device-dependent: the screen's format
    pf1bit = 1,
    pf4bit = 2,
    pf8bit = 3,
    pf15bit = 4,  // 16 bits per pixel, 5-5-5, no masks
    pf16bit = 5,  // 16 bits per pixel, masks 0xF800, 0x07E0, 0x001F
    pf24bit = 6,
    pf32bit = 7,  // no masks
    pfCustom = 8,
};

class TCanvas;

// Any picture object.
class TGraphic {
  public:
    virtual ~TGraphic() = default;
    TGraphic(const TGraphic&) = delete;
    TGraphic& operator=(const TGraphic&) = delete;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual bool Empty() const = 0;

    // Makes this graphic a value copy of source; the object stays the same.
    virtual void Assign(const TGraphic& source) = 0;

    // Runs after every change of size, format or pixels.
    std::function<void()> OnChange;

  protected:
    TGraphic() = default;
    void Changed() {
        if (OnChange) {
            OnChange();
        }
    }

  private:
    friend class TCanvas;
    // Draws the graphic 1:1 with its top-left corner at (x, y) of canvas.
    virtual void DrawOn(TCanvas& canvas, int x, int y) const = 0;
};

// A drawing surface: a memory device context with its bitmap selected. The
// context is made on demand and released when the owner asks for it.
class TCanvas {
  public:
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Copies graphic 1:1 with its top-left corner at (x, y), clipped to this
    // canvas, converted to this canvas's pixel format.
    void Draw(int x, int y, const TGraphic& graphic);

    // The device context with the owner's bitmap selected, made on first use.
    HDC Handle();

  private:
    friend class TBitmap;
    explicit TCanvas(class TBitmap& owner) : owner_(owner) {}
    void ReleaseHandle();  // deselects the bitmap and deletes the context

    class TBitmap& owner_;
    HDC dc_ = nullptr;
};

class TBitmap : public TGraphic {
  public:
    TBitmap();  // empty: 0 x 0, pfDevice
    ~TBitmap() override;

    int Width() const override;
    int Height() const override;
    bool Empty() const override;
    void SetWidth(int width);    // keeps the pixels that still fit
    void SetHeight(int height);  // new pixels of a new bitmap are white
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const;
    void SetPixelFormat(TPixelFormat format);

    // The colour table of a palette bitmap (1, 4 or 8 bits); empty otherwise.
    std::vector<RGBQUAD> ColorTable() const;

    // The pixels of row `row` (0: the top row) in the bitmap's own layout.
    // Rows lie one padded row apart, upwards in memory for the bottom-up
    // bitmaps that SetPixelFormat makes, so ScanLine(Height() - 1) is where
    // their whole DIB starts. The address stays valid while the bitmap keeps
    // its image: until its size or format changes, or a picture of another
    // layout is assigned or loaded. Raises Exception("Scan line index out of
    // range") for a row outside the picture and for a device-dependent
    // bitmap, whose pixels are the device's.
    std::uint8_t* ScanLine(int row);

    TCanvas& Canvas();

    // The GDI bitmap. Reading it releases the canvas's device context, so
    // the bitmap is then selected into no device context.
    HBITMAP Handle();

    void Assign(const TGraphic& source) override;

    // Standard BMP files (BITMAPFILEHEADER and any info header version,
    // BI_RGB or BI_BITFIELDS); depth and colour table are kept.
    void LoadFromFile(const std::string& path);
    void LoadFromMemory(std::span<const std::byte> bmp);
    // A DIB held in memory: a BITMAPINFO (40-byte header, then colours or
    // masks) and its rows, padded to 4 bytes, in the header's row order.
    // The rows are copied once, into the bitmap's own pixels when it already
    // has this layout.
    void LoadFromDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> rows);

  private:
    friend class TCanvas;
    void DrawOn(TCanvas& canvas, int x, int y) const override;
    // Lets the bitmap into other device contexts again.
    void ReleaseCanvas() const;
    void Replace(struct BitmapImage next);
    // Makes the bitmap a copy of the pixels of a DIB in this layout.
    void TakePixels(TPixelFormat format, std::span<const std::uint8_t> info, int width, int height,
                    const std::uint8_t* pixels);
    // Where the pixels of a DIB in this layout are to be written: the
    // bitmap's own when it already has the layout, else those of a new image
    // made into next. Install(next) then shows the new picture.
    std::span<std::uint8_t> PixelsFor(TPixelFormat format, std::span<const std::uint8_t> info,
                                      int width, int height, struct BitmapImage& next);
    void Install(struct BitmapImage& next);

    struct Image;  // the GDI bitmap and what describes it
    std::unique_ptr<Image> image_;
    std::unique_ptr<TCanvas> canvas_;
};

// The bitmap's pixels as 0x00RRGGBB values, top row first, row after row:
// what a window needs to show it (QImage::Format_RGB32 takes them as they
// are). Empty for an empty bitmap. Releases the canvas's device context.
std::vector<std::uint32_t> ReadTopDownPixels(TBitmap& bitmap);

// What an image control shows: one graphic or none.
class TPicture {
  public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;

    // The held graphic, nullptr when there is none.
    TGraphic* Graphic() const { return graphic_.get(); }
    // Installs a value copy of graphic (nullptr clears the picture).
    void SetGraphic(const TGraphic* graphic);

    // The held bitmap. When the picture holds none, an empty bitmap is made
    // and installed first. Never nullptr.
    TBitmap* Bitmap();

    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    // Runs whenever the held graphic is replaced or changes.
    std::function<void()> OnChange;

  private:
    void Install(std::unique_ptr<TGraphic> graphic);
    void Changed();

    std::unique_ptr<TGraphic> graphic_;
};
