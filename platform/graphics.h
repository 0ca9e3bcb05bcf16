// Bitmaps and device contexts: what the panel and the sequence data need of the system's
// drawing layer.
//
// Linux model. A device context is a pixel surface:
// - the screen context (get_screen_context) has no pixels of its own; it serves as the
//   reference for compatible memory contexts, and reading it gives COLOR_INVALID;
// - a memory context (create_compatible_context) shows the bitmap selected into it; it starts
//   with the stock 1 x 1 black bitmap, as on the real system, which select_bitmap returns the
//   first time;
// - a surface context (create_surface_context, for the host only) draws straight into a pixel
//   buffer the host owns: the panel of the Effect Controls window is one, handed to the module
//   through the drawing-port callback. The host reads its buffer back directly or through
//   context_surface.
// A bitmap is a decoded 24-bit image from a module's resource table ("BITMAP" entries hold BMP
// files: 24 bits per pixel, uncompressed, bottom-up or top-down rows; the 14-byte file header
// may be left out as in real bitmap resources).
//
// Pixels are 3 bytes each, red, green, blue, rows top first, `stride` bytes apart.
// Colours read back are COLORREF-like words 0x00BBGGRR (color_red() etc. take them apart).
//
// Errors: functions that make an object return null on failure; the others return 1 on
// success and 0 on failure (an unknown or already released handle, a wrong kind of context, a
// bitmap still selected somewhere). Nothing throws; nothing is logged. Handles are checked
// against the live objects, so a stale handle is refused rather than followed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/module.h"
#include "platform/platform_api.h"

typedef uint32_t ColorRef;  // 0x00BBGGRR
#define COLOR_INVALID 0xFFFFFFFFu

inline constexpr ColorRef make_color(uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
inline constexpr uint8_t color_red(ColorRef c) {
    return uint8_t(c);
}
inline constexpr uint8_t color_green(ColorRef c) {
    return uint8_t(c >> 8);
}
inline constexpr uint8_t color_blue(ColorRef c) {
    return uint8_t(c >> 16);
}

#if defined(_WIN32)
// Windows: the system's own objects (HBITMAP, HDC); the calls below are thin layers over GDI.
struct HBITMAP__;
struct HDC__;
typedef HBITMAP__* BitmapHandle;
typedef HDC__* ContextHandle;
#else
struct PlatformBitmap;
struct PlatformContext;
typedef PlatformBitmap* BitmapHandle;
typedef PlatformContext* ContextHandle;
#endif

// A view of pixels: 3 bytes per pixel (R, G, B), `stride` bytes from one row to the next.
struct PixelSurface {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t stride;  // bytes, at least 3 * width
};

extern "C" {

// Bitmap resource `id` of the module, decoded; null when it is missing or not a 24-bit BMP.
PLATFORM_API BitmapHandle load_bitmap_resource(ModuleHandle module, int32_t id);
#if !defined(_WIN32)
// A bitmap from BMP bytes (the same reader as load_bitmap_resource).
PLATFORM_API BitmapHandle decode_bitmap(const unsigned char* data, size_t size);
#endif
// Width and height of a bitmap; 0 for an unknown handle.
PLATFORM_API int bitmap_size(BitmapHandle bitmap, int32_t* width, int32_t* height);
// Releases a bitmap. Refused (0) while the bitmap is selected into a context; the stock bitmap
// is never released (1, nothing done).
PLATFORM_API int delete_bitmap(BitmapHandle bitmap);

// The screen's context; give it back with release_screen_context.
PLATFORM_API ContextHandle get_screen_context();
PLATFORM_API int release_screen_context(ContextHandle screen);
// A memory context compatible with `reference` (any live context, or null for the screen).
PLATFORM_API ContextHandle create_compatible_context(ContextHandle reference);
// Releases a memory context; the bitmap selected into it stays alive and becomes free.
// Screen and surface contexts are refused.
PLATFORM_API int delete_context(ContextHandle context);
// Selects `bitmap` into a memory context and returns the bitmap it replaces; null when the
// context is not a memory context, or the bitmap is unknown or selected into another context.
PLATFORM_API BitmapHandle select_bitmap(ContextHandle context, BitmapHandle bitmap);

// The colour of pixel (x, y) of the context, or COLOR_INVALID outside its pixels.
PLATFORM_API ColorRef get_pixel(ContextHandle context, int32_t x, int32_t y);
// Source copy of the width x height rectangle at (src_x, src_y) of `source` to (x, y) of
// `target`. Only pixels that lie inside both contexts are copied; the rest of the target is left
// as it was. A rectangle that is empty or lies outside is no error; a negative size is.
// Overlapping copies within one surface copy as if through a temporary.
PLATFORM_API int block_copy(ContextHandle target, int32_t x, int32_t y, int32_t width,
                            int32_t height, ContextHandle source, int32_t src_x, int32_t src_y);

#if !defined(_WIN32)
// Host side: a context drawing into the host's own pixels (which must outlive it). Null for a
// surface without pixels, with a negative size or a stride under 3 * width.
PLATFORM_API ContextHandle create_surface_context(const PixelSurface* surface);
PLATFORM_API int destroy_surface_context(ContextHandle context);
// The pixels a context shows (a memory context: its selected bitmap; the screen: none, 0 x 0).
// The view stays valid until the context or its bitmap changes.
PLATFORM_API int context_surface(ContextHandle context, PixelSurface* surface);
// The pixels of a bitmap, for the host to draw dialog pictures from.
PLATFORM_API int bitmap_surface(BitmapHandle bitmap, PixelSurface* surface);
#endif

// Live objects obtained and not yet released: bitmaps (not the stock one) and contexts of every
// kind (screen contexts until released). Tests read these to prove nothing leaked.
PLATFORM_API int64_t platform_live_bitmaps();
PLATFORM_API int64_t platform_live_contexts();
}
