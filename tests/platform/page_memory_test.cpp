#include "platform/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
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

// Page chunks: aligned to their unit (the triangle store finds a node's chunk by masking its
// address), zero-filled, writable end to end; a size that is not a whole number of units is
// refused. Large page blocks are zero-filled too, though they are mapped rather than cleared.
TEST(PageMemory, ChunksAreAlignedZeroFilledAndWholeUnits) {
    for (size_t units : {1, 3}) {
        SCOPED_TRACE(units);
        const size_t bytes = units * kPageChunkAlign;
        auto* chunk = static_cast<unsigned char*>(page_chunk_alloc(bytes));
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(chunk) % kPageChunkAlign, 0u);
        for (size_t i = 0; i < bytes; i += 512)
            ASSERT_EQ(chunk[i], 0) << i;
        EXPECT_EQ(chunk[bytes - 1], 0);
        std::memset(chunk, 0xA5, bytes);
        page_chunk_free(chunk, bytes);
    }
    EXPECT_EQ(page_chunk_alloc(0), nullptr);
    EXPECT_EQ(page_chunk_alloc(kPageChunkAlign + 4096), nullptr);
    page_chunk_free(nullptr, kPageChunkAlign);

    // A large block freed and taken again: zero again, wherever it lands.
    const size_t large = size_t{3} << 20;
    for (int round = 0; round < 2; ++round) {
        auto* block = static_cast<unsigned char*>(page_alloc(large));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
        for (size_t i = 0; i < large; i += 4096)
            ASSERT_EQ(block[i], 0) << i;
        EXPECT_EQ(block[large - 1], 0);
        std::memset(block, 0x5A, large);
        page_free(block);
    }
}
