// Bitmaps and device contexts on Linux: contexts are pixel surfaces, bitmaps decoded BMP images.
// Every live object is registered, so handles from the caller are checked before use.
#include "platform/graphics.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

// The pixel memory belongs to this object and keeps its size after decoding, so a pointer into it
// stays good until the bitmap is deleted.
struct PlatformBitmap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // top row first, 3 * width bytes per row
    // Back link to the memory context that holds this bitmap, null when none does. It blocks
    // deletion and a second selection; the stock bitmap's link stays null because many contexts
    // share it.
    PlatformContext* selected_in = nullptr;
};

enum class ContextKind { kScreen, kMemory, kSurface };

// The kind decides which of the other two fields counts: surface_of reads bitmap for memory
// contexts, surface for host surfaces and neither for the screen.
struct PlatformContext {
    ContextKind kind;
    PlatformBitmap* bitmap = nullptr;  // memory contexts: the selected bitmap
    PixelSurface surface{};            // surface contexts: the host's pixels
};

namespace {

// Guards both live sets, the selection links and pixel access through handles. It is not
// recursive, so a function that takes it must not be called by one that already holds it.
std::mutex g_objects_mutex;
std::unordered_set<const void*> g_live_bitmaps;
std::unordered_set<const void*> g_live_contexts;
// Atomic so that the two counter queries at the end can read them without the mutex.
std::atomic<int64_t> g_bitmap_count{0};
std::atomic<int64_t> g_context_count{0};

// The stock 1 x 1 black bitmap every memory context starts with. Never registered as a live
// bitmap, never released.
PlatformBitmap* stock_bitmap() {
    // Built once, on the first call; the language makes that initialisation thread-safe. The
    // object stays on the heap, so no static destructor can pull it from under a context.
    static PlatformBitmap* stock = [] {
        auto* b = new PlatformBitmap;
        b->width = 1;
        b->height = 1;
        b->rgb.assign(3, 0);
        return b;
    }();
    return stock;
}

// Looks up the address without dereferencing it, so a handle that was already deleted can be
// tested. The stock bitmap counts as live because select_bitmap hands it out as the previous one.
// Callers hold the mutex.
bool is_live_bitmap(const PlatformBitmap* b) {
    return b && (b == stock_bitmap() || g_live_bitmaps.count(b) != 0);
}
bool is_live_context(const PlatformContext* c) {
    return c && g_live_contexts.count(c) != 0;
}

// The insertion may throw; the count is raised only afterwards, so it still matches the set when
// make_context catches the exception and frees the object.
void register_context(PlatformContext* c) {
    g_live_contexts.insert(c);
    g_context_count += 1;
}
void unregister_context(PlatformContext* c) {
    g_live_contexts.erase(c);
    g_context_count -= 1;
    delete c;
}

// The pixels a context shows; callers hold the mutex.
PixelSurface surface_of(const PlatformContext* c) {
    switch (c->kind) {
        case ContextKind::kSurface:
            return c->surface;
        case ContextKind::kMemory: {
            PlatformBitmap* b = c->bitmap;
            return PixelSurface{b->rgb.data(), b->width, b->height, b->width * 3};
        }
        case ContextKind::kScreen:
            break;
    }
    return PixelSurface{nullptr, 0, 0, 0};
}

// Assembles little-endian values byte by byte, so neither the host's byte order nor the alignment
// of p matters: bytes 01 02 give 0x0201. The result is already 32 bits wide, which lets read_u32
// shift the upper half without reaching a sign bit.
uint32_t read_u16(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8);
}
uint32_t read_u32(const unsigned char* p) {
    return read_u16(p) | (read_u16(p + 2) << 16);
}

// Decodes a 24-bit uncompressed BMP, with or without its 14-byte file header.
PlatformBitmap* decode_bmp(const unsigned char* data, size_t size) {
    if (!data) return nullptr;
    size_t info = 0;       // offset of the info header
    size_t pixels_at = 0;  // offset of the pixel rows, 0 = right after the header
    if (size >= 14 && data[0] == 'B' && data[1] == 'M') {
        // With a file header the pixel offset counts from the start of the data; without one, info
        // stays 0 and the rows follow the info header.
        info = 14;
        pixels_at = read_u32(data + 10);
    }
    if (size < info + 40) return nullptr;
    const uint32_t header_size = read_u32(data + info);
    // Longer headers are accepted, since the first 40 bytes hold the fields read here. Subtracting
    // info from size cannot wrap after the check above.
    if (header_size < 40 || header_size > size - info) return nullptr;
    const int32_t width = static_cast<int32_t>(read_u32(data + info + 4));
    const int32_t raw_height = static_cast<int32_t>(read_u32(data + info + 8));
    const uint32_t planes = read_u16(data + info + 12);
    const uint32_t bits = read_u16(data + info + 14);
    const uint32_t compression = read_u32(data + info + 16);
    if (planes != 1 || bits != 24 || compression != 0) return nullptr;
    // 32767 x 32767 at most: bigger ones are no bitmaps of ours
    if (width <= 0 || width > 32767 || raw_height == 0 || raw_height < -32767 || raw_height > 32767)
        return nullptr;
    // A negative height marks rows stored top first. The range check has already excluded the one
    // value whose negation would overflow.
    const bool top_down = raw_height < 0;
    const int32_t height = top_down ? -raw_height : raw_height;
    if (pixels_at == 0) pixels_at = info + header_size;
    // Rows in the file are padded to a multiple of 4 bytes: a width of 5 has 15 colour bytes and
    // takes (15 + 3) & ~3 = 16.
    const size_t row_bytes = (static_cast<size_t>(width) * 3 + 3) & ~size_t(3);
    // Dividing the bytes left by the row size avoids a product that could overflow. The offset is
    // tested first, or the subtraction would wrap. Even the last row must be present with its
    // padding.
    if (pixels_at > size || (size - pixels_at) / row_bytes < static_cast<size_t>(height))
        return nullptr;

    auto* bitmap = new (std::nothrow) PlatformBitmap;
    if (!bitmap) return nullptr;
    try {
        bitmap->rgb.resize(static_cast<size_t>(width) * height * 3);
    } catch (...) {
        delete bitmap;
        return nullptr;
    }
    bitmap->width = width;
    bitmap->height = height;
    for (int32_t y = 0; y < height; ++y) {
        // In a bottom-up file of height 3, output row 0 comes from file row 2.
        const int32_t file_row = top_down ? y : height - 1 - y;
        const unsigned char* src = data + pixels_at + static_cast<size_t>(file_row) * row_bytes;
        uint8_t* dst = &bitmap->rgb[static_cast<size_t>(y) * width * 3];
        for (int32_t x = 0; x < width; ++x) {
            // The file stores blue, green, red; memory keeps red, green, blue.
            dst[3 * x + 0] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x + 0];
        }
    }
    return bitmap;
}

// Takes ownership: the bitmap is either registered or deleted. It locks the mutex itself, so
// decoding runs outside the lock, and a null from a failed decode passes straight through.
BitmapHandle register_bitmap(PlatformBitmap* bitmap) {
    if (!bitmap) return nullptr;
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    try {
        g_live_bitmaps.insert(bitmap);
    } catch (...) {
        delete bitmap;
        return nullptr;
    }
    g_bitmap_count += 1;
    return bitmap;
}

// Unlike register_bitmap, this expects the mutex to be held already. If registration throws, the
// context is freed and the caller gets null.
ContextHandle make_context(ContextKind kind, PlatformBitmap* bitmap, const PixelSurface& surface) {
    auto* c = new (std::nothrow) PlatformContext;
    if (!c) return nullptr;
    c->kind = kind;
    c->bitmap = bitmap;
    c->surface = surface;
    try {
        register_context(c);
    } catch (...) {
        delete c;
        return nullptr;
    }
    return c;
}

}  // namespace

extern "C" {

BitmapHandle decode_bitmap(const unsigned char* data, size_t size) {
    return register_bitmap(decode_bmp(data, size));
}

BitmapHandle load_bitmap_resource(ModuleHandle module, int32_t id) {
    const ResourceEntry* entry = find_resource(module, "BITMAP", id);
    if (!entry) return nullptr;
    return decode_bitmap(entry->data, entry->size);
}

// Either output pointer may be null; on failure neither is written.
int bitmap_size(BitmapHandle bitmap, int32_t* width, int32_t* height) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (!is_live_bitmap(bitmap)) return 0;
    if (width) *width = bitmap->width;
    if (height) *height = bitmap->height;
    return 1;
}

// Deleting the stock bitmap reports success and does nothing, so a caller may delete whatever
// select_bitmap returned. A bitmap still selected in a context is refused, which keeps that
// context's pointer from dangling.
int delete_bitmap(BitmapHandle bitmap) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (bitmap == stock_bitmap()) return 1;
    if (!is_live_bitmap(bitmap) || bitmap->selected_in) return 0;
    g_live_bitmaps.erase(bitmap);
    g_bitmap_count -= 1;
    delete bitmap;
    return 1;
}

ContextHandle get_screen_context() {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    return make_context(ContextKind::kScreen, nullptr, PixelSurface{});
}

int release_screen_context(ContextHandle screen) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (!is_live_context(screen) || screen->kind != ContextKind::kScreen) return 0;
    unregister_context(screen);
    return 1;
}

// The reference is only checked for being live, and null is accepted; the new context takes
// nothing from it.
ContextHandle create_compatible_context(ContextHandle reference) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (reference && !is_live_context(reference)) return nullptr;
    return make_context(ContextKind::kMemory, stock_bitmap(), PixelSurface{});
}

int delete_context(ContextHandle context) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (!is_live_context(context) || context->kind != ContextKind::kMemory) return 0;
    // Frees the selected bitmap for deletion or for another context; the bitmap itself survives.
    // This must come before the context is destroyed.
    if (context->bitmap) context->bitmap->selected_in = nullptr;
    unregister_context(context);
    return 1;
}

// Returns the bitmap that was selected before, or null on failure with nothing changed. Selecting
// that one again later releases the new bitmap, so that delete_bitmap will accept it.
BitmapHandle select_bitmap(ContextHandle context, BitmapHandle bitmap) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (!is_live_context(context) || context->kind != ContextKind::kMemory) return nullptr;
    if (!is_live_bitmap(bitmap)) return nullptr;
    PlatformBitmap* previous = context->bitmap;
    // Tested before the in-use check, which would otherwise reject a bitmap already selected in
    // this very context.
    if (bitmap == previous) return previous;
    // the stock bitmap may sit in any number of contexts; any other in one at a time
    if (bitmap != stock_bitmap() && bitmap->selected_in) return nullptr;
    if (previous != stock_bitmap()) previous->selected_in = nullptr;
    if (bitmap != stock_bitmap()) bitmap->selected_in = context;
    context->bitmap = bitmap;
    return previous;
}

ColorRef get_pixel(ContextHandle context, int32_t x, int32_t y) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (!is_live_context(context)) return COLOR_INVALID;
    const PixelSurface s = surface_of(context);
    // Screen contexts have no pixels here, so reading one yields COLOR_INVALID, as does any point
    // outside the surface.
    if (!s.pixels || x < 0 || y < 0 || x >= s.width || y >= s.height) return COLOR_INVALID;
    const uint8_t* p = s.pixels + static_cast<size_t>(y) * s.stride + static_cast<size_t>(x) * 3;
    return make_color(p[0], p[1], p[2]);
}

// A return of 1 also covers copies that clipping or missing pixels reduce to nothing. 0 means a
// dead handle, a negative size or no memory for the temporary copy.
int block_copy(ContextHandle target, int32_t x, int32_t y, int32_t width, int32_t height,
               ContextHandle source, int32_t src_x, int32_t src_y) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (!is_live_context(target) || !is_live_context(source)) return 0;
    if (width < 0 || height < 0) return 0;
    const PixelSurface dst = surface_of(target);
    const PixelSurface src = surface_of(source);
    if (!dst.pixels || !src.pixels) return 1;  // nothing to copy to or from
    // the stock bitmap is shared by every fresh memory context: it stays black
    if (target->kind == ContextKind::kMemory && target->bitmap == stock_bitmap()) return 1;

    // Clip the rectangle (in 64 bits, so no sum overflows) to the source, then the target.
    int64_t sx0 = src_x, sy0 = src_y, dx0 = x, dy0 = y;
    int64_t w = width, h = height;
    // Works on one axis: cutting the start on one side moves the other side by the same amount.
    // With a0 = -2, b0 = -3, len = 10, the first step gives 0, -1, 8 and the second 1, 0, 7. The
    // end is then cut to whichever side has less room left; len may drop to zero or below, which
    // the caller tests.
    auto clip = [&](int64_t& a0, int64_t& b0, int64_t& len, int64_t limit_a, int64_t limit_b) {
        // a is one side's coordinate (clipped to [0, limit_a)), b moves along with it
        if (a0 < 0) {
            len += a0;
            b0 -= a0;
            a0 = 0;
        }
        if (b0 < 0) {
            len += b0;
            a0 -= b0;
            b0 = 0;
        }
        len = std::min(len, std::min(limit_a - a0, limit_b - b0));
    };
    clip(sx0, dx0, w, src.width, dst.width);
    clip(sy0, dy0, h, src.height, dst.height);
    if (w <= 0 || h <= 0) return 1;

    const size_t row = static_cast<size_t>(w) * 3;
    std::vector<uint8_t> temp;
    // Within one pixel buffer the rectangles may overlap, so all rows are gathered in temp before
    // any is written. The allocation comes before the first write, so a failure leaves the target
    // untouched.
    const bool same = src.pixels == dst.pixels;
    try {
        if (same) temp.resize(row * static_cast<size_t>(h));
    } catch (...) {
        return 0;
    }
    for (int64_t r = 0; r < h; ++r) {
        // Clipping has made every offset non-negative and in range, so the casts lose nothing.
        // Rows are addressed by stride, as a host surface may have padding.
        const uint8_t* from = src.pixels + static_cast<size_t>(sy0 + r) * src.stride + sx0 * 3;
        if (same)
            std::memcpy(&temp[static_cast<size_t>(r) * row], from, row);
        else
            std::memcpy(dst.pixels + static_cast<size_t>(dy0 + r) * dst.stride + dx0 * 3, from,
                        row);
    }
    if (same) {
        for (int64_t r = 0; r < h; ++r)
            std::memcpy(dst.pixels + static_cast<size_t>(dy0 + r) * dst.stride + dx0 * 3,
                        &temp[static_cast<size_t>(r) * row], row);
    }
    return 1;
}

// Copies the description, not the pixels: the host's memory must outlast the context. The stride
// must cover a full row, at least 15 bytes for a width of 5, and is compared in 64 bits so that
// width * 3 cannot overflow.
ContextHandle create_surface_context(const PixelSurface* surface) {
    if (!surface || !surface->pixels || surface->width < 0 || surface->height < 0 ||
        static_cast<int64_t>(surface->stride) < static_cast<int64_t>(surface->width) * 3)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    return make_context(ContextKind::kSurface, nullptr, *surface);
}

int destroy_surface_context(ContextHandle context) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (!is_live_context(context) || context->kind != ContextKind::kSurface) return 0;
    unregister_context(context);
    return 1;
}

// The pointer handed out is used after the mutex is released, so the caller must keep the
// context's bitmap or host pixels alive meanwhile. A screen context succeeds with a null pointer
// and zero sizes.
int context_surface(ContextHandle context, PixelSurface* surface) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (!is_live_context(context) || !surface) return 0;
    *surface = surface_of(context);
    return 1;
}

// Gives direct access to the bitmap's own rows, which are packed without padding; the pointer is
// good until the bitmap is deleted.
int bitmap_surface(BitmapHandle bitmap, PixelSurface* surface) {
    std::lock_guard<std::mutex> lock(g_objects_mutex);
    if (!is_live_bitmap(bitmap) || !surface) return 0;
    *surface = PixelSurface{bitmap->rgb.data(), bitmap->width, bitmap->height, bitmap->width * 3};
    return 1;
}

// Leaves out the stock bitmap, which is never registered, so the count returns to zero once every
// decoded bitmap is deleted.
int64_t platform_live_bitmaps() {
    return g_bitmap_count.load();
}
int64_t platform_live_contexts() {
    return g_context_count.load();
}
}
