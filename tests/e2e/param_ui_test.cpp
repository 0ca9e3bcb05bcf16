// Greying by kind through the real modules and the host's "PF Param Utils Suite": the `ui`
// command's tables, switching kinds on one instance, Basement's silence, and the suite's rules.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "controls_fixture.h"
#include "host/param_store.h"
#include "host/param_utils_suite.h"
#include "host/suite_registry.h"
#include "params/param_indices.h"

namespace {

using Json = nlohmann::json;

// Adds nothing to ControlsTest; it only groups these tests under a name of their own.
class ParamUi : public ControlsTest {};

// The count is a running total, so tests read it before and after a command and compare the
// difference, never the absolute value.
int64_t param_utils_acquisitions() {
    return host_suite_acquisitions(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1);
}

// `tessaline ui` with one --set, as index -> enabled.
std::map<int, bool> ui_table(const char* module, const std::string& set, size_t expected_count) {
    // Checks in this helper are EXPECT rather than ASSERT because gtest's fatal assertions need a
    // function returning void.
    CliResult r = run_tessaline({"ui", module, "--set", set, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<int, bool> enabled;
    // A failed command yields an empty map before its output is parsed; the caller's size check
    // then stops the test.
    if (r.status != 0) return enabled;
    const Json doc = Json::parse(r.out);
    EXPECT_EQ(doc.size(), 1u) << "only \"params\"";
    EXPECT_EQ(doc.at("params").size(), expected_count);
    // Rows must run 1, 2, 3 and so on without a gap. Index 0 has no row, which is why callers
    // expect one less than kNumParams.
    int next = 1;
    for (const Json& p : doc.at("params")) {
        EXPECT_EQ(p.at("index").get<int>(), next++) << "every parameter, in index order";
        EXPECT_TRUE(p.at("label").is_string());
        // Keyed by the index the command printed, so a repeated index would collapse into one
        // entry and leave the map smaller than the caller expects.
        enabled[p.at("index").get<int>()] = p.at("enabled").get<bool>();
    }
    return enabled;
}

TEST_F(ParamUi, UiCommandGreysWhatTheKindDoesNotUse) {
    struct Case {
        const char* module;
        const char* set;
        std::set<int> greyed;  // every other parameter is enabled
    };
    const Case cases[] = {
        {"up", "Tessaline Kind=Kind#1", {10}},
        {"up", "Tessaline Kind=Kind2", {9}},
        {"up", "Tessaline Kind=Kind3", {}},
        {"single", "Pattern Kind=Zavitok 01", {6, 7, 8, 12}},
        {"single", "Pattern Kind=Zavitok 02", {6, 7, 8, 12}},
        {"single", "Pattern Kind=Filices 01", {4}},
        {"single", "Pattern Kind=Felices 02", {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.set);
        const bool up = std::string(c.module) == "up";
        const size_t count = (up ? UpParam::kNumParams : SingleParam::kNumParams) - 1;
        const std::map<int, bool> enabled = ui_table(c.module, c.set, count);
        // Fatal on purpose: with an empty map the loop below would pass without checking anything,
        // and at() would throw.
        ASSERT_EQ(enabled.size(), count);
        // The greyed set is the whole expectation. With "up" and Kind2 it is {9}, so 9 must be off
        // and every other index, 10 included, must be on.
        for (const auto& [index, on] : enabled)
            EXPECT_EQ(on, c.greyed.count(index) == 0) << "index " << index;
        // The loop already covers this index; stating it separately keeps the requirement even if
        // a greyed set above is edited.
        if (!up) {
            EXPECT_TRUE(enabled.at(SingleParam::kTriangles)) << "\"N Triangles\"";
        }
    }
}

TEST_F(ParamUi, UiCommandTextNamesEachState) {
    CliResult r = run_tessaline({"ui", "up", "--set", "Tessaline Kind=Kind2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The search text includes the padding and the newline, so column widths are part of what is
    // checked, as is the right alignment of 9 under 10.
    EXPECT_NE(r.out.find("  9  Max Iterations           greyed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 10  Max Triangles            enabled\n"), std::string::npos) << r.out;
    // A choice the popup does not have must end with status 2 and an error naming the parameter.
    CliResult bad = run_tessaline({"ui", "up", "--set", "Tessaline Kind=Kind9"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("Tessaline Kind"), std::string::npos) << bad.err;
}

// Kinds switched on one instance: the copies carry the current state, and the rule both sets
// and clears the bit.
TEST_F(ParamUi, SwitchingTheKindOnOneInstanceReversesTheStates) {
    struct Step {
        // Popup values count from 1, so 2 selects the second choice.
        int32_t kind;
        std::map<PF_ParamIndex, bool> enabled;
    };
    struct Case {
        const ModuleCase& module;
        PF_ParamIndex kind_index;
        std::vector<Step> steps;
    };
    // The order matters, since each step starts from the flags the previous one left. For the
    // first module, 2 to 3 must clear the bit on 9, 3 to 1 must set it on 10, and 1 to 2 must flip
    // both at once. In the second, 5 is a control that stays enabled while its neighbours change.
    const Case cases[] = {
        {all_modules()[1],
         UpParam::kTessalineKind,
         {{2, {{9, false}, {10, true}}},
          {3, {{9, true}, {10, true}}},
          {1, {{9, true}, {10, false}}},
          {2, {{9, false}, {10, true}}}}},
        {all_modules()[2],
         SingleParam::kPatternKind,
         {{3, {{4, false}, {5, true}, {6, true}, {7, true}, {8, true}, {12, true}}},
          {2, {{4, true}, {5, true}, {6, false}, {7, false}, {8, false}, {12, false}}},
          {4, {{4, false}, {5, true}, {6, true}, {7, true}, {8, true}, {12, true}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module.name);
        StartedEffect s = start_test_effect(c.module);
        ASSERT_TRUE(s);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.kind);
            // Writes the choice straight into the host's stored value, with no user-changed
            // command, so the update command alone has to bring the states into line.
            stored_param(s.effect->params, c.kind_index)->value.u.pd.value = step.kind;
            EXPECT_EQ(run_command(*s.effect, PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
            for (const auto& [index, on] : step.enabled) {
                EXPECT_EQ(param_enabled(*s.effect, index), on) << "index " << index;
                // What the host shows is also what the module sees in params[] next time.
                EXPECT_EQ(
                    (stored_param(s.effect->params, index)->value.ui_flags & PF_PUI_DISABLED) == 0,
                    on);
            }
        }
    }
}

TEST_F(ParamUi, OnlyTheKindIndexAcquiresTheSuite) {
    struct Case {
        const ModuleCase& module;
        PF_ParamIndex kind_index;
        std::set<PF_ParamIndex> targets;
    };
    const Case cases[] = {
        {all_modules()[1], UpParam::kTessalineKind, {9, 10}},
        {all_modules()[2], SingleParam::kPatternKind, {4, 6, 7, 8, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module.name);
        StartedEffect s = start_test_effect(c.module);
        ASSERT_TRUE(s);
        // Runs from 0 through num_params inclusive, one step beyond the stored parameters at each
        // end; those two indices must also return no error and touch nothing.
        for (PF_ParamIndex index = 0; index <= s.effect->num_params; ++index) {
            const int64_t before = param_utils_acquisitions();
            // Emptied for each index, so that updates left by the kind index are not credited to
            // the ones after it.
            s.effect->ui_updates.clear();
            PF_UserChangedParamExtra extra{index};
            EXPECT_EQ(run_command(*s.effect, PF_Cmd_USER_CHANGED_PARAM, nullptr, &extra),
                      PF_Err_NONE);
            std::set<PF_ParamIndex> updated;
            // A set hides repeated updates of one index; the call count after the loop is what
            // would expose them.
            for (const auto& update : s.effect->ui_updates)
                updated.insert(update.first);
            if (index == c.kind_index) {
                EXPECT_EQ(param_utils_acquisitions(), before + 1);
                // The full target list is updated whatever the current kind, including parameters
                // that end up enabled, so that old greying gets cleared.
                EXPECT_EQ(updated, c.targets);
            } else {
                EXPECT_EQ(param_utils_acquisitions(), before) << "index " << index;
                EXPECT_TRUE(updated.empty()) << "index " << index;
            }
        }
        // The update-UI command visits every index and so applies the rule exactly once.
        const int64_t before = param_utils_acquisitions();
        // One call per target is expected: 2 for the first case, 5 for the second.
        const int64_t calls = host_param_ui_calls();
        EXPECT_EQ(run_command(*s.effect, PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
        EXPECT_EQ(param_utils_acquisitions(), before + 1);
        EXPECT_EQ(host_param_ui_calls(), calls + static_cast<int64_t>(c.targets.size()));
    }
}

TEST_F(ParamUi, BasementAnswersBothCommandsAndChangesNothing) {
    StartedEffect s = start_test_effect(all_modules()[0]);
    ASSERT_TRUE(s);
    const int64_t before = param_utils_acquisitions();
    const int64_t calls = host_param_ui_calls();
    // Basement also has "Tessaline Kind" at index 8: it greys nothing by it.
    for (PF_ParamIndex index : {2, 8, 9, 10, 44}) {
        PF_UserChangedParamExtra extra{index};
        for (PF_Cmd cmd : {PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI}) {
            PF_OutData out, before_out;
            // A non-zero fill makes any write to the output visible, even one that only stores
            // zeros.
            std::memset(&out, 0x3C, sizeof out);
            before_out = out;
            // Uses call_module because the test needs to supply and then inspect its own output
            // structure.
            EXPECT_EQ(call_module(*s.effect, cmd, out, nullptr, &extra), PF_Err_NONE);
            EXPECT_EQ(std::memcmp(&out, &before_out, sizeof out), 0) << "selector " << cmd;
        }
    }
    EXPECT_EQ(param_utils_acquisitions(), before);
    EXPECT_EQ(host_param_ui_calls(), calls);
    EXPECT_TRUE(s.effect->ui_updates.empty());
    for (PF_ParamIndex i = 1; i < s.effect->num_params; ++i)
        EXPECT_TRUE(param_enabled(*s.effect, i));
}

TEST_F(ParamUi, WithoutABasicSuiteNothingChanges) {
    struct Case {
        const ModuleCase& module;
        PF_ParamIndex kind_index;
        int32_t kind;  // one that greys something
    };
    // Kind 2 would grey index 9 in the first module and kind 3 would grey index 4 in the second,
    // so a rule that still ran would show.
    const Case cases[] = {{all_modules()[1], UpParam::kTessalineKind, 2},
                          {all_modules()[2], SingleParam::kPatternKind, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module.name);
        StartedEffect s = start_test_effect(c.module);
        ASSERT_TRUE(s);
        stored_param(s.effect->params, c.kind_index)->value.u.pd.value = c.kind;
        // Set only after the effect has started, so setup itself runs with the suite available.
        s.effect->faults.no_basic_suite = true;
        const int64_t calls = host_param_ui_calls();
        PF_UserChangedParamExtra extra{c.kind_index};
        // A missing suite is not an error for the module: both commands must still report success.
        EXPECT_EQ(run_command(*s.effect, PF_Cmd_UPDATE_PARAMS_UI), PF_Err_NONE);
        EXPECT_EQ(run_command(*s.effect, PF_Cmd_USER_CHANGED_PARAM, nullptr, &extra), PF_Err_NONE);
        EXPECT_EQ(host_param_ui_calls(), calls);
        EXPECT_TRUE(s.effect->ui_updates.empty());
        for (PF_ParamIndex i = 1; i < s.effect->num_params; ++i)
            EXPECT_TRUE(param_enabled(*s.effect, i)) << "index " << i;
    }
}

// The host's side: PF_UpdateParamUI only while the suite is held, for a parameter that exists.
TEST_F(ParamUi, HostRecordsUpdatesOnlyWhileTheSuiteIsHeld) {
    StartedEffect s = start_test_effect(all_modules()[1]);
    ASSERT_TRUE(s);
    // The host's reference is the effect's own address; further down, the address of an unrelated
    // object is passed to show that it is refused.
    PF_ProgPtr ref = reinterpret_cast<PF_ProgPtr>(s.effect.get());
    SPBasicSuite* basic = host_basic_suite();
    const void* table = nullptr;
    ASSERT_EQ(basic->AcquireSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1, &table), 0);
    const auto* suite = static_cast<const PF_ParamUtilsSuite1*>(table);
    // A copy, so the edits below reach the stored parameter only if the host applies them.
    PF_ParamDef def = stored_param(s.effect->params, 9)->value;
    def.ui_flags |= PF_PUI_DISABLED;
    def.u.sd.value = 12345;  // not taken: only the UI state is

    const int64_t misuses = host_param_ui_misuses();
    // Valid indices are 1 to num_params - 1; this call and the next try the nearest values
    // outside.
    EXPECT_EQ(suite->PF_UpdateParamUI(ref, 0, &def), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(suite->PF_UpdateParamUI(ref, s.effect->num_params, &def), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(suite->PF_UpdateParamUI(ref, 9, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(suite->PF_UpdateParamUI(reinterpret_cast<PF_ProgPtr>(&def), 9, &def),
              PF_Err_BAD_CALLBACK_PARAM);
    // Each of the four refused calls counts as one misuse, and none leaves a recorded update.
    EXPECT_EQ(host_param_ui_misuses(), misuses + 4);
    EXPECT_TRUE(s.effect->ui_updates.empty());

    // Read before the accepted call, to show afterwards that 12345 did not replace it.
    const int32_t value = stored_param(s.effect->params, 9)->value.u.sd.value;
    EXPECT_EQ(suite->PF_UpdateParamUI(ref, 9, &def), PF_Err_NONE);
    EXPECT_EQ(s.effect->ui_updates.at(9), def.ui_flags);
    EXPECT_FALSE(param_enabled(*s.effect, 9));
    EXPECT_EQ(stored_param(s.effect->params, 9)->value.u.sd.value, value);
    // Ends the hold taken above; the table pointer stays in the test's hands for the last call.
    ASSERT_EQ(basic->ReleaseSuite(kPFParamUtilsSuite, kPFParamUtilsSuiteVersion1), 0);

    // A table kept after its release is refused.
    def.ui_flags &= ~PF_PUI_DISABLED;
    // The disabled bit was just cleared, so had this call been accepted, index 9 would become
    // enabled; its staying greyed proves nothing was applied.
    EXPECT_EQ(suite->PF_UpdateParamUI(ref, 9, &def), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host_param_ui_misuses(), misuses + 5);
    EXPECT_FALSE(param_enabled(*s.effect, 9));
}

}  // namespace
