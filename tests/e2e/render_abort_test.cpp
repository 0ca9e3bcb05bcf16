// A render the host stops midway. The host's abort callback says "stop" at its K-th call; K is
// swept over the calls a whole render makes, so the stop lands in the walk and the builders
// (before the engine is called: no capture) and in the engine's tile loop (captured). Every
// stopped render returns PF_Interrupt_CANCEL, writes no output and gives back everything (the
// fixture checks page memory, handles, suites and checkouts after each test, and every stop
// is checked on the spot); the same session then renders the frame a fresh one renders.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/effect_instance.h"
#include "host/host_counters.h"
#include "mesh/render_abort.h"
#include "platform/page_memory.h"
#include "render_fixture.h"

namespace {

struct AbortCase {
    const char* module;
    std::vector<std::string> sets;
    // Who asks before the engine: the walk alone (a mesh of fewer triangles than the store
    // stores between two asks), the store's builders alone (no walk), or both.
    enum Askers { walk, builders, both } before_engine;
};

class RenderAbortTest : public HostAccountingTest,
                        public ::testing::WithParamInterface<AbortCase> {};

// Renders frame 0 with the abort callback answering "stop" from its `stop_at`-th call on
// (0: never); `calls` receives the calls made.
RenderedFrame render_stopping_at(const LoadedModule& module, const RenderOptions& options,
                                 const std::string& capture, int64_t stop_at, int64_t& calls) {
    std::filesystem::remove_all(capture);
    auto count = std::make_shared<std::atomic<int64_t>>(0);
    RenderedFrame f = render_captured(module, options, capture, [&](RenderSession& session) {
        session.set_stop_request([count, stop_at] {
            const int64_t n = ++*count;
            return stop_at > 0 && n >= stop_at;
        });
    });
    calls = count->load();
    return f;
}

// Every case renders at 640x360 with its values.
RenderOptions options_of(const AbortCase& c) {
    RenderOptions o;
    o.width = 640;
    o.height = 360;
    o.sets = c.sets;
    return o;
}

TEST_P(RenderAbortTest, AStoppedRenderReturnsTheAbortErrorAndReleasesEverything) {
    const AbortCase& c = GetParam();
    std::unique_ptr<LoadedModule> module = load_test_module(c.module);
    ASSERT_TRUE(module);
    ScratchFolder scratch;
    const RenderOptions o = options_of(c);

    int64_t total = 0;
    const RenderedFrame whole = render_stopping_at(*module, o, scratch.file("whole"), 0, total);
    ASSERT_TRUE(whole.status.ok()) << whole.status.error;
    ASSERT_TRUE(whole.scene.is_object());
    ASSERT_GT(total, 2) << "the render hardly asks the host";

    std::set<int64_t> stops = {1, 2, total / 4, total / 2, 3 * total / 4, total - 1, total};
    bool stopped_before_engine = false, stopped_in_engine = false;
    for (int64_t k : stops) {
        if (k < 1) continue;
        SCOPED_TRACE("stop at call " + std::to_string(k) + " of " + std::to_string(total));
        int64_t calls = 0;
        RenderedFrame f = render_stopping_at(*module, o, scratch.file("stopped"), k, calls);
        EXPECT_EQ(f.status.code, PF_Interrupt_CANCEL) << f.status.error;
        EXPECT_NE(f.status.error.find("PF_Interrupt_CANCEL"), std::string::npos)
            << f.status.error;
        EXPECT_TRUE(f.output.bytes.empty());
        // Once told to stop, the render asks hardly more (the other threads finish a step).
        EXPECT_GE(calls, k);
        EXPECT_LE(calls, k + 64);
        EXPECT_EQ(page_live_blocks(), 0);
        EXPECT_EQ(host_checked_out_params(), 0);
        (f.scene.is_null() ? stopped_before_engine : stopped_in_engine) = true;
    }
    EXPECT_TRUE(stopped_in_engine) << "no stop reached the engine";
    EXPECT_TRUE(stopped_before_engine) << "no stop landed in the mesh build";

    // A session whose render was stopped renders the next frame as a fresh one does.
    RenderedFrame again;
    auto count = std::make_shared<int64_t>(0);
    {
        host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(*module, o);
        ASSERT_TRUE(opened.ok()) << opened.error;
        RenderSession& session = *opened.value;
        session.set_stop_request([count] { return ++*count == 1; });
        host_io::Image first;
        EXPECT_EQ(session.render(0, first).code, PF_Interrupt_CANCEL);
        session.set_stop_request({});
        const host_io::Status second = session.render(0, again.output);
        EXPECT_TRUE(second.ok()) << second.error;
        EXPECT_TRUE(session.close().ok());
    }
    EXPECT_EQ(again.output.bytes, whole.output.bytes);
}

// Where the asks come from. The asks before the engine are counted as the last K whose stop
// leaves no capture (the engine captures its call on entry), found by halving. A walk-only
// case has a mesh too small for the store ever to ask, so its asks are the walk's; a
// builders-only case (Single: no walk) asks once per 4096 triangles stored, exactly what the
// store's rule gives; a case with both asks more than its store alone would. Every stop on
// either side of the engine's entry returns the abort error with everything released.
TEST_P(RenderAbortTest, StopsInTheWalkInABuilderAndInTheEngineAreToldApart) {
    const AbortCase& c = GetParam();
    std::unique_ptr<LoadedModule> module = load_test_module(c.module);
    ASSERT_TRUE(module);
    ScratchFolder scratch;
    const RenderOptions o = options_of(c);
    int64_t total = 0;
    const RenderedFrame whole = render_stopping_at(*module, o, scratch.file("whole"), 0, total);
    ASSERT_TRUE(whole.status.ok()) << whole.status.error;
    const int64_t triangles = whole.scene["triangle_count"].get<int64_t>();
    auto in_engine = [&](int64_t k) {
        int64_t calls = 0;
        RenderedFrame f = render_stopping_at(*module, o, scratch.file("k"), k, calls);
        EXPECT_EQ(f.status.code, PF_Interrupt_CANCEL) << "stop at " << k;
        EXPECT_EQ(page_live_blocks(), 0) << "stop at " << k;
        EXPECT_EQ(host_checked_out_params(), 0) << "stop at " << k;
        return !f.scene.is_null();
    };
    int64_t before = 0, engine = total;  // a stop at `before` (if > 0) precedes the engine
    ASSERT_TRUE(in_engine(engine));
    while (engine - before > 1) {
        const int64_t mid = before + (engine - before) / 2;
        (in_engine(mid) ? engine : before) = mid;
    }
    SCOPED_TRACE(::testing::Message() << before << " asks before the engine, " << total
                                      << " in all, " << triangles << " triangles");
    const int64_t store_asks = triangles / kAbortPollTriangles;
    switch (c.before_engine) {
        case AbortCase::walk:
            EXPECT_LT(triangles, kAbortPollTriangles);
            EXPECT_GT(before, 0);
            break;
        case AbortCase::builders:
            EXPECT_GT(store_asks, 4);
            EXPECT_EQ(before, store_asks);
            break;
        case AbortCase::both:
            EXPECT_GT(store_asks, 0);
            EXPECT_GT(before, store_asks);
            break;
    }
    EXPECT_GT(total - before, 1) << "the engine hardly asks";
}

// Progress: the engine's tiles drawn, `count` rising by one from 1 to `total` (the same in
// every report, more than one tile), all after the mesh is built; the frame is the one drawn
// without a listener. A stop answered at a progress report ends the render there with the
// abort error, everything released, no more reports made.
TEST_P(RenderAbortTest, ProgressCountsTheTilesAndItsAnswerStopsTheRender) {
    const AbortCase& c = GetParam();
    std::unique_ptr<LoadedModule> module = load_test_module(c.module);
    ASSERT_TRUE(module);
    const RenderOptions o = options_of(c);
    struct Log {
        std::vector<std::pair<int32_t, int32_t>> reports;
        int64_t asks = 0;
        int64_t asks_at_first_report = -1;
        size_t stop_at_report = 0;  // 0: never
    };
    auto render = [&](Log& log, host_io::Image& out) -> host_io::Status {
        host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(*module, o);
        if (!opened.ok()) return host_io::Status(opened);
        RenderSession& session = *opened.value;
        session.set_progress_report([&log](int32_t count, int32_t total) {
            if (log.reports.empty()) log.asks_at_first_report = log.asks;
            log.reports.emplace_back(count, total);
        });
        // Asked by abort and by progress alike.
        session.set_stop_request([&log] {
            ++log.asks;
            return log.stop_at_report > 0 && log.reports.size() >= log.stop_at_report;
        });
        const host_io::Status s = session.render(0, out);
        const host_io::Status closed = session.close();
        return s.ok() ? closed : s;
    };
    host_io::Image plain;
    {
        host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(*module, o);
        ASSERT_TRUE(opened.ok()) << opened.error;
        ASSERT_TRUE(opened.value->render(0, plain).ok());
        ASSERT_TRUE(opened.value->close().ok());
    }
    Log whole;
    host_io::Image out;
    const host_io::Status s = render(whole, out);
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(out.bytes, plain.bytes);
    ASSERT_GT(whole.reports.size(), 1u);
    const int32_t total = whole.reports.front().second;
    for (size_t i = 0; i < whole.reports.size(); ++i) {
        EXPECT_EQ(whole.reports[i].first, static_cast<int32_t>(i + 1));
        EXPECT_EQ(whole.reports[i].second, total);
    }
    EXPECT_EQ(whole.reports.back().first, total);
    // The mesh was built (and asked) before the first report.
    EXPECT_GT(whole.asks_at_first_report, 0);

    Log stopped;
    stopped.stop_at_report = whole.reports.size() / 2;
    host_io::Image none;
    const host_io::Status st = render(stopped, none);
    EXPECT_EQ(st.code, PF_Interrupt_CANCEL) << st.error;
    EXPECT_TRUE(none.bytes.empty());
    EXPECT_EQ(stopped.reports.size(), stopped.stop_at_report);
    EXPECT_EQ(page_live_blocks(), 0);
    EXPECT_EQ(host_checked_out_params(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, RenderAbortTest,
    ::testing::Values(AbortCase{"Tessaline.AEX", {"Max Iterations=3", "Max Triangles=10"},
                                AbortCase::both},
                      AbortCase{"TessalineUp.AEX", {"Max Iterations=3"}, AbortCase::walk},
                      AbortCase{"TessalineSingle.AEX",
                                {"Pattern Kind=4", "N Triangles=500", "N Triangles1=500"},
                                AbortCase::builders}),
    [](const ::testing::TestParamInfo<AbortCase>& info) {
        const std::string m = info.param.module;
        return m == "Tessaline.AEX" ? std::string("basement")
               : m == "TessalineUp.AEX" ? std::string("up")
                                        : std::string("single");
    });

}  // namespace
