// A render whose triangle store runs out: this program sets a small TESSALINE_MAX_TRIANGLES
// before it loads the module, which reads it once (it is a program of its own so that no other
// test shares the budget): the render ends with PF_Err_OUT_OF_MEMORY,
// hands the engine nothing, produces no output, and gives back everything; the effect renders
// again afterwards with an ornament that fits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "host/param_store.h"
#include "platform/page_memory.h"
#include "render_fixture.h"
#include "params/param_indices.h"

namespace {

class RenderExhaustionTest : public HostAccountingTest {};

TEST_F(RenderExhaustionTest, ExhaustedStoreEndsTheRenderWithOutOfMemory) {
    ASSERT_EQ(setenv("TESSALINE_MAX_TRIANGLES", "50", 1), 0);
    const int budget = 50;
    std::unique_ptr<LoadedModule> module = load_test_module("TessalineSingle.AEX");
    ASSERT_TRUE(module);
    ScratchFolder scratch;

    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep" : "8-bit");
        RenderOptions o;
        o.deep = deep;
        o.width = 640;
        o.height = 360;
        // The default ornament has about 200 triangles: more than the budget.
        RenderedFrame f = render_captured(*module, o, scratch.file("capture"));
        EXPECT_EQ(f.status.kind, host_io::ErrorKind::module_error);
        EXPECT_EQ(f.status.code, PF_Err_OUT_OF_MEMORY);
        EXPECT_NE(f.status.error.find("PF_Err_OUT_OF_MEMORY"), std::string::npos)
            << f.status.error;
        EXPECT_TRUE(f.output.bytes.empty());
        EXPECT_TRUE(f.scene.is_null()) << "the engine was called";
        EXPECT_EQ(page_live_blocks(), 0);
        EXPECT_EQ(host_checked_out_params(), 0);
    }

    // One curl of few steps fits: the same effect renders.
    RenderOptions small;
    small.width = 640;
    small.height = 360;
    small.sets = {"N Iterations=1", "N Triangles=5"};
    RenderedFrame f = render_captured(*module, small, scratch.file("capture-small"));
    EXPECT_TRUE(f.status.ok()) << f.status.error;
    ASSERT_TRUE(f.scene.is_object());
    EXPECT_GT(f.scene["triangle_count"].get<int>(), 0);
    EXPECT_LE(f.scene["triangle_count"].get<int>(), budget);
}

}  // namespace
