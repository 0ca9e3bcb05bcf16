// Scene capture: the files and keys written at each __RasterScene while a folder is set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "tests/engine/engine_test_support.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads in binary mode so that no byte is translated, which the raw array comparisons rely on. A
// file that can't be opened gives an empty string, so a missing array file shows up as a mismatch
// and a missing scene.json as a parse exception.
std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gathers the member names of a JSON object into a set, so that comparing it with an expected set
// fails on an extra key as well as on a missing one, whatever order they were written in. It is
// for objects only: key() throws on the iterator of an array.
std::set<std::string> keys(const json& j) {
    std::set<std::string> k;
    for (auto it = j.begin(); it != j.end(); ++it)
        k.insert(it.key());
    return k;
}

// The capture folder is a setting of the engine that outlives a single test, so the fixture clears
// it along with the files on disk. The process id in the path keeps test processes running at the
// same time apart; tests within one process share the path and depend on the removal at both ends.
class Capture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("vitrelle_capture_" + std::to_string(getpid()));
        // Clears what an earlier process with the same id may have left. The folder is not made
        // here, so each test also shows that capturing creates it.
        fs::remove_all(dir_);
    }
    void TearDown() override {
        // Capturing stops before the folder goes, or a later __RasterScene in this process would
        // write it again.
        vitrelle_capture(nullptr);
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_F(Capture, WritesTheRawArraysAndEveryRecordFieldByName) {
    const int w = 160, h = 90;
    synthetic::Mesh mesh = synthetic::frost_mesh(w, h, 500, 9);
    std::vector<uint8_t> bg = synthetic::background(w, h);
    std::vector<uint8_t> bump = synthetic::ray_texture();
    synthetic::Records r =
        synthetic::default_records(true, bump.data(), false, nullptr, 0, 0, false);
    // A negative value, so that a writer that clamped at zero or lost the sign would fail the
    // check below.
    r.material.transparency = -0.3f;
    engine_test::Settings s;
    s.mode = 8;
    s.quality = 1;
    vitrelle_capture((dir_ / "nested").string().c_str());  // the folder is made when missing
    std::vector<uint8_t> dst = bg;
    engine_test::apply(s);
    // Both switches go on before the draw because scene.json is expected to show them as 1. They
    // are global, so they are set back to 0 afterwards for the tests that follow.
    __SetUseMultyRefract(1);
    __SetDubleSide(1);
    __RasterScene(dst.data(), bg.data(), w, h, w * 4, static_cast<int>(mesh.points.size()),
                  mesh.triangle_count(), mesh.triangles.data(), mesh.points.data(), w >> 1, h >> 1,
                  1, &r.material, r.textures, r.light_count, r.lights, &r.glass);
    __SetDubleSide(0);
    const fs::path d = dir_ / "nested";

    // The file must be exactly the array's memory, point_count * sizeof(__Point3ds) bytes with no
    // header, so a change to the struct's layout changes the file format too.
    EXPECT_EQ(read_all(d / "points.bin"),
              std::string(reinterpret_cast<const char*>(mesh.points.data()),
                          mesh.points.size() * sizeof(__Point3ds)));
    EXPECT_EQ(read_all(d / "triangles.bin"),
              std::string(reinterpret_cast<const char*>(mesh.triangles.data()),
                          mesh.triangles.size() * sizeof(__Triangle3ds)));

    const json j = json::parse(read_all(d / "scene.json"));
    EXPECT_EQ(keys(j),
              (std::set<std::string>{"width", "height", "stride", "center_x", "center_y",
                                     "point_count", "triangle_count", "draw_mode", "quality",
                                     "deep", "multi_refract", "double_side", "material", "textures",
                                     "light_count", "lights", "glass"}));
    EXPECT_EQ(j["width"], w);
    EXPECT_EQ(j["height"], h);
    // With w = 160 and h = 90 the stride is 640 bytes and the centre is (80, 45).
    EXPECT_EQ(j["stride"], w * 4);
    EXPECT_EQ(j["center_x"], w >> 1);
    EXPECT_EQ(j["center_y"], h >> 1);
    EXPECT_EQ(j["point_count"], mesh.points.size());
    EXPECT_EQ(j["triangle_count"], mesh.triangle_count());
    EXPECT_EQ(j["draw_mode"], 8);
    EXPECT_EQ(j["quality"], 1);
    EXPECT_EQ(j["deep"], 0);
    EXPECT_EQ(j["multi_refract"], 1);
    EXPECT_EQ(j["double_side"], 1);

    const json& m = j["material"];
    EXPECT_EQ(keys(m),
              (std::set<std::string>{"name", "ambient", "diffuse", "specular", "shininess",
                                     "shin_strength", "transparency", "self_illum", "maps"}));
    EXPECT_EQ(m["name"], "Material#0");
    ASSERT_EQ(m["diffuse"].size(), 3u);
    EXPECT_FLOAT_EQ(m["diffuse"][1].get<float>(), 192.0f / 255);
    EXPECT_FLOAT_EQ(m["ambient"][0].get<float>(), 192.0f / 255);
    EXPECT_FLOAT_EQ(m["specular"][2].get<float>(), 1.0f);
    EXPECT_FLOAT_EQ(m["shininess"].get<float>(), 1.5f);
    EXPECT_FLOAT_EQ(m["shin_strength"].get<float>(), 10.0f);
    EXPECT_FLOAT_EQ(m["transparency"].get<float>(), -0.3f);
    EXPECT_FLOAT_EQ(m["self_illum"].get<float>(), 0.1f);
    ASSERT_EQ(m["maps"].size(), 4u);
    // The place in the array is not the slot number: maps[2], the one named "Bump", has slot 3,
    // and maps[3] has slot 7.
    const int slots[4] = {0, 2, 3, 7};
    for (int k = 0; k < 4; ++k) {
        const json& slot = m["maps"][k];
        EXPECT_EQ(keys(slot), (std::set<std::string>{"slot", "name", "percent", "scale_u",
                                                     "scale_v", "offset_u", "offset_v"}));
        EXPECT_EQ(slot["slot"], slots[k]);
    }
    EXPECT_EQ(m["maps"][0]["name"], "");
    EXPECT_EQ(m["maps"][2]["name"], "Bump");
    EXPECT_FLOAT_EQ(m["maps"][2]["percent"].get<float>(), 0.04f);
    EXPECT_FLOAT_EQ(m["maps"][2]["scale_u"].get<float>(), 1.0f);
    EXPECT_FLOAT_EQ(m["maps"][2]["offset_v"].get<float>(), 0.0f);
    EXPECT_EQ(m["maps"][3]["name"], "");

    ASSERT_EQ(j["textures"].size(), 4u);
    for (const json& t : j["textures"]) {
        EXPECT_EQ(keys(t), (std::set<std::string>{"present", "width", "height", "deep"}));
    }
    // Absent textures keep their entry with present = 0, so the 40 x 40 bump texture stays at
    // index 2, the same index as its map.
    EXPECT_EQ(j["textures"][0]["present"], 0);
    EXPECT_EQ(j["textures"][2]["present"], 1);
    EXPECT_EQ(j["textures"][2]["width"], 40);
    EXPECT_EQ(j["textures"][2]["height"], 40);
    EXPECT_EQ(j["textures"][2]["deep"], 0);
    EXPECT_EQ(j["textures"][3]["present"], 0);

    EXPECT_EQ(j["light_count"], 2);
    ASSERT_EQ(j["lights"].size(), 2u);
    for (int k = 0; k < 2; ++k) {
        const json& l = j["lights"][k];
        EXPECT_EQ(keys(l), (std::set<std::string>{"name", "position", "color", "multiplier"}));
        ASSERT_EQ(l["position"].size(), 3u);
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(l["position"][c].get<float>(), r.lights[k].position[c]);
            EXPECT_FLOAT_EQ(l["color"][c].get<float>(), 1.0f);
        }
        EXPECT_FLOAT_EQ(l["multiplier"].get<float>(), 1.0f);
    }
    EXPECT_EQ(j["lights"][0]["name"], "LightOne");
    EXPECT_EQ(j["lights"][1]["name"], "Light#2");

    const json& g = j["glass"];
    EXPECT_EQ(keys(g), (std::set<std::string>{"glass_on", "optical_coefficient", "refraction",
                                              "aberration"}));
    EXPECT_EQ(g["glass_on"], 1);
    EXPECT_FLOAT_EQ(g["optical_coefficient"].get<float>(), 7.5f);
    EXPECT_FLOAT_EQ(g["refraction"].get<float>(), -5.0f);
    EXPECT_FLOAT_EQ(g["aberration"].get<float>(), 20.0f);
    __SetUseMultyRefract(0);
}

// Only the lights passed are written; an empty scene is captured too; null stops capturing.
TEST_F(Capture, WritesEmptyScenesAndStopsWhenTurnedOff) {
    const int w = 32, h = 16;
    std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 4, 7);
    synthetic::Records r = synthetic::default_records(false, nullptr, false, nullptr, 0, 0, false);
    vitrelle_capture(dir_.string().c_str());
    engine_test::apply(engine_test::Settings{});
    // No points and no triangles, hence the null arrays. One light is passed although the records
    // hold two, so the file must follow the count given in the call.
    __RasterScene(dst.data(), dst.data(), w, h, w * 4, 0, 0, nullptr, nullptr, w >> 1, h >> 1, 1,
                  &r.material, r.textures, 1, r.lights, &r.glass);
    // file_size throws when the file is missing, so this also proves that an empty file was
    // written.
    EXPECT_EQ(fs::file_size(dir_ / "points.bin"), 0u);
    EXPECT_EQ(fs::file_size(dir_ / "triangles.bin"), 0u);
    const json j = json::parse(read_all(dir_ / "scene.json"));
    EXPECT_EQ(j["triangle_count"], 0);
    EXPECT_EQ(j["light_count"], 1);
    EXPECT_EQ(j["lights"].size(), 1u);
    EXPECT_EQ(j["glass"]["glass_on"], 0);

    // The folder is removed before the second draw. Since capturing makes a missing folder, any
    // write by that draw would bring it back and fail the last check.
    fs::remove_all(dir_);
    vitrelle_capture(nullptr);
    __RasterScene(dst.data(), dst.data(), w, h, w * 4, 0, 0, nullptr, nullptr, w >> 1, h >> 1, 1,
                  &r.material, r.textures, 1, r.lights, &r.glass);
    EXPECT_FALSE(fs::exists(dir_));
}

}  // namespace
