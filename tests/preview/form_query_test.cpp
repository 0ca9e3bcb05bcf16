// The preview's form reader: a table of well-formed and refused bodies, and many thousands of
// seeded random inputs (raw bytes, near-miss forms, and encoded random pairs read back).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "preview/form_query.h"

namespace {

using preview::FormField;
using preview::form_encode;
using preview::parse_form;

// Tests the form reader from both sides: parse_form on fixed and random bodies, form_encode as its
// inverse, and form_whole_number on fields already read. The tables pin exact fields and refusal
// reasons, while the random tests check properties: a body that is read must survive being encoded
// and read again, and a refusal must carry a message that printable_ascii accepts. That helper
// compares bytes as unsigned, so values from 0x80 up count as unprintable even where char is
// signed. The generators have fixed seeds, so a failing input comes back on the next run.
bool printable_ascii(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

TEST(FormQuery, ReadsWellFormedBodies) {
    struct Case {
        const char* body;
        std::vector<FormField> fields;
    };
    // A plus is a space and %XX a byte, in names as in values. The first = splits a field, so
    // x=1=2 has the value 1=2. Empty pieces between & signs are skipped, and repeated names are
    // kept in their order.
    const Case cases[] = {
        {"", {}},
        {"a=1", {{"a", "1"}}},
        {"Pattern+Kind=Felices+02", {{"Pattern Kind", "Felices 02"}}},
        {"Diffuse=%23C0C0C0&Glass=on", {{"Diffuse", "#C0C0C0"}, {"Glass", "on"}}},
        {"a=&&b=%3D%26&", {{"a", ""}, {"b", "=&"}}},
        {"x=1=2", {{"x", "1=2"}}},
        {"n=%c3%a9t%C3%A9", {{"n", "\xC3\xA9t\xC3\xA9"}}},
        {"a=1&a=2", {{"a", "1"}, {"a", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto parsed = parse_form(c.body);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        EXPECT_EQ(parsed.value, c.fields);
    }
}

TEST(FormQuery, RefusesWhatCouldBeMisread) {
    struct Case {
        std::string body;
        const char* reason;
    };
    // Text is judged after its escapes are decoded: %C2%85 is well-formed UTF-8 for U+0085 and
    // falls under the control character rule, while %C0%AF, a two-byte form of the slash, is not
    // UTF-8 at all. The last body has no = either, so the reason it expects shows that the size is
    // checked first.
    const Case cases[] = {
        {"a", "is not name=value"},
        {"=1", "has no name"},
        {"a=%4", "two hex digits"},
        {"a=%G1", "two hex digits"},
        {"a=%", "two hex digits"},
        {"a=%00", "control characters"},
        {"a=%0A", "control characters"},
        {"a=%7F", "control characters"},
        {"a=%C2%85", "control characters"},            // C1 control
        {"a=%C3", "not UTF-8"},                        // cut short
        {"a=%C0%AF", "not UTF-8"},                     // overlong
        {"a=%ED%A0%80", "not UTF-8"},                  // a surrogate
        {"a=%F4%90%80%80", "not UTF-8"},               // above U+10FFFF
        {std::string("a=\xFF"), "not UTF-8"},
        {std::string(preview::kMaxFormBytes + 1, 'a'), "at most"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(preview::printable(c.body));
        auto parsed = parse_form(c.body);
        ASSERT_FALSE(parsed.ok());
        EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
        EXPECT_TRUE(printable_ascii(parsed.error)) << parsed.error;
    }
    std::string many;
    // The <= appends kMaxFormFields + 1 fields of four characters each.
    for (size_t i = 0; i <= preview::kMaxFormFields; ++i) many += "a=1&";
    EXPECT_FALSE(parse_form(many).ok());
    // Cuts off the last a=1& and so leaves exactly kMaxFormFields fields, which must still be
    // read.
    many.resize(many.size() - 4);
    ASSERT_TRUE(parse_form(many).ok());
    EXPECT_EQ(parse_form(many).value.size(), preview::kMaxFormFields);
}

// Random bytes and random near-forms: whatever is read back is clean text with names, encodes
// and reads back as itself; whatever is refused is refused with one printable line.
TEST(FormQuery, RandomInputIsReadOrRefusedCleanly) {
    std::mt19937 random(20261224);
    // Mixes the characters that have a meaning in a form with bytes of UTF-8. C3 A9 and E2 82 AC
    // are whole sequences, but their bytes are drawn singly, so both valid and broken text comes
    // up. The literal is split before ABCDEFcdef because a hex escape takes in every hex digit
    // that follows it.
    const std::string alphabet = "=&%+aZ09 .~\x01\x7F\xC3\xA9\xFF\xE2\x82\xAC" "ABCDEFcdef";
    int read = 0, refused = 0;
    for (int i = 0; i < 40000; ++i) {
        std::string body;
        // Lengths run from 0 to 47, so the empty body, which is read as no fields, occurs as well.
        const int length = static_cast<int>(random() % 48);
        for (int k = 0; k < length; ++k) {
            if (i % 2 == 0)
                body.push_back(static_cast<char>(random() % 256));
            else
                body.push_back(alphabet[random() % alphabet.size()]);
        }
        auto parsed = parse_form(body);
        if (!parsed.ok()) {
            ++refused;
            ASSERT_TRUE(printable_ascii(parsed.error)) << preview::printable(body);
            ASSERT_FALSE(parsed.error.empty());
            continue;
        }
        ++read;
        for (const FormField& f : parsed.value) {
            ASSERT_FALSE(f.name.empty()) << preview::printable(body);
            for (char c : f.name + f.value)
                ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                    << preview::printable(body);
        }
        // The fields are compared, not the bodies: form_encode has no trace of skipped empty
        // pieces or of how a character was escaped, so its text may differ from the input.
        auto again = parse_form(form_encode(parsed.value));
        ASSERT_TRUE(again.ok()) << preview::printable(body);
        ASSERT_EQ(again.value, parsed.value) << preview::printable(body);
    }
    // Both outcomes were reached often, so the loop tested both paths.
    EXPECT_GT(read, 500);
    EXPECT_GT(refused, 2000);
}

// Random pairs of text (any code point but controls), encoded, read back unchanged.
TEST(FormQuery, EncodedRandomPairsReadBackUnchanged) {
    std::mt19937 random(7);
    // Encodes one code point in one to four bytes, with six bits in each trailing byte: U+00E9
    // gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9. It does not look for surrogates; the caller has to
    // keep them out.
    auto utf8 = [](uint32_t cp, std::string& out) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 63)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63)));
            out.push_back(static_cast<char>(0x80 | (cp & 63)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 63)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 63)));
            out.push_back(static_cast<char>(0x80 | (cp & 63)));
        }
    };
    // The reader refuses an empty name, so text(false) draws 1 to 12 code points; text(true), used
    // for values, draws 0 to 11.
    auto text = [&](bool allow_empty) {
        std::string s;
        const int n = static_cast<int>(random() % 12) + (allow_empty ? 0 : 1);
        for (int k = 0; k < n; ++k) {
            uint32_t cp;
            // Draws again on a surrogate, D800 to DFFF, which lies inside the third range below
            // but has no valid UTF-8 form.
            do {
                const int range = static_cast<int>(random() % 3);
                // The ranges are 0x20 to 0x7E, 0xA0 to 0x79F and 0x800 to 0x10FFFF. Starting the
                // second at 0xA0 leaves out the controls 0x80 to 0x9F, which the reader refuses.
                cp = range == 0 ? 0x20 + random() % 0x5F
                                : range == 1 ? 0xA0 + random() % 0x700 : 0x800 + random() % 0x10F800;
            } while (cp == 0x7F || (cp >= 0xD800 && cp <= 0xDFFF));
            utf8(cp, s);
        }
        return s;
    };
    for (int i = 0; i < 10000; ++i) {
        std::vector<FormField> fields(random() % 5);
        // A braced list is evaluated from left to right, so the name is drawn before the value and
        // the seed gives the same pairs with any compiler.
        for (FormField& f : fields) f = {text(false), text(true)};
        const std::string body = form_encode(fields);
        auto parsed = parse_form(body);
        ASSERT_TRUE(parsed.ok()) << parsed.error << " for " << preview::printable(body);
        ASSERT_EQ(parsed.value, fields) << preview::printable(body);
    }
}

// Number fields: read within their bounds, refused past them at any length of digits (the
// ends of the 64-bit range included, where a reading that negates or multiplies past the range
// would overflow), and a refusal leaves the output as it was.
TEST(FormQuery, WholeNumbersAreReadWithinTheirBounds) {
    constexpr long long kMin = INT64_MIN, kMax = INT64_MAX;
    struct Case {
        const char* value;
        long long lo, hi;
        bool read;
        long long want;
    };
    // Both bounds belong to the range. 9007199254740993 is 2^53 + 1, which a double cannot hold: a
    // reading by way of double would round it to 2^53 and accept it.
    const Case cases[] = {
        {"0", 0, 1, true, 0},
        {"1", 0, 1, true, 1},
        {"2", 0, 1, false, 0},
        {"-0", 0, 1, true, 0},
        {"007", 0, 10, true, 7},
        {"-30000", -30000, 30000, true, -30000},
        {"-30001", -30000, 30000, false, 0},
        {"30001", -30000, 30000, false, 0},
        {"9007199254740992", 0, 1LL << 53, true, 1LL << 53},
        {"9007199254740993", 0, 1LL << 53, false, 0},
        {"9223372036854775807", kMin, kMax, true, kMax},
        {"9223372036854775808", kMin, kMax, false, 0},
        {"-9223372036854775808", kMin, kMax, true, kMin},
        {"-9223372036854775809", kMin, kMax, false, 0},
        {"-9223372036854775808", 0, 1LL << 53, false, 0},
        {"99999999999999999999999999", kMin, kMax, false, 0},
        {"-99999999999999999999999999", kMin, kMax, false, 0},
        {"", 0, 10, false, 0},
        {"-", 0, 10, false, 0},
        {"+1", 0, 10, false, 0},
        {"1.0", 0, 10, false, 0},
        {" 1", 0, 10, false, 0},
        {"1e3", 0, 10000, false, 0},
        {"--1", -10, 10, false, 0},
    };
    for (const Case& c : cases) {
        // Of two fields named n the first one counts. The second, 3, lies within many of the
        // ranges, so a reader that went on to it after a bad first value would return true where
        // false is expected.
        const std::vector<FormField> form = {{"other", "5"}, {"n", c.value}, {"n", "3"}};
        // Equal to none of the expected values, so finding it again after a refusal shows that the
        // output was not written.
        long long got = -77;
        EXPECT_EQ(preview::form_whole_number(form, "n", c.lo, c.hi, &got), c.read)
            << "'" << c.value << "' in [" << c.lo << ", " << c.hi << "]";
        EXPECT_EQ(got, c.read ? c.want : -77) << "'" << c.value << "'";
    }
    long long got = -77;
    EXPECT_FALSE(preview::form_whole_number({{"other", "5"}}, "n", 0, 10, &got));  // missing
    EXPECT_EQ(got, -77);
}

}  // namespace
