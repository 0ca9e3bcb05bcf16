/*
 * Gives a module a window to draw on, sends it panel events and reads back what it painted.
 * create_host_panel sizes the record, makes its surface and puts the record's own address into the
 * three event contexts. attach_panel must run before an event whose handler asks for a drawing
 * context, since the callback answers only a request carrying that address. The send functions
 * fill a record from panel_event_extra and pass it to run_command; the image functions read the
 * pixels afterwards.
 */
#include "host/effect_controls.h"

namespace {

constexpr int32_t kContextMagic = 0x50434E4C;  // 'PCNL'

// Reads through panel_pixel, so it does not depend on how the platform stores the window. If
// make_image fails, the image held by the failed result is returned unfilled.
host_io::Image crop(const HostPanel& panel, int32_t x0, int32_t y0, int32_t w, int32_t h) {
    host_io::Result<host_io::Image> made = host_io::make_image(w, h, false);
    host_io::Image image = std::move(made.value);
    if (!made.ok()) return image;
    for (int32_t y = 0; y < h; ++y) {
        PF_Pixel* out = image.row8(y);
        for (int32_t x = 0; x < w; ++x) {
            const ColorRef c = panel_pixel(panel, x0 + x, y0 + y);
            out[x] = PF_Pixel{255, color_red(c), color_green(c), color_blue(c)};
        }
    }
    return image;
}

}  // namespace

#if !defined(_WIN32)
// The window's pixels in the host's background colour, and a surface context over them.
bool make_panel_surface(HostPanel& panel) {
    // The cast comes first so that the whole product is computed in size_t. The default window of
    // 433 x 144 takes 187056 bytes.
    panel.pixels.resize(static_cast<size_t>(panel.window_width) * panel.window_height * 3);
    for (size_t i = 0; i < panel.pixels.size(); i += 3) {
        panel.pixels[i] = color_red(kPanelBackground);
        panel.pixels[i + 1] = color_green(kPanelBackground);
        panel.pixels[i + 2] = color_blue(kPanelBackground);
    }
    // The surface holds a raw pointer into pixels, so the vector must not be resized from here on.
    // Rows are packed without padding, which panel_pixel relies on.
    panel.surface = PixelSurface{panel.pixels.data(), panel.window_width, panel.window_height,
                                 panel.window_width * 3};
    panel.context = create_surface_context(&panel.surface);
    return panel.context != nullptr;
}
#endif

#if !defined(_WIN32)
HostPanel::~HostPanel() {
    // Runs before the members are destroyed, so surface and pixels still exist while the context
    // goes.
    if (context) destroy_surface_context(context);
}
#endif

std::unique_ptr<HostPanel> create_host_panel(int32_t left, int32_t top, int32_t width,
                                             int32_t height) {
    if (width <= 0 || height <= 0 || left < 0 || top < 0) return nullptr;
    // Summed in 64 bits so that large arguments cannot overflow before the size check. The
    // defaults give 24 + 385 + 24 = 433 and 32 + 88 + 24 = 144.
    const int64_t window_width = int64_t{left} + width + kPanelMargin;
    const int64_t window_height = int64_t{top} + height + kPanelMargin;
    if (window_width > host_io::kMaxImageSide || window_height > host_io::kMaxImageSide)
        return nullptr;
    auto panel = std::make_unique<HostPanel>();
    panel->left = left;
    panel->top = top;
    panel->width = width;
    panel->height = height;
    panel->window_width = static_cast<int32_t>(window_width);
    panel->window_height = static_cast<int32_t>(window_height);
    if (!make_panel_surface(*panel)) return nullptr;
    // Moving the unique_ptr leaves the record in place, so this address stays valid as the port.
    void* port = panel.get();
    panel->effect_window = PF_Context{kContextMagic, PF_Window_EFFECT, port};
    panel->comp_window = PF_Context{kContextMagic, PF_Window_COMP, port};
    panel->layer_window = PF_Context{kContextMagic, PF_Window_LAYER, port};
    return panel;
}

void attach_panel(EffectInstance& effect, HostPanel& panel) {
    HostPanel* target = &panel;
    // A request for another port or another kind is refused and leaves both *context and the
    // request count as they were.
    effect.drawing_context = [target](void* cgrafptr, int32_t kind, void** context) -> PF_Err {
        if (cgrafptr != target || kind != PF_DrawingContext_DEVICE)
            return PF_Err_BAD_CALLBACK_PARAM;
        *context = target->context;
        ++target->context_requests;
        return PF_Err_NONE;
    };
}

void detach_panel(EffectInstance& effect) {
    effect.drawing_context = nullptr;
}

// contextH points into the panel, so the returned record must not be used after the panel is gone.
// An unlisted window kind gets the Effect Controls context.
PF_EventExtra panel_event_extra(HostPanel& panel, PF_EventType type, PF_WindowType window) {
    PF_EventExtra extra{};
    switch (window) {
        case PF_Window_COMP:
            extra.contextH = &panel.comp_window;
            break;
        case PF_Window_LAYER:
            extra.contextH = &panel.layer_window;
            break;
        default:
            extra.contextH = &panel.effect_window;
            break;
    }
    extra.e_type = type;
    // The default panel gives 24, 32, 409, 120.
    const PF_Rect area{panel.left, panel.top, panel.left + panel.width, panel.top + panel.height};
    extra.effect_win.index = 1;  // "Information"
    extra.effect_win.area = area;
    extra.effect_win.current_frame = area;
    return extra;
}

PF_Err send_panel_draw(EffectInstance& effect, HostPanel& panel, int32_t in_flags,
                       PF_WindowType window) {
    PF_EventExtra extra = panel_event_extra(panel, PF_Event_DRAW, window);
    extra.u.draw.update_rect = extra.effect_win.area;
    extra.u.draw.depth = 24;
    extra.evt_in_flags = in_flags;
    return run_command(effect, PF_Cmd_EVENT, nullptr, &extra);
}

PF_Err send_panel_hover(EffectInstance& effect, HostPanel& panel, int32_t x, int32_t y,
                        PF_WindowType window) {
    PF_EventExtra extra = panel_event_extra(panel, PF_Event_ADJUST_CURSOR, window);
    extra.u.adjust_cursor.screen_point = PF_Point{x, y};
    return run_command(effect, PF_Cmd_EVENT, nullptr, &extra);
}

// The position is passed on unchecked, so a click outside the control area can be sent too.
PF_Err send_panel_click(EffectInstance& effect, HostPanel& panel, int32_t x, int32_t y,
                        PF_WindowType window) {
    PF_EventExtra extra = panel_event_extra(panel, PF_Event_DO_CLICK, window);
    extra.u.do_click.screen_point = PF_Point{x, y};
    extra.u.do_click.num_clicks = 1;
    return run_command(effect, PF_Cmd_EVENT, nullptr, &extra);
}

#if !defined(_WIN32)
ColorRef panel_pixel(const HostPanel& panel, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= panel.window_width || y >= panel.window_height) return COLOR_INVALID;
    // The bounds test above must come first, as a negative y would become a huge size_t. In the
    // default window (24, 32) starts at byte (32 * 433 + 24) * 3 = 41640.
    const uint8_t* p = &panel.pixels[(static_cast<size_t>(y) * panel.window_width + x) * 3];
    return make_color(p[0], p[1], p[2]);
}
#endif

host_io::Image panel_image(const HostPanel& panel) {
    return crop(panel, panel.left, panel.top, panel.width, panel.height);
}

host_io::Image panel_window_image(const HostPanel& panel) {
    return crop(panel, 0, 0, panel.window_width, panel.window_height);
}
