// The shared dispatcher against a binding whose handlers record what reached them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "shell/dispatch.h"
#include "shell/global_setup.h"

namespace {

// The defaults mean "not passed": a handler that receives neither an index nor an event record
// leaves changed at -1 and event null.
struct Call {
    const char* handler;
    PF_ParamIndex changed = -1;
    PF_EventExtra* event = nullptr;
};
// Handlers are plain functions with no context argument, so they record into this global. It
// outlives each test, so a test that reads it clears it first.
std::vector<Call> g_calls;

// Defines a handler with the common four-argument signature. Each use gives its own nonzero
// result, so a returned value identifies the handler it came from and can't be mistaken for
// PF_Err_NONE. The two handlers that take a fifth argument are written out below.
#define RECORDING_HANDLER(fn, text, result)                                     \
    PF_Err fn(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) noexcept { \
        g_calls.push_back({text});                                              \
        return result;                                                          \
    }
// The recorded text follows the binding's field name, not always the function's: update_ui records
// "update_params_ui".
RECORDING_HANDLER(about, "about", 101)
RECORDING_HANDLER(params_setup, "params_setup", 104)
RECORDING_HANDLER(sequence_setup, "sequence_setup", 105)
RECORDING_HANDLER(sequence_resetup, "sequence_resetup", 106)
RECORDING_HANDLER(sequence_setdown, "sequence_setdown", 108)
RECORDING_HANDLER(render, "render", 111)
RECORDING_HANDLER(update_ui, "update_params_ui", 114)

PF_Err changed(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*,
               PF_ParamIndex index) noexcept {
    g_calls.push_back({"changed_param", index});
    return 113;
}

PF_Err event(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra* extra) noexcept {
    // The -1 only fills the changed position, so that extra lands in event, the third member. The
    // pointer is stored without being read.
    g_calls.push_back({"event", -1, extra});
    return 115;
}

// Fills in a handler for every route the tests expect to be called. When a selector then reaches
// no handler, the reason is the dispatcher's routing and not an empty field.
PluginBinding full_binding() {
    PluginBinding b;
    b.about = about;
    b.params_setup = params_setup;
    b.sequence_setup = sequence_setup;
    b.sequence_resetup = sequence_resetup;
    b.sequence_setdown = sequence_setdown;
    b.render = render;
    b.changed_param = changed;
    b.update_params_ui = update_ui;
    b.event = event;
    return b;
}

struct Route {
    PF_Cmd cmd;
    const char* handler;  // null: no handler is called
    PF_Err result;
};

TEST(Dispatch, EachSelectorReachesItsHandlerAndReturnsItsResult) {
    // The rows with a null handler mix named selectors, plain numbers and the extremes 0x7FFFFFFF
    // and -1; all must answer PF_Err_NONE. PF_Cmd_USER_CHANGED_PARAM and PF_Cmd_EVENT are left out
    // because this loop passes no extra record; the next test covers them.
    const Route routes[] = {
        {PF_Cmd_ABOUT, "about", 101},
        {PF_Cmd_PARAMS_SETUP, "params_setup", 104},
        {PF_Cmd_SEQUENCE_SETUP, "sequence_setup", 105},
        {PF_Cmd_SEQUENCE_RESETUP, "sequence_resetup", 106},
        {PF_Cmd_SEQUENCE_FLATTEN, "sequence_setdown", 108},  // one handler for both
        {PF_Cmd_SEQUENCE_SETDOWN, "sequence_setdown", 108},
        {PF_Cmd_RENDER, "render", 111},
        {PF_Cmd_UPDATE_PARAMS_UI, "update_params_ui", 114},
        {2, nullptr, PF_Err_NONE},
        {PF_Cmd_DO_DIALOG, nullptr, PF_Err_NONE},
        {PF_Cmd_FRAME_SETUP, nullptr, PF_Err_NONE},
        {PF_Cmd_FRAME_SETDOWN, nullptr, PF_Err_NONE},
        {16, nullptr, PF_Err_NONE},
        {0x7FFFFFFF, nullptr, PF_Err_NONE},
        {-1, nullptr, PF_Err_NONE},
    };
    const PluginBinding binding = full_binding();
    for (const Route& r : routes) {
        // Cleared for each row, so a size of 1 below proves exactly one call for this selector.
        g_calls.clear();
        PF_InData in{};
        PF_OutData out{};
        EXPECT_EQ(dispatch_command(binding, r.cmd, &in, &out, nullptr, nullptr, nullptr), r.result)
            << "selector " << r.cmd;
        if (r.handler) {
            // This must be an ASSERT: it leaves the test when the list is empty, before g_calls[0]
            // would read past its end.
            ASSERT_EQ(g_calls.size(), 1u) << "selector " << r.cmd;
            EXPECT_STREQ(g_calls[0].handler, r.handler) << "selector " << r.cmd;
        } else {
            EXPECT_TRUE(g_calls.empty()) << "selector " << r.cmd;
        }
    }
}

TEST(Dispatch, ChangedParamGetsTheIndexFromExtraAndEventGetsTheRecord) {
    const PluginBinding binding = full_binding();
    g_calls.clear();
    PF_InData in{};
    PF_OutData out{};
    // The index 8 differs from the recorder's default of -1, so finding 8 in the call shows that
    // it came out of this record.
    PF_UserChangedParamExtra changed_extra{8};
    EXPECT_EQ(dispatch_command(binding, PF_Cmd_USER_CHANGED_PARAM, &in, &out, nullptr, nullptr,
                               &changed_extra),
              113);
    PF_EventExtra event_extra{};
    EXPECT_EQ(dispatch_command(binding, PF_Cmd_EVENT, &in, &out, nullptr, nullptr, &event_extra),
              115);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].changed, 8);
    // Compares addresses: the handler must get the caller's own record, not a copy. The list isn't
    // cleared between the two dispatches, so this call is the second entry.
    EXPECT_EQ(g_calls[1].event, &event_extra);

    // Without an extra record there is no index to read: nothing changes, handler not called.
    g_calls.clear();
    EXPECT_EQ(
        dispatch_command(binding, PF_Cmd_USER_CHANGED_PARAM, &in, &out, nullptr, nullptr, nullptr),
        PF_Err_NONE);
    EXPECT_TRUE(g_calls.empty());
}

TEST(Dispatch, NullHandlersAnswerNoneAndLeaveOutDataAlone) {
    const PluginBinding empty;
    for (PF_Cmd cmd :
         {PF_Cmd_ABOUT, PF_Cmd_PARAMS_SETUP, PF_Cmd_SEQUENCE_SETUP, PF_Cmd_SEQUENCE_RESETUP,
          PF_Cmd_SEQUENCE_FLATTEN, PF_Cmd_SEQUENCE_SETDOWN, PF_Cmd_RENDER,
          PF_Cmd_USER_CHANGED_PARAM, PF_Cmd_UPDATE_PARAMS_UI, PF_Cmd_EVENT}) {
        PF_InData in{};
        PF_OutData out, before;
        // A nonzero fill makes any write visible, even one that only clears a field; starting from
        // zeroed data, such a write would go unnoticed.
        std::memset(&out, 0x5A, sizeof out);
        before = out;
        EXPECT_EQ(dispatch_command(empty, cmd, &in, &out, nullptr, nullptr, nullptr), PF_Err_NONE)
            << "selector " << cmd;
        EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << "selector " << cmd;
    }
}

TEST(Dispatch, GlobalSetupAnswersVersionAndFlagsWhateverTheBinding) {
    const PluginBinding empty;
    PF_InData in{};
    PF_OutData out{};
    // With no handlers bound, the version and flags checked below can only come from the
    // dispatcher's own handling of this selector.
    EXPECT_EQ(dispatch_command(empty, PF_Cmd_GLOBAL_SETUP, &in, &out, nullptr, nullptr, nullptr),
              PF_Err_NONE);
    EXPECT_EQ(out.my_version, 0x80600u);
    EXPECT_EQ(out.out_flags, 0x6008454);
    EXPECT_EQ(dispatch_command(empty, PF_Cmd_GLOBAL_SETDOWN, &in, &out, nullptr, nullptr, nullptr),
              PF_Err_NONE);
}

}  // namespace
