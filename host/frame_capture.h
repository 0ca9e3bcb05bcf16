// The engine's scene capture around one render (`--capture DIR`): what the folder holds after
// a render is that render's points.bin, triangles.bin and scene.json, or nothing when the
// engine was not called.
#pragma once

#include <cstdint>
#include <string>

// Makes `dir` when missing, removes an earlier capture's files and asks the engine to capture
// its next scenes into `dir`.
void start_capture(const std::string& dir);
// The engine captures no more.
void stop_capture();

// The triangle and point counts of the capture in `dir` (-1 each when not known).
struct CapturedCounts {
    int64_t triangles = -1;
    int64_t points = -1;
};
CapturedCounts read_captured_counts(const std::string& dir);
