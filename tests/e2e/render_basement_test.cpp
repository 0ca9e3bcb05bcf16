// "Tessaline Basement" rendered through the host at 1920 x 1080: the default frame, every
// "Mask Kind", "Scale" and "Position", determinism, the empty contour and the exhausted store.
// What the module handed the engine is read from the scene capture (points in pixels from the
// layer centre, y down).
#include <chrono>
#include <cstdio>

#include "growth_render_support.h"

namespace growth_e2e {
namespace {

using BasementRender = GrowthRenderTest;

// Where the frost of each frame lies, checked on the captured points: frost on every run of
// the frame (within kNear of the edge, away from the corners), and none where no run reaches.
// At the defaults ("Length" 15 -> 72 px blades, three levels) fronds reach about 340 px into
// the layer from their seed; they may lean out past the edge as far.
int64_t points_in(const std::vector<__Point3ds>& points, float x0, float x1, float y0, float y1) {
    return std::count_if(points.begin(), points.end(), [&](const __Point3ds& p) {
        return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
    });
}

constexpr float hw = kWidth / 2.0f, hh = kHeight / 2.0f;
constexpr float kReach = 400;  // no frond reaches farther into the layer than this
constexpr float kNear = 40;    // seeds lie on their edge, so frost lies this close to it
constexpr float kFar = 1e6f;

struct Region {
    float x0, x1, y0, y1;
};
// Bands along the runs of the frames, away from the corners.
constexpr Region kBottomEdge{-hw / 2, hw / 2, hh - kNear, hh + kNear};
constexpr Region kTopEdge{-hw / 2, hw / 2, -hh - kNear, -hh + kNear};
constexpr Region kLeftLower{-hw - kNear, -hw + kNear, 0, hh / 2};
constexpr Region kRightLower{hw - kNear, hw + kNear, 0, hh / 2};
constexpr Region kCrossVertical{-kNear, kNear, -hh / 2, hh / 2};
constexpr Region kCrossHorizontal{-hw / 2, hw / 2, -kNear, kNear};

struct KindCase {
    const char* kind;
    std::vector<Region> frost;     // each holds frost
    std::vector<Region> no_frost;  // each holds none
};

const std::vector<KindCase>& kind_cases() {
    static const std::vector<KindCase> cases = {
        {"Bottom", {kBottomEdge}, {{-kFar, kFar, -kFar, hh - kReach}}},
        {"Top", {kTopEdge}, {{-kFar, kFar, -hh + kReach, kFar}}},
        {"Top and Bottom", {kTopEdge, kBottomEdge}, {{-kFar, kFar, -hh + kReach, hh - kReach}}},
        {"Perimeter",
         {kTopEdge, kBottomEdge, kLeftLower, kRightLower},
         {{-hw + kReach, hw - kReach, -hh + kReach, hh - kReach}}},
        // Sides from a third of the height down, and the bottom: nothing in the upper middle.
        {"U-like",
         {kBottomEdge, kLeftLower, kRightLower},
         {{-hw + kReach, hw - kReach, -hh, hh - kReach}, {-kFar, kFar, -kFar, -hh + 100}}},
        // Four panes: their inner sides seed the centre cross as well.
        {"Window", {kTopEdge, kBottomEdge, kCrossVertical, kCrossHorizontal}, {}},
    };
    return cases;
}

void check_kind(const KindCase& c, const std::vector<__Point3ds>& points) {
    for (const Region& r : c.frost) {
        EXPECT_GT(points_in(points, r.x0, r.x1, r.y0, r.y1), 0)
            << "no frost in x " << r.x0 << ".." << r.x1 << ", y " << r.y0 << ".." << r.y1;
    }
    for (const Region& r : c.no_frost) {
        EXPECT_EQ(points_in(points, r.x0, r.x1, r.y0, r.y1), 0)
            << "frost in x " << r.x0 << ".." << r.x1 << ", y " << r.y0 << ".." << r.y1;
    }
}

TEST_F(BasementRender, DefaultFrameGrowsFrostAlongTheULikeContour) {
    const auto dir = fresh_dir("default");
    const GrowthRender r = render_growth(basement(), options_with({}), dir);
    ASSERT_TRUE(r.status.ok()) << r.status.error;
    ASSERT_TRUE(r.capture.present);
    EXPECT_EQ(r.output.width, kWidth);
    EXPECT_EQ(r.output.height, kHeight);
    EXPECT_EQ(r.capture.scene["width"], kWidth);
    EXPECT_EQ(r.capture.scene["height"], kHeight);
    const int64_t triangles = r.capture.triangle_count();
    EXPECT_GT(triangles, 100);
    EXPECT_EQ(static_cast<int64_t>(r.capture.points.size()), 3 * triangles);
    EXPECT_EQ(static_cast<int64_t>(r.capture.triangles.size()), triangles);
    check_kind(kind_cases()[4], r.capture.points);  // "U-like"
    std::printf("[ figures  ] Basement default: %lld triangles, %.1f ms open+render+close\n",
                static_cast<long long>(triangles), r.milliseconds);

    // The frost shows: the frame differs from the same layer drawn with no frost at all.
    const GrowthRender bare = render_growth(basement(), options_with({"Mask Kind=Custom"}));
    ASSERT_TRUE(bare.status.ok()) << bare.status.error;
    EXPECT_GT(differing_pixels(r.output, bare.output), 1000);
}

TEST_F(BasementRender, EveryMaskKindGrowsAlongItsFrame) {
    for (const KindCase& c : kind_cases()) {
        SCOPED_TRACE(c.kind);
        const auto dir = fresh_dir(c.kind);
        const GrowthRender r =
            render_growth(basement(), options_with({std::string("Mask Kind=") + c.kind}), dir);
        ASSERT_TRUE(r.status.ok()) << r.status.error;
        ASSERT_TRUE(r.capture.present);
        EXPECT_GT(r.capture.triangle_count(), 0);
        check_kind(c, r.capture.points);
        expect_released(c.kind);
        std::printf("[ figures  ] Basement %s: %lld triangles, %.1f ms\n", c.kind,
                    static_cast<long long>(r.capture.triangle_count()), r.milliseconds);
    }
}

// "Scale" -100 mirrors the mesh through the layer centre: a "Bottom" frost lies along the top
// edge and grows down. "Position" then moves the whole of it.
TEST_F(BasementRender, NegativeScaleMirrorsBottomFrostToTheTopEdge) {
    const GrowthRender plain =
        render_growth(basement(), options_with({"Mask Kind=Bottom"}), fresh_dir("plain"));
    const GrowthRender mirrored = render_growth(
        basement(), options_with({"Mask Kind=Bottom", "Scale=-100"}), fresh_dir("mirrored"));
    const GrowthRender moved = render_growth(
        basement(), options_with({"Mask Kind=Bottom", "Scale=-100", "Position=1060,500"}),
        fresh_dir("moved"));
    ASSERT_TRUE(plain.status.ok() && mirrored.status.ok() && moved.status.ok());
    const auto& p = plain.capture.points;
    const auto& m = mirrored.capture.points;
    const auto& t = moved.capture.points;
    ASSERT_GT(p.size(), 0u);
    ASSERT_EQ(m.size(), p.size());
    ASSERT_EQ(t.size(), p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        ASSERT_EQ(m[i].x, -p[i].x) << "point " << i;
        ASSERT_EQ(m[i].y, -p[i].y) << "point " << i;
        ASSERT_EQ(m[i].z, -p[i].z) << "point " << i;
        ASSERT_EQ(t[i].x, m[i].x + 100.0f) << "point " << i;
        ASSERT_EQ(t[i].y, m[i].y - 40.0f) << "point " << i;
    }
    // All along the top edge, and grown downward from it.
    check_kind(kind_cases()[1], m);
    EXPECT_GT(bounds_of(m).mean_y, -hh);
    // The seeds themselves: the first corner of each base triangle sits on the edge row.
    int64_t on_edge = 0;
    for (const __Point3ds& q : m)
        on_edge += std::fabs(q.y + hh) < 0.5f;
    EXPECT_GT(on_edge, 0);
}

TEST_F(BasementRender, CustomWithoutPathStillCallsTheEngineWithNoTriangles) {
    const int64_t query = host_suite_acquisitions(kPFPathQuerySuite, kPFPathQuerySuiteVersion1);
    const int64_t data = host_suite_acquisitions(kPFPathDataSuite, kPFPathDataSuiteVersion1);
    const GrowthRender r =
        render_growth(basement(), options_with({"Mask Kind=Custom"}), fresh_dir("empty"));
    ASSERT_TRUE(r.status.ok()) << r.status.error;
    ASSERT_TRUE(r.capture.present);  // the engine was called
    EXPECT_EQ(r.capture.triangle_count(), 0);
    EXPECT_EQ(r.capture.scene["point_count"], 0);
    EXPECT_EQ(r.output.width, kWidth);
    // No path chosen: no path suite was even acquired.
    EXPECT_EQ(host_suite_acquisitions(kPFPathQuerySuite, kPFPathQuerySuiteVersion1), query);
    EXPECT_EQ(host_suite_acquisitions(kPFPathDataSuite, kPFPathDataSuiteVersion1), data);
}

TEST_F(BasementRender, IdenticalSettingsGiveByteIdenticalCaptures) {
    const std::vector<std::string> sets = {"Mask Kind=Perimeter", "Random Seed=7",
                                           "Grown Direction=ALL Directions", "Completance=70"};
    const GrowthRender a = render_growth(basement(), options_with(sets), fresh_dir("a"));
    const GrowthRender b = render_growth(basement(), options_with(sets), fresh_dir("b"));
    ASSERT_TRUE(a.status.ok() && b.status.ok());
    ASSERT_GT(a.capture.triangle_count(), 0);
    EXPECT_TRUE(a.capture.points_bytes == b.capture.points_bytes);
    EXPECT_TRUE(a.capture.triangles_bytes == b.capture.triangles_bytes);
    EXPECT_EQ(a.capture.scene_text, b.capture.scene_text);
    EXPECT_TRUE(a.output.bytes == b.output.bytes);
    // And a different seed gives a different mesh.
    std::vector<std::string> other = sets;
    other[1] = "Random Seed=8";
    const GrowthRender c = render_growth(basement(), options_with(other), fresh_dir("c"));
    ASSERT_TRUE(c.status.ok());
    EXPECT_FALSE(c.capture.points_bytes == a.capture.points_bytes);
}

// Sets whose fronds outgrow the store's budget end the render with PF_Err_OUT_OF_MEMORY, no
// engine call and everything given back, also with a mask path checked out.
TEST_F(BasementRender, ExhaustedBudgetEndsWithOutOfMemoryAndReleasesEverything) {
    const auto masks = fresh_dir("masks");
    const std::string mask =
        write_mask(masks, "line.json", false, false, straight_path(200, 800, 1700, 800));
    struct Case {
        const char* name;
        std::vector<std::string> sets;
        std::vector<std::string> masks;
    };
    const std::vector<Case> cases = {
        {"Max Triangles 10000, Max Iterations 8", {"Max Triangles=10000", "Max Iterations=8"}, {}},
        {"the same on a custom path",
         {"Max Triangles=10000", "Max Iterations=8", "Mask Kind=Custom"},
         {"PATH of Custom Contour=" + mask}},
        {"Max Iterations 5, Max Triangles 10, Minimal Interval 20",
         {"Max Iterations=5", "Max Triangles=10", "Minimal Interval=20"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = fresh_dir("capture");
        const GrowthRender r = render_growth(basement(), options_with(c.sets, c.masks), dir);
        EXPECT_EQ(r.status.kind, host_io::ErrorKind::module_error) << r.status.error;
        EXPECT_EQ(r.status.code, PF_Err_OUT_OF_MEMORY);
        EXPECT_FALSE(r.capture.present);  // ended before the engine
        EXPECT_EQ(r.output.width, 0);
        expect_released(c.name);
        std::printf("[ figures  ] Basement exhaustion (%s): %.0f ms\n", c.name, r.milliseconds);
    }
}

}  // namespace
}  // namespace growth_e2e
