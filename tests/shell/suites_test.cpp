// acquire_suite / release_suite against a basic suite that records its calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/suites.h"

namespace {

// These tests check the two helpers through which suites are obtained and given back. The fake
// callbacks append each call to a shared log, which a test clears before use, and the tests
// compare that log and the resulting pointer. Together they fix the rule that the pointer, not the
// returned code, tells whether a suite was obtained.
std::vector<std::string> g_log;
const int g_table = 42;

SPErr fake_acquire(const char* name, int32_t version, const void** suite) {
    g_log.push_back(std::string("acquire ") + name + " " + std::to_string(version));
    *suite = &g_table;
    return 7;  // a failure code the shell must not look at
}

SPErr fake_release(const char* name, int32_t version) {
    g_log.push_back(std::string("release ") + name + " " + std::to_string(version));
    return 7;
}

SPErr refusing_acquire(const char*, int32_t, const void**) {
    return 1;
}

TEST(Suites, AcquireAndReleaseGoThroughTheBasicSuite) {
    SPBasicSuite basic{fake_acquire, fake_release};
    PF_InData in{};
    in.pica_basicP = &basic;
    g_log.clear();
    // The pointer starts non-null, so a value left over from before cannot pass for the result.
    const void* suite = reinterpret_cast<const void*>(0x1);
    acquire_suite(&in, "PF Param Utils Suite", 1, &suite);
    // The fake returned 7 yet set the pointer, and that pointer must be kept.
    EXPECT_EQ(suite, &g_table);
    release_suite(&in, "PF Param Utils Suite", 1, suite);
    EXPECT_EQ(g_log, (std::vector<std::string>{"acquire PF Param Utils Suite 1",
                                               "release PF Param Utils Suite 1"}));
}

TEST(Suites, NullBasicSuiteLeavesThePointerNullAndCallsNothing) {
    PF_InData in{};
    in.pica_basicP = nullptr;
    const void* suite = reinterpret_cast<const void*>(0x1);  // a stale value is cleared
    acquire_suite(&in, "PF Path Query Suite", 1, &suite);
    EXPECT_EQ(suite, nullptr);
    // The suite passed here is non-null, so only the missing basic suite can be the reason to do
    // nothing.
    release_suite(&in, "PF Path Query Suite", 1, &g_table);  // must not dereference null
}

TEST(Suites, ARefusedSuiteStaysNullAndANullSuiteIsNotReleased) {
    // The refusing callback never touches the pointer, so the null expected below must come from
    // acquire_suite itself.
    SPBasicSuite basic{refusing_acquire, fake_release};
    PF_InData in{};
    in.pica_basicP = &basic;
    g_log.clear();
    const void* suite = reinterpret_cast<const void*>(0x1);
    acquire_suite(&in, "PF Path Data Suite", 1, &suite);
    EXPECT_EQ(suite, nullptr);
    release_suite(&in, "PF Path Data Suite", 1, suite);
    // The refusing acquire logs nothing, so an entry here could only come from a release of the
    // null suite.
    EXPECT_TRUE(g_log.empty());
}

}  // namespace
