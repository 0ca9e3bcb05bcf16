// How the `params` listing shows definitions: type names (decimals of 16.16 values are
// params/fixed_point.h).
// (Values as text for --set and --key, read and written, are host/io/param_text.h.)
#pragma once

#include "params/fixed_point.h"
#include "sdk/pf_params.h"

// "slider", "fixed_slider", "popup", "checkbox", "color", "angle", "point", "layer", "path",
// "no_data", "group_start", "group_end"; "unknown" otherwise.
const char* param_type_name(PF_ParamType type);
