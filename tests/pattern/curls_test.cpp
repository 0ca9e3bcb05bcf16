// Curl, chain, fan and fern builders: geometry checked against the spiral's closed form (eye,
// end point, chord and tangent lengths), the draw order and counts, the sub-curl rule, the
// chain's growth rules and lead-ins, the fern's stem and frond pairs, and bearing_degrees.
#include "pattern/curls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pattern_fixture.h"

namespace {

using pattern_test::dist;
using pattern_test::StoreTest;
using pattern_test::values_after;

constexpr double kPi = 3.141592653589793;

// Angle difference folded into (-pi, pi].
double angle_diff(double a, double b) {
    // fmod keeps the sign of a - b and leaves it within one turn either way, so a single
    // correction is enough. With a = -3 and b = 3 the remainder is -6, which becomes about 0.283.
    double d = std::fmod(a - b, 2 * kPi);
    if (d > kPi) d -= 2 * kPi;
    if (d <= -kPi) d += 2 * kPi;
    return d;
}

// Gives the heading from the first point to the second, in radians. Both subtractions run in
// double, so no float rounding is added. atan2 jumps by a full turn at pi, so compare the result
// through angle_diff rather than directly.
double direction(float fx, float fy, float tx, float ty) {
    return std::atan2(static_cast<double>(ty) - fy, static_cast<double>(tx) - fx);
}

using Curls = StoreTest;

// One row of build_curl inputs. The rows are filled by position, so the field order must stay in
// step with the case table.
struct CurlGeometry {
    float cx, cy, z, rot, sweep, radius, width;
};

// A curl of one step is the smallest that builds: one triangle at the full radius and one at the
// eye, where the radius has run out. That makes both ends of the spiral checkable without
// following any steps in between.
TEST_F(Curls, OneStepCurlRunsFromTheCentreToTheEyeAndEndsHalfway) {
    // The rows cover both sweep signs, a sweep beyond pi, and a depth low enough that z + radius
    // is negative (-30 + 25 = -5).
    const CurlGeometry cases[] = {
        {10, 20, 0, 0.3f, 2.0f, 50, 0.5f},
        {-7, 3, 12, -1.1f, -2.5f, 80, 1.5f},
        {0, 0, -30, 2.0f, 4.0f, 25, 0.1f},
    };
    for (const CurlGeometry& g : cases) {
        for (uint32_t s : {0u, 5u, 1212u}) {  // any first draw: trunc(0.75) = 0 never branches
            restart();
            seed(s);
            // The end point starts far outside the figure, so a build that fails to write it
            // cannot pass the comparison below.
            float ex = 1e9f, ey = 1e9f;
            build_curl(list_, g.cx, g.cy, g.z, g.rot, g.sweep, g.radius, 1, g.width, 0, &ex, &ey);
            const std::vector<StoredTriangle> t = triangles();
            ASSERT_EQ(t.size(), 2u);
            EXPECT_EQ(g_triangle_count, 2);
            EXPECT_EQ(draws(), 1);
            // The centre lies at angle rot as seen from the eye, so the eye is one radius away in
            // the opposite direction. In the first row x is 10 - 50 cos 0.3, about -37.8.
            const float eye_x = g.cx - g.radius * std::cos(g.rot);
            const float eye_y = g.cy - g.radius * std::sin(g.rot);
            EXPECT_NEAR(t[0].v[0].x, g.cx, 1e-3);
            EXPECT_NEAR(t[0].v[0].y, g.cy, 1e-3);
            EXPECT_NEAR(t[1].v[0].x, eye_x, 1e-3);
            EXPECT_NEAR(t[1].v[0].y, eye_y, 1e-3);
            // End point: the spiral point at half the sweep and half the radius.
            const double end_dir = g.rot - g.sweep / 2;
            // The angle about the eye falls from rot by the share of the sweep covered so far. In
            // the first row the halfway direction is 0.3 - 1 = -0.7 and the distance from the eye
            // is 25.
            EXPECT_NEAR(ex, eye_x + g.radius / 2 * std::cos(end_dir), 1e-3);
            EXPECT_NEAR(ey, eye_y + g.radius / 2 * std::sin(end_dir), 1e-3);
            // Depths: V1 at z, V2 at (z + r) / 1.5, V3 at (z + r) * 1.5.
            EXPECT_EQ(t[0].v[0].z, g.z);
            // In the first row z is 0 and the radius 50, which gives depths of 33.3 and 75.
            EXPECT_FLOAT_EQ(t[0].v[1].z, (g.z + g.radius) / 1.5f);
            EXPECT_FLOAT_EQ(t[0].v[2].z, (g.z + g.radius) * 1.5f);
            // The second triangle sits at the eye, so the radius drops out of the depth formulas.
            // In the second row z = 12 gives 8 and 18.
            EXPECT_FLOAT_EQ(t[1].v[1].z, g.z / 1.5f);
            EXPECT_FLOAT_EQ(t[1].v[2].z, g.z * 1.5f);
        }
    }
}

TEST_F(Curls, ChordPointAndTangentPointTradePlacesWithTheSweepSign) {
    // Spiral points are r (cos a, sin a) about the eye, so the chord from the previous point and
    // the tangent's length have closed forms. For S >= 0 V2 is the chord point (5w chords on)
    // and V3 the tangent point (w |T|); for S < 0 the two exchange places, depths staying put.
    for (float sweep : {2.4f, -2.4f}) {
        restart();
        seed(3);
        const int n = 6;
        const float radius = 60, width = 0.7f, z = 5;
        // Depth 2 rules out a sub-curl whatever the seed draws, which is why exactly n + 1
        // triangles are expected. The end point is optional, so both pointers may be null.
        build_curl(list_, 1, 2, z, 0.5f, sweep, radius, n, width, 2, nullptr, nullptr);
        const std::vector<StoredTriangle> t = triangles();
        ASSERT_EQ(t.size(), static_cast<size_t>(n + 1));
        // A sweep of 2.4 over six steps turns 0.4 and shrinks the radius by 10 at each step.
        const double dA = sweep / n, dR = radius / n;
        for (int j = 0; j < n; ++j) {  // the last step's radius is (about) 0
            const double r = radius - j * dR;
            // Law of cosines between the point at radius r and its predecessor at r + dR, dA
            // apart. The first step has no stored predecessor, so the spiral is extended
            // backwards: with r = 60 and 70 the chord is about 27.6, and V2 lies 5 x 0.7 x 27.6,
            // about 97, away.
            const double chord =
                std::sqrt(r * r + (r + dR) * (r + dR) - 2 * r * (r + dR) * std::cos(dA));
            const double tangent = std::sqrt(r * r + 4 * dR * dR);
            const StoredVertex* v = t[j].v;
            const float to_v2 = dist(v[0].x, v[0].y, v[1].x, v[1].y);
            const float to_v3 = dist(v[0].x, v[0].y, v[2].x, v[2].y);
            const double chord_side = sweep >= 0 ? to_v2 : to_v3;
            const double tangent_side = sweep >= 0 ? to_v3 : to_v2;
            // The tolerance grows with the length because float error does too. The small constant
            // keeps it from becoming too tight for short chords.
            EXPECT_NEAR(chord_side, 5 * width * chord, 1e-3 * chord + 1e-4)
                << "S " << sweep << " j " << j;
            EXPECT_NEAR(tangent_side, width * tangent, 1e-3 * tangent + 1e-4)
                << "S " << sweep << " j " << j;
            EXPECT_FLOAT_EQ(v[1].z, (z + static_cast<float>(r)) / 1.5f);
            EXPECT_FLOAT_EQ(v[2].z, (z + static_cast<float>(r)) * 1.5f);
        }
    }
}

// A step count of zero or less must leave the list, the triangle count, the random sequence and
// the caller's end point as they were. The end point is compared exactly because nothing may write
// to it.
TEST_F(Curls, NonPositiveStepsAddNothingAndDrawNothing) {
    for (int n : {0, -1, -100}) {
        restart();
        seed(42);
        float ex = 123, ey = 456;
        build_curl(list_, 0, 0, 0, 0, 1, 50, n, 1, 0, &ex, &ey);
        EXPECT_TRUE(triangles().empty()) << "n " << n;
        EXPECT_EQ(g_triangle_count, 0);
        EXPECT_EQ(draws(), 0);
        EXPECT_EQ(ex, 123);
        EXPECT_EQ(ey, 456);
    }
}

TEST_F(Curls, ZeroSweepIsAStraightSpikeTowardsRotPlusPi) {
    const int n = 8;
    const float cx = 30, cy = -20, rot = 0.7f, radius = 40;
    seed(9);
    float ex = 0, ey = 0;
    // With no sweep the angle step is zero. Depth 2 again keeps sub-curls out, so each triangle
    // index matches one step along the spike.
    build_curl(list_, cx, cy, 0, rot, 0.0f, radius, n, 0.5f, 2, &ex, &ey);
    const std::vector<StoredTriangle> t = triangles();
    ASSERT_EQ(t.size(), static_cast<size_t>(n + 1));
    // The loop includes j = n, the eye. The first vertices are 5 apart here, running from 0 to 40
    // from the centre.
    for (int j = 0; j <= n; ++j) {
        const double reach = j * radius / n;  // distance of V1 from the centre
        // All three vertices are checked for NaN and infinity, since the position checks below
        // cover only the first one.
        for (int k = 0; k < 3; ++k) {
            EXPECT_TRUE(std::isfinite(t[j].v[k].x) && std::isfinite(t[j].v[k].y));
        }
        EXPECT_NEAR(t[j].v[0].x, cx + reach * std::cos(rot + kPi), 1e-3) << "j " << j;
        EXPECT_NEAR(t[j].v[0].y, cy + reach * std::sin(rot + kPi), 1e-3) << "j " << j;
    }
    EXPECT_NEAR(ex, cx + radius / 2 * std::cos(rot + kPi), 1e-3);
    EXPECT_NEAR(ey, cy + radius / 2 * std::sin(rot + kPi), 1e-3);
}

TEST_F(Curls, SubCurlsFollowTheDrawsAndStopTwoLevelsDown) {
    // Expected from the values drawn: the parent's draw follows its own triangles; with
    // v mod 100 > 35 and depth < 2 a sub-curl of trunc(0.75 n) steps follows, drawing its own.
    const int n = 12;
    // Seeds 0..39, plus seeds whose first or second value sits on the edge (mod 100 = 35, 36).
    std::vector<uint32_t> seeds;
    for (uint32_t s = 0; s < 40; ++s)
        seeds.push_back(s);
    // The first value decides whether the parent branches and the second whether the sub-curl
    // does, so each gets a seed just below and just above the limit: 35 must not branch and 36
    // must.
    for (int which = 0; which < 2; ++which) {
        for (int edge : {35, 36}) {
            uint32_t s = 1000;
            // Walks upwards until the chosen value has the wanted remainder. Starting at 1000
            // keeps these seeds apart from the first forty.
            while (values_after(s, 2)[which] % 100 != edge)
                ++s;
            seeds.push_back(s);
        }
    }
    // These flags show that both outcomes occurred, so the test cannot pass on seeds that all
    // behave alike.
    bool saw_branch = false, saw_plain = false;
    for (int depth = 0; depth <= 3; ++depth) {
        for (uint32_t s : seeds) {
            // Three values cover the longest case: a parent at depth 0 with a sub-curl and a
            // sub-sub-curl, each drawing once.
            const std::vector<int> v = values_after(s, 3);
            int expect_triangles = n + 1;
            int expect_draws = 1;
            int steps = n;
            // Replays the recursion from the drawn values. From depth 0 with both branching, 12
            // steps become 9 and then trunc(6.75) = 6, giving 13 + 10 + 7 = 30 triangles and 3
            // draws. From depth 2 or 3 the loop does not run.
            for (int level = depth; level < 2 && v[expect_draws - 1] % 100 > 35; ++level) {
                steps = static_cast<int>(0.75 * steps);
                expect_triangles += steps + 1;
                expect_draws += 1;
            }
            (expect_draws > 1 ? saw_branch : saw_plain) = true;
            restart();
            seed(s);
            build_curl(list_, 0, 0, 0, 0.2f, 2.0f, 100, n, 1, depth, nullptr, nullptr);
            EXPECT_EQ(static_cast<int>(triangles().size()), expect_triangles)
                << "depth " << depth << " seed " << s;
            EXPECT_EQ(draws(), expect_draws) << "depth " << depth << " seed " << s;
        }
    }
    EXPECT_TRUE(saw_branch);
    EXPECT_TRUE(saw_plain);
}

TEST_F(Curls, SubCurlStartsAtThreeQuartersAndTurnsAQuarter) {
    // Find a seed whose first value branches.
    uint32_t s = 0;
    // The sub-curl appears only when the parent's draw leaves more than 35, so the seed is
    // searched for rather than fixed. The test then does not depend on one particular sequence.
    while (values_after(s, 1)[0] % 100 <= 35)
        ++s;
    const int n = 8;
    const float rot = 0.4f, sweep = 1.8f, radius = 100, z = 6;
    seed(s);
    build_curl(list_, 0, 0, z, rot, sweep, radius, n, 1, 1, nullptr, nullptr);
    const std::vector<StoredTriangle> t = triangles();
    // Eight steps give a sub-curl of six, so the list holds 9 + 7 = 16 triangles. The parent is
    // built at depth 1, which puts the sub-curl at depth 2, where branching ends.
    const int sub_n = static_cast<int>(0.75 * n);
    ASSERT_EQ(t.size(), static_cast<size_t>(n + 1 + sub_n + 1));
    const double eye_x = -radius * std::cos(rot), eye_y = -radius * std::sin(rot);
    // The parent's triangles come first, so index n + 1 is the sub-curl's first triangle and its
    // first vertex is the sub-curl's centre.
    const StoredVertex& q = t[n + 1].v[0];
    // The start is the parent's spiral point after a quarter of the way: three quarters of the
    // radius remain and a quarter of the sweep has been turned, here 75 from the eye at angle 0.4
    // - 0.45 = -0.05.
    EXPECT_NEAR(q.x, eye_x + 0.75 * radius * std::cos(rot - 0.25 * sweep), 1e-3);
    EXPECT_NEAR(q.y, eye_y + 0.75 * radius * std::sin(rot - 0.25 * sweep), 1e-3);
    EXPECT_NEAR(q.z, z / 1.5 + 50, 1e-3);  // zA of the parent's last triangle (r about 0) + 50
    const double sub_rot = rot + 1.570796;
    const StoredVertex& sub_eye = t[n + 1 + sub_n].v[0];
    // The distance from the sub-curl's centre to its eye is its radius, 0.6 of the parent's, so 60
    // here.
    EXPECT_NEAR(sub_eye.x, q.x - 0.6 * radius * std::cos(sub_rot), 1e-3);
    EXPECT_NEAR(sub_eye.y, q.y - 0.6 * radius * std::sin(sub_rot), 1e-3);
}

// ---- chains ---------------------------------------------------------------------------------

using Chains = StoreTest;

struct FanCase {
    float turn;
    bool exchanged;  // P1 and P2 exchanged (turn < 0)
    double step;     // signed step of the fan angle
};

// The blades are checked on their own, ahead of the main curl that follows them. A turn of zero is
// a mixed case: it takes the start angle and step of a negative turn but the point order of a
// positive one.
TEST_F(Chains, FanLeadInHasEightBladesWithGrowingRadiusAndAShortLastOne) {
    const float sx = 5, sy = -7, z = 4, angle = 0.4f, length = 60;
    const FanCase cases[] = {
        {1.2f, false, 0.27488929}, {-1.2f, true, -0.27488929}, {0.0f, false, -0.27488929}};
    for (const FanCase& c : cases) {
        std::vector<StoredTriangle> fans[2];
        const float widths[2] = {2.0f, 200.0f};  // the chain's width plays no part in the fan
        for (int w = 0; w < 2; ++w) {
            restart();
            seed(1);
            build_curl_chain(list_, CurlChainShape{1, angle, c.turn, length, widths[w], true, 10},
                             sx, sy, z);
            fans[w] = triangles();
            // More than eight triangles must exist because the main curl comes after the fan. Only
            // the first eight are kept for the comparison.
            ASSERT_GT(fans[w].size(), 8u);
            fans[w].resize(8);
        }
        EXPECT_TRUE(pattern_test::same_triangles(fans[0], fans[1])) << "turn " << c.turn;
        // The fan starts 2.1991144 to one side of the chain's angle and covers the same amount
        // again in eight steps of 0.27488929.
        const double a0 = angle + (c.turn > 0 ? 2.1991144 : -2.1991144);
        for (int i = 0; i < 8; ++i) {
            const StoredVertex* v = fans[0][i].v;
            EXPECT_EQ(v[0].x, sx);
            EXPECT_EQ(v[0].y, sy);
            EXPECT_EQ(v[0].z, z);
            EXPECT_EQ(v[1].z, z / 2);
            EXPECT_EQ(v[2].z, 1.5f * z);
            // With length 60 the radii run 20, 23 and so on up to 38 for the first seven blades.
            // The last would be 41 and is halved to 20.5.
            const double rad =
                i < 7 ? length / 3 + i * length / 20 : (length / 3 + 7 * length / 20) / 2;
            const double a = a0 + i * c.step;
            const StoredVertex& p1 = c.exchanged ? v[2] : v[1];
            const StoredVertex& p2 = c.exchanged ? v[1] : v[2];
            EXPECT_NEAR(dist(sx, sy, p1.x, p1.y), rad, 1e-3) << "turn " << c.turn << " i " << i;
            // P2 lies one increment further out and one angle step on, which is where the next
            // blade's P1 sits. Neighbouring blades therefore share a point, except at the
            // shortened last one.
            EXPECT_NEAR(dist(sx, sy, p2.x, p2.y), rad + length / 20, 1e-3);
            EXPECT_NEAR(angle_diff(direction(sx, sy, p1.x, p1.y), a), 0, 1e-5);
            EXPECT_NEAR(angle_diff(direction(sx, sy, p2.x, p2.y), a + c.step), 0, 1e-5);
        }
    }
}

TEST_F(Chains, CounterCurlLeadInTurnsAwayByAQuarterPlusAThirdOfTheTurn) {
    const float sx = 5, sy = -7, z = 4, angle = 0.4f, length = 60;
    const int n = 10;
    for (float turn : {1.2f, -1.2f, 0.0f}) {
        restart();
        seed(1);
        build_curl_chain(list_, CurlChainShape{1, angle, turn, length, 2, false, n}, sx, sy, z);
        const std::vector<StoredTriangle> t = triangles();
        // Half of the ten steps go to the lead-in, so its triangles take indices 0 to 5 and its
        // eye is at index 5. The main curl follows.
        const int lead_steps = n / 2;
        ASSERT_GT(t.size(), static_cast<size_t>(lead_steps + 1));
        // For a turn of 1.2 this is 0.4 - 1.570796 + 0.4, about -0.77; for -1.2 the thirds cancel
        // the angle and leave 1.570796. Zero goes with the negative side.
        const double rot0 = turn > 0 ? angle - 1.570796 + turn / 3 : angle + 1.570796 + turn / 3;
        // The counter-curl: from the start to its eye, length / 2 away in direction rot0 + pi.
        EXPECT_NEAR(t[0].v[0].x, sx, 1e-3);
        EXPECT_NEAR(t[0].v[0].y, sy, 1e-3);
        const StoredVertex& eye = t[lead_steps].v[0];
        EXPECT_NEAR(eye.x, sx - length / 2 * std::cos(rot0), 1e-3) << "turn " << turn;
        EXPECT_NEAR(eye.y, sy - length / 2 * std::sin(rot0), 1e-3) << "turn " << turn;
        // Its width is half the chain's: the tangent point of the first step lies w/2 |T| out.
        const double r = length / 2, dR = r / lead_steps;
        const StoredVertex* v = t[0].v;
        // The lead-in sweeps by minus half the turn, so its point order is the reverse of the main
        // curl's: a positive turn puts the tangent point in V2. A turn of zero counts as
        // non-negative.
        const bool negative_sweep = -turn / 2 < 0;
        const StoredVertex& tangent_point = negative_sweep ? v[1] : v[2];
        EXPECT_NEAR(dist(v[0].x, v[0].y, tangent_point.x, tangent_point.y),
                    1.0 * std::sqrt(r * r + 4 * dR * dR), 1e-3)
            << "turn " << turn;
        if (turn == 0.0f) {  // a spike: every V1 of the lead-in on one line
            for (int j = 0; j <= lead_steps; ++j) {
                const double reach = j * r / lead_steps;
                EXPECT_NEAR(t[j].v[0].x, sx + reach * std::cos(rot0 + kPi), 1e-3);
                EXPECT_NEAR(t[j].v[0].y, sy + reach * std::sin(rot0 + kPi), 1e-3);
            }
        }
    }
}

// The main curls of a chain built at z = 0 behind a fan lead-in: curl c has every V1 at z = 10 c
// (lead-in and sub-curls sit elsewhere: the fan first, sub-curls about 50 higher).
std::vector<std::vector<StoredTriangle>> main_curls(const std::vector<StoredTriangle>& t,
                                                    int count) {
    std::vector<std::vector<StoredTriangle>> curls(count);
    // Skipping eight triangles assumes a fan lead-in, so chains passed here must be built with
    // one.
    for (size_t i = 8; i < t.size(); ++i) {
        for (int c = 0; c < count; ++c) {
            // The exact comparison works because small multiples of ten are exact in float. Keep
            // count at five or less: the first curl's sub-curl sits at about 50, the depth a sixth
            // main curl would have.
            if (t[i].v[0].z == 10.0f * c) curls[c].push_back(t[i]);
        }
    }
    return curls;
}

// An n of zero asks for a step count worked out from turn and length, raised to at least 7. A
// positive n is used as given, even below 7, as the last row shows.
TEST_F(Chains, StepsStartFromNOrFromTurnAndLengthAndGrowByTruncOf115) {
    struct Case {
        float turn, length;
        int n;
        int first_steps, second_steps;
    };
    const Case cases[] = {
        {3.1415927f, 480, 0, 198, 227},  // trunc((pi 480 + 480) / 10); trunc(1.15 198)
        {0.1f, 20, 0, 7, 8},             // 2.2 raised to 7; trunc(8.05)
        {1.0f, 100, 100, 100, 114},      // 1.15 x 100 is 114.99999999999999 in double
        {-1.0f, 100, 5, 5, 5},           // trunc(5.75)
    };
    for (const Case& c : cases) {
        restart();
        seed(0);
        build_curl_chain(list_, CurlChainShape{2, 1.0f, c.turn, c.length, 1, true, c.n}, 0, 0, 0);
        const auto curls = main_curls(triangles(), 2);
        // A curl of k steps leaves k + 1 triangles, the extra one at its eye. Sub-curls do not
        // disturb the count because main_curls sorts by depth.
        EXPECT_EQ(static_cast<int>(curls[0].size()), c.first_steps + 1) << "n " << c.n;
        EXPECT_EQ(static_cast<int>(curls[1].size()), c.second_steps + 1) << "n " << c.n;
    }
}

TEST_F(Chains, EachCurlStartsAtTheLastOnesEndTurnsOnAndKeepsAFixedWidth) {
    const float angle = 0.5f, length = 200, width = 3;
    // The first turn gives a rotation step of 0.36 between curls. The other two would give about
    // 0.94 and -0.9, so they exercise the limit of 0.785398 on each side.
    for (float turn : {1.2f, 3.1415927f, -3.0f}) {
        restart();
        // Twenty values are ample: each curl takes at most three draws for itself and its
        // sub-curls plus one for the next length, so three curls use no more than twelve.
        const std::vector<int> values = values_after(7, 20);
        seed(7);
        const int count = 3;
        build_curl_chain(list_, CurlChainShape{count, angle, turn, length, width, true, 20}, 0, 0,
                         0);
        // Each curl (k >= 20, depth 0) draws its own value, its sub-curl's and sub-sub-curl's as
        // they branch; then the chain draws rho for the next length.
        size_t next_draw = 0;
        const auto curls = main_curls(triangles(), count);
        double delta = 0.3 * turn;
        if (delta > 0.785398) delta = 0.785398;
        if (delta < -0.785398) delta = -0.785398;
        double previous_length = 0, previous_rot = 0, sweep = turn;
        float previous_eye_x = 0, previous_eye_y = 0;
        for (int c = 0; c < count; ++c) {
            // Two triangles are the least from which a length and a direction can be measured, and
            // they keep k from being zero in the divisions below.
            ASSERT_GE(curls[c].size(), 2u) << "turn " << turn << " curl " << c;
            const StoredVertex& start = curls[c].front().v[0];
            const StoredVertex& eye = curls[c].back().v[0];
            // Length and rotation are recovered from the stored points: the distance between the
            // curl's start and its eye, and the direction of the start as seen from the eye.
            const double len = dist(start.x, start.y, eye.x, eye.y);
            const double rot = direction(eye.x, eye.y, start.x, start.y);
            const int k = static_cast<int>(curls[c].size()) - 1;
            double expected_factor = 0;
            if (c > 0) {
                size_t d = next_draw;
                // Moves d to the last value the previous curl used, so that the following one is
                // rho. Without a branch rho is the second value, with a sub-curl the third, and
                // with a sub-sub-curl the fourth.
                if (values[d] % 100 > 35) d += values[d + 1] % 100 > 35 ? 2 : 1;
                const int rho_draw = values[d + 1];
                next_draw = d + 2;
                // A non-negative draw gives a rho from -0.5 to just under 0.5, so the length
                // factor runs from 0.65 to just under 0.75. The bounds checked below come from
                // this.
                const float rho = static_cast<float>((rho_draw % 2000) - 1000) / 2000.0f;
                expected_factor = 0.8 * ((rho + 1) / 8 + 0.75);
            }
            if (c == 0) {
                EXPECT_NEAR(len, length, 1e-2);
                EXPECT_NEAR(angle_diff(rot, angle), 0, 1e-4);
            } else {
                // The previous curl's end point: half its sweep and half its radius from its eye.
                const double end_dir = previous_rot - sweep / 2;
                EXPECT_NEAR(start.x, previous_eye_x + previous_length / 2 * std::cos(end_dir),
                            1e-2);
                EXPECT_NEAR(start.y, previous_eye_y + previous_length / 2 * std::sin(end_dir),
                            1e-2);
                EXPECT_NEAR(angle_diff(rot, previous_rot), delta, 1e-4) << "turn " << turn;
                const double factor = len / previous_length;  // 0.8 ((rho + 1) / 8 + 0.75)
                EXPECT_NEAR(factor, expected_factor, 1e-4) << "turn " << turn << " curl " << c;
                EXPECT_GE(factor, 0.65 - 1e-4);
                EXPECT_LE(factor, 0.75 + 1e-4);
                // Until this line sweep still belongs to the previous curl, whose end point needed
                // it, so the update must come after that check. A turn of 1.2 is followed by -1.5
                // and then 1.875.
                sweep = -1.25 * sweep;
            }
            // Width from the first step's tangent point: w |T| with r = L, dR = L / k.
            const StoredVertex* v = curls[c].front().v;
            const StoredVertex& tangent_point = sweep < 0 ? v[1] : v[2];
            const double t_len = std::sqrt(len * len + 4 * (len / k) * (len / k));
            const double w = dist(v[0].x, v[0].y, tangent_point.x, tangent_point.y) / t_len;
            // The reduction to 0.85 happens once, after the first curl, and does not compound: the
            // second and third curls both have width 2.55.
            EXPECT_NEAR(w, c == 0 ? width : 0.85 * width, 1e-3 * width)
                << "turn " << turn << " curl " << c;
            previous_length = len;
            previous_rot = rot;
            previous_eye_x = eye.x;
            previous_eye_y = eye.y;
        }
    }
}

// ---- ferns ----------------------------------------------------------------------------------

using Ferns = StoreTest;

TEST_F(Ferns, FirstFrondRadiusUnderThreeDrawsNothing) {
    struct Case {
        float radius;
        int n;
        bool builds;
    };
    // First frond radius R (n + 0.4) / (4 n).
    const Case cases[] = {
        {10, 5, false}, {11, 5, false}, {12, 5, true}, {11.6f, 1000, false}, {12, 1000, true}};
    // The radii at the limit are 2.97 for 11 with n = 5, and about 2.90 and 3.001 for 11.6 and 12
    // with n = 1000. The large n shows that the limit applies to the first frond and not to the
    // fern's own radius.
    for (const Case& c : cases) {
        for (FernStyle style : {kFernParallel, kFernStemFollowing}) {
            restart();
            seed(11);
            build_fern(list_, FernShape{style, 0.3f, 1.0f, c.radius, 1, c.n, 8, 0.5f, 0.5f, 0.1f},
                       0, 0, 0);
            EXPECT_EQ(!triangles().empty(), c.builds) << "R " << c.radius << " n " << c.n;
            if (!c.builds) {
                EXPECT_EQ(draws(), 0) << "R " << c.radius << " n " << c.n;
            }
        }
    }
}

// Shared defaults for the fern test, which varies only p and the style.
struct FernInputs {
    float sx = 3, sy = -4, z = 0, rot = 0.2f, sweep = 1.0f, radius = 100, width = 1;
    int n = 4, nt = 10;
    float p = 0, t0 = 0.5f, dt = 0.25f;
};

TEST_F(Ferns, MirroredFrondPairsSitOnTheStemAndStepDownInDepth) {
    for (FernStyle style : {kFernParallel, kFernStemFollowing}) {
        for (float p : {0.0f, 0.5f}) {
            FernInputs in;
            in.p = p;
            restart();
            seed(2);
            build_fern(list_,
                       FernShape{style, in.rot, in.sweep, in.radius, in.width, in.n, in.nt, in.p,
                                 in.t0, in.dt},
                       in.sx, in.sy, in.z);
            const std::vector<StoredTriangle> t = triangles();
            // Frond radii 27.5, 21.25, 15, 8.75, then 2.5 stops; m = 10, 9.5, 9, 8.5.
            const int steps[] = {10, 9, 9, 8};
            size_t expected = 0;
            // Each stem point carries two fronds of s + 1 triangles, so the total is 2 x (11 + 10
            // + 10 + 9) = 80.
            for (int s : steps)
                expected += 2 * (s + 1);
            ASSERT_EQ(t.size(), expected) << "style " << style << " p " << p;
            EXPECT_EQ(draws(), 8);  // one per frond; depth 3 never branches

            // Chosen so that phi + a equals rot while a is still the full sweep, which puts the
            // first pair at the fern's start point.
            const double phi = in.rot - in.sweep;
            const double stem_eye_x = in.sx - in.radius * std::cos(in.rot);
            const double stem_eye_y = in.sy - in.radius * std::sin(in.rot);
            double dA = in.sweep / in.n, dR = in.radius / in.n;
            // With p = 0 the stem's steps stay equal. With p = 0.5 the radius step of 25 loses
            // 3.125 at each point and the angle step of 0.25 loses 0.03125.
            const double ddA = p * dA / in.n, ddR = p * dR / in.n;
            double a = in.sweep, r = in.radius;
            // Index of the current frond's first triangle. It advances by m + 1 after each side,
            // so it also checks that the two fronds of a pair are stored one after the other.
            size_t at = 0;
            for (int j = 0; j < 4; ++j) {
                const int i = in.n - j;
                const double fr = in.radius * (i + 0.4) / in.n * 0.25;
                // Parallel fronds keep one direction along the whole stem. Stem-following fronds
                // turn with the stem's current angle, so beta has to be worked out again for each
                // pair.
                const double beta =
                    style == kFernParallel ? in.rot + 1.570796 : phi + a + 2 * dA + 1.570796;
                const double px = stem_eye_x + r * std::cos(phi + a);
                const double py = stem_eye_y + r * std::sin(phi + a);
                const int m = steps[j];
                for (int side = 0; side < 2; ++side) {
                    const StoredVertex& first = t[at].v[0];
                    const StoredVertex& eye = t[at + m].v[0];
                    EXPECT_NEAR(first.x, px, 2e-3) << "pair " << j;
                    EXPECT_NEAR(first.y, py, 2e-3) << "pair " << j;
                    EXPECT_EQ(first.z, in.z - 50.0f * j);
                    const double b = side == 0 ? beta : beta + 3.141592;
                    EXPECT_NEAR(eye.x, px - fr * std::cos(b), 2e-3) << "pair " << j;
                    EXPECT_NEAR(eye.y, py - fr * std::sin(b), 2e-3) << "pair " << j;
                    at += m + 1;
                }
                // The steps shrink before the move, so even the first move is shortened: with p =
                // 0.5 the radius goes from 100 to 78.125 and then to 59.375.
                dR -= ddR;
                dA -= ddA;
                r -= dR;
                a -= dA;
            }
        }
    }
}

TEST_F(Ferns, AutomaticFrondStepsComeFromTurnAndRadiusAndStayAtLeastSeven) {
    struct Case {
        float radius, t0;
        // trunc(m) per stem point, m = max(7, 3 |t0| + R / 15) less 0.5 per point, at least 7;
        // 0 where the frond radius R (i + 0.4) / 12 has fallen under 3 (n = 3).
        int steps[4];
    };
    const Case cases[] = {
        {300, 0.5f, {21, 21, 20, 20}},   // 21.5, 21, 20.5, 20
        {100, -3.6f, {17, 16, 16, 15}},  // 17.47, 16.97, 16.47, 15.97
        {30, 0.0f, {7, 7, 7, 0}},        // 2 raised to 7 and kept there; radius 1 stops
    };
    for (const Case& c : cases) {
        restart();
        seed(4);
        // The zero after n asks for the automatic step count.
        build_fern(list_, FernShape{kFernParallel, 0, 1.0f, c.radius, 1, 3, 0, 0, c.t0, 0.1f}, 0, 0,
                   0);
        int per_pair[4] = {0, 0, 0, 0};
        for (const StoredTriangle& t : triangles()) {
            // Sorts triangles into pairs by the depth of their first vertex, 50 lower per pair.
            // For j = 0 the product is negative zero, which still compares equal to 0.
            for (int j = 0; j < 4; ++j)
                per_pair[j] += t.v[0].z == -50.0f * j;
        }
        for (int j = 0; j < 4; ++j) {
            const int expected = c.steps[j] > 0 ? 2 * (c.steps[j] + 1) : 0;
            EXPECT_EQ(per_pair[j], expected) << "R " << c.radius << " t0 " << c.t0 << " pair " << j;
        }
    }
}

TEST_F(Ferns, NearZeroFrondSweepTakesTheStemsSign) {
    // t0 = dt = 0: tt becomes 0.00001, negative when S < 0; the first frond of the pair has that
    // sweep and the second its opposite, so only the first exchanges its points when S < 0.
    for (float sweep : {1.0f, -1.0f}) {
        restart();
        seed(0);
        const int n = 4, m = 8;
        const float radius = 100, width = 1;
        build_fern(list_, FernShape{kFernParallel, 0, sweep, radius, width, n, m, 0, 0, 0}, 0, 0,
                   0);
        const std::vector<StoredTriangle> t = triangles();
        // The whole first pair must be present, since both of its fronds are examined below.
        ASSERT_GE(t.size(), static_cast<size_t>(2 * (m + 1)));
        for (const StoredTriangle& tri : t) {
            for (const StoredVertex& v : tri.v) {
                ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
            }
        }
        const double fr = radius * (n + 0.4) / n * 0.25, dR = fr / m;
        const double tangent = width * std::sqrt(fr * fr + 4 * dR * dR);
        for (int side = 0; side < 2; ++side) {
            const StoredVertex* v = t[side * (m + 1)].v;
            // The first frond has a negative sweep when the stem does, and the second when the
            // stem does not. Whichever is negative has its tangent point in V2.
            const bool negative = (side == 0) == (sweep < 0);
            const StoredVertex& tangent_point = negative ? v[1] : v[2];
            EXPECT_NEAR(dist(v[0].x, v[0].y, tangent_point.x, tangent_point.y), tangent, 1e-2)
                << "S " << sweep << " side " << side;
        }
    }
}

// ---- determinism and bearings -----------------------------------------------------------------

TEST_F(Chains, SameSeedAndInputsGiveTheSameTrianglesInTheSameOrder) {
    // Each call clears the list and seeds again, so a run depends only on its seed. The chain uses
    // the automatic step count and the counter-curl lead-in.
    const auto chain = [this](uint32_t s) {
        restart();
        seed(s);
        build_curl_chain(list_, CurlChainShape{4, 1.0f, 2.5f, 300, 2, false, 0}, 10, 20, 0);
        return triangles();
    };
    const auto fern = [this](uint32_t s) {
        restart();
        seed(s);
        build_fern(list_,
                   FernShape{kFernStemFollowing, 1.0f, 1.5f, 400, 2, 12, 0, 0.3f, -0.5f, 0.2f}, 10,
                   20, 0);
        return triangles();
    };
    const auto chain_a = chain(0), chain_b = chain(0), chain_c = chain(1);
    // Two empty lists would also be equal, so the build must be shown to add something before the
    // repeat is compared.
    EXPECT_FALSE(chain_a.empty());
    EXPECT_TRUE(pattern_test::same_triangles(chain_a, chain_b));
    EXPECT_FALSE(pattern_test::same_triangles(chain_a, chain_c));
    const auto fern_a = fern(0), fern_b = fern(0);
    EXPECT_FALSE(fern_a.empty());
    EXPECT_TRUE(pattern_test::same_triangles(fern_a, fern_b));
}

// Y grows downwards: a first point above the second has bearing 0, one to its right 90 and one
// below it 180. Coincident points give 90.
TEST(Bearing, CompassBearingOfPointOneSeenFromPointTwo) {
    struct Case {
        float x1, y1, x2, y2;
        float degrees;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 90},    {0, -1, 0, 0, 0},  {1, 0, 0, 0, 90},  {0, 1, 0, 0, 180},
        {-1, 0, 0, 0, 270},  {1, -1, 0, 0, 45}, {1, 1, 0, 0, 135}, {-1, 1, 0, 0, 225},
        {-1, -1, 0, 0, 315}, {5, 2, 5, 7, 0},   {3, 9, 8, 9, 270},
    };
    for (const Case& c : cases) {
        const float b = bearing_degrees(c.x1, c.y1, c.x2, c.y2);
        EXPECT_NEAR(b, c.degrees, 1e-4) << c.x1 << "," << c.y1 << " from " << c.x2 << "," << c.y2;
        // The range is half-open. The tolerance alone would let a tiny negative value pass for 0.
        EXPECT_GE(b, 0.0f);
        EXPECT_LT(b, 360.0f);
    }
}

}  // namespace
