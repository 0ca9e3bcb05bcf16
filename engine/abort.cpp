// The caller's stop request: vitrelle_set_abort_callback and the poll between tiles.
#include "engine/abort_p.h"

#include <atomic>
#include <mutex>

#include "engine/engine_api.h"

namespace vitrelle {
namespace {

// Set per calling thread; a render takes its own thread's callback when it starts.
thread_local int (*t_ask)(void*) = nullptr;
thread_local void* t_context = nullptr;

int (*g_ask)(void*) = nullptr;  // the render in flight's (renders run one at a time; the others wait, so a render asks as often whatever its threads)
void* g_context = nullptr;
std::atomic<bool> g_stopped{false};
std::mutex g_asking;  // the callback is asked by one worker at a time

}  // namespace

void begin_render_abort() noexcept {
    std::lock_guard<std::mutex> lock(g_asking);
    g_ask = t_ask;
    g_context = t_context;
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

}  // namespace vitrelle

extern "C" void vitrelle_set_abort_callback(int (*ask)(void*), void* context) {
    vitrelle::t_ask = ask;
    vitrelle::t_context = ask ? context : nullptr;
}
