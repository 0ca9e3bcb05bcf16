// Bitmaps and device contexts on Windows: GDI itself. Bitmap resources are loaded as DIB
// sections, so their pixels are the resource's own 24-bit values whatever the screen's depth
// (the bump texture is computed from them and must match Linux exactly). The counters count
// what was obtained here and not yet released.
#include <windows.h>

#include <atomic>

#include "platform/graphics.h"

namespace {

std::atomic<int64_t> g_live_bitmaps{0};
std::atomic<int64_t> g_live_contexts{0};

}  // namespace

extern "C" {

BitmapHandle load_bitmap_resource(ModuleHandle module, int32_t id) {
    if (!module || id < 0 || id > 0xFFFF) return nullptr;
    HANDLE image =
        LoadImageA(module, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!image) return nullptr;
    g_live_bitmaps += 1;
    return static_cast<HBITMAP>(image);
}

int bitmap_size(BitmapHandle bitmap, int32_t* width, int32_t* height) {
    BITMAP info{};
    if (!bitmap || GetObjectA(bitmap, sizeof info, &info) != sizeof info) return 0;
    if (width) *width = info.bmWidth;
    if (height) *height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return 1;
}

int delete_bitmap(BitmapHandle bitmap) {
    if (!bitmap) return 0;
    if (!DeleteObject(bitmap)) return 0;
    g_live_bitmaps -= 1;
    return 1;
}

ContextHandle get_screen_context() {
    HDC screen = GetDC(nullptr);
    if (screen) g_live_contexts += 1;
    return screen;
}

int release_screen_context(ContextHandle screen) {
    if (!screen || !ReleaseDC(nullptr, screen)) return 0;
    g_live_contexts -= 1;
    return 1;
}

ContextHandle create_compatible_context(ContextHandle reference) {
    HDC context = CreateCompatibleDC(reference);
    if (context) g_live_contexts += 1;
    return context;
}

int delete_context(ContextHandle context) {
    if (!context || !DeleteDC(context)) return 0;
    g_live_contexts -= 1;
    return 1;
}

BitmapHandle select_bitmap(ContextHandle context, BitmapHandle bitmap) {
    if (!context || !bitmap) return nullptr;
    HGDIOBJ previous = SelectObject(context, bitmap);
    if (!previous || previous == HGDI_ERROR) return nullptr;
    return static_cast<HBITMAP>(previous);
}

ColorRef get_pixel(ContextHandle context, int32_t x, int32_t y) {
    if (!context) return COLOR_INVALID;
    return GetPixel(context, x, y);
}

int block_copy(ContextHandle target, int32_t x, int32_t y, int32_t width, int32_t height,
               ContextHandle source, int32_t src_x, int32_t src_y) {
    if (!target || !source || width < 0 || height < 0) return 0;
    if (width == 0 || height == 0) return 1;
    return BitBlt(target, x, y, width, height, source, src_x, src_y, SRCCOPY) ? 1 : 0;
}

int64_t platform_live_bitmaps() {
    return g_live_bitmaps.load();
}
int64_t platform_live_contexts() {
    return g_live_contexts.load();
}
}
