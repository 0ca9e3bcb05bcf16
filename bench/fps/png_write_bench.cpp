// The PNG write of a frame against a libpng-defaults encode of the same image (zlib level 6,
// libpng's adaptive filter choice), timed in one run, interleaved, each writing a file into the
// same temporary folder; and a check that two PNG files hold the same decoded pixels.
//
//   png_write_bench time FRAME.png [--reps N] [--compression C]
//       prints the median milliseconds of both, the file sizes and the ratio; checks that the
//       written file decodes to the frame's pixels
//   png_write_bench same A.png B.png [C.png D.png ...]
//       exit status 0 when every pair decodes to the same pixels, 1 otherwise
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/io/png_io.h"

namespace {

namespace fs = std::filesystem;
using host_io::Image;

// The steady clock does not jump when the system time is changed. Its starting point is arbitrary,
// so only the difference of two readings means something.
double now_ms() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(clock::now().time_since_epoch()).count();
}

// Takes a copy, so sorting leaves the caller's order alone. {3, 1, 2} gives 2, and {4, 1, 2, 3}
// gives (2 + 3) / 2 = 2.5. The list must not be empty; main keeps the repetitions at 1 or more for
// this reason.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// RGBA rows of an 8-bit or deep image, as the host writes them.
void rgba_row(const Image& image, int32_t y, std::vector<uint8_t>& out) {
    // Writes through a bare pointer and never grows out, so the caller sizes it first: 8 bytes a
    // pixel for a deep image, 4 otherwise.
    uint8_t* o = out.data();
    if (image.deep) {
        const PF_Pixel16* in = image.row16(y);
        for (int32_t x = 0; x < image.width; ++x) {
            // Deep samples are first rescaled to 16-bit ones, then split with the high byte in
            // front, the order PNG prescribes: 0x1234 is stored as 0x12, 0x34.
            const uint16_t c[4] = {
                host_io::sixteen_from_deep(in[x].red), host_io::sixteen_from_deep(in[x].green),
                host_io::sixteen_from_deep(in[x].blue), host_io::sixteen_from_deep(in[x].alpha)};
            for (uint16_t v : c) {
                *o++ = static_cast<uint8_t>(v >> 8);
                *o++ = static_cast<uint8_t>(v & 0xFF);
            }
        }
    } else {
        const PF_Pixel* in = image.row8(y);
        for (int32_t x = 0; x < image.width; ++x) {
            *o++ = in[x].red;
            *o++ = in[x].green;
            *o++ = in[x].blue;
            *o++ = in[x].alpha;
        }
    }
}

// libpng with every compression setting left at its default.
bool write_libpng_defaults(const std::string& path, const Image& image) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Allocated before setjmp, because a jump out of libpng must not skip the construction or
    // destruction of a C++ object.
    std::vector<uint8_t> row(static_cast<size_t>(image.width) * (image.deep ? 8 : 4));
    bool ok = png && info;
    // An error in any later libpng call returns here with a nonzero value. That clears ok, skips
    // the encoding block and goes on to the shared cleanup below.
    if (ok && setjmp(png_jmpbuf(png))) ok = false;
    if (ok) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                     static_cast<png_uint_32>(image.height), image.deep ? 16 : 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < image.height; ++y) {
            rgba_row(image, y, row);
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
    }
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
    // fclose stands on the left so that it runs even when encoding failed. Its result counts too,
    // since buffered data may reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

bool same_pixels(const Image& a, const Image& b) {
    // Compares the whole buffers, row padding included, so equal row strides are required as well
    // as equal size and depth.
    return a.width == b.width && a.height == b.height && a.deep == b.deep &&
           a.rowbytes == b.rowbytes && a.bytes == b.bytes;
}

// Reads the frame once, times both writers on it, then reads the host writer's file back. Returns
// 2 for an unreadable frame or unknown compression, 1 for a failed write or a round trip that
// differs, and 0 otherwise.
int run_time(const std::string& frame_path, int reps, const std::string& compression) {
    host_io::Result<Image> frame = host_io::read_png(frame_path);
    if (!frame.ok()) {
        std::fprintf(stderr, "png_write_bench: %s\n", frame.error.c_str());
        return 2;
    }
    const Image& image = frame.value;
    std::error_code ec;
    // The process id keeps benchmarks running at the same time out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("png_write_bench." + std::to_string(getpid()));
    // With ec passed, a failure here does not throw; it shows up later as a write that fails.
    fs::create_directories(dir, ec);
    const std::string ours = (dir / "ours.png").string();
    const std::string reference = (dir / "libpng_defaults.png").string();
    host_io::PngWriteOptions options;
    // An empty name skips the parser, which leaves the compression that PngWriteOptions starts
    // with.
    if (!compression.empty() && !host_io::parse_png_compression(compression, options.compression)) {
        std::fprintf(stderr, "png_write_bench: unknown compression %s\n", compression.c_str());
        return 2;
    }

    std::vector<double> ours_ms, reference_ms;
    for (int r = 0; r < reps; ++r) {
        // Alternate which goes first, so that neither always finds the caches warm.
        for (int k = 0; k < 2; ++k) {
            // Run 0 goes ours then reference, run 1 reference then ours, and so on. Over both
            // values of k each writer gets exactly one turn, so the two lists stay the same
            // length.
            const bool ours_now = (r + k) % 2 == 0;
            // The measured span covers the complete call, with opening and closing the file, and
            // not just the compression.
            const double t0 = now_ms();
            const bool ok = ours_now ? host_io::write_png(ours, image, options).ok()
                                     : write_libpng_defaults(reference, image);
            const double t = now_ms() - t0;
            if (!ok) {
                std::fprintf(stderr, "png_write_bench: a write failed\n");
                return 1;
            }
            (ours_now ? ours_ms : reference_ms).push_back(t);
        }
    }
    // Each run overwrites the same path, so this checks the file from the last run. Reading it
    // happens outside the timed span.
    host_io::Result<Image> back = host_io::read_png(ours);
    const bool round_trip = back.ok() && same_pixels(back.value, image);
    const double a = median(ours_ms), b = median(reference_ms);
    const auto size_a = fs::file_size(ours, ec), size_b = fs::file_size(reference, ec);
    std::printf(
        "png write %dx%d%s, %s: ours %.1f ms (%.2f MB), libpng defaults %.1f ms (%.2f MB), "
        "%d runs each\n",
        image.width, image.height, image.deep ? " deep" : "",
        host_io::png_compression_name(options.compression), a, size_a / 1e6, b, size_b / 1e6, reps);
    // A ratio below 1 means the host's writer was faster: 25 ms against 100 ms prints 0.250. Size
    // is given as a signed change, so 1.1 MB against 1.0 MB prints +10.0%.
    std::printf(
        "png write ratio: %.3f of the libpng-defaults time (goal <= 0.25); size %+.1f%%; "
        "round trip %s\n",
        a / b, 100.0 * (double(size_a) / double(size_b) - 1), round_trip ? "exact" : "FAILED");
    fs::remove_all(dir, ec);
    // The speed goal is only printed; the exit status depends on the pixels alone.
    return round_trip ? 0 : 1;
}

int run_same(int count, char** paths) {
    // Zero paths fail the first test and an odd number the second, so the loop below can always
    // read paths[i + 1].
    if (count < 2 || count % 2) {
        std::fprintf(stderr, "png_write_bench same: pairs of files\n");
        return 2;
    }
    int differing = 0;
    for (int i = 0; i < count; i += 2) {
        host_io::Result<Image> a = host_io::read_png(paths[i]);
        host_io::Result<Image> b = host_io::read_png(paths[i + 1]);
        // A file that cannot be read counts as a differing pair, and the remaining pairs are still
        // compared. The ok tests come first so that value is used only after a successful read.
        if (!a.ok() || !b.ok() || !same_pixels(a.value, b.value)) {
            std::printf("differ: %s %s\n", paths[i], paths[i + 1]);
            ++differing;
        }
    }
    // With four paths and one differing pair this prints 1 of 2.
    std::printf("%d of %d pairs decode to the same pixels\n", count / 2 - differing, count / 2);
    return differing == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "time") == 0) {
        int reps = 9;
        std::string compression;
        // Options come as flag and value pairs, hence the step of two; the bound keeps argv[i + 1]
        // inside the array when the last flag has no value.
        for (int i = 3; i + 1 < argc; i += 2) {
            // Zero, negative and non-numeric counts all become 1, because the medians need at
            // least one time each.
            if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
            if (std::strcmp(argv[i], "--compression") == 0) compression = argv[i + 1];
        }
        return run_time(argv[2], reps, compression);
    }
    // Passes on only the paths behind the word "same"; with none given, the count is 0 and
    // run_same rejects it.
    if (argc >= 2 && std::strcmp(argv[1], "same") == 0) return run_same(argc - 2, argv + 2);
    std::fprintf(stderr,
                 "usage: png_write_bench time FRAME.png [--reps N] [--compression C]\n"
                 "       png_write_bench same A.png B.png [...]\n");
    return 2;
}
