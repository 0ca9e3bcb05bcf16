// Fuzz target: the --set / --key value parser. The first byte picks the parameter type (slider,
// fixed slider, popup, checkbox, colour, angle, point); the rest is the value's text, also
// parsed whole as an assignment, a keyed assignment and a label to look up.
#include <cstdint>
#include <string_view>

#include "tests/host_io/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzz_checks::fuzz_value(data[0],
                            std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
