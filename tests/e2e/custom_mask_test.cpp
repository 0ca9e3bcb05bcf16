// Mask paths from files (--mask "PATH of Custom Contour=MASK.json") through the host's path
// suites into both growth plug-ins: frost on the path as drawn, inversion moving it to the
// other side, the checkout at the render's time, refused mask files, and the `tessaline`
// command's exit statuses for bad masks and an exhausted store.
#include <cstdio>

#include "growth_render_support.h"
#include "host/masks.h"

namespace growth_e2e {
namespace {

using CustomMask = GrowthRenderTest;

constexpr float hw = kWidth / 2.0f, hh = kHeight / 2.0f;

// A horizontal open path across the layer at y = 700, drawn left to right: its normal
// (-t_y, t_x) points down (+y), the other side once inverted.
struct LineMask {
    std::string plain, inverted;
    explicit LineMask(const std::filesystem::path& dir) {
        plain = write_mask(dir, "line.json", false, false, straight_path(300, 700, 1600, 700));
        inverted =
            write_mask(dir, "line_inv.json", false, true, straight_path(300, 700, 1600, 700));
    }
};

struct PluginCase {
    const char* name;
    const LoadedModule& (*module)();
    const char* custom;  // the seventh "Mask Kind"
    float reach;         // farthest any frost gets from its seed at the defaults
};

// Fronds reach about 410 px from a path; Up's chains of 384 px curls about 1000 px.
const PluginCase kPlugins[] = {
    {"Basement", basement_module, "Custom", 450},
    {"Up", up_module, "Custom Path", 1100},
};

TEST_F(CustomMask, FrostFollowsThePathOnTheSideItsInversionChooses) {
    const LineMask line(fresh_dir("masks"));
    const float row = 700 - hh;  // the path's row in centred pixels
    for (const PluginCase& plugin : kPlugins) {
        SCOPED_TRACE(plugin.name);
        const std::string kind = std::string("Mask Kind=") + plugin.custom;
        const GrowthRender plain = render_growth(
            plugin.module(), options_with({kind}, {"PATH of Custom Contour=" + line.plain}),
            fresh_dir("plain"));
        const GrowthRender inverted = render_growth(
            plugin.module(), options_with({kind}, {"PATH of Custom Contour=" + line.inverted}),
            fresh_dir("inverted"));
        ASSERT_TRUE(plain.status.ok()) << plain.status.error;
        ASSERT_TRUE(inverted.status.ok()) << inverted.status.error;
        ASSERT_GT(plain.capture.triangle_count(), 0);
        ASSERT_GT(inverted.capture.triangle_count(), 0);
        for (const GrowthRender* r : {&plain, &inverted}) {
            const auto& p = r->capture.points;
            const Bounds b = bounds_of(p);
            // Seeded on the path as drawn, from x = 300 to 1600 of the layer, and nowhere
            // farther from it than the ornaments reach.
            for (float x : {400.0f, 950.0f, 1500.0f}) {
                EXPECT_GT(std::count_if(p.begin(), p.end(),
                                        [&](const __Point3ds& q) {
                                            return std::fabs(q.x - (x - hw)) < 60 &&
                                                   std::fabs(q.y - row) < 20;
                                        }),
                          0)
                    << "no frost on the path at x = " << x;
            }
            EXPECT_GT(b.min_x, 300 - hw - plugin.reach);
            EXPECT_LT(b.max_x, 1600 - hw + plugin.reach);
            EXPECT_GT(b.min_y, row - plugin.reach);
            EXPECT_LT(b.max_y, row + plugin.reach);
        }
        // The frost leans to the normal's side: below the path, above it once inverted.
        EXPECT_GT(bounds_of(plain.capture.points).mean_y, row);
        EXPECT_LT(bounds_of(inverted.capture.points).mean_y, row);
        expect_released(plugin.name);
    }
}

TEST_F(CustomMask, ClosedPathIsCheckedOutAtTheRendersTimeAndGivenBack) {
    // A closed square with its handles on the vertices.
    const auto dir = fresh_dir("masks");
    const std::string square = write_mask(dir, "square.json", true, false,
                                          {{600, 300, 600, 300, 600, 300},
                                           {1300, 300, 1300, 300, 1300, 300},
                                           {1300, 800, 1300, 800, 1300, 800},
                                           {600, 800, 600, 800, 600, 800}});
    for (const PluginCase& plugin : kPlugins) {
        SCOPED_TRACE(plugin.name);
        const int64_t checkouts = host_path_checkouts();
        const GrowthRender r =
            render_growth(plugin.module(),
                          options_with({std::string("Mask Kind=") + plugin.custom},
                                       {"PATH of Custom Contour=" + square}),
                          fresh_dir("square"), /*frame=*/3);
        ASSERT_TRUE(r.status.ok()) << r.status.error;
        EXPECT_GT(r.capture.triangle_count(), 0);
        EXPECT_EQ(host_path_checkouts(), checkouts + 1);
        const PathCheckoutCall call = host_last_path_checkout();
        EXPECT_NE(call.path_id, 0);
        EXPECT_EQ(call.what_time, 3);
        EXPECT_EQ(call.time_step, 1);
        EXPECT_EQ(call.time_scale, kRenderTimeScale);
        // All four sides hold frost, the closing one (x = 600) included.
        const auto& p = r.capture.points;
        auto near = [&](float x0, float x1, float y0, float y1) {
            return std::count_if(p.begin(), p.end(), [&](const __Point3ds& q) {
                return q.x >= x0 - hw && q.x <= x1 - hw && q.y >= y0 - hh && q.y <= y1 - hh;
            });
        };
        EXPECT_GT(near(580, 620, 350, 750), 0);
        EXPECT_GT(near(1280, 1320, 350, 750), 0);
        EXPECT_GT(near(650, 1250, 280, 320), 0);
        EXPECT_GT(near(650, 1250, 780, 820), 0);
        expect_released(plugin.name);
    }
}

// With a mask given but another "Mask Kind" chosen the path is never asked for.
TEST_F(CustomMask, EdgeKindsLeaveTheMaskAlone) {
    const LineMask line(fresh_dir("masks"));
    const int64_t query = host_suite_acquisitions(kPFPathQuerySuite, kPFPathQuerySuiteVersion1);
    const GrowthRender r = render_growth(
        basement(), options_with({"Mask Kind=Bottom"}, {"PATH of Custom Contour=" + line.plain}),
        fresh_dir("bottom"));
    ASSERT_TRUE(r.status.ok()) << r.status.error;
    EXPECT_GT(r.capture.triangle_count(), 0);
    EXPECT_EQ(host_suite_acquisitions(kPFPathQuerySuite, kPFPathQuerySuiteVersion1), query);
}

// apply_mask_options on a real instance: the path parameter gets a non-zero id that the suites
// know; a later mask for the same label replaces the earlier one.
TEST_F(CustomMask, MaskOptionStoresAPathIdOnThePathParameter) {
    const LineMask line(fresh_dir("masks"));
    auto effect = create_effect(basement(), kWidth, kHeight);
    ASSERT_EQ(start_effect(*effect), PF_Err_NONE);
    PF_ParamIndex index = 0;
    ASSERT_NE(stored_param_by_label(effect->params, "PATH of Custom Contour", &index), nullptr);
    host_io::Status applied = apply_mask_options(*effect, {"PATH of Custom Contour=" + line.plain});
    ASSERT_TRUE(applied.ok()) << applied.error;
    const PF_PathID first = stored_param(effect->params, index)->value.u.path_d.path_id;
    EXPECT_NE(first, 0);
    ASSERT_NE(find_mask(*effect, first), nullptr);
    EXPECT_FALSE(find_mask(*effect, first)->inverted);

    applied = apply_mask_options(*effect, {"PATH of Custom Contour=" + line.inverted});
    ASSERT_TRUE(applied.ok()) << applied.error;
    const PF_PathID second = stored_param(effect->params, index)->value.u.path_d.path_id;
    EXPECT_NE(second, 0);
    ASSERT_NE(find_mask(*effect, second), nullptr);
    EXPECT_TRUE(find_mask(*effect, second)->inverted);
    EXPECT_EQ(finish_effect(*effect), PF_Err_NONE);
}

// Bad masks never reach the module: one line on stderr naming the fault, exit status 2, no
// output file.
TEST_F(CustomMask, CommandRefusesBadMasksWithStatusTwo) {
    const auto dir = fresh_dir("masks");
    auto file = [&](const char* name, const std::string& text) {
        const auto path = dir / name;
        std::ofstream(path) << text;
        return path.string();
    };
    const std::string good =
        write_mask(dir, "good.json", false, false, straight_path(300, 700, 1600, 700));
    struct Case {
        const char* name;
        std::string mask_argument;
        const char* expected;  // part of the message
    };
    const std::vector<Case> cases = {
        {"not JSON", "PATH of Custom Contour=" + file("bad.json", "{\"closed\": tru"),
         "not valid JSON"},
        {"five numbers",
         "PATH of Custom Contour=" +
             file("five.json",
                  R"({"closed": true, "inverted": false, "vertices": [[1, 2, 3, 4, 5]]})"),
         "vertex 0"},
        {"no vertex",
         "PATH of Custom Contour=" +
             file("none.json", R"({"closed": false, "inverted": false, "vertices": []})"),
         "at least one vertex"},
        {"missing file", "PATH of Custom Contour=" + (dir / "absent.json").string(), "absent.json"},
        {"unknown label", "PATH of Custom Contur=" + good, "PATH of Custom Contour"},
        {"not a path parameter", "Width=" + good, "not a path parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = (dir / "out.png").string();
        const CliResult r = run_tessaline({"render", "basement", "-o", out, "--size", "320x180",
                                           "--set", "Mask Kind=Custom", "--mask", c.mask_argument});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        expect_released(c.name);
    }
}

// An exhausted store reaches the command as the module's error: its code on stderr, exit
// status 1, no output file.
TEST_F(CustomMask, CommandReportsAnExhaustedStoreWithStatusOne) {
    struct Case {
        const char* module;
        std::vector<std::string> sets;
    };
    const std::vector<Case> cases = {
        {"basement", {"Max Triangles=10000", "Max Iterations=8"}},
        {"up", {"Max Iterations=100", "Max Triangles=1000", "Minimal Interval=1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const auto dir = fresh_dir(c.module);
        const std::string out = (dir / "frost.png").string();
        std::vector<std::string> args = {"render", c.module, "-o", out};
        for (const std::string& set : c.sets) {
            args.push_back("--set");
            args.push_back(set);
        }
        const auto start = std::chrono::steady_clock::now();
        const CliResult r = run_tessaline(args);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("error 4"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("OUT_OF_MEMORY"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        expect_released(c.module);
        std::printf("[ figures  ] tessaline render %s, exhausted: %.0f ms, stderr: %s", c.module,
                    ms, r.err.c_str());
    }
}

}  // namespace
}  // namespace growth_e2e
