#include "host/param_text.h"

#include <cmath>
#include <cstdio>

#include "shell/fixed_point.h"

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
        default:
            return "unknown";
    }
}

double fixed_decimal(PF_Fixed value) {
    const double exact = value / kFixedOne;
    double scale = 1;
    for (int places = 0; places <= 6; ++places, scale *= 10) {
        const double candidate = std::round(exact * scale) / scale;
        if (to_fixed(candidate) == value) return candidate;
    }
    return exact;
}

std::string fixed_text(PF_Fixed value, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, value / kFixedOne);
    return text;
}
