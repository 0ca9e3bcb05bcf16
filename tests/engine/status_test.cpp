// What a render came to (vitrelle_last_status): drawn, refused for a frame or arrays it cannot
// draw with, or out of memory with dst untouched, the working memory limited by the engine's
// test limit (VITRELLE_TEST_MEMORY_LIMIT).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/engine/engine_test_support.h"

namespace {

using engine_test::Settings;

class MemoryLimit {
  public:
    explicit MemoryLimit(uint64_t bytes) {
        engine_test::set_env("VITRELLE_TEST_MEMORY_LIMIT", std::to_string(bytes));
    }
    ~MemoryLimit() { engine_test::unset_env("VITRELLE_TEST_MEMORY_LIMIT"); }
};

struct Frost {
    int w = 320, h = 180;
    synthetic::Mesh mesh = synthetic::frost_mesh(320, 180, 20000, 7);
    std::vector<uint8_t> bg = synthetic::background(320, 180);
    std::vector<uint8_t> bump = synthetic::ray_texture();
    synthetic::Records records =
        synthetic::default_records(true, bump.data(), false, bg.data(), 320, 180, false);
};

void render_solid(std::vector<uint8_t>& dst, const Frost& f) {
    __RasterSolid(dst.data(), f.w, f.h, f.w * 4, static_cast<int>(f.mesh.points.size()),
                  f.mesh.triangle_count(), const_cast<__Triangle3ds*>(f.mesh.triangles.data()),
                  const_cast<__Point3ds*>(f.mesh.points.data()), f.w / 2, f.h / 2, 0.2f, 0.9f,
                  0.4f, 0.8f);
}

// Every way of drawing fails cleanly at each of its allocations in turn: the limit grows from
// nothing until the frame draws, and each failed render leaves dst as it was. The frame drawn
// at last is the one drawn without a limit.
TEST(Status, OutOfMemoryLeavesDstUntouchedAtEveryAllocation) {
    Frost f;
    struct Case {
        unsigned char mode;  // 255: __RasterSolid
        unsigned char quality;
        int threads;
    };
    for (const Case& c : {Case{6, 0, 1}, Case{6, 1, 4}, Case{1, 0, 2}, Case{2, 1, 3},
                          Case{8, 0, 1}, Case{255, 1, 4}}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(c.mode) << " quality "
                                          << int(c.quality) << " threads " << c.threads);
        Settings s;
        s.mode = c.mode == 255 ? 6 : c.mode;
        s.quality = c.quality;
        s.threads = c.threads;
        auto draw = [&](std::vector<uint8_t>& out) {
            if (c.mode == 255) {
                engine_test::apply(s);
                render_solid(out, f);
            } else {
                engine_test::render(s, out, f.bg, f.w, f.h, f.mesh, f.records);
            }
        };
        std::vector<uint8_t> reference = f.bg;
        draw(reference);
        ASSERT_EQ(vitrelle_last_status(), VITRELLE_DRAWN);
        ASSERT_NE(reference, f.bg);

        int failures = 0;
        for (uint64_t limit = 0;; limit = limit * 2 + 4096) {
            ASSERT_LT(limit, uint64_t{1} << 34);
            std::vector<uint8_t> out = f.bg;
            {
                MemoryLimit m(limit);
                draw(out);
            }
            if (vitrelle_last_status() == VITRELLE_DRAWN) {
                EXPECT_EQ(out, reference) << "limit " << limit;
                break;
            }
            ++failures;
            EXPECT_EQ(vitrelle_last_status(), VITRELLE_OUT_OF_MEMORY) << "limit " << limit;
            EXPECT_EQ(out, f.bg) << "limit " << limit;
        }
        EXPECT_GE(failures, 3);
    }
    vitrelle_set_threads(0);
}

// The caller's stop request: the callback is asked once per tile that holds primitives; the
// render it stops at its K-th call (K swept over the calls of a whole render, one thread and
// several) ends with VITRELLE_ABORTED having asked no more, and the next render, with the
// callback cleared, draws the frame an unstopped render draws. A callback set on another
// thread does not reach this thread's renders.
TEST(Status, AStopFromTheAbortCallbackEndsTheRenderBetweenTiles) {
    Frost f;
    struct Ask {
        int calls = 0;
        int stop_at = 0;  // 0: never
    };
    auto ask = [](void* context) {
        Ask* a = static_cast<Ask*>(context);
        ++a->calls;
        return a->stop_at > 0 && a->calls >= a->stop_at ? 1 : 0;
    };
    for (int threads : {1, 4}) {
        SCOPED_TRACE(::testing::Message() << "threads " << threads);
        Settings s;
        s.threads = threads;
        std::vector<uint8_t> reference = f.bg;
        engine_test::render(s, reference, f.bg, f.w, f.h, f.mesh, f.records);
        ASSERT_EQ(vitrelle_last_status(), VITRELLE_DRAWN);

        Ask whole;
        vitrelle_set_abort_callback(ask, &whole);
        std::vector<uint8_t> out = f.bg;
        engine_test::render(s, out, f.bg, f.w, f.h, f.mesh, f.records);
        EXPECT_EQ(vitrelle_last_status(), VITRELLE_DRAWN);
        EXPECT_EQ(out, reference);
        ASSERT_GT(whole.calls, 3);
        for (int k : {1, 2, whole.calls / 2, whole.calls}) {
            SCOPED_TRACE(::testing::Message() << "stop at " << k << " of " << whole.calls);
            Ask a{0, k};
            vitrelle_set_abort_callback(ask, &a);
            std::vector<uint8_t> stopped = f.bg;
            engine_test::render(s, stopped, f.bg, f.w, f.h, f.mesh, f.records);
            EXPECT_EQ(vitrelle_last_status(), VITRELLE_ABORTED);
            EXPECT_EQ(a.calls, k);
        }
        vitrelle_set_abort_callback(nullptr, nullptr);
        out = f.bg;
        engine_test::render(s, out, f.bg, f.w, f.h, f.mesh, f.records);
        EXPECT_EQ(vitrelle_last_status(), VITRELLE_DRAWN);
        EXPECT_EQ(out, reference);
    }
    Ask other{0, 1};
    std::thread([&] { vitrelle_set_abort_callback(ask, &other); }).join();
    std::vector<uint8_t> out = f.bg;
    engine_test::render(Settings{}, out, f.bg, f.w, f.h, f.mesh, f.records);
    EXPECT_EQ(vitrelle_last_status(), VITRELLE_DRAWN);
    EXPECT_EQ(other.calls, 0);
    vitrelle_set_threads(0);
}

TEST(Status, FramesAndArraysTheEngineCannotUseAreRefused) {
    Frost f;
    engine_test::apply(Settings{});
    auto call = [&](unsigned char* dst, int w, int h, int stride, int points, int triangles,
                    bool null_points) {
        __RasterScene(dst, f.bg.data(), w, h, stride, points, triangles,
                      const_cast<__Triangle3ds*>(f.mesh.triangles.data()),
                      null_points ? nullptr : const_cast<__Point3ds*>(f.mesh.points.data()),
                      w / 2, h / 2, 1, &f.records.material, f.records.textures,
                      f.records.light_count, f.records.lights, &f.records.glass);
        return vitrelle_last_status();
    };
    const int np = static_cast<int>(f.mesh.points.size()), nt = f.mesh.triangle_count();
    std::vector<uint8_t> out = f.bg;
    EXPECT_EQ(call(nullptr, f.w, f.h, f.w * 4, np, nt, false), VITRELLE_REFUSED);
    EXPECT_EQ(call(out.data(), f.w, f.h, f.w * 4 - 1, np, nt, false), VITRELLE_REFUSED);
    EXPECT_EQ(call(out.data(), 0, f.h, f.w * 4, np, nt, false), VITRELLE_REFUSED);
    EXPECT_EQ(call(out.data(), 40000, 1, 40000 * 4, np, nt, false), VITRELLE_REFUSED);
    EXPECT_EQ(call(out.data(), f.w, f.h, f.w * 4, np, nt, true), VITRELLE_REFUSED);
    EXPECT_EQ(out, f.bg);
    // An empty scene is drawn: as nothing.
    EXPECT_EQ(call(out.data(), f.w, f.h, f.w * 4, np, 0, false), VITRELLE_DRAWN);
    EXPECT_EQ(out, f.bg);
    EXPECT_EQ(call(out.data(), f.w, f.h, f.w * 4, np, nt, false), VITRELLE_DRAWN);
    EXPECT_NE(out, f.bg);
}

// The status belongs to the thread that rendered: a render on another thread does not change
// what this thread's last render came to.
TEST(Status, IsTheCallingThreadsOwn) {
    Frost f;
    Settings s;
    s.threads = 2;
    std::vector<uint8_t> out = f.bg;
    {
        MemoryLimit m(0);
        engine_test::render(s, out, f.bg, f.w, f.h, f.mesh, f.records);
    }
    ASSERT_EQ(vitrelle_last_status(), VITRELLE_OUT_OF_MEMORY);
    int other = -1, other_before = -1;
    std::thread t([&] {
        other_before = vitrelle_last_status();
        std::vector<uint8_t> o = f.bg;
        engine_test::render(s, o, f.bg, f.w, f.h, f.mesh, f.records);
        other = vitrelle_last_status();
    });
    t.join();
    EXPECT_EQ(other_before, VITRELLE_DRAWN);
    EXPECT_EQ(other, VITRELLE_DRAWN);
    EXPECT_EQ(vitrelle_last_status(), VITRELLE_OUT_OF_MEMORY);
    vitrelle_set_threads(0);
}

}  // namespace
