// What a render came to (vitrelle_last_status): drawn, refused for a frame or arrays it cannot
// draw with, or out of memory with dst untouched, the working memory limited by the engine's
// test limit (VITRELLE_TEST_MEMORY_LIMIT).
#include <gtest/gtest.h>

#include <algorithm>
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

// The caller's stop request: the callback is asked while faces are built and binned and once
// per tile that holds primitives; the render it stops at its K-th call (K swept over the calls
// of a whole render, one thread and several) ends with VITRELLE_ABORTED having asked no more, and the next render, with the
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

// Where the engine asks, told apart by the order of the two callbacks' calls: on one thread
// it asks abort at least once per 16384 triangles while it builds the faces and again while it
// bins them, all before its first tile, then once before each tile, and reports each tile
// drawn (done 1, 2, ... of the tiles that hold primitives; the frame drawn as without the
// callbacks). A stop at any ask before the first tile leaves dst untouched with no tile
// reported; a stop in the tile loop leaves tiles reported; a stop answered by the progress
// callback ends the render at once. Every one ends VITRELLE_ABORTED, and the next render draws
// the whole frame. Line modes (wire, lines) build and bin edge quads as well.
TEST(Status, StopsLandInFaceBuildingInBinningAndBetweenTiles) {
    constexpr int kTriangles = 70000;
    const int w = 320, h = 180;
    const synthetic::Mesh mesh = synthetic::frost_mesh(w, h, kTriangles, 11);
    const std::vector<uint8_t> bg = synthetic::background(w, h);
    std::vector<uint8_t> bump = synthetic::ray_texture();
    synthetic::Records records =
        synthetic::default_records(true, bump.data(), false, bg.data(), w, h, false);
    const int n = mesh.triangle_count();
    ASSERT_GE(n, 4 * 16384);

    struct Log {
        std::string calls;  // 'a' an abort ask, 'p' a progress report
        int stop_at = 0;    // the call (1-based, either kind) answered "stop"; 0: never
        int stop_progress_at = 0;  // the progress report answered "stop"; 0: never
        int last_done = 0, total = -1;
        bool in_order = true;
    };
    auto ask = [](void* context) {
        Log* l = static_cast<Log*>(context);
        l->calls += 'a';
        return l->stop_at > 0 && static_cast<int>(l->calls.size()) >= l->stop_at ? 1 : 0;
    };
    auto report = [](void* context, int done, int total) {
        Log* l = static_cast<Log*>(context);
        l->calls += 'p';
        if (done != l->last_done + 1 || (l->total >= 0 && total != l->total) || done > total)
            l->in_order = false;
        l->last_done = done;
        l->total = total;
        const int reports = static_cast<int>(std::count(l->calls.begin(), l->calls.end(), 'p'));
        return (l->stop_at > 0 && static_cast<int>(l->calls.size()) >= l->stop_at) ||
                       (l->stop_progress_at > 0 && reports >= l->stop_progress_at)
                   ? 1
                   : 0;
    };
    auto render = [&](const Settings& s, Log* log, std::vector<uint8_t>& out) {
        vitrelle_set_abort_callback(log ? +ask : nullptr, log);
        vitrelle_set_progress_callback(log ? +report : nullptr, log);
        out = bg;
        engine_test::render(s, out, bg, w, h, mesh, records);
        vitrelle_set_abort_callback(nullptr, nullptr);
        vitrelle_set_progress_callback(nullptr, nullptr);
        return vitrelle_last_status();
    };
    for (unsigned char mode : {6, 2, 1}) {  // a fill mode, wire, lines
        SCOPED_TRACE(::testing::Message() << "mode " << int(mode));
        Settings s;
        s.mode = mode;
        s.threads = 1;
        std::vector<uint8_t> reference;
        ASSERT_EQ(render(s, nullptr, reference), VITRELLE_DRAWN);

        Log whole;
        std::vector<uint8_t> out;
        ASSERT_EQ(render(s, &whole, out), VITRELLE_DRAWN);
        EXPECT_EQ(out, reference);
        EXPECT_TRUE(whole.in_order) << whole.calls;
        ASSERT_GT(whole.total, 4);
        EXPECT_EQ(whole.last_done, whole.total);
        const size_t first_report = whole.calls.find('p');
        ASSERT_NE(first_report, std::string::npos);
        // Before the first tile: the faces' and the bins' asks, then the first tile's own.
        const int before_tiles = static_cast<int>(first_report) - 1;
        // Faces built, then counted and listed per tile; edge quads (six a triangle) as well
        // in the line modes.
        const int blocks = n / 16384;
        const int faces = 3 * blocks, lines = blocks + 2 * (6 * n / 16384);
        const int least = mode == 6 ? faces : mode == 1 ? blocks + lines : faces + lines;
        EXPECT_GE(before_tiles, least) << whole.calls.substr(0, 100);
        EXPECT_EQ(whole.calls.substr(first_report - 1, 1), "a");
        // After it: one ask before and one report after each tile.
        std::string tiles;
        for (int t = 0; t < whole.total; ++t)
            tiles += "ap";
        EXPECT_EQ(whole.calls.substr(first_report - 1), tiles);

        for (int k : {1, before_tiles / 2, before_tiles, before_tiles + 1}) {
            SCOPED_TRACE(::testing::Message() << "stop at ask " << k << " (" << before_tiles
                                              << " before the first tile)");
            Log l;
            l.stop_at = k;
            EXPECT_EQ(render(s, &l, out), VITRELLE_ABORTED);
            EXPECT_EQ(static_cast<int>(l.calls.size()), k);
            EXPECT_EQ(l.calls.find('p'), std::string::npos);
            EXPECT_EQ(out, bg) << "a stop before the first tile drew something";
        }
        const int mid = static_cast<int>(first_report) + 2 * (whole.total / 2);  // a tile's ask
        Log in_tiles;
        in_tiles.stop_at = mid;
        EXPECT_EQ(render(s, &in_tiles, out), VITRELLE_ABORTED);
        EXPECT_EQ(static_cast<int>(in_tiles.calls.size()), mid);
        EXPECT_EQ(std::count(in_tiles.calls.begin(), in_tiles.calls.end(), 'p'), whole.total / 2);
        EXPECT_NE(out, bg);

        Log by_progress;
        by_progress.stop_progress_at = 3;
        EXPECT_EQ(render(s, &by_progress, out), VITRELLE_ABORTED);
        EXPECT_EQ(by_progress.calls.back(), 'p');
        EXPECT_EQ(std::count(by_progress.calls.begin(), by_progress.calls.end(), 'p'), 3);

        ASSERT_EQ(render(s, nullptr, out), VITRELLE_DRAWN);
        EXPECT_EQ(out, reference);
    }
    vitrelle_set_threads(0);
}

// Several threads: every tile is reported once, `done` rising by one whatever the worker, and
// a progress callback set on another thread does not reach this thread's renders.
TEST(Status, ProgressCountsEveryTileOnceOnSeveralThreads) {
    Frost f;
    struct Log {
        int reports = 0, last_done = 0, total = -1;
        bool in_order = true;
    };
    auto report = [](void* context, int done, int total) {
        Log* l = static_cast<Log*>(context);
        ++l->reports;
        if (done != l->last_done + 1 || (l->total >= 0 && total != l->total)) l->in_order = false;
        l->last_done = done;
        l->total = total;
        return 0;
    };
    Settings s;
    s.threads = 4;
    std::vector<uint8_t> reference = f.bg;
    engine_test::render(s, reference, f.bg, f.w, f.h, f.mesh, f.records);
    Log log;
    vitrelle_set_progress_callback(report, &log);
    std::vector<uint8_t> out = f.bg;
    engine_test::render(s, out, f.bg, f.w, f.h, f.mesh, f.records);
    vitrelle_set_progress_callback(nullptr, nullptr);
    EXPECT_EQ(vitrelle_last_status(), VITRELLE_DRAWN);
    EXPECT_EQ(out, reference);
    EXPECT_TRUE(log.in_order);
    EXPECT_GT(log.total, 4);
    EXPECT_EQ(log.reports, log.total);

    Log other;
    std::thread([&] { vitrelle_set_progress_callback(report, &other); }).join();
    out = f.bg;
    engine_test::render(s, out, f.bg, f.w, f.h, f.mesh, f.records);
    EXPECT_EQ(other.reports, 0);
    vitrelle_set_threads(0);
}

// The caller's memory limit: the least limit a frame draws with is found by halving; one byte
// less fails with dst untouched, and the frame drawn at the limit is the unlimited one. The
// smaller of the caller's limit and the test limit holds; 0 is no limit; a limit set on
// another thread does not reach this thread's renders.
TEST(Status, TheCallersMemoryLimitBoundsTheWorkingMemory) {
    Frost f;
    for (unsigned char mode : {6, 2}) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(mode));
        Settings s;
        s.mode = mode;
        s.threads = 2;
        std::vector<uint8_t> reference = f.bg;
        engine_test::render(s, reference, f.bg, f.w, f.h, f.mesh, f.records);
        ASSERT_EQ(vitrelle_last_status(), VITRELLE_DRAWN);
        auto draw = [&](unsigned long long limit, std::vector<uint8_t>& out) {
            vitrelle_set_memory_limit(limit);
            out = f.bg;
            engine_test::render(s, out, f.bg, f.w, f.h, f.mesh, f.records);
            vitrelle_set_memory_limit(0);
            return vitrelle_last_status();
        };
        std::vector<uint8_t> out;
        unsigned long long lo = 1, hi = 1ull << 32;  // lo fails, hi draws
        ASSERT_EQ(draw(lo, out), VITRELLE_OUT_OF_MEMORY);
        ASSERT_EQ(draw(hi, out), VITRELLE_DRAWN);
        while (hi - lo > 1) {
            const unsigned long long mid = lo + (hi - lo) / 2;
            (draw(mid, out) == VITRELLE_DRAWN ? hi : lo) = mid;
        }
        EXPECT_GT(hi, 100000u) << "the scene claims hardly anything";
        EXPECT_EQ(draw(hi, out), VITRELLE_DRAWN);
        EXPECT_EQ(out, reference);
        EXPECT_EQ(draw(hi - 1, out), VITRELLE_OUT_OF_MEMORY);
        EXPECT_EQ(out, f.bg);
        {
            MemoryLimit test_limit(hi - 1);  // the smaller limit holds, whichever sets it
            EXPECT_EQ(draw(hi, out), VITRELLE_OUT_OF_MEMORY);
            EXPECT_EQ(draw(0, out), VITRELLE_OUT_OF_MEMORY);
        }
        {
            MemoryLimit test_limit(hi);
            EXPECT_EQ(draw(hi - 1, out), VITRELLE_OUT_OF_MEMORY);
            EXPECT_EQ(draw(hi + 1, out), VITRELLE_DRAWN);
        }
        std::thread([] { vitrelle_set_memory_limit(1); }).join();
        out = f.bg;
        engine_test::render(s, out, f.bg, f.w, f.h, f.mesh, f.records);
        EXPECT_EQ(vitrelle_last_status(), VITRELLE_DRAWN);
    }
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
