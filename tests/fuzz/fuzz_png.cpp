// Fuzz target: the PNG reader, on the whole input as the file; the input's size picks the depth
// asked for (as stored, 8-bit, deep), so every file is read all three ways across mutations.
// Before reading, the CRC of every whole chunk is recomputed, so that mutated chunks reach the
// decoder instead of stopping at the checksum.
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "tests/host_io/fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> png(data, data + size);
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = (uint32_t{png[at]} << 24) | (uint32_t{png[at + 1]} << 16) |
                                (uint32_t{png[at + 2]} << 8) | uint32_t{png[at + 3]};
        if (length > png.size() - at - 12) break;
        const uLong crc = crc32(0, png.data() + at + 4, 4 + length);
        uint8_t* out = png.data() + at + 8 + length;
        for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += size_t{12} + length;
    }
    fuzz_checks::fuzz_png(png.data(), png.size(), static_cast<host_io::PngDepth>(size % 3));
    return 0;
}
