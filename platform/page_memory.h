// Page memory: large zero-filled blocks for frames, textures and mesh arrays, released whole.
// Stands in for the system's page allocator. Process-wide counters let tests prove that every
// block obtained was released.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform_api.h"

extern "C" {
// A zero-filled block of `bytes` bytes, or null (also for 0 bytes).
PLATFORM_API void* page_alloc(size_t bytes);
// Releases a block from page_alloc; null is ignored.
PLATFORM_API void page_free(void* block);

PLATFORM_API int64_t page_live_blocks();
PLATFORM_API int64_t page_live_bytes();
// Test hook: the allocation after `successes` more successful ones fails (and every one after
// it); a negative value turns failures off.
PLATFORM_API void page_fail_after(int64_t successes);
}
