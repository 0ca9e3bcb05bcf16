/*
 * Keeps one process-wide table from name and version to a suite pointer and its counts. Modules
 * reach it through the two callbacks of the basic suite, while the host fills it by registering
 * suites and reads the counts back. Each access to the table takes the same mutex, so calls may
 * come from different threads.
 */
#include "host/suite_registry.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct SuiteEntry {
    const void* suite = nullptr;
    int64_t held = 0;          // acquired and not released
    int64_t acquisitions = 0;  // ever
};

struct SuiteRegistry {
    std::mutex mutex;
    std::map<std::pair<std::string, int32_t>, SuiteEntry> suites;
    int64_t misuses = 0;
};

// Built on first use, so a suite may register during the static initialisation of another source
// file.
SuiteRegistry& registry() {
    static SuiteRegistry r;
    return r;
}

SPErr acquire_suite_cb(const char* name, int32_t version, const void** suite) {
    // Cleared first, so a failed acquire leaves null for the module to test.
    if (suite) *suite = nullptr;
    SuiteRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // A null name skips the lookup, since a std::string cannot be built from null.
    auto it = name ? r.suites.find({name, version}) : r.suites.end();
    // A suite the host does not offer is no misuse: the module tests the pointer.
    if (it == r.suites.end() || !it->second.suite || !suite) return kSPSuiteNotFoundError;
    *suite = it->second.suite;
    ++it->second.held;
    ++it->second.acquisitions;
    return kSPNoError;
}

SPErr release_suite_cb(const char* name, int32_t version) {
    SuiteRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = name ? r.suites.find({name, version}) : r.suites.end();
    // Keeps held from going below zero: after one acquire and two releases, held is 0 and misuses
    // is 1.
    if (it == r.suites.end() || it->second.held == 0) {
        ++r.misuses;
        return kSPSuiteNotAcquiredError;
    }
    --it->second.held;
    return kSPNoError;
}

SPBasicSuite g_basic_suite = {acquire_suite_cb, release_suite_cb};

}  // namespace

SPBasicSuite* host_basic_suite() {
    return &g_basic_suite;
}

void register_host_suite(const char* name, int32_t version, const void* suite) {
    SuiteRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    // Creates the entry or changes only its pointer, so the counts survive a replacement.
    r.suites[{name, version}].suite = suite;
}

int64_t host_acquired_suites() {
    SuiteRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    int64_t held = 0;
    for (const auto& entry : r.suites)
        held += entry.second.held;
    return held;
}

int64_t host_suite_held(const char* name, int32_t version) {
    SuiteRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.suites.find({name, version});
    return it == r.suites.end() ? 0 : it->second.held;
}

int64_t host_suite_acquisitions(const char* name, int32_t version) {
    SuiteRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.suites.find({name, version});
    return it == r.suites.end() ? 0 : it->second.acquisitions;
}

int64_t host_suite_misuses() {
    SuiteRegistry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.misuses;
}
