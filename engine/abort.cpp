// The caller's stop request and progress: vitrelle_set_abort_callback, the poll while faces are
// built and binned and between tiles; vitrelle_set_progress_callback, the report of each tile.
#include "engine/abort_p.h"

#include <atomic>
#include <mutex>

#include "engine/engine_api.h"

namespace vitrelle {
namespace {

// Set per calling thread; a render takes its own thread's callback when it starts.
thread_local int (*t_ask)(void*) = nullptr;
thread_local void* t_context = nullptr;
thread_local int (*t_report)(void*, int, int) = nullptr;
thread_local void* t_report_context = nullptr;

int (*g_ask)(void*) = nullptr;  // the render in flight's (renders run one at a time; the others wait, so a render asks as often whatever its threads)
void* g_context = nullptr;
std::atomic<bool> g_stopped{false};
std::mutex g_asking;  // the callbacks are called by one worker at a time
int (*g_report)(void*, int, int) = nullptr;
void* g_report_context = nullptr;
int g_tiles_done = 0;  // under g_asking
int g_tiles_total = 0;

}  // namespace

void begin_render_abort() noexcept {
    std::lock_guard<std::mutex> lock(g_asking);
    g_ask = t_ask;
    g_context = t_context;
    g_report = t_report;
    g_report_context = t_report_context;
    g_tiles_done = g_tiles_total = 0;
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

void begin_tile_progress(int total) noexcept {
    std::lock_guard<std::mutex> lock(g_asking);
    g_tiles_done = 0;
    g_tiles_total = total;
}

void report_tile_done() noexcept {
    if (!g_report || g_stopped.load(std::memory_order_relaxed)) return;
    std::lock_guard<std::mutex> lock(g_asking);
    if (g_stopped.load(std::memory_order_relaxed)) return;
    ++g_tiles_done;
    if (g_report(g_report_context, g_tiles_done, g_tiles_total) != 0)
        g_stopped.store(true, std::memory_order_relaxed);
}

}  // namespace vitrelle

extern "C" void vitrelle_set_abort_callback(int (*ask)(void*), void* context) {
    vitrelle::t_ask = ask;
    vitrelle::t_context = ask ? context : nullptr;
}

extern "C" void vitrelle_set_progress_callback(int (*report)(void*, int, int), void* context) {
    vitrelle::t_report = report;
    vitrelle::t_report_context = report ? context : nullptr;
}
