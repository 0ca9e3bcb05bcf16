// Parameter values written as text: `--set "Label=value"` and `--key "Label@FRAME=value"`.
// What each parameter type accepts and how it is written back: host/io/param_types.h. Every
// number must be finite and must fit the stored form (16.16 holds -32768 to just under 32768).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/status.h"
#include "sdk/pf_params.h"

namespace host_io {

// The label stored in a definition (at most PF_MAX_EFFECT_PARAM_NAME_LEN characters).
std::string param_label(const PF_ParamDef& def);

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

// "Label=value": split at the first '=' (labels never hold one; values may).
struct Assignment {
    std::string label;
    std::string value;
};
Result<Assignment> parse_assignment(std::string_view argument);

// "Label@FRAME=value": split at the first '=', then the label part at its last '@'. FRAME is
// a whole number >= 0.
struct KeyAssignment {
    std::string label;
    int32_t frame = 0;
    std::string value;
};
Result<KeyAssignment> parse_key_assignment(std::string_view argument);

// The index of `wanted` in `labels` (exact, case-sensitive match; the first if repeated).
// Otherwise a message naming up to three nearest labels, by edit distance ignoring case with
// adjacent swaps counted as one edit and labels that start like `wanted` preferred:
//   unknown parameter "Shininnes"; nearest: "Shininess", "Shinstrength"
// Empty labels (group ends) are never matched or suggested.
Result<size_t> find_label(const std::vector<std::string>& labels, std::string_view wanted);

}  // namespace host_io
