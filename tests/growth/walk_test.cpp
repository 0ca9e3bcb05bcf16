#include "growth/walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "growth/elements.h"
#include "growth/seed_choice.h"
#include "pattern/random.h"

namespace {

// A straight edge of n links, each of spacing 10, on a 400 px wide output, so that the walk's
// link extent Q is 10 and, with interval 5 and the Basement divisor 5, the step U is 1: ten
// elements per link at V = 0, 1, ..., 9.
struct StraightEdge {
    std::vector<SkeletonPoint> points;
    std::vector<SkeletonLink> links;
    explicit StraightEdge(int n) {
        for (int i = 0; i <= n; ++i)
            points.push_back({10.0f * i, 0, 0, 0, -1, 0, 1});
        for (int i = 0; i < n; ++i)
            links.push_back({i, i + 1, 0, -1, 0, 10.0f, 1});
    }
    WalkContour contour() const {
        WalkContour c;
        c.points = points.data();
        c.links = links.data();
        c.link_count = static_cast<int>(links.size());
        return c;
    }
};

struct Recorded {
    WalkStep step;
    uint32_t state;  // generator state when the element was placed
};

struct Recorder {
    std::vector<Recorded> steps;
    std::vector<Recorded> of_link(int link) const {
        std::vector<Recorded> out;
        for (const auto& r : steps)
            if (r.step.link == link) out.push_back(r);
        return out;
    }
};

// Rules with the walk constants and link seeds of `inner` that note every step, and the
// generator state at it, into `out`; with `placing` they place inner's element after noting.
class RecordingRules final : public WalkRules {
  public:
    RecordingRules(WalkRules& inner, Recorder& out, bool placing = false)
        : WalkRules(inner.constants), inner_(inner), out_(out), placing_(placing) {}
    uint32_t link_seed(int seed, int link) noexcept override {
        return inner_.link_seed(seed, link);
    }
    void place(const WalkStep& step, TriangleList& list) noexcept override {
        out_.steps.push_back({step, random_state()});
        if (placing_) inner_.place(step, list);
    }

  private:
    WalkRules& inner_;
    Recorder& out_;
    bool placing_;
};

WalkSettings settings(float completance, float distance) {
    WalkSettings s;
    s.interval = 5;
    s.length = 8;
    s.width = 2;
    s.completance = completance;
    s.completance_distance = distance;
    return s;
}

// A walk over `contour` on a 400 x 300 output with `inner`'s constants and seeds, noting the
// steps instead of placing elements.
Recorder walk_noting(const WalkSettings& s, WalkRules& inner, const WalkContour& contour) {
    Recorder rec;
    RecordingRules rules(inner, rec);
    TriangleList list;
    create_triangle_list(list);
    walk_contour(s, rules, contour, 400, 300, list);
    destroy_triangle_list(list);
    return rec;
}

// The same with Basement's constants and seeds.
Recorder walk_noting(const WalkSettings& s, const WalkContour& contour) {
    BasementWalkRules basement{FrondSettings{}};
    return walk_noting(s, basement, contour);
}

Recorder walk(const WalkSettings& s, const StraightEdge& edge) {
    return walk_noting(s, edge.contour());
}

TEST(Walk, FullCompletanceGrowsEveryLinkAtFullSize) {
    StraightEdge edge(5);
    Recorder rec = walk(settings(100, 10), edge);
    ASSERT_EQ(rec.steps.size(), 5u * 10u);
    for (const auto& r : rec.steps) {
        EXPECT_FLOAT_EQ(r.step.length, 8);
        EXPECT_FLOAT_EQ(r.step.width, 2);
        EXPECT_FLOAT_EQ(r.step.step, 1);
    }
    // Elements sit at V = 0, U, 2U, ... along the link, each step ending where the next starts.
    auto link2 = rec.of_link(2);
    ASSERT_EQ(link2.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_FLOAT_EQ(link2[k].step.px, 20.0f + k);
        EXPECT_FLOAT_EQ(link2[k].step.ex, 21.0f + k);
        EXPECT_FLOAT_EQ(link2[k].step.dy, -1);
    }
}

TEST(Walk, HalfCompletanceWithoutDistanceTapersTheLastLinkOverHalfItsExtent) {
    // F = 3.5, G = 3, fr = 0.5, total = 4.
    StraightEdge edge(7);
    Recorder rec = walk(settings(50, 0), edge);
    for (int link = 0; link < 3; ++link) {
        auto steps = rec.of_link(link);
        ASSERT_EQ(steps.size(), 10u) << link;
        for (const auto& r : steps)
            EXPECT_FLOAT_EQ(r.step.length, 8);
    }
    auto last = rec.of_link(3);
    ASSERT_EQ(last.size(), 6u);  // V = 0..5: T = V / 10 up to the reach 0.5
    for (int k = 0; k < 6; ++k) {
        const float T = k / 10.0f;
        EXPECT_NEAR(last[k].step.length, 8 * (1 - T / 0.5f), 1e-5) << k;
        EXPECT_NEAR(last[k].step.width, 2 * (1 - T / 0.5f), 1e-5) << k;
    }
    EXPECT_TRUE(rec.of_link(4).empty());
}

TEST(Walk, FadeZoneWithDistanceGrowsConstantFractionsOfFullSize) {
    // F = 5, G = 5, fr = 1, K = 3, total = 8: links 5..7 grow at f0 = 1, 2/3, 1/3.
    StraightEdge edge(10);
    Recorder rec = walk(settings(50, 30), edge);
    const float expected[] = {1, 2.0f / 3, 1.0f / 3};
    for (int j = 0; j < 3; ++j) {
        auto steps = rec.of_link(5 + j);
        ASSERT_EQ(steps.size(), 10u);
        for (const auto& r : steps)
            EXPECT_NEAR(r.step.length, 8 * expected[j], 1e-5);
    }
    EXPECT_TRUE(rec.of_link(8).empty());
    EXPECT_EQ(rec.steps.size(), 80u);
}

TEST(Walk, ZeroCompletanceFadesTheFirstLinksToNothing) {
    // F = 0, K = 2, total = 2: link 0 falls from full to half size, link 1 from a quarter to 0.
    StraightEdge edge(20);
    Recorder rec = walk(settings(0, 10), edge);
    auto link0 = rec.of_link(0);
    auto link1 = rec.of_link(1);
    ASSERT_EQ(link0.size(), 10u);
    ASSERT_EQ(link1.size(), 10u);
    EXPECT_EQ(rec.steps.size(), 20u);
    for (int k = 0; k < 10; ++k) {
        const float T = k / 10.0f;
        EXPECT_NEAR(link0[k].step.length, 8 * (1 - 0.5f * T), 1e-5);
        EXPECT_NEAR(link1[k].step.length, 8 * 0.5f * 0.5f * (1 - T), 1e-5);
    }
}

TEST(Walk, AllDirectionsUsesVariantLinkModSeven) {
    StraightEdge edge(9);
    for (auto& l : edge.links)
        l.dx = 0.6f, l.dy = -0.8f;
    WalkSettings s = settings(100, 0);
    s.direction_mode = 8;
    Recorder rec = walk(s, edge);
    // Expected direction of variant v applied to (0.6, -0.8).
    const float expected[7][2] = {{0.6f, -0.8f},  {0.6f, -0.8f}, {-0.6f, 0.8f}, {0.6f, 0.8f},
                                  {-0.6f, -0.8f}, {0.6f, 0.8f},  {0.6f, -0.8f}};
    for (int link = 0; link < 9; ++link) {
        const auto steps = rec.of_link(link);
        ASSERT_FALSE(steps.empty());
        EXPECT_FLOAT_EQ(steps[0].step.dx, expected[link % 7][0]) << link;
        EXPECT_FLOAT_EQ(steps[0].step.dy, expected[link % 7][1]) << link;
    }
}

TEST(Walk, ChangingTheSeedByOneShiftsEachLinkToTheNextLinksStream) {
    StraightEdge edge(6);
    WalkSettings a = settings(100, 0);
    WalkSettings b = a;
    b.seed = a.seed + 1;
    Recorder ra = walk(a, edge), rb = walk(b, edge);
    for (int link = 0; link + 1 < 6; ++link) {
        EXPECT_EQ(rb.of_link(link).front().state, ra.of_link(link + 1).front().state) << link;
    }
    random_seed(a.seed + 1212 + 3);
    EXPECT_EQ(ra.of_link(3).front().state, random_state());
}

// A custom contour of the given vertices (x, y with handles on the vertex).
struct Custom {
    std::vector<CustomContourEntry> entries;
    std::vector<double> fractions;
    CustomContour contour;
    Custom(std::vector<CustomContourEntry> e, std::vector<double> f)
        : entries(std::move(e)), fractions(std::move(f)) {
        contour.count = static_cast<int>(entries.size());
        contour.entries = entries.data();
        contour.fractions = fractions.data();
    }
};

TEST(Walk, CustomContourFollowsThePathAndSkipsZeroLengthEntries) {
    // An open path of three vertices along y = 100 in layer pixels, on a 400 x 300 output:
    // entries 0 and 1 share the length, the last entry has fraction 0 and grows nothing.
    // Handles a third of the way along each segment keep the parametrisation even.
    Custom path({{0, 100, 0, 100, 200.0 / 3, 100},
                 {200, 100, 400.0 / 3, 100, 800.0 / 3, 100},
                 {400, 100, 1000.0 / 3, 100, 400, 100}},
                {0.5, 0.5, 0});
    WalkSettings s = settings(100, 0);
    s.interval = 100;  // U = 10 on a custom contour
    WalkContour contour;
    contour.custom = &path.contour;
    const Recorder rec = walk_noting(s, contour);

    auto e0 = rec.of_link(0);
    ASSERT_EQ(e0.size(), 20u);  // Q = 0.5 x 400 = 200, U = 10
    EXPECT_TRUE(rec.of_link(2).empty());
    EXPECT_NEAR(e0[0].step.px, -200, 1e-3);  // centred: x - hW
    EXPECT_NEAR(e0[0].step.py, -50, 1e-3);
    // The path runs along +x, so its normal (-ty, tx) points to +y.
    EXPECT_NEAR(e0[0].step.dx, 0, 1e-6);
    EXPECT_NEAR(e0[0].step.dy, 1, 1e-6);
    EXPECT_NEAR(e0[5].step.px, -150, 0.5);  // bisection tolerance of the arc-length search
}

TEST(Walk, OneVertexCustomContourStepsOnTheSamePoint) {
    Custom path({{50, 60, 50, 60, 50, 60}}, {1});
    WalkSettings s = settings(100, 0);
    s.interval = 1000;  // U = 100, Q = 400: four steps
    WalkContour contour;
    contour.custom = &path.contour;
    const Recorder rec = walk_noting(s, contour);
    ASSERT_EQ(rec.steps.size(), 4u);
    for (const auto& r : rec.steps) {
        EXPECT_FLOAT_EQ(r.step.px, 50 - 200);
        EXPECT_FLOAT_EQ(r.step.py, 60 - 150);
    }
}

TEST(Walk, EmptyContourGrowsNothing) {
    const Recorder rec = walk_noting(settings(100, 10), WalkContour{});
    EXPECT_TRUE(rec.steps.empty());
}

// ---- Up's elements -------------------------------------------------------------------------

WalkStep up_step(float dx, float dy, float turn) {
    WalkStep step{};
    step.dx = dx;
    step.dy = dy;
    step.turn = turn;
    step.length = 40;
    step.width = 0.3f;
    return step;
}

TEST(UpElements, KindChoosesChainsFernsOrBothByParity) {
    UpElementSettings s;
    s.dispersion = 0.4f;
    s.max_iterations = 3;
    const WalkStep step = up_step(0, -1, 4.7f);
    // r = 1234: u = 0.234 (< 0.5, so the turn is negative); r = 777: u = 0.777.
    for (int r : {1234, 1235, 777, 778}) {
        const float u = (r % 1000) / 1000.0f;
        float t = step.turn * (u * s.dispersion / 3 + 0.5f);
        if (u < 0.5f) t = -t;
        s.kind = 1;
        UpElement e = choose_up_element(s, step, r);
        EXPECT_FALSE(e.fern) << r;
        EXPECT_EQ(e.fan, u > 0.5f) << r;
        EXPECT_FLOAT_EQ(e.turn, t) << r;
        EXPECT_EQ(e.count, r % 3 + 1) << r;
        EXPECT_FLOAT_EQ(e.z, static_cast<float>(r % 50 + 20)) << r;
        s.kind = 2;
        e = choose_up_element(s, step, r);
        EXPECT_TRUE(e.fern) << r;
        EXPECT_EQ(e.fern_style, u > 0.5f ? 3 : 2) << r;
        EXPECT_FLOAT_EQ(e.turn, t) << r;
        s.kind = 3;
        e = choose_up_element(s, step, r);
        EXPECT_EQ(e.fern, r % 2 == 0) << r;
        EXPECT_FLOAT_EQ(e.turn, r % 2 ? 1.5f * t : t) << r;
    }
}

TEST(UpElements, ZeroDispersionKeepsTheBearingAndPushesSmallFrondSweeps) {
    UpElementSettings s;
    s.kind = 2;
    s.dispersion = 0;
    s.max_iterations = 1;
    // Growing up from the bottom edge: bearing 0, so a = -pi/2.
    const WalkStep step = up_step(0, -1, 0.01f);
    // q = t (1 + 2.5 (u - 0.5)) with |t| = 0.005 is always under 0.5 in size and is pushed to
    // +-0.5 by its sign; u = 0.1 makes it exactly 0, which counts as positive.
    const std::pair<int, float> cases[] = {{300, -0.5f}, {600, 0.5f}, {999, 0.5f}, {100, 0.5f}};
    for (const auto& [r, sweep] : cases) {
        const UpElement e = choose_up_element(s, step, r);
        EXPECT_EQ(e.angle, static_cast<float>(0 * 0.017453292519943295 - 1.5707963267948966));
        EXPECT_FLOAT_EQ(std::fabs(e.turn), 0.005f);
        EXPECT_EQ(e.frond_sweep, sweep) << r;
    }
    // Growing right: bearing 90, a = 0 before dispersion.
    EXPECT_NEAR(choose_up_element(s, up_step(1, 0, 1), 500).angle, 0, 1e-6);
}

TEST(UpWalk, ZeroTurnIsFlooredPerLink) {
    StraightEdge edge(3);
    WalkSettings s = settings(100, 0);
    s.turn = 0;
    UpWalkRules up{UpElementSettings{}};
    const Recorder rec = walk_noting(s, up, edge.contour());
    ASSERT_FALSE(rec.steps.empty());
    for (const auto& r : rec.steps)
        EXPECT_FLOAT_EQ(r.step.turn, 0.01f);
}

TEST(UpWalk, BottomFramesFirstElementGrowsStraightUp) {
    g_point_interval = 230.0f / 1000 * 400;
    SeedContour seed;
    ASSERT_TRUE(build_seed_contour(kMaskBottom, 400, 300, seed));
    ASSERT_GT(seed.link_count, 0);
    WalkSettings s = settings(100, 0);
    s.interval = g_point_interval;
    s.turn = 1;
    UpElementSettings elements;
    elements.dispersion = 0;
    UpWalkRules up(elements);
    WalkContour contour;
    contour.points = seed.points;
    contour.links = seed.links;
    contour.link_count = seed.link_count;
    const Recorder rec = walk_noting(s, up, contour);
    free_seed_contour(seed);
    ASSERT_FALSE(rec.steps.empty());
    const UpElement e = choose_up_element(elements, rec.steps[0].step, 4321);
    EXPECT_FLOAT_EQ(e.angle, -1.5707963f);
}

// The generator state at the first element of every link, for a walk that places the elements
// of `rules` ("Tessaline Kind" 1, "Max Iterations" 2, "Max Triangles" 5 in both plug-ins).
std::vector<uint32_t> first_states(WalkRules& rules, const StraightEdge& edge, int links) {
    Recorder rec;
    RecordingRules noting(rules, rec, /*placing=*/true);
    WalkSettings s = settings(100, 0);
    s.turn = 1;
    TriangleList list;
    create_triangle_list(list);
    walk_contour(s, noting, edge.contour(), 400, 300, list);
    destroy_triangle_list(list);
    std::vector<uint32_t> first(links, 0);
    for (int i = static_cast<int>(rec.steps.size()) - 1; i >= 0; --i)
        first[rec.steps[i].step.link] = rec.steps[i].state;
    return first;
}

FrondSettings first_states_frond() {
    FrondSettings f;
    f.kind = 1;
    f.max_iterations = 2;
    f.max_triangles = 5;
    return f;
}

UpElementSettings first_states_up() {
    UpElementSettings e;
    e.kind = 1;
    e.max_iterations = 2;
    e.max_triangles = 5;
    return e;
}

TEST(UpWalk, ALinksElementsCarryOnToLaterLinksOnlyInUp) {
    // Two edges that differ only in link 0's extent: link 0 places another number of elements.
    StraightEdge a(4), b(4);
    b.links[0].spacing = 6;
    UpWalkRules ua(first_states_up()), ub(first_states_up());
    const auto up_a = first_states(ua, a, 4);
    const auto up_b = first_states(ub, b, 4);
    EXPECT_EQ(up_a[0], up_b[0]);  // link 0 starts from seed + 0 + 0 in both
    EXPECT_NE(up_a[1], up_b[1]);
    EXPECT_NE(up_a[3], up_b[3]);
    BasementWalkRules ba(first_states_frond()), bb(first_states_frond());
    const auto base_a = first_states(ba, a, 4);
    const auto base_b = first_states(bb, b, 4);
    EXPECT_EQ(base_a, base_b);
}

}  // namespace
