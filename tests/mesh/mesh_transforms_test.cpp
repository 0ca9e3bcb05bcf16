/*
 * Checks in-place scaling and moving of point arrays, and the float sine and cosine helpers,
 * against exact expected values. The transform tests start from the same five points, keep a copy,
 * transform the array and compare the two. Coordinates are compared as floats, while data that
 * must stay untouched is compared as raw bytes, which also tells -0 from 0 and lets a NaN match
 * itself.
 */
#include "mesh/mesh_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

std::vector<__Point3ds> sample_points() {
    std::vector<__Point3ds> points(5);
    // Clears padding and reserved bytes too, so that the whole-struct memcmp calls compare defined
    // values.
    std::memset(points.data(), 0, points.size() * sizeof(__Point3ds));
    const float xyz[5][3] = {{1.5f, -2.25f, 3},
                             {-0.0f, 0.0f, -0.0f},
                             {1e-30f, -7, 1e30f},
                             {100, 200, -300},
                             {0.1f, 0.2f, 0.3f}};
    for (int i = 0; i < 5; ++i) {
        points[i].x = xyz[i][0];
        points[i].y = xyz[i][1];
        points[i].z = xyz[i][2];
        points[i].active = 1;
        points[i].u = 0.5f;
        points[i].v = 0.98f;
        points[i].has_normal = static_cast<unsigned char>(i % 2);
        points[i].nx = 0.25f * i;
        points[i].ny = -0.5f;
        points[i].nz = 1.0f / (i + 1);
    }
    // NaN is unequal to itself under EXPECT_EQ, so checks on this point have to compare bytes.
    points[4].x = std::numeric_limits<float>::quiet_NaN();
    return points;
}

// Everything of a point except x, y, z, byte for byte.
bool same_except_position(const __Point3ds& a, const __Point3ds& b) {
    // Skips the first 12 bytes, the three 4-byte floats x, y and z; this relies on them leading
    // the struct.
    return std::memcmp(reinterpret_cast<const char*>(&a) + 12,
                       reinterpret_cast<const char*>(&b) + 12, sizeof(__Point3ds) - 12) == 0;
}

TEST(MeshTransforms, ScaleByMinusOneMirrorsThroughTheOrigin) {
    std::vector<__Point3ds> points = sample_points();
    const std::vector<__Point3ds> before = points;
    scale_points(-1.0f, 4, points.data());  // the fifth point is outside the count
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].x, -before[i].x);
        EXPECT_EQ(points[i].y, -before[i].y);
        EXPECT_EQ(points[i].z, -before[i].z);
        EXPECT_TRUE(same_except_position(points[i], before[i]));
    }
    EXPECT_EQ(std::memcmp(&points[4], &before[4], sizeof(__Point3ds)), 0);
    // EXPECT_EQ treats -0 and 0 as equal, so the loop above cannot see the sign; signbit can.
    EXPECT_TRUE(std::signbit(points[1].y));  // 0 * -1 = -0: a true mirror
}

TEST(MeshTransforms, ScaleIsSinglePrecision) {
    std::vector<__Point3ds> points = sample_points();
    scale_points(0.1f, 1, points.data());
    EXPECT_EQ(points[0].x, 1.5f * 0.1f);
    EXPECT_EQ(points[0].y, -2.25f * 0.1f);
}

TEST(MeshTransforms, ZeroMoveKeepsEveryBit) {
    std::vector<__Point3ds> points = sample_points();
    const std::vector<__Point3ds> before = points;
    // Point 1 has x = -0, and plain addition gives -0 + 0 = +0, which changes the sign bit. A zero
    // offset must therefore leave its axis unwritten or otherwise preserve the sign.
    translate_points(0.0f, -0.0f, 0.0f, 5, points.data());
    EXPECT_EQ(std::memcmp(points.data(), before.data(), points.size() * sizeof(__Point3ds)), 0);
}

TEST(MeshTransforms, MoveAddsPerAxisAndLeavesTheRest) {
    std::vector<__Point3ds> points = sample_points();
    const std::vector<__Point3ds> before = points;
    translate_points(10.0f, -0.5f, 0.0f, 4, points.data());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].x, before[i].x + 10.0f);
        EXPECT_EQ(points[i].y, before[i].y - 0.5f);
        // The z offset is 0, so even the -0 of point 1 must survive bit for bit.
        EXPECT_EQ(std::memcmp(&points[i].z, &before[i].z, sizeof(float)), 0);
        EXPECT_TRUE(same_except_position(points[i], before[i]));
    }
    EXPECT_EQ(points[3].x, 110.0f);
    EXPECT_EQ(points[2].x, 10.0f);  // 1e-30 vanishes in single precision
    EXPECT_EQ(std::memcmp(&points[4], &before[4], sizeof(__Point3ds)), 0);
}

TEST(MeshTransforms, NothingToDo) {
    scale_points(2.0f, 10, nullptr);
    translate_points(1, 2, 3, 10, nullptr);
    std::vector<__Point3ds> points = sample_points();
    const std::vector<__Point3ds> before = points;
    scale_points(3.0f, 0, points.data());
    // A negative count must act like zero; converted to unsigned, it would run far past the five
    // points.
    translate_points(1, 1, 1, -2, points.data());
    EXPECT_EQ(std::memcmp(points.data(), before.data(), points.size() * sizeof(__Point3ds)), 0);
}

TEST(MeshTransforms, TrigonometryInDoubleRoundedToFloat) {
    EXPECT_EQ(cos_f(0.0f), 1.0f);
    EXPECT_EQ(sin_f(0.0f), 0.0f);
    // float(pi) is a little above pi: the double sine of it is -8.742278e-8, not 0.
    const float pi = 3.14159265358979f;
    EXPECT_FLOAT_EQ(sin_f(pi), -8.742278e-8f);
    // The double cosine differs from -1 by only about 4e-15, far below float resolution, so it
    // rounds to exactly -1.
    EXPECT_EQ(cos_f(pi), -1.0f);
    // The quotient pi / 3 is itself rounded to float, hence a comparison with a few ULPs of
    // tolerance.
    EXPECT_FLOAT_EQ(cos_f(pi / 3), 0.5f);
    EXPECT_FLOAT_EQ(sin_f(-pi / 6), -0.5f);
    // A large argument: the double result rounded, not a single-precision approximation.
    EXPECT_EQ(sin_f(1e6f), static_cast<float>(-0.34999350217129294));
}

}  // namespace
