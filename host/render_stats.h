// What the host can measure of one render from outside the module, for `--stats`.
//
// The module's mesh building and scene preparation happen inside one PF_Cmd_RENDER call, out of
// the host's sight. The tessaline program therefore wraps the engine's __RasterScene (see
// cli/render_engine_hook.cpp): the module's call into the engine binds to the program's
// exported wrapper, which notes the triangle and point counts it was given and the time of entry
// and return, then calls the engine. That splits a render call into three measured phases:
//   before the engine   mesh build plus the scene steps up to the engine call (sequence-data
//                       lock, layer checkout, output preparation, frame and texture conversion)
//   engine              __RasterScene itself
//   after the engine    copy back into the output world and the releases
// Mesh build and scene preparation cannot be told apart from outside the module.
//
// A program without the wrapper (the test programs) records no engine call; the counts are then
// known only from a capture's scene.json.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

using StatsClock = std::chrono::steady_clock;

struct EngineCalls {
    int64_t calls = 0;           // __RasterScene calls seen
    int32_t point_count = 0;     // given to the last call
    int32_t triangle_count = 0;  // given to the last call
    StatsClock::time_point first_enter{};
    StatsClock::time_point last_leave{};
    double engine_ms = 0;  // summed over the calls
};

// Whether this program carries the engine wrapper.
bool engine_hook_installed() noexcept;
// The calls seen since the last reset.
EngineCalls engine_calls() noexcept;
void reset_engine_calls() noexcept;

// For the wrapper only.
void engine_hook_mark_installed() noexcept;
void engine_hook_enter(int32_t point_count, int32_t triangle_count) noexcept;
void engine_hook_leave() noexcept;

// What one render took, as far as the host can tell.
struct FrameStats {
    double render_call_ms = 0;     // the whole PF_Cmd_RENDER call
    bool engine_wrapped = false;   // the program carries the engine wrapper
    bool engine_measured = false;  // wrapped, and the engine was called
    EngineCalls engine;
    double before_engine_ms = 0;  // render call start .. first engine entry
    double after_engine_ms = 0;   // last engine return .. render call end
    // From the capture's scene.json when capturing (-1: not read).
    int64_t captured_triangles = -1;
    int64_t captured_points = -1;
};

// The --stats lines of one frame (without the program's name), one per line.
std::string stats_text(const FrameStats& stats);
