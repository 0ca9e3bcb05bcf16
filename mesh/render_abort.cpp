// The render's stop request: the host's question and the sticky answer.
#include "mesh/render_abort.h"

#include <atomic>
#include <mutex>

namespace {

int (*g_ask)(void*) = nullptr;
void* g_context = nullptr;
std::atomic<bool> g_stopped{false};
std::mutex g_asking;  // the host is asked by one thread at a time

}  // namespace

void set_render_abort(int (*ask)(void*), void* context) noexcept {
    std::lock_guard<std::mutex> lock(g_asking);
    g_ask = ask;
    g_context = context;
    g_stopped.store(false, std::memory_order_relaxed);
}

bool render_abort_poll() noexcept {
    if (g_stopped.load(std::memory_order_relaxed)) return true;
    std::lock_guard<std::mutex> lock(g_asking);
    if (!g_ask || g_stopped.load(std::memory_order_relaxed))
        return g_stopped.load(std::memory_order_relaxed);
    if (g_ask(g_context) != 0) g_stopped.store(true, std::memory_order_relaxed);
    return g_stopped.load(std::memory_order_relaxed);
}

bool render_aborted() noexcept {
    return g_stopped.load(std::memory_order_relaxed);
}
