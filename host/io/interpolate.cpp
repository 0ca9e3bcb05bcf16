#include "host/io/interpolate.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/io/param_text.h"

namespace host_io {

namespace {

int32_t lerp_round(int32_t a, int32_t b, double t) {
    const double v = static_cast<double>(a) + (static_cast<double>(b) - a) * t;
    return static_cast<int32_t>(std::round(v));  // between a and b, so it fits
}

uint8_t lerp_channel(uint8_t a, uint8_t b, double t) {
    return static_cast<uint8_t>(lerp_round(a, b, t));
}

}  // namespace

Status interpolate_param(const PF_ParamDef& earlier, const PF_ParamDef& later, double t,
                         PF_ParamDef& out) {
    const std::string label = "\"" + param_label(earlier) + "\": ";
    if (earlier.param_type != later.param_type) {
        return Status::failure(label + "the keys hold different parameter types");
    }
    if (!(t >= 0.0 && t <= 1.0)) {
        return Status::failure(label + "the key fraction " + std::to_string(t) +
                               " is outside 0 to 1");
    }
    PF_ParamDef result = earlier;
    switch (earlier.param_type) {
        case PF_Param_SLIDER:
            result.u.sd.value = lerp_round(earlier.u.sd.value, later.u.sd.value, t);
            break;
        case PF_Param_FIX_SLIDER:
            result.u.fd.value = lerp_round(earlier.u.fd.value, later.u.fd.value, t);
            break;
        case PF_Param_ANGLE:
            result.u.ad.value = lerp_round(earlier.u.ad.value, later.u.ad.value, t);
            break;
        case PF_Param_POINT:
            result.u.td.x_value = lerp_round(earlier.u.td.x_value, later.u.td.x_value, t);
            result.u.td.y_value = lerp_round(earlier.u.td.y_value, later.u.td.y_value, t);
            break;
        case PF_Param_COLOR: {
            const PF_Pixel& a = earlier.u.cd.value;
            const PF_Pixel& b = later.u.cd.value;
            result.u.cd.value.red = lerp_channel(a.red, b.red, t);
            result.u.cd.value.green = lerp_channel(a.green, b.green, t);
            result.u.cd.value.blue = lerp_channel(a.blue, b.blue, t);
            break;
        }
        case PF_Param_POPUP:
            result.u.pd.value = t < 1.0 ? earlier.u.pd.value : later.u.pd.value;
            break;
        case PF_Param_CHECKBOX:
            result.u.bd.value = t < 1.0 ? earlier.u.bd.value : later.u.bd.value;
            break;
        default:
            return Status::failure(label + "this parameter type holds no value to key");
    }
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
    while (keys[unique[next]].frame <= frame)
        ++next;  // the first key after `frame`
    const ParamKey& a = keys[unique[next - 1]];
    const ParamKey& b = keys[unique[next]];
    const double t =
        (static_cast<double>(frame) - a.frame) / (static_cast<double>(b.frame) - a.frame);
    return interpolate_param(a.def, b.def, t, out);
}

}  // namespace host_io
