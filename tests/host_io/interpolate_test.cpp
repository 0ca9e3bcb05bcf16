/*
 * Tests interpolation between two parameter records and the lookup of a value at a frame from a
 * list of keys. The records come from the builders in param_defs.h with only the value fields
 * changed, so ranges and defaults stay as registered. The first tests call interpolate_param
 * directly with a fraction t from 0 to 1. The last one goes through param_at_frame, which has to
 * pick the surrounding keys before a value can be blended.
 */
#include "host/io/interpolate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/host_io/param_defs.h"

namespace {

using namespace host_io_test;
using host_io::interpolate_param;

// The value is written past the builder, so it may lie outside 0 to 10000; the -10 used below
// shows that interpolation does not clamp to the registered range.
PF_ParamDef with_slider(int32_t v) {
    PF_ParamDef d = slider("Max Triangles", 0, 10000, 3);
    d.u.sd.value = v;
    return d;
}
PF_ParamDef with_fixed(PF_Fixed v) {
    PF_ParamDef d = fixed("Refraction", -k1000, k1000, 0, 2);
    d.u.fd.value = v;
    return d;
}

TEST(Interpolate, NumbersMoveLinearlyAndRoundHalvesAwayFromZero) {
    struct Case {
        PF_ParamDef a, b;
        double t;
        int32_t want;
    };
    // The INT32_MIN to INT32_MAX rows span 4294967295 units, more than an int32_t holds, so the
    // difference must be taken in a wider type to land exactly on either end.
    const Case cases[] = {
        {with_slider(0), with_slider(10), 0.0, 0},
        {with_slider(0), with_slider(10), 1.0, 10},
        {with_slider(0), with_slider(10), 0.25, 3},    // 2.5 -> 3
        {with_slider(0), with_slider(-10), 0.25, -3},  // -2.5 -> -3
        {with_slider(0), with_slider(10), 0.24, 2},
        {with_slider(7), with_slider(7), 0.5, 7},
        {with_fixed(0), with_fixed(1), 0.5, 1},
        {with_fixed(0), with_fixed(-1), 0.5, -1},
        {with_fixed(-65536000), with_fixed(65536000), 0.5, 0},
        {with_fixed(INT32_MIN), with_fixed(INT32_MAX), 1.0, INT32_MAX},
        {with_fixed(INT32_MIN), with_fixed(INT32_MAX), 0.0, INT32_MIN},
    };
    for (const Case& c : cases) {
        PF_ParamDef out{};
        ASSERT_TRUE(interpolate_param(c.a, c.b, c.t, out).ok());
        // The value fields share a union, so the type copied into out decides which member may be
        // read.
        const int32_t got = out.param_type == PF_Param_SLIDER ? out.u.sd.value : out.u.fd.value;
        EXPECT_EQ(got, c.want) << "t " << c.t;
    }
}

// At 0.75 the angle runs from -360 through 540 degrees of its 720 degree span and ends at 180.
TEST(Interpolate, AnglesPointsAndColoursMoveTooButPopupsAndCheckboxesHold) {
    PF_ParamDef a = angle("Angle", -360 * 65536), b = angle("Angle", 360 * 65536);
    PF_ParamDef out{};
    ASSERT_TRUE(interpolate_param(a, b, 0.75, out).ok());
    EXPECT_EQ(out.u.ad.value, 180 * 65536);

    PF_ParamDef p = point("Position"), q = point("Position");
    q.u.td.x_value = 0;
    q.u.td.y_value = 1081 << 16;
    ASSERT_TRUE(interpolate_param(p, q, 0.5, out).ok());
    EXPECT_EQ(out.u.td.x_value, 480 << 16);
    EXPECT_EQ(out.u.td.y_value, (540 << 16) + (1081 << 15) - (540 << 15));  // 810.5 px
    // The same out is reused for several types, so a successful call must replace the whole record
    // and not just its value.
    EXPECT_EQ(out.u.td.x_dflt, 50 << 16);  // the rest of the record is the earlier key's

    PF_ParamDef c = color("Diffuse", 0, 255, 100), d = color("Diffuse", 255, 0, 101);
    // Alpha is 9 on the earlier key and 0 on the later one; a result of 9 shows that alpha is
    // taken from the earlier key and not blended.
    c.u.cd.value.alpha = 9;
    ASSERT_TRUE(interpolate_param(c, d, 0.5, out).ok());
    EXPECT_EQ(std::vector<int>({out.u.cd.value.alpha, out.u.cd.value.red, out.u.cd.value.green,
                                out.u.cd.value.blue}),
              std::vector<int>({9, 128, 128, 101}));  // 127.5 -> 128, 100.5 -> 101

    PF_ParamDef m = popup("Mask Kind", kMaskKindNames, 7, 1),
                n = popup("Mask Kind", kMaskKindNames, 7, 7);
    PF_ParamDef on = checkbox("Glass", 1), off = checkbox("Glass", 0);
    // A choice has no halfway state, so the earlier key's value lasts through 0.999 and changes
    // only at exactly 1.0.
    for (double t : {0.0, 0.5, 0.999}) {
        ASSERT_TRUE(interpolate_param(m, n, t, out).ok());
        EXPECT_EQ(out.u.pd.value, 1) << t;
        ASSERT_TRUE(interpolate_param(on, off, t, out).ok());
        EXPECT_EQ(out.u.bd.value, 1) << t;
    }
    ASSERT_TRUE(interpolate_param(m, n, 1.0, out).ok());
    EXPECT_EQ(out.u.pd.value, 7);
    ASSERT_TRUE(interpolate_param(on, off, 1.0, out).ok());
    EXPECT_EQ(out.u.bd.value, 0);
}

TEST(Interpolate, RefusesMismatchedKeysAndBadFractions) {
    // The 42 is a marker: it must survive all the refusals below, which shows that a failed call
    // leaves out alone.
    PF_ParamDef out = with_slider(42);
    EXPECT_EQ(interpolate_param(with_slider(1), with_fixed(2), 0.5, out).error,
              "\"Max Triangles\": the keys hold different parameter types");
    EXPECT_FALSE(interpolate_param(with_slider(1), with_slider(2), -0.01, out).ok());
    EXPECT_FALSE(interpolate_param(with_slider(1), with_slider(2), 1.01, out).ok());
    // NaN compares false with everything, so a check written as t < 0 or t > 1 would let it pass.
    EXPECT_FALSE(interpolate_param(with_slider(1), with_slider(2), std::nan(""), out).ok());
    // Both keys have the same type here, so the refusal comes from the layer type itself and not
    // from a mismatch.
    PF_ParamDef layer = blank(PF_Param_LAYER, "Texture Reflection");
    EXPECT_FALSE(interpolate_param(layer, layer, 0.5, out).ok());
    EXPECT_EQ(out.u.sd.value, 42);
}

TEST(Interpolate, ValueAtFrameHoldsOutsideTheKeysAndUsesTheLastKeyOfAFrame) {
    // The keys are out of order on purpose, so the lookup may not rely on sorted input.
    std::vector<host_io::ParamKey> keys = {
        {30, with_slider(100)},
        {10, with_slider(0)},
        {20, with_slider(50)},
        {20, with_slider(60)},  // given later on the same frame: this one counts
    };
    // Frames 15, 19 and 25 tell the two keys on frame 20 apart: with 60 they give 30, 54 and 80,
    // while 50 would give 25, 45 and 75.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0},   {10, 0},   {15, 30},  {19, 54},       {20, 60},
        {25, 80}, {30, 100}, {31, 100}, {INT32_MIN, 0}, {INT32_MAX, 100},
    };
    for (const auto& [frame, want] : cases) {
        PF_ParamDef out{};
        ASSERT_TRUE(host_io::param_at_frame(keys, frame, out).ok());
        EXPECT_EQ(out.u.sd.value, want) << "frame " << frame;
    }
    PF_ParamDef out{};
    // With no keys there is no value to hold, so the call fails; one key, as below, is enough for
    // any frame.
    EXPECT_FALSE(host_io::param_at_frame({}, 0, out).ok());
    keys = {{5, with_slider(9)}};
    ASSERT_TRUE(host_io::param_at_frame(keys, 100, out).ok());
    EXPECT_EQ(out.u.sd.value, 9);
}

}  // namespace
