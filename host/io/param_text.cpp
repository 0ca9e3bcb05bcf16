/*
 * Takes parameter text apart and turns failures into readable messages. parse_assignment and
 * parse_key_assignment cut one argument into label, optional frame and raw value, and find_label
 * maps a label to its index or suggests near ones. The helpers in namespace text do the trimming,
 * number reading and quoting, and the parsers in the type table lean on them too. No state is kept
 * between calls; helpers that return string_views point into the caller's text, which must outlive
 * them.
 */
#include "host/io/param_text.h"

#include "host/io/param_types.h"
#include "host/io/value_text_p.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace host_io {

namespace text {

namespace {
constexpr size_t kEchoLimit = 80;
}  // namespace

std::string_view trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Quotes user text for a message: at most 80 bytes are kept, longer text gets "..." before the
// closing quote, and control bytes become '?' so that a stray newline cannot break the message
// apart.
std::string echo(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < kEchoLimit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    if (text.size() > kEchoLimit) out += "...";
    return out + "\"";
}

std::string bare(std::string_view text) {
    std::string quoted = echo(text);
    return quoted.substr(1, quoted.size() - 2);
}

std::string label_prefix(const PF_ParamDef& def) {
    return "\"" + param_label(def) + "\": ";
}

Parse parse_whole(std::string_view text, int64_t* value) {
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        // from_chars takes no leading '+', so it is dropped above, but "+-5" would then read as -5
        // and has to be refused here.
        if (!text.empty() && text[0] == '-') return Parse::malformed;
    }
    if (text.empty()) return Parse::malformed;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    // Leftover characters are checked before the range, so 20 nines followed by "x" is malformed
    // and not too large. On a range error from_chars leaves *value as the caller set it.
    if (ptr != end) return Parse::malformed;
    if (ec == std::errc::result_out_of_range) return Parse::too_large;
    return ec == std::errc() ? Parse::ok : Parse::malformed;
}

Parse parse_decimal(std::string_view text, double* value) {
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-') return Parse::malformed;
    }
    if (text.empty()) return Parse::malformed;
    // from_chars also reads "inf", "nan" and friends: only digits, '.', 'e', signs may appear.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) {
            return Parse::malformed;
        }
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value, std::chars_format::general);
    if (ptr != end) return Parse::malformed;
    if (ec == std::errc::result_out_of_range) {
        // Underflow (1e-999, a negative exponent) is a tiny number; overflow a huge one.
        const size_t exponent = text.find_first_of("eE");
        const bool huge = exponent != std::string_view::npos &&
                          text.substr(exponent + 1).find('-') == std::string_view::npos;
        if (!huge) {
            *value = 0.0;
            return Parse::ok;
        }
        return Parse::too_large;
    }
    if (ec != std::errc() || !std::isfinite(*value)) return Parse::malformed;
    return Parse::ok;
}

// Parts are trimmed and empty ones kept: "1, ,2" gives three parts and empty text gives one, so
// callers can check the count and then each part.
std::vector<std::string_view> split_commas(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t comma = text.find(',');
        parts.push_back(trim(text.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace text

using namespace text;

namespace {

// ---- label distance ------------------------------------------------------------------------

// Edit distance ignoring case, an adjacent swap counting as one edit.
size_t edit_distance(std::string_view a, std::string_view b) {
    // d is a flat table of (n + 1) by (m + 1) cells; at(i, j) holds the cost of turning the first
    // i characters of a into the first j of b, and the answer is the last cell.
    const size_t n = a.size(), m = b.size();
    std::vector<size_t> d((n + 1) * (m + 1));
    auto at = [&](size_t i, size_t j) -> size_t& { return d[i * (m + 1) + j]; };
    for (size_t i = 0; i <= n; ++i)
        at(i, 0) = i;
    for (size_t j = 0; j <= m; ++j)
        at(0, j) = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            // The last two characters are the same pair reversed, so one swap on top of the cell
            // two back may beat two changes: "ab" to "ba" costs 1, not 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1])) {
                best = std::min(best, at(i - 2, j - 2) + 1);
            }
            at(i, j) = best;
        }
    }
    return at(n, m);
}

// How far `label` is from what was typed; a label that starts like it counts as near.
size_t label_distance(std::string_view wanted, std::string_view label) {
    size_t distance = edit_distance(wanted, label);
    // "Shin" against "Shininess" is 5 insertions in full, but the first four letters match
    // exactly, so the distance becomes 0 + 1. The extra 1 keeps a true full match ahead.
    if (label.size() > wanted.size()) {
        distance = std::min(distance, edit_distance(wanted, label.substr(0, wanted.size())) + 1);
    }
    return distance;
}

}  // namespace

// name may fill its whole array with no terminator, so the length search is bounded by the array
// size.
std::string param_label(const PF_ParamDef& def) {
    return std::string(def.name, strnlen(def.name, sizeof def.name));
}

Result<Assignment> parse_assignment(std::string_view argument) {
    const size_t equals = argument.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return Result<Assignment>::failure("expected \"Label=value\", got " + echo(argument));
    }
    Assignment a;
    a.label = std::string(argument.substr(0, equals));
    a.value = std::string(argument.substr(equals + 1));
    return Result<Assignment>::success(std::move(a));
}

Result<KeyAssignment> parse_key_assignment(std::string_view argument) {
    const size_t equals = argument.find('=');
    // The search for '@' runs backwards from the first '=', so an '@' in the value is ignored and
    // one inside the label is kept: "A@B@12=x@y" gives label "A@B" and frame 12.
    const size_t at =
        equals == std::string_view::npos ? std::string_view::npos : argument.rfind('@', equals);
    if (at == std::string_view::npos || at == 0) {
        return Result<KeyAssignment>::failure("expected \"Label@FRAME=value\", got " +
                                              echo(argument));
    }
    const std::string_view frame_text = argument.substr(at + 1, equals - at - 1);
    int64_t frame = -1;
    // parse_whole would accept "+5", so signs are turned away first; the upper bound makes the
    // cast to int32_t below lossless.
    if (frame_text.empty() || frame_text[0] == '+' || frame_text[0] == '-' ||
        parse_whole(frame_text, &frame) != Parse::ok || frame > INT32_MAX) {
        return Result<KeyAssignment>::failure(
            "in " + echo(argument) + " the frame " + echo(frame_text) +
            " is not a whole number from 0 to " + std::to_string(INT32_MAX));
    }
    KeyAssignment k;
    k.label = std::string(argument.substr(0, at));
    k.frame = static_cast<int32_t>(frame);
    k.value = std::string(argument.substr(equals + 1));
    return Result<KeyAssignment>::success(std::move(k));
}

Result<size_t> find_label(const std::vector<std::string>& labels, std::string_view wanted) {
    for (size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i].empty() && labels[i] == wanted) return Result<size_t>::success(i);
    }
    struct Near {
        size_t distance, index;
    };
    std::vector<Near> near;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i].empty()) near.push_back({label_distance(wanted, labels[i]), i});
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const Near& a, const Near& b) { return a.distance < b.distance; });
    std::string message = "unknown parameter " + echo(wanted);
    if (near.empty()) return Result<size_t>::failure(message + "; the effect has no parameters");
    // The nearest three, as long as they are not much farther than the nearest one.
    const size_t limit = std::max(near[0].distance + 3, wanted.size() / 2);
    message += "; nearest: ";
    for (size_t k = 0; k < near.size() && k < 3 && near[k].distance <= limit; ++k) {
        message += (k == 0 ? "\"" : ", \"") + labels[near[k].index] + "\"";
    }
    return Result<size_t>::failure(message);
}

}  // namespace host_io
