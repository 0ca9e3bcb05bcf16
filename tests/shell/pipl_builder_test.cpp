// The compile-time PiPL builder: exact bytes, and what the host's reader makes of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/pipl_reader.h"
#include "shell/pipl_builder.h"

namespace {

// A PiPL is built for one effect name at compile time and then checked from two sides. One test
// reads the raw bytes at offsets worked out by hand; another gives the same bytes to the host's
// reader and compares every decoded property. The last test builds blobs from names of different
// lengths to exercise the padding. Builder and reader must agree on the layout, so a change to one
// usually needs the other and these offsets changed too.
constexpr PiplValues kValues = plugin_pipl_values("Tessaline Up");
// The array's size is a template argument, so it is computed first, and from the same values that
// are then written.
constexpr auto kBytes = build_pipl<pipl_size(kValues)>(kValues);

// This reads four bytes as a little-endian word, lowest byte first: 0B 00 00 00 at offset 4 gives
// 11. Each byte is widened to unsigned before the shift, so a high top byte cannot overflow a
// signed int. The offset is not checked and must leave four bytes to read.
int32_t word_at(size_t offset) {
    return static_cast<int32_t>(uint32_t(kBytes[offset]) | uint32_t(kBytes[offset + 1]) << 8 |
                                uint32_t(kBytes[offset + 2]) << 16 |
                                uint32_t(kBytes[offset + 3]) << 24);
}

TEST(PiplBuilder, LaysOutHeaderAndPropertiesWordByWord) {
    // header 8, eleven property headers of 16, then data: kind 4, name 1+12 -> 16,
    // catg 1+16 -> 20, wx86 "main\0" -> 8, five words, eMNA 16, aeFL 4.
    EXPECT_EQ(kBytes.size(), 8u + 11 * 16 + 4 + 16 + 20 + 8 + 5 * 4 + 16 + 4);
    EXPECT_EQ(word_at(0), 0);   // version
    EXPECT_EQ(word_at(4), 11);  // property count
    // A property starts with vendor and key, 4 bytes each, then id and length words. From offset 8
    // that puts the id at 16, the length at 20 and the data at 24.
    EXPECT_EQ(std::memcmp(&kBytes[8], "8BIMkind", 8), 0);
    EXPECT_EQ(word_at(16), 0);  // id
    EXPECT_EQ(word_at(20), 4);  // length
    EXPECT_EQ(std::memcmp(&kBytes[24], "eFKT", 4), 0);
    // name: length byte, characters, zero padding to the next word
    EXPECT_EQ(std::memcmp(&kBytes[28], "8BIMname", 8), 0);
    // The length counts the prefix byte and the 12 characters but not the padding. The 13 bytes
    // occupy 16, so the next property starts at 44 + 16 = 60.
    EXPECT_EQ(word_at(40), 13);
    EXPECT_EQ(kBytes[44], 12);
    EXPECT_EQ(std::memcmp(&kBytes[45], "Tessaline Up", 12), 0);
    EXPECT_EQ(kBytes[57], 0);
    EXPECT_EQ(kBytes[58], 0);
    EXPECT_EQ(kBytes[59], 0);
    EXPECT_EQ(std::memcmp(&kBytes[60], "8BIMcatg", 8), 0);
}

TEST(PiplBuilder, ReaderDecodesEveryPropertyInOrder) {
    Pipl pipl;
    std::string error;
    ASSERT_TRUE(parse_pipl(kBytes.data(), kBytes.size(), pipl, error)) << error;
    const char* keys[] = {"kind", "name", "catg", "wx86", "ePVR", "eSVR",
                          "eVER", "eINF", "eGLO", "eMNA", "aeFL"};
    // The checks below index up to 10, so a wrong count must end the test here.
    ASSERT_EQ(pipl.properties.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_EQ(pipl.properties[i].key, keys[i]);
        EXPECT_EQ(pipl.properties[i].vendor, "8BIM");
        EXPECT_EQ(pipl.properties[i].id, 0);
    }
    EXPECT_EQ(pipl.properties[0].text, "eFKT");
    // The reader returns the name without its length byte and padding.
    EXPECT_EQ(pipl.properties[1].text, "Tessaline Up");
    EXPECT_EQ(pipl.properties[2].text, "Quillmoor Effect");
    EXPECT_EQ(pipl.properties[3].text, "main");
    EXPECT_EQ(pipl.properties[4].major, 2);
    EXPECT_EQ(pipl.properties[4].minor, 0);
    EXPECT_EQ(pipl.properties[5].major, 12);
    EXPECT_EQ(pipl.properties[5].minor, 5);
    EXPECT_EQ(pipl.properties[6].number, 0x80600);
    EXPECT_EQ(pipl.properties[7].number, 0);
    EXPECT_EQ(pipl.properties[8].number, 0x6008454);
    EXPECT_EQ(pipl.properties[9].text, "Tessaline Up");
    EXPECT_EQ(pipl.properties[10].number, 0);

    PiplIdentity identity;
    // The identity is drawn from the parsed properties, so its three fields must match properties
    // 3, 6 and 8 above.
    ASSERT_TRUE(check_pipl(pipl, identity, error)) << error;
    EXPECT_EQ(identity.entry_point, "main");
    EXPECT_EQ(identity.effect_version, 0x80600);
    EXPECT_EQ(identity.global_out_flags, 0x6008454);
}

TEST(PiplBuilder, NameLengthsAroundAWordBoundaryPadCorrectly) {
    // A length-prefixed name of 2, 3 and 4 characters takes 3, 4 and 5 bytes: one word, one
    // word, two words (for the name and again for the match name).
    constexpr PiplValues a = plugin_pipl_values("ab");
    constexpr PiplValues b = plugin_pipl_values("abc");
    constexpr PiplValues c = plugin_pipl_values("abcd");
    static_assert(pipl_size(a) == pipl_size(b));
    // Five bytes round up to 8 where four stay at 4. That adds one word for the name and one for
    // the match name, 8 bytes in total.
    static_assert(pipl_size(c) == pipl_size(b) + 2 * 4);
    constexpr auto bytes_a = build_pipl<pipl_size(a)>(a);
    constexpr auto bytes_b = build_pipl<pipl_size(b)>(b);
    constexpr auto bytes_c = build_pipl<pipl_size(c)>(c);
    Pipl pipl;
    std::string error;
    ASSERT_TRUE(parse_pipl(bytes_a.data(), bytes_a.size(), pipl, error)) << error;
    EXPECT_EQ(pipl.properties[1].text, "ab");
    ASSERT_TRUE(parse_pipl(bytes_b.data(), bytes_b.size(), pipl, error)) << error;
    // Property 9 lies behind the name, so a wrong padding there would already have shifted it.
    EXPECT_EQ(pipl.properties[9].text, "abc");
    ASSERT_TRUE(parse_pipl(bytes_c.data(), bytes_c.size(), pipl, error)) << error;
    EXPECT_EQ(pipl.properties[9].text, "abcd");
    // The last key is found only if the reader stepped correctly over both two-word names.
    EXPECT_EQ(pipl.properties[10].key, "aeFL");
}

}  // namespace
