// PNG files in and out of host images (through libpng).
//
// Reading accepts every PNG colour type (grey, grey + alpha, RGB, RGBA, palette, with tRNS
// transparency) at any bit depth, interlaced or not. Opaque inputs get alpha 255 / 32768.
// Writing always produces RGBA: 8 bits per channel, or 16 when the image is deep.
// Channel scaling, each rounded to nearest (exact halves up):
//   16-bit file -> deep:   v * 32768 / 65535      deep -> 16-bit file: v * 65535 / 32768
//   16-bit file -> 8-bit:  v * 255 / 65535        8-bit -> deep:       v * 32768 / 255
// so every deep value and every 8-bit value survives a write and a read unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/io/image.h"
#include "host/io/status.h"

namespace host_io {

enum class PngDepth {
    as_stored,  // 16-bit files give deep images, all others 8-bit ones
    eight,      // always an 8-bit image
    deep,       // always a deep image
};

struct PngReadOptions {
    PngDepth depth = PngDepth::as_stored;
    // Largest width * height accepted (each side is also limited to kMaxImageSide).
    int64_t max_pixels = kMaxImagePixels;
};

// Decodes a whole PNG file held in memory. `name` is how messages call the file (its path).
// A damaged, truncated or non-PNG input is refused with a message; nothing crashes.
// What decoding allocates is bounded: no ancillary chunk may need more than 8 MiB (its
// declared length, or its decompressed text or profile), and an image is refused before its
// pixels are allocated when it has more than max_pixels, or more pixel bytes than the input's
// compressed data could hold (deflate expands at most 1032 times).
Result<Image> decode_png(const uint8_t* data, size_t size, const std::string& name,
                         const PngReadOptions& options = {});

// Reads and decodes the PNG file at `path`.
Result<Image> read_png(const std::string& path, const PngReadOptions& options = {});

// Writes `image` as an RGBA PNG. The file is first written under a temporary name in the
// same folder and renamed to `path` only when complete; on failure the temporary file is
// removed and `path` is left as it was (absent, or the earlier file). An image that is not
// consistent, or a name that is a folder, is bad input; a failure of the system (the file
// cannot be made, written, synced or renamed; no memory) is an I/O error.
Status write_png(const std::string& path, const Image& image);

inline uint16_t deep_from_16(uint16_t v) {
    return static_cast<uint16_t>((v * uint32_t{32768} + 32767u) / 65535u);
}
inline uint8_t eight_from_16(uint16_t v) {
    return static_cast<uint8_t>((v * uint32_t{255} + 32767u) / 65535u);
}
inline uint16_t sixteen_from_deep(uint16_t v) {
    uint32_t c = v > PF_MAX_CHAN16 ? PF_MAX_CHAN16 : v;
    return static_cast<uint16_t>((c * 65535u + 16384u) / 32768u);
}

}  // namespace host_io
