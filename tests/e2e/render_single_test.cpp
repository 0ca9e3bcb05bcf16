// "Tessaline Single" rendered through the host's render path, seen through the engine's scene
// capture: what the module hands the engine for its defaults and for each setting that changes
// a scene field, the mesh's determinism and placement, the depth, "Cut Alpha", an input layer
// smaller than the output, and failed allocations. After every test the host and the platform
// have everything back (HostAccountingTest).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "host/io/background.h"
#include "host/io/png_io.h"
#include "host/param_store.h"
#include "host/render_images.h"
#include "platform/page_memory.h"
#include "render_fixture.h"
#include "params/param_indices.h"

namespace {

using nlohmann::json;

constexpr float kTolerance = 1e-3f;

// Layer pixel coordinates of point `i` of the capture.
float point_x(const RenderedFrame& f, size_t i) {
    return f.points.at(i).x;
}
float point_y(const RenderedFrame& f, size_t i) {
    return f.points.at(i).y;
}

void expect_triple(const json& value, float x, float y, float z, float tolerance,
                   const std::string& what) {
    ASSERT_TRUE(value.is_array() && value.size() == 3) << what << ": " << value;
    EXPECT_NEAR(value[0].get<float>(), x, tolerance) << what;
    EXPECT_NEAR(value[1].get<float>(), y, tolerance) << what;
    EXPECT_NEAR(value[2].get<float>(), z, tolerance) << what;
}

const json& map_slot(const json& scene, int slot) {
    for (const json& m : scene["material"]["maps"])
        if (m["slot"] == slot) return m;
    static const json none;
    ADD_FAILURE() << "no map slot " << slot << " in the capture";
    return none;
}

// A small picture for "Texture Reflection": a gradient, opaque.
void write_reflection_png(const std::string& path, int32_t width, int32_t height) {
    host_io::Result<host_io::Image> image = host_io::make_image(width, height, false);
    ASSERT_TRUE(image.ok()) << image.error;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            PF_Pixel& p = image.value.row8(y)[x];
            p = PF_Pixel{255, uint8_t(x * 255 / width), uint8_t(y * 255 / height), 128};
        }
    }
    ASSERT_TRUE(host_io::write_png(path, image.value).ok());
}

void set_pattern_kind(RenderSession& s, int32_t kind) {
    stored_param(s.effect()->params, SingleParam::kPatternKind)->value.u.pd.value = kind;
}

// Whether every pixel (and padding byte) of the image is zero.
bool all_zero(const host_io::Image& image) {
    for (uint8_t b : image.bytes)
        if (b != 0) return false;
    return !image.bytes.empty();
}

class RenderSingleTest : public HostAccountingTest {
  protected:
    void SetUp() override {
        HostAccountingTest::SetUp();
        module_ = load_test_module("TessalineSingle.AEX");
        ASSERT_TRUE(module_);
        ASSERT_FALSE(scratch_.path().empty());
    }
    void TearDown() override {
        module_.reset();
        HostAccountingTest::TearDown();
    }

    RenderedFrame render(const RenderOptions& options,
                         const std::function<void(RenderSession&)>& adjust = {}) {
        const std::string dir = scratch_.file("capture" + std::to_string(++renders_));
        RenderedFrame frame = render_captured(*module_, options, dir, adjust);
        EXPECT_TRUE(frame.status.ok()) << frame.status.error;
        return frame;
    }

    std::unique_ptr<LoadedModule> module_;
    ScratchFolder scratch_;
    int renders_ = 0;
};

TEST_F(RenderSingleTest, DefaultsHandTheEngineTheirScene) {
    const RenderedFrame f = render(RenderOptions{});
    const json& s = f.scene;
    ASSERT_TRUE(s.is_object()) << "the engine was not called";

    EXPECT_EQ(s["width"], 1920);
    EXPECT_EQ(s["height"], 1080);
    EXPECT_EQ(s["stride"], 1920 * 4);
    EXPECT_EQ(s["center_x"], 960);
    EXPECT_EQ(s["center_y"], 540);
    EXPECT_EQ(s["draw_mode"], 6);  // "Phong"
    EXPECT_EQ(s["quality"], 1);    // the host's default is a high-quality render
    EXPECT_EQ(s["deep"], 0);
    EXPECT_EQ(s["multi_refract"], 0);
    EXPECT_EQ(s["double_side"], 0);

    // Lights: azimuth 0 and elevation 45 degrees at radius 2000; the opposite one at azimuth
    // 180 and -25 degrees.
    ASSERT_EQ(s["light_count"], 2);
    ASSERT_EQ(s["lights"].size(), 2u);
    const json& one = s["lights"][0];
    EXPECT_EQ(one["name"], "LightOne");
    const float r45 = 2000 * std::cos(45 * 3.14159265f / 180);
    expect_triple(one["position"], r45, 0, r45, 0.01f, "first light");
    expect_triple(one["color"], 1, 1, 1, kTolerance, "first light colour");
    EXPECT_NEAR(one["multiplier"].get<float>(), 1.0f, kTolerance);
    const json& two = s["lights"][1];
    EXPECT_EQ(two["name"], "Light#2");
    const double e = -25 * 3.141592653589793 / 180;
    expect_triple(two["position"], float(-2000 * std::cos(e)), 0, float(2000 * std::sin(e)), 0.01f,
                  "second light");

    const json& m = s["material"];
    EXPECT_EQ(m["name"], "Material#0");
    expect_triple(m["ambient"], 192 / 255.0f, 192 / 255.0f, 192 / 255.0f, kTolerance, "ambient");
    expect_triple(m["diffuse"], 192 / 255.0f, 192 / 255.0f, 192 / 255.0f, kTolerance, "diffuse");
    expect_triple(m["specular"], 1, 1, 1, kTolerance, "specular");
    EXPECT_NEAR(m["shininess"].get<float>(), 1.5f, kTolerance);
    EXPECT_NEAR(m["shin_strength"].get<float>(), 10.0f, kTolerance);
    EXPECT_NEAR(m["self_illum"].get<float>(), 0.1f, kTolerance);
    EXPECT_EQ(m["transparency"].get<float>(), 0.0f);

    EXPECT_EQ(map_slot(s, 0)["name"], "");
    EXPECT_EQ(map_slot(s, 2)["name"], "");
    const json& bump = map_slot(s, 3);
    EXPECT_EQ(bump["name"], "Bump");
    EXPECT_NEAR(bump["percent"].get<float>(), 0.04f, 1e-6f);
    EXPECT_EQ(bump["scale_u"], 1.0);
    EXPECT_EQ(bump["scale_v"], 1.0);
    EXPECT_EQ(bump["offset_u"], 0.0);
    EXPECT_EQ(bump["offset_v"], 0.0);
    EXPECT_EQ(map_slot(s, 7)["name"], "");  // no reflection layer chosen

    ASSERT_EQ(s["textures"].size(), 4u);
    EXPECT_EQ(s["textures"][0]["present"], 0);
    EXPECT_EQ(s["textures"][1]["present"], 0);
    EXPECT_EQ(s["textures"][2]["present"], 1);
    EXPECT_EQ(s["textures"][2]["width"], 40);
    EXPECT_EQ(s["textures"][2]["height"], 40);
    EXPECT_EQ(s["textures"][2]["deep"], 0);
    EXPECT_EQ(s["textures"][3]["present"], 0);

    EXPECT_EQ(s["glass"]["glass_on"], 0);
    EXPECT_NEAR(s["glass"]["optical_coefficient"].get<float>(), 7.5f, kTolerance);
    EXPECT_NEAR(s["glass"]["refraction"].get<float>(), -5.0f, kTolerance);
    EXPECT_NEAR(s["glass"]["aberration"].get<float>(), 20.0f, kTolerance);

    // The mesh as passed: three points per triangle, starting at the layer centre.
    const int64_t triangles = s["triangle_count"];
    EXPECT_GT(triangles, 0);
    EXPECT_EQ(s["point_count"], 3 * triangles);
    ASSERT_EQ(f.triangles.size(), size_t(triangles));
    ASSERT_EQ(f.points.size(), size_t(3 * triangles));
    const __Triangle3ds& first = f.triangles[0];
    EXPECT_EQ(first.index0, 0);
    EXPECT_NEAR(point_x(f, size_t(first.index0)), 0.0f, kTolerance);
    EXPECT_NEAR(point_y(f, size_t(first.index0)), 0.0f, kTolerance);
}

// Each setting moves the scene fields it feeds, and nothing else is asked of the case.
TEST_F(RenderSingleTest, SettingsReachTheirSceneFields) {
    const std::string layer = scratch_.file("reflection.png");
    write_reflection_png(layer, 64, 48);

    struct Case {
        const char* name;
        std::function<void(RenderOptions&)> options;
        std::function<void(const RenderedFrame&)> check;
    };
    const std::vector<Case> cases = {
        {"Transparancy 30", [](RenderOptions& o) { o.sets = {"Transparancy=30"}; },
         [](const RenderedFrame& f) {
             EXPECT_NEAR(f.scene["material"]["transparency"].get<float>(), -0.3f, 1e-6f);
         }},
        {"Rendering Mode Bezier", [](RenderOptions& o) { o.sets = {"Rendering Mode=Bezier"}; },
         [](const RenderedFrame& f) { EXPECT_EQ(f.scene["draw_mode"], 9); }},
        {"Rendering Mode Rough", [](RenderOptions& o) { o.sets = {"Rendering Mode=1"}; },
         [](const RenderedFrame& f) { EXPECT_EQ(f.scene["draw_mode"], 0); }},
        {"quality low", [](RenderOptions& o) { o.quality_high = false; },
         [](const RenderedFrame& f) { EXPECT_EQ(f.scene["quality"], 0); }},
        {"Oppositing Light off", [](RenderOptions& o) { o.sets = {"Oppositing Light=off"}; },
         [](const RenderedFrame& f) {
             EXPECT_EQ(f.scene["light_count"], 1);
             EXPECT_EQ(f.scene["lights"].size(), 1u);
         }},
        {"Rotate UV 90", [](RenderOptions& o) { o.sets = {"Rotate UV=90"}; },
         [](const RenderedFrame& f) {
             const float r45 = 2000 * std::cos(45 * 3.14159265f / 180);
             expect_triple(f.scene["lights"][0]["position"], 0, r45, r45, 0.05f, "first light");
             const double e = -25 * 3.141592653589793 / 180;
             expect_triple(f.scene["lights"][1]["position"], 0, float(-2000 * std::cos(e)),
                           float(2000 * std::sin(e)), 0.05f, "second light");
         }},
        {"Glass, Bump Percent 5, Aberration 3",
         [](RenderOptions& o) {
             o.sets = {"Glass=on", "Bump Percent=5", "Aberration=3"};
         },
         [](const RenderedFrame& f) {
             EXPECT_EQ(f.scene["glass"]["glass_on"], 1);
             EXPECT_NEAR(map_slot(f.scene, 3)["percent"].get<float>(), 0.1f, 1e-6f);
             EXPECT_NEAR(f.scene["glass"]["aberration"].get<float>(), 3.0f, kTolerance);
         }},
        {"reflection layer",
         [layer](RenderOptions& o) { o.layers = {"Texture Reflection=" + layer}; },
         [](const RenderedFrame& f) {
             const json& slot = map_slot(f.scene, 7);
             EXPECT_EQ(slot["name"], "Reflect");
             EXPECT_NEAR(slot["percent"].get<float>(), 1.0f, 1e-6f);
             EXPECT_EQ(slot["scale_u"], 1.0);
             EXPECT_EQ(slot["scale_v"], 1.0);
             const json& t = f.scene["textures"][3];
             EXPECT_EQ(t["present"], 1);
             EXPECT_EQ(t["width"], 64);
             EXPECT_EQ(t["height"], 48);
             EXPECT_EQ(t["deep"], 0);
         }},
        {"reflection layer at Reflection Percent 50",
         [layer](RenderOptions& o) {
             o.layers = {"Texture Reflection=" + layer};
             o.sets = {"Reflection Percent=50"};
         },
         [](const RenderedFrame& f) {
             EXPECT_NEAR(map_slot(f.scene, 7)["percent"].get<float>(), 0.5f, 1e-6f);
         }},
        {"half resolution",
         [layer](RenderOptions& o) {
             o.downsample = 2;
             o.layers = {"Texture Reflection=" + layer};
         },
         [](const RenderedFrame& f) {
             EXPECT_EQ(f.scene["width"], 960);
             EXPECT_EQ(f.scene["height"], 540);
             EXPECT_EQ(f.scene["stride"], 960 * 4);
             EXPECT_EQ(f.scene["center_x"], 480);
             EXPECT_EQ(f.scene["center_y"], 270);
             EXPECT_NEAR(f.scene["glass"]["refraction"].get<float>(), -2.5f, kTolerance);
             EXPECT_EQ(f.scene["textures"][3]["width"], 32);  // the layer at half resolution
             EXPECT_EQ(f.scene["textures"][3]["height"], 24);
             // "Position" (the centre, in full-resolution pixels) is handed out halved.
             ASSERT_FALSE(f.points.empty());
             EXPECT_NEAR(f.points[0].x, 0.0f, kTolerance);
             EXPECT_NEAR(f.points[0].y, 0.0f, kTolerance);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderOptions o;
        c.options(o);
        const RenderedFrame f = render(o);
        ASSERT_TRUE(f.scene.is_object());
        c.check(f);
    }
}

TEST_F(RenderSingleTest, TwoRendersHandTheEngineTheSameBytes) {
    const RenderedFrame a = render(RenderOptions{});
    const RenderedFrame b = render(RenderOptions{});
    ASSERT_FALSE(a.points_bytes.empty());
    EXPECT_TRUE(a.points_bytes == b.points_bytes);
    EXPECT_TRUE(a.triangles_bytes == b.triangles_bytes);
    EXPECT_EQ(compare_images(a.output, b.output, 0).max_difference, 0);
}

// At half resolution the ornament is the same at half the size, slivers included: lengths follow
// the output width, the sliver width follows the full-resolution width, and "Position" follows
// the host's scaling of point values.
TEST_F(RenderSingleTest, HalfResolutionGivesTheOrnamentAtHalfSize) {
    for (const char* kind : {"Zavitok 02", "Felices 02"}) {
        SCOPED_TRACE(kind);
        RenderOptions full;
        full.sets = {std::string("Pattern Kind=") + kind, "Position=480,270"};
        RenderOptions half = full;
        half.downsample = 2;
        const RenderedFrame a = render(full);
        const RenderedFrame b = render(half);
        ASSERT_EQ(a.points.size(), b.points.size());
        ASSERT_FALSE(a.points.empty());
        EXPECT_NEAR(a.points[0].x, -480.0f, kTolerance);  // 480 - 1920 / 2
        EXPECT_NEAR(b.points[0].x, -240.0f, kTolerance);  // 240 - 960 / 2
        float worst = 0;
        for (size_t i = 0; i < a.points.size(); ++i) {
            const float scale = std::max(1.0f, std::abs(a.points[i].x) + std::abs(a.points[i].y));
            worst = std::max(worst, std::abs(a.points[i].x / 2 - b.points[i].x) / scale);
            worst = std::max(worst, std::abs(a.points[i].y / 2 - b.points[i].y) / scale);
        }
        EXPECT_LT(worst, 1e-4f);
    }
}

// A kind outside 1..4 builds nothing, and the engine is still called, with no triangles. With
// nothing drawn the output is exactly the input: the copy honours both worlds' padded rows.
TEST_F(RenderSingleTest, UnknownPatternKindCallsTheEngineWithoutTriangles) {
    for (bool deep : {false, true}) {
        for (int32_t kind : {0, 5}) {
            SCOPED_TRACE(std::string(deep ? "deep, " : "8-bit, ") + "kind " + std::to_string(kind));
            RenderOptions o;
            o.deep = deep;
            o.width = 321;  // odd sizes: no row is a multiple of a vector width
            o.height = 207;
            host_io::Image input;
            const RenderedFrame f = render(o, [&](RenderSession& s) {
                set_pattern_kind(s, kind);
                input = s.input();
            });
            ASSERT_TRUE(f.scene.is_object()) << "the engine was not called";
            EXPECT_EQ(f.scene["triangle_count"], 0);
            EXPECT_EQ(f.scene["point_count"], 0);
            EXPECT_TRUE(f.points_bytes.empty());
            EXPECT_EQ(compare_images(f.output, input, 0).max_difference, 0);
        }
    }
}

// A deep render: strides halved into channel counts (the engine's stride stays W x 4 channels,
// and the picture matches the 8-bit one), both textures marked deep.
TEST_F(RenderSingleTest, DeepRenderHalvesStridesAndMarksTexturesDeep) {
    const std::string layer = scratch_.file("reflection.png");
    write_reflection_png(layer, 50, 30);
    RenderOptions o;
    o.layers = {"Texture Reflection=" + layer};
    o.sets = {"Glass=on"};
    const RenderedFrame eight = render(o);
    o.deep = true;
    const RenderedFrame deep = render(o);

    const json& s = deep.scene;
    ASSERT_TRUE(s.is_object());
    EXPECT_EQ(s["deep"], 1);
    EXPECT_EQ(s["stride"], 1920 * 4);
    EXPECT_EQ(s["textures"][2]["present"], 1);
    EXPECT_EQ(s["textures"][2]["deep"], 1);
    EXPECT_EQ(s["textures"][3]["present"], 1);
    EXPECT_EQ(s["textures"][3]["deep"], 1);
    EXPECT_EQ(s["textures"][3]["width"], 50);
    EXPECT_TRUE(deep.points_bytes == eight.points_bytes);

    ASSERT_TRUE(deep.output.deep);
    host_io::Result<host_io::Image> as_eight = host_io::convert_depth(deep.output, false);
    ASSERT_TRUE(as_eight.ok());
    const ImageDifference d = compare_images(as_eight.value, eight.output, 3);
    // The engine computes at each depth on its own; edges may round apart, the picture may not.
    EXPECT_LT(d.pixels_over, int64_t(1920) * 1080 / 1000)
        << "largest difference " << d.max_difference;
}

// "Cut Alpha": the output starts as transparent black, so only what the engine draws remains.
TEST_F(RenderSingleTest, CutAlphaLeavesOnlyTheFrost) {
    RenderOptions o;
    o.sets = {"Cut Alpha=on"};
    const RenderedFrame empty = render(o, [](RenderSession& s) { set_pattern_kind(s, 5); });
    EXPECT_TRUE(all_zero(empty.output));

    for (bool deep : {false, true}) {
        SCOPED_TRACE(deep ? "deep" : "8-bit");
        o.deep = deep;
        const RenderedFrame frost = render(o);
        const host_io::Image& out = frost.output;
        ASSERT_FALSE(out.bytes.empty());
        auto alpha = [&](int32_t x, int32_t y) {
            return deep ? int(out.row16(y)[x].alpha) : int(out.row8(y)[x].alpha);
        };
        // The default ornament grows up and right from the centre: the lower left corner and
        // the bottom rows are away from it.
        for (int32_t y = out.height - 100; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x)
                ASSERT_EQ(alpha(x, y), 0) << "at " << x << "," << y;
        int64_t covered = 0;
        for (int32_t y = 0; y < out.height; ++y)
            for (int32_t x = 0; x < out.width; ++x)
                covered += alpha(x, y) > 0;
        EXPECT_GT(covered, 1000);
    }
}

// An input layer smaller than the output (which the system's text never expects): only the
// overlap is read, the rest counts as transparent black. Run under AddressSanitizer, a read
// past the input's rows would stop the test.
TEST_F(RenderSingleTest, SmallerInputIsReadOnlyWhereItOverlaps) {
    struct Size {
        int32_t width, height;
    };
    // Narrower and shorter; as wide (rows long enough) but shorter.
    for (const Size size : {Size{700, 400}, Size{1000, 400}})
        for (bool deep : {false, true}) {
            SCOPED_TRACE(std::string(deep ? "deep " : "8-bit ") + std::to_string(size.width) + "x" +
                         std::to_string(size.height));
            host_io::Image small;
            auto shrink = [&](RenderSession& s) {
                host_io::Result<host_io::Image> b =
                    host_io::make_background(size.width, size.height, deep);
                ASSERT_TRUE(b.ok());
                ASSERT_TRUE(s.set_input(b.value).ok());
                small = s.input();
            };
            RenderOptions o;
            o.deep = deep;
            o.width = 1000;
            o.height = 600;
            const RenderedFrame empty = render(o, [&](RenderSession& s) {
                shrink(s);
                set_pattern_kind(s, 5);
            });
            const host_io::Image& out = empty.output;
            EXPECT_EQ(out.width, 1000);
            if (out.width != 1000) continue;
            int64_t wrong = 0;
            for (int32_t y = 0; y < out.height; ++y) {
                for (int32_t x = 0; x < out.width; ++x) {
                    const bool inside = x < small.width && y < small.height;
                    if (deep) {
                        const PF_Pixel16 p = out.row16(y)[x];
                        const PF_Pixel16 q = inside ? small.row16(y)[x] : PF_Pixel16{0, 0, 0, 0};
                        wrong += channel_difference(p, q) != 0;
                    } else {
                        const PF_Pixel p = out.row8(y)[x];
                        const PF_Pixel q = inside ? small.row8(y)[x] : PF_Pixel{0, 0, 0, 0};
                        wrong += channel_difference(p, q) != 0;
                    }
                }
            }
            EXPECT_EQ(wrong, 0);

            RenderOptions glass = o;
            glass.sets = {"Glass=on"};
            const RenderedFrame frost = render(glass, shrink);
            EXPECT_GT(frost.scene["triangle_count"].get<int64_t>(), 0);
        }
}

// Each page allocation of the render failing in turn: the render ends with
// PF_Err_OUT_OF_MEMORY and gives back every block, the sequence-data lock and the layer it
// checked out; the first run with no failure renders.
TEST_F(RenderSingleTest, FailedAllocationsReleaseEverything) {
    const std::string layer = scratch_.file("reflection.png");
    write_reflection_png(layer, 16, 16);
    RenderOptions o;
    o.width = 400;
    o.height = 300;
    o.layers = {"Texture Reflection=" + layer};
    host_io::Result<std::unique_ptr<RenderSession>> opened = open_render(*module_, o);
    ASSERT_TRUE(opened.ok()) << opened.error;
    RenderSession& session = *opened.value;
    // An input smaller than the output adds the padded copy to the allocations.
    host_io::Result<host_io::Image> small = host_io::make_background(300, 200, false);
    ASSERT_TRUE(small.ok());
    ASSERT_TRUE(session.set_input(small.value).ok());

    int failures = 0;
    for (int64_t successes = 0; successes < 64; ++successes) {
        SCOPED_TRACE("allocation " + std::to_string(successes) + " fails");
        host_io::Image output;
        page_fail_after(successes);
        const host_io::Status status = session.render(0, output);
        page_fail_after(-1);
        EXPECT_EQ(page_live_blocks(), 0);
        EXPECT_EQ(host_checked_out_params(), 0);
        EXPECT_EQ(session.effect()->checked_out, 0);
        if (status.ok()) break;
        ++failures;
        EXPECT_EQ(status.kind, host_io::ErrorKind::module_error);
        EXPECT_EQ(status.code, PF_Err_OUT_OF_MEMORY);
        EXPECT_TRUE(output.bytes.empty());
    }
    // The flattened arrays, the padded input, two frames and two textures.
    EXPECT_GE(failures, 7);
    host_io::Image output;
    EXPECT_TRUE(session.render(0, output).ok());
    EXPECT_TRUE(session.close().ok());
}

}  // namespace
