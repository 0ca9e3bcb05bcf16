// The PNG encoder of the host's writes: an image's RGBA rows filtered, compressed as one zlib
// stream by libdeflate, and framed as a standard PNG (signature, IHDR, IDAT chunks, IEND; no
// ancillary chunks), 8 bits per channel or 16 when the image is deep.
//
// Compression choices, measured on a default 1920x1080 frame against libpng's defaults (zlib
// level 6, adaptive filters: about 320 ms and 1.77 MB here):
//   fast      every row Up-filtered, libdeflate level 1: about 45 ms, files about 13% larger
//   small     each row's filter chosen by the smallest sum of absolute filtered bytes (libpng's
//             rule), libdeflate level 9: about twice as long as libpng's defaults, 4% smaller
//   smallest  the same filters, libdeflate level 12: several times longer, about 10% smaller
// Every choice gives the same pixels back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/io/image.h"

namespace host_io {

enum class PngCompression { fast, small, smallest };

// "fast", "small", "smallest". False (and `out` unchanged) for any other text.
bool parse_png_compression(const std::string& text, PngCompression& out);
const char* png_compression_name(PngCompression compression);

// Takes the file's bytes in order; returns false to stop the encode (a failed write).
using PngSink = std::function<bool(const uint8_t* data, size_t size)>;

enum class PngEncodeResult { written, no_memory, sink_failed };

// The whole file of `image` (which must pass check_image), handed to `sink` in pieces. Frames
// whose filtered rows fit kMostOneShotBytes (256 MiB; 4K deep frames do) are compressed in one
// libdeflate call; larger ones through zlib a row at a time, so memory stays a few rows and one
// IDAT chunk. On no_memory or sink_failed the sink may have received part of the file.
PngEncodeResult encode_png(const Image& image, PngCompression compression, const PngSink& sink);

// The same into memory. False (and `file` empty) when the encode failed.
bool encode_png(const Image& image, PngCompression compression, std::vector<uint8_t>& file);

// The encoder's steps, for tests: the filter of one row (`filter` 0..4: None, Sub, Up, Average,
// Paeth) of `bytes` bytes with `bpp` bytes per pixel, `above` null for the first row; writes
// `bytes` filtered bytes to `out`.
void filter_png_row(int filter, const uint8_t* row, const uint8_t* above, size_t bytes, int bpp,
                    uint8_t* out);

}  // namespace host_io
