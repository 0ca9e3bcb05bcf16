// Windows test programs that use the engine: before the program exits, its thread pool is
// brought down to the calling thread by one small render with one thread. Under wine a pool
// that still has workers when the process ends hangs at exit, so every test would end in its
// time limit; with the workers joined here the exit is immediate. (The engine's own fix for
// this belongs to the engine; this only keeps the test programs' exit out of it.)
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_api.h"
#include "engine/synthetic/synthetic_scene.h"

namespace {

class JoinEngineWorkersAtExit : public ::testing::Environment {
  public:
    void TearDown() override {
        const int w = 64, h = 64;
        synthetic::Mesh mesh;
        synthetic::add_triangle(mesh, -30, -30, 0, 30, -30, 0, 0, 30, 0);
        synthetic::Records r =
            synthetic::default_records(false, nullptr, false, nullptr, 0, 0, false);
        std::vector<unsigned char> frame(static_cast<size_t>(w) * h * 4, 0);
        vitrelle_set_threads(1);
        __RasterScene(frame.data(), frame.data(), w, h, w * 4, static_cast<int>(mesh.points.size()),
                      mesh.triangle_count(), mesh.triangles.data(), mesh.points.data(), w / 2,
                      h / 2, 1, &r.material, r.textures, r.light_count, r.lights, &r.glass);
    }
};

const auto* const g_registered = ::testing::AddGlobalTestEnvironment(new JoinEngineWorkersAtExit);

}  // namespace
