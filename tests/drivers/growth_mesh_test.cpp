// Basement's mesh built link by link on several threads against the walk in order through one
// store: the same bytes, the same triangle counter and generator afterwards, the same end when
// the budget runs out, and the kept arrays lent to one mesh at a time.
#include "drivers/growth_mesh.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "drivers/mesh_buffers.h"
#include "drivers/render_growth.h"
#include "growth/elements.h"
#include "growth/seed_choice.h"
#include "param_array.h"
#include "params/basement_params.h"
#include "pattern/random.h"
#include "platform/page_memory.h"

namespace {

using driver_tests::ParamArray;

constexpr int kWidth = 1920, kHeight = 1080;

// Basement's rules as rules whose links must be walked in order: the build takes the walk in
// order through the store, as every build did before links were built apart.
class InOrder final : public WalkRules {
  public:
    explicit InOrder(WalkRules& inner) : WalkRules(inner.constants), inner_(inner) {}
    uint32_t link_seed(int seed, int link) noexcept override {
        return inner_.link_seed(seed, link);
    }
    void place(const WalkStep& step, TriangleList& list) noexcept override {
        inner_.place(step, list);
    }

  private:
    WalkRules& inner_;
};

struct Built {
    PF_Err err = PF_Err_NONE;
    bool exhausted = false;
    std::vector<unsigned char> points, triangles;  // the flattened arrays' bytes
    int triangle_count = 0;
    int counter_after = 0;  // g_triangle_count
    uint32_t state_after = 0;
};

Built build(const BasementSettings& s, bool in_order, const CustomContour* custom,
            const MeshBuildOptions& options = {}) {
    BasementWalkRules basement(s.frond);
    InOrder serial(basement);
    WalkRules& rules = in_order ? static_cast<WalkRules&>(serial) : basement;
    g_triangle_count = -7;  // the build sets both
    random_seed(99);
    TriangleList list;
    create_triangle_list(list);
    SceneMesh mesh;
    Built b;
    b.err = build_growth_mesh(s.growth, rules, custom, kWidth, kHeight, list, mesh, options);
    b.exhausted = triangle_list_exhausted(list);
    b.counter_after = g_triangle_count;
    b.state_after = random_state();
    b.triangle_count = mesh.triangle_count;
    const auto* p = reinterpret_cast<const unsigned char*>(mesh.points);
    const auto* t = reinterpret_cast<const unsigned char*>(mesh.triangles);
    b.points.assign(p, p + mesh.point_count * sizeof(__Point3ds));
    b.triangles.assign(t, t + mesh.triangle_count * sizeof(__Triangle3ds));
    release_scene_mesh(mesh);
    destroy_triangle_list(list);
    return b;
}

void expect_same(const Built& a, const Built& b, const std::string& what) {
    EXPECT_EQ(a.err, b.err) << what;
    EXPECT_EQ(a.exhausted, b.exhausted) << what;
    EXPECT_EQ(a.triangle_count, b.triangle_count) << what;
    EXPECT_TRUE(a.points == b.points) << what << ": points differ";
    EXPECT_TRUE(a.triangles == b.triangles) << what << ": triangles differ";
    EXPECT_EQ(a.counter_after, b.counter_after) << what;
    // An exhausted build by links has drawn nothing; every render reseeds before it draws.
    if (a.err == PF_Err_NONE) {
        EXPECT_EQ(a.state_after, b.state_after) << what;
    }
}

BasementSettings settings_of(const std::vector<std::pair<const char*, double>>& sets) {
    ParamArray params(basement_plugin::kParams);
    for (const auto& s : sets)
        params.set(s.first, s.second);
    PF_InData in_data{};
    in_data.width = kWidth;
    in_data.height = kHeight;
    return read_basement_settings(&in_data, params.params(), kWidth, kHeight);
}

// An open path of three Bezier segments across the layer and a closed one around its middle,
// in layer pixels; the open path's last entry has no segment (fraction 0).
struct HandMadeContour {
    std::vector<CustomContourEntry> entries;
    std::vector<double> fractions;
    CustomContour contour;
    HandMadeContour() {
        entries = {{100, 900, 100, 900, 400, 700},
                   {700, 800, 600, 850, 900, 750},
                   {1300, 950, 1200, 900, 1500, 1000},
                   {1800, 850, 1700, 900, 1800, 850}};
        fractions = {0.4, 0.35, 0.25, 0.0};
        contour.count = static_cast<int>(entries.size());
        contour.entries = entries.data();
        contour.fractions = fractions.data();
    }
};

class GrowthMeshByLinks : public ::testing::Test {
  protected:
    void SetUp() override { blocks_before_ = page_live_blocks(); }
    void TearDown() override {
        set_triangle_budget(0);
        EXPECT_EQ(page_live_blocks(), blocks_before_);
        EXPECT_EQ(triangle_store_live_nodes(), 0);
    }
    int64_t blocks_before_ = 0;
};

struct Case {
    const char* name;
    std::vector<std::pair<const char*, double>> sets;
    bool custom = false;
};

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        {"defaults", {}},
        {"heavy Bottom: 18 links of 50,896 triangles",
         {{"Max Triangles", 10}, {"Max Iterations", 4}, {"Mask Kind", kMaskBottom}}},
        {"Window, all directions, fade and taper, side by seed step",
         {{"Mask Kind", kMaskWindow},
          {"Grown Direction", 8},
          {"Completance", 70},
          {"Completance Distance", 40},
          {"Max Iterations", 3},
          {"Max Triangles", 12},
          {"Minimal Interval", 30},
          {"Tessaline Kind", 3}}},
        {"Perimeter, side by level, interval dependence",
         {{"Mask Kind", kMaskPerimeter},
          {"Tessaline Kind", 1},
          {"Depend on Interval", 60},
          {"Max Iterations", 3},
          {"Max Triangles", 11},
          {"Minimal Interval", 25},
          {"Random Seed", 4321}}},
        {"custom contour",
         {{"Mask Kind", kMaskCustom}, {"Max Iterations", 3}, {"Max Triangles", 10}},
         true},
        {"nothing grows: Completance 0", {{"Completance", 0}, {"Completance Distance", 0}}},
    };
    return all;
}

TEST_F(GrowthMeshByLinks, EqualsTheWalkInOrderForEveryThreadCount) {
    HandMadeContour hand;
    for (const Case& c : cases()) {
        const BasementSettings s = settings_of(c.sets);
        const CustomContour* custom = c.custom ? &hand.contour : nullptr;
        const Built serial = build(s, true, custom);
        ASSERT_EQ(serial.err, PF_Err_NONE) << c.name;
        for (int threads : {1, 2, 3, 8, 0}) {
            MeshBuildOptions o;
            o.threads = threads;
            int used = -1;
            o.threads_used = &used;
            const std::string what = std::string(c.name) + ", threads " + std::to_string(threads);
            expect_same(build(s, false, custom, o), serial, what);
            // Built by links (not the walk in order as a fallback), on several threads when
            // asked and the mesh is large enough.
            EXPECT_GE(used, 1) << what;
            if (threads > 1 && serial.triangle_count > 500000) {
                EXPECT_EQ(used, threads) << what;
            }
        }
    }
    // The sets above are not trivial: the heavy one is the mesh the goal measures.
    EXPECT_EQ(build(settings_of(cases()[1].sets), false, nullptr).triangle_count, 916128);
}

// The budget decides alike: a mesh of exactly the budget is built, one triangle more ends the
// build with PF_Err_OUT_OF_MEMORY and the store exhausted, g_triangle_count at budget + 1, and
// every block given back.
TEST_F(GrowthMeshByLinks, BudgetEndsTheBuildWhereTheWalkInOrderEndsIt) {
    HandMadeContour hand;
    for (const Case& c : {cases()[2], cases()[4]}) {
        const BasementSettings s = settings_of(c.sets);
        const CustomContour* custom = c.custom ? &hand.contour : nullptr;
        const int total = build(s, true, custom).triangle_count;
        ASSERT_GT(total, 100000) << c.name;
        for (int64_t budget : {int64_t{1}, int64_t{total / 2}, int64_t{total - 1}, int64_t{total},
                               int64_t{total + 1}}) {
            set_triangle_budget(budget);
            const std::string what = std::string(c.name) + ", budget " + std::to_string(budget);
            const Built serial = build(s, true, custom);
            MeshBuildOptions o;
            o.threads = 4;
            const Built by_links = build(s, false, custom, o);
            expect_same(by_links, serial, what);
            EXPECT_EQ(by_links.err, budget < total ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE) << what;
            if (budget < total) {
                EXPECT_EQ(by_links.counter_after, budget + 1) << what;
            }
        }
        set_triangle_budget(0);
    }
}

// A frond beyond every count (Max Triangles 10000, Max Iterations 8) ends at once, as the walk
// in order would end at its budget.
TEST_F(GrowthMeshByLinks, CountBeyondEveryBudgetEndsAtOnce) {
    const BasementSettings s = settings_of({{"Max Triangles", 10000}, {"Max Iterations", 8}});
    set_triangle_budget(5000);
    const Built serial = build(s, true, nullptr);
    const Built by_links = build(s, false, nullptr);
    expect_same(by_links, serial, "Max Triangles 10000, Max Iterations 8");
    EXPECT_EQ(by_links.err, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(by_links.counter_after, 5001);
}

// The kept arrays: lent to one mesh, written whole again by the next (a mesh after a larger one
// is still byte for byte its own), grown when too small, and a build that finds them lent takes
// page memory of its own.
TEST_F(GrowthMeshByLinks, KeptArraysAreReusedAndLentToOneMeshAtATime) {
    const BasementSettings small = settings_of({{"Max Triangles", 10}, {"Max Iterations", 3}});
    const BasementSettings large = settings_of(cases()[1].sets);
    const Built small_alone = build(small, true, nullptr);
    const Built large_alone = build(large, true, nullptr);

    MeshBuffers buffers;
    MeshBuildOptions o;
    o.buffers = &buffers;
    expect_same(build(small, false, nullptr, o), small_alone, "small into new arrays");
    const int64_t small_capacity = buffers.capacity();
    EXPECT_EQ(small_capacity, small_alone.triangle_count);
    expect_same(build(large, false, nullptr, o), large_alone, "large: arrays grown");
    EXPECT_EQ(buffers.capacity(), large_alone.triangle_count);
    expect_same(build(small, false, nullptr, o), small_alone, "small into the large arrays");
    EXPECT_EQ(buffers.capacity(), large_alone.triangle_count);

    // One mesh holds the arrays; the next build takes two page blocks, and both meshes are right.
    BasementWalkRules rules(small.frond);
    TriangleList list;
    create_triangle_list(list);
    SceneMesh held;
    ASSERT_EQ(build_growth_mesh(small.growth, rules, nullptr, kWidth, kHeight, list, held, o),
              PF_Err_NONE);
    EXPECT_EQ(held.lender, &buffers);
    const int64_t blocks = page_live_blocks();
    SceneMesh second;
    TriangleList list2;
    create_triangle_list(list2);
    ASSERT_EQ(build_growth_mesh(small.growth, rules, nullptr, kWidth, kHeight, list2, second, o),
              PF_Err_NONE);
    EXPECT_EQ(second.lender, nullptr);
    EXPECT_EQ(page_live_blocks(), blocks + 2);
    // What the engine's bound takes off the budget: every slot of the lent arrays, which the
    // large mesh wrote, and only its own slots for a mesh with arrays of its own.
    constexpr int64_t kFlatBytes = 3 * sizeof(__Point3ds) + sizeof(__Triangle3ds);
    EXPECT_EQ(flattened_bytes(held), large_alone.triangle_count * kFlatBytes);
    EXPECT_EQ(flattened_bytes(second), second.triangle_count * kFlatBytes);
    ASSERT_EQ(second.triangle_count, held.triangle_count);
    EXPECT_EQ(std::memcmp(second.points, held.points,
                          sizeof(__Point3ds) * static_cast<size_t>(held.point_count)),
              0);
    release_scene_mesh(second);
    // Released while lent: freed when the mesh gives them back.
    buffers.release();
    EXPECT_EQ(buffers.capacity(), large_alone.triangle_count);
    release_scene_mesh(held);
    EXPECT_EQ(buffers.capacity(), 0);
    destroy_triangle_list(list);
    destroy_triangle_list(list2);
}

}  // namespace
