// Parameter values written as text: `--set "Label=value"` and `--key "Label@FRAME=value"`.
// A value of one parameter from text and back: set_param_from_text and param_value_text in
// host/io/param_types.h, beside the type table that reads and writes each type. Every
// number must be finite and must fit the stored form (16.16 holds -32768 to just under 32768).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/param_types.h"
#include "host/io/status.h"
#include "sdk/pf_params.h"

namespace host_io {

// The label stored in a definition (at most PF_MAX_EFFECT_PARAM_NAME_LEN characters).
std::string param_label(const PF_ParamDef& def);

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
