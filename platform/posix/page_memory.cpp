// Page memory on Linux: zero-filled aligned blocks with a small header that remembers the size, so
// the live-byte counter stays exact.
#include "platform/page_memory.h"
#include "platform/page_accounting_p.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

struct alignas(64) BlockHeader {
    size_t bytes;
};

using page_accounting::g_fail_after;
using page_accounting::g_live_blocks;
using page_accounting::g_live_bytes;
using page_accounting::should_fail;

}  // namespace

extern "C" {

void* page_alloc(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * sizeof(BlockHeader) || should_fail()) return nullptr;
    // Blocks are 64-byte aligned (a cache line), like the pages they stand in for.
    const size_t total = (sizeof(BlockHeader) + bytes + 63) / 64 * 64;
    auto* header = static_cast<BlockHeader*>(std::aligned_alloc(64, total));
    if (!header) return nullptr;
    std::memset(static_cast<void*>(header), 0, total);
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
    std::free(header);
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
