#include "host/render_stats.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<bool> g_hook_installed{false};
std::mutex g_calls_mutex;
EngineCalls g_calls;
StatsClock::time_point g_enter{};

}  // namespace

bool engine_hook_installed() noexcept {
    return g_hook_installed.load();
}

EngineCalls engine_calls() noexcept {
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    return g_calls;
}

void reset_engine_calls() noexcept {
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    g_calls = EngineCalls{};
}

void engine_hook_mark_installed() noexcept {
    g_hook_installed = true;
}

void engine_hook_enter(int32_t point_count, int32_t triangle_count) noexcept {
    const StatsClock::time_point now = StatsClock::now();
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    if (g_calls.calls == 0) g_calls.first_enter = now;
    ++g_calls.calls;
    g_calls.point_count = point_count;
    g_calls.triangle_count = triangle_count;
    g_enter = now;
}

void engine_hook_leave() noexcept {
    const StatsClock::time_point now = StatsClock::now();
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    g_calls.last_leave = now;
    g_calls.engine_ms += std::chrono::duration<double, std::milli>(now - g_enter).count();
}
