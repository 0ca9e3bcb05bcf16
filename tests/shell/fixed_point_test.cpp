#include <gtest/gtest.h>

#include "params/fixed_point.h"

namespace {

TEST(FixedPoint, StoresRoundedToNearestWithHalvesAwayFromZero) {
    struct Case {
        double value;
        PF_Fixed fixed;
    };
    const Case cases[] = {
        {0, 0},
        {0.1, 6554},
        {0.3, 19661},
        {0.35, 22938},
        {0.25, 16384},
        {-0.3, -19661},
        {100, 6553600},
        {-1000, -65536000},
        {10000, 655360000},
        {2.5 / 65536, 3},
        {-2.5 / 65536, -3},
        {0.4999 / 65536, 0},
        {-360, -23592960},
    };
    for (const Case& c : cases)
        EXPECT_EQ(to_fixed(c.value), c.fixed) << c.value;
}

TEST(FixedPoint, ReadsBackThroughFloat) {
    EXPECT_EQ(fixed_to_float(19661), static_cast<float>(19661 / 65536.0));
    EXPECT_EQ(fixed_to_float(-23592960), -360.0f);
    // Below 2^24 every stored value has a float of its own: reading back is exact there.
    for (PF_Fixed f = -(1 << 24); f <= (1 << 24); f += 4099)
        EXPECT_EQ(static_cast<double>(fixed_to_float(f)) * 65536.0, f);
    // Above, the float is the nearest one to value / 65536.
    EXPECT_EQ(fixed_to_float(655360001), 10000.0f);
}

}  // namespace
