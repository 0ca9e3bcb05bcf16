// The greying handlers of Up and Single against a basic suite that records every call: which
// PF_UpdateParamUI calls go out, with which copies, and that params[] is never written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "params/param_indices.h"
#include "shell/param_ui.h"

namespace {

// These tests call the update-UI and changed-parameter handlers with a basic suite whose callbacks
// record what they receive. A test prepares a params[] array with a chosen kind, runs a handler
// through in_ and out_, then compares the acquire/release log and the list of updates with what
// the kind calls for. The callbacks are plain functions, so the records and the switches that
// steer them are globals. The fixture resets them before each test, and loops that run a handler
// repeatedly clear the records on every pass.
struct UpdateCall {
    PF_ParamIndex index;
    PF_ParamDef def;
};

std::vector<std::string> g_suite_log;
std::vector<UpdateCall> g_updates;
// This is what record_update returns, so a test can make every update fail while the calls are
// still recorded.
PF_Err g_update_result = PF_Err_NONE;
bool g_offer_suite = true;

PF_Err record_update(PF_ProgPtr, PF_ParamIndex index, const PF_ParamDef* def) {
    // The definition is copied during the call, so later checks do not depend on how long the
    // caller's record lives.
    g_updates.push_back({index, *def});
    return g_update_result;
}
const PF_ParamUtilsSuite1 g_suite = {record_update};

SPErr acquire(const char* name, int32_t version, const void** suite) {
    g_suite_log.push_back(std::string("acquire ") + name + " " + std::to_string(version));
    if (!g_offer_suite) return 1;  // leaves *suite as acquire_suite set it: null
    *suite = &g_suite;
    return 0;
}
SPErr release(const char* name, int32_t version) {
    g_suite_log.push_back(std::string("release ") + name + " " + std::to_string(version));
    return 0;
}

// A params[] array of `count` definitions, every one carrying marks in each field so that a
// copy can be told from a made-up record.
struct Params {
    std::vector<PF_ParamDef> defs;
    // The pointers refer to elements of defs. Resizing defs would leave them dangling, and a
    // copied Params would still point into the original.
    std::vector<PF_ParamDef*> pointers;
    explicit Params(int32_t count) : defs(count), pointers(count) {
        for (int32_t i = 0; i < count; ++i) {
            PF_ParamDef& d = defs[i];
            // Zeroing the whole record also clears any padding, which the byte-wise comparisons in
            // the tests would otherwise see as random differences.
            std::memset(&d, 0, sizeof d);
            d.param_type = PF_Param_SLIDER;
            std::snprintf(d.name, sizeof d.name, "param %d", i);
            d.ui_flags = PF_PUI_STD_CONTROL_ONLY;
            d.ui_width = static_cast<int16_t>(i);
            d.uu_id = 1000 + i;
            d.u.sd.value = 7 * i;
            pointers[i] = &d;
        }
    }
    // This turns the slider made by the constructor into a popup. Call it before taking a snapshot
    // of defs, or the change would look like a write by the handler.
    void set_kind(PF_ParamIndex index, int32_t kind) {
        defs[index].param_type = PF_Param_POPUP;
        defs[index].u.pd.value = kind;
    }
};

class KindRuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_suite_log.clear();
        g_updates.clear();
        g_update_result = PF_Err_NONE;
        g_offer_suite = true;
        in_.pica_basicP = &basic_;
        // The pointer is only passed along; record_update ignores it, so it is not dereferenced
        // here.
        in_.effect_ref = reinterpret_cast<PF_ProgPtr>(0x1234);
    }
    SPBasicSuite basic_{acquire, release};
    PF_InData in_{};
    PF_OutData out_{};
};

// This is the full log of one successful use: a single acquire followed by its matching release.
// Comparing the whole vector also catches a second acquire or a missing release.
const std::vector<std::string> kOneUse = {"acquire PF Param Utils Suite 1",
                                          "release PF Param Utils Suite 1"};

struct RuleCase {
    const char* name;
    bool single;  // else Up
    int32_t kind;
    // Each pair is a parameter index and whether the definition sent for it must carry the
    // disabled bit.
    std::vector<std::pair<PF_ParamIndex, bool>> greyed;  // in the order of the calls
};

TEST_F(KindRuleTest, EachKindSendsTheTargetsInTableOrderWithTheirBitSetOrCleared) {
    // Kind 0 for Up lies outside the named kinds and must clear both targets, the same result as
    // kind 3. For Single, kinds 1 and 2 share one pattern, and kinds 3 and 4 share its exact
    // inverse.
    const RuleCase cases[] = {
        {"Up Kind#1", false, 1, {{9, false}, {10, true}}},
        {"Up Kind2", false, 2, {{9, true}, {10, false}}},
        {"Up Kind3", false, 3, {{9, false}, {10, false}}},
        {"Up out of range", false, 0, {{9, false}, {10, false}}},
        {"Single Zavitok 01", true, 1, {{4, false}, {6, true}, {7, true}, {8, true}, {12, true}}},
        {"Single Zavitok 02", true, 2, {{4, false}, {6, true}, {7, true}, {8, true}, {12, true}}},
        {"Single Filices 01",
         true,
         3,
         {{4, true}, {6, false}, {7, false}, {8, false}, {12, false}}},
        {"Single Felices 02",
         true,
         4,
         {{4, true}, {6, false}, {7, false}, {8, false}, {12, false}}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_suite_log.clear();
        g_updates.clear();
        const int32_t count = c.single ? SingleParam::kNumParams : UpParam::kNumParams;
        const PF_ParamIndex kind_index =
            c.single ? SingleParam::kPatternKind : UpParam::kTessalineKind;
        Params params(count);
        params.set_kind(kind_index, c.kind);
        // Half the targets start greyed, so both directions of the bit are seen.
        for (size_t i = 0; i < c.greyed.size(); i += 2)
            params.defs[c.greyed[i].first].ui_flags |= PF_PUI_DISABLED;
        // The snapshot must follow set_kind and the initial greying, since it is both the base for
        // the expected copies and the proof that params[] stayed untouched. With Up kind 1, index
        // 9 starts greyed and must be sent cleared, while 10 starts clear and must be sent greyed.
        // With kind 2 both already have the right state and must still be sent.
        const std::vector<PF_ParamDef> before = params.defs;

        const PF_Err err =
            c.single ? single_update_params_ui(&in_, &out_, params.pointers.data(), nullptr)
                     : up_update_params_ui(&in_, &out_, params.pointers.data(), nullptr);
        EXPECT_EQ(err, PF_Err_NONE);
        EXPECT_EQ(g_suite_log, kOneUse) << "update-UI applies the rule once";
        // This has to stop the test on a mismatch, because the loop below indexes g_updates by the
        // position in the expected list.
        ASSERT_EQ(g_updates.size(), c.greyed.size());
        for (size_t i = 0; i < c.greyed.size(); ++i) {
            const auto [index, greyed] = c.greyed[i];
            EXPECT_EQ(g_updates[i].index, index);
            const PF_ParamDef& sent = g_updates[i].def;
            EXPECT_EQ((sent.ui_flags & PF_PUI_DISABLED) != 0, greyed) << "index " << index;
            // The copy is the whole current definition with only that bit changed.
            PF_ParamDef expected = before[index];
            // The other flag, PF_PUI_STD_CONTROL_ONLY, must survive, so the expected value changes
            // one bit of the original flags instead of assigning a new set.
            expected.ui_flags = greyed ? (expected.ui_flags | PF_PUI_DISABLED)
                                       : (expected.ui_flags & ~PF_PUI_DISABLED);
            // Comparing all bytes catches a record built from scratch: its name, width, uu_id or
            // value would lack the marks given by Params.
            EXPECT_EQ(std::memcmp(&sent, &expected, sizeof sent), 0) << "index " << index;
        }
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(std::memcmp(&params.defs[i], &before[i], sizeof before[i]), 0)
                << "params[" << i << "] was written";
    }
}

TEST_F(KindRuleTest, OnlyTheKindIndexActsAndOnlyIt) {
    struct Plugin {
        const char* name;
        // The pointer type includes noexcept, so a handler that loses that guarantee no longer
        // converts and the table stops compiling.
        PF_Err (*changed)(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*,
                          PF_ParamIndex) noexcept;
        int32_t count;
        PF_ParamIndex kind_index;
    };
    const Plugin plugins[] = {
        {"Up", up_changed_param, UpParam::kNumParams, UpParam::kTessalineKind},
        {"Single", single_changed_param, SingleParam::kNumParams, SingleParam::kPatternKind},
    };
    for (const Plugin& p : plugins) {
        SCOPED_TRACE(p.name);
        Params params(p.count);
        params.set_kind(p.kind_index, 2);
        // The range goes past both ends of the array: -1, then count and count + 1. An index
        // outside the set must be ignored like any other parameter that is not the kind.
        for (PF_ParamIndex index = -1; index <= p.count + 1; ++index) {
            g_suite_log.clear();
            g_updates.clear();
            EXPECT_EQ(p.changed(&in_, &out_, params.pointers.data(), nullptr, index), PF_Err_NONE);
            if (index == p.kind_index) {
                EXPECT_EQ(g_suite_log, kOneUse);
                // Any update is enough here; the exact targets and their order are checked by the
                // table test above.
                EXPECT_FALSE(g_updates.empty());
            } else {
                EXPECT_TRUE(g_suite_log.empty()) << "index " << index << " acquired a suite";
                EXPECT_TRUE(g_updates.empty()) << "index " << index;
            }
        }
    }
}

TEST_F(KindRuleTest, WithoutTheSuiteOrTheBasicSuiteNothingIsSent) {
    Params params(UpParam::kNumParams);
    params.set_kind(UpParam::kTessalineKind, 2);

    // With the offer withdrawn, acquire logs the request but returns 1 and sets no suite, so the
    // handler must stop there and still report no error.
    g_offer_suite = false;
    EXPECT_EQ(up_update_params_ui(&in_, &out_, params.pointers.data(), nullptr), PF_Err_NONE);
    EXPECT_EQ(g_suite_log, std::vector<std::string>{"acquire PF Param Utils Suite 1"})
        << "a suite not obtained is not released";
    EXPECT_TRUE(g_updates.empty());

    g_suite_log.clear();
    // Now there is no basic suite to ask at all. Both handlers must return before any call, hence
    // the empty log instead of a lone acquire.
    in_.pica_basicP = nullptr;
    EXPECT_EQ(up_update_params_ui(&in_, &out_, params.pointers.data(), nullptr), PF_Err_NONE);
    EXPECT_EQ(
        up_changed_param(&in_, &out_, params.pointers.data(), nullptr, UpParam::kTessalineKind),
        PF_Err_NONE);
    EXPECT_TRUE(g_suite_log.empty());
    EXPECT_TRUE(g_updates.empty());
}

TEST_F(KindRuleTest, AFailingUpdateIsIgnoredAndTheSuiteStillReleased) {
    Params params(SingleParam::kNumParams);
    params.set_kind(SingleParam::kPatternKind, 3);
    g_update_result = PF_Err_BAD_CALLBACK_PARAM;
    EXPECT_EQ(single_changed_param(&in_, &out_, params.pointers.data(), nullptr,
                                   SingleParam::kPatternKind),
              PF_Err_NONE);
    // Single has five targets, 4, 6, 7, 8 and 12, so a count of 5 shows that the first error did
    // not end the loop.
    EXPECT_EQ(g_updates.size(), 5u) << "every target is still sent";
    EXPECT_EQ(g_suite_log, kOneUse);
}

TEST(KindRules, LastIndicesAreThoseOfTheParameterSets) {
    // Plain numbers are used on purpose of comparison: a parameter inserted or moved in the enums
    // would shift the rules and fail here.
    EXPECT_EQ(kUpKindRule.last_index, 42);
    EXPECT_EQ(kSingleKindRule.last_index, 37);
    EXPECT_EQ(kUpKindRule.kind_index, 8);
    EXPECT_EQ(kSingleKindRule.kind_index, 3);
}

}  // namespace
