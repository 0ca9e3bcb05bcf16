// One fuzz entry point for the host's readers of outside input: mask files, PNG images and
// parameter values from text. The first byte picks the reader; the rest is its input (the
// checks are in fuzz_checks.h; tests/fuzz/ has one target per reader).
#include "tests/host_io/fuzz_target.h"

#include <cstdint>
#include <string_view>

#include "tests/host_io/fuzz_checks.h"

FuzzOutcome fuzz_one_input(const uint8_t* data, size_t size) {
    using namespace fuzz_checks;
    if (size < 2) return FuzzOutcome::too_short;
    const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    bool accepted = false;
    switch (data[0] % 4) {
        case 0:
            accepted = fuzz_mask(rest);
            break;
        case 1:
            accepted = fuzz_png(data + 2, size - 2, static_cast<host_io::PngDepth>(data[1] % 3));
            break;
        default:
            accepted = fuzz_value(data[1], rest.substr(0, 256));
            break;
    }
    return accepted ? FuzzOutcome::accepted : FuzzOutcome::refused;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_one_input(data, size);
    return 0;
}
