// The preview page's requests carry their arguments as a form body ("application/x-www-form-
// urlencoded", what the page's URLSearchParams writes): name=value pairs joined by '&', each
// percent-encoded, '+' for a space.
//
// Reading is strict about what could be misread and lenient about nothing else:
//   - empty pieces ("a=1&&b=2", a trailing '&') are skipped;
//   - a piece without '=' or with an empty name, a '%' not followed by two hex digits, a decoded
//     name or value that is not UTF-8 or holds a control character (below 0x20, or 0x7F) is
//     refused, naming the piece;
//   - at most kMaxFormBytes of text and kMaxFormFields pairs.
// Every refusal is one line of printable ASCII (bytes of the input are shown as \xNN), so it can
// be sent back as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/status.h"

namespace preview {

constexpr size_t kMaxFormBytes = 64 * 1024;
constexpr size_t kMaxFormFields = 256;

struct FormField {
    std::string name;
    std::string value;
    bool operator==(const FormField& o) const { return name == o.name && value == o.value; }
};

// The pairs of `text` in their order (names may repeat).
host_io::Result<std::vector<FormField>> parse_form(std::string_view text);

// The form text of `fields`: every byte outside A-Z a-z 0-9 - . _ ~ percent-encoded, spaces as
// '+'. parse_form reads it back as the same pairs.
std::string form_encode(const std::vector<FormField>& fields);

// The value of the first field called `name`, or null.
const std::string* form_value(const std::vector<FormField>& fields, std::string_view name);

// The first field called `name` read as a whole decimal number (an optional '-', then digits
// only) within [lo, hi], into `out`; false, `out` untouched, when the field is missing or is no
// such number (any length of digits is read without overflow).
bool form_whole_number(const std::vector<FormField>& fields, std::string_view name, long long lo,
                       long long hi, long long* out);

// `text` with every byte outside printable ASCII shown as \xNN, cut to `limit` bytes of input.
std::string printable(std::string_view text, size_t limit = 60);

}  // namespace preview
