// One fuzz entry point for the host's readers of outside input: mask files, PNG images and
// parameter values from text. The first byte picks the reader; the rest is its input (the
// checks are in fuzz_checks.h; tests/fuzz/ has one target per reader).
#include <cstdint>
#include <string_view>

#include "tests/host_io/fuzz_checks.h"

using namespace fuzz_checks;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    switch (data[0] % 4) {
        case 0:
            fuzz_mask(rest);
            break;
        case 1:
            fuzz_png(data + 2, size - 2, static_cast<host_io::PngDepth>(data[1] % 3));
            break;
        default:
            fuzz_value(data[1], rest.substr(0, 256));
            break;
    }
    return 0;
}
