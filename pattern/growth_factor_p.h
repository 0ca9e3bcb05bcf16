// Integer growth factors of the builders (private to pattern/).
#pragma once

#include <climits>

// trunc(v) as an int, v being a growth factor evaluated in double (1.15 k, 0.75 n, 0.5 v,
// 1.5 v). Out-of-range values saturate (the store's budget ends a build long before); NaN
// gives 0.
inline int trunc_int(double v) noexcept {
    if (!(v == v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}
