// The real modules answer the host's selectors as their dispatch tables say.
#include <gtest/gtest.h>

#include <cstring>

#include "host/effect_instance.h"
#include "module_fixture.h"

namespace {

// Calls the loaded modules with plain selectors and checks the returned error together with the
// out_data record. Two tests build a fresh effect for each module and send selectors straight to
// it, so no start-up sequence runs in between; the third only compares loaded libraries. The base
// fixture compares the host's counters after each test, so a selector that kept a handle or suite
// fails in teardown.
class ModuleDispatch : public HostAccountingTest {};

// Calls `cmd` with out_data filled with a pattern; true when nothing in it changed.
bool leaves_out_data_alone(EffectInstance& effect, PF_Cmd cmd, PF_Err* err, void* extra = nullptr) {
    PF_OutData out, before;
    // A zero fill would hide a handler that writes zeros; with 0x5A in each byte such a write
    // shows up in the memcmp.
    std::memset(&out, 0x5A, sizeof out);
    before = out;
    *err = call_module(effect, cmd, out, nullptr, extra);
    return std::memcmp(&out, &before, sizeof out) == 0;
}

TEST_F(ModuleDispatch, SelectorsWithoutHandlersAnswerNoneAndTouchNothing) {
    for (const ModuleCase& m : all_modules()) {
        auto module = load_test_module(m.file);
        ASSERT_TRUE(module);
        auto effect = create_effect(*module, 640, 360);
        std::vector<PF_Cmd> silent = {
            2, PF_Cmd_DO_DIALOG, PF_Cmd_FRAME_SETUP, PF_Cmd_FRAME_SETDOWN, 16, 17, 255, 0x7FFFFFFF};
        if (std::string(m.short_name) == "basement") {
            // Basement greys nothing: neither parameter-UI selector has a handler.
            silent.push_back(PF_Cmd_USER_CHANGED_PARAM);
            silent.push_back(PF_Cmd_UPDATE_PARAMS_UI);
        }
        PF_UserChangedParamExtra extra{3};
        for (PF_Cmd cmd : silent) {
            PF_Err err = -1;
            EXPECT_TRUE(leaves_out_data_alone(*effect, cmd, &err, &extra))
                << m.name << ", selector " << cmd;
            EXPECT_EQ(err, PF_Err_NONE) << m.name << ", selector " << cmd;
        }
    }
}

TEST_F(ModuleDispatch, GlobalSetupMatchesThePiplAndSetdownAnswersNone) {
    for (const ModuleCase& m : all_modules()) {
        auto module = load_test_module(m.file);
        ASSERT_TRUE(module);
        auto effect = create_effect(*module, 640, 360);
        PF_OutData out{};
        EXPECT_EQ(call_module(*effect, PF_Cmd_GLOBAL_SETUP, out), PF_Err_NONE);
        EXPECT_EQ(out.my_version, 0x80600u) << m.name;
        EXPECT_EQ(out.out_flags, 0x6008454) << m.name;
        // The literals pin the values and these two lines tie the live answer to the module's
        // stored identity, so changing only one side fails.
        EXPECT_EQ(static_cast<int32_t>(out.my_version), module->identity.effect_version);
        EXPECT_EQ(out.out_flags, module->identity.global_out_flags);

        PF_Err err = -1;
        EXPECT_TRUE(leaves_out_data_alone(*effect, PF_Cmd_GLOBAL_SETDOWN, &err)) << m.name;
        EXPECT_EQ(err, PF_Err_NONE);
    }
}

TEST_F(ModuleDispatch, ModulesShareNothing) {
    // Three modules loaded at once are three separate libraries with separate entry points.
    auto basement = load_test_module("Tessaline.AEX");
    auto up = load_test_module("TessalineUp.AEX");
    auto single = load_test_module("TessalineSingle.AEX");
    // All three stay loaded to the end of the test, so the differing addresses cannot come from
    // one library reusing another's place after an unload.
    ASSERT_TRUE(basement && up && single);
    EXPECT_NE(basement->entry, up->entry);
    EXPECT_NE(up->entry, single->entry);
    EXPECT_NE(basement->info.resources, single->info.resources);
}

}  // namespace
