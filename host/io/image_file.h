// Image files of every format the host reads and writes, behind one interface: a table of codecs,
// each an encoder onto a descriptor and a decoder from bytes. PNG is the host's own codec
// (host/io/png_io.h); TIFF, JPEG and EXR go through OpenImageIO. The Windows build has PNG
// alone: other extensions are bad input, other files unreadable.
//
// Writing picks the format by the name's extension (case-insensitive); "-" (standard output) is
// PNG. Reading picks it by the file's first bytes, so standard input and names without an
// extension read too. Outputs are written as host/io/output_file.h says.
//
// How an image's channels are stored, by format (8-bit images 0..255, deep ones 0..32768):
//   PNG   .png           RGBA, 8 bits, or 16 bits when deep (v * 65535 / 32768, rounded)
//   TIFF  .tif .tiff     RGBA, 8 bits, or 16 bits when deep (as PNG); LZW compression (lossless)
//   JPEG  .jpg .jpeg     RGB, 8 bits (deep values v * 255 / 32768, rounded); alpha is dropped;
//                        lossy (quality 95, no chroma subsampling)
//   EXR   .exr           RGBA, 32-bit float: v / 255 or v / 32768, so 1.0 is full; alpha straight
//                        (not premultiplied), as the host's worlds hold it; ZIP compression
// Read back, each comes to the asked depth: integer files as 16-bit values scaled as PNG's are,
// floats as round(f * 255) or round(f * 32768) clamped to the range. Grey files give grey RGB;
// files without alpha get full alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "host/io/image.h"
#include "host/io/png_io.h"
#include "host/io/status.h"

namespace host_io {

enum class ImageFormat { png, tiff, jpeg, exr };

// The format an output name asks for by its extension. Bad input for any other extension,
// naming `what` (the option, e.g. "-o") and the extensions there are.
Result<ImageFormat> output_format(const std::string& path, const std::string& what = "-o");

// The format's name ("PNG", "TIFF", "JPEG", "EXR").
const char* format_name(ImageFormat format);

struct ImageWriteOptions {
    PngWriteOptions png;  // how PNG outputs are compressed
    // When set, called once the whole file is written, before it is synced and renamed into
    // place (or synced, for an output written directly); a failure it returns ends the write
    // there, as a failed write does (the temporary file is removed). A writer of several files
    // uses it to rename them in an order of its own (host/io/frame_writer.h).
    std::function<Status()> before_commit;
};

// Writes `image` to `path` in the format of its extension.
Status write_image(const std::string& path, const Image& image,
                   const ImageWriteOptions& options = {});
// Writes `image` in `format` onto the open descriptor `fd`; `name` is how messages call it.
Status write_image_to(int fd, ImageFormat format, const Image& image, const std::string& name,
                      const PngWriteOptions& png = {});

// Decodes an image file of any of the formats held in memory (`name` for messages).
Result<Image> decode_image(const uint8_t* data, size_t size, const std::string& name,
                           const PngReadOptions& options = {});
// Reads the image at `path` ("-": standard input).
Result<Image> read_image(const std::string& path, const PngReadOptions& options = {});

}  // namespace host_io
