// Acquiring and releasing host suites through the basic suite of in_data.
#pragma once

#include <cstdint>

#include "sdk/pf_effect.h"

// Sets *suite to null, then, when in_data->pica_basicP is not null, asks the basic suite for the
// suite `name` of `version`. The host's return code is not examined: callers test *suite.
void acquire_suite(const PF_InData* in_data, const char* name, int32_t version,
                   const void** suite) noexcept;

// Releases a suite obtained with acquire_suite, but only when both `suite` and
// in_data->pica_basicP are not null. The host's return code is not examined.
void release_suite(const PF_InData* in_data, const char* name, int32_t version,
                   const void* suite) noexcept;
