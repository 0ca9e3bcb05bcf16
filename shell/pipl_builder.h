// The PiPL builder: the bytes of a module's property list resource ("PIPL" 16000), made at
// compile time from a PiplValues record, in the byte format of sdk/pipl_format.h.
//
//   inline constexpr PiplValues kValues = plugin_pipl_values("Tessaline Up");
//   inline constexpr auto kPipl = build_pipl<pipl_size(kValues)>(kValues);
//
// Eleven properties, all of vendor "8BIM", in this order: kind, name, catg, wx86, ePVR, eSVR,
// eVER, eINF, eGLO, eMNA, aeFL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/pipl_format.h"
#include "shell/global_setup.h"

struct PiplValues {
    std::string_view kind = pipl::kKindEffect;  // four characters
    std::string_view name;                      // at most 255 characters
    std::string_view category;
    std::string_view entry_point;  // stored NUL-terminated
    int16_t pipl_version_major = 0, pipl_version_minor = 0;
    int16_t spec_version_major = 0, spec_version_minor = 0;
    int32_t effect_version = 0;
    int32_t info_flags = 0;
    int32_t global_out_flags = 0;
    std::string_view match_name;
    int32_t reserved = 0;
};

// The category every Tessaline plug-in is listed under.
constexpr std::string_view kPluginCategory = "Quillmoor Effect";

// The values of one Tessaline plug-in: only the name differs between the three.
constexpr PiplValues plugin_pipl_values(std::string_view name) {
    PiplValues v;
    v.name = name;
    v.category = kPluginCategory;
    v.entry_point = "main";
    v.pipl_version_major = 2;
    v.pipl_version_minor = 0;
    v.spec_version_major = 12;
    v.spec_version_minor = 5;
    v.effect_version = static_cast<int32_t>(kPluginVersion);
    v.info_flags = 0;
    v.global_out_flags = kGlobalOutFlags;
    v.match_name = name;
    v.reserved = 0;
    return v;
}

namespace pipl_detail {

constexpr size_t padded(size_t n) {
    return (n + 3) & ~size_t{3};
}
constexpr size_t kHeader = 8;           // version, property count
constexpr size_t kPropertyHeader = 16;  // vendor, key, id, length

// Data lengths (before padding) of the eleven properties.
constexpr size_t pstring_length(std::string_view s) {
    return 1 + s.size();
}
constexpr size_t cstring_length(std::string_view s) {
    return s.size() + 1;
}

struct Writer {
    unsigned char* out;
    size_t at = 0;

    constexpr void byte(unsigned char b) { out[at++] = b; }
    constexpr void int16(int16_t v) {
        const auto u = static_cast<uint16_t>(v);
        byte(static_cast<unsigned char>(u & 0xFF));
        byte(static_cast<unsigned char>(u >> 8));
    }
    constexpr void int32(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            byte(static_cast<unsigned char>((u >> shift) & 0xFF));
    }
    constexpr void chars4(std::string_view s) {
        for (size_t i = 0; i < 4; ++i)
            byte(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
    constexpr void pad() {
        while (at % 4 != 0)
            byte(0);
    }
    // Property header, then the caller writes `length` bytes of data and calls pad().
    constexpr void property(const char* key, size_t length) {
        chars4(pipl::kVendor);
        chars4(key);
        int32(0);
        int32(static_cast<int32_t>(length));
    }
    constexpr void pstring_property(const char* key, std::string_view s) {
        property(key, pstring_length(s));
        byte(static_cast<unsigned char>(s.size()));
        for (char c : s)
            byte(static_cast<unsigned char>(c));
        pad();
    }
    constexpr void int32_property(const char* key, int32_t v) {
        property(key, 4);
        int32(v);
    }
    constexpr void version_property(const char* key, int16_t major, int16_t minor) {
        property(key, 4);
        int16(major);
        int16(minor);
    }
};

}  // namespace pipl_detail

// The size in bytes of the PiPL that build_pipl makes from `v`.
constexpr size_t pipl_size(const PiplValues& v) {
    using namespace pipl_detail;
    return kHeader + pipl::kPropertyCount * kPropertyHeader + 4 /* kind */ +
           padded(pstring_length(v.name)) + padded(pstring_length(v.category)) +
           padded(cstring_length(v.entry_point)) + 4 * 5 /* ePVR, eSVR, eVER, eINF, eGLO */ +
           padded(pstring_length(v.match_name)) + 4 /* aeFL */;
}

template <size_t Size>
constexpr std::array<unsigned char, Size> build_pipl(const PiplValues& v) {
    static_assert(Size % 4 == 0, "a PiPL is a whole number of 32-bit words");
    if (v.kind.size() != 4 || v.name.size() > 255 || v.category.size() > 255 ||
        v.match_name.size() > 255)
        throw "build_pipl: the kind has four characters, strings at most 255";
    std::array<unsigned char, Size> bytes{};
    pipl_detail::Writer w{bytes.data()};
    w.int32(0);
    w.int32(pipl::kPropertyCount);

    w.property(pipl::kKind, 4);
    w.chars4(v.kind);
    w.pstring_property(pipl::kName, v.name);
    w.pstring_property(pipl::kCategory, v.category);
    w.property(pipl::kEntryPoint, pipl_detail::cstring_length(v.entry_point));
    for (char c : v.entry_point)
        w.byte(static_cast<unsigned char>(c));
    w.byte(0);
    w.pad();
    w.version_property(pipl::kPiPLVersion, v.pipl_version_major, v.pipl_version_minor);
    w.version_property(pipl::kSpecVersion, v.spec_version_major, v.spec_version_minor);
    w.int32_property(pipl::kEffectVersion, v.effect_version);
    w.int32_property(pipl::kInfoFlags, v.info_flags);
    w.int32_property(pipl::kGlobalOutFlags, v.global_out_flags);
    w.pstring_property(pipl::kMatchName, v.match_name);
    w.int32_property(pipl::kReserved, v.reserved);
    // A size that disagrees with pipl_size() fails here at compile time (writing past the end
    // is not a constant expression either).
    if (w.at != Size) throw "build_pipl: size does not match pipl_size()";
    return bytes;
}
