// Fuzz target: the preview's request reader, on the whole input as a request body. A body that
// is read gives names that are not empty and text without control characters, encodes and reads
// back as the same pairs, and its number fields read within their bounds; a refused body is
// refused with one line of printable ASCII.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "preview/form_query.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool printable_line(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return !s.empty();
}

// The number reader against a plain reading of the same text, for the bounds the server uses.
void check_number(const std::vector<preview::FormField>& form, const std::string& value,
                  long long lo, long long hi) {
    long long got = 12345;
    const bool read = preview::form_whole_number(form, "n", lo, hi, &got);
    // Plain reading: sign, digits, every step checked in 128 bits.
    bool ok = !value.empty() && value != "-";
    __int128 n = 0;
    const size_t first = !value.empty() && value[0] == '-' ? 1 : 0;
    for (size_t i = first; ok && i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') ok = false;
        else if (n <= (__int128{1} << 100)) n = n * 10 + (value[i] - '0');
    }
    if (first) n = -n;
    ok = ok && n >= lo && n <= hi;
    require(read == ok);
    require(read ? got == static_cast<long long>(n) : got == 12345);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const host_io::Result<std::vector<preview::FormField>> parsed = preview::parse_form(body);
    if (!parsed.ok()) {
        require(printable_line(parsed.error));
        return 0;
    }
    require(parsed.value.size() <= preview::kMaxFormFields);
    for (const preview::FormField& f : parsed.value) {
        require(!f.name.empty());
        for (char c : f.name + f.value)
            require(!(static_cast<unsigned char>(c) < 0x20 || c == 0x7F));
    }
    const host_io::Result<std::vector<preview::FormField>> again =
        preview::parse_form(preview::form_encode(parsed.value));
    require(again.ok() && again.value == parsed.value);
    if (const std::string* n = preview::form_value(parsed.value, "n")) {
        check_number(parsed.value, *n, 0, 1LL << 53);                 // a render's number
        check_number(parsed.value, *n, -30000, 30000);                // panel pixels
        check_number(parsed.value, *n, INT64_MIN, INT64_MAX);         // the whole range
    }
    return 0;
}
