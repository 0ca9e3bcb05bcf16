// libpng reports errors by calling our error function, which must not return: it longjmps back
// to the setjmp of the stage that was running. To keep that sound in C++, every function that
// calls setjmp (read_header, read_pixels) and every callback that libpng may
// unwind holds only trivially destructible locals and touches C++ objects only through plain
// pointers; buffers are allocated and freed by the callers, outside those stages.
#include "host/io/png_io.h"

#include "host/io/output_file.h"
#include "host/io/png_encode.h"
#include "host/io/read_file_p.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#if defined(_WIN32)
#include "host/io/win32/posix_compat.h"
#endif

namespace host_io {

namespace {

constexpr size_t kMessageSize = 200;
constexpr size_t kMaxPngFileBytes = size_t{1} << 31;  // 2 GiB
// The most one ancillary chunk (text, profile, unknown) may make libpng allocate, also after
// decompression; without it a chunk declaring 2 GiB is allocated before the input runs out.
constexpr png_alloc_size_t kMaxPngChunkBytes = png_alloc_size_t{8} << 20;
// Deflate's largest expansion: no compressed stream decodes to more than 1032 bytes per byte.
constexpr uint64_t kMaxDeflateRatio = 1032;

// What the error callback leaves behind for the stage that catches the longjmp.
struct ErrorSink {
    char message[kMessageSize];
    bool truncated;  // the input ended before libpng had all it needed
};

void copy_message(char (&to)[kMessageSize], const char* from) {
    std::snprintf(to, kMessageSize, "%s", from != nullptr ? from : "unknown libpng error");
}

void on_png_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    if (sink != nullptr) copy_message(sink->message, message);
    png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}  // warnings are not the user's problem

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// ---- reading ------------------------------------------------------------------------------

struct MemoryInput {
    ErrorSink sink;
    const uint8_t* data;
    size_t size;
    size_t position;
};

void read_bytes(png_structp png, png_bytep out, size_t length) {
    auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
    if (length > in->size - in->position) {
        in->sink.truncated = true;
        png_error(png, "file ends early");
    }
    std::memcpy(out, in->data + in->position, length);
    in->position += length;
}

// The file's layout, and the row layout after our transforms (always 4 channels).
struct PngLayout {
    png_uint_32 width;
    png_uint_32 height;
    int bit_depth;  // 8 or 16 after the transforms
    int interlace_passes;
    size_t rowbytes;
    int channels;
    uint64_t file_pixel_bytes;  // the pixels as the file stores them, without filter bytes
};

// Reads the header and sets the transforms that turn every colour type into RGBA.
bool read_header(png_structp png, png_infop info, PngLayout* layout) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(png, kMaxPngChunkBytes);
    // Only IHDR, PLTE, tRNS, IDAT and IEND shape the pixels (no gamma or colour conversion is
    // applied): every other chunk is skipped unread, so no text, profile or unknown chunk is
    // allocated or decompressed.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, color_type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bit_depth, &color_type, &interlace, nullptr, nullptr);
    const uint64_t file_bits =
        uint64_t{width} * height * static_cast<uint64_t>(bit_depth) * png_get_channels(png, info);
    layout->file_pixel_bytes = (file_bits + 7) / 8;
    if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (color_type == PNG_COLOR_TYPE_GRAY && bit_depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    if ((color_type & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
    }
    layout->interlace_passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    layout->width = width;
    layout->height = height;
    layout->bit_depth = png_get_bit_depth(png, info);
    layout->rowbytes = png_get_rowbytes(png, info);
    layout->channels = png_get_channels(png, info);
    return true;
}

// Where decoded RGBA rows go: one row buffer for straight files, all rows for interlaced ones.
struct PixelTarget {
    png_bytep* rows;  // interlaced: one pointer per row of the whole decoded image
    png_bytep row;    // not interlaced: the one row buffer
    Image* image;     // not interlaced: converted into row by row
};

void convert_row(const uint8_t* rgba, int bit_depth, Image* image, int32_t y) {
    const int32_t width = image->width;
    if (bit_depth == 16) {
        auto channel = [&](int32_t x, int c) {
            const uint8_t* p = rgba + (static_cast<size_t>(x) * 4 + c) * 2;
            return static_cast<uint16_t>((p[0] << 8) | p[1]);
        };
        if (image->deep) {
            PF_Pixel16* out = image->row16(y);
            for (int32_t x = 0; x < width; ++x) {
                out[x] = PF_Pixel16{deep_from_16(channel(x, 3)), deep_from_16(channel(x, 0)),
                                    deep_from_16(channel(x, 1)), deep_from_16(channel(x, 2))};
            }
        } else {
            PF_Pixel* out = image->row8(y);
            for (int32_t x = 0; x < width; ++x) {
                out[x] = PF_Pixel{eight_from_16(channel(x, 3)), eight_from_16(channel(x, 0)),
                                  eight_from_16(channel(x, 1)), eight_from_16(channel(x, 2))};
            }
        }
    } else if (image->deep) {
        PF_Pixel16* out = image->row16(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = rgba + static_cast<size_t>(x) * 4;
            out[x] = PF_Pixel16{deep_from_8(p[3]), deep_from_8(p[0]), deep_from_8(p[1]),
                                deep_from_8(p[2])};
        }
    } else {
        PF_Pixel* out = image->row8(y);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = rgba + static_cast<size_t>(x) * 4;
            out[x] = PF_Pixel{p[3], p[0], p[1], p[2]};
        }
    }
}

bool read_pixels(png_structp png, png_infop info, const PngLayout* layout, PixelTarget* target) {
    if (setjmp(png_jmpbuf(png))) return false;
    if (layout->interlace_passes > 1) {
        png_read_image(png, target->rows);
    } else {
        for (png_uint_32 y = 0; y < layout->height; ++y) {
            png_read_row(png, target->row, nullptr);
            convert_row(target->row, layout->bit_depth, target->image, static_cast<int32_t>(y));
        }
    }
    png_read_end(png, info);
    return true;
}

struct ReadStructs {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStructs() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

// False when a chunk before IEND declares more bytes than the input still holds. libpng
// allocates a chunk's declared length before it reads the data, so this is checked first.
bool chunks_fit(const uint8_t* data, size_t size) {
    size_t at = 8;  // after the signature
    while (size - at >= 8) {
        const uint32_t length = (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) |
                                (uint32_t{data[at + 2]} << 8) | uint32_t{data[at + 3]};
        if (length > size - at - 8 || size - at - 8 - length < 4) return false;  // data + CRC
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += size_t{12} + length;
    }
    return true;  // a cut chunk header: libpng says the file ends early
}

}  // namespace

Result<Image> decode_png(const uint8_t* data, size_t size, const std::string& name,
                         const PngReadOptions& options) {
    const std::string prefix = "cannot read image " + quoted(name) + ": ";
    if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        return Result<Image>::failure(prefix + "not a PNG file");
    }
    if (!chunks_fit(data, size)) return Result<Image>::failure(prefix + "truncated PNG file");
    MemoryInput input{};
    input.data = data;
    input.size = size;

    ReadStructs structs;
    structs.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &input.sink, on_png_error, on_png_warning);
    if (structs.png != nullptr) structs.info = png_create_info_struct(structs.png);
    if (structs.info == nullptr) return Result<Image>::failure(prefix + "out of memory");
    png_set_read_fn(structs.png, &input, read_bytes);

    auto damaged = [&]() {
        if (input.sink.truncated) return Result<Image>::failure(prefix + "truncated PNG file");
        return Result<Image>::failure(prefix + "damaged or unsupported PNG (" + input.sink.message +
                                      ")");
    };

    PngLayout layout{};
    if (!read_header(structs.png, structs.info, &layout)) return damaged();
    const size_t decoded_rowbytes = static_cast<size_t>(layout.width) * 4 * (layout.bit_depth / 8);
    if (layout.channels != 4 || (layout.bit_depth != 8 && layout.bit_depth != 16) ||
        layout.rowbytes != decoded_rowbytes) {
        return Result<Image>::failure(prefix + "unsupported PNG layout");
    }
    const int64_t pixels = int64_t{layout.width} * int64_t{layout.height};
    if (pixels > options.max_pixels) {
        return Result<Image>::failure(prefix + "image of " + std::to_string(layout.width) + "x" +
                                      std::to_string(layout.height) + " is too large (at most " +
                                      std::to_string(options.max_pixels) + " pixels)");
    }

    if (layout.file_pixel_bytes > kMaxDeflateRatio * size) {
        return Result<Image>::failure(prefix + "truncated PNG file (a " +
                                      std::to_string(layout.width) + "x" +
                                      std::to_string(layout.height) + " image cannot fit in " +
                                      std::to_string(size) + " bytes)");
    }

    const bool deep = options.depth == PngDepth::deep ||
                      (options.depth == PngDepth::as_stored && layout.bit_depth == 16);
    Result<Image> made =
        make_image(static_cast<int32_t>(layout.width), static_cast<int32_t>(layout.height), deep);
    if (!made.ok()) return Result<Image>::failure(prefix + made.error);

    std::vector<uint8_t> decoded;
    std::vector<png_bytep> rows;
    try {
        if (layout.interlace_passes > 1) {
            decoded.assign(layout.rowbytes * layout.height, 0);
            rows.resize(layout.height);
            for (png_uint_32 y = 0; y < layout.height; ++y) {
                rows[y] = decoded.data() + static_cast<size_t>(y) * layout.rowbytes;
            }
        } else {
            decoded.assign(layout.rowbytes, 0);
        }
    } catch (const std::bad_alloc&) {
        return Result<Image>::failure(prefix + "out of memory");
    }

    PixelTarget target{rows.data(), decoded.data(), &made.value};
    if (!read_pixels(structs.png, structs.info, &layout, &target)) return damaged();
    if (layout.interlace_passes > 1) {
        for (png_uint_32 y = 0; y < layout.height; ++y) {
            convert_row(rows[y], layout.bit_depth, &made.value, static_cast<int32_t>(y));
        }
    }
    return made;
}

Result<Image> read_png(const std::string& path, const PngReadOptions& options) {
    std::string bytes;
    std::string reason;
    if (!read_whole_file(path, kMaxPngFileBytes, &bytes, &reason)) {
        return Result<Image>::failure("cannot read image " + quoted(path) + ": " + reason);
    }
    return decode_png(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), path, options);
}

Status write_png_to(int fd, const Image& image, const std::string& name,
                    const PngWriteOptions& options) {
    const std::string prefix = "cannot write image " + quoted(name) + ": ";
    Status valid = check_image(image);
    if (!valid.ok()) return Status::failure(prefix + valid.error);
    int write_errno = 0;
    const PngSink to_fd = [&](const uint8_t* data, size_t size) {
        if (write_all(fd, data, size)) return true;
        write_errno = errno;
        return false;
    };
    switch (encode_png(image, options.compression, to_fd)) {
        case PngEncodeResult::written:
            return Status::success();
        case PngEncodeResult::no_memory:
            return Status::io_failure(prefix + "out of memory");
        case PngEncodeResult::sink_failed:
            break;
    }
    return Status::io_failure(prefix + std::strerror(write_errno));
}

Status write_png(const std::string& path, const Image& image, const PngWriteOptions& options) {
    const std::string prefix = "cannot write image " + quoted(path) + ": ";
    Status valid = check_image(image);
    if (!valid.ok()) return Status::failure(prefix + valid.error);
    return write_output(path, prefix,
                        [&](int fd) { return write_png_to(fd, image, path, options); });
}

}  // namespace host_io
