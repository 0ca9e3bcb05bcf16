// Page memory: large zero-filled blocks for frames, textures and mesh arrays, released whole.
// Stands in for the system's page allocator. Process-wide counters let tests prove that every
// block obtained was released.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform_api.h"

extern "C" {
// A zero-filled block of `bytes` bytes, or null (also for 0 bytes). Large blocks are mapped
// pages that become resident only as they are written, as the system's page allocator gives
// them.
PLATFORM_API void* page_alloc(size_t bytes);
// Releases a block from page_alloc; null is ignored.
PLATFORM_API void page_free(void* block);

PLATFORM_API int64_t page_live_blocks();
PLATFORM_API int64_t page_live_bytes();
// Test hook: the allocation after `successes` more successful ones fails (and every one after
// it); a negative value turns failures off.
PLATFORM_API void page_fail_after(int64_t successes);

// Pages for an allocator of the caller's own (the triangle store's slab): `bytes`, a multiple of
// kPageChunkAlign, at an address aligned to kPageChunkAlign, zero-filled; null when the system
// has none. page_chunk_free gives the pages back to the system at once, so that memory freed
// while a render goes on does not stay with the process. Not counted by page_live_*, and not
// failed by page_fail_after.
PLATFORM_API void* page_chunk_alloc(size_t bytes);
// `bytes` as given to page_chunk_alloc; null is ignored.
PLATFORM_API void page_chunk_free(void* chunk, size_t bytes);
}

// The alignment and size unit of page chunks: the system's allocation granularity on Windows.
constexpr size_t kPageChunkAlign = size_t{1} << 16;
