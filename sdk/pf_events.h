// Host effect API: custom UI registration and events of the Effect Controls panel.
#pragma once

#include <cstdint>

#include "pf_types.h"

typedef int32_t PF_WindowType;
enum : PF_WindowType { PF_Window_NONE = -1, PF_Window_COMP = 0, PF_Window_LAYER = 1, PF_Window_EFFECT = 2 };

typedef int32_t PF_EventType;
enum : PF_EventType {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 8,
    PF_Event_KEYDOWN = 9,
    PF_Event_MOUSE_EXITED = 10,
};

// Which windows the custom UI wants events from.
enum : int32_t {
    PF_CustomEFlag_NONE = 0,
    PF_CustomEFlag_COMP = 1 << 0,
    PF_CustomEFlag_LAYER = 1 << 1,
    PF_CustomEFlag_EFFECT = 1 << 2,
};

enum : int32_t { PF_EI_NONE = 0, PF_EI_DONT_DRAW = 1 << 0 };
enum : int32_t { PF_EO_NONE = 0, PF_EO_HANDLED_EVENT = 1 << 0, PF_EO_UPDATE_NOW = 1 << 1 };

// What the module asks of the host at parameter setup.
struct PF_CustomUIInfo {
    int32_t events;  // PF_CustomEFlag_*
    int32_t comp_ui_width, comp_ui_height, comp_ui_alignment;
    int32_t layer_ui_width, layer_ui_height, layer_ui_alignment;
    int32_t preview_ui_width, preview_ui_height, preview_ui_alignment;
};

// The window an event comes from.
struct PF_Context {
    int32_t magic;
    PF_WindowType w_type;
    void* cgrafptr;  // the host's drawing port; turned into a device context by the host
};
typedef PF_Context* PF_ContextH;

struct PF_EffectWindowInfo {
    PF_ParamIndex index;  // the parameter whose control area the event concerns
    PF_Rect area;
    PF_Rect current_frame;
    int32_t horiz_offset;
};

struct PF_DoClickEventInfo {
    uint32_t when;
    int32_t modifiers;
    PF_Point screen_point;  // window coordinates
    int32_t num_clicks;
};

struct PF_DrawEventInfo {
    PF_Rect update_rect;  // window coordinates
    int32_t depth;
};

struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;  // window coordinates
    int32_t modifiers;
    int32_t set_cursor;
};

union PF_EventUnion {
    PF_DoClickEventInfo do_click;
    PF_DrawEventInfo draw;
    PF_AdjustCursorEventInfo adjust_cursor;
};

struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    int32_t evt_in_flags;   // PF_EI_*
    int32_t evt_out_flags;  // PF_EO_*
};

// Extra record of PF_Cmd_USER_CHANGED_PARAM.
struct PF_UserChangedParamExtra {
    PF_ParamIndex param_index;
};
