// Page memory on Linux: zero-filled aligned blocks with a small header that remembers the size, so
// the live-byte counter stays exact. Blocks of kMappedBytes or more are anonymous mappings (zero
// pages that become resident when first written, unmapped when freed); smaller ones come from
// the heap and are cleared.
#include "platform/page_memory.h"
#include "platform/page_accounting_p.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace {

struct alignas(64) BlockHeader {
    size_t bytes;
};

using page_accounting::g_fail_after;
using page_accounting::g_live_blocks;
using page_accounting::g_live_bytes;
using page_accounting::should_fail;

constexpr size_t kMappedBytes = size_t{1} << 17;

void* map_pages(size_t bytes) {
    void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return m == MAP_FAILED ? nullptr : m;
}

size_t block_total(size_t bytes) {
    return (sizeof(BlockHeader) + bytes + 63) / 64 * 64;
}

}  // namespace

extern "C" {

void* page_alloc(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * sizeof(BlockHeader) || should_fail()) return nullptr;
    // Blocks are 64-byte aligned (a cache line), like the pages they stand in for.
    const size_t total = block_total(bytes);
    BlockHeader* header = nullptr;
    if (total >= kMappedBytes) {
        header = static_cast<BlockHeader*>(map_pages(total));
        if (!header) return nullptr;
    } else {
        header = static_cast<BlockHeader*>(std::aligned_alloc(64, total));
        if (!header) return nullptr;
        std::memset(static_cast<void*>(header), 0, total);
    }
    header->bytes = bytes;
    g_live_blocks += 1;
    g_live_bytes += static_cast<int64_t>(bytes);
    return header + 1;
}

void page_free(void* block) {
    if (!block) return;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    g_live_blocks -= 1;
    g_live_bytes -= static_cast<int64_t>(header->bytes);
    const size_t total = block_total(header->bytes);
    if (total >= kMappedBytes) {
        munmap(header, total);
    } else {
        std::free(header);
    }
}

void* page_chunk_alloc(size_t bytes) {
    if (bytes == 0 || bytes % kPageChunkAlign != 0 || bytes > SIZE_MAX - kPageChunkAlign)
        return nullptr;
    // Mapped with one alignment unit to spare, then cut to the aligned part.
    auto* m = static_cast<unsigned char*>(map_pages(bytes + kPageChunkAlign));
    if (!m) return nullptr;
    const uintptr_t at = reinterpret_cast<uintptr_t>(m);
    const size_t head = (kPageChunkAlign - at % kPageChunkAlign) % kPageChunkAlign;
    if (head > 0) munmap(m, head);
    const size_t tail = kPageChunkAlign - head;
    if (tail > 0) munmap(m + head + bytes, tail);
    return m + head;
}

void page_chunk_free(void* chunk, size_t bytes) {
    if (chunk) munmap(chunk, bytes);
}

int64_t page_live_blocks() {
    return g_live_blocks.load();
}
int64_t page_live_bytes() {
    return g_live_bytes.load();
}
void page_fail_after(int64_t successes) {
    g_fail_after.store(successes < 0 ? -1 : successes);
}
}
