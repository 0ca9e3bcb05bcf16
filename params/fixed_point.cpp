/*
 * Turns stored 16.16 values into short decimals and printable text.
 */
#include "params/fixed_point.h"

#include <cmath>
#include <cstdio>

double fixed_decimal(PF_Fixed value) {
    const double exact = value / kFixedOne;
    double scale = 1;
    for (int places = 0; places <= 6; ++places, scale *= 10) {
        const double candidate = std::round(exact * scale) / scale;
        // For 19661, zero places gives 0, which stores as 0; one place gives 0.3, which stores as
        // 19661.
        if (to_fixed(candidate) == value) return candidate;
    }
    return exact;
}

std::string fixed_text(PF_Fixed value, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, value / kFixedOne);
    return text;
}
