// Host handles: accounting, refusal of unknown handles, and allocation failures on request.
#include <gtest/gtest.h>

#include <cstring>

#include "host/handles.h"

namespace {

// The live and misuse counters run on across tests, so each check compares with a snapshot taken
// at the start, not with zero.
TEST(Handles, LifecycleIsCounted) {
    const int64_t live = host_live_handles();
    const int64_t misuses = host_handle_misuses();
    PF_Handle h = host_new_handle(4800);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(host_live_handles(), live + 1);
    EXPECT_EQ(host_get_handle_size(h), 4800u);
    auto* bytes = static_cast<uint8_t*>(host_lock_handle(h));
    ASSERT_NE(bytes, nullptr);
    // Not zero-filled: a module must write what it reads.
    EXPECT_EQ(bytes[0], 0xA5);
    // Index 4799 is the last of the 4800 bytes, so the fill pattern has to reach the end of the
    // block.
    EXPECT_EQ(bytes[4799], 0xA5);
    host_unlock_handle(h);
    host_dispose_handle(h);
    EXPECT_EQ(host_live_handles(), live);
    EXPECT_EQ(host_handle_misuses(), misuses);
}

TEST(Handles, UnknownAndDisposedHandlesAreRefusedAndCounted) {
    const int64_t misuses = host_handle_misuses();
    PF_Handle h = host_new_handle(16);
    host_dispose_handle(h);
    // The misuses expected below are this second disposal, the lock after disposal and the unlock
    // without a lock. Disposing of `live` is valid and must not add a fourth.
    host_dispose_handle(h);                   // twice
    EXPECT_EQ(host_lock_handle(h), nullptr);  // after disposal
    PF_Handle live = host_new_handle(16);
    host_unlock_handle(live);  // never locked
    host_dispose_handle(live);
    EXPECT_EQ(host_handle_misuses(), misuses + 3);
}

TEST(Handles, FailuresOnRequestAndOverLargeRequests) {
    const int64_t live = host_live_handles();
    // The argument is how many more allocations succeed: with 1, `first` is granted and later
    // requests get null until -1 lifts the limit.
    host_handles_fail_after(1);
    PF_Handle first = host_new_handle(8);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(host_new_handle(8), nullptr);
    EXPECT_EQ(host_new_handle(8), nullptr);
    host_handles_fail_after(-1);
    // With the limit lifted, only the size can cause this refusal.
    EXPECT_EQ(host_new_handle(kMaxHandleBytes + 1), nullptr);
    host_dispose_handle(first);
    EXPECT_EQ(host_live_handles(), live);
}

}  // namespace
