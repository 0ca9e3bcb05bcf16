// Sine and cosine at the doubles nearest the multiples of pi/2, where an x87 runtime loses the
// result's precision (32-bit Windows): the float results must be those of the exact
// mathematics. With P = fl(pi), the double nearest pi, and d = pi - P = 1.2246467991473532e-16
// (to 17 digits), the product m P is exact for m a power of two, and
//   sin(m P) = sin(m pi - m d) = -(-1)^m sin(m d) = (-1)^(m+1) m d   (m d < 1e-14, so sin = arg)
//   cos(P / 2) = sin(pi / 2 - P / 2) = d / 2, and sin(P / 2) = 1 to a float.
#include <gtest/gtest.h>

#include "platform/maths.h"

namespace {

constexpr double kP = 3.141592653589793;  // fl(pi)
constexpr double kD = 1.2246467991473532e-16;

TEST(Maths, SineAndCosineAtTheDoublesNearestMultiplesOfPiAreExactToAFloat) {
    const struct {
        double x;
        double sine;  // the exact value, far within a float's precision
        double cosine;
    } cases[] = {
        {kP, kD, -1.0},           {-kP, -kD, -1.0},       {2 * kP, -2 * kD, 1.0},
        {4 * kP, -4 * kD, 1.0},   {8 * kP, -8 * kD, 1.0}, {-16 * kP, 16 * kD, 1.0},
        {32 * kP, -32 * kD, 1.0}, {kP / 2, 1.0, kD / 2},  {-kP / 2, -1.0, kD / 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<float>(platform_maths::sine(c.x)), static_cast<float>(c.sine))
            << "sin " << c.x;
        EXPECT_EQ(static_cast<float>(platform_maths::cosine(c.x)), static_cast<float>(c.cosine))
            << "cos " << c.x;
    }
}

}  // namespace
