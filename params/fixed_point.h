// 16.16 fixed-point values of the host's parameters.
//
// Storing: value × 65536 rounded to the nearest integer, halves away from zero (0.1 → 6554,
// 0.3 → 19661, 0.35 → 22938). Reading back: value / 65536 rounded to float first; derived
// values are computed from that float.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/pf_params.h"
#include "sdk/pf_types.h"

constexpr double kFixedOne = 65536.0;

// |value| must stay below 32768.
constexpr PF_Fixed to_fixed(double value) {
    const double scaled = value * kFixedOne;  // exact: a power-of-two scale
    const double magnitude = scaled < 0 ? -scaled : scaled;
    auto whole = static_cast<int64_t>(magnitude);
    if (magnitude - static_cast<double>(whole) >= 0.5) ++whole;  // exact difference
    return static_cast<PF_Fixed>(scaled < 0 ? -whole : whole);
}

constexpr float fixed_to_float(PF_Fixed value) {
    return static_cast<float>(static_cast<double>(value) / kFixedOne);
}

static_assert(to_fixed(0.1) == 6554 && to_fixed(0.3) == 19661 && to_fixed(0.35) == 22938);
static_assert(to_fixed(-0.3) == -19661 && to_fixed(1.5 / 65536) == 2 &&
              to_fixed(-1.5 / 65536) == -2);

// The value of fixed-slider parameter i of a command's parameter array, as a float.
inline float fixed_param(PF_ParamDef* params[], PF_ParamIndex i) {
    return fixed_to_float(params[i]->u.fd.value);
}

// The decimal with the fewest places (up to 6) that stores as `value` again: 19661 gives 0.3,
// 6554 gives 0.1, 6553600 gives 100.
double fixed_decimal(PF_Fixed value);

// `value` shown with `precision` decimal places.
std::string fixed_text(PF_Fixed value, int precision);
