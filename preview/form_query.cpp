/*
 * Turns a form body into name and value pairs and back, and looks single fields up in the result.
 * parse_form cuts the text at '&' and the first '=', and only then lets decode undo the escapes
 * and clean_utf8 judge the decoded bytes. A refused piece is quoted in the error through
 * printable. form_encode writes the escapes that decode reads. Nothing is kept between calls.
 */
#include "preview/form_query.h"

#include <cstdint>

namespace preview {

namespace {

// Gives -1 for a character that is no hex digit, since 0 is a digit's value and could not mark the
// failure.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without control
// characters.
bool clean_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            if (b < 0x20 || b == 0x7F) return false;
            ++i;
            continue;
        }
        int extra = 0;
        // `least` is the smallest code point that needs this many bytes. The bytes C0 AF give cp
        // 0x2F, below 0x80, so that overlong form of '/' is refused further down.
        uint32_t cp = 0, least = 0;
        if ((b & 0xE0) == 0xC0) {
            extra = 1, cp = b & 0x1F, least = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2, cp = b & 0x0F, least = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3, cp = b & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of
        // the string is refused before the loop reads past it: E2 82 alone has i = 0, extra = 2
        // and size 2.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<uint8_t>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // ED A0 80 gives 0xD800, a surrogate, and F4 90 80 80 gives 0x110000, one above the top;
        // both have correct lead and continuation bytes, so only this test stops them.
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x80 && cp < 0xA0) return false;  // C1 controls
        i += extra + 1;
    }
    return true;
}

// On false, `out` holds whatever was decoded so far. On true it may still hold arbitrary bytes, as
// %FF decodes to 0xFF, which is why parse_form runs clean_utf8 afterwards.
bool decode(std::string_view piece, std::string& out) {
    out.clear();
    out.reserve(piece.size());
    for (size_t i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must lie inside the piece: "%4" has i + 2 = 2 and size 2 and is refused,
            // "%41" has size 3 and gives 4 * 16 + 1 = 65, 'A'.
            if (i + 2 >= piece.size()) return false;
            const int hi = hex_digit(piece[i + 1]), lo = hex_digit(piece[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

}  // namespace

// The backslash is escaped too, so a \x in the output always stands for a byte of the input.
// `limit` counts input bytes; the output can be four times as long, plus the dots.
std::string printable(std::string_view text, size_t limit) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    const size_t n = text.size() < limit ? text.size() : limit;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<uint8_t>(text[i]);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out.push_back(static_cast<char>(b));
        } else {
            out += "\\x";
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
    }
    if (text.size() > limit) out += "...";
    return out;
}

host_io::Result<std::vector<FormField>> parse_form(std::string_view text) {
    using R = host_io::Result<std::vector<FormField>>;
    if (text.size() > kMaxFormBytes)
        return R::failure("the request holds " + std::to_string(text.size()) +
                          " bytes; at most " + std::to_string(kMaxFormBytes) + " are read");
    std::vector<FormField> fields;
    size_t start = 0;
    // `<=` lets an empty text or a trailing '&' yield one last empty piece, which is skipped. When
    // no '&' is left, end is the size and start becomes size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        // Only the first '=' separates, so "a=b=c" is the name "a" with the value "b=c".
        const size_t eq = piece.find('=');
        if (eq == std::string_view::npos)
            return R::failure("'" + printable(piece) + "' is not name=value");
        FormField f;
        if (!decode(piece.substr(0, eq), f.name) || !decode(piece.substr(eq + 1), f.value))
            return R::failure("'" + printable(piece) +
                              "' has a '%' that is not followed by two hex digits");
        if (f.name.empty()) return R::failure("'" + printable(piece) + "' has no name");
        if (!clean_utf8(f.name) || !clean_utf8(f.value))
            return R::failure("'" + printable(piece) +
                              "' is not UTF-8 text without control characters");
        // Tested before the push, so the list stops at kMaxFormFields; skipped empty pieces do not
        // count.
        if (fields.size() == kMaxFormFields)
            return R::failure("the request holds more than " + std::to_string(kMaxFormFields) +
                              " fields");
        fields.push_back(std::move(f));
    }
    return R::success(std::move(fields));
}

// Works byte by byte, so a two-byte character becomes two escapes (C3 A9 is written %C3%A9). A
// literal '+' becomes %2B, because decode reads a bare '+' as a space.
std::string form_encode(const std::vector<FormField>& fields) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    auto put = [&](const std::string& s) {
        for (char c : s) {
            const auto b = static_cast<uint8_t>(c);
            if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                b == '-' || b == '.' || b == '_' || b == '~') {
                out.push_back(c);
            } else if (b == ' ') {
                out.push_back('+');
            } else {
                out.push_back('%');
                out.push_back(digits[b >> 4]);
                out.push_back(digits[b & 15]);
            }
        }
    };
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back('&');
        put(fields[i].name);
        out.push_back('=');
        put(fields[i].value);
    }
    return out;
}

// The pointer leads into `fields` and holds only while that vector is unchanged. A field sent as
// "a=" gives an empty string, not null.
const std::string* form_value(const std::vector<FormField>& fields, std::string_view name) {
    for (const FormField& f : fields)
        if (f.name == name) return &f.value;
    return nullptr;
}

bool form_whole_number(const std::vector<FormField>& fields, std::string_view name, long long lo,
                       long long hi, long long* out) {
    const std::string* v = form_value(fields, name);
    if (!v || v->empty()) return false;
    const bool negative = (*v)[0] == '-';
    const size_t first = negative ? 1 : 0;
    if (first == v->size()) return false;
    // Accumulated away from zero on the sign's side, stopping once past [lo, hi]: no overflow
    // whatever the number of digits.
    long long value = 0;
    for (size_t i = first; i < v->size(); ++i) {
        const char c = (*v)[i];
        if (c < '0' || c > '9') return false;
        const int digit = c - '0';
        if (negative) {
            if (value < (lo + digit) / 10) return false;  // below lo after this digit
            value = value * 10 - digit;
        } else {
            // With hi = 255, "256" reaches value 25 and digit 6: (255 - 6) / 10 is 24, and 25 is
            // above it, so it is refused before multiplying. For "255" the limit is 25 and the
            // digit is taken.
            if (value > (hi - digit) / 10) return false;  // above hi after this digit
            value = value * 10 + digit;
        }
    }
    // The loop tests only the bound on the sign's side; this catches the other one, such as "5"
    // with lo = 10.
    if (value < lo || value > hi) return false;
    *out = value;
    return true;
}

}  // namespace preview
