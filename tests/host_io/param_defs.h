// Parameter definitions as the plug-ins register them (cleared record, then the type's
// fields), for the host_io tests. Fixed values are given already in 16.16.
#pragma once

#include <cstring>

#include "sdk/pf_params.h"

namespace host_io_test {

// Clearing the whole record gives the fields no builder sets, including the rest of the union, a
// known zero value. Tests that compare records byte by byte depend on that.
inline PF_ParamDef blank(PF_ParamType type, const char* label) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.param_type = type;
    std::strncpy(def.name, label, PF_MAX_EFFECT_PARAM_NAME_LEN);
    return def;
}

inline PF_ParamDef slider(const char* label, int32_t low, int32_t high, int32_t dflt) {
    PF_ParamDef def = blank(PF_Param_SLIDER, label);
    def.u.sd.valid_min = low;
    def.u.sd.valid_max = high;
    def.u.sd.dflt = def.u.sd.value = dflt;
    return def;
}

// low, high and dflt are already in 16.16, so 0.3 is passed as 19661; precision is the number of
// decimals to show.
inline PF_ParamDef fixed(const char* label, PF_Fixed low, PF_Fixed high, PF_Fixed dflt,
                         int16_t precision) {
    PF_ParamDef def = blank(PF_Param_FIX_SLIDER, label);
    def.u.fd.valid_min = low;
    def.u.fd.valid_max = high;
    def.u.fd.dflt = def.u.fd.value = dflt;
    def.u.fd.precision = precision;
    return def;
}

// Only the pointer to the '|' separated names is stored, so the string must outlive the record.
// count must match the names, and dflt counts from 1.
inline PF_ParamDef popup(const char* label, const char* names, int32_t count, int32_t dflt) {
    PF_ParamDef def = blank(PF_Param_POPUP, label);
    def.u.pd.namesptr = names;
    def.u.pd.num_choices = count;
    def.u.pd.dflt = def.u.pd.value = dflt;
    return def;
}

inline PF_ParamDef checkbox(const char* label, int32_t dflt) {
    PF_ParamDef def = blank(PF_Param_CHECKBOX, label);
    def.u.bd.dflt = def.u.bd.value = dflt;
    def.u.bd.nameptr = "";
    return def;
}

// PF_Pixel starts with alpha, which is left at 0 here.
inline PF_ParamDef color(const char* label, uint8_t r, uint8_t g, uint8_t b) {
    PF_ParamDef def = blank(PF_Param_COLOR, label);
    def.u.cd.dflt = def.u.cd.value = PF_Pixel{0, r, g, b};
    return def;
}

// No range is set, so both limits stay 0, which the text tests treat as unrestricted.
inline PF_ParamDef angle(const char* label, PF_Fixed dflt) {
    PF_ParamDef def = blank(PF_Param_ANGLE, label);
    def.u.ad.dflt = def.u.ad.value = dflt;
    return def;
}

// Default 50 %, 50 %; the value is what the host made of it for a 1920 x 1080 layer.
inline PF_ParamDef point(const char* label) {
    // The defaults are percentages and the values are pixels, both in 16.16, so 50 << 16 and 960
    // << 16 describe the same x.
    PF_ParamDef def = blank(PF_Param_POINT, label);
    def.u.td.x_dflt = def.u.td.y_dflt = 50 << 16;
    def.u.td.x_value = 960 << 16;
    def.u.td.y_value = 540 << 16;
    return def;
}

constexpr PF_Fixed k100 = 100 << 16;
constexpr PF_Fixed k1000 = 1000 << 16;

inline const char* kMaskKindNames = "Bottom|Top|Top and Bottom|Perimeter|U-like|Window|Custom";
inline const char* kDirectionNames =
    "Direct#1|Direct#2|Direct#3|Direct#4|Direct#5|Direct#6|Direct#7|ALL Directions";

}  // namespace host_io_test
