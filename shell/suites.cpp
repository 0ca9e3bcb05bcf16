/*
 * Fetches and returns host suites through the basic suite; an acquire that yields a suite needs
 * one release with the same name and version.
 */
#include "shell/suites.h"

void acquire_suite(const PF_InData* in_data, const char* name, int32_t version,
                   const void** suite) noexcept {
    *suite = nullptr;
    if (in_data->pica_basicP) in_data->pica_basicP->AcquireSuite(name, version, suite);
}

void release_suite(const PF_InData* in_data, const char* name, int32_t version,
                   const void* suite) noexcept {
    if (suite && in_data->pica_basicP) in_data->pica_basicP->ReleaseSuite(name, version);
}
