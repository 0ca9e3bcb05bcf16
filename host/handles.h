// Host memory handles with accounting: the utility callbacks host_new_handle, host_lock_handle,
// host_unlock_handle, host_dispose_handle and host_get_handle_size.
//
// The callbacks carry no effect reference, so the accounting is process-wide. New handles are
// filled with the byte 0xA5, not zero, so that a module relying on zero-filled handles shows.
// A handle that is unknown (never made, or already disposed) is refused and counted as a
// misuse instead of being followed.
#pragma once

#include <cstdint>

#include "sdk/pf_effect.h"

// Largest handle the host gives out; larger requests get null, as a full memory would.
constexpr uint64_t kMaxHandleBytes = uint64_t{1} << 30;

PF_Handle host_new_handle(uint64_t size);
void* host_lock_handle(PF_Handle handle);
void host_unlock_handle(PF_Handle handle);
void host_dispose_handle(PF_Handle handle);
uint64_t host_get_handle_size(PF_Handle handle);

// Handles made and not yet disposed.
int64_t host_live_handles();
// Calls on unknown handles and unlocks of unlocked ones, since the process started.
int64_t host_handle_misuses();
// Whether `handle` is live.
bool host_handle_is_live(PF_Handle handle);

// Test hook: the next `successes` allocations succeed and every one after fails (null);
// a negative value turns failures off.
void host_handles_fail_after(int64_t successes);
