// Filtering and framing are ours; the deflate stream is libdeflate's (one call over all filtered
// rows) or, for images whose filtered rows pass kMostOneShotBytes, zlib's, fed row by row, so
// that a huge frame never needs its filtered copy in memory at once.
#include "host/io/png_encode.h"
#include "host/io/png_encode_p.h"

#include "host/io/png_io.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace host_io {

namespace {

constexpr size_t kMostOneShotBytes = size_t{256} << 20;
constexpr size_t kMostIdatBytes = size_t{1} << 20;  // one IDAT chunk's data at most

int deflate_level(PngCompression c) {
    switch (c) {
        case PngCompression::fast:
            return 1;
        case PngCompression::small:
            return 9;
        case PngCompression::smallest:
            return 12;
    }
    return 1;
}

// zlib stops at 9.
int zlib_level(PngCompression c) {
    return c == PngCompression::fast ? 1 : 9;
}

// Bytes on their way to the sink, handed over a chunk at a time.
class Output {
  public:
    explicit Output(const PngSink& sink) : sink_(sink) {}
    std::vector<uint8_t> bytes;
    // Hands what is gathered to the sink. False once the sink has refused.
    bool flush() {
        if (ok_ && !bytes.empty()) ok_ = sink_(bytes.data(), bytes.size());
        bytes.clear();
        return ok_;
    }

  private:
    const PngSink& sink_;
    bool ok_ = true;
};

void put32(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    out.insert(out.end(), b, b + 4);
}

// Length, type, data, CRC of type and data.
void put_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    put32(out, static_cast<uint32_t>(size));
    const size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    const uint32_t crc = static_cast<uint32_t>(libdeflate_crc32(0, out.data() + type_at, size + 4));
    put32(out, crc);
}

void put_idat(std::vector<uint8_t>& out, const uint8_t* data, size_t size) {
    while (size > 0) {
        const size_t n = size < kMostIdatBytes ? size : kMostIdatBytes;
        put_chunk(out, "IDAT", data, n);
        data += n;
        size -= n;
    }
}

void put_header(std::vector<uint8_t>& out, const Image& image) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    std::vector<uint8_t> ihdr;
    put32(ihdr, static_cast<uint32_t>(image.width));
    put32(ihdr, static_cast<uint32_t>(image.height));
    ihdr.push_back(image.deep ? 16 : 8);
    ihdr.push_back(6);  // RGBA
    ihdr.push_back(0);  // deflate
    ihdr.push_back(0);  // adaptive filtering, one filter byte per row
    ihdr.push_back(0);  // not interlaced
    put_chunk(out, "IHDR", ihdr.data(), ihdr.size());
}

// Row y as the file stores it: R, G, B, A, 8 bits each or 16 bits big-endian (deep values
// scaled to 0..65535 by sixteen_from_deep, as png_io.h describes).
void file_row(const Image& image, int32_t y, uint8_t* out) {
    if (image.deep) {
        const PF_Pixel16* in = image.row16(y);
        for (int32_t x = 0; x < image.width; ++x) {
            const uint16_t c[4] = {sixteen_from_deep(in[x].red), sixteen_from_deep(in[x].green),
                                   sixteen_from_deep(in[x].blue), sixteen_from_deep(in[x].alpha)};
            for (uint16_t v : c) {
                *out++ = static_cast<uint8_t>(v >> 8);
                *out++ = static_cast<uint8_t>(v & 0xFF);
            }
        }
    } else {
        const PF_Pixel* in = image.row8(y);
        for (int32_t x = 0; x < image.width; ++x) {
            out[0] = in[x].red;
            out[1] = in[x].green;
            out[2] = in[x].blue;
            out[3] = in[x].alpha;
            out += 4;
        }
    }
}

inline uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Sum of the filtered bytes read as signed values, their magnitudes: libpng's measure.
uint64_t filtered_cost(const uint8_t* row, size_t bytes) {
    uint64_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) {
        const int v = static_cast<int8_t>(row[i]);
        sum += static_cast<uint64_t>(v < 0 ? -v : v);
    }
    return sum;
}

// Turns the image into filtered rows one at a time (filter byte first).
class RowFilter {
  public:
    RowFilter(const Image& image, PngCompression compression)
        : image_(image),
          adaptive_(compression != PngCompression::fast),
          bpp_(image.deep ? 8 : 4),
          bytes_(static_cast<size_t>(image.width) * static_cast<size_t>(bpp_)),
          rows_(2 * bytes_),
          candidate_(adaptive_ ? 2 * bytes_ : 0) {}

    size_t filtered_bytes() const { return bytes_ + 1; }

    // Writes row y's filter byte and filtered bytes to out (filtered_bytes() of them). Rows go
    // in order from 0.
    void row(int32_t y, uint8_t* out) {
        uint8_t* current = rows_.data() + (y % 2) * bytes_;
        const uint8_t* above = y > 0 ? rows_.data() + ((y + 1) % 2) * bytes_ : nullptr;
        file_row(image_, y, current);
        if (!adaptive_) {
            out[0] = 2;  // Up: on the first row the same as None
            filter_png_row(2, current, above, bytes_, bpp_, out + 1);
            return;
        }
        uint8_t* best = candidate_.data();
        uint8_t* trial = candidate_.data() + bytes_;
        int best_filter = 0;
        uint64_t best_cost = 0;
        for (int f = 0; f < 5; ++f) {
            filter_png_row(f, current, above, bytes_, bpp_, trial);
            const uint64_t cost = filtered_cost(trial, bytes_);
            if (f == 0 || cost < best_cost) {
                best_cost = cost;
                best_filter = f;
                std::swap(best, trial);
            }
        }
        out[0] = static_cast<uint8_t>(best_filter);
        std::memcpy(out + 1, best, bytes_);
    }

  private:
    const Image& image_;
    const bool adaptive_;
    const int bpp_;
    const size_t bytes_;
    std::vector<uint8_t> rows_;       // the current row and the one above, file order
    std::vector<uint8_t> candidate_;  // the best filtered row so far and the one being tried
};

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

bool encode_one_shot(const Image& image, PngCompression compression, Output& file) {
    RowFilter filter(image, compression);
    const size_t row_bytes = filter.filtered_bytes();
    std::vector<uint8_t> filtered(row_bytes * static_cast<size_t>(image.height));
    for (int32_t y = 0; y < image.height; ++y)
        filter.row(y, filtered.data() + row_bytes * static_cast<size_t>(y));

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(deflate_level(compression)));
    if (!compressor) return false;
    std::vector<uint8_t> stream(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    const size_t size = libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(),
                                                 stream.data(), stream.size());
    if (size == 0) return false;
    put_header(file.bytes, image);
    put_idat(file.bytes, stream.data(), size);
    return file.flush();
}

// zlib, row by row: the filtered rows of a huge image are never all in memory.
bool encode_streamed(const Image& image, PngCompression compression, Output& file) {
    RowFilter filter(image, compression);
    std::vector<uint8_t> row(filter.filtered_bytes());
    std::vector<uint8_t> chunk(kMostIdatBytes);
    z_stream z{};
    if (deflateInit(&z, zlib_level(compression)) != Z_OK) return false;
    put_header(file.bytes, image);
    bool ok = file.flush();
    for (int32_t y = 0; ok && y <= image.height; ++y) {
        const bool last = y == image.height;
        if (!last) filter.row(y, row.data());
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int status = Z_OK;
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR) ok = false;
            const size_t produced = chunk.size() - z.avail_out;
            if (produced > 0) {
                put_idat(file.bytes, chunk.data(), produced);
                ok = ok && file.flush();
            }
        } while (ok && (z.avail_out == 0 || (last && status != Z_STREAM_END)));
    }
    deflateEnd(&z);
    return ok;
}

}  // namespace

bool parse_png_compression(const std::string& text, PngCompression& out) {
    for (PngCompression c :
         {PngCompression::fast, PngCompression::small, PngCompression::smallest}) {
        if (text == png_compression_name(c)) {
            out = c;
            return true;
        }
    }
    return false;
}

const char* png_compression_name(PngCompression compression) {
    switch (compression) {
        case PngCompression::fast:
            return "fast";
        case PngCompression::small:
            return "small";
        case PngCompression::smallest:
            return "smallest";
    }
    return "fast";
}

// None: x; Sub: x - a; Up: x - b; Average: x - floor((a + b) / 2); Paeth: x - paeth(a, b, c),
// with a the byte bpp to the left, b the byte above, c the byte above a (0 outside the image).
void filter_png_row(int filter, const uint8_t* row, const uint8_t* above, size_t bytes, int bpp,
                    uint8_t* out) {
    const size_t left = static_cast<size_t>(bpp);
    switch (filter) {
        case 1:
            for (size_t i = 0; i < bytes; ++i)
                out[i] = static_cast<uint8_t>(row[i] - (i >= left ? row[i - left] : 0));
            return;
        case 2:
            if (!above) {
                std::memcpy(out, row, bytes);
                return;
            }
            for (size_t i = 0; i < bytes; ++i)
                out[i] = static_cast<uint8_t>(row[i] - above[i]);
            return;
        case 3:
            for (size_t i = 0; i < bytes; ++i) {
                const int a = i >= left ? row[i - left] : 0;
                const int b = above ? above[i] : 0;
                out[i] = static_cast<uint8_t>(row[i] - ((a + b) >> 1));
            }
            return;
        case 4:
            for (size_t i = 0; i < bytes; ++i) {
                const int a = i >= left ? row[i - left] : 0;
                const int b = above ? above[i] : 0;
                const int c = above && i >= left ? above[i - left] : 0;
                out[i] = static_cast<uint8_t>(row[i] - paeth(a, b, c));
            }
            return;
        default:
            std::memcpy(out, row, bytes);
            return;
    }
}

PngEncodeResult encode_png(const Image& image, PngCompression compression, const PngSink& sink) {
    return encode_png_within(image, compression, sink, kMostOneShotBytes);
}

PngEncodeResult encode_png_within(const Image& image, PngCompression compression,
                                  const PngSink& sink, size_t one_shot_bytes) {
    Output file(sink);
    try {
        const size_t filtered = (static_cast<size_t>(image.width) * (image.deep ? 8 : 4) + 1) *
                                static_cast<size_t>(image.height);
        bool ok = filtered <= one_shot_bytes ? encode_one_shot(image, compression, file)
                                             : encode_streamed(image, compression, file);
        if (ok) {
            put_chunk(file.bytes, "IEND", nullptr, 0);
            ok = file.flush();
        }
        if (ok) return PngEncodeResult::written;
        return file.flush() ? PngEncodeResult::no_memory : PngEncodeResult::sink_failed;
    } catch (const std::bad_alloc&) {
        return file.flush() ? PngEncodeResult::no_memory : PngEncodeResult::sink_failed;
    }
}

bool encode_png(const Image& image, PngCompression compression, std::vector<uint8_t>& file) {
    file.clear();
    const PngSink append = [&file](const uint8_t* data, size_t size) {
        file.insert(file.end(), data, data + size);
        return true;
    };
    if (encode_png(image, compression, append) == PngEncodeResult::written) return true;
    file.clear();
    return false;
}

}  // namespace host_io
