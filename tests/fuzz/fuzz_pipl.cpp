// Fuzz target: the host's PiPL reader. Whatever the bytes, parse_pipl and check_pipl answer
// with a result or one message; an accepted PiPL written out again (zero padding) has the
// input's size and reads back to the same properties, and a PiPL the host accepts has an
// entry point name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/pipl_reader.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void put32(std::vector<uint8_t>& out, int32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>((static_cast<uint32_t>(v) >> shift) & 0xFF));
}

std::vector<uint8_t> written(const Pipl& pipl) {
    std::vector<uint8_t> out;
    put32(out, pipl.version);
    put32(out, static_cast<int32_t>(pipl.properties.size()));
    for (const PiplProperty& p : pipl.properties) {
        out.insert(out.end(), p.vendor.begin(), p.vendor.end());
        out.insert(out.end(), p.key.begin(), p.key.end());
        put32(out, p.id);
        put32(out, static_cast<int32_t>(p.data.size()));
        out.insert(out.end(), p.data.begin(), p.data.end());
        while (out.size() % 4 != 0) out.push_back(0);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Pipl pipl;
    std::string error;
    const bool parsed = parse_pipl(data, size, pipl, error);
    require(parsed == error.empty());
    if (!parsed) return 0;
    const std::vector<uint8_t> again = written(pipl);
    require(again.size() == size);
    Pipl reread;
    require(parse_pipl(again.data(), again.size(), reread, error));
    require(reread.properties.size() == pipl.properties.size());
    for (size_t i = 0; i < pipl.properties.size(); ++i) {
        const PiplProperty& a = pipl.properties[i];
        const PiplProperty& b = reread.properties[i];
        require(a.vendor == b.vendor && a.key == b.key && a.id == b.id && a.data == b.data &&
                a.kind == b.kind && a.text == b.text && a.major == b.major &&
                a.minor == b.minor && a.number == b.number);
    }
    PiplIdentity identity;
    std::string why;
    const bool loadable = check_pipl(pipl, identity, why);
    require(loadable == why.empty());
    if (loadable) require(!identity.entry_point.empty());
    return 0;
}
