/*
 * Paints the Information panel and answers the pointer from the host's events. panel_event sorts
 * them by type; a permitted draw in the effect window stores the panel's origin, and later hovers
 * and clicks are measured from it, so their hit areas are right only after such a draw. The draw
 * path also sets and clears the flag that silences hovers. Both painting paths end in
 * draw_bitmap_resource, using a context asked from the host for that one event.
 */
#include "shell/panel.h"

#include "shell/about_box.h"
#include "shell/help_file.h"
#include "shell/module_instance.h"
#include "params/param_indices.h"

int32_t g_panel_left = 0;
int32_t g_panel_top = 0;
bool g_panel_draw_suppressed = false;

namespace {

// "Information" has the same index in the three plug-ins.
constexpr PF_ParamIndex kInformationIndex = UpParam::kInformation;
// One event handler serves all three plug-ins, so a list that moves this parameter must fail to
// compile.
static_assert(BasementParam::kInformation == kInformationIndex &&
              SingleParam::kInformation == kInformationIndex);

// Both ends count: with origin 100, the Help button's 13 to 59 accepts 113 and 159 but not 160.
bool in_range(int32_t v, int32_t origin, int32_t first, int32_t last) {
    return v >= origin + first && v <= origin + last;
}

bool from_effect_window(const PF_EventExtra& extra) {
    return extra.contextH && extra.contextH->w_type == PF_Window_EFFECT;
}

// The device context of the event's window, from the drawing-port callback; null when the host
// cannot give one.
ContextHandle window_context(const PF_InData* in_data, const PF_EventExtra& extra) {
    if (!in_data->utils || !in_data->utils->get_drawing_context || !extra.contextH) return nullptr;
    void* context = nullptr;
    // A nonzero result is an error, and whatever the callback may have stored in context is then
    // ignored.
    if (in_data->utils->get_drawing_context(in_data->effect_ref, extra.contextH->cgrafptr,
                                            PF_DrawingContext_DEVICE, &context))
        return nullptr;
    return static_cast<ContextHandle>(context);
}

void draw(const PF_InData* in_data, const PF_EventExtra& extra) {
    if (extra.evt_in_flags & PF_EI_DONT_DRAW) {
        // Only the Effect Controls window's "do not draw" concerns the panel: that of the
        // composition or layer window must not silence the panel's hovers.
        if (from_effect_window(extra)) g_panel_draw_suppressed = true;
        return;
    }
    ContextHandle context = window_context(in_data, extra);
    if (!from_effect_window(extra)) return;
    // The flag and origin are updated before the context is tested, so a draw that gets no context
    // still moves the hit areas.
    g_panel_draw_suppressed = false;
    const PF_Rect& update = extra.u.draw.update_rect;
    g_panel_left = update.left;
    g_panel_top = update.top;
    // An update 300 wide copies 300 banner columns, one 500 wide stops at 360.
    const int32_t width = update.right - update.left;
    if (!context) return;
    draw_bitmap_resource(context, update.left, update.top,
                         width < kBannerWidth ? width : kBannerWidth, kBannerHeight,
                         kBannerBitmapId);
}

void paint_button(ContextHandle context, const PanelButton& button, int32_t x, int32_t y) {
    // The hit test and the image position share the same stored origin, so they move together when
    // the panel does.
    const bool lit = in_range(x, g_panel_left, button.x_first, button.x_last) &&
                     in_range(y, g_panel_top, button.y_first, button.y_last);
    draw_bitmap_resource(context, g_panel_left + button.x_first, g_panel_top + button.y_first,
                         kButtonCopyWidth, kButtonCopyHeight,
                         lit ? button.lit_bitmap : button.plain_bitmap);
}

void hover(const PF_InData* in_data, PF_ParamDef* params[], const PF_EventExtra& extra) {
    const PF_ParamDef* information = params ? params[kInformationIndex] : nullptr;
    // A collapsed parameter shows no panel to paint on. When the definition is missing, this test
    // is skipped and painting goes on.
    if (information && (information->flags & PF_ParamFlag_COLLAPSE_TWIRLY)) return;
    if (g_panel_draw_suppressed) return;
    if (!from_effect_window(extra)) return;
    const int32_t x = extra.u.adjust_cursor.screen_point.h;
    const int32_t y = extra.u.adjust_cursor.screen_point.v;
    ContextHandle context = window_context(in_data, extra);
    if (!context) return;
    // Both buttons are repainted on each hover, which also puts the plain image back on a button
    // the pointer has just left.
    paint_button(context, kHelpButton, x, y);
    paint_button(context, kAboutButton, x, y);
}

void click(PF_InData* in_data, const PF_EventExtra& extra) {
    if (!from_effect_window(extra)) return;
    const int32_t x = extra.u.do_click.screen_point.h;  // y is not tested
    // The two x ranges do not overlap, so one click opens at most one thing; offsets 60 to 63 lie
    // between them and do nothing.
    if (in_range(x, g_panel_left, kHelpButton.x_first, kHelpButton.x_last))
        open_help_file(host_main_window(in_data));
    if (in_range(x, g_panel_left, kAboutButton.x_first, kAboutButton.x_last))
        show_about_box(in_data);
}

}  // namespace

void draw_bitmap_resource(ContextHandle context, int32_t x, int32_t y, int32_t width,
                          int32_t height, int32_t bitmap_id) noexcept {
    ContextHandle memory = create_compatible_context(context);
    if (!memory) return;
    BitmapHandle bitmap = load_bitmap_resource(g_module_instance, bitmap_id);
    if (bitmap) {
        // The bitmap that was selected before is kept so it can be put back, leaving ours
        // unselected by the time it is deleted.
        BitmapHandle previous = select_bitmap(memory, bitmap);
        if (previous) {
            block_copy(context, x, y, width, height, memory, 0, 0);
            select_bitmap(memory, previous);
        }
        delete_bitmap(bitmap);
    }
    delete_context(memory);
}

PF_Err panel_event(PF_InData* in_data, PF_OutData*, PF_ParamDef* params[], PF_LayerDef*,
                   PF_EventExtra* extra) noexcept {
    if (!in_data || !extra) return PF_Err_NONE;
    switch (extra->e_type) {
        // A click is passed on whatever its parameter index, unlike draw and hover; click itself
        // checks the window.
        case PF_Event_DO_CLICK:
            click(in_data, *extra);
            break;
        case PF_Event_DRAW:
            if (extra->effect_win.index == kInformationIndex) draw(in_data, *extra);
            break;
        case PF_Event_ADJUST_CURSOR:
            if (extra->effect_win.index == kInformationIndex) hover(in_data, params, *extra);
            break;
        default:
            break;
    }
    return PF_Err_NONE;
}
