// The host's reader of a module's property list (PiPL), in the byte format of
// sdk/pipl_format.h: parse_pipl() takes the bytes apart and decodes each known property,
// check_pipl() says whether the host can load the module it describes.
//
// Both are total: any byte buffer gives either a Pipl or one line saying what is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PiplValueKind {
    four_cc,   // kind: four characters
    text,      // name, catg, eMNA: a length-prefixed string
    c_string,  // wx86: a NUL-terminated string
    version,   // ePVR, eSVR: int16 major, int16 minor
    int32,     // eVER, eINF, eGLO, aeFL
    raw,       // a key the host does not know: kept as bytes
};

struct PiplProperty {
    std::string vendor;  // four characters
    std::string key;     // four characters
    int32_t id = 0;
    std::vector<uint8_t> data;  // `length` bytes, without the padding

    PiplValueKind kind = PiplValueKind::raw;
    std::string text;  // four_cc, text, c_string
    int16_t major = 0, minor = 0;
    int32_t number = 0;
};

struct Pipl {
    int32_t version = 0;
    std::vector<PiplProperty> properties;  // in the order of the bytes
};

// What the host needs from a valid PiPL.
struct PiplIdentity {
    std::string name;
    std::string entry_point;
    int32_t effect_version = 0;
    int32_t global_out_flags = 0;
};

// The kind of value a key carries.
PiplValueKind pipl_value_kind(const std::string& key);

// False, with `error` naming the damage, when the bytes are not a well-formed PiPL: too short,
// an unknown version, a property or its padding running past the end, bytes after the last
// property, or a known property whose value does not decode.
bool parse_pipl(const uint8_t* data, size_t size, Pipl& pipl, std::string& error);

// The first property with that key, or null.
const PiplProperty* find_pipl_property(const Pipl& pipl, const std::string& key);

// False, with `error`, unless every property has vendor "8BIM", the kind is "eFKT" (an
// effect), and a name, an entry point (wx86, not empty), eVER and eGLO are present.
bool check_pipl(const Pipl& pipl, PiplIdentity& identity, std::string& error);
