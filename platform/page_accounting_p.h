// The page allocator's counters and its failure hook, the same on every system (private to
// platform/*/page_memory.cpp).
#pragma once

#include <atomic>
#include <cstdint>

namespace page_accounting {

inline std::atomic<int64_t> g_live_blocks{0};
inline std::atomic<int64_t> g_live_bytes{0};
inline std::atomic<int64_t> g_fail_after{-1};  // successes left before failing; negative: never

// True when the failure hook refuses this allocation; counts a success down otherwise.
inline bool should_fail() {
    int64_t left = g_fail_after.load();
    while (left >= 0) {
        if (left == 0) return true;
        if (g_fail_after.compare_exchange_weak(left, left - 1)) return false;
    }
    return false;
}

}  // namespace page_accounting
