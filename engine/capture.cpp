// Scene capture: points.bin, triangles.bin and scene.json.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/capture_p.h"
#include "engine/settings_p.h"

namespace vitrelle {
namespace {

// Dumps the inputs of one render call to a folder as two raw record files and a JSON description.
// set_capture_dir stores the folder and capture_if_on reads it, both under g_capture_mutex, so a
// folder change waits for a capture in progress and two captures cannot interleave their files.
// The JSON comes from scene_json, which combines the passed arguments with g_settings. File names
// are fixed, so a later capture into the same folder replaces the earlier one.
std::mutex g_capture_mutex;
// Empty means capture is off; touched only while g_capture_mutex is held.
std::string g_capture_dir;

using nlohmann::json;

// A fixed-size name field: up to its first NUL, never past its end.
std::string name_of(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

json triple(const float v[3]) {
    return json::array({v[0], v[1], v[2]});
}

json material_json(const material3ds& m) {
    json maps = json::array();
    // Each entry carries its slot number because array position differs from it: slot 7 lands at
    // index 3.
    for (int slot : {0, 2, 3, 7}) {
        const MapSlot3ds& s = m.maps[slot];
        maps.push_back({{"slot", slot},
                        {"name", name_of(s.name, sizeof s.name)},
                        {"percent", s.percent},
                        {"scale_u", s.scale_u},
                        {"scale_v", s.scale_v},
                        {"offset_u", s.offset_u},
                        {"offset_v", s.offset_v}});
    }
    return {{"name", name_of(m.name, sizeof m.name)},
            {"ambient", triple(m.ambient)},
            {"diffuse", triple(m.diffuse)},
            {"specular", triple(m.specular)},
            {"shininess", m.shininess},
            {"shin_strength", m.shin_strength},
            {"transparency", m.transparency},
            {"self_illum", m.self_illum},
            {"maps", maps}};
}

json scene_json(const CaptureArgs& a) {
    json j;
    j["width"] = a.width;
    j["height"] = a.height;
    j["stride"] = a.stride;
    j["center_x"] = a.center_x;
    j["center_y"] = a.center_y;
    j["point_count"] = a.point_count;
    j["triangle_count"] = a.triangle_count;
    j["draw_mode"] = g_settings.draw_mode;
    j["quality"] = g_settings.quality;
    j["deep"] = g_settings.deep ? 1 : 0;
    j["multi_refract"] = g_settings.multi_refract;
    j["double_side"] = g_settings.double_side;
    // Only the first material is recorded, even when material_count is larger.
    j["material"] = a.materials != nullptr && a.material_count > 0 ? material_json(a.materials[0])
                                                                   : json(nullptr);
    json textures = json::array();
    if (a.textures != nullptr) {
        // No texture count is passed, so a non-null textures pointer must reach kTextureCount
        // records.
        for (int k = 0; k < kTextureCount; ++k) {
            const __Texture& t = a.textures[k];
            textures.push_back({{"present", t.present},
                                {"width", t.width},
                                {"height", t.height},
                                {"deep", t.deep}});
        }
    }
    j["textures"] = textures;
    // The count is written as given while the list stops at 8: with 12 lights, light_count is 12
    // and lights has 8 entries.
    j["light_count"] = a.light_count;
    json lights = json::array();
    if (a.lights != nullptr) {
        for (int k = 0; k < a.light_count && k < 8; ++k) {
            const light3ds& l = a.lights[k];
            lights.push_back({{"name", name_of(l.name, sizeof l.name)},
                              {"position", triple(l.position)},
                              {"color", triple(l.color)},
                              {"multiplier", l.multiplier}});
        }
    }
    j["lights"] = lights;
    if (a.glass != nullptr) {
        j["glass"] = {{"glass_on", a.glass->glass_on},
                      {"optical_coefficient", a.glass->optical_coefficient},
                      {"refraction", a.glass->refraction},
                      {"aberration", a.glass->aberration}};
    } else {
        j["glass"] = nullptr;
    }
    return j;
}

void write_file(const std::filesystem::path& path, const void* data, size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The file is already open and truncated here, so zero bytes still leaves an empty file
    // instead of an older capture's data.
    if (bytes > 0 && data != nullptr)
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(bytes));
}

}  // namespace

void set_capture_dir(const char* dir) noexcept {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    try {
        g_capture_dir = dir != nullptr ? dir : "";
    } catch (...) {
        // Copying the path can throw, and an escaping exception would end the process in a
        // noexcept function; capture is turned off instead.
        g_capture_dir.clear();
    }
}

void capture_if_on(const CaptureArgs& a) noexcept {
    std::lock_guard<std::mutex> lock(g_capture_mutex);
    if (g_capture_dir.empty()) return;
    try {
        std::filesystem::path dir(g_capture_dir);
        std::error_code ec;
        // The error_code form reports failure without throwing; if the folder is unusable, the
        // streams below simply fail to open.
        std::filesystem::create_directories(dir, ec);
        // A count of -1 becomes 0 here; cast directly to size_t it would be enormous. scene.json
        // still shows the original count.
        size_t points =
            a.points != nullptr && a.point_count > 0 ? static_cast<size_t>(a.point_count) : 0;
        size_t triangles = a.triangles != nullptr && a.triangle_count > 0
                               ? static_cast<size_t>(a.triangle_count)
                               : 0;
        write_file(dir / "points.bin", a.points, points * sizeof(__Point3ds));
        write_file(dir / "triangles.bin", a.triangles, triangles * sizeof(__Triangle3ds));
        // Names are raw bytes that may not be valid UTF-8. The default strict handler would throw
        // on them and lose scene.json after both binary files were written; replace substitutes
        // U+FFFD.
        std::string text = scene_json(a).dump(2, ' ', false, json::error_handler_t::replace);
        text += '\n';
        write_file(dir / "scene.json", text.data(), text.size());
    } catch (...) {
        // A capture that cannot be written is dropped; the render goes on.
    }
}

}  // namespace vitrelle
