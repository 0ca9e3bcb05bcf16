#include "platform/page_memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PageMemory, BlocksAreZeroFilledAndCounted) {
    const int64_t blocks = page_live_blocks();
    const int64_t bytes = page_live_bytes();
    auto* a = static_cast<unsigned char*>(page_alloc(1000));
    auto* b = static_cast<unsigned char*>(page_alloc(24));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(a[i], 0) << i;
    EXPECT_EQ(page_live_blocks(), blocks + 2);
    EXPECT_EQ(page_live_bytes(), bytes + 1024);
    page_free(a);
    page_free(b);
    page_free(nullptr);
    EXPECT_EQ(page_live_blocks(), blocks);
    EXPECT_EQ(page_live_bytes(), bytes);
    EXPECT_EQ(page_alloc(0), nullptr);
}

TEST(PageMemory, FailureHookRefusesAfterTheGivenSuccesses) {
    page_fail_after(1);
    void* first = page_alloc(16);
    void* second = page_alloc(16);
    page_fail_after(-1);
    void* third = page_alloc(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);
    page_free(first);
    page_free(third);
}
