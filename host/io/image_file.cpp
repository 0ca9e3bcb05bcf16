/*
 * Reads and writes image files in several formats, choosing the codec by extension when writing
 * and by the first bytes when reading. Both directions go through the kCodecs table: an entry
 * without a library name is handled by the host's own PNG code, the others by OpenImageIO working
 * on memory buffers. write_image picks the format, checks the image and lets write_output supply
 * the descriptor that the encoded bytes go to. read_image loads the whole file and passes it to
 * decode_image, which returns an Image at the depth the options ask for.
 */
#include "host/io/image_file.h"

// The Windows build has no OpenImageIO: its table holds PNG alone.
#if !defined(_WIN32)
#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>
// Where this stays undefined, the #if tests below read it as 0 and the library code drops out.
#define HOST_IO_LIBRARY_CODECS 1
#endif

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/io/output_file.h"
#include "host/io/read_file_p.h"

namespace host_io {

namespace {

// The shift is done in size_t because 1 << 31 does not fit a 32-bit int.
constexpr size_t kMaxImageFileBytes = size_t{1} << 31;  // 2 GiB

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// One format: its name, its extensions, what OpenImageIO calls it (null: the host's own codec).
struct Codec {
    ImageFormat format;
    const char* name;
    // An unused slot is null and must be skipped. The first is always filled, as it also forms the
    // name given to the library.
    const char* extensions[2];
    const char* library_name;
};

// PNG must stay first: codec_of falls back to entry 0. The order is also that of the extensions
// listed in output_format's error text.
const Codec kCodecs[] = {
    {ImageFormat::png, "PNG", {".png", nullptr}, nullptr},
#if HOST_IO_LIBRARY_CODECS
    {ImageFormat::tiff, "TIFF", {".tif", ".tiff"}, "tiff"},
    {ImageFormat::jpeg, "JPEG", {".jpg", ".jpeg"}, "jpeg"},
    {ImageFormat::exr, "EXR", {".exr", nullptr}, "openexr"},
#endif
};

// Returns a reference into the static table, so sniff can hand out its address. A format the table
// lacks, such as TIFF on Windows, yields the PNG entry.
const Codec& codec_of(ImageFormat format) {
    for (const Codec& c : kCodecs)
        if (c.format == format) return c;
    return kCodecs[0];
}

std::string lower_extension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "out.v2/frame" has no extension, while
    // "out.v2/frame.TIFF" gives ".tiff".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The cast to unsigned char in the loop is needed because tolower is undefined for negative
    // values, which bytes of non-ASCII names can be where char is signed.
    return ext;
}

#if HOST_IO_LIBRARY_CODECS
// ---- through OpenImageIO ------------------------------------------------------------------

// The library's channel values of one image, interleaved: 16-bit integers or floats.
Status encode_with_library(int fd, const Codec& codec, const Image& image,
                           const std::string& prefix) {
    const bool jpeg = codec.format == ImageFormat::jpeg;
    const bool exr = codec.format == ImageFormat::exr;
    // JPEG has no alpha channel, so alpha is dropped and the colours are written as they stand,
    // not blended over anything.
    const int channels = jpeg ? 3 : 4;
    // EXR gets floats at either depth and JPEG 8 bits at either depth; TIFF alone follows the
    // image, with 16 bits when deep and 8 otherwise.
    const OIIO::TypeDesc type =
        exr ? OIIO::TypeDesc::FLOAT
            : (image.deep && !jpeg ? OIIO::TypeDesc::UINT16 : OIIO::TypeDesc::UINT8);
    OIIO::ImageSpec layout(image.width, image.height, channels, type);
    if (channels == 4) layout.alpha_channel = 3;
    if (codec.format == ImageFormat::tiff) layout.attribute("compression", "lzw");
    if (jpeg) {
        layout.attribute("Compression", "jpeg:95");
        layout.attribute("jpeg:subsampling", "4:4:4");  // thin frost lines keep their colour
    }
    if (exr) layout.attribute("compression", "zip");
    // The host's colours are straight, and the library would otherwise take them as already
    // multiplied by alpha.
    if (!exr) layout.attribute("oiio:UnassociatedAlpha", 1);

    // Widened before multiplying: 30000 * 30000 * 4 is 3.6 billion, beyond a signed 32-bit int.
    const size_t values = size_t(image.width) * size_t(image.height) * size_t(channels);
    std::vector<uint8_t> eight;
    std::vector<uint16_t> sixteen;
    std::vector<float> floats;
    try {
        if (exr)
            floats.resize(values);
        else if (type == OIIO::TypeDesc::UINT16)
            sixteen.resize(values);
        else
            eight.resize(values);
    } catch (const std::bad_alloc&) {
        return Status::io_failure(prefix + "out of memory");
    }
    // `i` runs on across rows without a gap, because write_image below is given no strides and so
    // expects packed values. Row padding is left behind by going through row8 and row16.
    size_t i = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            uint16_t c[4];
            if (image.deep) {
                const PF_Pixel16& p = image.row16(y)[x];
                // Host pixels start with alpha, while the library wants red, green, blue, alpha.
                // With three channels the inner loop stops before c[3].
                c[0] = p.red, c[1] = p.green, c[2] = p.blue, c[3] = p.alpha;
            } else {
                const PF_Pixel& p = image.row8(y)[x];
                c[0] = p.red, c[1] = p.green, c[2] = p.blue, c[3] = p.alpha;
            }
            for (int k = 0; k < channels; ++k, ++i) {
                if (exr) {
                    // Clamping first keeps the float at 1.0 or below. A deep 16384 becomes 0.5,
                    // and an 8-bit 255 becomes 1.0.
                    const uint16_t v = image.deep ? std::min<uint16_t>(c[k], PF_MAX_CHAN16) : c[k];
                    floats[i] = static_cast<float>(v) / (image.deep ? 32768.0f : 255.0f);
                } else if (type == OIIO::TypeDesc::UINT16) {
                    sixteen[i] = sixteen_from_deep(c[k]);
                } else {
                    // A deep image reaches this line when saved as JPEG: 16384 rounds to 128.
                    eight[i] = image.deep ? eight_from_deep(c[k]) : static_cast<uint8_t>(c[k]);
                }
            }
        }
    }
    // The buffer chosen must match `type`, as write_image reads through an untyped pointer. An
    // empty `sixteen` does mean 8-bit, since callers have already refused images without pixels.
    const void* pixels = exr ? static_cast<const void*>(floats.data())
                             : (sixteen.empty() ? static_cast<const void*>(eight.data())
                                                : static_cast<const void*>(sixteen.data()));

    std::vector<unsigned char> encoded;
    OIIO::Filesystem::IOVecOutput memory(encoded);
    OIIO::Filesystem::IOProxy* proxy = &memory;
    // The attribute holds the proxy pointer itself, hence the address of the variable. `memory`
    // and `proxy` are declared before `out` so that they outlive the encoder using them.
    layout.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(codec.library_name);
    if (!out) return Status::io_failure(prefix + "no " + codec.name + " encoder");
    // No file of this name is created, as output goes to the proxy; the name just gives the
    // library a fitting extension.
    const std::string virtual_name = std::string("image") + codec.extensions[0];
    // close() must succeed before `encoded` is used, because an encoder may write its last bytes
    // there. A failing step skips the ones after it.
    if (!out->open(virtual_name, layout) || !out->write_image(type, pixels) || !out->close()) {
        return Status::io_failure(prefix + codec.name + " encoder failed (" + out->geterror() +
                                  ")");
    }
    // The descriptor receives nothing until encoding has fully succeeded.
    if (!write_all(fd, encoded.data(), encoded.size()))
        return Status::io_failure(prefix + std::strerror(errno));
    return Status::success();
}

uint16_t from_float(float f, bool deep) {
    const float full = deep ? 32768.0f : 255.0f;
    // Written as a negated comparison because NaN fails every ordering test; `f <= 0` would let it
    // through to lround.
    if (!(f > 0.0f)) return 0;  // also NaN
    // Values above 1, including infinity, are clipped, so bright EXR highlights lose their excess.
    // Below that, 0.5 gives 16384 when deep and 128 at 8 bits, since lround takes 127.5 away from
    // zero.
    if (f >= 1.0f) return static_cast<uint16_t>(full);
    return static_cast<uint16_t>(std::lround(f * full));
}

Result<Image> decode_with_library(const Codec& codec, const uint8_t* data, size_t size,
                                  const std::string& prefix, const PngReadOptions& options) {
    // The reader works on the caller's bytes in place, so `data` must stay valid until decoding
    // ends.
    OIIO::Filesystem::IOMemReader memory(data, size);
    OIIO::Filesystem::IOProxy* proxy = &memory;
    OIIO::ImageSpec config;
    config.attribute("oiio:ioproxy", OIIO::TypeDesc::PTR, &proxy);
    // Asks for straight colours, as the host keeps them; by default the library may multiply them
    // by alpha while reading.
    config.attribute("oiio:UnassociatedAlpha", 1);
    const std::string virtual_name = std::string("image") + codec.extensions[0];
    std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::create(codec.library_name);
    if (!in) return Result<Image>::failure(prefix + "no " + codec.name + " decoder");
    OIIO::ImageSpec opened;
    if (!in->open(virtual_name, opened, config)) {
        return Result<Image>::failure(prefix + "damaged or unsupported " + codec.name + " (" +
                                      in->geterror() + ")");
    }
    const OIIO::ImageSpec layout = in->spec_dimensions(0);  // sizes, channels and types
    if (layout.width < 1 || layout.height < 1 || layout.width > kMaxImageSide ||
        layout.height > kMaxImageSide || layout.nchannels < 1) {
        return Result<Image>::failure(prefix + "image size or layout not supported");
    }
    // The pixel limit is tested before any pixel buffer is allocated, so a small file that
    // declares a huge image is refused cheaply.
    const int64_t pixels = int64_t{layout.width} * int64_t{layout.height};
    if (pixels > options.max_pixels) {
        return Result<Image>::failure(prefix + "image of " + std::to_string(layout.width) + "x" +
                                      std::to_string(layout.height) + " is too large (at most " +
                                      std::to_string(options.max_pixels) + " pixels)");
    }
    const bool floating = layout.format.is_floating_point();
    // The size is in bytes per channel, so 16-bit integers, half floats and floats count as wide.
    // With as_stored they give a deep image and 8-bit files an 8-bit one; asking for deep
    // overrides this.
    const bool wide = layout.format.size() >= 2;
    const bool deep =
        options.depth == PngDepth::deep || (options.depth == PngDepth::as_stored && wide);
    Result<Image> made = make_image(layout.width, layout.height, deep);
    if (!made.ok()) return Result<Image>::failure(prefix + made.error);

    const int n = layout.nchannels;
    const size_t values = size_t(pixels) * size_t(n);
    std::vector<float> floats;
    std::vector<uint16_t> sixteen;
    try {
        if (floating)
            floats.resize(values);
        else
            sixteen.resize(values);
    } catch (const std::bad_alloc&) {
        return Result<Image>::failure(prefix + "out of memory");
    }
    // Integer files of any width are read as 16-bit, with the library rescaling: an 8-bit 200
    // arrives as 51400. Floating files stay float so that from_float does the clipping and
    // rounding.
    const OIIO::TypeDesc read_type = floating ? OIIO::TypeDesc::FLOAT : OIIO::TypeDesc::UINT16;
    void* buffer =
        floating ? static_cast<void*>(floats.data()) : static_cast<void*>(sixteen.data());
    // The zeros select the first subimage, its full-size level and the first channel; `n` is one
    // past the last channel.
    if (!in->read_image(0, 0, 0, n, read_type, buffer)) {
        return Result<Image>::failure(prefix + "damaged or unsupported " + codec.name + " (" +
                                      in->geterror() + ")");
    }
    in->close();

    // A declared alpha channel wins if its index is in range. Otherwise two channels mean grey
    // plus alpha, four or more put alpha fourth, and one or three have none (-1).
    const int alpha = layout.alpha_channel >= 0 && layout.alpha_channel < n
                          ? layout.alpha_channel
                          : (n == 2 ? 1 : (n >= 4 ? 3 : -1));
    const bool grey = n < 3;
    Image& image = made.value;
    size_t i = 0;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x, i += size_t(n)) {
            uint16_t c[4];
            for (int k = 0; k < 4; ++k) {
                // For a two-channel file, red, green and blue all read channel 0 and alpha reads
                // its own. With more than four channels the extra ones are passed over, as `i`
                // moves on by `n` per pixel.
                const int channel = k == 3 ? alpha : (grey ? 0 : k);
                if (channel < 0) {
                    // Just alpha can have a negative index, so a file without alpha becomes fully
                    // opaque.
                    c[k] = deep ? PF_MAX_CHAN16 : 255;
                } else if (floating) {
                    c[k] = from_float(floats[i + size_t(channel)], deep);
                } else {
                    const uint16_t v = sixteen[i + size_t(channel)];
                    c[k] = deep ? deep_from_16(v) : eight_from_16(v);
                }
            }
            if (deep) {
                PF_Pixel16& p = image.row16(y)[x];
                p.red = c[0], p.green = c[1], p.blue = c[2], p.alpha = c[3];
            } else {
                PF_Pixel& p = image.row8(y)[x];
                p.red = static_cast<uint8_t>(c[0]), p.green = static_cast<uint8_t>(c[1]);
                p.blue = static_cast<uint8_t>(c[2]), p.alpha = static_cast<uint8_t>(c[3]);
            }
        }
    }
    return made;
}
#endif  // HOST_IO_LIBRARY_CODECS

// The format of a file by its first bytes; null for none of the formats in the table.
const Codec* sniff(const uint8_t* data, size_t size) {
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        // The length is compared first, so data shorter than the signature is never read past its
        // end.
        return size >= magic.size() && std::equal(magic.begin(), magic.end(), data);
    };
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return &codec_of(ImageFormat::png);
#if HOST_IO_LIBRARY_CODECS
    // TIFF files come in two byte orders, and the number 42 after the letters is stored
    // accordingly.
    if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return &codec_of(ImageFormat::tiff);
    if (starts({0xFF, 0xD8, 0xFF})) return &codec_of(ImageFormat::jpeg);
    if (starts({0x76, 0x2F, 0x31, 0x01})) return &codec_of(ImageFormat::exr);
#endif
    return nullptr;
}

}  // namespace

const char* format_name(ImageFormat format) {
    return codec_of(format).name;
}

Result<ImageFormat> output_format(const std::string& path, const std::string& what) {
    // Standard output has no extension to go by, so it gets PNG.
    if (is_standard_stream(path)) return Result<ImageFormat>::success(ImageFormat::png);
    const std::string ext = lower_extension(path);
    std::string known;
    for (const Codec& c : kCodecs) {
        for (const char* e : c.extensions) {
            if (e == nullptr) continue;
            if (ext == e) return Result<ImageFormat>::success(c.format);
            // The list is complete once no extension has matched, which is the one case that uses
            // it. On a build with the library, "a.bmp" is answered with .png, .tif, .tiff, .jpg,
            // .jpeg, .exr.
            known += (known.empty() ? "" : ", ") + std::string(e);
        }
    }
    return Result<ImageFormat>::failure(
        what + " " + quoted(path) + ": " +
        (ext.empty() ? std::string("no extension") : "unknown image extension " + quoted(ext)) +
        "; the formats are " + known);
}

Status write_image_to(int fd, ImageFormat format, const Image& image, const std::string& name,
                      const PngWriteOptions& png) {
    if (format == ImageFormat::png) return write_png_to(fd, image, name, png);
    const std::string prefix = "cannot write image " + quoted(name) + ": ";
#if HOST_IO_LIBRARY_CODECS
    // encode_with_library indexes rows without checking them, so a wrong size or a short buffer
    // has to be stopped here.
    if (Status valid = check_image(image); !valid.ok())
        return Status::failure(prefix + valid.error);
    return encode_with_library(fd, codec_of(format), image, prefix);
#else
    (void)fd;
    (void)image;
    return Status::failure(prefix + "this build writes PNG only");
#endif
}

Status write_image(const std::string& path, const Image& image, const ImageWriteOptions& options) {
    // Settled before write_output is called, so an unknown extension fails without any output
    // being started.
    Result<ImageFormat> format = output_format(path);
    if (!format.ok()) return format;
    const std::string prefix = "cannot write image " + quoted(path) + ": ";
    if (Status valid = check_image(image); !valid.ok())
        return Status::failure(prefix + valid.error);
    return write_output(path, prefix, [&](int fd) {
        Status written = write_image_to(fd, format.value, image, path, options.png);
        // The hook runs after the encoded bytes have gone to `fd` and while write_output is still
        // waiting for this result. FrameWriter uses it to hold a frame until its turn; a failure
        // from the hook becomes the result of the write.
        if (written.ok() && options.before_commit) written = options.before_commit();
        return written;
    });
}

Result<Image> decode_image(const uint8_t* data, size_t size, const std::string& name,
                           const PngReadOptions& options) {
    // The file name plays no part: a PNG named "a.jpg" is decoded as PNG. Null data is reported
    // like an unknown format.
    const Codec* codec = data == nullptr ? nullptr : sniff(data, size);
    if (codec == nullptr) {
#if HOST_IO_LIBRARY_CODECS
        return Result<Image>::failure("cannot read image " + quoted(name) +
                                      ": not a PNG, TIFF, JPEG or EXR file");
#else
        return Result<Image>::failure("cannot read image " + quoted(name) + ": not a PNG file");
#endif
    }
    if (codec->library_name == nullptr) return decode_png(data, size, name, options);
#if HOST_IO_LIBRARY_CODECS
    return decode_with_library(*codec, data, size, "cannot read image " + quoted(name) + ": ",
                               options);
#else
    return Result<Image>::failure("cannot read image " + quoted(name) + ": not a PNG file");
#endif
}

Result<Image> read_image(const std::string& path, const PngReadOptions& options) {
    std::string bytes;
    std::string reason;
    // Messages say "standard input" in place of the "-" path, while the read itself still uses
    // `path`.
    const std::string name = is_standard_stream(path) ? "standard input" : path;
    if (!read_whole_file(path, kMaxImageFileBytes, &bytes, &reason)) {
        return Result<Image>::failure("cannot read image " + quoted(name) + ": " + reason);
    }
    return decode_image(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), name,
                        options);
}

}  // namespace host_io
