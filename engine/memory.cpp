// The working memory count of a render and its test limit.
#include "engine/memory_p.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>

namespace vitrelle {
namespace {

std::atomic<size_t> g_claimed{0};
size_t g_limit = 0;  // 0: none
bool g_limited = false;
bool g_depth_rejection = true;

}  // namespace

void begin_render_memory() noexcept {
    g_claimed.store(0, std::memory_order_relaxed);
    g_limited = false;
    const char* off = std::getenv("VITRELLE_TEST_NO_DEPTH_REJECTION");
    g_depth_rejection = off == nullptr || *off == '\0';
    const char* text = std::getenv("VITRELLE_TEST_MEMORY_LIMIT");
    if (text == nullptr || *text == '\0') return;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0') return;
    g_limit = static_cast<size_t>(v);
    g_limited = true;
}

bool depth_rejection_on() noexcept {
    return g_depth_rejection;
}

void claim_memory(size_t bytes) {
    const size_t total = g_claimed.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (g_limited && total > g_limit) throw std::bad_alloc();
}

}  // namespace vitrelle
