// `tessaline params MODULE --json` against each plug-in's committed listing; registration
// details the listing does not show; values of a fresh effect; add_param and register_ui
// failures.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <nlohmann/json.hpp>

#include "host/effect_instance.h"
#include "module_fixture.h"

namespace {

using nlohmann::json;

// ---- the committed listings ------------------------------------------------------------------

// Each plug-in's parameter list as `tessaline params MODULE --json` prints it, committed as
// tests/e2e/params/MODULE.json. A change to any label, type, range, default, precision, popup
// name or position shows here. When a change is meant, the listing is written anew with
//   tessaline params MODULE --json > tests/e2e/params/MODULE.json
// and the difference is reviewed with the change.
std::string committed_listing(const std::string& module) {
    const std::string path = std::string(TESSALINE_SOURCE_DIR) + "/tests/e2e/params/" + module +
                             ".json";
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

class ParamsCommand : public HostAccountingTest {};

TEST_F(ParamsCommand, JsonIsTheCommittedListing) {
    for (const char* module : {"basement", "up", "single"}) {
        SCOPED_TRACE(module);
        const std::string committed = committed_listing(module);
        ASSERT_FALSE(committed.empty()) << "no committed listing for " << module;
        const CliResult r = run_tessaline({"params", module, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        const json want = json::parse(committed);
        const json got = json::parse(r.out);
        if (got == want) continue;
        // Name the first entry that differs.
        EXPECT_EQ(got["num_params"], want["num_params"]);
        const json& g = got["params"];
        const json& w = want["params"];
        for (size_t i = 0; i < g.size() && i < w.size(); ++i) {
            if (g[i] != w[i]) {
                ADD_FAILURE() << "index " << i + 1 << ": printed " << g[i].dump() << ", committed "
                              << w[i].dump();
                break;
            }
        }
        EXPECT_EQ(g.size(), w.size());
        ADD_FAILURE() << "the printed listing differs from tests/e2e/params/" << module << ".json";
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
