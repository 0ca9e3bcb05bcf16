// The host's basic suite (AcquireSuite / ReleaseSuite) and the registry of the suites it
// offers, with a count of suites acquired and not yet released.
//
// Extension point: a suite joins with register_host_suite(name, version, &table), once, at
// start-up of whatever offers it (host/param_utils_suite.cpp, host/path_suites.cpp, ...). The
// suites' own functions receive the effect reference and find their effect instance with
// effect_from_ref() (host/effect_instance.h).
#pragma once

#include <cstdint>

#include "sdk/pf_suites.h"

// The basic suite handed to modules as in_data->pica_basicP.
SPBasicSuite* host_basic_suite();

// Offers `suite` under (name, version); a later call for the same pair replaces it.
void register_host_suite(const char* name, int32_t version, const void* suite);

// Acquisitions not yet released, over all suites.
int64_t host_acquired_suites();
// Acquisitions of one suite not yet released.
int64_t host_suite_held(const char* name, int32_t version);
// Acquisitions of one suite since the process started (released or not).
int64_t host_suite_acquisitions(const char* name, int32_t version);
// Releases of a suite that is not held.
int64_t host_suite_misuses();

// Error codes of the basic suite.
constexpr SPErr kSPNoError = 0;
constexpr SPErr kSPSuiteNotFoundError = 0x53214664;     // 'S!Fd'
constexpr SPErr kSPSuiteNotAcquiredError = 0x53214e41;  // 'S!NA'
