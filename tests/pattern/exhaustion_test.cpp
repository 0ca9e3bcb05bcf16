// Every builder stops at once when the store is exhausted: it keeps exactly the budget, asks for
// exactly one refused triangle, keeps the prefix of the unlimited build, and an exhausted store
// makes a further call draw nothing.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "pattern/curls.h"
#include "pattern/fronds.h"
#include "pattern_fixture.h"

namespace {

using pattern_test::StoreTest;

// "Zavitok 01" as "Tessaline Single" passes it with its defaults at 1920 x 1080: "N Iterations"
// 3, "Angle" 0 degrees (+ pi / 2), "Turn" 180 degrees, "Length" 50 (1920 x 50 / 200), "Width" 50
// (1920 x 50 / 50000), "N Triangles" 25, no fan, the start at the layer centre.
void zavitok_01(TriangleList& list) {
    const float angle = static_cast<float>(0.0 * 3.141592653589793 / 180 + 3.141592653589793 / 2);
    const float turn = static_cast<float>(180.0f * 3.141592653589793 / 180);
    build_curl_chain(
        list, CurlChainShape{3, angle, turn, 1920.0f * 50 / 200, 1920.0f * 50 / 50000, false, 25},
        0, 0, 0);
}

struct BuilderCase {
    const char* name;
    std::function<void(TriangleList&)> build;
};

std::vector<BuilderCase> builders() {
    return {
        {"zavitok 01", zavitok_01},
        {"curl",
         [](TriangleList& l) {
             build_curl(l, 0, 0, 0, 0.5f, 3.0f, 200, 150, 1, 0, nullptr, nullptr);
         }},
        {"chain with fan",
         [](TriangleList& l) {
             build_curl_chain(l, CurlChainShape{5, 1, -2, 300, 2, true, 0}, 0, 0, 0);
         }},
        {"fan", [](TriangleList& l) { build_curl_fan(l, 0, 0, 0, 1, 2, 300); }},
        {"fern",
         [](TriangleList& l) {
             build_fern(l,
                        FernShape{kFernStemFollowing, 1, 1.5f, 1920, 2, 50, 25, 0.5f, -3.6f, 0.5f},
                        0, 0, 0);
         }},
        {"frond",
         [](TriangleList& l) {
             grow_frond(l, FrondSettings{1, 10, 3, 0.25f, 0.5f, 0.1f, 0.1f},
                        FrondFan{1, 0, 0, 0, 0, 0, -1, 0.3f, 15});
         }},
    };
}

using Exhaustion = StoreTest;

TEST_F(Exhaustion, ZavitokDefaultsStopAtExactlyTheBudget) {
    seed(0);
    zavitok_01(list_);
    const std::vector<StoredTriangle> full = triangles();
    ASSERT_GT(full.size(), 100u);

    restart(100);
    seed(0);
    zavitok_01(list_);
    EXPECT_TRUE(triangle_list_exhausted(list_));
    EXPECT_EQ(list_.stored, 100);
    // Only one triangle was refused: the build stopped at the first refusal.
    EXPECT_EQ(g_triangle_count, 101);
    std::vector<StoredTriangle> kept = triangles();
    ASSERT_EQ(kept.size(), 100u);
    EXPECT_TRUE(pattern_test::same_triangles(
        kept, std::vector<StoredTriangle>(full.begin(), full.begin() + 100)));
}

TEST_F(Exhaustion, EveryBuilderKeepsThePrefixAndStopsAtTheFirstRefusal) {
    for (const BuilderCase& b : builders()) {
        restart();
        seed(0);
        b.build(list_);
        const std::vector<StoredTriangle> full = triangles();
        ASSERT_GT(full.size(), 7u) << b.name;
        for (int64_t budget : {int64_t{1}, int64_t{7}}) {
            restart(budget);
            seed(0);
            b.build(list_);
            EXPECT_TRUE(triangle_list_exhausted(list_)) << b.name;
            EXPECT_EQ(list_.stored, budget) << b.name;
            EXPECT_EQ(g_triangle_count, budget + 1) << b.name << " budget " << budget;
            EXPECT_TRUE(pattern_test::same_triangles(
                triangles(), std::vector<StoredTriangle>(full.begin(), full.begin() + budget)))
                << b.name;
            // Once exhausted, a builder returns before drawing or counting anything.
            const uint32_t state = random_state();
            const int count = g_triangle_count;
            b.build(list_);
            EXPECT_EQ(random_state(), state) << b.name;
            EXPECT_EQ(g_triangle_count, count) << b.name;
        }
    }
}

TEST_F(Exhaustion, ChainDrawsNothingAfterTheRefusal) {
    // n = 1: no lead-in (0 steps), and every curl of one step adds 2 triangles and draws once
    // (its sub-curl has trunc(0.75) = 0 steps), then the chain draws rho: 2 triangles, 2 draws.
    for (int64_t budget = 1; budget <= 9; ++budget) {
        restart(budget);
        seed(0);
        build_curl_chain(list_, CurlChainShape{5, 1, 2, 100, 1, false, 1}, 0, 0, 0);
        EXPECT_EQ(list_.stored, budget);
        EXPECT_EQ(draws(), 2 * (budget / 2)) << "budget " << budget;
    }
    restart();
    seed(0);
    build_curl_chain(list_, CurlChainShape{5, 1, 2, 100, 1, false, 1}, 0, 0, 0);
    EXPECT_EQ(list_.stored, 10);
    EXPECT_EQ(draws(), 10);
}

TEST_F(Exhaustion, FrondBaseOnAnExhaustedStoreDrawsNothing) {
    restart(1);
    seed(0);
    build_frond_base(list_, 0, 0, 10, 0, 0, -1, 4);
    EXPECT_EQ(list_.stored, 1);
    build_frond_base(list_, 0, 0, 10, 0, 0, -1, 4);
    EXPECT_TRUE(triangle_list_exhausted(list_));
    const uint32_t state = random_state();
    build_frond_base(list_, 0, 0, 10, 0, 0, -1, 4);
    EXPECT_EQ(random_state(), state);
    EXPECT_EQ(list_.stored, 1);
}

}  // namespace
