// Page memory on Windows: one committed region from VirtualAlloc per block, zero-filled by the
// system, released whole with VirtualFree. The live-byte counter counts the bytes asked for.
#include <windows.h>

#include <atomic>
#include <cstdint>

#include "platform/page_accounting_p.h"
#include "platform/page_memory.h"

namespace {

using page_accounting::g_fail_after;
using page_accounting::g_live_blocks;
using page_accounting::g_live_bytes;
using page_accounting::should_fail;

// The size asked for is kept in a header at the region's start; the caller's block starts 64
// bytes in, so it is aligned to a cache line as on Linux.
constexpr size_t kHeader = 64;

}  // namespace

extern "C" {

void* page_alloc(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - kHeader || should_fail()) return nullptr;
    void* region = VirtualAlloc(nullptr, bytes + kHeader, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!region) return nullptr;
    *static_cast<size_t*>(region) = bytes;
    g_live_blocks += 1;
    g_live_bytes += static_cast<int64_t>(bytes);
    return static_cast<unsigned char*>(region) + kHeader;
}

void page_free(void* block) {
    if (!block) return;
    void* region = static_cast<unsigned char*>(block) - kHeader;
    const size_t bytes = *static_cast<size_t*>(region);
    if (!VirtualFree(region, 0, MEM_RELEASE)) return;  // not a block of ours: counted nothing
    g_live_blocks -= 1;
    g_live_bytes -= static_cast<int64_t>(bytes);
}

// VirtualAlloc's regions start on the allocation granularity (64 KiB).
void* page_chunk_alloc(size_t bytes) {
    if (bytes == 0 || bytes % kPageChunkAlign != 0) return nullptr;
    void* region = VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (region && reinterpret_cast<uintptr_t>(region) % kPageChunkAlign != 0) {
        VirtualFree(region, 0, MEM_RELEASE);
        return nullptr;
    }
    return region;
}

void page_chunk_free(void* chunk, size_t) {
    if (chunk) VirtualFree(chunk, 0, MEM_RELEASE);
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
