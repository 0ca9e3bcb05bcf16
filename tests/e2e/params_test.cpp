// `tessaline params MODULE --json` against the parameter tables of the three plug-ins, written
// out here independently of the modules' own tables; registration details the listing does not
// show; values of a fresh effect; add_param and register_ui failures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "host/effect_instance.h"
#include "module_fixture.h"

namespace {

using nlohmann::json;

// ---- expected rows, by type -----------------------------------------------------------------

json row(int index, const char* label, const char* type) {
    return {{"index", index}, {"label", label}, {"type", type}};
}
json slider(int i, const char* label, int vmin, int vmax, int smin, int smax, int dflt) {
    json j = row(i, label, "slider");
    j.update({{"valid_min", vmin},
              {"valid_max", vmax},
              {"slider_min", smin},
              {"slider_max", smax},
              {"default", dflt}});
    return j;
}
json fixed(int i, const char* label, double vmin, double vmax, double smin, double smax,
           double dflt, int precision) {
    json j = row(i, label, "fixed_slider");
    j.update({{"valid_min", vmin},
              {"valid_max", vmax},
              {"slider_min", smin},
              {"slider_max", smax},
              {"default", dflt},
              {"precision", precision},
              // std::round rounds halves away from zero
              {"raw_default", static_cast<int32_t>(std::round(dflt * 65536.0))}});
    return j;
}
json popup(int i, const char* label, std::vector<std::string> choices, int dflt) {
    json j = row(i, label, "popup");
    j.update({{"choices", choices}, {"default", dflt}});
    return j;
}
json checkbox(int i, const char* label, int dflt) {
    json j = row(i, label, "checkbox");
    j["default"] = dflt;
    return j;
}
json color(int i, const char* label, int r, int g, int b) {
    json j = row(i, label, "color");
    j["default"] = {r, g, b};
    return j;
}
json angle(int i, const char* label, double dflt) {
    json j = row(i, label, "angle");
    j["default"] = dflt;
    return j;
}
json point(int i, const char* label, double x, double y) {
    json j = row(i, label, "point");
    j["default_percent"] = {x, y};
    return j;
}
json group_end(int i) {
    return row(i, "", "group_end");
}

const std::vector<std::string> kDirections = {"Direct#1", "Direct#2", "Direct#3", "Direct#4",
                                              "Direct#5", "Direct#6", "Direct#7", "ALL Directions"};
const std::vector<std::string> kKinds = {"Kind#1", "Kind2", "Kind3"};

std::vector<json> head(std::vector<std::string> modes) {
    json info = row(1, "Information", "no_data");
    info.update({{"ui_flags", 2 /* PF_PUI_CONTROL */}, {"ui_width", 385}, {"ui_height", 88}});
    return {info, popup(2, "Rendering Mode", modes, 5)};
}

void add_shared(std::vector<json>& rows, int b, int glass) {
    const std::vector<json> shared = {
        row(b, "Material", "group_start"),
        color(b + 1, "Diffuse", 192, 192, 192),
        color(b + 2, "Speculare", 255, 255, 255),
        fixed(b + 3, "Shininess", -1000, 1000, 0, 100, 15, 2),
        fixed(b + 4, "Shinstrength", -1000, 1000, 0, 500, 100, 2),
        fixed(b + 5, "Self Illumination", -1000, 1000, 0, 100, 10, 2),
        fixed(b + 6, "Transparancy", 0, 100, 0, 100, 0, 2),
        checkbox(b + 7, "Glass", glass),
        fixed(b + 8, "Refraction", -1000, 1000, -100, 100, -50, 2),
        fixed(b + 9, "Optical Coefficient", -1000, 1000, -100, 100, 75, 2),
        fixed(b + 10, "Aberration", 0, 1000, 0, 100, 20, 2),
        fixed(b + 11, "Bump Percent", -1000, 1000, -10, 10, 2, 2),
        row(b + 12, "Texture Reflection", "layer"),
        fixed(b + 13, "Reflection Percent", -1000, 1000, 0, 100, 100, 2),
        group_end(b + 14),
        row(b + 15, "Light", "group_start"),
        fixed(b + 16, "Multiply", -1000, 1000, 0, 150, 100, 2),
        color(b + 17, "Light Color", 255, 255, 255),
        angle(b + 18, "Rotate UV", 0),
        fixed(b + 19, "Rotate WV", -10000, 10000, 0, 180, 45, 2),
        checkbox(b + 20, "Oppositing Light", 1),
        group_end(b + 21),
        checkbox(b + 22, "Cut Alpha", 0),
    };
    rows.insert(rows.end(), shared.begin(), shared.end());
}

std::vector<json> basement_rows() {
    std::vector<json> r = head({"Rough", "Line", "Wire", "Flat", "Phong"});
    const std::vector<json> own = {
        slider(3, "Random Seed", 0, 1000, 0, 100, 0),
        popup(4, "Mask Kind",
              {"Bottom", "Top", "Top and Bottom", "Perimeter", "U-like", "Window", "Custom"}, 5),
        row(5, "PATH of Custom Contour", "path"),
        popup(6, "Grown Direction", kDirections, 1),
        fixed(7, "Minimal Interval", 1, 1000, 10, 250, 100, 2),
        popup(8, "Tessaline Kind", kKinds, 3),
        slider(9, "Max Iterations", 1, 8, 2, 5, 3),
        slider(10, "Max Triangles", 0, 10000, 1, 10, 3),
        fixed(11, "Width", 0, 100, 0.1, 1, 0.3, 3),
        fixed(12, "Length", 0, 1000, 0, 30, 15, 2),
        fixed(13, "Completance", 0, 100, 0, 100, 100, 2),
        fixed(14, "Completance Distance", 0, 100, 0, 100, 10, 2),
        fixed(15, "Dispersion", 0, 1000, 0, 3, 0.25, 2),
        fixed(16, "Lose Initial Direction", 0, 100, 10, 90, 15, 2),
        fixed(17, "Proportion Lenght", -1000, 1000, -100, 100, -10, 2),
        fixed(18, "Proportion Width", -1000, 1000, -100, 100, -10, 2),
        fixed(19, "Depend on Interval", -1000, 1000, -100, 100, 0, 2),
        point(20, "Position", 50, 50),
        fixed(21, "Scale", -1000, 1000, 10, 150, 100, 2),
    };
    r.insert(r.end(), own.begin(), own.end());
    add_shared(r, 22, 1);
    return r;
}

std::vector<json> up_rows() {
    std::vector<json> r = head({"Rough", "Line", "Wire", "Flat", "Phong"});
    const std::vector<json> own = {
        slider(3, "Random Seed", 0, 1000, 0, 100, 0),
        popup(4, "Mask Kind",
              {"Bottom", "Top", "Top and Bottom", "Perimeter", "U-like", "Window", "Custom Path"},
              5),
        row(5, "PATH of Custom Contour", "path"),
        popup(6, "Grown Direction", kDirections, 2),
        fixed(7, "Minimal Interval", 1, 1000, 10, 400, 230, 2),
        popup(8, "Tessaline Kind", kKinds, 1),
        slider(9, "Max Iterations", 1, 100, 2, 5, 3),
        slider(10, "Max Triangles", 5, 1000, 10, 40, 15),
        fixed(11, "Width", 0, 10, 0.1, 1, 0.35, 3),
        fixed(12, "Length", 0, 1000, 0, 100, 20, 2),
        fixed(13, "Turn", 0, 1000, 90, 360, 270, 2),
        fixed(14, "Completance", 0, 100, 0, 100, 100, 2),
        fixed(15, "Completance Distance", 0, 100, 0, 100, 10, 2),
        fixed(16, "Dispersion", 0, 1000, 0, 3, 0.4, 2),
        fixed(17, "Depend on Interval", -1000, 1000, -100, 100, 0, 2),
        point(18, "Position", 50, 50),
        fixed(19, "Scale", -1000, 1000, 10, 150, 100, 2),
    };
    r.insert(r.end(), own.begin(), own.end());
    add_shared(r, 20, 0);
    return r;
}

std::vector<json> single_rows() {
    std::vector<json> r = head({"Rough", "Line", "Wire", "Flat", "Phong", "Patches", "Bezier"});
    const std::vector<json> own = {
        popup(3, "Pattern Kind", {"Zavitok 01", "Zavitok 02", "Filices 01", "Felices 02"}, 1),
        slider(4, "N Iterations", 1, 100, 2, 5, 3),
        slider(5, "N Triangles", 5, 500, 10, 50, 25),
        slider(6, "N Triangles1", 5, 500, 10, 50, 25),
        fixed(7, "Proportion", -1000, 1000, -100, 100, 40, 2),
        fixed(8, "Proportion Turn", -1000, 1000, -200, 200, 0, 2),
        fixed(9, "Width", 0, 1000, 1, 100, 50, 3),
        fixed(10, "Length", 0, 1000, 1, 100, 50, 3),
        fixed(11, "Turn", -1000, 1000, -360, 360, 180, 3),
        fixed(12, "Turn 1", -1000, 1000, -360, 360, -360, 3),
        angle(13, "Angle", 0),
        point(14, "Position", 50, 50),
    };
    r.insert(r.end(), own.begin(), own.end());
    add_shared(r, 15, 0);
    return r;
}

struct PluginTable {
    ModuleCase module;
    int num_params;
    std::vector<json> rows;
};

std::vector<PluginTable> tables() {
    return {{all_modules()[0], 45, basement_rows()},
            {all_modules()[1], 43, up_rows()},
            {all_modules()[2], 38, single_rows()}};
}

class ParamsCommand : public HostAccountingTest {};

TEST_F(ParamsCommand, JsonReproducesEachTableEntryForEntry) {
    for (const PluginTable& t : tables()) {
        const CliResult r = run_tessaline({"params", t.module.short_name, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const json doc = json::parse(r.out);
        EXPECT_EQ(doc["num_params"], t.num_params) << t.module.name;
        ASSERT_EQ(doc["params"].size(), t.rows.size()) << t.module.name;
        ASSERT_EQ(t.rows.size() + 1, static_cast<size_t>(t.num_params));
        for (size_t i = 0; i < t.rows.size(); ++i)
            EXPECT_EQ(doc["params"][i], t.rows[i]) << t.module.name << ", index " << i + 1;
    }
}

TEST_F(ParamsCommand, FixedDefaultsAreStoredRoundedToNearest) {
    const struct {
        const char* module;
        int index;
        int32_t raw;
    } cases[] = {
        {"basement", 11, 19661},    // "Width" 0.3
        {"up", 11, 22938},          // "Width" 0.35
        {"single", 12, -23592960},  // "Turn 1" -360, the slider's lower end
        {"basement", 15, 16384},    // "Dispersion" 0.25
        {"up", 16, 26214},          // "Dispersion" 0.4 (26214.4)
    };
    for (const auto& c : cases) {
        const CliResult r = run_tessaline({"params", c.module, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const json p = json::parse(r.out)["params"][c.index - 1];
        EXPECT_EQ(p["raw_default"], c.raw) << c.module << " " << p["label"];
    }
}

// ---- what the listing does not show: the records as registered -----------------------------

class Registration : public HostAccountingTest {};

TEST_F(Registration, EveryFieldOutsideTheTypesOwnIsZero) {
    for (const ModuleCase& m : all_modules()) {
        auto module = load_test_module(m.file);
        ASSERT_TRUE(module);
        auto effect = create_effect(*module, 640, 360);
        ASSERT_EQ(start_effect(*effect), PF_Err_NONE);
        EXPECT_EQ(effect->register_ui_calls, 1);
        PF_CustomUIInfo expected_ui{};
        expected_ui.events = 7;
        EXPECT_EQ(std::memcmp(&effect->ui_info, &expected_ui, sizeof expected_ui), 0) << m.name;

        for (PF_ParamIndex i = 1; i <= stored_param_count(effect->params); ++i) {
            const PF_ParamDef& d = stored_param(effect->params, i)->registered;
            const std::string where = std::string(m.name) + " " + std::to_string(i);
            EXPECT_EQ(d.flags, 0) << where;  // no parameter flag, so groups start expanded
            EXPECT_EQ(d.uu_id, 0) << where;
            if (i == 1) {
                EXPECT_EQ(d.ui_flags, PF_PUI_CONTROL) << where;
            } else {
                EXPECT_EQ(d.ui_flags, 0) << where;
                EXPECT_EQ(d.ui_width, 0) << where;
                EXPECT_EQ(d.ui_height, 0) << where;
            }
            switch (d.param_type) {
                case PF_Param_SLIDER:
                    EXPECT_STREQ(d.u.sd.value_str, "") << where;
                    EXPECT_STREQ(d.u.sd.value_desc, "") << where;
                    break;
                case PF_Param_FIX_SLIDER:
                    EXPECT_STREQ(d.u.fd.value_str, "") << where;
                    EXPECT_EQ(d.u.fd.display_flags, 0) << where;
                    break;
                case PF_Param_CHECKBOX:
                    EXPECT_STREQ(d.u.bd.nameptr, "") << where;
                    break;
                case PF_Param_COLOR:
                    EXPECT_EQ(d.u.cd.dflt.alpha, 0) << where;
                    break;
                case PF_Param_POINT:
                    EXPECT_EQ(d.u.td.restrict_bounds, 0) << where;
                    break;
                case PF_Param_LAYER:
                    EXPECT_EQ(d.u.ld.dflt, PF_LayerDefault_NONE) << where;
                    break;
                case PF_Param_GROUP_END:
                    EXPECT_STREQ(d.name, "") << where;
                    break;
                default:
                    break;
            }
        }
        EXPECT_EQ(finish_effect(*effect), PF_Err_NONE);
    }
}

TEST_F(Registration, AFreshEffectShowsItsDefaults) {
    auto module = load_test_module("Tessaline.AEX");
    ASSERT_TRUE(module);
    auto effect = create_effect(*module, 640, 360);
    ASSERT_EQ(start_effect(*effect), PF_Err_NONE);
    auto value = [&](PF_ParamIndex i) -> const PF_ParamDef& {
        return stored_param(effect->params, i)->value;
    };
    EXPECT_EQ(value(2).u.pd.value, 5);          // "Rendering Mode" "Phong"
    EXPECT_EQ(value(4).u.pd.value, 5);          // "Mask Kind" "U-like"
    EXPECT_EQ(value(11).u.fd.value, 19661);     // "Width" 0.300
    EXPECT_EQ(value(25).u.fd.value, 15 << 16);  // "Shininess" 15.00
    EXPECT_EQ(value(41).u.fd.value, 45 << 16);  // "Rotate WV" 45.00
    EXPECT_EQ(value(23).u.cd.value.red, 192);   // "Diffuse" light grey
    EXPECT_EQ(value(23).u.cd.value.green, 192);
    EXPECT_EQ(value(23).u.cd.value.blue, 192);
    EXPECT_EQ(value(29).u.bd.value, 1);       // "Glass" on in Basement
    EXPECT_EQ(value(34).u.ld.data, nullptr);  // "Texture Reflection" no layer
    EXPECT_EQ(value(44).u.bd.value, 0);       // "Cut Alpha" off
    EXPECT_EQ(value(5).u.path_d.path_id, 0);  // no mask chosen
    // "Position" 50 %, 50 % becomes the layer centre in pixels.
    EXPECT_EQ(value(20).u.td.x_value, 320 << 16);
    EXPECT_EQ(value(20).u.td.y_value, 180 << 16);
    EXPECT_EQ(finish_effect(*effect), PF_Err_NONE);
}

// ---- failures -------------------------------------------------------------------------------

class SetupFailures : public HostAccountingTest {};

TEST_F(SetupFailures, AnAddParamFailureAtTheTenthStopsWithNineAdded) {
    for (const ModuleCase& m : all_modules()) {
        auto module = load_test_module(m.file);
        ASSERT_TRUE(module);
        auto effect = create_effect(*module, 640, 360);
        effect->faults.add_param_fail_at = 10;
        effect->faults.add_param_error = 517;  // any code of the host's: passed on unchanged
        effect->in_params_setup = true;
        PF_OutData out;
        std::memset(&out, 0x5A, sizeof out);
        const int32_t untouched = out.num_params;
        EXPECT_EQ(call_module(*effect, PF_Cmd_PARAMS_SETUP, out), 517) << m.name;
        effect->in_params_setup = false;
        EXPECT_EQ(effect->add_param_calls, 10) << m.name;  // nothing tried after the failure
        EXPECT_EQ(stored_param_count(effect->params), 9) << m.name;
        EXPECT_EQ(out.num_params, untouched) << m.name;
        EXPECT_EQ(effect->register_ui_calls, 0) << m.name;
    }
}

TEST_F(SetupFailures, RegisterUiResultIsTheHandlersResult) {
    auto module = load_test_module("TessalineUp.AEX");
    ASSERT_TRUE(module);
    auto effect = create_effect(*module, 640, 360);
    effect->faults.register_ui_result = PF_Err_INTERNAL_STRUCT_DAMAGED;
    EXPECT_EQ(run_command(*effect, PF_Cmd_PARAMS_SETUP), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(effect->num_params, 43);  // set before the UI was registered
    EXPECT_EQ(stored_param_count(effect->params), 42);
    EXPECT_EQ(effect->register_ui_calls, 1);
}

}  // namespace
