/*
 * Turns the bytes of a property list into a Pipl and then checks that it describes an effect the
 * host can load. parse_pipl walks the records front to back with one running offset, cuts out each
 * payload and hands it to decode_value, which chooses the decoding from the key through
 * pipl_value_kind. check_pipl works on that decoded result and looks properties up by key. Sizes
 * are checked before bytes are read, so the small read helpers take no length. Both entry points
 * fill their output only on success and otherwise leave it alone and set the error line.
 */
#include "host/pipl_reader.h"

#include <cstring>

#include "sdk/pipl_format.h"

namespace {

// Assembled by shifts, so neither the machine's byte order nor the pointer's alignment matters: 2C
// 01 00 00 gives 300. The bytes are widened to unsigned first because shifting a high byte by 24
// could overflow a signed int. Four readable bytes are the caller's duty.
int32_t read_int32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

// Little-endian and signed: FE FF gives -2.
int16_t read_int16(const uint8_t* p) {
    return static_cast<int16_t>(uint16_t(p[0]) | (uint16_t(p[1]) << 8));
}

// The explicit length keeps zero bytes inside the code; a plain C string conversion would stop at
// the first one.
std::string four_chars(const uint8_t* p) {
    return std::string(reinterpret_cast<const char*>(p), 4);
}

// A four-character code as it can be shown: unprintable bytes as \xNN.
std::string printable(const std::string& s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    // Taken as unsigned char so that bytes from 0x80 up do not turn negative, which would put the
    // index into hex out of range. Byte 0x1f becomes \x1f.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Needs key and data already set. A case that breaks out of the switch has found a wrong size and
// ends at the shared message below; a case that succeeds returns directly.
bool decode_value(PiplProperty& p, std::string& error) {
    const std::vector<uint8_t>& d = p.data;
    p.kind = pipl_value_kind(p.key);
    switch (p.kind) {
        case PiplValueKind::four_cc:
            if (d.size() != 4) break;
            p.text = four_chars(d.data());
            return true;
        case PiplValueKind::text:
            // The first byte is the length of the string: 3 needs at least 4 bytes of data. Bytes
            // after the string are accepted and ignored.
            if (d.empty() || size_t{d[0]} + 1 > d.size()) break;
            p.text.assign(reinterpret_cast<const char*>(d.data() + 1), d[0]);
            return true;
        case PiplValueKind::c_string: {
            // An empty vector's data() may be null, which memchr must not be given.
            const void* nul = d.empty() ? nullptr : std::memchr(d.data(), 0, d.size());
            if (!nul) {
                error = "property '" + printable(p.key) + "' is not NUL-terminated";
                return false;
            }
            // The text ends at the first NUL; whatever follows it stays only in data.
            p.text.assign(reinterpret_cast<const char*>(d.data()),
                          static_cast<const uint8_t*>(nul) - d.data());
            return true;
        }
        case PiplValueKind::version:
            if (d.size() != 4) break;
            p.major = read_int16(d.data());
            p.minor = read_int16(d.data() + 2);
            return true;
        case PiplValueKind::int32:
            if (d.size() != 4) break;
            p.number = read_int32(d.data());
            return true;
        case PiplValueKind::raw:
            return true;
    }
    error = "property '" + printable(p.key) + "' has a value of " + std::to_string(d.size()) +
            " bytes that does not decode";
    return false;
}

}  // namespace

// A key not listed here is no error: it comes out as raw, which decode_value accepts at any size.
PiplValueKind pipl_value_kind(const std::string& key) {
    if (key == pipl::kKind) return PiplValueKind::four_cc;
    if (key == pipl::kName || key == pipl::kCategory || key == pipl::kMatchName)
        return PiplValueKind::text;
    if (key == pipl::kEntryPoint) return PiplValueKind::c_string;
    if (key == pipl::kPiPLVersion || key == pipl::kSpecVersion) return PiplValueKind::version;
    if (key == pipl::kEffectVersion || key == pipl::kInfoFlags || key == pipl::kGlobalOutFlags ||
        key == pipl::kReserved)
        return PiplValueKind::int32;
    return PiplValueKind::raw;
}

bool parse_pipl(const uint8_t* data, size_t size, Pipl& pipl, std::string& error) {
    Pipl out;
    if (!data || size < 8) {
        error = "truncated: " + std::to_string(size) + " bytes, the header alone takes 8";
        return false;
    }
    out.version = read_int32(data);
    if (out.version != 0) {
        error = "version " + std::to_string(out.version) + ", only version 0 is known";
        return false;
    }
    const int32_t count = read_int32(data + 4);
    // Each property takes at least 16 bytes, which bounds a believable count.
    if (count < 0 || static_cast<size_t>(count) > (size - 8) / 16) {
        error = "truncated: " + std::to_string(count) + " properties cannot fit in " +
                std::to_string(size) + " bytes";
        return false;
    }
    size_t at = 8;
    for (int32_t i = 0; i < count; ++i) {
        // The count check assumed empty payloads, so a later header can still fall past the end.
        // The offset never exceeds size, which keeps this subtraction from wrapping.
        if (size - at < 16) {
            error = "truncated: property " + std::to_string(i + 1) + " of " +
                    std::to_string(count) + " starts at byte " + std::to_string(at) + " of " +
                    std::to_string(size);
            return false;
        }
        PiplProperty p;
        p.vendor = four_chars(data + at);
        p.key = four_chars(data + at + 4);
        p.id = read_int32(data + at + 8);
        const int32_t length = read_int32(data + at + 12);
        at += 16;
        // Rounds up to a multiple of four: 5 becomes 8, 8 stays 8. A negative length must be
        // refused by its own test, since -1 would wrap round to a padded size of 0 and pass the
        // other one.
        const size_t padded = (static_cast<size_t>(length) + 3) & ~size_t{3};
        if (length < 0 || padded > size - at) {
            error = "truncated: property '" + printable(p.key) + "' claims " +
                    std::to_string(length) + " bytes, " + std::to_string(size - at) + " remain";
            return false;
        }
        p.data.assign(data + at, data + at + length);
        at += padded;
        if (!decode_value(p, error)) return false;
        out.properties.push_back(std::move(p));
    }
    if (at != size) {
        error = std::to_string(size - at) + " bytes after the last of " + std::to_string(count) +
                " properties";
        return false;
    }
    pipl = std::move(out);
    return true;
}

// The pointer leads into pipl.properties, so it holds only while that vector is alive and
// unchanged.
const PiplProperty* find_pipl_property(const Pipl& pipl, const std::string& key) {
    for (const PiplProperty& p : pipl.properties)
        if (p.key == key) return &p;
    return nullptr;
}

bool check_pipl(const Pipl& pipl, PiplIdentity& identity, std::string& error) {
    for (const PiplProperty& p : pipl.properties) {
        if (p.vendor != pipl::kVendor) {
            error = "property '" + printable(p.key) + "' has vendor '" + printable(p.vendor) +
                    "', expected '" + pipl::kVendor + "'";
            return false;
        }
    }
    // Sets the error itself when the property is missing, so callers only have to return false.
    auto require = [&](const char* key, const char* what) -> const PiplProperty* {
        const PiplProperty* p = find_pipl_property(pipl, key);
        if (!p) error = std::string("no '") + key + "' property (" + what + ")";
        return p;
    };
    const PiplProperty* kind = require(pipl::kKind, "the kind of plug-in");
    if (!kind) return false;
    if (kind->text != pipl::kKindEffect) {
        error =
            "kind '" + printable(kind->text) + "' is not an effect ('" + pipl::kKindEffect + "')";
        return false;
    }
    const PiplProperty* name = require(pipl::kName, "the plug-in's name");
    // Each lookup runs only if the one before succeeded. The error therefore names the first
    // missing property, and a non-null flags proves that name, entry and version are non-null too.
    const PiplProperty* entry = name ? require(pipl::kEntryPoint, "the entry point") : nullptr;
    const PiplProperty* version =
        entry ? require(pipl::kEffectVersion, "the effect version") : nullptr;
    const PiplProperty* flags =
        version ? require(pipl::kGlobalOutFlags, "the global flags") : nullptr;
    if (!flags) return false;
    // A lone NUL decodes as a valid empty string, so parsing alone does not rule this out.
    if (entry->text.empty()) {
        error = "the entry point name (wx86) is empty";
        return false;
    }
    identity.name = name->text;
    identity.entry_point = entry->text;
    identity.effect_version = version->number;
    identity.global_out_flags = flags->number;
    return true;
}
