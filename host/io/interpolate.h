// Values between keys, for `tessaline sequence --key "Label@FRAME=value"`.
//
// Keys are whole stored definitions of one parameter (set with set_param_from_text); how each
// type moves between two keys is its entry in host/io/param_types.h.
#pragma once

#include <cstdint>
#include <vector>

#include "host/io/status.h"
#include "sdk/pf_params.h"

namespace host_io {

// `out` becomes a copy of `earlier` holding the value at t (0 = earlier, 1 = later, 0 <= t <=
// 1). Refused: different parameter types, a type without a value, t outside 0..1 or not finite.
Status interpolate_param(const PF_ParamDef& earlier, const PF_ParamDef& later, double t,
                         PF_ParamDef& out);

struct ParamKey {
    int32_t frame = 0;
    PF_ParamDef def{};
};

// The value at `frame` from the keys of one parameter, given in any order (of two keys on
// one frame the one later in the list counts): before the first key the first key's value,
// after the last key the last key's, between two keys interpolated with t = (frame - f0) /
// (f1 - f0).
Status param_at_frame(const std::vector<ParamKey>& keys, int32_t frame, PF_ParamDef& out);

}  // namespace host_io
