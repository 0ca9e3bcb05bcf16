// The store's default budget as the environment sets it. CTest runs this program several times
// with TESSALINE_MEMORY_BUDGET and TESSALINE_MAX_TRIANGLES set to valid and invalid values;
// TESSALINE_EXPECT_FILL_BUDGET and TESSALINE_EXPECT_LINE_BUDGET say what the budget in
// triangles must then be for each charge ("default" for the build's memory budget divided by
// the charge), TESSALINE_EXPECT_MEMORY_BUDGET the memory budget in bytes ("default": the
// build's).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mesh/triangle_store.h"

namespace {

int64_t expected_budget(const char* variable, TriangleCharge charge) {
    const char* expect = std::getenv(variable);
    EXPECT_NE(expect, nullptr) << variable;
    if (!expect || std::string(expect) == "default")
        return default_memory_budget() / bytes_per_triangle(charge);
    return std::atoll(expect);
}

void set_variable(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

}  // namespace

TEST(TriangleBudgetEnvironment, DefaultFollowsTheEnvironment) {
    const int64_t fill = expected_budget("TESSALINE_EXPECT_FILL_BUDGET", TriangleCharge::fill);
    const int64_t lines = expected_budget("TESSALINE_EXPECT_LINE_BUDGET", TriangleCharge::lines);
    EXPECT_EQ(triangle_budget(TriangleCharge::fill), fill);
    EXPECT_EQ(triangle_budget(TriangleCharge::lines), lines);
    EXPECT_EQ(triangle_budget(), lines);  // unknown draw mode: the larger charge
    const char* expect_bytes = std::getenv("TESSALINE_EXPECT_MEMORY_BUDGET");
    ASSERT_NE(expect_bytes, nullptr);
    const int64_t want_bytes = std::string(expect_bytes) == "default"
                                   ? default_memory_budget()
                                   : std::atoll(expect_bytes);
    EXPECT_EQ(memory_budget(), want_bytes);
    // Read once: a later change of the environment does not move it.
    set_variable("TESSALINE_MAX_TRIANGLES", "17");
    set_variable("TESSALINE_MEMORY_BUDGET", "17K");
    EXPECT_EQ(triangle_budget(TriangleCharge::fill), fill);
    EXPECT_EQ(triangle_budget(TriangleCharge::lines), lines);
    EXPECT_EQ(memory_budget(), want_bytes);
    // A test's own budget wins, for either charge, until it is reset.
    set_triangle_budget(5);
    EXPECT_EQ(triangle_budget(TriangleCharge::fill), 5);
    EXPECT_EQ(triangle_budget(TriangleCharge::lines), 5);
    EXPECT_EQ(memory_budget(), want_bytes);  // a count does not move the bytes
    set_triangle_budget(0);
    EXPECT_EQ(triangle_budget(TriangleCharge::fill), fill);
    EXPECT_EQ(memory_budget(), want_bytes);

    for (TriangleCharge charge : {TriangleCharge::fill, TriangleCharge::lines}) {
        TriangleList list;
        create_triangle_list(list, charge);
        EXPECT_EQ(list.budget, charge == TriangleCharge::fill ? fill : lines);
        destroy_triangle_list(list);
    }
}

TEST(TriangleBudgetEnvironment, BuildDefaultFollowsThePointerSize) {
    if (TESSALINE_MEMORY_BUDGET_DEFAULT > 0)
        EXPECT_EQ(default_memory_budget(), int64_t{TESSALINE_MEMORY_BUDGET_DEFAULT});
    else
        EXPECT_EQ(default_memory_budget(),
                  sizeof(void*) >= 8 ? int64_t{1} << 30 : int64_t{512} << 20);
}
