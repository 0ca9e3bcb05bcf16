// Parameter definitions as data: one ParamEntry per parameter, lists of them per plug-in, built
// and checked at compile time. shell/params_setup.h turns a list into the host's records.
//
// Numbers are the values the user sees (decimals for fixed sliders, degrees for angles,
// percent of the layer for points); registration converts them (params/fixed_point.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sdk/pf_params.h"

struct ParamEntry {
    PF_ParamType type = PF_Param_RESERVED;
    const char* label = "";  // at most 31 characters; empty for a group end
    // Valid and slider ranges of integer and fixed sliders.
    double valid_min = 0, valid_max = 0, slider_min = 0, slider_max = 0;
    // Default: the integer, the decimal, the choice number (from 1), 0/1 for a checkbox, or
    // degrees for an angle.
    double dflt = 0;
    int16_t precision = 0;                 // decimal places of a fixed slider
    const char* choices = nullptr;         // popup names, separated by '|', choice 1 first
    uint8_t red = 0, green = 0, blue = 0;  // colour default
    double x_percent = 0, y_percent = 0;   // point default, percent of the layer's size
    PF_ParamUIFlags ui_flags = PF_PUI_NONE;
    int16_t ui_width = 0, ui_height = 0;
};

// ---- one constructor per parameter type ----------------------------------------------------

constexpr ParamEntry slider_param(const char* label, int32_t valid_min, int32_t valid_max,
                                 int32_t slider_min, int32_t slider_max, int32_t dflt) {
    ParamEntry p;
    p.type = PF_Param_SLIDER;
    p.label = label;
    p.valid_min = valid_min, p.valid_max = valid_max;
    p.slider_min = slider_min, p.slider_max = slider_max;
    p.dflt = dflt;
    return p;
}

constexpr ParamEntry fixed_param(const char* label, double valid_min, double valid_max,
                                double slider_min, double slider_max, double dflt,
                                int16_t precision) {
    ParamEntry p;
    p.type = PF_Param_FIX_SLIDER;
    p.label = label;
    p.valid_min = valid_min, p.valid_max = valid_max;
    p.slider_min = slider_min, p.slider_max = slider_max;
    p.dflt = dflt;
    p.precision = precision;
    return p;
}

constexpr ParamEntry popup_param(const char* label, const char* choices, int32_t dflt) {
    ParamEntry p;
    p.type = PF_Param_POPUP;
    p.label = label;
    p.choices = choices;
    p.dflt = dflt;
    return p;
}

constexpr ParamEntry checkbox_param(const char* label, bool on) {
    ParamEntry p;
    p.type = PF_Param_CHECKBOX;
    p.label = label;
    p.dflt = on ? 1 : 0;
    return p;
}

constexpr ParamEntry color_param(const char* label, uint8_t red, uint8_t green, uint8_t blue) {
    ParamEntry p;
    p.type = PF_Param_COLOR;
    p.label = label;
    p.red = red, p.green = green, p.blue = blue;
    return p;
}

constexpr ParamEntry angle_param(const char* label, double degrees) {
    ParamEntry p;
    p.type = PF_Param_ANGLE;
    p.label = label;
    p.dflt = degrees;
    return p;
}

constexpr ParamEntry point_param(const char* label, double x_percent, double y_percent) {
    ParamEntry p;
    p.type = PF_Param_POINT;
    p.label = label;
    p.x_percent = x_percent, p.y_percent = y_percent;
    return p;
}

constexpr ParamEntry layer_param(const char* label) {
    ParamEntry p;
    p.type = PF_Param_LAYER;
    p.label = label;
    return p;
}

constexpr ParamEntry path_param(const char* label) {
    ParamEntry p;
    p.type = PF_Param_PATH;
    p.label = label;
    return p;
}

constexpr ParamEntry no_data_param(const char* label, PF_ParamUIFlags ui_flags, int16_t ui_width,
                                  int16_t ui_height) {
    ParamEntry p;
    p.type = PF_Param_NO_DATA;
    p.label = label;
    p.ui_flags = ui_flags;
    p.ui_width = ui_width, p.ui_height = ui_height;
    return p;
}

constexpr ParamEntry group_start(const char* label) {
    ParamEntry p;
    p.type = PF_Param_GROUP_START;
    p.label = label;
    return p;
}

// A group's closing record carries no label.
constexpr ParamEntry group_end() {
    ParamEntry p;
    p.type = PF_Param_GROUP_END;
    return p;
}

// ---- lists ---------------------------------------------------------------------------------

// A plug-in's list: blocks joined in order. Entry k is the parameter of host index k + 1
// (index 0 is the input layer, which the host provides).
template <size_t... N>
constexpr auto join_params(const std::array<ParamEntry, N>&... blocks) {
    std::array<ParamEntry, (N + ...)> list{};
    size_t at = 0;
    auto append = [&](const auto& block) {
        for (const ParamEntry& p : block)
            list[at++] = p;
    };
    (append(blocks), ...);
    return list;
}

template <size_t N>
constexpr const ParamEntry& param_at(const std::array<ParamEntry, N>& list, PF_ParamIndex index) {
    return list[static_cast<size_t>(index - 1)];
}

constexpr bool same_text(const char* a, const char* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

constexpr size_t text_length(const char* s) {
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

// Names in a popup's names string.
constexpr int32_t count_choices(const char* names) {
    int32_t n = 1;
    for (; *names; ++names)
        if (*names == '|') ++n;
    return n;
}

template <size_t N>
constexpr bool label_at(const std::array<ParamEntry, N>& list, PF_ParamIndex index,
                        const char* label) {
    return index >= 1 && static_cast<size_t>(index) <= N &&
           same_text(param_at(list, index).label, label);
}

// One definition that the host would accept and that shows what the user expects: a label
// that fits, a default within the valid range, a slider range within the valid range (a
// slider may end inside it), a popup default among its choices.
constexpr bool param_well_formed(const ParamEntry& p) {
    if (text_length(p.label) > PF_MAX_EFFECT_PARAM_NAME_LEN) return false;
    switch (p.type) {
        case PF_Param_SLIDER:
        case PF_Param_FIX_SLIDER:
            return p.valid_min <= p.slider_min && p.slider_min < p.slider_max &&
                   p.slider_max <= p.valid_max && p.valid_min <= p.dflt && p.dflt <= p.valid_max &&
                   p.valid_min > -32768 && p.valid_max < 32768;
        case PF_Param_POPUP:
            return p.choices && p.dflt >= 1 && p.dflt <= count_choices(p.choices);
        case PF_Param_CHECKBOX:
            return p.dflt == 0 || p.dflt == 1;
        case PF_Param_GROUP_END:
            return p.label[0] == '\0';
        case PF_Param_LAYER:
        case PF_Param_PATH:
        case PF_Param_ANGLE:
        case PF_Param_COLOR:
        case PF_Param_POINT:
        case PF_Param_NO_DATA:
        case PF_Param_GROUP_START:
            return p.label[0] != '\0';
        default:
            return false;
    }
}

// Every definition well formed, and every group closed in the order it was opened.
template <size_t N>
constexpr bool params_well_formed(const std::array<ParamEntry, N>& list) {
    int open_groups = 0;
    for (const ParamEntry& p : list) {
        if (!param_well_formed(p)) return false;
        if (p.type == PF_Param_GROUP_START) ++open_groups;
        if (p.type == PF_Param_GROUP_END && --open_groups < 0) return false;
    }
    return open_groups == 0;
}
