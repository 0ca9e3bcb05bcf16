// The Effect Controls window around the "Information" control area, as the host shows it to the
// module: a pixel surface with a drawing port, and the panel events the host sends.
//
// Geometry (window coordinates, pixels): the control area is `width` x `height` (385 x 88 as
// the module registers it) with its top-left corner at (left, top); the window surface reaches
// kPanelMargin pixels beyond the control area on every side, so that anything the module
// paints outside the area shows up. The command `tessaline panel` uses the default origin
// (kPanelDefaultLeft, kPanelDefaultTop) = (24, 32). The whole window starts in the host's
// background colour.
//
// The drawing port: every event context the host makes (the Effect Controls window, and for
// tests the composition and layer windows) carries this panel's port as cgrafptr, and the
// drawing-port callback turns it into a surface context (create_surface_context) over the
// window's pixels. So a module that drew for an event of another window would show it here.
//
// Events: a draw's update rectangle and the event's effect_win.area are the control area;
// effect_win.index is 1 ("Information"); positions are window coordinates.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/effect_instance.h"
#include "host/io/image.h"
#include "platform/graphics.h"

constexpr int32_t kPanelDefaultLeft = 24;
constexpr int32_t kPanelDefaultTop = 32;
constexpr int32_t kPanelDefaultWidth = 385;
constexpr int32_t kPanelDefaultHeight = 88;
constexpr int32_t kPanelMargin = 24;
constexpr ColorRef kPanelBackground = make_color(0x33, 0x33, 0x33);

struct HostPanel {
    int32_t left = 0, top = 0, width = 0, height = 0;  // the control area
    int32_t window_width = 0, window_height = 0;
#if defined(_WIN32)
    // Windows: a memory device context with a 24-bit DIB section of the window's size selected
    // (host/win32/panel_surface_win32.cpp); pixels are read back through the context.
    void* bitmap = nullptr;           // HBITMAP of the DIB section
    void* previous_bitmap = nullptr;  // what the context held before
#else
    std::vector<uint8_t> pixels;  // the window, 3 bytes per pixel (R, G, B), rows top first
    PixelSurface surface{};
#endif
    ContextHandle context = nullptr;  // surface context over `pixels` (Windows: the DC)
    PF_Context effect_window{};       // event contexts: Effect Controls,
    PF_Context comp_window{};         // composition,
    PF_Context layer_window{};        // layer
    int64_t context_requests = 0;     // drawing-port callbacks answered

    HostPanel() = default;
    HostPanel(const HostPanel&) = delete;  // the contexts point at this very record
    HostPanel& operator=(const HostPanel&) = delete;
    ~HostPanel();  // destroys the surface context
};

// A panel of that control area; null when the sizes are not positive or the surface context
// cannot be made.
std::unique_ptr<HostPanel> create_host_panel(int32_t left = kPanelDefaultLeft,
                                             int32_t top = kPanelDefaultTop,
                                             int32_t width = kPanelDefaultWidth,
                                             int32_t height = kPanelDefaultHeight);

// The window surface of a panel whose sizes are set: its pixels in kPanelBackground and its
// device context; false when it cannot be made.
bool make_panel_surface(HostPanel& panel);

// The instance's drawing-port callback answers for this panel from now on (the panel must
// outlive the instance's use of it); detach_panel undoes it.
void attach_panel(EffectInstance& effect, HostPanel& panel);
void detach_panel(EffectInstance& effect);

// The event record of one panel event from `window` (PF_Window_EFFECT, _COMP or _LAYER).
PF_EventExtra panel_event_extra(HostPanel& panel, PF_EventType type,
                                PF_WindowType window = PF_Window_EFFECT);

// PF_Cmd_EVENT with a draw of the whole control area; `in_flags` PF_EI_DONT_DRAW asks the
// module not to draw.
PF_Err send_panel_draw(EffectInstance& effect, HostPanel& panel, int32_t in_flags = PF_EI_NONE,
                       PF_WindowType window = PF_Window_EFFECT);
// PF_Cmd_EVENT with the pointer at (x, y) of the window (PF_Event_ADJUST_CURSOR).
PF_Err send_panel_hover(EffectInstance& effect, HostPanel& panel, int32_t x, int32_t y,
                        PF_WindowType window = PF_Window_EFFECT);
// PF_Cmd_EVENT with a click at (x, y) of the window (PF_Event_DO_CLICK).
PF_Err send_panel_click(EffectInstance& effect, HostPanel& panel, int32_t x, int32_t y,
                        PF_WindowType window = PF_Window_EFFECT);

// The colour of window pixel (x, y); COLOR_INVALID outside the window.
ColorRef panel_pixel(const HostPanel& panel, int32_t x, int32_t y);
// The control area (or the whole window) as an opaque 8-bit image.
host_io::Image panel_image(const HostPanel& panel);
host_io::Image panel_window_image(const HostPanel& panel);
