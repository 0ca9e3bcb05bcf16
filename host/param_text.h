// How the `params` listing shows definitions: type names and decimals of 16.16 values.
// (Values as text for --set and --key, read and written, are host/io/param_text.h.)
#pragma once

#include <string>

#include "sdk/pf_params.h"

// "slider", "fixed_slider", "popup", "checkbox", "color", "angle", "point", "layer", "path",
// "no_data", "group_start", "group_end"; "unknown" otherwise.
const char* param_type_name(PF_ParamType type);

// The decimal with the fewest places (up to 6) that stores as `value` again (to_fixed of
// shell/fixed_point.h): 19661 gives 0.3, 6554 gives 0.1, 6553600 gives 100.
double fixed_decimal(PF_Fixed value);

// `value` shown with `precision` decimal places.
std::string fixed_text(PF_Fixed value, int precision);
