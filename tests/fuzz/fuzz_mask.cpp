// Fuzz target: the mask-file reader, on the whole input as the file's text.
#include <cstdint>
#include <string_view>

#include "tests/host_io/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_checks::fuzz_mask(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
