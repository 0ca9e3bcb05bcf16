// The engine loaded, used with several threads and unloaded again, 20 times over: no worker
// outlives a render, so unloading joins nothing and never hangs; the library really goes away
// at each unload and draws the same picture when loaded again. A watchdog turns a hang into a
// failure.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_api.h"
#include "engine/synthetic/synthetic_scene.h"

namespace {

// Threads of this process now.
int process_threads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

struct Engine {
    void* lib = nullptr;
    decltype(&__SetDrawMode) set_draw_mode = nullptr;
    decltype(&__SetQuality) set_quality = nullptr;
    decltype(&__SetDeep) set_deep = nullptr;
    decltype(&__RasterScene) raster_scene = nullptr;
    decltype(&vitrelle_set_threads) set_threads = nullptr;
    decltype(&vitrelle_last_status) last_status = nullptr;

    bool load() {
        lib = dlopen(VITRELLE_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return false;
        set_draw_mode = reinterpret_cast<decltype(set_draw_mode)>(dlsym(lib, "__SetDrawMode"));
        set_quality = reinterpret_cast<decltype(set_quality)>(dlsym(lib, "__SetQuality"));
        set_deep = reinterpret_cast<decltype(set_deep)>(dlsym(lib, "__SetDeep"));
        raster_scene = reinterpret_cast<decltype(raster_scene)>(dlsym(lib, "__RasterScene"));
        set_threads = reinterpret_cast<decltype(set_threads)>(dlsym(lib, "vitrelle_set_threads"));
        last_status = reinterpret_cast<decltype(last_status)>(dlsym(lib, "vitrelle_last_status"));
        return set_draw_mode && set_quality && set_deep && raster_scene && set_threads &&
               last_status;
    }
};

struct CycleResult {
    bool loaded = false, drawn = false, unloaded = false, same = false;
    int threads_after_render = 0;
};

TEST(Unload, LoadRenderUnloadCyclesWithSeveralThreadsNeitherHangNorLeaveThreads) {
    const int w = 512, h = 288;
    const synthetic::Mesh mesh = synthetic::frost_mesh(w, h, 30000, 3);
    const std::vector<uint8_t> bg = synthetic::background(w, h);
    synthetic::Records r = synthetic::default_records(true, nullptr, false, nullptr, 0, 0, false);
    const int threads_before = process_threads();

    std::mutex m;
    std::condition_variable cv;
    int cycles_done = 0;
    std::vector<CycleResult> results;
    std::thread runner([&] {
        std::vector<uint8_t> reference;
        for (int cycle = 0; cycle < 20; ++cycle) {
            CycleResult c;
            Engine e;
            c.loaded = e.load();
            if (c.loaded) {
                e.set_threads(cycle % 2 == 0 ? 4 : 0);
                e.set_draw_mode(6);
                e.set_quality(cycle % 3 == 0 ? 1 : 0);
                e.set_deep(0);
                std::vector<uint8_t> out = bg;
                e.raster_scene(out.data(), const_cast<uint8_t*>(bg.data()), w, h, w * 4,
                               static_cast<int>(mesh.points.size()), mesh.triangle_count(),
                               const_cast<__Triangle3ds*>(mesh.triangles.data()),
                               const_cast<__Point3ds*>(mesh.points.data()), w / 2, h / 2, 1,
                               &r.material, r.textures, r.light_count, r.lights, &r.glass);
                c.drawn = e.last_status() == VITRELLE_DRAWN && out != bg;
                c.threads_after_render = process_threads();
                if (cycle % 3 == 0) {
                    if (reference.empty()) reference = out;
                    c.same = out == reference;
                } else {
                    c.same = true;
                }
                dlclose(e.lib);
                c.unloaded = dlopen(VITRELLE_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD) == nullptr;
            }
            std::lock_guard<std::mutex> lock(m);
            results.push_back(c);
            ++cycles_done;
            cv.notify_one();
        }
    });
    {
        std::unique_lock<std::mutex> lock(m);
        int seen = 0;
        while (seen < 20) {
            // Each cycle takes well under a second; a cycle stuck for 60 s is a hang.
            if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return cycles_done > seen; })) {
                ADD_FAILURE() << "cycle " << seen << " hung (loading, rendering or unloading)";
                std::fflush(nullptr);
                std::_Exit(1);
            }
            seen = cycles_done;
        }
    }
    runner.join();
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE("cycle " + std::to_string(i));
        const CycleResult& c = results[i];
        ASSERT_TRUE(c.loaded) << dlerror();
        EXPECT_TRUE(c.drawn);
        EXPECT_TRUE(c.same);
        // The runner thread is the only one added while the engine is loaded and idle.
        EXPECT_EQ(c.threads_after_render, threads_before + 1);
        EXPECT_TRUE(c.unloaded) << "the library stayed loaded after dlclose";
    }
}

}  // namespace
