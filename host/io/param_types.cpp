/*
 * Drives each parameter type through one row of function pointers in kParamTypes: reading text,
 * writing it back, setting the default, blending two keys, describing and adding JSON fields.
 * set_param_from_text trims the text, finds the row by param_type and calls its parser, which
 * checks everything before it stores the value, so a failed call leaves the definition as it was.
 * param_value_text goes the other way and aims for text that reads back to the same stored value.
 * Fixed-point types share checked_to_fixed and fixed_round_trip_text, so parsing and formatting
 * agree on rounding.
 */
#include "host/io/param_types.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "host/io/param_text.h"
#include "host/io/value_text_p.h"
#include "params/fixed_point.h"

namespace host_io {

using namespace text;
using Json = nlohmann::ordered_json;

namespace {

std::string range_text(PF_Fixed low, PF_Fixed high) {
    return fixed_round_trip_text(low, 0) + " to " + fixed_round_trip_text(high, 0);
}

int32_t lerp_round(int32_t a, int32_t b, double t) {
    // Working in double keeps b - a from overflowing for far-apart values such as INT32_MIN and
    // INT32_MAX. t has to lie in 0 to 1 for the cast below to fit; 10 and 15 at t = 0.5 give 12.5,
    // which rounds away from zero to 13.
    const double v = static_cast<double>(a) + (static_cast<double>(b) - a) * t;
    return static_cast<int32_t>(std::round(v));  // between a and b, so it fits
}

uint8_t lerp_channel(uint8_t a, uint8_t b, double t) {
    return static_cast<uint8_t>(lerp_round(a, b, t));
}

// A decimal stored 16.16, checked against [low, high]: fixed sliders and angles.
Status parse_fixed_in_range(const PF_ParamDef& def, std::string_view text, const char* what,
                            PF_Fixed low, PF_Fixed high, PF_Fixed* out) {
    double value = 0.0;
    const Parse parsed = parse_decimal(text, &value);
    if (parsed == Parse::malformed) {
        return Status::failure(label_prefix(def) + echo(text) + " is not " + what +
                               "; expected a decimal from " + range_text(low, high));
    }
    PF_Fixed fixed = 0;
    // The bounds are compared after rounding to 16.16, so with a top of 100 the text "100.000001"
    // rounds to raw 6553600 and is accepted. too_large is tested first because value then holds no
    // parsed number.
    if (parsed == Parse::too_large || !checked_to_fixed(value, &fixed) || fixed < low ||
        fixed > high) {
        return Status::failure(label_prefix(def) + bare(text) + " is outside the valid range " +
                               range_text(low, high));
    }
    *out = fixed;
    return Status::success();
}

// ---- slider --------------------------------------------------------------------------------

Status parse_slider(PF_ParamDef& def, std::string_view text, int32_t, int32_t) {
    // The two unnamed arguments are the layer size, which just parse_point and default_point use;
    // the others take them so that they fit the same table column.
    PF_SliderDef& sd = def.u.sd;
    const std::string allowed = "a whole number from " + std::to_string(sd.valid_min) + " to " +
                                std::to_string(sd.valid_max);
    int64_t value = 0;
    const Parse parsed = parse_whole(text, &value);
    if (parsed == Parse::malformed) {
        return Status::failure(label_prefix(def) + echo(text) + " is not a whole number; " +
                               "expected " + allowed);
    }
    // parse_whole leaves value at 0 for a number past 64 bits, and 0 may well be in range, so
    // too_large needs its own test. Comparing as int64_t keeps 4294967297 from wrapping to 1
    // before the check.
    if (parsed == Parse::too_large || value < sd.valid_min || value > sd.valid_max) {
        return Status::failure(label_prefix(def) + bare(text) + " is outside the valid range " +
                               std::to_string(sd.valid_min) + " to " +
                               std::to_string(sd.valid_max));
    }
    sd.value = static_cast<int32_t>(value);
    return Status::success();
}

std::string format_slider(const PF_ParamDef& d) {
    return std::to_string(d.u.sd.value);
}

void default_slider(PF_ParamDef& d, int32_t, int32_t) {
    d.u.sd.value = d.u.sd.dflt;
}

// Writes the value alone, as the other blend functions do; label and ranges in out are whatever
// the caller put there.
void lerp_slider(const PF_ParamDef& a, const PF_ParamDef& b, double t, PF_ParamDef& out) {
    out.u.sd.value = lerp_round(a.u.sd.value, b.u.sd.value, t);
}

std::string describe_slider(const PF_ParamDef& d) {
    std::ostringstream s;
    s << "valid " << d.u.sd.valid_min << ".." << d.u.sd.valid_max << ", slider "
      << d.u.sd.slider_min << ".." << d.u.sd.slider_max << ", default " << d.u.sd.dflt;
    return s.str();
}

void json_slider(const PF_ParamDef& d, Json& j) {
    j["valid_min"] = d.u.sd.valid_min;
    j["valid_max"] = d.u.sd.valid_max;
    j["slider_min"] = d.u.sd.slider_min;
    j["slider_max"] = d.u.sd.slider_max;
    j["default"] = d.u.sd.dflt;
}

// ---- fixed slider --------------------------------------------------------------------------

Status parse_fixed(PF_ParamDef& def, std::string_view text, int32_t, int32_t) {
    PF_FixedSliderDef& fd = def.u.fd;
    return parse_fixed_in_range(def, text, "a decimal number", fd.valid_min, fd.valid_max,
                                &fd.value);
}

std::string format_fixed(const PF_ParamDef& d) {
    // precision is the least number of decimals; more are added when the stored value needs them
    // to read back unchanged.
    return fixed_round_trip_text(d.u.fd.value, d.u.fd.precision);
}

void default_fixed(PF_ParamDef& d, int32_t, int32_t) {
    d.u.fd.value = d.u.fd.dflt;
}

void lerp_fixed(const PF_ParamDef& a, const PF_ParamDef& b, double t, PF_ParamDef& out) {
    out.u.fd.value = lerp_round(a.u.fd.value, b.u.fd.value, t);
}

std::string describe_fixed(const PF_ParamDef& d) {
    std::ostringstream s;
    const int p = d.u.fd.precision;
    // Numbers are shown at the declared precision, which can hide small digits, so the raw default
    // follows in brackets.
    s << "valid " << fixed_text(d.u.fd.valid_min, p) << ".." << fixed_text(d.u.fd.valid_max, p)
      << ", slider " << fixed_text(d.u.fd.slider_min, p) << ".."
      << fixed_text(d.u.fd.slider_max, p) << ", default " << fixed_text(d.u.fd.dflt, p) << " ("
      << d.u.fd.dflt << "), precision " << p;
    return s.str();
}

void json_fixed(const PF_ParamDef& d, Json& j) {
    j["valid_min"] = fixed_decimal(d.u.fd.valid_min);
    j["valid_max"] = fixed_decimal(d.u.fd.valid_max);
    j["slider_min"] = fixed_decimal(d.u.fd.slider_min);
    j["slider_max"] = fixed_decimal(d.u.fd.slider_max);
    j["default"] = fixed_decimal(d.u.fd.dflt);
    j["precision"] = d.u.fd.precision;
    j["raw_default"] = d.u.fd.dflt;
}

// ---- angle ---------------------------------------------------------------------------------

Status parse_angle(PF_ParamDef& def, std::string_view text, int32_t, int32_t) {
    PF_AngleDef& ad = def.u.ad;
    // Bounds that are equal or reversed, such as both 0, count as no limit, and the full 16.16
    // range applies. Whole turns are kept: 720 is stored as 720 degrees, not 0.
    const bool ranged = ad.valid_min < ad.valid_max;
    return parse_fixed_in_range(def, text, "a number of degrees", ranged ? ad.valid_min : INT32_MIN,
                                ranged ? ad.valid_max : INT32_MAX, &ad.value);
}

std::string format_angle(const PF_ParamDef& d) {
    return fixed_round_trip_text(d.u.ad.value, 0);
}

void default_angle(PF_ParamDef& d, int32_t, int32_t) {
    d.u.ad.value = d.u.ad.dflt;
}

void lerp_angle(const PF_ParamDef& a, const PF_ParamDef& b, double t, PF_ParamDef& out) {
    // The blend is plain arithmetic on degrees: from 350 to 10 the midpoint is 180, not 0, and 0
    // to 720 makes two full turns.
    out.u.ad.value = lerp_round(a.u.ad.value, b.u.ad.value, t);
}

std::string describe_angle(const PF_ParamDef& d) {
    std::ostringstream s;
    s << "default " << fixed_decimal(d.u.ad.dflt) << " degrees";
    return s.str();
}

void json_angle(const PF_ParamDef& d, Json& j) {
    j["default"] = fixed_decimal(d.u.ad.dflt);
}

// ---- popup ---------------------------------------------------------------------------------

Status parse_popup(PF_ParamDef& def, std::string_view text, int32_t, int32_t) {
    PF_PopupDef& pd = def.u.pd;
    const std::vector<std::string> names = popup_choices(pd);
    if (pd.num_choices < 1) return Status::failure(label_prefix(def) + "the popup has no choices");
    // Names are tried before numbers, so with choices "2|4|8" the text "4" picks the second choice
    // and stores 2. Values count from 1; with a repeated name the first one wins.
    for (size_t i = 0; i < names.size(); ++i) {
        if (equal_ignoring_case(names[i], text)) {
            pd.value = static_cast<int32_t>(i) + 1;
            return Status::success();
        }
    }
    int64_t number = 0;
    // A number also reaches choices that have no name, when num_choices is larger than the list in
    // namesptr.
    if (parse_whole(text, &number) == Parse::ok && number >= 1 && number <= pd.num_choices) {
        pd.value = static_cast<int32_t>(number);
        return Status::success();
    }
    std::string choices;
    for (size_t i = 0; i < names.size(); ++i) {
        choices += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    }
    return Status::failure(label_prefix(def) + echo(text) + " is not a choice; expected one of " +
                           choices + " or a number from 1 to " + std::to_string(pd.num_choices));
}

std::string format_popup(const PF_ParamDef& d) {
    const std::vector<std::string> names = popup_choices(d.u.pd);
    const int32_t v = d.u.pd.value;
    // A value with no name is written as its number, which parse_popup accepts up to num_choices.
    if (v >= 1 && v <= static_cast<int32_t>(names.size())) return names[v - 1];
    return std::to_string(v);
}

void default_popup(PF_ParamDef& d, int32_t, int32_t) {
    d.u.pd.value = d.u.pd.dflt;
}

void hold_popup(const PF_ParamDef& a, const PF_ParamDef& b, double t, PF_ParamDef& out) {
    // There is nothing between two choices, so the earlier key's value holds until t reaches 1.
    out.u.pd.value = t < 1.0 ? a.u.pd.value : b.u.pd.value;
}

std::string describe_popup(const PF_ParamDef& d) {
    std::ostringstream s;
    const std::vector<std::string> names = split_popup_names(d.u.pd.namesptr);
    const int32_t v = d.u.pd.dflt;
    s << "default " << v;
    if (v >= 1 && static_cast<size_t>(v) <= names.size()) s << " \"" << names[v - 1] << "\"";
    s << " of " << d.u.pd.namesptr;
    return s.str();
}

void json_popup(const PF_ParamDef& d, Json& j) {
    j["choices"] = split_popup_names(d.u.pd.namesptr);
    j["default"] = d.u.pd.dflt;
}

// ---- checkbox ------------------------------------------------------------------------------

Status parse_checkbox(PF_ParamDef& def, std::string_view text, int32_t, int32_t) {
    static const char* const kOn[] = {"on", "1", "true"};
    static const char* const kOff[] = {"off", "0", "false"};
    for (const char* word : kOn) {
        if (equal_ignoring_case(text, word)) {
            def.u.bd.value = 1;
            return Status::success();
        }
    }
    for (const char* word : kOff) {
        if (equal_ignoring_case(text, word)) {
            def.u.bd.value = 0;
            return Status::success();
        }
    }
    return Status::failure(label_prefix(def) + echo(text) +
                           " is not a checkbox value; expected on or off (or 1/0, true/false)");
}

std::string format_checkbox(const PF_ParamDef& d) {
    // Any nonzero value counts as on, though parse_checkbox stores just 1 or 0.
    return d.u.bd.value != 0 ? "on" : "off";
}

void default_checkbox(PF_ParamDef& d, int32_t, int32_t) {
    d.u.bd.value = d.u.bd.dflt;
}

void hold_checkbox(const PF_ParamDef& a, const PF_ParamDef& b, double t, PF_ParamDef& out) {
    out.u.bd.value = t < 1.0 ? a.u.bd.value : b.u.bd.value;
}

std::string describe_checkbox(const PF_ParamDef& d) {
    return std::string("default ") + (d.u.bd.dflt ? "on" : "off");
}

void json_checkbox(const PF_ParamDef& d, Json& j) {
    j["default"] = d.u.bd.dflt;
}

// ---- colour --------------------------------------------------------------------------------

Status parse_color(PF_ParamDef& def, std::string_view text, int32_t, int32_t) {
    uint8_t rgb[3] = {0, 0, 0};
    bool good = false;
    if (!text.empty() && text[0] == '#') {
        if (text.size() == 7) {
            good = true;
            for (int c = 0; c < 3 && good; ++c) {
                // Channel c takes the two digits at 1 + 2c and 2 + 2c, so "#FF8000" reads as 255,
                // 128, 0. A bad digit gives -1, which clears good; the odd byte then computed is
                // thrown away.
                const int high = hex_digit(text[1 + 2 * c]), low = hex_digit(text[2 + 2 * c]);
                good = high >= 0 && low >= 0;
                rgb[c] = static_cast<uint8_t>(high * 16 + low);
            }
        }
    } else {
        const std::vector<std::string_view> parts = split_commas(text);
        if (parts.size() == 3) {
            good = true;
            for (int c = 0; c < 3 && good; ++c) {
                int64_t v = 0;
                // parse_whole takes signed numbers, so signs are refused first and the upper bound
                // is then the only range check needed. split_commas has trimmed the parts, so
                // "255, 128, 0" is fine.
                good = !parts[c].empty() && parts[c][0] != '+' && parts[c][0] != '-' &&
                       parse_whole(parts[c], &v) == Parse::ok && v <= 255;
                rgb[c] = static_cast<uint8_t>(v);
            }
        }
    }
    if (!good) {
        return Status::failure(label_prefix(def) + echo(text) +
                               " is not a colour; expected #RRGGBB or R,G,B with each channel 0 "
                               "to 255");
    }
    // Reached with all three channels checked, so a bad colour cannot change part of the old one.
    // Other fields of the pixel are left alone.
    def.u.cd.value.red = rgb[0];
    def.u.cd.value.green = rgb[1];
    def.u.cd.value.blue = rgb[2];
    return Status::success();
}

std::string format_color(const PF_ParamDef& d) {
    // Room for '#', six digits and the terminating zero; two digits per channel suffice because a
    // channel is at most FF.
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", d.u.cd.value.red, d.u.cd.value.green,
                  d.u.cd.value.blue);
    return buffer;
}

void default_color(PF_ParamDef& d, int32_t, int32_t) {
    d.u.cd.value = d.u.cd.dflt;
}

void lerp_color(const PF_ParamDef& earlier, const PF_ParamDef& later, double t, PF_ParamDef& out) {
    const PF_Pixel& a = earlier.u.cd.value;
    const PF_Pixel& b = later.u.cd.value;
    out.u.cd.value.red = lerp_channel(a.red, b.red, t);
    out.u.cd.value.green = lerp_channel(a.green, b.green, t);
    out.u.cd.value.blue = lerp_channel(a.blue, b.blue, t);
}

std::string describe_color(const PF_ParamDef& d) {
    std::ostringstream s;
    // int{} is needed because a stream prints an 8-bit channel as a character, not as a number.
    s << "default " << int{d.u.cd.dflt.red} << "," << int{d.u.cd.dflt.green} << ","
      << int{d.u.cd.dflt.blue};
    return s.str();
}

void json_color(const PF_ParamDef& d, Json& j) {
    j["default"] = {d.u.cd.dflt.red, d.u.cd.dflt.green, d.u.cd.dflt.blue};
}

// ---- point ---------------------------------------------------------------------------------

Status parse_point(PF_ParamDef& def, std::string_view text, int32_t layer_width,
                   int32_t layer_height) {
    const std::string expected =
        "; expected X,Y in layer pixels or X%,Y% of the layer's width and height";
    const std::vector<std::string_view> parts = split_commas(text);
    if (parts.size() != 2) {
        return Status::failure(label_prefix(def) + echo(text) + " is not a point" + expected);
    }
    PF_Fixed fixed[2] = {0, 0};
    const int32_t sizes[2] = {layer_width, layer_height};
    for (int i = 0; i < 2; ++i) {
        std::string_view part = parts[i];
        // Each coordinate picks its own unit, so "50%,10" is valid. The second trim lets "50 %"
        // through.
        const bool percent = !part.empty() && part.back() == '%';
        if (percent) part = trim(part.substr(0, part.size() - 1));
        double value = 0.0;
        const Parse parsed = parse_decimal(part, &value);
        if (parsed == Parse::malformed) {
            return Status::failure(label_prefix(def) + echo(text) + " is not a point" + expected);
        }
        if (percent) {
            if (sizes[i] < 1) {
                return Status::failure(label_prefix(def) +
                                       "a percentage needs the layer size, which is not known");
            }
            // 50% of a 1920 pixel width becomes 960. The range test comes after this step because
            // the limit applies to pixels: 40000% of 50 pixels is 20000 and fits, while 200% of
            // 20000 does not.
            value = value / 100.0 * sizes[i];
        }
        if (parsed == Parse::too_large || !checked_to_fixed(value, &fixed[i])) {
            return Status::failure(label_prefix(def) + echo(text) +
                                   " is outside what a point holds (-32768 to 32767.99 pixels)");
        }
    }
    // Stored after both coordinates have passed, so a bad Y never leaves a new X behind.
    def.u.td.x_value = fixed[0];
    def.u.td.y_value = fixed[1];
    return Status::success();
}

std::string format_point(const PF_ParamDef& d) {
    return fixed_round_trip_text(d.u.td.x_value, 0) + "," +
           fixed_round_trip_text(d.u.td.y_value, 0);
}

// A default in percent of the layer as layer pixels.
PF_Fixed percent_to_pixels(PF_Fixed percent, int32_t size) {
    // A raw percent of 3276800 is 50 in 16.16; for a size of 1920 it gives 960 pixels, and for a
    // size of 0 it gives 0.
    return to_fixed(percent / kFixedOne / 100.0 * size);
}

// The default is kept in percent but the value in pixels, so the result is right for this layer
// size alone and must be set again for another.
void default_point(PF_ParamDef& d, int32_t layer_width, int32_t layer_height) {
    d.u.td.x_value = percent_to_pixels(d.u.td.x_dflt, layer_width);
    d.u.td.y_value = percent_to_pixels(d.u.td.y_dflt, layer_height);
}

void lerp_point(const PF_ParamDef& a, const PF_ParamDef& b, double t, PF_ParamDef& out) {
    out.u.td.x_value = lerp_round(a.u.td.x_value, b.u.td.x_value, t);
    out.u.td.y_value = lerp_round(a.u.td.y_value, b.u.td.y_value, t);
}

std::string describe_point(const PF_ParamDef& d) {
    std::ostringstream s;
    s << "default " << fixed_decimal(d.u.td.x_dflt) << "%," << fixed_decimal(d.u.td.y_dflt)
      << "%";
    return s.str();
}

void json_point(const PF_ParamDef& d, Json& j) {
    j["default_percent"] = {fixed_decimal(d.u.td.x_dflt), fixed_decimal(d.u.td.y_dflt)};
}

// ---- types without a value from text -------------------------------------------------------

void default_layer(PF_ParamDef& d, int32_t, int32_t) {
    // No layer chosen: an empty world.
    const int32_t dflt = d.u.ld.dflt;
    // dflt sits inside the block being cleared, so it is saved above and put back afterwards.
    std::memset(&d.u.ld, 0, sizeof d.u.ld);
    d.u.ld.dflt = dflt;
}

void default_path(PF_ParamDef& d, int32_t, int32_t) {
    d.u.path_d.path_id = d.u.path_d.dflt;
}

void default_nothing(PF_ParamDef&, int32_t, int32_t) {}

std::string describe_nothing(const PF_ParamDef&) {
    return "";
}

void json_nothing(const PF_ParamDef&, Json&) {}

std::string describe_no_data(const PF_ParamDef& d) {
    std::ostringstream s;
    s << "ui_flags " << d.ui_flags << ", " << d.ui_width << "x" << d.ui_height;
    return s.str();
}

void json_no_data(const PF_ParamDef& d, Json& j) {
    j["ui_flags"] = d.ui_flags;
    j["ui_width"] = d.ui_width;
    j["ui_height"] = d.ui_height;
}

constexpr const char* kNoValue = "holds no value";

// Rows are filled by position. The first seven have a parser, a formatter and a blend function and
// no refusal; the last five are the reverse, with null for all three and a refusal that
// set_param_from_text needs to print. The default, describe and JSON entries are set in every row.
const ParamType kParamTypes[] = {
    {PF_Param_SLIDER, "slider", parse_slider, nullptr, format_slider, default_slider, lerp_slider,
     describe_slider, json_slider},
    {PF_Param_FIX_SLIDER, "fixed_slider", parse_fixed, nullptr, format_fixed, default_fixed,
     lerp_fixed, describe_fixed, json_fixed},
    {PF_Param_ANGLE, "angle", parse_angle, nullptr, format_angle, default_angle, lerp_angle,
     describe_angle, json_angle},
    {PF_Param_POPUP, "popup", parse_popup, nullptr, format_popup, default_popup, hold_popup,
     describe_popup, json_popup},
    {PF_Param_CHECKBOX, "checkbox", parse_checkbox, nullptr, format_checkbox, default_checkbox,
     hold_checkbox, describe_checkbox, json_checkbox},
    {PF_Param_COLOR, "color", parse_color, nullptr, format_color, default_color, lerp_color,
     describe_color, json_color},
    {PF_Param_POINT, "point", parse_point, nullptr, format_point, default_point, lerp_point,
     describe_point, json_point},
    {PF_Param_LAYER, "layer", nullptr, "is a layer parameter; it takes an image, not a value",
     nullptr, default_layer, nullptr, describe_nothing, json_nothing},
    {PF_Param_PATH, "path", nullptr,
     "is a mask path parameter; it takes a mask file, not a value", nullptr, default_path,
     nullptr, describe_nothing, json_nothing},
    {PF_Param_NO_DATA, "no_data", nullptr, kNoValue, nullptr, default_nothing, nullptr,
     describe_no_data, json_no_data},
    {PF_Param_GROUP_START, "group_start", nullptr, kNoValue, nullptr, default_nothing, nullptr,
     describe_nothing, json_nothing},
    {PF_Param_GROUP_END, "group_end", nullptr, kNoValue, nullptr, default_nothing, nullptr,
     describe_nothing, json_nothing},
};

}  // namespace

const ParamType* find_param_type(PF_ParamType type) {
    for (const ParamType& entry : kParamTypes) {
        if (entry.type == type) return &entry;
    }
    return nullptr;
}

const char* param_type_name(PF_ParamType type) {
    const ParamType* entry = find_param_type(type);
    return entry ? entry->name : "unknown";
}

std::vector<std::string> split_popup_names(const char* names) {
    std::vector<std::string> out;
    if (!names) return out;
    std::string_view all(names);
    while (true) {
        const size_t bar = all.find('|');
        // Empty names stay in the list, since a name's position is its value: "A||C" gives three
        // names and C is 3. Empty text gives one empty name, a null pointer none.
        out.emplace_back(all.substr(0, bar));
        if (bar == std::string_view::npos) break;
        all.remove_prefix(bar + 1);
    }
    return out;
}

std::vector<std::string> popup_choices(const PF_PopupDef& popup) {
    std::vector<std::string> names = split_popup_names(popup.namesptr);
    // A negative or zero count leaves no names. The list is cut but not padded, so it can still be
    // shorter than num_choices.
    const size_t most = popup.num_choices > 0 ? static_cast<size_t>(popup.num_choices) : 0;
    if (names.size() > most) names.resize(most);
    return names;
}

bool checked_to_fixed(double value, PF_Fixed* fixed) {
    if (!std::isfinite(value)) return false;
    // Refused when the rounded value would leave 32 bits (halves round away from zero).
    const double scaled = value * kFixedOne;
    // For 32768 the scaled value is 2147483648, above the limit of 2147483647.5, so it is refused;
    // -32768 lands on INT32_MIN and passes. On refusal *fixed is untouched.
    if (!(scaled > static_cast<double>(INT32_MIN) - 0.5 &&
          scaled < static_cast<double>(INT32_MAX) + 0.5)) {
        return false;
    }
    *fixed = to_fixed(value);
    return true;
}

std::string fixed_round_trip_text(PF_Fixed value, int min_places) {
    const int first = std::max(0, min_places);
    if (first > 8) return fixed_text(value, first);
    std::string text;
    // Adds decimals until the text reads back to the same raw value: 0.5 fails with no decimals
    // and succeeds as "0.5". Neighbouring stored values are 1/65536 apart, about 0.000015, so a
    // few places suffice. If no length fits, the text with 8 places is returned.
    for (int places = first; places <= 8; ++places) {
        text = fixed_text(value, places);
        double back = 0.0;
        PF_Fixed again = 0;
        // These are the same two steps the fixed-point parsers use, so a match here means
        // set_param_from_text would store this very value, as long as it is in range.
        if (parse_decimal(text, &back) == Parse::ok && checked_to_fixed(back, &again) &&
            again == value) {
            break;
        }
    }
    return text;
}

Status set_param_from_text(PF_ParamDef& def, std::string_view text, int32_t layer_width,
                           int32_t layer_height) {
    text = trim(text);
    const ParamType* type = find_param_type(def.param_type);
    // The refusal comes before the empty check, so a layer parameter given no text is told that it
    // takes an image.
    if (type && !type->parse) return Status::failure(label_prefix(def) + type->refusal);
    if (text.empty()) return Status::failure(label_prefix(def) + "the value is empty");
    if (!type) {
        return Status::failure(label_prefix(def) + "has a parameter type (" +
                               std::to_string(def.param_type) + ") that takes no value");
    }
    return type->parse(def, text, layer_width, layer_height);
}

std::string param_value_text(const PF_ParamDef& def) {
    const ParamType* type = find_param_type(def.param_type);
    // Empty text stands for a type without a row or without a value of its own.
    return type && type->format ? type->format(def) : std::string();
}

}  // namespace host_io
