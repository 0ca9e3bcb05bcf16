// Branch fronds: the base triangle's winding fix and its sub-operations, the fan sizes and
// triangle counts per depth, the side rule, child directions, decay floors, the counter-driven
// depths and the discarded depth-0 draw.
#include "pattern/fronds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pattern_fixture.h"

namespace {

using pattern_test::dist;
using pattern_test::StoreTest;
using pattern_test::values_after;

constexpr double kPi = 3.141592653589793;

double angle_diff(double a, double b) {
    double d = std::fmod(a - b, 2 * kPi);
    if (d > kPi) d -= 2 * kPi;
    if (d <= -kPi) d += 2 * kPi;
    return d;
}

double blade_angle(const StoredVertex& from, const StoredVertex& to) {
    return std::atan2(static_cast<double>(to.y) - from.y, static_cast<double>(to.x) - from.x);
}

// ---- base triangle ---------------------------------------------------------------------------

TEST(FrondBaseParts, PolarAngleRunsFromJustAbove0To2PiByQuadrant) {
    struct Case {
        float dx, dy;
        double angle;
    };
    const Case cases[] = {
        {1, 0, 2 * kPi},
        {1, 1, kPi / 4},
        {0, 1, kPi / 2},
        {-1, 1, 3 * kPi / 4},
        {-1, 0, kPi},
        {-1, -1, 5 * kPi / 4},
        {0, -1, 3 * kPi / 2},
        {1, -1, 7 * kPi / 4},
        {3, 4, std::atan2(4.0, 3.0)},
        {-4, -3, kPi + std::atan2(3.0, 4.0)},
    };
    for (const Case& c : cases) {
        const FrondPoint a{10, -5};
        const FrondPoint b{10 + c.dx, -5 + c.dy};
        EXPECT_NEAR(polar_angle(a, b), c.angle, 2e-6) << c.dx << ", " << c.dy;
    }
}

TEST(FrondBaseParts, LowestVertexEdgePicksTheLargestYAndTheLaterOnATie) {
    const FrondEdge edges[3] = {{0, 1}, {1, 2}, {2, 0}};
    struct Case {
        FrondPoint p[3];
        int edge;
    };
    const Case cases[] = {
        {{{0, 5}, {1, 2}, {2, 3}}, 0}, {{{0, 1}, {1, 7}, {2, 3}}, 1}, {{{0, 1}, {1, 2}, {2, 3}}, 2},
        {{{0, 4}, {1, 4}, {2, 3}}, 1}, {{{0, 4}, {1, 4}, {2, 4}}, 2}, {{{0, 4}, {1, 0}, {2, 4}}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lowest_vertex_edge(3, c.p, edges), c.edge);
}

TEST(FrondBaseParts, RotateEdgesBringsThePickedEdgeFirstKeepingTheCycle) {
    for (int first = 0; first < 3; ++first) {
        FrondEdge e[3] = {{0, 1}, {1, 2}, {2, 0}};
        rotate_edges(3, first, e);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(e[i].from, (first + i) % 3);
            EXPECT_EQ(e[i].to, (first + i + 1) % 3);
        }
    }
}

TEST(FrondBaseParts, FixWindingMakesTheTurnFromBToCPositiveAndUnderHalfATurn) {
    const FrondEdge e[3] = {{0, 1}, {1, 2}, {2, 0}};
    // A = p0; B = p1, C = p2.
    FrondPoint turned_right[3] = {{0, 0}, {10, 1}, {0, 10}};  // B near +x, C at +y: right already
    EXPECT_TRUE(fix_winding(e, turned_right));
    EXPECT_EQ(turned_right[1].x, 10);
    EXPECT_EQ(turned_right[2].y, 10);
    // Straight along +x has the angle 2 pi, so B there counts as turned past C: exchanged.
    FrondPoint along_x[3] = {{0, 0}, {10, 0}, {0, 10}};
    EXPECT_TRUE(fix_winding(e, along_x));
    EXPECT_EQ(along_x[1].x, 0);
    EXPECT_EQ(along_x[2].x, 10);
    FrondPoint turned_wrong[3] = {{0, 0}, {0, 10}, {10, 0}};
    EXPECT_TRUE(fix_winding(e, turned_wrong));
    EXPECT_EQ(turned_wrong[1].x, 10);  // B and C exchanged
    EXPECT_EQ(turned_wrong[1].y, 0);
    EXPECT_EQ(turned_wrong[2].x, 0);
    EXPECT_EQ(turned_wrong[2].y, 10);
    FrondPoint wide[3] = {{0, 0}, {10, 1}, {10, -1}};  // from B (+x, just below) to C: 2 pi - small
    EXPECT_TRUE(fix_winding(e, wide));
    EXPECT_EQ(wide[1].y, -1);
    // Degenerate: a corner on A, or B and C in one direction from A: nothing changes.
    FrondPoint on_a[3] = {{1, 1}, {1, 1}, {5, 0}};
    EXPECT_FALSE(fix_winding(e, on_a));
    EXPECT_EQ(on_a[2].x, 5);
    FrondPoint in_line[3] = {{0, 0}, {-10, -1}, {-20, -2}};
    EXPECT_FALSE(fix_winding(e, in_line));
    EXPECT_EQ(in_line[1].x, -10);
}

using FrondBase = StoreTest;

TEST_F(FrondBase, ApexRisesAlongTheDirectionAndTheWindingIsFixedFromTheLowestCorner) {
    struct Case {
        float dx, dy;
        bool exchanged;  // p0 and p2 trade coordinates
    };
    // Step from (0, 0) to (10, 0). Growing up (-y), the lowest corner is the end (tie, later
    // edge wins): A = end, B = apex, C = start, turning the wrong way, so apex and start
    // exchange. Growing down, the apex is lowest and the turn from start to end is right.
    const Case cases[] = {{0, -1, true}, {0, 1, false}};
    for (const Case& c : cases) {
        for (uint32_t s : {0u, 1212u}) {
            restart();
            const int r = values_after(s, 1)[0];
            seed(s);
            const float h = 6;
            build_frond_base(list_, 0, 0, 10, 0, c.dx, c.dy, h);
            EXPECT_EQ(draws(), 1);
            const float u = static_cast<float>(r % 1000) / 1000.0f;
            const float hh = h * u + h / 2;
            const std::vector<StoredTriangle> t = triangles();
            ASSERT_EQ(t.size(), 1u);
            EXPECT_EQ(g_triangle_count, 1);
            const StoredVertex* v = t[0].v;
            const float apex_x = 5 + hh * c.dx, apex_y = 0 + hh * c.dy;
            const float start[2] = {0, 0}, apex[2] = {apex_x, apex_y};
            const float* p0 = c.exchanged ? apex : start;
            const float* p2 = c.exchanged ? start : apex;
            EXPECT_EQ(v[0].x, p0[0]);
            EXPECT_EQ(v[0].y, p0[1]);
            EXPECT_EQ(v[1].x, 10);
            EXPECT_EQ(v[1].y, 0);
            EXPECT_EQ(v[2].x, p2[0]);
            EXPECT_EQ(v[2].y, p2[1]);
            // Depths stay with the slots.
            EXPECT_EQ(v[0].z, u * hh);
            EXPECT_EQ(v[1].z, u * h);
            EXPECT_EQ(v[2].z, 0);
        }
    }
}

TEST_F(FrondBase, DegenerateStepIsStoredUnchangedWithoutWindingFix) {
    seed(5);
    build_frond_base(list_, 3, 4, 3, 4, 0, -1, 0);
    const std::vector<StoredTriangle> t = triangles();
    ASSERT_EQ(t.size(), 1u);
    for (const StoredVertex& v : t[0].v) {
        EXPECT_EQ(v.x, 3);
        EXPECT_EQ(v.y, 4);
        EXPECT_EQ(v.z, 0);
        EXPECT_FALSE(std::isnan(v.nx) || std::isnan(v.ny) || std::isnan(v.nz));
    }
}

// ---- grow_frond --------------------------------------------------------------------------------

struct Frond {
    int seed_index = 0;
    unsigned char kind = 2;
    int depth = 0;
    float x = 0, y = 0, z = 0, dx = 1, dy = 0;
    float width = 0.3f, length = 15, pl = 0.1f, pw = 0.1f, dispersion = 0.25f, blend = 0.5f;
    int max_triangles = 3, limit = 3;
};

class Fronds : public StoreTest {
  protected:
    void grow(const Frond& f) {
        FrondSettings settings;
        settings.kind = f.kind;
        settings.max_triangles = f.max_triangles;
        settings.max_iterations = f.limit;
        settings.dispersion = f.dispersion;
        settings.blend = f.blend;
        settings.length_decay = f.pl;
        settings.width_decay = f.pw;
        FrondFan fan;
        fan.seed_index = f.seed_index;
        fan.depth = f.depth;
        fan.x = f.x, fan.y = f.y, fan.z = f.z;
        fan.dx = f.dx, fan.dy = f.dy;
        fan.blade_width = f.width;
        fan.blade_length = f.length;
        grow_frond(list_, settings, fan);
    }
};

TEST_F(Fronds, TriangleCountsFollowMaxTrianglesAndTheDepthLimit) {
    struct Case {
        int max_triangles, limit;
        int triangles;  // every one also counted in g_triangle_count
        int draws;
    };
    const Case cases[] = {
        // v = 0 or 1: one blade in every fan, 1 + 2 + 4 for w = 3. Draws: 1 discarded + 1 size +
        // 1 blade at depth 0, 1 size + 1 blade in each of the 6 deeper fans.
        {0, 3, 7, 3 + 6 * 2},
        {1, 3, 7, 3 + 6 * 2},
        // w = 1: only the depth-0 fan of trunc(0.5 v) blades (with a second size draw).
        {10, 1, 5, 1 + 2 + 5},
        {1, 1, 1, 3},
        // v = 10, w = 3: 5 + 10 x 7 + 140 x 11.
        {10, 3, 5 + 10 * 7 + 140 * 11, -1},
        // w = 0 is not taken modulo anything: the depth-0 fan still grows.
        {4, 0, 2, 1 + 2 + 2},
    };
    for (const Case& c : cases) {
        restart();
        seed(99);
        Frond f;
        f.max_triangles = c.max_triangles;
        f.limit = c.limit;
        grow(f);
        EXPECT_EQ(static_cast<int>(triangles().size()), c.triangles)
            << "v " << c.max_triangles << " w " << c.limit;
        EXPECT_EQ(g_triangle_count, c.triangles);
        if (c.draws >= 0) {
            EXPECT_EQ(draws(), c.draws) << "v " << c.max_triangles << " w " << c.limit;
        }
    }
}

TEST_F(Fronds, DepthZeroDiscardsItsFirstDrawAndDeeperCallsDoNot) {
    // One blade (v = 0), no dispersion, along +x: P1 lies L (e + 0.5) out, e from the blade draw.
    for (uint32_t s : {3u, 1212u}) {
        const std::vector<int> v = values_after(s, 3);
        for (int depth : {0, 1}) {
            restart();
            seed(s);
            Frond f;
            f.depth = depth;
            f.limit = depth + 1;
            f.max_triangles = 0;
            f.dispersion = 0;
            f.length = 10;
            grow(f);
            const std::vector<StoredTriangle> t = triangles();
            ASSERT_EQ(t.size(), 1u);
            EXPECT_EQ(draws(), depth == 0 ? 3 : 2);
            const int blade_draw = depth == 0 ? v[2] : v[1];
            const float e = static_cast<float>(blade_draw % 1000) / 1000.0f;
            EXPECT_FLOAT_EQ(t[0].v[1].x, f.length * (e + 0.5f)) << "depth " << depth;
            EXPECT_EQ(t[0].v[1].y, 0.0f);
        }
    }
}

TEST_F(Fronds, FanOpensAlongTheDirectionOrBackedOffOnTheOtherSide) {
    struct Case {
        float dx, dy;
        double angle;  // of the first blade's P1 with no dispersion
    };
    const double k = 2, a = 0.1;  // v = 4 gives 2 blades; side -1 backs off by 2 k A
    const Case cases[] = {
        {1, 0, 0},       {0, 1, 1.5707964},    {0, -1, -1.5707964},    {-1, 0, -3.141592},
        {1, 1, kPi / 4}, {-1, 1, 3 * kPi / 4}, {-1, -1, -3 * kPi / 4}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        for (int seed_index : {0, 1}) {  // kind 3 flips on odd seed steps
            restart();
            seed(8);
            Frond f;
            f.kind = 3;
            f.seed_index = seed_index;
            f.dx = c.dx;
            f.dy = c.dy;
            f.dispersion = 0;
            f.width = static_cast<float>(a);
            f.max_triangles = 4;
            f.limit = 1;
            grow(f);
            const std::vector<StoredTriangle> t = triangles();
            ASSERT_EQ(t.size(), 2u);
            const double expect = c.angle - (seed_index % 2 ? 2 * k * a : 0);
            EXPECT_NEAR(angle_diff(blade_angle(t[0].v[0], t[0].v[1]), expect), 0, 1e-5)
                << c.dx << ", " << c.dy << " seed index " << seed_index;
        }
    }
}

TEST_F(Fronds, SideAlternatesByLevelForKind1BySeedStepForKind3AndNeverForKind2) {
    struct Case {
        unsigned char kind;
        int seed_index, depth;
        bool flipped;
    };
    const Case cases[] = {
        {1, 0, 0, false}, {1, 0, 1, true},  {1, 1, 2, false}, {1, 4, 3, true}, {2, 1, 1, false},
        {2, 3, 0, false}, {3, 0, 1, false}, {3, 1, 0, true},  {3, 1, 1, true}, {3, -3, 2, true},
    };
    for (const Case& c : cases) {
        restart();
        seed(8);
        Frond f;
        f.kind = c.kind;
        f.seed_index = c.seed_index;
        f.depth = c.depth;
        f.limit = c.depth + 1;
        f.dispersion = 0;
        f.width = 0.1f;
        f.max_triangles = 2;  // one blade: k = 1
        grow(f);
        const std::vector<StoredTriangle> t = triangles();
        ASSERT_EQ(t.size(), 1u);
        EXPECT_NEAR(blade_angle(t[0].v[0], t[0].v[1]), c.flipped ? -0.2 : 0.0, 1e-5)
            << "kind " << int(c.kind) << " seed " << c.seed_index << " depth " << c.depth;
    }
}

TEST_F(Fronds, BladesFanOutSideBySideAndAlternateShortAndLong) {
    restart();
    const std::vector<int> v = values_after(21, 8);
    seed(21);
    Frond f;
    f.max_triangles = 8;  // 4 blades
    f.limit = 1;
    f.dispersion = 0;
    f.width = 0.2f;
    f.length = 10;
    grow(f);
    const std::vector<StoredTriangle> t = triangles();
    ASSERT_EQ(t.size(), 4u);
    // Draws: discarded, size, second size, then one per blade.
    double theta = 0, rad = 0;
    for (int i = 0; i < 4; ++i) {
        const double e = static_cast<float>(v[3 + i] % 1000) / 1000.0f;
        if (i == 0) theta = (e * e - 0.5) * 0;
        if (i == 0 || i % 2 == 1) rad = f.length * (e + 0.5);
        EXPECT_NEAR(dist(t[i].v[0].x, t[i].v[0].y, t[i].v[1].x, t[i].v[1].y), rad, 1e-4);
        EXPECT_NEAR(angle_diff(blade_angle(t[i].v[0], t[i].v[1]), theta), 0, 1e-5) << i;
        theta += f.width * (e + 0.25);
        rad += f.length * e * e;
        EXPECT_NEAR(dist(t[i].v[0].x, t[i].v[0].y, t[i].v[2].x, t[i].v[2].y), rad, 1e-4);
        EXPECT_NEAR(angle_diff(blade_angle(t[i].v[0], t[i].v[2]), theta), 0, 1e-5) << i;
    }
}

TEST_F(Fronds, BladeDepthsFollowCosOfTheRunningTriangleNumber) {
    for (int earlier : {0, 1, 100, 12345}) {
        restart();
        g_triangle_count = earlier;
        seed(6);
        Frond f;
        f.z = 7;
        f.max_triangles = 4;
        f.limit = 1;
        grow(f);
        const std::vector<StoredTriangle> t = triangles();
        ASSERT_EQ(t.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const int n = earlier + i + 1;  // the counter after this blade's increment
            const StoredVertex* v = t[i].v;
            EXPECT_EQ(v[0].z, f.z);
            const double r1 = dist(v[0].x, v[0].y, v[1].x, v[1].y);
            const double r2 = dist(v[0].x, v[0].y, v[2].x, v[2].y);
            EXPECT_NEAR(v[1].z, f.z + r1 * std::cos(n - 1.0), 1e-4) << "earlier " << earlier;
            EXPECT_NEAR(v[2].z, f.z + r2 * std::cos(static_cast<double>(n)), 1e-4);
        }
        EXPECT_EQ(g_triangle_count, earlier + 2);
    }
}

TEST_F(Fronds, ChildrenGrowFromTheOuterCornersAlongBlendedAndPlainPerpendiculars) {
    // One blade per fan, w = 2: triangle 0 at depth 0, then its P1 child, then its P2 child.
    // No dispersion: each child's blade leaves along the child's direction.
    for (float blend : {0.0f, 0.4f, 1.0f}) {
        restart();
        seed(13);
        Frond f;
        f.max_triangles = 0;
        f.limit = 2;
        f.dispersion = 0;
        f.blend = blend;
        f.dx = 0.6f;
        f.dy = 0.8f;
        f.z = 3;
        grow(f);
        const std::vector<StoredTriangle> t = triangles();
        ASSERT_EQ(t.size(), 3u);
        const StoredVertex* parent = t[0].v;
        // The stored normals' (nx, ny) are the edge perpendiculars E12, E23, E31.
        const double c1x = blend * (parent[0].nx + parent[1].nx) / 2 + (1 - blend) * f.dx;
        const double c1y = blend * (parent[0].ny + parent[1].ny) / 2 + (1 - blend) * f.dy;
        const double c2x = (parent[2].nx + parent[1].nx) / 2;
        const double c2y = (parent[2].ny + parent[1].ny) / 2;
        EXPECT_EQ(t[1].v[0].x, parent[1].x);
        EXPECT_EQ(t[1].v[0].y, parent[1].y);
        EXPECT_EQ(t[1].v[0].z, f.z);  // children keep the parent's z
        EXPECT_EQ(t[2].v[0].x, parent[2].x);
        EXPECT_EQ(t[2].v[0].y, parent[2].y);
        EXPECT_EQ(t[2].v[0].z, f.z);
        EXPECT_NEAR(angle_diff(blade_angle(t[1].v[0], t[1].v[1]), std::atan2(c1y, c1x)), 0, 1e-4)
            << "blend " << blend;
        EXPECT_NEAR(angle_diff(blade_angle(t[2].v[0], t[2].v[1]), std::atan2(c2y, c2x)), 0, 1e-4)
            << "blend " << blend;
    }
}

TEST_F(Fronds, WidthAndLengthNeverShrinkBelowTheirFloors) {
    // v = 0: one blade per fan, in depth-first order: depths 0, 1, 2, 2, 1, 2, 2.
    const int depth_of[7] = {0, 1, 2, 2, 1, 2, 2};
    for (float decay : {1.0f, 5.0f, 0.999f}) {
        restart();
        seed(17);
        Frond f;
        f.max_triangles = 0;
        f.limit = 3;
        f.dispersion = 0;
        f.width = 0.5f;
        f.length = 1;
        f.pl = decay;
        f.pw = decay;
        grow(f);
        const std::vector<StoredTriangle> t = triangles();
        ASSERT_EQ(t.size(), 7u);
        for (int i = 0; i < 7; ++i) {
            if (depth_of[i] == 0) continue;
            const StoredVertex* v = t[i].v;
            // Length 0.001: |P1 - base| = L (e + 0.5) in [0.0005, 0.0015].
            const double r1 = dist(v[0].x, v[0].y, v[1].x, v[1].y);
            EXPECT_GE(r1, 0.0005 - 2e-5) << "decay " << decay << " triangle " << i;
            EXPECT_LE(r1, 0.0015 + 2e-5) << "decay " << decay << " triangle " << i;
            // Width 0.01: the blade opens by A (e + 0.25), at least 0.0025.
            const double opening =
                std::fabs(angle_diff(blade_angle(v[0], v[2]), blade_angle(v[0], v[1])));
            EXPECT_GE(opening, 0.0025 * 0.8) << "decay " << decay << " triangle " << i;
            EXPECT_LE(opening, 0.0125 * 1.2) << "decay " << decay << " triangle " << i;
        }
    }
}

}  // namespace
