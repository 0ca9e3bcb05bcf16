/*
 * Gathers the separate tallies of handles, suites, parameters and mask paths into one struct and
 * turns such a struct into text.
 */
#include "host/host_counters.h"

#include "host/effect_instance.h"
#include "host/handles.h"
#include "host/path_suites.h"
#include "host/suite_registry.h"

HostCounters host_counters() {
    HostCounters c;
    // The getters run one after another with no lock held across them, so while other threads work
    // the fields may reflect slightly different moments.
    c.live_handles = host_live_handles();
    c.handle_misuses = host_handle_misuses();
    c.acquired_suites = host_acquired_suites();
    c.suite_misuses = host_suite_misuses();
    c.checked_out_params = host_checked_out_params();
    c.checkout_misuses = host_checkout_misuses();
    c.checked_out_paths = host_checked_out_paths();
    c.path_misuses = host_path_misuses();
    return c;
}

// Reads only the struct passed in, so a snapshot taken earlier prints as it was.
std::string describe_host_counters(const HostCounters& c) {
    return "live handles " + std::to_string(c.live_handles) + ", handle misuses " +
           std::to_string(c.handle_misuses) + ", suites held " + std::to_string(c.acquired_suites) +
           ", suite misuses " + std::to_string(c.suite_misuses) + ", parameters checked out " +
           std::to_string(c.checked_out_params) + ", checkout misuses " +
           std::to_string(c.checkout_misuses) + ", paths checked out " +
           std::to_string(c.checked_out_paths) + ", path misuses " + std::to_string(c.path_misuses);
}
