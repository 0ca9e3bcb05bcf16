// The settings readers of the three drivers: every field comes from the parameter of its label
// (found by label in the plug-in's own list, not by index), converted once, and the shared
// block is found from each plug-in's base index.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drivers/render_growth.h"
#include "drivers/render_single.h"
#include "drivers/scene_pipeline.h"
#include "params/basement_params.h"
#include "params/fixed_point.h"
#include "params/single_params.h"
#include "params/up_params.h"
#include "shell/params_setup.h"

namespace {

// Handed to fill_param_def as its string copier. The destination must have room for the label and
// its terminating zero.
char* copy_label(char* dst, const char* src) {
    return std::strcpy(dst, src);
}

// A plug-in's parameters at their defaults, as the host hands them to a render: index 0 is the
// input layer, index i the i-th entry of the list.
struct ParamArray {
    std::vector<PF_ParamDef> defs;
    // Addresses of the elements of defs, in the same order. They hold only while defs keeps its
    // buffer, so nothing may grow defs after construction.
    std::vector<PF_ParamDef*> pointers;

    template <size_t N>
    explicit ParamArray(const std::array<ParamEntry, N>& list) : defs(N + 1) {
        // Entry i lands in defs[i + 1]: list[0] becomes parameter 1, and defs[0] stays
        // value-initialised in the input layer's place.
        for (size_t i = 0; i < N; ++i)
            fill_param_def(list[i], defs[i + 1], copy_label);
        // defs already has its final N + 1 elements here, so the addresses taken stay good.
        for (PF_ParamDef& d : defs)
            pointers.push_back(&d);
    }
    PF_ParamDef** params() { return pointers.data(); }

    // The index of the parameter labelled `label`; 0 when there is none.
    PF_ParamIndex index_of(const std::string& label) const {
        // Starting at 1 skips the input layer and leaves 0 free to mean that no label matched.
        // With equal labels the first one wins.
        for (size_t i = 1; i < defs.size(); ++i)
            if (label == defs[i].name) return static_cast<PF_ParamIndex>(i);
        return 0;
    }
    // Sets the parameter labelled `label`: a decimal for fixed sliders, a whole number otherwise.
    void set(const std::string& label, double value) {
        const PF_ParamIndex i = index_of(label);
        // A fatal assertion leaves only this method: a misspelt label marks the test failed, and
        // the test goes on with the parameter unchanged.
        ASSERT_NE(i, 0) << label;
        PF_ParamDef& d = defs[i];
        // Each type keeps its value in its own member of the union u, so the write must go through
        // the member that matches param_type.
        switch (d.param_type) {
            case PF_Param_FIX_SLIDER:
                d.u.fd.value = to_fixed(value);
                break;
            case PF_Param_SLIDER:
                // The cast drops any fraction: 0.5 would be stored as 0.
                d.u.sd.value = static_cast<int32_t>(value);
                break;
            case PF_Param_POPUP:
                d.u.pd.value = static_cast<int32_t>(value);
                break;
            case PF_Param_CHECKBOX:
                d.u.bd.value = static_cast<int32_t>(value);
                break;
            case PF_Param_ANGLE:
                d.u.ad.value = to_fixed(value);
                break;
            default:
                // A test that needs a type without a case above writes to defs itself, as the
                // Position test does.
                FAIL() << label << " cannot be set here";
        }
    }
};

// The layer size given to the readers. A width of 400 keeps the sums easy: W / 400 leaves "Length"
// as it is, W / 100 multiplies it by 4.
constexpr int kWidth = 400, kHeight = 300;

struct PluginCase {
    const char* name;
    // A std::function hides the template constructor, whose argument type depends on the list's
    // size, behind one signature. Each call builds a fresh array at the defaults.
    std::function<ParamArray()> make;
    PF_ParamIndex shared_base;
};

const PluginCase kPlugins[] = {
    {"basement", [] { return ParamArray(basement_plugin::kParams); }, BasementParam::kSharedBase},
    {"up", [] { return ParamArray(up_plugin::kParams); }, UpParam::kSharedBase},
    {"single", [] { return ParamArray(single_plugin::kParams); }, SingleParam::kSharedBase},
};

TEST(SceneSettings, EachFieldComesFromItsLabelInEveryPlugin) {
    // The same labels and expected values go through every plug-in, so a wrong base index shows up
    // as fields read from other parameters.
    for (const PluginCase& plugin : kPlugins) {
        SCOPED_TRACE(plugin.name);
        ParamArray a = plugin.make();
        a.set("Rendering Mode", 3);
        a.set("Shininess", 20);
        a.set("Shinstrength", 7);
        a.set("Self Illumination", 11);
        a.set("Transparancy", 25);
        a.set("Glass", 1);
        a.set("Refraction", 30);
        a.set("Optical Coefficient", 40);
        a.set("Aberration", 9);
        a.set("Bump Percent", 3);
        a.set("Reflection Percent", 60);
        a.set("Oppositing Light", 0);
        a.set("Cut Alpha", 1);

        PF_InData in{};
        in.width = 2 * kWidth;  // a half-resolution render
        const SceneSettings s = read_scene_settings(&in, a.params(), plugin.shared_base, kWidth);
        EXPECT_EQ(s.rendering_mode, 3);
        // Shininess and shin strength are divided by ten (20 / 10 = 2, 7 / 10 = 0.7); self
        // illumination and transparency pass through unscaled.
        EXPECT_EQ(s.shininess, 2.0f);
        EXPECT_EQ(s.shin_strength, 0.7f);
        EXPECT_EQ(s.self_illumination, 11.0f);
        EXPECT_EQ(s.transparency, 25.0f);
        EXPECT_TRUE(s.glass);
        // Layer width over full width: 400 / 800 = 0.5.
        EXPECT_EQ(s.resolution_scale, 0.5f);
        EXPECT_EQ(s.refraction, 1.5f);  // 30 / 10, times the resolution scale
        EXPECT_EQ(s.optical_coefficient, 4.0f);
        EXPECT_EQ(s.aberration, 9.0f);
        // Bump is multiplied by 20 (3 x 20 = 60), while the reflection percent arrives as it was
        // set.
        EXPECT_EQ(s.bump_percent, 60.0f);
        EXPECT_EQ(s.reflection_percent, 60.0f);
        EXPECT_EQ(s.light_count, 1);
        EXPECT_TRUE(s.cut_alpha);
        // This field holds a parameter index, not a value, so it is compared with the label's
        // place in the whole list.
        EXPECT_EQ(s.texture_reflection, a.index_of("Texture Reflection"));
        // Unchanged defaults: grey diffuse, the second light on.
        ParamArray d = plugin.make();
        const SceneSettings defaults =
            read_scene_settings(&in, d.params(), plugin.shared_base, kWidth);
        EXPECT_EQ(defaults.diffuse.red, 192);
        EXPECT_EQ(defaults.light_count, 2);
        EXPECT_FALSE(defaults.cut_alpha);
    }
}

TEST(SceneSettings, RefractionIsScaledOnlyForAReducedResolution) {
    ParamArray a(up_plugin::kParams);
    a.set("Refraction", -50);
    struct Case {
        int full_width;  // in_data->width; 0: not given
        float refraction;
    };
    // Unscaled, -50 / 10 = -5. A full width of 0 must count as scale 1 and not be divided by; 1600
    // gives 400 / 1600 = 0.25, hence -1.25.
    const Case cases[] = {{0, -5.0f}, {kWidth, -5.0f}, {2 * kWidth, -2.5f}, {4 * kWidth, -1.25f}};
    for (const Case& c : cases) {
        PF_InData in{};
        in.width = c.full_width;
        const SceneSettings s = read_scene_settings(&in, a.params(), UpParam::kSharedBase, kWidth);
        EXPECT_EQ(s.refraction, c.refraction) << "full width " << c.full_width;
    }
}

TEST(GrowthSettings, MaxTrianglesReachesTheElementsOfEachPlugin) {
    PF_InData in{};
    in.width = kWidth;
    ParamArray b(basement_plugin::kParams);
    b.set("Max Triangles", 77);
    b.set("Max Iterations", 4);
    b.set("Tessaline Kind", 2);
    b.set("Lose Initial Direction", 50);
    b.set("Proportion Lenght", 20);
    b.set("Proportion Width", -40);
    b.set("Length", 10);
    const BasementSettings bs = read_basement_settings(&in, b.params(), kWidth, kHeight);
    EXPECT_EQ(bs.frond.max_triangles, 77);
    EXPECT_EQ(bs.frond.max_iterations, 4);
    EXPECT_EQ(bs.frond.kind, 2);
    // The divisors differ: 50 / 100 = 0.5 for the blend, but 20 / 200 = 0.1 and -40 / 200 = -0.2
    // for the decays, which keep their sign.
    EXPECT_EQ(bs.frond.blend, 0.5f);
    EXPECT_EQ(bs.frond.length_decay, 0.1f);
    EXPECT_EQ(bs.frond.width_decay, -0.2f);
    EXPECT_EQ(bs.growth.walk.length, 10.0f);  // "Length" x W / 400
    EXPECT_EQ(bs.growth.walk.turn, 0.0f);
    EXPECT_EQ(bs.scene.texture_reflection, b.index_of("Texture Reflection"));

    ParamArray u(up_plugin::kParams);
    u.set("Max Triangles", 88);
    u.set("Max Iterations", 6);
    u.set("Tessaline Kind", 3);
    u.set("Dispersion", 0.5);
    u.set("Length", 10);
    u.set("Turn", 180);
    const UpSettings us = read_up_settings(&in, u.params(), kWidth, kHeight);
    EXPECT_EQ(us.elements.max_triangles, 88);
    EXPECT_EQ(us.elements.max_iterations, 6);
    EXPECT_EQ(us.elements.kind, 3);
    EXPECT_EQ(us.elements.dispersion, 0.5f);
    EXPECT_EQ(us.growth.walk.length, 40.0f);  // W x "Length" / 100
    // 180 degrees become pi radians; the comparison allows for rounding in the last places.
    EXPECT_FLOAT_EQ(us.growth.walk.turn, 3.14159265f);
    EXPECT_EQ(us.scene.texture_reflection, u.index_of("Texture Reflection"));
}

TEST(GrowthSettings, PositionAndScaleMoveTheMeshFromTheLayerCentre) {
    PF_InData in{};
    in.width = kWidth;
    ParamArray b(basement_plugin::kParams);
    const PF_ParamIndex position = b.index_of("Position");
    // set has no case for points, so the coordinates go straight into the def, in fixed point.
    b.defs[position].u.td.x_value = to_fixed(250);
    b.defs[position].u.td.y_value = to_fixed(100);
    b.set("Scale", 80);
    const BasementSettings s = read_basement_settings(&in, b.params(), kWidth, kHeight);
    // Offsets are measured from the centre of the 400 x 300 layer: 250 - 200 = 50 and 100 - 150 =
    // -50.
    EXPECT_EQ(s.growth.transform.dx, 50.0f);
    EXPECT_EQ(s.growth.transform.dy, -50.0f);
    EXPECT_EQ(s.growth.transform.scale, 0.8f);
}

TEST(SingleSettings, TheKindChoosesTheShapeAndTheCountsReachIt) {
    PF_InData in{};
    in.width = 2 * kWidth;  // the sliver width follows the full-resolution width
    ParamArray a(single_plugin::kParams);
    a.set("Pattern Kind", 2);
    a.set("N Iterations", 5);
    a.set("N Triangles", 31);
    a.set("N Triangles1", 12);
    a.set("Length", 40);
    a.set("Width", 25);
    a.set("Proportion", 30);
    a.set("Turn 1", -50);
    a.set("Proportion Turn", 10);
    const SingleSettings s = read_single_settings(&in, a.params(), kWidth, kHeight);
    EXPECT_EQ(s.pattern_kind, 2);
    EXPECT_EQ(s.chain.count, 5);
    EXPECT_EQ(s.chain.steps, 31);
    EXPECT_TRUE(s.chain.fan);                       // "Zavitok 02"
    EXPECT_EQ(s.chain.length, 80.0f);               // W x "Length" / 200
    // This gives 0.4; the layer width would give 0.2, so the line tells the two widths apart.
    EXPECT_EQ(s.chain.width, 800.0f * 25 / 50000);  // full width x "Width" / 50000
    // Whole-number division: 31 / 2 = 15, while the chain above takes all 31.
    EXPECT_EQ(s.fern.stem_steps, 15);               // half of "N Triangles"
    EXPECT_EQ(s.fern.frond_steps, 12);
    EXPECT_EQ(s.fern.radius, 160.0f);  // W x "Length" / 100
    EXPECT_EQ(s.fern.width, s.chain.width);
    EXPECT_EQ(s.fern.sweep, s.chain.turn / 2);
    EXPECT_EQ(s.fern.proportion, 0.3f);
    EXPECT_EQ(s.fern.frond_turn, -0.5f);
    EXPECT_EQ(s.fern.proportion_turn, 0.1f);
    // Only the kind changes between these reads, so the style must follow from it alone.
    for (const auto& [kind, style] : {std::pair{3, kFernParallel}, {4, kFernStemFollowing}}) {
        a.set("Pattern Kind", kind);
        EXPECT_EQ(read_single_settings(&in, a.params(), kWidth, kHeight).fern.style, style);
    }
}

}  // namespace
