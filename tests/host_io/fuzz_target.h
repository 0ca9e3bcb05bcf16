// The fuzz entry point's one input, with what the reader it picked made of it.
#pragma once

#include <cstddef>
#include <cstdint>

enum class FuzzOutcome { too_short, refused, accepted };

// Runs one input as LLVMFuzzerTestOneInput does (aborting on a broken promise) and says whether
// the reader the first byte picked accepted the rest (a mask, an image, a parameter value).
FuzzOutcome fuzz_one_input(const uint8_t* data, size_t size);
