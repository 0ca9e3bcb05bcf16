// The parameter types the host knows, one entry each: its name in listings, how a value is read
// from text (--set, --key) and written back, the value a fresh effect starts at, how a value
// moves between two sequence keys, and how the `params` listing describes a definition.
//
// Reading text (surrounding spaces and tabs ignored, so are spaces around commas):
//   slider        a whole number, optional sign, within the valid range
//   fixed_slider  a decimal (123, -0.35, 1e2) within the valid range, stored 16.16
//                 (params/fixed_point.h: value * 65536 rounded, halves away from zero)
//   angle         degrees as a decimal, stored 16.16; within the valid range when the definition
//                 gives one (valid_min < valid_max), else any value 16.16 holds
//   popup         a choice name, case-insensitive, or its number 1..num_choices
//   checkbox      on / off, 1 / 0, true / false (case-insensitive)
//   color         #RRGGBB or R,G,B with each 0..255; the stored alpha is kept
//   point         X,Y in layer pixels, or X%,Y% (also per number) of the layer's width / height
//   layer, path, no_data, group_start, group_end take no value from text.
// Writing text gives what reading accepts back unchanged.
//
// Defaults: the registered default; a point's default is a percentage of the layer, its value
// layer pixels; a layer parameter starts with no layer (an empty world).
//
// Between keys a value moves linearly in its stored units, v = a + (b - a) * t rounded to the
// nearest integer with halves away from zero: sliders; fixed sliders, angles and point
// coordinates in 16.16 units; colours per 8-bit channel (alpha stays the earlier key's).
// Popups and checkboxes hold the earlier key's value until t = 1. Other types cannot be keyed.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/status.h"
#include "sdk/pf_params.h"

namespace host_io {

struct ParamType {
    PF_ParamType type;
    const char* name;  // "slider", "fixed_slider", ... as listings show it

    // Text -> value: stores the value read from `text` (already trimmed, not empty) in `def`,
    // or leaves `def` unchanged and says what the type allows. Null for a type that takes no
    // value from text; `refusal` then says why ("is a layer parameter; ...").
    Status (*parse)(PF_ParamDef& def, std::string_view text, int32_t layer_width,
                    int32_t layer_height);
    const char* refusal;
    // Value -> text that `parse` accepts back unchanged. Null: no value.
    std::string (*format)(const PF_ParamDef& def);
    // Sets the value of a freshly stored definition from its default.
    void (*start_at_default)(PF_ParamDef& def, int32_t layer_width, int32_t layer_height);
    // `out`'s value between `a` and `b` (same type) at 0 <= t <= 1. Null: cannot be keyed.
    void (*interpolate)(const PF_ParamDef& a, const PF_ParamDef& b, double t, PF_ParamDef& out);
    // The `params` listing: ranges, default, precision, choices as one line of text, and as
    // fields added to a JSON object.
    std::string (*describe)(const PF_ParamDef& def);
    void (*describe_json)(const PF_ParamDef& def, nlohmann::ordered_json& object);
};

// Parses `text` as a value of the parameter `def` describes and, when it is valid, stores it
// as the definition's value (the union's value fields; nothing else changes). On failure the
// definition is unchanged and the message names the label and what the type allows.
// `layer_width` and `layer_height` are the layer's size in pixels, for point percentages.
Status set_param_from_text(PF_ParamDef& def, std::string_view text, int32_t layer_width,
                           int32_t layer_height);

// The current value as text that set_param_from_text accepts back unchanged: integers,
// decimals with the definition's precision (more digits when needed to give the stored value
// back), the popup's choice name, on/off, #RRGGBB, degrees, X,Y in pixels. Types without a
// value give "".
std::string param_value_text(const PF_ParamDef& def);

// The entry of `type`, or null for a type the host does not know.
const ParamType* find_param_type(PF_ParamType type);

// The name of `type`, "unknown" for one the host does not know.
const char* param_type_name(PF_ParamType type);

// Popup names: `names` split at every '|' (null: none).
std::vector<std::string> split_popup_names(const char* names);
// The choices of a popup definition: its names, at most num_choices of them.
std::vector<std::string> popup_choices(const PF_PopupDef& popup);

// value * 65536 rounded to the nearest integer, halves away from zero (params/fixed_point.h's
// to_fixed), refusing (false, `fixed` unchanged) a value that is not finite or does not fit.
bool checked_to_fixed(double value, PF_Fixed* fixed);

// A 16.16 value as the shortest decimal with at least `min_places` places (up to 8) that reads
// back as the same value: 19661 with 0 places gives "0.3", with 3 places "0.300".
std::string fixed_round_trip_text(PF_Fixed value, int min_places);

}  // namespace host_io
