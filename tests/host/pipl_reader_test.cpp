// The host's PiPL reader on crafted byte buffers: a good PiPL, and one damage at a time.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/pipl_reader.h"
#include "shell/pipl_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes good_pipl() {
    // The values must be constexpr because pipl_size(v) is a template argument that fixes the
    // array size at compile time.
    constexpr PiplValues v = plugin_pipl_values("Tessaline Single");
    constexpr auto bytes = build_pipl<pipl_size(v)>(v);
    return Bytes(bytes.begin(), bytes.end());
}

// Offset of the property header with that key in a well-formed PiPL.
size_t property_offset(const Bytes& b, const char* key) {
    // Properties start after two 4-byte words, the version at 0 and the property count at 4. Each
    // has a 16-byte header, with the vendor at +0, the key at +4 and the value length at +12.
    size_t at = 8;
    while (at + 16 <= b.size()) {
        if (std::memcmp(&b[at + 4], key, 4) == 0) return at;
        uint32_t length;
        std::memcpy(&length, &b[at + 12], 4);
        // Values are padded to a multiple of 4 while the stored length is not rounded: a length of
        // 5 takes 8 bytes, so the next header is 24 bytes on.
        at += 16 + ((length + 3) & ~3u);
    }
    // This marks the test as failed but does not stop it, so the caller goes on with offset 0.
    ADD_FAILURE() << "no property " << key;
    return 0;
}

void put_word(Bytes& b, size_t at, int32_t v) {
    // Copying bytes avoids an unaligned int32_t access and writes the word in the machine's own
    // byte order.
    std::memcpy(&b[at], &v, 4);
}

struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
    const char* message;  // a part of the error text
    bool parses;          // parse_pipl accepts it; check_pipl must refuse
};

TEST(PiplReader, GoodBytesParseAndCheck) {
    const Bytes b = good_pipl();
    Pipl pipl;
    PiplIdentity identity;
    std::string error;
    ASSERT_TRUE(parse_pipl(b.data(), b.size(), pipl, error)) << error;
    ASSERT_TRUE(check_pipl(pipl, identity, error)) << error;
    EXPECT_EQ(identity.name, "Tessaline Single");
    EXPECT_EQ(identity.entry_point, "main");
}

TEST(PiplReader, EachDamageIsNamed) {
    // Offsets from a property header select what is damaged: +3 is the vendor's last letter, +7
    // the key's last letter, +12 the length and +16 the first byte of the value. Changing +7 turns
    // "eGLO" into "eGLX", so the property still parses but can no longer be found under its key.
    // For "wx86", +16 + 4 is the NUL after the four letters of "main". Cutting 6 bytes removes the
    // last property's 4-byte value and half of its length word.
    const Damage damages[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "truncated", false},
        {"header cut", [](Bytes& b) { b.resize(7); }, "truncated", false},
        {"unknown version", [](Bytes& b) { put_word(b, 0, 1); }, "version 1", false},
        {"count too large", [](Bytes& b) { put_word(b, 4, 1000); }, "truncated", false},
        {"count negative", [](Bytes& b) { put_word(b, 4, -1); }, "truncated", false},
        {"last property cut", [](Bytes& b) { b.resize(b.size() - 6); }, "truncated", false},
        {"last value missing", [](Bytes& b) { b.resize(b.size() - 4); }, "truncated", false},
        {"one property fewer than counted", [](Bytes& b) { b.resize(property_offset(b, "aeFL")); },
         "truncated", false},
        {"bytes after the end", [](Bytes& b) { b.insert(b.end(), 4, 0); }, "after the last", false},
        {"negative length", [](Bytes& b) { put_word(b, property_offset(b, "catg") + 12, -4); },
         "truncated", false},
        {"length past the end",
         [](Bytes& b) { put_word(b, property_offset(b, "eMNA") + 12, 4000); }, "truncated", false},
        {"name longer than its property",
         [](Bytes& b) { b[property_offset(b, "name") + 16] = 200; }, "does not decode", false},
        {"entry point without NUL", [](Bytes& b) { b[property_offset(b, "wx86") + 16 + 4] = 'X'; },
         "NUL", false},
        {"entry point of no bytes",
         [](Bytes& b) {
             const size_t at = property_offset(b, "wx86");
             uint32_t length;
             std::memcpy(&length, &b[at + 12], 4);
             // The length is read before this erase and zeroed after it. Removing the value with
             // its padding keeps the following headers where a length of 0 says they are, so the
             // only damage is the empty value.
             b.erase(b.begin() + at + 16, b.begin() + at + 16 + ((length + 3) & ~3u));
             put_word(b, at + 12, 0);
         },
         "not NUL-terminated", false},
        {"version of the wrong size",
         [](Bytes& b) { put_word(b, property_offset(b, "eVER") + 12, 3); }, "does not decode",
         false},
        {"wrong vendor", [](Bytes& b) { b[property_offset(b, "eGLO") + 3] = 'X'; }, "vendor", true},
        {"not an effect", [](Bytes& b) { b[property_offset(b, "kind") + 16 + 3] = 'X'; },
         "not an effect", true},
        {"empty entry point", [](Bytes& b) { b[property_offset(b, "wx86") + 16] = 0; }, "empty",
         true},
        {"no global flags", [](Bytes& b) { b[property_offset(b, "eGLO") + 7] = 'X'; }, "'eGLO'",
         true},
        {"no kind", [](Bytes& b) { b[property_offset(b, "kind") + 7] = 'X'; }, "'kind'", true},
    };
    for (const Damage& d : damages) {
        // Every case starts from a fresh good PiPL, so damages never add up.
        Bytes b = good_pipl();
        d.apply(b);
        Pipl pipl;
        PiplIdentity identity;
        std::string error;
        const bool parsed = parse_pipl(b.data(), b.size(), pipl, error);
        EXPECT_EQ(parsed, d.parses) << d.what << ": " << error;
        if (parsed) {
            // check_pipl writes to the same string as parse_pipl, so the message search below
            // covers whichever of the two refused.
            EXPECT_FALSE(check_pipl(pipl, identity, error)) << d.what;
        }
        EXPECT_NE(error.find(d.message), std::string::npos) << d.what << ": " << error;
    }
}

TEST(PiplReader, EveryTruncationIsRefusedWithoutReadingPastTheEnd) {
    const Bytes good = good_pipl();
    // The full size is left out because those bytes parse. At n = 0 the vector is empty and its
    // data() may be null, which parse_pipl has to accept together with a size of 0.
    for (size_t n = 0; n < good.size(); ++n) {
        // A copy of exactly n bytes, so that a read past the end shows under the sanitizers.
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        Pipl pipl;
        std::string error;
        EXPECT_FALSE(parse_pipl(cut.data(), cut.size(), pipl, error)) << n << " bytes";
        EXPECT_FALSE(error.empty());
    }
}

TEST(PiplReader, UnknownKeysAreKeptAsBytes) {
    Bytes b = good_pipl();
    // Only the key at +4 is overwritten; vendor, length and value stay valid, so the unknown key
    // is the only difference the parser meets.
    std::memcpy(&b[property_offset(b, "aeFL") + 4], "zzzz", 4);
    Pipl pipl;
    std::string error;
    ASSERT_TRUE(parse_pipl(b.data(), b.size(), pipl, error)) << error;
    // "aeFL" is the last property of a good PiPL, so the renamed one is found at the back of the
    // list.
    EXPECT_EQ(pipl.properties.back().key, "zzzz");
    EXPECT_EQ(pipl.properties.back().kind, PiplValueKind::raw);
    EXPECT_EQ(pipl.properties.back().data.size(), 4u);
}

}  // namespace
