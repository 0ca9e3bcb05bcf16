// The working memory count of a render and its limits: the caller's and the test one.
#include "engine/memory_p.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/engine_api.h"

namespace vitrelle {
namespace {

// Relaxed order is enough, as this is a plain sum that guards no other data.
std::atomic<size_t> g_claimed{0};
size_t g_limit = 0;  // 0: none
// Tells a limit of 0 from none: a test limit of "0" makes the first non-empty claim throw.
bool g_limited = false;
bool g_depth_rejection = true;
bool g_eight_lanes = true;
thread_local unsigned long long t_caller_limit = 0;  // vitrelle_set_memory_limit; 0: none

void limit_to(unsigned long long bytes) {
    const size_t b = bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes);
    g_limit = g_limited ? std::min(g_limit, b) : b;
    g_limited = true;
}

}  // namespace

void begin_render_memory() noexcept {
    g_claimed.store(0, std::memory_order_relaxed);
    // Cleared before limit_to runs, or the previous render's limit would still cap this one.
    g_limited = false;
    const char* off = std::getenv("VITRELLE_TEST_NO_DEPTH_REJECTION");
    g_depth_rejection = off == nullptr || *off == '\0';
    const char* four = std::getenv("VITRELLE_TEST_FOUR_LANES");
    g_eight_lanes = four == nullptr || *four == '\0';
    if (t_caller_limit > 0) limit_to(t_caller_limit);
    const char* text = std::getenv("VITRELLE_TEST_MEMORY_LIMIT");
    if (text == nullptr || *text == '\0') return;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return;
    limit_to(v);
}

bool depth_rejection_on() noexcept {
    return g_depth_rejection;
}

bool eight_lanes_allowed() noexcept {
    return g_eight_lanes;
}

void claim_memory(size_t bytes) {
    // fetch_add returns the count before this claim. With a limit of 100 and 60 claimed, 40 more
    // passes and 41 throws; the refused bytes stay counted until the next begin_render_memory.
    const size_t total = g_claimed.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (g_limited && total > g_limit) throw std::bad_alloc();
}

}  // namespace vitrelle

// Takes effect at this thread's next begin_render_memory.
extern "C" void vitrelle_set_memory_limit(unsigned long long bytes) {
    vitrelle::t_caller_limit = bytes;
}
