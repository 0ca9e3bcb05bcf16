// "Tessaline Up" rendered through the host at 1920 x 1080: the default frame, every "Mask Kind",
// determinism, and a heavy set that exhausts the store.
#include <cstdio>

#include "growth_render_support.h"

namespace growth_e2e {
namespace {

using UpRender = GrowthRenderTest;

// Captured points are measured from the layer centre with y growing downwards, so at 1920 x 1080
// the left and right edges lie at x = -960 and 960, the top at y = -540 and the bottom at y = 540.
constexpr float hw = kWidth / 2.0f, hh = kHeight / 2.0f;

// Counts mesh vertices, not triangles, with all four bounds inclusive. The bounds must come in
// ascending order: a reversed pair matches nothing, which would make a "no frost" check pass for
// the wrong reason.
int64_t points_in(const std::vector<__Point3ds>& points, float x0, float x1, float y0, float y1) {
    return std::count_if(points.begin(), points.end(), [&](const __Point3ds& p) {
        return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
    });
}

TEST_F(UpRender, DefaultFrameGrowsCurlsAlongTheULikeContour) {
    const GrowthRender r = render_growth(up(), options_with({}), fresh_dir("default"));
    ASSERT_TRUE(r.status.ok()) << r.status.error;
    ASSERT_TRUE(r.capture.present);
    EXPECT_EQ(r.output.width, kWidth);
    EXPECT_EQ(r.output.height, kHeight);
    const int64_t triangles = r.capture.triangle_count();
    EXPECT_GT(triangles, 100);
    // Vertices are not shared between triangles, so each triangle brings three points of its own.
    EXPECT_EQ(static_cast<int64_t>(r.capture.points.size()), 3 * triangles);
    // Seeded along the left and right sides (lower two thirds) and the bottom.
    const auto& p = r.capture.points;
    // An 80 px band around the left edge, x from -1000 to -920, over y from 0 to 270. It stops
    // short of the bottom corner, where curls from the bottom edge could fill it instead.
    EXPECT_GT(points_in(p, -hw - 40, -hw + 40, 0, hh / 2), 0);
    EXPECT_GT(points_in(p, hw - 40, hw + 40, 0, hh / 2), 0);
    EXPECT_GT(points_in(p, -hw / 2, hw / 2, hh - 40, hh + 40), 0);
    std::printf("[ figures  ] Up default: %lld triangles, %.1f ms open+render+close\n",
                static_cast<long long>(triangles), r.milliseconds);

    // "Custom Path" with no path yields no triangles, so this frame serves as the picture without
    // frost. The difference shows that the mesh was really drawn, not just handed over.
    const GrowthRender bare = render_growth(up(), options_with({"Mask Kind=Custom Path"}));
    ASSERT_TRUE(bare.status.ok()) << bare.status.error;
    EXPECT_GT(differing_pixels(r.output, bare.output), 1000);
}

// Each frame's curls start on its runs: frost close to every run (away from the corners).
// Chains sweep far into the layer (about 800 px at the defaults, "Length" 20 -> 384 px curls),
// so only the single-edge frames leave a part of the layer bare.
TEST_F(UpRender, EveryMaskKindGrowsAlongItsFrame) {
    struct Region {
        float x0, x1, y0, y1;
    };
    // `near` is the reach to either side of an edge or bar; `far` stands for "no limit" on that
    // side.
    const float near = 40, far = 1e6f;
    const Region bottom{-hw / 2, hw / 2, hh - near, hh + near};
    const Region top{-hw / 2, hw / 2, -hh - near, -hh + near};
    const Region left{-hw - near, -hw + near, -hh / 2, hh / 2};
    const Region right{hw - near, hw + near, -hh / 2, hh / 2};
    // The bars of "Window" cross at the layer centre, hence bands around x = 0 and y = 0.
    const Region cross_v{-near, near, -hh / 2, hh / 2};
    const Region cross_h{-hw / 2, hw / 2, -near, near};
    struct Case {
        const char* kind;
        std::vector<Region> frost, no_frost;
    };
    // The bare strips are 240 px deep. For "Bottom", chains of about 800 px starting at y = 540
    // reach about y = -260, short of the strip's limit at -300; "Top" mirrors this. Longer default
    // chains would need shallower strips.
    const std::vector<Case> cases = {
        {"Bottom", {bottom}, {{-far, far, -far, -hh + 240}}},
        {"Top", {top}, {{-far, far, hh - 240, far}}},
        {"Top and Bottom", {top, bottom}, {}},
        {"Perimeter", {top, bottom, left, right}, {}},
        {"U-like", {bottom, left, right}, {}},
        {"Window", {top, bottom, cross_v, cross_h}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const GrowthRender r = render_growth(
            up(), options_with({std::string("Mask Kind=") + c.kind}), fresh_dir(c.kind));
        // A fatal assertion leaves the whole test, so the kinds after a failed one are not tried.
        ASSERT_TRUE(r.status.ok()) << r.status.error;
        ASSERT_TRUE(r.capture.present);
        EXPECT_GT(r.capture.triangle_count(), 0);
        for (const Region& g : c.frost)
            EXPECT_GT(points_in(r.capture.points, g.x0, g.x1, g.y0, g.y1), 0)
                << g.x0 << "," << g.y0;
        for (const Region& g : c.no_frost)
            EXPECT_EQ(points_in(r.capture.points, g.x0, g.x1, g.y0, g.y1), 0)
                << g.x0 << "," << g.y0;
        // Checked inside the loop so that a leftover is reported against the kind that caused it.
        expect_released(c.kind);
        std::printf("[ figures  ] Up %s: %lld triangles, %.1f ms\n", c.kind,
                    static_cast<long long>(r.capture.triangle_count()), r.milliseconds);
    }
}

TEST_F(UpRender, IdenticalSettingsGiveByteIdenticalCaptures) {
    const std::vector<std::string> sets = {"Mask Kind=Top and Bottom", "Random Seed=11",
                                           "Tessaline Kind=Kind3", "Completance=60",
                                           "Completance Distance=30"};
    const GrowthRender a = render_growth(up(), options_with(sets), fresh_dir("a"));
    const GrowthRender b = render_growth(up(), options_with(sets), fresh_dir("b"));
    ASSERT_TRUE(a.status.ok() && b.status.ok());
    // Two empty captures would also compare equal, so the comparison needs a mesh first.
    ASSERT_GT(a.capture.triangle_count(), 0);
    EXPECT_TRUE(a.capture.points_bytes == b.capture.points_bytes);
    EXPECT_TRUE(a.capture.triangles_bytes == b.capture.triangles_bytes);
    EXPECT_EQ(a.capture.scene_text, b.capture.scene_text);
    EXPECT_TRUE(a.output.bytes == b.output.bytes);
}

TEST_F(UpRender, CustomPathWithoutPathStillCallsTheEngineWithNoTriangles) {
    // The count is taken before the render and compared afterwards, so acquisitions by earlier
    // tests do not matter.
    const int64_t query = host_suite_acquisitions(kPFPathQuerySuite, kPFPathQuerySuiteVersion1);
    const GrowthRender r =
        render_growth(up(), options_with({"Mask Kind=Custom Path"}), fresh_dir("empty"));
    ASSERT_TRUE(r.status.ok()) << r.status.error;
    ASSERT_TRUE(r.capture.present);
    EXPECT_EQ(r.capture.triangle_count(), 0);
    EXPECT_EQ(host_suite_acquisitions(kPFPathQuerySuite, kPFPathQuerySuiteVersion1), query);
}

// Chains of up to 100 curls and ferns of 1000 stem steps every 1.92 px outgrow any budget.
TEST_F(UpRender, HeavySetEndsWithOutOfMemoryAndReleasesEverything) {
    const GrowthRender r = render_growth(
        up(), options_with({"Max Iterations=100", "Max Triangles=1000", "Minimal Interval=1"}),
        fresh_dir("heavy"));
    // These checks are non-fatal so that the release check below still runs when the status is
    // unexpected.
    EXPECT_EQ(r.status.kind, host_io::ErrorKind::module_error) << r.status.error;
    EXPECT_EQ(r.status.code, PF_Err_OUT_OF_MEMORY);
    // The store runs out while the mesh is being built, before the engine is handed a scene.
    EXPECT_FALSE(r.capture.present);
    expect_released("heavy Up set");
    std::printf("[ figures  ] Up exhaustion: %.0f ms\n", r.milliseconds);
}

}  // namespace
}  // namespace growth_e2e
