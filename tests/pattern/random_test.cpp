// The process-wide generator: seeding, the congruential step and the 15-bit result.
#include "pattern/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Read before any test runs: the state a module starts with.
const uint32_t g_state_at_load = random_state();

TEST(Random, StateIsOneAtLoad) {
    EXPECT_EQ(g_state_at_load, 1u);
}

struct SeedCase {
    uint32_t seed;
    std::vector<int> first_values;  // worked out by hand from state = state * 214013 + 2531011
};

TEST(Random, FirstValuesAfterSeed) {
    const SeedCase cases[] = {
        {0, {38, 7719, 21238, 2437, 8855}},
        {1212, {3996, 25892, 12966, 3653, 25511}},
        {1, {41, 18467, 6334, 26500, 19169}},
        // 0xFFFFFFFF * 214013 + 2531011 wraps to 2316998; 2316998 >> 16 = 35.
        {0xFFFFFFFFu, {35}},
    };
    for (const SeedCase& c : cases) {
        random_seed(c.seed);
        for (size_t i = 0; i < c.first_values.size(); ++i) {
            EXPECT_EQ(random_next(), c.first_values[i]) << "seed " << c.seed << " value " << i;
        }
    }
}

TEST(Random, StateFollowsTheStepAndValuesStayIn15Bits) {
    random_seed(0);
    EXPECT_EQ(random_state(), 0u);
    random_next();
    EXPECT_EQ(random_state(), 2531011u);
    uint32_t state = 2531011u;
    for (int i = 0; i < 100000; ++i) {
        const int v = random_next();
        state = state * 214013u + 2531011u;
        ASSERT_EQ(random_state(), state);
        ASSERT_EQ(v, static_cast<int>((state >> 16) & 0x7FFFu));
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
    }
}

TEST(Random, ReseedingRepeatsTheSequence) {
    random_seed(77);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i)
        first.push_back(random_next());
    random_seed(77);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(random_next(), first[i]);
}

}  // namespace
