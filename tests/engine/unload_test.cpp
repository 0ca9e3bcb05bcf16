// The engine loaded, used with several threads and unloaded again, 20 times over: its workers
// stay parked after a render, vitrelle_stop_threads ends them before the unload, so unloading
// joins nothing and never hangs; the library really goes away at each unload and draws the
// same picture when loaded again. Unloaded without the stop call, the library stays mapped
// while its parked workers exist and they end on their own. A watchdog turns a hang into a
// failure.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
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

// The thread count once it has come down to `expected`, or after two seconds what it is then.
// A joined thread can stay listed for a moment after join() returns (the kernel wakes the
// joiner before it takes the thread's entry away), more so on a loaded machine.
int threads_settled_at(int expected) {
    int n = process_threads();
    for (int i = 0; i < 200 && n > expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        n = process_threads();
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
    decltype(&vitrelle_stop_threads) stop_threads = nullptr;
    decltype(&vitrelle_set_abort_callback) set_abort = nullptr;

    bool load() {
        lib = dlopen(VITRELLE_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr) return false;
        set_draw_mode = reinterpret_cast<decltype(set_draw_mode)>(dlsym(lib, "__SetDrawMode"));
        set_quality = reinterpret_cast<decltype(set_quality)>(dlsym(lib, "__SetQuality"));
        set_deep = reinterpret_cast<decltype(set_deep)>(dlsym(lib, "__SetDeep"));
        raster_scene = reinterpret_cast<decltype(raster_scene)>(dlsym(lib, "__RasterScene"));
        set_threads = reinterpret_cast<decltype(set_threads)>(dlsym(lib, "vitrelle_set_threads"));
        last_status = reinterpret_cast<decltype(last_status)>(dlsym(lib, "vitrelle_last_status"));
        stop_threads = reinterpret_cast<decltype(stop_threads)>(dlsym(lib, "vitrelle_stop_threads"));
        set_abort = reinterpret_cast<decltype(set_abort)>(
            dlsym(lib, "vitrelle_set_abort_callback"));
        return set_draw_mode && set_quality && set_deep && raster_scene && set_threads &&
               last_status && stop_threads && set_abort;
    }
};

bool library_loaded() {
    void* h = dlopen(VITRELLE_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
}

// Runs body on a thread of its own and fails (ending the process) when it has not returned
// after `limit`: a hang in loading, rendering or unloading.
template <typename Body>
void with_watchdog(std::chrono::seconds limit, Body body) {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread runner([&] {
        body();
        std::lock_guard<std::mutex> lock(m);
        done = true;
        cv.notify_one();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, limit, [&] { return done; })) {
            ADD_FAILURE() << "hung (loading, rendering or unloading)";
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
    runner.join();
}

// The 512 x 288 scene the cycles draw (40 tiles, Phong), into a copy of the background.
struct CycleScene {
    static constexpr int w = 512, h = 288;
    synthetic::Mesh mesh = synthetic::frost_mesh(w, h, 30000, 3);
    std::vector<uint8_t> bg = synthetic::background(w, h);
    synthetic::Records r = synthetic::default_records(true, nullptr, false, nullptr, 0, 0, false);

    std::vector<uint8_t> draw(const Engine& e, int threads, int quality) {
        e.set_threads(threads);
        e.set_draw_mode(6);
        e.set_quality(static_cast<unsigned char>(quality));
        e.set_deep(0);
        std::vector<uint8_t> out = bg;
        e.raster_scene(out.data(), const_cast<uint8_t*>(bg.data()), w, h, w * 4,
                       static_cast<int>(mesh.points.size()), mesh.triangle_count(),
                       const_cast<__Triangle3ds*>(mesh.triangles.data()),
                       const_cast<__Point3ds*>(mesh.points.data()), w / 2, h / 2, 1, &r.material,
                       r.textures, r.light_count, r.lights, &r.glass);
        if (e.last_status() != VITRELLE_DRAWN || out == bg) out.clear();
        return out;
    }
};

struct CycleResult {
    bool loaded = false, drawn = false, unloaded = false, same = false;
    int threads_after_render = 0, threads_after_stop = 0;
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
                if (cycle % 2 == 0) c.threads_after_render = threads_settled_at(threads_before + 4);
                e.stop_threads();
                c.threads_after_stop = threads_settled_at(threads_before + 1);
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
        // With 4 threads, the 3 workers stay parked after the render; after the stop call the
        // runner thread is the only one added while the engine is loaded.
        if (i % 2 == 0) {
            EXPECT_EQ(c.threads_after_render, threads_before + 1 + 3);
        }
        EXPECT_EQ(c.threads_after_stop, threads_before + 1);
        EXPECT_TRUE(c.unloaded) << "the library stayed loaded after dlclose";
    }
}

TEST(Unload, UnloadWithoutTheStopCallLeavesTheWorkersTheirCodeAndTheyEndOnTheirOwn) {
    CycleScene scene;
    const int threads_before = process_threads();
    std::vector<uint8_t> first, second;
    int parked = 0, after_idle = 0;
    bool stayed_loaded = false, unloaded = false;
    with_watchdog(std::chrono::seconds(120), [&] {
        Engine e;
        if (!e.load()) return;
        first = scene.draw(e, 4, 0);
        parked = threads_settled_at(threads_before + 1 + 3);
        dlclose(e.lib);  // no stop call: the workers are parked in the library
        stayed_loaded = library_loaded();
        // They end on their own after two idle seconds.
        for (int i = 0; i < 600 && process_threads() > threads_before + 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        after_idle = process_threads();
        // The same instance, loaded again, draws the same; with the stop call it goes away.
        Engine again;
        if (!again.load()) return;
        second = scene.draw(again, 4, 0);
        again.stop_threads();
        dlclose(again.lib);
        unloaded = !library_loaded();
    });
    ASSERT_FALSE(first.empty()) << dlerror();
    EXPECT_EQ(parked, threads_before + 1 + 3);
    EXPECT_TRUE(stayed_loaded) << "the library went away under its parked workers";
    EXPECT_EQ(after_idle, threads_before + 1) << "the idle workers did not end";
    EXPECT_EQ(second, first);
    EXPECT_TRUE(unloaded) << "the library stayed loaded after the stop call and dlclose";
}

// The stop call made inside a render (from its abort callback, which the workers and the
// rendering thread ask between tiles) or from another thread while renders run: no call
// waits for the run it is part of, every render draws the same, and the workers end when the
// render returns.
TEST(Unload, StopCalledDuringARenderEndsTheWorkersWhenItReturns) {
    CycleScene scene;
    const int threads_before = process_threads();
    std::vector<uint8_t> alone, from_callback, with_stopper;
    int after_callback_render = 0, after = 0;
    bool unloaded = false;
    with_watchdog(std::chrono::seconds(120), [&] {
        Engine e;
        if (!e.load()) return;
        alone = scene.draw(e, 4, 1);
        static decltype(&vitrelle_stop_threads) stop;
        stop = e.stop_threads;
        e.set_abort([](void*) {
            stop();
            return 0;
        }, nullptr);
        from_callback = scene.draw(e, 4, 1);
        after_callback_render = threads_settled_at(threads_before + 1);
        e.set_abort(nullptr, nullptr);
        std::atomic<bool> rendering{true};
        std::thread stopper([&] {
            while (rendering.load())
                e.stop_threads();
        });
        for (int i = 0; i < 5; ++i) {
            with_stopper = scene.draw(e, 4, 1);
            if (with_stopper != alone) break;
        }
        rendering = false;
        stopper.join();
        e.stop_threads();
        after = threads_settled_at(threads_before + 1);
        dlclose(e.lib);
        unloaded = !library_loaded();
    });
    ASSERT_FALSE(alone.empty()) << dlerror();
    EXPECT_EQ(from_callback, alone);
    EXPECT_EQ(after_callback_render, threads_before + 1);
    EXPECT_EQ(with_stopper, alone);
    EXPECT_EQ(after, threads_before + 1);
    EXPECT_TRUE(unloaded);
}

}  // namespace
