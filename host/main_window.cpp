#include "host/main_window.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/graphics.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// The colours of a classic 3D dialog.
constexpr Rgb kFace = {0xD4, 0xD0, 0xC8};
constexpr Rgb kHighlight = {0xFF, 0xFF, 0xFF};
constexpr Rgb kShadow = {0x80, 0x80, 0x80};
constexpr Rgb kDarkShadow = {0x40, 0x40, 0x40};
constexpr Rgb kBlack = {0x00, 0x00, 0x00};
constexpr Rgb kCaptionLeft = {0x0A, 0x24, 0x6A};
constexpr Rgb kCaptionRight = {0xA6, 0xCA, 0xF0};

constexpr const char* kFontFace = "DejaVu Sans";
constexpr double kFontPixels = 11.0;  // 8 points at 96 dpi
constexpr double kSmallestFontPixels = 7.0;

bool is_web_address(const std::string& target) {
    return target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0;
}

// ---- the window's callbacks (called from inside the module: nothing may escape) -------------

int open_target(void* context, const char* target, int32_t show_command) {
    try {
        auto* window = static_cast<HostMainWindow*>(context);
        OpenedTarget opened;
        opened.target = target ? target : "";
        opened.show_command = show_command;
        std::error_code error;
        opened.taken =
            !opened.target.empty() && (is_web_address(opened.target) ||
                                       std::filesystem::is_regular_file(opened.target, error));
        window->opened.push_back(opened);
        return opened.taken ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int next_dialog_input(void* context, const DialogView* view, DialogInput* input) {
    try {
        auto* window = static_cast<HostMainWindow*>(context);
        if (!view || !view->dialog || !input) return 0;
        ShownDialog shown;
        shown.dialog_id = view->dialog->id;
        shown.caption = view->dialog->caption;
        shown.inputs_so_far = view->inputs_so_far;
        if (window->draw_dialogs) {
            host_io::Result<host_io::Image> image = render_dialog(*view->dialog, view->module);
            if (image.ok())
                shown.image = std::move(image.value);
            else
                shown.error = image.error;
        }
        window->shown.push_back(std::move(shown));
        if (window->next_input >= window->script.size()) return 0;
        *input = window->script[window->next_input++];
        return 1;
    } catch (...) {
        return 0;
    }
}

// ---- drawing ----------------------------------------------------------------------------------

void set_colour(cairo_t* cr, Rgb c) {
    cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void fill_rect(cairo_t* cr, int32_t x, int32_t y, int32_t w, int32_t h, Rgb c) {
    if (w <= 0 || h <= 0) return;
    set_colour(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// A one-pixel 3D edge: `light` along the top and left, `dark` along the bottom and right.
void edge(cairo_t* cr, const PixelRect& r, Rgb light, Rgb dark) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    fill_rect(cr, r.left, r.top, w, 1, light);
    fill_rect(cr, r.left, r.top, 1, h, light);
    fill_rect(cr, r.left, r.bottom - 1, w, 1, dark);
    fill_rect(cr, r.right - 1, r.top, 1, h, dark);
}

PixelRect inset(const PixelRect& r, int32_t by) {
    return PixelRect{r.left + by, r.top + by, r.right - by, r.bottom - by};
}

// A raised 3D button face.
void raised(cairo_t* cr, const PixelRect& r) {
    fill_rect(cr, r.left, r.top, r.right - r.left, r.bottom - r.top, kFace);
    edge(cr, r, kHighlight, kDarkShadow);
    edge(cr, inset(r, 1), kFace, kShadow);
}

void select_font(cairo_t* cr, bool bold, double pixels) {
    cairo_select_font_face(cr, kFontFace, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, pixels);
}

double text_width(cairo_t* cr, const char* text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    return extents.x_advance;
}

// Text in `box`, vertically centred, left-aligned or centred, cut at the box.
void draw_text(cairo_t* cr, const char* text, const PixelRect& box, bool centred, Rgb colour,
               bool bold, bool shrink_to_fit) {
    if (!text[0]) return;
    double pixels = kFontPixels;
    select_font(cr, bold, pixels);
    const double room = box.right - box.left - 4;
    while (shrink_to_fit && pixels > kSmallestFontPixels && text_width(cr, text) > room) {
        pixels -= 0.5;
        select_font(cr, bold, pixels);
    }
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    const double width = text_width(cr, text);
    const double x = centred ? box.left + (box.right - box.left - width) / 2.0 : box.left;
    const double baseline = box.top + (box.bottom - box.top + font.ascent - font.descent) / 2.0;
    cairo_save(cr);
    cairo_rectangle(cr, box.left, box.top, box.right - box.left, box.bottom - box.top);
    cairo_clip(cr);
    set_colour(cr, colour);
    cairo_move_to(cr, std::max<double>(x, box.left + 1), std::round(baseline));
    cairo_show_text(cr, text);
    cairo_restore(cr);
}

// The module's bitmap at its own size, its top-left at (x, y), cut at `clip`; false when the
// module has no such bitmap.
bool draw_bitmap(cairo_surface_t* surface, ModuleHandle module, int32_t bitmap_id, int32_t x,
                 int32_t y, const PixelRect& clip) {
    BitmapHandle bitmap = load_bitmap_resource(module, bitmap_id);
    if (!bitmap) return false;
    PixelSurface pixels{};
    const bool ok = bitmap_surface(bitmap, &pixels) != 0;
    if (ok) {
        cairo_surface_flush(surface);
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int32_t row = 0; row < pixels.height; ++row) {
            const int32_t ty = y + row;
            if (ty < clip.top || ty >= clip.bottom) continue;
            auto* out = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(ty) * stride);
            const uint8_t* in = pixels.pixels + static_cast<size_t>(row) * pixels.stride;
            for (int32_t col = 0; col < pixels.width; ++col) {
                const int32_t tx = x + col;
                if (tx < clip.left || tx >= clip.right) continue;
                const uint8_t* p = in + 3 * col;
                out[tx] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
            }
        }
        cairo_surface_mark_dirty(surface);
    }
    delete_bitmap(bitmap);
    return ok;
}

void draw_caption_bar(cairo_t* cr, const DialogTemplate& dialog, int32_t width) {
    const PixelRect bar{kDialogFrame, kDialogFrame, width - kDialogFrame,
                        kDialogFrame + kDialogCaption - 1};
    cairo_pattern_t* gradient = cairo_pattern_create_linear(bar.left, 0, bar.right, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 0, kCaptionLeft.r / 255.0, kCaptionLeft.g / 255.0,
                                     kCaptionLeft.b / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, kCaptionRight.r / 255.0, kCaptionRight.g / 255.0,
                                     kCaptionRight.b / 255.0);
    cairo_rectangle(cr, bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);

    int32_t text_right = bar.right - 4;
    if (dialog.style & DIALOG_STYLE_SYSMENU) {  // the close box
        const PixelRect box{bar.right - 2 - 16, bar.top + 2, bar.right - 2, bar.bottom - 2};
        raised(cr, box);
        set_colour(cr, kBlack);
        cairo_set_line_width(cr, 1.5);
        const double cx = (box.left + box.right) / 2.0 - 0.5, cy = (box.top + box.bottom) / 2.0;
        cairo_move_to(cr, cx - 3.5, cy - 3.5);
        cairo_line_to(cr, cx + 3.5, cy + 3.5);
        cairo_move_to(cr, cx + 3.5, cy - 3.5);
        cairo_line_to(cr, cx - 3.5, cy + 3.5);
        cairo_stroke(cr);
        text_right = box.left - 2;
    }
    draw_text(cr, dialog.caption, PixelRect{bar.left + 5, bar.top, text_right, bar.bottom}, false,
              kHighlight, true, false);
}

void draw_button(cairo_t* cr, const DialogItem& item, const PixelRect& r) {
    PixelRect face = r;
    if (item.flags & DIALOG_ITEM_DEFAULT) {
        edge(cr, r, kBlack, kBlack);
        face = inset(r, 1);
    }
    raised(cr, face);
    draw_text(cr, item.text, inset(face, 2), true, kBlack, false, true);
}

// cairo keeps its font faces, and fontconfig its configuration, for the life of the process;
// both are given back at exit so that memory checkers see nothing left over.
void release_cairo_caches_at_exit() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit([] {
            cairo_debug_reset_static_data();
            FcFini();
        });
    });
}

}  // namespace

HostMainWindow::HostMainWindow() {
    window.context = this;
    window.open_target = open_target;
    window.next_dialog_input = next_dialog_input;
}

void attach_main_window(EffectInstance& effect, HostMainWindow& window) {
    effect.main_window = &window.window;
}

PixelRect dialog_item_rect(const DialogTemplate& dialog, int32_t x, int32_t y, int32_t width,
                           int32_t height) {
    PixelRect r{};
    map_dialog_units(&dialog, x, y, &r.left, &r.top);
    map_dialog_units(&dialog, x + width, y + height, &r.right, &r.bottom);
    return r;
}

host_io::Result<host_io::Image> render_dialog(const DialogTemplate& dialog, ModuleHandle module) {
    using Result = host_io::Result<host_io::Image>;
    const PixelRect client_size = dialog_item_rect(dialog, 0, 0, dialog.width, dialog.height);
    const bool caption = (dialog.style & DIALOG_STYLE_CAPTION) != 0;
    const int32_t client_left = kDialogFrame;
    const int32_t client_top = kDialogFrame + (caption ? kDialogCaption : 0);
    const int32_t width = client_size.right + 2 * kDialogFrame;
    const int32_t height = client_top + client_size.bottom + kDialogFrame;
    if (width <= 2 * kDialogFrame || height <= client_top + kDialogFrame ||
        width > host_io::kMaxImageSide || height > host_io::kMaxImageSide)
        return Result::failure("dialog " + std::to_string(dialog.id) + " has no drawable size");

    release_cairo_caches_at_exit();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Result::failure("no memory for the picture of dialog " + std::to_string(dialog.id));
    }
    cairo_t* cr = cairo_create(surface);

    // The window: face, modal frame, caption bar.
    const PixelRect whole{0, 0, width, height};
    fill_rect(cr, 0, 0, width, height, kFace);
    edge(cr, whole, kFace, kDarkShadow);
    edge(cr, inset(whole, 1), kHighlight, kShadow);
    if (caption) draw_caption_bar(cr, dialog, width);

    const PixelRect client{client_left, client_top, client_left + client_size.right,
                           client_top + client_size.bottom};
    cairo_save(cr);
    cairo_rectangle(cr, client.left, client.top, client.right - client.left,
                    client.bottom - client.top);
    cairo_clip(cr);
    for (int32_t i = 0; i < dialog.item_count; ++i) {
        const DialogItem& item = dialog.items[i];
        PixelRect r = dialog_item_rect(dialog, item.x, item.y, item.width, item.height);
        r = PixelRect{r.left + client_left, r.top + client_top, r.right + client_left,
                      r.bottom + client_top};
        switch (item.kind) {
            case DIALOG_ITEM_PICTURE:
                cairo_surface_flush(surface);
                if (!draw_bitmap(surface, module, item.bitmap_id, r.left, r.top, client))
                    edge(cr, r, kShadow, kHighlight);  // an empty, sunken frame
                break;
            case DIALOG_ITEM_TEXT:
                draw_text(cr, item.text, r, false, kBlack, false, false);
                break;
            case DIALOG_ITEM_BUTTON:
                draw_button(cr, item, r);
                break;
            default:
                break;
        }
    }
    cairo_restore(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);

    host_io::Result<host_io::Image> made = host_io::make_image(width, height, false);
    if (!made.ok()) {
        cairo_surface_destroy(surface);
        return made;
    }
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < height; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
        PF_Pixel* out = made.value.row8(y);
        for (int32_t x = 0; x < width; ++x)
            out[x] = PF_Pixel{255, uint8_t(in[x] >> 16), uint8_t(in[x] >> 8), uint8_t(in[x])};
    }
    cairo_surface_destroy(surface);
    return made;
}
