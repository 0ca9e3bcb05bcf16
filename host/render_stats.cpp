/*
 * Keeps one process-wide tally of engine calls and turns a frame's measurements into printable
 * lines. An enter and a leave bracket an engine call and update the tally under a mutex; readers
 * get a copy, so a later call cannot change what they hold. A reset clears the tally but not the
 * installed flag, which is a separate atomic. The text builder reads the FrameStats it is given,
 * not the tally.
 */
#include "host/render_stats.h"

#include <atomic>
#include <cstdio>
#include <sstream>
#include <mutex>

namespace {

std::atomic<bool> g_hook_installed{false};
std::mutex g_calls_mutex;
EngineCalls g_calls;
// One entry time for the whole process, so a leave must follow its own enter before the next enter
// comes.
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
    // Read before locking, so a wait for the mutex here is not counted as engine time.
    const StatsClock::time_point now = StatsClock::now();
    std::lock_guard<std::mutex> lock(g_calls_mutex);
    g_calls.last_leave = now;
    g_calls.engine_ms += std::chrono::duration<double, std::milli>(now - g_enter).count();
}

namespace {

std::string fixed1(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

}  // namespace

std::string stats_text(const FrameStats& st) {
    std::ostringstream out;
    // The first case that holds wins; a captured count of 0 still counts as known, since -1 means
    // not read.
    if (st.engine_measured) {
        out << "stats: triangles " << st.engine.triangle_count << ", points "
            << st.engine.point_count << "\n";
        out << "stats: mesh build and scene preparation " << fixed1(st.before_engine_ms)
            << " ms (in the module, before the engine call)\n";
        out << "stats: engine " << fixed1(st.engine.engine_ms) << " ms\n";
        out << "stats: copy back and releases " << fixed1(st.after_engine_ms)
            << " ms (in the module, after the engine call)\n";
    } else if (st.captured_triangles >= 0) {
        out << "stats: triangles " << st.captured_triangles << ", points " << st.captured_points
            << " (from the capture)\n";
        out << "stats: phases inside the render call not measured in this program\n";
    } else if (st.engine_wrapped) {
        out << "stats: the engine was not called\n";
    } else {
        out << "stats: triangles not known (this program does not wrap the engine; --capture "
               "gives the count)\n";
    }
    out << "stats: render call " << fixed1(st.render_call_ms) << " ms\n";
    return out.str();
}
