#include "mesh/triangle_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mesh/render_abort.h"
#include "platform/page_memory.h"

namespace {

// Every test starts from a clean process state and must end with nothing of the store alive and
// no page block left over.
class TriangleStore : public ::testing::Test {
  protected:
    void SetUp() override {
        // Independent of TESSALINE_MAX_TRIANGLES in the environment.
        set_triangle_budget(1 << 20);
        g_triangle_count = 0;
        blocks_ = page_live_blocks();
        bytes_ = page_live_bytes();
    }
    void TearDown() override {
        page_fail_after(-1);
        triangle_store_fail_after(-1);
        set_triangle_budget(0);
        EXPECT_EQ(triangle_store_live_nodes(), 0);
        EXPECT_EQ(triangle_store_live_chunks(), 0);
        EXPECT_EQ(page_live_blocks(), blocks_);
        EXPECT_EQ(page_live_bytes(), bytes_);
    }

    struct Flat {
        int point_count = 0;
        int triangle_count = 0;
        __Point3ds* points = nullptr;
        __Triangle3ds* triangles = nullptr;
        ~Flat() {
            page_free(points);
            page_free(triangles);
        }
    };

    int64_t blocks_ = 0;
    int64_t bytes_ = 0;
};

struct Corner {
    float nx, ny, nz;
};

struct NormalCase {
    const char* name;
    float p[9];
    Corner want[3];
};

// Hand-worked cases of the normal rule.
const NormalCase kNormalCases[] = {
    // f = (0, 0, -1): nz = 1 everywhere.
    {"unit_right_triangle",
     {0, 0, 0, 1, 0, 0, 0, 1, 0},
     {{0, -1, 1}, {0.70710677f, 0.70710677f, 1}, {-1, 0, 1}}},
    // f = (0, 4, -4): the length counts f.x and f.y although only f.z is kept.
    {"tilted",
     {0, 0, 0, 2, 0, 0, 0, 2, 2},
     {{0, -1, 0.70710677f}, {0.70710677f, 0.70710677f, 0.70710677f}, {-1, 0, 0.70710677f}}},
    // Points on one line: f = 0 stays 0; the edges still have perpendiculars.
    {"collinear",
     {0, 0, 0, 1, 1, 1, 3, 3, 3},
     {{0.70710677f, -0.70710677f, 0},
      {0.70710677f, -0.70710677f, 0},
      {-0.70710677f, 0.70710677f, 0}}},
    // p0 == p1: that edge's perpendicular stays (0, 0).
    {"zero_length_edge", {2, 3, 0, 2, 3, 0, 5, 3, 0}, {{0, 0, 0}, {0, -1, 0}, {0, 1, 0}}},
};

TEST_F(TriangleStore, NormalRuleWorkedCases) {
    for (const NormalCase& c : kNormalCases) {
        SCOPED_TRACE(c.name);
        StoredTriangle t;
        std::memset(&t, 0xAB, sizeof t);
        const float* p = c.p;
        set_vertex_normals(t, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(t.v[k].x, p[3 * k]);
            EXPECT_EQ(t.v[k].y, p[3 * k + 1]);
            EXPECT_EQ(t.v[k].z, p[3 * k + 2]);
            EXPECT_FLOAT_EQ(t.v[k].nx, c.want[k].nx);
            EXPECT_FLOAT_EQ(t.v[k].ny, c.want[k].ny);
            EXPECT_FLOAT_EQ(t.v[k].nz, c.want[k].nz);
            EXPECT_EQ(t.v[k].has_normal, 1);
        }
    }
}

TEST_F(TriangleStore, UnitRightTriangleIsExact) {
    // The single-precision values the rule must produce bit for bit.
    StoredTriangle t;
    set_vertex_normals(t, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    EXPECT_EQ(t.v[1].nx, 0.70710677f);
    EXPECT_EQ(t.v[1].ny, 0.70710677f);
    EXPECT_EQ(t.v[0].nz, 1.0f);
    EXPECT_EQ(t.v[0].ny, -1.0f);
    EXPECT_EQ(t.v[2].nx, -1.0f);
}

TEST_F(TriangleStore, EmptyStoreFlattensToNothing) {
    TriangleList list;
    create_triangle_list(list);
    ASSERT_NE(list.first, nullptr);
    EXPECT_EQ(list.last, list.first);
    EXPECT_EQ(list.first->payload, nullptr);
    Flat f;
    EXPECT_TRUE(
        flatten_triangles(list, &f.point_count, &f.triangle_count, &f.points, &f.triangles));
    EXPECT_EQ(f.point_count, 0);
    EXPECT_EQ(f.triangle_count, 0);
    EXPECT_EQ(f.points, nullptr);
    EXPECT_EQ(f.triangles, nullptr);
    EXPECT_EQ(page_live_blocks(), blocks_);
    destroy_triangle_list(list);
    EXPECT_EQ(list.first, nullptr);
}

// Enough triangles to fill several slab chunks; each carries its index in its coordinates.
TEST_F(TriangleStore, FlattenKeepsOrderAndGivesEachTriangleItsOwnPoints) {
    const int n = 5000;
    TriangleList list;
    create_triangle_list(list);
    for (int i = 0; i < n; ++i) {
        const float b = static_cast<float>(i);
        add_triangle(list, b, 0, 1, b + 1, 0, 2, b, 1, 3);
    }
    EXPECT_EQ(g_triangle_count, n);
    EXPECT_FALSE(triangle_list_exhausted(list));
    EXPECT_EQ(triangle_store_live_nodes(), n + 1);

    Flat f;
    ASSERT_TRUE(
        flatten_triangles(list, &f.point_count, &f.triangle_count, &f.points, &f.triangles));
    ASSERT_EQ(f.triangle_count, n);
    ASSERT_EQ(f.point_count, 3 * n);
    ASSERT_NE(f.points, nullptr);
    ASSERT_NE(f.triangles, nullptr);
    EXPECT_EQ(page_live_bytes(), bytes_ + 3 * n * 40 + n * 16);

    // Flattening empties the list and keeps only the sentinel.
    EXPECT_EQ(list.first->next, nullptr);
    EXPECT_EQ(list.last, list.first);
    EXPECT_EQ(triangle_store_live_nodes(), 1);

    const float u[3] = {0.5f, 0.01f, 0.98f};
    const float v[3] = {0.98f, 0.01f, 0.01f};
    for (int i = 0; i < n; ++i) {
        const __Triangle3ds& t = f.triangles[i];
        ASSERT_EQ(t.index0, 3 * i);
        ASSERT_EQ(t.index1, 3 * i + 1);
        ASSERT_EQ(t.index2, 3 * i + 2);
        ASSERT_EQ(t.attr, 0);
        ASSERT_EQ(t.reserved_12, 0);
        for (int k = 0; k < 3; ++k) {
            const __Point3ds& p = f.points[3 * i + k];
            ASSERT_EQ(p.x, static_cast<float>(i) + (k == 1 ? 1.0f : 0.0f)) << i;
            ASSERT_EQ(p.y, k == 2 ? 1.0f : 0.0f);
            ASSERT_EQ(p.z, static_cast<float>(k + 1));
            ASSERT_EQ(p.active, 1);
            ASSERT_EQ(p.has_normal, 1);
            ASSERT_EQ(p.u, u[k]);
            ASSERT_EQ(p.v, v[k]);
            ASSERT_EQ(p.reserved_13[0] | p.reserved_13[1] | p.reserved_13[2], 0);
            ASSERT_EQ(p.reserved_25[0] | p.reserved_25[1] | p.reserved_25[2], 0);
        }
        // f = (p0 - p1) x (p2 - p1) = (-1, 0, -1) x (-1, 1, 1) = (1, 2, -1): nz = 1/sqrt(6).
        ASSERT_FLOAT_EQ(f.points[3 * i].nz, 0.40824829f);
        ASSERT_EQ(f.points[3 * i].nx, 0.0f);
        ASSERT_EQ(f.points[3 * i].ny, -1.0f);
    }
    destroy_triangle_list(list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(triangle_store_live_nodes(), 0);
    EXPECT_EQ(triangle_store_live_chunks(), 0);
}

TEST_F(TriangleStore, BudgetRefusesTheTriangleAfterTheLastOneItKeeps) {
    set_triangle_budget(1000);
    EXPECT_EQ(triangle_budget(), 1000);
    TriangleList list;
    create_triangle_list(list);
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(store_triangle(list, i, 0, 0, i + 1.0f, 0, 0, i, 1, 0)) << i;
    EXPECT_FALSE(triangle_list_exhausted(list));
    g_triangle_count = 1000;
    add_triangle(list, -1, -1, -1, -2, -2, -2, -3, -3, -4);  // the 1001st
    EXPECT_TRUE(triangle_list_exhausted(list));
    EXPECT_EQ(g_triangle_count, 1001);
    // Exhausted stays exhausted: nothing more is kept.
    EXPECT_FALSE(store_triangle(list, 0, 0, 0, 1, 0, 0, 0, 1, 0));
    append_triangle_node(list, new StoredTriangle{});
    EXPECT_EQ(list.stored, 1000);

    Flat f;
    ASSERT_TRUE(
        flatten_triangles(list, &f.point_count, &f.triangle_count, &f.points, &f.triangles));
    EXPECT_EQ(f.triangle_count, 1000);
    EXPECT_EQ(f.point_count, 3000);
    EXPECT_EQ(f.points[3 * 999].x, 999.0f);
    EXPECT_EQ(page_live_bytes(), bytes_ + 3000 * 40 + 1000 * 16);
    destroy_triangle_list(list);
}

TEST_F(TriangleStore, BudgetBelowOneRestoresTheDefault) {
    set_triangle_budget(0);
    const int64_t standard = triangle_budget();
    set_triangle_budget(7);
    EXPECT_EQ(triangle_budget(), 7);
    set_triangle_budget(0);
    EXPECT_EQ(triangle_budget(), standard);
    set_triangle_budget(int64_t{1} << 40);  // beyond what an int can index as 3n points
    EXPECT_EQ(triangle_budget(), 0x7fffffff / 3);
    set_triangle_budget(-5);
    EXPECT_EQ(triangle_budget(), standard);
}

TEST_F(TriangleStore, FailedNodeAllocationExhaustsTheStoreAndKeepsWhatItHas) {
    triangle_store_fail_after(1);  // the sentinel's chunk, then nothing more
    TriangleList list;
    create_triangle_list(list);
    ASSERT_NE(list.first, nullptr);
    int kept = 0;
    while (store_triangle(list, kept, 0, 0, kept + 1.0f, 0, 0, kept, 1, 0))
        ++kept;
    EXPECT_GT(kept, 100);  // one chunk's worth
    EXPECT_TRUE(triangle_list_exhausted(list));
    triangle_store_fail_after(-1);
    EXPECT_FALSE(store_triangle(list, 0, 0, 0, 1, 0, 0, 0, 1, 0));  // still exhausted

    g_triangle_count = kept + 1;
    Flat f;
    ASSERT_TRUE(
        flatten_triangles(list, &f.point_count, &f.triangle_count, &f.points, &f.triangles));
    EXPECT_EQ(f.triangle_count, kept);
    destroy_triangle_list(list);
}

TEST_F(TriangleStore, SentinelAllocationFailureLeavesAnInertList) {
    triangle_store_fail_after(0);
    TriangleList list;
    create_triangle_list(list);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_TRUE(triangle_list_exhausted(list));
    add_triangle(list, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    append_triangle_node(list, new StoredTriangle{});
    int pc = -1, tc = -1;
    __Point3ds* p = nullptr;
    __Triangle3ds* t = nullptr;
    // A list without a sentinel flattens nothing and leaves the outputs as they were.
    EXPECT_TRUE(flatten_triangles(list, &pc, &tc, &p, &t));
    EXPECT_EQ(pc, -1);
    EXPECT_EQ(tc, -1);
    destroy_triangle_list(list);
}

// A failed page allocation in flatten writes nothing, leaks nothing, and leaves the triangles
// in the list for destroy_triangle_list (or a later flatten) to deal with.
TEST_F(TriangleStore, FailedArrayAllocationIsReportedAndLeaksNothing) {
    for (int64_t successes : {0, 1}) {
        SCOPED_TRACE(successes);
        g_triangle_count = 0;
        TriangleList list;
        create_triangle_list(list);
        for (int i = 0; i < 10; ++i)
            add_triangle(list, i, 0, 0, i + 1.0f, 0, 0, i, 1, 0);
        page_fail_after(successes);
        Flat f;
        EXPECT_FALSE(
            flatten_triangles(list, &f.point_count, &f.triangle_count, &f.points, &f.triangles));
        page_fail_after(-1);
        EXPECT_EQ(f.point_count, 0);
        EXPECT_EQ(f.triangle_count, 0);
        EXPECT_EQ(f.points, nullptr);
        EXPECT_EQ(f.triangles, nullptr);
        EXPECT_EQ(page_live_blocks(), blocks_);
        EXPECT_EQ(list.stored, 10);
        EXPECT_EQ(triangle_store_live_nodes(), 11);
        if (successes == 1) {
            // The triangles are intact: a retry flattens them.
            ASSERT_TRUE(flatten_triangles(list, &f.point_count, &f.triangle_count, &f.points,
                                          &f.triangles));
            EXPECT_EQ(f.triangle_count, 10);
            EXPECT_EQ(f.points[27].x, 9.0f);
        }
        destroy_triangle_list(list);
    }
}

TEST_F(TriangleStore, NullOutputsAreRefused) {
    TriangleList list;
    create_triangle_list(list);
    add_triangle(list, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    int count = 0;
    __Point3ds* points = nullptr;
    __Triangle3ds* triangles = nullptr;
    EXPECT_FALSE(flatten_triangles(list, nullptr, &count, &points, &triangles));
    EXPECT_FALSE(flatten_triangles(list, &count, &count, nullptr, &triangles));
    EXPECT_EQ(page_live_blocks(), blocks_);
    destroy_triangle_list(list);
}

// g_triangle_count is the count flatten uses; it never reads past the nodes it has.
TEST_F(TriangleStore, FlattenFollowsTheCounterWithinTheNodes) {
    struct Case {
        int counter;
        int want;
    };
    for (Case c : {Case{3, 3}, Case{8, 5}, Case{0, 0}, Case{-4, 0}}) {
        SCOPED_TRACE(c.counter);
        TriangleList list;
        create_triangle_list(list);
        for (int i = 0; i < 5; ++i)
            store_triangle(list, i, 0, 0, i + 1.0f, 0, 0, i, 1, 0);
        g_triangle_count = c.counter;
        Flat f;
        ASSERT_TRUE(
            flatten_triangles(list, &f.point_count, &f.triangle_count, &f.points, &f.triangles));
        EXPECT_EQ(f.triangle_count, c.want);
        EXPECT_EQ(f.point_count, 3 * c.want);
        EXPECT_EQ(f.points == nullptr, c.want == 0);
        if (c.want > 0) {
            EXPECT_EQ(f.points[3 * (c.want - 1)].x, c.want - 1.0f);
        }
        // Nodes beyond the count are freed as well: the list is empty.
        EXPECT_EQ(triangle_store_live_nodes(), 1);
        EXPECT_EQ(list.last, list.first);
        destroy_triangle_list(list);
    }
}

// Payloads handed over by the caller are owned by the node and come out in list order among the
// store's own triangles.
TEST_F(TriangleStore, AppendedPayloadsAreOwnedAndFlattenedInOrder) {
    TriangleList list;
    create_triangle_list(list);
    add_triangle(list, 1, 0, 0, 2, 0, 0, 1, 1, 0);
    auto* own = new StoredTriangle{};
    set_vertex_normals(*own, 10, 0, 0, 11, 0, 0, 10, 1, 0);
    append_triangle_node(list, own);
    ++g_triangle_count;
    EXPECT_EQ(list.last->payload, own);
    EXPECT_EQ(list.last->previous->next, list.last);
    add_triangle(list, 20, 0, 0, 21, 0, 0, 20, 1, 0);
    append_triangle_node(list, nullptr);  // ignored: no triangle to hold
    EXPECT_FALSE(triangle_list_exhausted(list));
    EXPECT_EQ(list.stored, 3);

    Flat f;
    ASSERT_TRUE(
        flatten_triangles(list, &f.point_count, &f.triangle_count, &f.points, &f.triangles));
    ASSERT_EQ(f.triangle_count, 3);
    EXPECT_EQ(f.points[0].x, 1.0f);
    EXPECT_EQ(f.points[3].x, 10.0f);
    EXPECT_EQ(f.points[6].x, 20.0f);
    destroy_triangle_list(list);
}

// An undestroyed list given to create_triangle_list again is released first, not leaked.
TEST_F(TriangleStore, RecreatingReleasesTheOldList) {
    TriangleList list;
    create_triangle_list(list);
    for (int i = 0; i < 700; ++i)
        add_triangle(list, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    append_triangle_node(list, new StoredTriangle{});
    create_triangle_list(list);
    EXPECT_EQ(list.stored, 0);
    EXPECT_EQ(triangle_store_live_nodes(), 1);
    EXPECT_EQ(triangle_store_live_chunks(), 1);
    destroy_triangle_list(list);
    destroy_triangle_list(list);  // twice is harmless
}

// The host's stop request: the store asks it once every kAbortPollTriangles triangles, and from
// the stop on it refuses every triangle (the list turns exhausted) in a list of nodes and in a
// run of flattened arrays alike; destroying the list gives everything back.
TEST_F(TriangleStore, AStopAskedByTheHostRefusesEveryLaterTriangle) {
    struct Host {
        int64_t calls = 0;
        int64_t stop_at = 0;
    };
    auto ask = [](void* context) {
        Host* host = static_cast<Host*>(context);
        return ++host->calls >= host->stop_at ? 1 : 0;
    };
    std::vector<__Point3ds> points(3 * 4 * kAbortPollTriangles);
    std::vector<__Triangle3ds> triangles(4 * kAbortPollTriangles);
    for (bool run : {false, true}) {
        for (int64_t stop_at : {1, 3}) {
            SCOPED_TRACE(std::string(run ? "run" : "nodes") + ", stop at " +
                         std::to_string(stop_at));
            Host host{0, stop_at};
            set_render_abort(ask, &host);
            TriangleList list;
            if (run) {
                start_flat_run(list, points.data(), triangles.data(), 0, 4 * kAbortPollTriangles);
            } else {
                create_triangle_list(list);
            }
            int64_t kept = 0;
            while (kept < 4 * kAbortPollTriangles && store_triangle(list, 0, 0, 0, 1, 0, 0, 0, 1, 0))
                ++kept;
            EXPECT_EQ(host.calls, stop_at);
            EXPECT_EQ(kept, stop_at * kAbortPollTriangles - 1);
            EXPECT_TRUE(triangle_list_exhausted(list));
            EXPECT_TRUE(render_aborted());
            EXPECT_FALSE(store_triangle(list, 0, 0, 0, 1, 0, 0, 0, 1, 0));
            EXPECT_EQ(host.calls, stop_at);  // a stop is not asked again
            destroy_triangle_list(list);
            set_render_abort(nullptr, nullptr);
            EXPECT_FALSE(render_aborted());
        }
    }
    // With no question installed the store keeps what its budget allows.
    TriangleList list;
    create_triangle_list(list);
    for (int64_t i = 0; i < 2 * kAbortPollTriangles; ++i)
        ASSERT_TRUE(store_triangle(list, 0, 0, 0, 1, 0, 0, 0, 1, 0)) << i;
    destroy_triangle_list(list);
}

}  // namespace
