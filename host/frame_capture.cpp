/*
 * Brackets a render with the engine's capture switch, then reads the counts back from scene.json,
 * the only captured file parsed here.
 */
#include "host/frame_capture.h"

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "engine/engine_api.h"

namespace {

// The files a capture consists of.
const char* const kCaptureFiles[] = {"points.bin", "triangles.bin", "scene.json"};

}  // namespace

void start_capture(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Old files go before capturing starts, since a leftover scene.json would be read as this
    // render's counts if the engine never ran.
    for (const char* name : kCaptureFiles)
        std::filesystem::remove(std::filesystem::path(dir) / name, ec);
    vitrelle_capture(dir.c_str());
}

void stop_capture() {
    vitrelle_capture(nullptr);
}

CapturedCounts read_captured_counts(const std::string& dir) {
    CapturedCounts counts;
    std::ifstream in(std::filesystem::path(dir) / "scene.json");
    if (!in) return counts;
    // With exceptions turned off, malformed JSON yields a discarded value, so both counts stay -1.
    const nlohmann::json scene = nlohmann::json::parse(in, nullptr, false);
    if (scene.is_discarded() || !scene.is_object()) return counts;
    if (scene.contains("triangle_count") && scene["triangle_count"].is_number_integer())
        counts.triangles = scene["triangle_count"].get<int64_t>();
    if (scene.contains("point_count") && scene["point_count"].is_number_integer())
        counts.points = scene["point_count"].get<int64_t>();
    return counts;
}
