// The panel's window surface on Windows: a memory device context with a 24-bit top-down DIB
// section selected, filled with the host's background colour. The module draws into it with
// GDI; the host reads it back through the same context.
#include <windows.h>

#include "host/effect_controls.h"

bool make_panel_surface(HostPanel& panel) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = panel.window_width;
    info.bmiHeader.biHeight = -panel.window_height;  // rows top first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return false;
    HDC context = CreateCompatibleDC(nullptr);
    if (!context) {
        DeleteObject(bitmap);
        return false;
    }
    panel.previous_bitmap = SelectObject(context, bitmap);
    panel.bitmap = bitmap;
    panel.context = context;
    HBRUSH background = CreateSolidBrush(kPanelBackground);
    RECT all{0, 0, panel.window_width, panel.window_height};
    FillRect(context, &all, background);
    DeleteObject(background);
    return true;
}

HostPanel::~HostPanel() {
    if (context) {
        SelectObject(context, static_cast<HGDIOBJ>(previous_bitmap));
        DeleteDC(context);
    }
    if (bitmap) DeleteObject(static_cast<HGDIOBJ>(bitmap));
}

ColorRef panel_pixel(const HostPanel& panel, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= panel.window_width || y >= panel.window_height) return COLOR_INVALID;
    return GetPixel(panel.context, x, y);
}
