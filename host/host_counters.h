// Everything the host hands out and takes back, counted, so that every test can prove a module
// gave it all back: live handles, suites held, parameters checked out, and the misuses of each.
#pragma once

#include <cstdint>
#include <string>

struct HostCounters {
    int64_t live_handles = 0;
    int64_t handle_misuses = 0;
    int64_t acquired_suites = 0;
    int64_t suite_misuses = 0;
    int64_t checked_out_params = 0;
    int64_t checkout_misuses = 0;
    int64_t checked_out_paths = 0;  // mask paths (host/path_suites.h)
    int64_t path_misuses = 0;
};

HostCounters host_counters();
// "live handles 0, suites 0, ..." for failure messages.
std::string describe_host_counters(const HostCounters& counters);
