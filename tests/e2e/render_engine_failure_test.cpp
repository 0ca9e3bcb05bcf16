// A scene the engine cannot draw: with the engine's working memory limited (its test limit,
// VITRELLE_TEST_MEMORY_LIMIT), each module's render ends with PF_Err_OUT_OF_MEMORY, writes no
// output and gives back every page block, handle and checked-out layer; the limit is raised
// step by step until the frame draws, so that the engine fails at each of its allocations in
// turn (maps, screen triangles, tile lists, worker scratch).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/io/background.h"
#include "host/io/png_io.h"
#include "host/param_store.h"
#include "host/render_session.h"
#include "platform/page_memory.h"
#include "render_fixture.h"

namespace {

class EngineMemoryLimit {
  public:
    explicit EngineMemoryLimit(size_t bytes) {
        setenv("VITRELLE_TEST_MEMORY_LIMIT", std::to_string(bytes).c_str(), 1);
    }
    ~EngineMemoryLimit() { unsetenv("VITRELLE_TEST_MEMORY_LIMIT"); }
};

class EngineFailureTest : public HostAccountingTest {};

TEST_F(EngineFailureTest, UndrawnSceneEndsTheRenderWithOutOfMemoryAndReleasesEverything) {
    ScratchFolder scratch;
    const std::string layer = scratch.file("reflection.png");
    {
        host_io::Result<host_io::Image> bg = host_io::make_background(32, 32, false);
        ASSERT_TRUE(bg.ok());
        ASSERT_TRUE(host_io::write_png(layer, bg.value).ok());
    }
    struct Case {
        const char* module;
        bool deep;
        bool quality_high;
    };
    for (const Case& c : {Case{"Tessaline.AEX", false, true}, Case{"TessalineUp.AEX", true, false},
                          Case{"TessalineSingle.AEX", false, false},
                          Case{"TessalineSingle.AEX", true, true}}) {
        SCOPED_TRACE(std::string(c.module) + (c.deep ? " deep" : " 8-bit") +
                     (c.quality_high ? " high" : " low"));
        std::unique_ptr<LoadedModule> module = load_test_module(c.module);
        ASSERT_TRUE(module);
        SessionOptions o;
        o.width = 320;
        o.height = 180;
        o.deep = c.deep;
        o.quality_high = c.quality_high;
        o.threads = 3;
        auto opened = RenderSession::open(*module, o);
        ASSERT_TRUE(opened.ok()) << opened.error;
        RenderSession& session = *opened.value;
        ASSERT_TRUE(session.set_layer("Texture Reflection", layer).ok());

        int failures = 0;
        bool drawn = false;
        for (size_t limit = 0; limit < (size_t{1} << 32) && !drawn; limit = limit * 2 + 1024) {
            SCOPED_TRACE("engine memory limit " + std::to_string(limit));
            host_io::Image output;
            host_io::Status status;
            {
                EngineMemoryLimit engine_limit(limit);
                status = session.render(0, output);
            }
            EXPECT_EQ(page_live_blocks(), 0);
            EXPECT_EQ(host_checked_out_params(), 0);
            EXPECT_EQ(session.effect()->checked_out, 0);
            if (status.ok()) {
                drawn = true;
                break;
            }
            ++failures;
            EXPECT_EQ(status.kind, host_io::ErrorKind::module_error);
            EXPECT_EQ(status.code, PF_Err_OUT_OF_MEMORY) << status.error;
            EXPECT_TRUE(output.bytes.empty());
        }
        EXPECT_TRUE(drawn);
        // Nothing fits in no memory, and a frame of frost needs several allocations.
        EXPECT_GE(failures, 3);

        // Without the limit the same session draws the same frame as a fresh one.
        host_io::Image again;
        EXPECT_TRUE(session.render(0, again).ok());
        EXPECT_TRUE(session.close().ok());
        auto fresh = RenderSession::open(*module, o);
        ASSERT_TRUE(fresh.ok()) << fresh.error;
        ASSERT_TRUE(fresh.value->set_layer("Texture Reflection", layer).ok());
        host_io::Image reference;
        EXPECT_TRUE(fresh.value->render(0, reference).ok());
        EXPECT_TRUE(fresh.value->close().ok());
        EXPECT_EQ(again.bytes, reference.bytes);
    }
}

}  // namespace
