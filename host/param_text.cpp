/*
 * Gives each known parameter type a fixed lowercase word for printing.
 */
#include "host/param_text.h"

#include "params/fixed_point.h"

// The results are string literals, so they stay valid for the whole run and must not be freed.
const char* param_type_name(PF_ParamType type) {
    switch (type) {
        case PF_Param_LAYER:
            return "layer";
        case PF_Param_SLIDER:
            return "slider";
        case PF_Param_FIX_SLIDER:
            return "fixed_slider";
        case PF_Param_ANGLE:
            return "angle";
        case PF_Param_CHECKBOX:
            return "checkbox";
        case PF_Param_COLOR:
            return "color";
        case PF_Param_POINT:
            return "point";
        case PF_Param_POPUP:
            return "popup";
        case PF_Param_NO_DATA:
            return "no_data";
        case PF_Param_GROUP_START:
            return "group_start";
        case PF_Param_GROUP_END:
            return "group_end";
        case PF_Param_PATH:
            return "path";
        // A type without a case of its own still gets a printable word, so callers need no null
        // test.
        default:
            return "unknown";
    }
}
