// Pieces of the end-to-end render tests: a scratch folder per test, one frame rendered through
// the host's render path with its scene capture read back, and images compared pixel by pixel.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/io/image.h"
#include "host/io/png_io.h"
#include "cli/render_cli.h"
#include "module_fixture.h"
#include "engine/scene_records.h"

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tessaline-render-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What one render gave: its status and output, and the engine's capture of that render.
struct RenderedFrame {
    host_io::Status status;
    host_io::Image output;
    nlohmann::json scene;  // null when the engine was not called
    std::string points_bytes, triangles_bytes;
    std::vector<__Point3ds> points;
    std::vector<__Triangle3ds> triangles;
};

inline void read_capture(const std::string& dir, RenderedFrame& frame) {
    const std::string scene = read_bytes(dir + "/scene.json");
    if (!scene.empty()) frame.scene = nlohmann::json::parse(scene);
    frame.points_bytes = read_bytes(dir + "/points.bin");
    frame.triangles_bytes = read_bytes(dir + "/triangles.bin");
    frame.points.resize(frame.points_bytes.size() / sizeof(__Point3ds));
    if (!frame.points.empty())
        std::memcpy(frame.points.data(), frame.points_bytes.data(),
                    frame.points.size() * sizeof(__Point3ds));
    frame.triangles.resize(frame.triangles_bytes.size() / sizeof(__Triangle3ds));
    if (!frame.triangles.empty())
        std::memcpy(frame.triangles.data(), frame.triangles_bytes.data(),
                    frame.triangles.size() * sizeof(__Triangle3ds));
}

// Opens the effect with `options`, lets `adjust` change the session (stored values, the input
// layer), renders frame 0 with the capture into `capture_dir` and closes the effect again, so
// that everything the host handed out is back when this returns.
inline RenderedFrame render_captured(const LoadedModule& module, const RenderOptions& options,
                                     const std::string& capture_dir,
                                     const std::function<void(RenderSession&)>& adjust = {}) {
    RenderedFrame frame;
    RenderOptions o = options;
    o.capture_dir = capture_dir;
    host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(module, o);
    frame.status = opened;
    if (!frame.status.ok()) return frame;
    RenderSession& session = *opened.value;
    if (adjust) adjust(session);
    frame.status = session.render(0, frame.output);
    const host_io::Status closed = session.close();
    if (frame.status.ok()) frame.status = closed;
    read_capture(capture_dir, frame);
    return frame;
}

// The largest difference of any channel between two images of one size and depth, and how
// many pixels differ by more than `tolerance` in some channel.
struct ImageDifference {
    int max_difference = 0;
    int64_t pixels_over = 0;
};

template <typename Pixel>
int channel_difference(const Pixel& a, const Pixel& b) {
    int d = std::abs(int(a.alpha) - int(b.alpha));
    d = std::max(d, std::abs(int(a.red) - int(b.red)));
    d = std::max(d, std::abs(int(a.green) - int(b.green)));
    return std::max(d, std::abs(int(a.blue) - int(b.blue)));
}

inline ImageDifference compare_images(const host_io::Image& a, const host_io::Image& b,
                                      int tolerance) {
    ImageDifference diff;
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.deep, b.deep);
    if (a.width != b.width || a.height != b.height || a.deep != b.deep) {
        diff.max_difference = 1 << 20;
        return diff;
    }
    for (int32_t y = 0; y < a.height; ++y) {
        for (int32_t x = 0; x < a.width; ++x) {
            const int d = a.deep ? channel_difference(a.row16(y)[x], b.row16(y)[x])
                                 : channel_difference(a.row8(y)[x], b.row8(y)[x]);
            diff.max_difference = std::max(diff.max_difference, d);
            if (d > tolerance) ++diff.pixels_over;
        }
    }
    return diff;
}
