/*
 * Computes one parameter's value at a frame from its keys. param_at_frame sorts indices instead of
 * the keys themselves, drops duplicates and picks the one or two keys that matter;
 * interpolate_param then checks them and leaves the mixing to the type's table entry.
 */
#include "host/io/interpolate.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/io/param_text.h"
#include "host/io/param_types.h"

namespace host_io {

Status interpolate_param(const PF_ParamDef& earlier, const PF_ParamDef& later, double t,
                         PF_ParamDef& out) {
    const std::string label = "\"" + param_label(earlier) + "\": ";
    if (earlier.param_type != later.param_type) {
        return Status::failure(label + "the keys hold different parameter types");
    }
    // Written as a negation so that NaN, which fails both comparisons, is refused too.
    if (!(t >= 0.0 && t <= 1.0)) {
        return Status::failure(label + "the key fraction " + std::to_string(t) +
                               " is outside 0 to 1");
    }
    const ParamType* type = find_param_type(earlier.param_type);
    if (!type || !type->interpolate) {
        return Status::failure(label + "this parameter type holds no value to key");
    }
    // Works on a local copy, so out may be the same object as either key.
    PF_ParamDef result = earlier;
    type->interpolate(earlier, later, t, result);
    out = result;
    return Status::success();
}

Status param_at_frame(const std::vector<ParamKey>& keys, int32_t frame, PF_ParamDef& out) {
    if (keys.empty()) return Status::failure("no key to take a value from");
    // Order by frame; of keys on one frame keep the one given last.
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return keys[a].frame < keys[b].frame; });
    std::vector<size_t> unique;
    for (size_t i : order) {
        if (!unique.empty() && keys[unique.back()].frame == keys[i].frame) {
            unique.back() = i;
        } else {
            unique.push_back(i);
        }
    }
    const ParamKey& first = keys[unique.front()];
    const ParamKey& last = keys[unique.back()];
    if (frame <= first.frame) return interpolate_param(first.def, first.def, 0.0, out);
    if (frame >= last.frame) return interpolate_param(last.def, last.def, 0.0, out);
    size_t next = 1;
    // Stops inside the list because frame is below the last key's; a frame exactly on a middle key
    // makes that key a, with t = 0.
    while (keys[unique[next]].frame <= frame)
        ++next;  // the first key after `frame`
    const ParamKey& a = keys[unique[next - 1]];
    const ParamKey& b = keys[unique[next]];
    // Converting before subtracting avoids int32_t overflow, and distinct frames keep the divisor
    // above zero: frame 15 between keys 10 and 20 gives 0.5.
    const double t =
        (static_cast<double>(frame) - a.frame) / (static_cast<double>(b.frame) - a.frame);
    return interpolate_param(a.def, b.def, t, out);
}

}  // namespace host_io
