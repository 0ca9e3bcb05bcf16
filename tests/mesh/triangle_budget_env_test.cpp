// The store's default budget as the environment sets it. CTest runs this program several times
// with TESSALINE_MEMORY_BUDGET and TESSALINE_MAX_TRIANGLES set to valid and invalid values;
// TESSALINE_EXPECT_BUDGET says what the budget in triangles must then be ("default" for the
// build's memory budget divided by the bytes per triangle), TESSALINE_EXPECT_MEMORY_BUDGET the
// memory budget in bytes ("default": the build's).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mesh/triangle_store.h"

TEST(TriangleBudgetEnvironment, DefaultFollowsTheEnvironment) {
    const char* expect = std::getenv("TESSALINE_EXPECT_BUDGET");
    ASSERT_NE(expect, nullptr);
    const int64_t standard = default_memory_budget() / kBytesPerTriangle;
    const int64_t want = std::string(expect) == "default" ? standard : std::atoll(expect);
    EXPECT_EQ(triangle_budget(), want);
    const char* expect_bytes = std::getenv("TESSALINE_EXPECT_MEMORY_BUDGET");
    ASSERT_NE(expect_bytes, nullptr);
    const int64_t want_bytes = std::string(expect_bytes) == "default"
                                   ? default_memory_budget()
                                   : std::atoll(expect_bytes);
    EXPECT_EQ(memory_budget(), want_bytes);
    // Read once: a later change of the environment does not move it.
#if defined(_WIN32)
    _putenv_s("TESSALINE_MAX_TRIANGLES", "17");
#else
    setenv("TESSALINE_MAX_TRIANGLES", "17", 1);
#endif
#if defined(_WIN32)
    _putenv_s("TESSALINE_MEMORY_BUDGET", "17K");
#else
    setenv("TESSALINE_MEMORY_BUDGET", "17K", 1);
#endif
    EXPECT_EQ(triangle_budget(), want);
    // A test's own budget wins until it is reset.
    set_triangle_budget(5);
    EXPECT_EQ(triangle_budget(), 5);
    EXPECT_EQ(memory_budget(), want_bytes);  // a count does not move the bytes
    set_triangle_budget(0);
    EXPECT_EQ(triangle_budget(), want);
    EXPECT_EQ(memory_budget(), want_bytes);

    TriangleList list;
    create_triangle_list(list);
    EXPECT_EQ(list.budget, want);
    destroy_triangle_list(list);
}

TEST(TriangleBudgetEnvironment, BuildDefaultFollowsThePointerSize) {
    if (TESSALINE_MEMORY_BUDGET_DEFAULT > 0)
        EXPECT_EQ(default_memory_budget(), int64_t{TESSALINE_MEMORY_BUDGET_DEFAULT});
    else
        EXPECT_EQ(default_memory_budget(),
                  sizeof(void*) >= 8 ? int64_t{1} << 30 : int64_t{512} << 20);
}
