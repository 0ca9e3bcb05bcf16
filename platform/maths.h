// Sine and cosine with the same float results on every system the modules run on.
//
// Linux: the C library's own (correctly rounded). 32-bit Windows: the C runtime computes sin and
// cos with the processor's x87 instructions, which reduce the argument with a 66-bit pi: near a
// multiple of pi (sin) or of pi/2 (cos) the result loses almost all of its precision (sin of the
// double nearest pi gives 1.2246063538e-16 instead of 1.2246467991e-16). Here the argument is
// reduced first, in three parts of pi/2 (the classic 33-bit split, exact products up to
// |x| < 2^20 * pi/2); within 1/16 of a multiple of pi/2 the result is taken from the reduced
// argument, where the runtime is accurate, with the reduction's tail carried as a correction.
// Elsewhere the runtime's own result is within an ulp of a double. Results then agree with
// Linux to the last bit of a float. Arguments beyond the split's range go to the runtime.
#pragma once

#include <cmath>

namespace platform_maths {

#if defined(_WIN32)
// x = n * pi/2 + (y0 + y1), |y0 + y1| <= about pi/4; returns n mod 4, or -1 when out of range.
inline int reduce_half_pi(double x, double* y0, double* y1) {
    constexpr double kInvHalfPi = 6.36619772367581382433e-01;
    constexpr double kPart1 = 1.57079632673412561417e+00;  // first 33 bits of pi/2
    constexpr double kTail1 = 6.07710050650619224932e-11;  // pi/2 - kPart1
    constexpr double kPart2 = 6.07710050630396597660e-11;  // next 33 bits
    constexpr double kTail2 = 2.02226624879595063154e-21;  // pi/2 - (kPart1 + kPart2)
    constexpr double kPart3 = 2.02226624871116645580e-21;  // next 33 bits
    constexpr double kTail3 = 8.47842766036889956997e-32;  // the rest
    if (!(std::fabs(x) < 1.0e6)) return -1;
    const double n = std::nearbyint(x * kInvHalfPi);
    double r = x - n * kPart1;  // exact
    double w = n * kTail1;
    double y = r - w;
    int exponent_x = 0, exponent_y = 0;
    std::frexp(x, &exponent_x);
    std::frexp(y, &exponent_y);
    if (y != 0 && exponent_x - exponent_y > 16) {  // cancellation: one more part
        double t = r;
        w = n * kPart2;
        r = t - w;
        w = n * kTail2 - ((t - r) - w);
        y = r - w;
        std::frexp(y, &exponent_y);
        if (y != 0 && exponent_x - exponent_y > 49) {  // and a third
            t = r;
            w = n * kPart3;
            r = t - w;
            w = n * kTail3 - ((t - r) - w);
            y = r - w;
        }
    }
    *y0 = y;
    *y1 = (r - y) - w;
    return static_cast<int>(static_cast<long long>(n) & 3);
}

constexpr double kNearMultiple = 0.0625;

inline double sine(double x) {
    double a = 0, b = 0;
    const int quadrant = reduce_half_pi(x, &a, &b);
    if (quadrant < 0 || std::fabs(a) > kNearMultiple) return std::sin(x);
    switch (quadrant) {
        case 0:
            return std::sin(a) + b * std::cos(a);
        case 1:
            return std::cos(a) - b * std::sin(a);
        case 2:
            return -(std::sin(a) + b * std::cos(a));
        case 3:
            return -(std::cos(a) - b * std::sin(a));
        default:
            return std::sin(x);
    }
}

inline double cosine(double x) {
    double a = 0, b = 0;
    const int quadrant = reduce_half_pi(x, &a, &b);
    if (quadrant < 0 || std::fabs(a) > kNearMultiple) return std::cos(x);
    switch (quadrant) {
        case 0:
            return std::cos(a) - b * std::sin(a);
        case 1:
            return -(std::sin(a) + b * std::cos(a));
        case 2:
            return -(std::cos(a) - b * std::sin(a));
        case 3:
            return std::sin(a) + b * std::cos(a);
        default:
            return std::cos(x);
    }
}
#else
inline double sine(double x) {
    return std::sin(x);
}
inline double cosine(double x) {
    return std::cos(x);
}
#endif

}  // namespace platform_maths
