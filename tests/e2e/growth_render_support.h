// Shared pieces of the growth renders' end-to-end tests: a render of "Tessaline Basement" or
// "Tessaline Up" through the host's render path with a scene capture, the captured records
// read back, mask files written for the test, and the accounting check extended to the path
// suites.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "host/path_suites.h"
#include "cli/render_cli.h"
#include "host/suite_registry.h"
#include "module_fixture.h"
#include "engine/scene_records.h"

namespace growth_e2e {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the engine was handed, as the capture wrote it.
struct Capture {
    bool present = false;  // scene.json was written: the engine was called
    nlohmann::json scene;
    std::string points_bytes, triangles_bytes, scene_text;
    std::vector<__Point3ds> points;
    std::vector<__Triangle3ds> triangles;

    int64_t triangle_count() const { return scene.value("triangle_count", int64_t{-1}); }
};

inline Capture read_capture(const std::filesystem::path& dir) {
    Capture c;
    if (!std::filesystem::exists(dir / "scene.json")) return c;
    c.present = true;
    c.scene_text = read_bytes(dir / "scene.json");
    c.scene = nlohmann::json::parse(c.scene_text, nullptr, false);
    c.points_bytes = read_bytes(dir / "points.bin");
    c.triangles_bytes = read_bytes(dir / "triangles.bin");
    c.points.resize(c.points_bytes.size() / sizeof(__Point3ds));
    if (!c.points.empty())
        std::memcpy(c.points.data(), c.points_bytes.data(), c.points_bytes.size());
    c.triangles.resize(c.triangles_bytes.size() / sizeof(__Triangle3ds));
    if (!c.triangles.empty()) {
        std::memcpy(c.triangles.data(), c.triangles_bytes.data(), c.triangles_bytes.size());
    }
    return c;
}

// This process's scratch folder, removed when the process ends: test programs that run at the
// same time (other build trees included) never share one.
inline const std::filesystem::path& scratch_root() {
    static const struct Root {
        std::filesystem::path path = std::filesystem::path(::testing::TempDir()) /
                                     ("tessaline_growth." + std::to_string(::getpid()));
        ~Root() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } root;
    return root.path;
}

// A folder of its own under the test's temporary directory, empty.
inline std::filesystem::path fresh_dir(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = std::string(info->test_suite_name()) + "." + info->name();
    for (char& ch : test)
        if (ch == '/') ch = '_';
    const std::filesystem::path dir =
        scratch_root() / test / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A mask file of `vertices` [x, y, in_x, in_y, out_x, out_y] in layer pixels.
inline std::string write_mask(const std::filesystem::path& dir, const std::string& name,
                              bool closed, bool inverted,
                              const std::vector<std::array<double, 6>>& vertices) {
    nlohmann::json doc;
    doc["closed"] = closed;
    doc["inverted"] = inverted;
    doc["vertices"] = nlohmann::json::array();
    for (const auto& v : vertices)
        doc["vertices"].push_back(v);
    const std::filesystem::path path = dir / name;
    std::ofstream(path) << doc.dump();
    return path.string();
}

// A straight open path from (x0, y0) to (x1, y1) with its tangent points at the thirds.
inline std::vector<std::array<double, 6>> straight_path(double x0, double y0, double x1,
                                                        double y1) {
    const double dx = (x1 - x0) / 3, dy = (y1 - y0) / 3;
    return {{x0, y0, x0 - dx, y0 - dy, x0 + dx, y0 + dy},
            {x1, y1, x1 - dx, y1 - dy, x1 + dx, y1 + dy}};
}

struct GrowthRender {
    host_io::Status status;
    host_io::Image output;
    Capture capture;
    FrameStats stats;
    double milliseconds = 0;  // the whole open, render, close; measured, never asserted
};

// Opens `module` with `options`, renders `frame` with a capture into `capture_dir` (when not
// empty) and closes the session again.
inline GrowthRender render_growth(const LoadedModule& module, RenderOptions options,
                                  const std::filesystem::path& capture_dir = {},
                                  int32_t frame = 0) {
    GrowthRender r;
    const auto start = std::chrono::steady_clock::now();
    if (!capture_dir.empty()) options.capture_dir = capture_dir.string();
    {
        host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(module, options);
        r.status = opened;
        if (r.status.ok()) {
            r.status = opened.value->render(frame, r.output, &r.stats);
            const host_io::Status closed = opened.value->close();
            if (r.status.ok()) r.status = closed;
        }
    }
    r.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!capture_dir.empty()) r.capture = read_capture(capture_dir);
    return r;
}

inline RenderOptions options_with(std::vector<std::string> sets,
                                  std::vector<std::string> masks = {}) {
    RenderOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.sets = std::move(sets);
    o.masks = std::move(masks);
    return o;
}

// The extent of the captured points.
struct Bounds {
    float min_x = INFINITY, max_x = -INFINITY, min_y = INFINITY, max_y = -INFINITY;
    double mean_x = 0, mean_y = 0;
};
inline Bounds bounds_of(const std::vector<__Point3ds>& points) {
    Bounds b;
    for (const __Point3ds& p : points) {
        b.min_x = std::min(b.min_x, p.x);
        b.max_x = std::max(b.max_x, p.x);
        b.min_y = std::min(b.min_y, p.y);
        b.max_y = std::max(b.max_y, p.y);
        b.mean_x += p.x;
        b.mean_y += p.y;
    }
    if (!points.empty()) {
        b.mean_x /= static_cast<double>(points.size());
        b.mean_y /= static_cast<double>(points.size());
    }
    return b;
}

// Pixels of two 8-bit images of one size whose colour differs by more than `tolerance` in a
// channel.
inline int64_t differing_pixels(const host_io::Image& a, const host_io::Image& b,
                                int tolerance = 8) {
    if (a.width != b.width || a.height != b.height || a.deep != b.deep) return -1;
    int64_t count = 0;
    for (int32_t y = 0; y < a.height; ++y) {
        for (int32_t x = 0; x < a.width; ++x) {
            const PF_Pixel pa = a.row8(y)[x];
            const PF_Pixel pb = b.row8(y)[x];
            if (std::abs(pa.red - pb.red) > tolerance ||
                std::abs(pa.green - pb.green) > tolerance ||
                std::abs(pa.blue - pb.blue) > tolerance) {
                ++count;
            }
        }
    }
    return count;
}

// Everything a render obtained is back: handles, suites, parameters, paths, page memory.
inline void expect_released(const std::string& what) {
    const HostCounters now = host_counters();
    EXPECT_EQ(now.live_handles, 0) << what << ": " << describe_host_counters(now);
    EXPECT_EQ(now.acquired_suites, 0) << what << ": " << describe_host_counters(now);
    EXPECT_EQ(now.checked_out_params, 0) << what << ": " << describe_host_counters(now);
    EXPECT_EQ(now.checked_out_paths, 0) << what << ": " << describe_host_counters(now);
    EXPECT_EQ(page_live_blocks(), 0) << what;
}

// The two growth modules, loaded once per test program.
inline const LoadedModule& growth_module(int which) {
    static std::unique_ptr<LoadedModule> modules[2] = {load_test_module("Tessaline.AEX"),
                                                       load_test_module("TessalineUp.AEX")};
    return *modules[which];
}
inline const LoadedModule& basement_module() {
    return growth_module(0);
}
inline const LoadedModule& up_module() {
    return growth_module(1);
}

// The host's accounting, the path suites' included: nothing held after each test, nothing
// misused.
class GrowthRenderTest : public HostAccountingTest {
  protected:
    void SetUp() override {
        HostAccountingTest::SetUp();
        path_misuses_ = host_path_misuses();
    }
    void TearDown() override {
        EXPECT_EQ(host_checked_out_paths(), 0);
        EXPECT_EQ(host_path_misuses(), path_misuses_);
        HostAccountingTest::TearDown();
    }

    static const LoadedModule& basement() { return basement_module(); }
    static const LoadedModule& up() { return up_module(); }

  private:
    int64_t path_misuses_ = 0;
};

}  // namespace growth_e2e
