// The "Information" panel: the custom control area of parameter 1 in the Effect Controls
// window, 385 x 88 pixels. The plug-in paints its banner there with the Help and About buttons;
// a button is lit while the pointer is over it, and a click opens the help file or the About box.
// Everything is driven by PF_Cmd_EVENT:
//
//   PF_Event_DRAW           (effect_win.index 1)  draw: the banner 779 at the update
//                                                 rectangle's top-left, min(width, 360) x 63
//   PF_Event_ADJUST_CURSOR  (effect_win.index 1)  hover: both buttons repainted, lit or plain
//   PF_Event_DO_CLICK                             click: Help or About by the x position alone
//   anything else                                 nothing
//
// Hit areas, bounds inclusive, L = g_panel_left, T = g_panel_top (window coordinates):
//   Help   x L+13 .. L+59,  y T+10 .. T+45 (hover only)  image at (L+13, T+10): lit 782, plain 783
//   About  x L+64 .. L+110, y T+10 .. T+45 (hover only)  image at (L+64, T+10): lit 780, plain 781
// Only the top-left 46 x 45 pixels of a button bitmap are copied.
//
// Only events of the Effect Controls window count; those of the composition and layer windows
// change nothing, their "do not draw" (PF_EI_DONT_DRAW) included. The device context comes from
// the host's drawing-port callback for each draw and hover; it is the host's and is not released.
//
// Errors: the event handler always returns PF_Err_NONE, sets no event out-flags and never
// changes the cursor. Missing records, a drawing port the host cannot turn into a context and
// a bitmap that cannot be loaded paint nothing.
#pragma once

#include <cstdint>

#include "platform/graphics.h"
#include "sdk/pf_effect.h"

// The panel state, process-wide (shared by all instances of one plug-in), zero at load: the
// update rectangle's left and top edge at the last allowed draw, and whether the host last
// asked the panel not to draw.
extern int32_t g_panel_left;
extern int32_t g_panel_top;
extern bool g_panel_draw_suppressed;

constexpr int32_t kBannerBitmapId = 779;
constexpr int32_t kAboutLitBitmapId = 780;
constexpr int32_t kAboutPlainBitmapId = 781;
constexpr int32_t kHelpLitBitmapId = 782;
constexpr int32_t kHelpPlainBitmapId = 783;
constexpr int32_t kBannerWidth = 360;
constexpr int32_t kBannerHeight = 63;
constexpr int32_t kButtonCopyWidth = 46;
constexpr int32_t kButtonCopyHeight = 45;

// One button of the panel, offsets from (L, T), bounds inclusive.
struct PanelButton {
    int32_t x_first, x_last;
    int32_t y_first, y_last;  // tested by hover only
    int32_t lit_bitmap, plain_bitmap;
};
constexpr PanelButton kHelpButton = {13, 59, 10, 45, kHelpLitBitmapId, kHelpPlainBitmapId};
constexpr PanelButton kAboutButton = {64, 110, 10, 45, kAboutLitBitmapId, kAboutPlainBitmapId};

// Copies the top-left width x height pixels of bitmap resource `bitmap_id` of g_module_instance
// to (x, y) of `context` (source copy), through a memory context compatible with it. The bitmap
// is loaded anew on every call and everything obtained is released before it returns.
void draw_bitmap_resource(ContextHandle context, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t bitmap_id) noexcept;

// The handler of PF_Cmd_EVENT.
PF_Err panel_event(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output, PF_EventExtra* extra) noexcept;
