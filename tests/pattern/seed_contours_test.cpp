// Seed contours: runs, links across the whole point array, the frames' runs in order, the
// spacing rule, and the sound ends (non-positive interval, failed allocations).
#include "pattern/seed_contours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "platform/page_memory.h"

namespace {

// One finished contour; releases its arrays and checks that page memory is balanced.
struct Contour {
    int point_count = -1;
    int link_count = -1;
    SkeletonPoint* points = nullptr;
    SkeletonLink* links = nullptr;
    ~Contour() { free_skeleton_arrays(points, links); }
};

class SeedContours : public ::testing::Test {
  protected:
    void SetUp() override {
        blocks_before_ = page_live_blocks();
        g_point_interval = 192.0f;  // "Minimal Interval" 100 on a 1920-wide layer
    }
    void TearDown() override {
        page_fail_after(-1);
        EXPECT_EQ(page_live_blocks(), blocks_before_);
    }
    int64_t blocks_before_ = 0;
};

// A run as read back from a contour: consecutive points sharing the direction and joined by links.
struct SeedRun {
    int first = 0;  // index of its first point
    int count = 0;
};

// Splits a contour into its runs by the links: a point not reached by a link starts a run.
// Checks on the way that every link joins consecutive points of one direction.
std::vector<SeedRun> runs_of(const Contour& c) {
    std::vector<bool> reached(c.point_count, false);
    for (int i = 0; i < c.link_count; ++i) {
        const SkeletonLink& l = c.links[i];
        EXPECT_EQ(l.to, l.from + 1) << "link " << i;
        EXPECT_GE(l.from, 0);
        EXPECT_LT(l.to, c.point_count);
        if (l.from < 0 || l.to >= c.point_count) continue;
        reached[l.to] = true;
        const SkeletonPoint& a = c.points[l.from];
        const SkeletonPoint& b = c.points[l.to];
        EXPECT_TRUE(a.dx == b.dx && a.dy == b.dy && a.dz == b.dz) << "link " << i;
        EXPECT_TRUE(l.dx == a.dx && l.dy == a.dy && l.dz == a.dz) << "link " << i;
        EXPECT_EQ(l.flag, 1);
    }
    std::vector<SeedRun> runs;
    for (int i = 0; i < c.point_count; ++i) {
        if (!reached[i]) runs.push_back({i, 0});
        runs.back().count += 1;
    }
    return runs;
}

float running(const SkeletonPoint& p, bool along_x) {
    return along_x ? p.x : p.y;
}

// Links in order, one per point after the first of each run; each holds the distance to the
// next point of its run, and the last of a run holds 1.
void expect_link_spacings(const Contour& c, const std::vector<SeedRun>& runs) {
    int link = 0;
    for (const SeedRun& run : runs) {
        const bool along_x = c.points[run.first].dy != 0.0f;
        for (int k = 1; k < run.count; ++k, ++link) {
            ASSERT_LT(link, c.link_count);
            const SkeletonLink& l = c.links[link];
            EXPECT_EQ(l.from, run.first + k - 1);
            EXPECT_EQ(l.to, run.first + k);
            if (k + 1 < run.count) {
                // Up to the rounding of c + interval in single precision.
                EXPECT_NEAR(l.spacing,
                            running(c.points[run.first + k + 1], along_x) -
                                running(c.points[run.first + k], along_x),
                            1e-3f)
                    << "link " << link;
            } else {
                EXPECT_EQ(l.spacing, 1.0f) << "last link " << link;
            }
        }
    }
    EXPECT_EQ(link, c.link_count);
}

TEST_F(SeedContours, RunWithStartAtEndGivesOnePointAndStartBeyondEndNothing) {
    SkeletonPointList points;
    SkeletonLinkList links;
    int pc = 0, lc = 0;
    ASSERT_TRUE(add_run_x(pc, lc, points, links, 7.0f, 10.0f, 100.0f, 10.0f, 0.0f, 0, 1, 0));
    ASSERT_EQ(pc, 1);
    EXPECT_EQ(lc, 0);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_TRUE(links.empty());
    EXPECT_EQ(points[0].x, 10.0f);
    EXPECT_EQ(points[0].y, 7.0f);
    EXPECT_EQ(points[0].z, 0.0f);
    EXPECT_EQ(points[0].dy, 1.0f);
    EXPECT_EQ(points[0].flag, 1);

    ASSERT_TRUE(add_run_y(pc, lc, points, links, 3.0f, 10.5f, 100.0f, 10.0f, 0.0f, 1, 0, 0));
    EXPECT_EQ(pc, 1);
    EXPECT_EQ(lc, 0);
    EXPECT_EQ(points.size(), 1u);
}

TEST_F(SeedContours, RunSpacingFollowsTheSquareOfTheDistanceFromTheCentre) {
    g_point_interval = 10.0f;
    SkeletonPointList points;
    SkeletonLinkList links;
    int pc = 0, lc = 0;
    // A y-run starting at its centre: the first interval is G / 2 + G (0.01)^2.
    ASSERT_TRUE(add_run_y(pc, lc, points, links, -4.0f, 0.0f, 100.0f, 100.0f, 0.0f, -1, 0, 0));
    ASSERT_GE(pc, 3);
    EXPECT_EQ(points[0].x, -4.0f);
    EXPECT_EQ(points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(points[1].y, 10.0f / 2 + 10.0f * 0.01f * 0.01f);
    // Half a scale from the centre the interval is G / 2 + G (0.51)^2, about 0.76 G.
    for (int i = 1; i + 1 < pc; ++i) {
        if (points[i].y >= 50.0f) {
            const float q = points[i].y / 100.0f + 0.01f;
            EXPECT_FLOAT_EQ(points[i + 1].y - points[i].y, 5.0f + 10.0f * q * q);
            break;
        }
    }
    // Intervals grow away from the centre, and the run ends on the end value (or within 1).
    for (int i = 2; i + 1 < pc; ++i) {
        EXPECT_GE(points[i].y - points[i - 1].y, points[i - 1].y - points[i - 2].y - 1e-4f);
    }
    EXPECT_LE(points.back().y, 100.0f);
    EXPECT_GT(points.back().y, 99.0f);
    EXPECT_EQ(lc, pc - 1);
    EXPECT_EQ(links.back().spacing, 1.0f);
}

TEST_F(SeedContours, EdgeFramesEndAtHalfTheWidthWhateverTheirStart) {
    const float w = 1920.0f;
    for (float x0 : {-960.0f, -100.0f, 0.0f, 900.5f}) {
        Contour c;
        ASSERT_TRUE(
            build_edge_frame(c.point_count, c.link_count, c.points, c.links, x0, w, 540.0f, -1.0f));
        ASSERT_GE(c.point_count, 1) << "x0 " << x0;
        EXPECT_EQ(c.points[0].x, x0);
        const float last = c.points[c.point_count - 1].x;
        EXPECT_LE(last, w / 2) << "x0 " << x0;
        EXPECT_GT(last, w / 2 - 1.0f) << "x0 " << x0;
        for (int i = 0; i < c.point_count; ++i) {
            EXPECT_EQ(c.points[i].y, 540.0f);
            EXPECT_EQ(c.points[i].dy, -1.0f);
            EXPECT_EQ(c.points[i].dx, 0.0f);
        }
        const std::vector<SeedRun> runs = runs_of(c);
        EXPECT_EQ(runs.size(), 1u);
        expect_link_spacings(c, runs);
    }
}

TEST_F(SeedContours, TwoEdgeFrameSeedsTopThenBottomWithNoLinkBetween) {
    Contour c;
    ASSERT_TRUE(build_two_edge_frame(c.point_count, c.link_count, c.points, c.links, -960.0f,
                                     1920.0f, -540.0f, 540.0f));
    const std::vector<SeedRun> runs = runs_of(c);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].count, runs[1].count);
    EXPECT_EQ(c.link_count, c.point_count - 2);
    EXPECT_EQ(c.points[runs[0].first].y, -540.0f);
    EXPECT_EQ(c.points[runs[0].first].dy, 1.0f);
    EXPECT_EQ(c.points[runs[1].first].y, 540.0f);
    EXPECT_EQ(c.points[runs[1].first].dy, -1.0f);
    // The first link of the second run joins that run's first and second points.
    EXPECT_EQ(c.links[runs[0].count - 1].from, runs[1].first);
    expect_link_spacings(c, runs);
}

// Number of points lying within 1 of (x, y).
int points_near(const Contour& c, float x, float y) {
    int n = 0;
    for (int i = 0; i < c.point_count; ++i) {
        if (std::fabs(c.points[i].x - x) < 1.0f && std::fabs(c.points[i].y - y) < 1.0f) n += 1;
    }
    return n;
}

TEST_F(SeedContours, PerimeterFrameSeedsEachCornerTwiceAndRunsInOrder) {
    const float x0 = -960, y0 = -540, w = 1920, h = 1080;
    Contour c;
    ASSERT_TRUE(
        build_perimeter_frame(c.point_count, c.link_count, c.points, c.links, x0, y0, w, h));
    const std::vector<SeedRun> runs = runs_of(c);
    ASSERT_EQ(runs.size(), 4u);
    struct Expect {
        float x, y, dx, dy;
    };
    const Expect firsts[] = {
        {x0, y0, 1, 0}, {x0 + w, y0, -1, 0}, {x0, y0 + h, 0, -1}, {x0, y0, 0, 1}};
    for (int r = 0; r < 4; ++r) {
        const SkeletonPoint& p = c.points[runs[r].first];
        EXPECT_EQ(p.x, firsts[r].x) << "run " << r;
        EXPECT_EQ(p.y, firsts[r].y) << "run " << r;
        EXPECT_EQ(p.dx, firsts[r].dx) << "run " << r;
        EXPECT_EQ(p.dy, firsts[r].dy) << "run " << r;
    }
    for (float cx : {x0, x0 + w}) {
        for (float cy : {y0, y0 + h}) {
            EXPECT_EQ(points_near(c, cx, cy), 2) << "corner " << cx << ", " << cy;
        }
    }
    // The sides are densest in their middle.
    const SeedRun& left = runs[0];
    const float middle_gap =
        c.points[left.first + left.count / 2 + 1].y - c.points[left.first + left.count / 2].y;
    const float end_gap = c.points[left.first + 1].y - c.points[left.first].y;
    EXPECT_LT(middle_gap, end_gap);
    expect_link_spacings(c, runs);
}

TEST_F(SeedContours, UFrameSidesStartAThirdDownAndThinOutTowardsTheBottom) {
    const float x0 = -960, y0 = -540, w = 1920, h = 1080;
    Contour c;
    ASSERT_TRUE(build_u_frame(c.point_count, c.link_count, c.points, c.links, x0, y0, w, h));
    const std::vector<SeedRun> runs = runs_of(c);
    ASSERT_EQ(runs.size(), 3u);
    const float ys = y0 + ((y0 + h) - y0) / 3;
    EXPECT_EQ(c.points[runs[0].first].x, x0);
    EXPECT_EQ(c.points[runs[0].first].y, ys);
    EXPECT_EQ(c.points[runs[0].first].dx, 1.0f);
    EXPECT_EQ(c.points[runs[1].first].x, x0 + w);
    EXPECT_EQ(c.points[runs[1].first].dx, -1.0f);
    EXPECT_EQ(c.points[runs[2].first].y, y0 + h);
    EXPECT_EQ(c.points[runs[2].first].dy, -1.0f);
    const SeedRun& side = runs[0];
    EXPECT_LT(c.points[side.first + 1].y - c.points[side.first].y,
              c.points[side.first + side.count - 2].y - c.points[side.first + side.count - 3].y);
    expect_link_spacings(c, runs);
}

TEST_F(SeedContours, WindowFrameSeedsTheInnerCrossTwiceWithOppositeDirections) {
    const float x0 = -960, y0 = -540, w = 1920, h = 1080;
    Contour c;
    ASSERT_TRUE(build_window_frame(c.point_count, c.link_count, c.points, c.links, x0, y0, w, h));
    const std::vector<SeedRun> runs = runs_of(c);
    ASSERT_EQ(runs.size(), 16u);
    // The panes' top-left corners in order, each pane's first run starting there.
    const float corners[4][2] = {
        {x0, y0}, {x0, y0 + h / 2}, {x0 + w / 2, y0 + h / 2}, {x0 + w / 2, y0}};
    for (int pane = 0; pane < 4; ++pane) {
        const SkeletonPoint& p = c.points[runs[4 * pane].first];
        EXPECT_EQ(p.x, corners[pane][0]) << "pane " << pane;
        EXPECT_EQ(p.y, corners[pane][1]) << "pane " << pane;
    }
    // Points on the inner vertical line (x = x0 + W / 2), split by direction.
    std::vector<float> leftwards, rightwards, upwards, downwards;
    for (int i = 0; i < c.point_count; ++i) {
        const SkeletonPoint& p = c.points[i];
        if (p.x == x0 + w / 2 && p.dx == -1.0f) leftwards.push_back(p.y);
        if (p.x == x0 + w / 2 && p.dx == 1.0f) rightwards.push_back(p.y);
        if (p.y == y0 + h / 2 && p.dy == -1.0f) upwards.push_back(p.x);
        if (p.y == y0 + h / 2 && p.dy == 1.0f) downwards.push_back(p.x);
    }
    EXPECT_FALSE(leftwards.empty());
    EXPECT_FALSE(upwards.empty());
    std::sort(leftwards.begin(), leftwards.end());
    std::sort(rightwards.begin(), rightwards.end());
    std::sort(upwards.begin(), upwards.end());
    std::sort(downwards.begin(), downwards.end());
    EXPECT_EQ(leftwards, rightwards);
    EXPECT_EQ(upwards, downwards);
    // Each inner line spans both panes it borders: from one outer edge to the other.
    EXPECT_EQ(leftwards.front(), y0);
    EXPECT_GT(leftwards.back(), y0 + h - 1);
    EXPECT_EQ(upwards.front(), x0);
    EXPECT_GT(upwards.back(), x0 + w - 1);
    expect_link_spacings(c, runs);
}

using FrameCall = std::function<bool(Contour&)>;

std::vector<std::pair<const char*, FrameCall>> all_frames() {
    return {
        {"edge",
         [](Contour& c) {
             return build_edge_frame(c.point_count, c.link_count, c.points, c.links, -960, 1920,
                                     540, -1);
         }},
        {"two edges",
         [](Contour& c) {
             return build_two_edge_frame(c.point_count, c.link_count, c.points, c.links, -960, 1920,
                                         -540, 540);
         }},
        {"perimeter",
         [](Contour& c) {
             return build_perimeter_frame(c.point_count, c.link_count, c.points, c.links, -960,
                                          -540, 1920, 1080);
         }},
        {"u",
         [](Contour& c) {
             return build_u_frame(c.point_count, c.link_count, c.points, c.links, -960, -540, 1920,
                                  1080);
         }},
        {"window",
         [](Contour& c) {
             return build_window_frame(c.point_count, c.link_count, c.points, c.links, -960, -540,
                                       1920, 1080);
         }},
    };
}

TEST_F(SeedContours, NonPositiveIntervalSeedsNothingInsteadOfLooping) {
    for (float g : {0.0f, -0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN()}) {
        g_point_interval = g;
        for (auto& [name, build] : all_frames()) {
            Contour c;
            c.points = reinterpret_cast<SkeletonPoint*>(8);  // outputs are reset by the builder
            c.links = reinterpret_cast<SkeletonLink*>(8);
            EXPECT_TRUE(build(c)) << name << " G " << g;
            EXPECT_EQ(c.point_count, 0) << name;
            EXPECT_EQ(c.link_count, 0) << name;
            EXPECT_EQ(c.points, nullptr) << name;
            EXPECT_EQ(c.links, nullptr) << name;
        }
        SkeletonPointList points;
        SkeletonLinkList links;
        int pc = 0, lc = 0;
        EXPECT_TRUE(add_run_x(pc, lc, points, links, 0, -10, 20, 10, 0, 0, 1, 0));
        EXPECT_TRUE(add_run_y(pc, lc, points, links, 0, -10, 20, 10, 0, 1, 0, 0));
        EXPECT_EQ(pc, 0);
        EXPECT_TRUE(points.empty());
    }
}

TEST_F(SeedContours, FailedArrayAllocationIsReportedAndLeavesNothing) {
    for (auto& [name, build] : all_frames()) {
        for (int64_t successes : {0, 1}) {  // the point array fails, or the link array after it
            page_fail_after(successes);
            Contour c;
            EXPECT_FALSE(build(c)) << name << " after " << successes;
            page_fail_after(-1);
            EXPECT_EQ(c.point_count, 0) << name;
            EXPECT_EQ(c.link_count, 0) << name;
            EXPECT_EQ(c.points, nullptr) << name;
            EXPECT_EQ(c.links, nullptr) << name;
            EXPECT_EQ(page_live_blocks(), blocks_before_) << name;
        }
    }
}

TEST_F(SeedContours, FlattenCopiesInOrderAndEmptiesTheLists) {
    SkeletonPointList points;
    SkeletonLinkList links;
    int pc = 0, lc = 0;
    ASSERT_TRUE(add_run_x(pc, lc, points, links, 1, 0, 1000, 800, 400, 0, 1, 0));
    ASSERT_TRUE(add_run_y(pc, lc, points, links, 2, 0, 1000, 800, 400, 1, 0, 0));
    const SkeletonPointList point_copy = points;
    const SkeletonLinkList link_copy = links;
    Contour c;
    c.point_count = pc;
    c.link_count = lc;
    ASSERT_TRUE(flatten_skeleton(c.links, c.points, lc, pc, links, points));
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(links.empty());
    EXPECT_EQ(page_live_blocks(), blocks_before_ + 2);
    for (int i = 0; i < pc; ++i) {
        EXPECT_EQ(c.points[i].x, point_copy[i].x);
        EXPECT_EQ(c.points[i].y, point_copy[i].y);
    }
    for (int i = 0; i < lc; ++i) {
        EXPECT_EQ(c.links[i].from, link_copy[i].from);
        EXPECT_EQ(c.links[i].spacing, link_copy[i].spacing);
    }
    // The first link of the second run joins the first two points of that run, over the whole
    // array, and no link joins the end of the first run to the start of the second.
    const int first_run = pc / 2;
    for (int i = 0; i < lc; ++i)
        EXPECT_NE(c.links[i].to, first_run) << "link " << i;
    EXPECT_EQ(c.links[first_run - 1].from, first_run);
    EXPECT_EQ(c.links[first_run - 1].to, first_run + 1);
}

}  // namespace
