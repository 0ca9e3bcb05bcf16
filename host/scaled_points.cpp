/*
 * Divides the store's point values in place and writes the saved ones back on destruction, so the
 * store must outlive the object and its parameters must not move meanwhile.
 */
#include "host/scaled_points.h"

#include <cmath>

namespace {

PF_Fixed scaled(PF_Fixed value, int32_t factor) {
    // Halves round away from zero: 65537 / 2 = 32768.5 becomes 32769.
    return static_cast<PF_Fixed>(std::lround(static_cast<double>(value) / factor));
}

}  // namespace

ScaledPoints::ScaledPoints(ParamStore& store, int32_t factor) {
    if (factor <= 1) return;
    for (PF_ParamIndex i = 1; i <= stored_param_count(store); ++i) {
        StoredParam* p = stored_param(store, i);
        if (p->value.param_type != PF_Param_POINT) continue;
        saved_.push_back({p, p->value.u.td.x_value, p->value.u.td.y_value});
        p->value.u.td.x_value = scaled(p->value.u.td.x_value, factor);
        p->value.u.td.y_value = scaled(p->value.u.td.y_value, factor);
    }
}

ScaledPoints::~ScaledPoints() {
    for (const Saved& s : saved_) {
        s.param->value.u.td.x_value = s.x;
        s.param->value.u.td.y_value = s.y;
    }
}
