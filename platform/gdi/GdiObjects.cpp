/*
 * Keeps one process-wide table of the bitmaps, palettes and memory device contexts behind the
 * layer's handles, and hands out the handles from one counter. Bitmaps and palettes share a map
 * keyed by handle value. Device contexts sit in a second map whose nodes are recycled through a
 * short spare list. The stock bitmap and palette are built on first use and flagged stock, so live
 * counts and RemoveObject pass them by. The same table holds the last error text, the test trace
 * and the number of transfers to refuse, which the entry points reach through RecordFailure, Trace
 * and RefuseIfAsked.
 */
#include "GdiObjects.h"

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <variant>

#include "DefaultPalettes.h"
#include "GdiError.h"
#include "platform/win/NeverDestroyed.h"

namespace gdi {
namespace {

using Object = std::variant<BitmapObject, PaletteObject>;

// Device contexts come and go at every draw and every DIB read, so the
// nodes of deleted ones are kept for the next ones: a steady stream of
// create/delete pairs allocates nothing.
constexpr std::size_t kSpareDeviceContexts = 8;

struct Table {
    using DeviceContexts = std::map<std::uintptr_t, DeviceContextObject>;

    Table() { spareContexts.reserve(kSpareDeviceContexts); }

    // Device contexts draw from the same counter as objects, so no handle names both kinds.
    // Starting at 0x1000 keeps every handle non-null, leaving nullptr free to mean none.
    std::uintptr_t nextHandle = 0x1000;
    std::map<std::uintptr_t, Object> objects;
    DeviceContexts deviceContexts;
    // Nodes extracted from deviceContexts keep their allocation here, so AddDeviceContext can
    // reinsert one under a new key. At most kSpareDeviceContexts are held.
    std::vector<DeviceContexts::node_type> spareContexts;
    HBITMAP stockBitmap = nullptr;
    HPALETTE stockPalette = nullptr;
    // Disengaged means no recording; engaged but empty means recording with nothing caught yet.
    std::optional<std::vector<diagnostics::TracedCall>> trace;
    std::string lastError;
    // RefuseIfAsked counts this down, and zero or below lets transfers through.
    int refusedTransfers = 0;
    std::string refusal;

    // Handles step by 4 so that they look like the addresses callers are
    // used to; they are never dereferenced.
    std::uintptr_t NewHandle() {
        const std::uintptr_t handle = nextHandle;
        nextHandle += 4;
        return handle;
    }
};

// Bitmaps are owned by objects of every lifetime, module-level ones among
// them, which may let go of them while the process is ending.
Table& TheTable() {
    static NeverDestroyed<Table> table;
    return table.Get();
}

std::uintptr_t Key(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}

template <typename T>
T* FindObject(HGDIOBJ handle) {
    Table& table = TheTable();
    const auto found = table.objects.find(Key(handle));
    // get_if gives nullptr when the handle names the other kind, so a palette handle asked for as
    // a bitmap reads as none.
    return found == table.objects.end() ? nullptr : std::get_if<T>(&found->second);
}

template <typename T>
std::size_t CountLive() {
    std::size_t count = 0;
    for (const auto& [key, object] : TheTable().objects) {
        const T* item = std::get_if<T>(&object);
        if (item != nullptr && !item->stock) {
            ++count;
        }
    }
    return count;
}

}  // namespace

BitmapObject MakeBitmapStorage(BitmapKind kind, int width, int height, PixelLayout layout) {
    if (width <= 0 || height <= 0) {
        throw GdiError("bitmap size out of range");
    }
    const std::size_t stride = PaddedRowBytes(static_cast<std::size_t>(width), layout.bitCount);
    const auto maximum = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
    // Dividing instead of multiplying keeps the check from overflowing itself. With height 2000, a
    // stride up to 1073741 passes, since 2147483647 / 2000 = 1073741, so stride times height stays
    // within a signed 32-bit size.
    if (stride > maximum / static_cast<std::size_t>(height)) {
        throw GdiError("bitmap too large");
    }
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    PixelMemory pixels(static_cast<std::uint8_t*>(std::calloc(bytes, 1)));
    // calloc reports failure by returning null rather than throwing.
    if (!pixels) {
        throw GdiError("out of memory for pixels");
    }
    BitmapObject bitmap;
    bitmap.kind = kind;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.layout = layout;
    bitmap.stride = stride;
    bitmap.pixels = std::move(pixels);
    return bitmap;
}

HGDIOBJ AddBitmap(BitmapObject bitmap) {
    Table& table = TheTable();
    const std::uintptr_t handle = table.NewHandle();
    // The counter only grows, so emplace never meets a key already used.
    table.objects.emplace(handle, std::move(bitmap));
    return reinterpret_cast<HGDIOBJ>(handle);
}

HPALETTE AddPalette(PaletteObject palette) {
    Table& table = TheTable();
    const std::uintptr_t handle = table.NewHandle();
    table.objects.emplace(handle, std::move(palette));
    return reinterpret_cast<HPALETTE>(handle);
}

HDC AddDeviceContext() {
    // On the first call the stock objects are built here, before this context's handle is taken,
    // so they take handles ahead of it.
    DeviceContextObject context{StockBitmap(), StockPalette()};
    Table& table = TheTable();
    const std::uintptr_t handle = table.NewHandle();
    if (table.spareContexts.empty()) {
        table.deviceContexts.emplace(handle, context);
    } else {
        Table::DeviceContexts::node_type node = std::move(table.spareContexts.back());
        table.spareContexts.pop_back();
        // Overwriting the kept node's key and value lets insert link it in without allocating, and
        // the fresh key cannot collide.
        node.key() = handle;
        node.mapped() = context;
        table.deviceContexts.insert(std::move(node));
    }
    return reinterpret_cast<HDC>(handle);
}

BitmapObject* FindBitmap(HGDIOBJ handle) {
    return FindObject<BitmapObject>(handle);
}

PaletteObject* FindPalette(HGDIOBJ handle) {
    return FindObject<PaletteObject>(handle);
}

DeviceContextObject* FindDeviceContext(HDC handle) {
    Table& table = TheTable();
    const auto found = table.deviceContexts.find(Key(handle));
    return found == table.deviceContexts.end() ? nullptr : &found->second;
}

BitmapObject& BitmapOf(HGDIOBJ handle) {
    BitmapObject* bitmap = FindBitmap(handle);
    if (bitmap == nullptr) {
        throw GdiError("not a bitmap");
    }
    return *bitmap;
}

DeviceContextObject& DeviceContextOf(HDC handle) {
    DeviceContextObject* context = FindDeviceContext(handle);
    if (context == nullptr) {
        throw GdiError("not a device context");
    }
    return *context;
}

bool RemoveObject(HGDIOBJ handle) {
    Table& table = TheTable();
    const auto found = table.objects.find(Key(handle));
    if (found == table.objects.end()) {
        return false;
    }
    // Both alternatives carry a stock flag, so one generic lambda reads it, and stock objects stay
    // in the table.
    const bool stock = std::visit([](const auto& object) { return object.stock; }, found->second);
    if (stock) {
        return false;
    }
    table.objects.erase(found);
    return true;
}

bool RemoveDeviceContext(HDC handle) {
    Table& table = TheTable();
    Table::DeviceContexts::node_type node = table.deviceContexts.extract(Key(handle));
    if (node.empty()) {
        return false;
    }
    // Once the cap is reached, the node is dropped instead, and its memory is freed when it goes
    // out of scope.
    if (table.spareContexts.size() < kSpareDeviceContexts) {
        table.spareContexts.push_back(std::move(node));
    }
    return true;
}

HBITMAP StockBitmap() {
    Table& table = TheTable();
    if (table.stockBitmap == nullptr) {
        BitmapObject bitmap = MakeBitmapStorage(BitmapKind::DeviceDependent, 1, 1, PlainLayout(1));
        const auto colours = DefaultColourTable(1);
        // MakeBitmapStorage leaves the colour table empty, so the stock bitmap gets its colours
        // here. Otherwise ReadColour would read every index past the table as black.
        bitmap.colours.assign(colours.begin(), colours.end());
        bitmap.stock = true;
        table.stockBitmap = AddBitmap(std::move(bitmap));
    }
    return table.stockBitmap;
}

HPALETTE StockPalette() {
    Table& table = TheTable();
    if (table.stockPalette == nullptr) {
        PaletteObject palette;
        const auto colours = DefaultColourTable(4);
        palette.colours.assign(colours.begin(), colours.end());
        palette.stock = true;
        table.stockPalette = AddPalette(std::move(palette));
    }
    return table.stockPalette;
}

void RecordFailure(std::string reason) {
    TheTable().lastError = std::move(reason);
}

std::string LastErrorText() {
    return TheTable().lastError;
}

void Trace(diagnostics::GdiCall call, HDC dc, HGDIOBJ object) {
    Table& table = TheTable();
    if (table.trace) {
        table.trace->push_back(diagnostics::TracedCall{call, dc, object});
    }
}

void RefuseIfAsked() {
    Table& table = TheTable();
    // A count of 2 makes the next two BitBlt or PatBlt calls throw and lets the third proceed. A
    // negative count acts as zero.
    if (table.refusedTransfers > 0) {
        --table.refusedTransfers;
        throw GdiError(table.refusal);
    }
}

namespace diagnostics {

std::size_t LiveBitmapCount() {
    return CountLive<BitmapObject>();
}
std::size_t LivePaletteCount() {
    return CountLive<PaletteObject>();
}
std::size_t LiveDeviceContextCount() {
    return TheTable().deviceContexts.size();
}

HBITMAP SelectedBitmap(HDC dc) {
    const DeviceContextObject* context = FindDeviceContext(dc);
    return context == nullptr ? nullptr : context->bitmap;
}

HPALETTE SelectedPalette(HDC dc) {
    const DeviceContextObject* context = FindDeviceContext(dc);
    return context == nullptr ? nullptr : context->palette;
}

HPALETTE DefaultPalette() {
    return StockPalette();
}

void StartTrace() {
    // Any earlier recording is replaced with an empty one.
    TheTable().trace.emplace();
}

void RefuseNextTransfers(int count, std::string reason) {
    Table& table = TheTable();
    table.refusedTransfers = count;
    table.refusal = std::move(reason);
}

std::vector<TracedCall> StopTrace() {
    Table& table = TheTable();
    // Without a StartTrace the result is empty. The reset below stops Trace from recording until
    // the next StartTrace.
    std::vector<TracedCall> calls =
        table.trace ? std::move(*table.trace) : std::vector<TracedCall>{};
    table.trace.reset();
    return calls;
}

}  // namespace diagnostics
}  // namespace gdi
