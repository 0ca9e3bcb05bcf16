// Host effect API: layers (worlds) and parameter definitions.
#pragma once

#include <cstdint>

#include "pf_types.h"

// ---- worlds -------------------------------------------------------------------------------

enum : int32_t {
    PF_WorldFlag_DEEP = 1 << 0,  // 16 bits per channel, values 0..32768
    PF_WorldFlag_WRITEABLE = 1 << 1,
};

// A host layer: rows of `width` pixels, `rowbytes` bytes apart (rows may be padded).
// Pixels are alpha, red, green, blue; PF_Pixel when not deep, PF_Pixel16 when deep.
struct PF_LayerDef {
    int32_t world_flags;
    void* data;  // first pixel of the top row, or null
    int32_t rowbytes;
    int32_t width;
    int32_t height;
    PF_Rect extent_hint;
    int32_t dflt;  // PF_LayerDefault_* for layer parameters
};
typedef PF_LayerDef PF_EffectWorld;

enum : int32_t { PF_LayerDefault_NONE = 0, PF_LayerDefault_MYSELF = -1 };

// ---- parameter definitions ---------------------------------------------------------------

typedef int32_t PF_ParamType;
enum : PF_ParamType {
    PF_Param_RESERVED = -1,
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_NO_DATA = 10,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14,
    PF_Param_PATH = 16,
};

// Parameter flags (none of ours registers any; the host may set COLLAPSE_TWIRLY).
typedef int32_t PF_ParamFlags;
enum : PF_ParamFlags {
    PF_ParamFlag_RESERVED1 = 1 << 0,
    PF_ParamFlag_CANNOT_TIME_VARY = 1 << 1,
    PF_ParamFlag_CANNOT_INTERP = 1 << 2,
    PF_ParamFlag_COLLAPSE_TWIRLY = 1 << 5,
    PF_ParamFlag_SUPERVISE = 1 << 6,
    PF_ParamFlag_START_COLLAPSED = 1 << 7,
};

// Parameter UI flags.
typedef int32_t PF_ParamUIFlags;
enum : PF_ParamUIFlags {
    PF_PUI_NONE = 0,
    PF_PUI_TOPIC = 1 << 0,
    PF_PUI_CONTROL = 1 << 1,  // the parameter has a custom control area in Effect Controls
    PF_PUI_STD_CONTROL_ONLY = 1 << 2,
    PF_PUI_NO_ECW_UI = 1 << 3,
    PF_PUI_ECW_SEPARATOR = 1 << 4,
    PF_PUI_DISABLED = 1 << 5,  // greyed out in Effect Controls
};

constexpr int PF_MAX_EFFECT_PARAM_NAME_LEN = 31;
constexpr int PF_MAX_PARAM_VALUE_LEN = 31;

struct PF_SliderDef {
    int32_t value;
    char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
    char value_desc[PF_MAX_PARAM_VALUE_LEN + 1];
    int32_t valid_min, valid_max;
    int32_t slider_min, slider_max;
    int32_t dflt;
};

struct PF_FixedSliderDef {
    PF_Fixed value;
    char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
    char value_desc[PF_MAX_PARAM_VALUE_LEN + 1];
    PF_Fixed valid_min, valid_max;
    PF_Fixed slider_min, slider_max;
    PF_Fixed dflt;
    int16_t precision;  // decimal places shown
    int16_t display_flags;
};

struct PF_AngleDef {
    PF_Fixed value;  // degrees, 16.16
    PF_Fixed dflt;
    PF_Fixed valid_min, valid_max;
};

struct PF_CheckBoxDef {
    int32_t value;  // 0 or 1
    int32_t dflt;
    const char* nameptr;  // text beside the box
};

struct PF_ColorDef {
    PF_Pixel value;
    PF_Pixel dflt;
};

struct PF_PointDef {
    PF_Fixed x_value, y_value;  // layer pixels, 16.16
    int32_t restrict_bounds;
    PF_Fixed x_dflt, y_dflt;  // percent of the layer's width and height, 16.16
};

struct PF_PopupDef {
    int32_t value;  // choice number, from 1
    int32_t num_choices;
    int32_t dflt;
    const char* namesptr;  // choice names separated by '|'
};

typedef int32_t PF_PathID;  // 0 = no mask chosen
struct PF_PathDef {
    PF_PathID path_id;
    int32_t reserved;
    int32_t dflt;
};

union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_FixedSliderDef fd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_PathDef path_d;
};

struct PF_ParamDef {
    PF_ParamDefUnion u;
    PF_ParamType param_type;
    char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamUIFlags ui_flags;
    int16_t ui_width;
    int16_t ui_height;
    PF_ParamFlags flags;
    int32_t uu_id;
};
typedef PF_ParamDef* PF_ParamDefPtr;
typedef PF_ParamDef** PF_ParamList;  // params[i] is parameter i; params[0] the input layer
