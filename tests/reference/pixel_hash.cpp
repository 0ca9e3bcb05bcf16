// Prints the decoded pixels of a PNG as one line: width, height, bit depth, colour type and a
// 64-bit FNV-1a hash of the rows (samples as stored, 16-bit samples big-endian). The hash is of
// what a reader sees, not of the file's bytes, so a change of encoder leaves it unchanged.
#include <png.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pixel_hash FILE.png\n");
        return 2;
    }
    FILE* f = std::fopen(argv[1], "rb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "%s: cannot decode\n", argv[1]);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return 1;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
    const size_t row_bytes = png_get_rowbytes(png, info);
    png_bytepp rows = png_get_rows(png, info);
    uint64_t hash = 1469598103934665603ull;
    for (png_uint_32 y = 0; y < h; ++y)
        for (size_t i = 0; i < row_bytes; ++i) hash = (hash ^ rows[y][i]) * 1099511628211ull;
    std::printf("%ux%u/%d/%d/%016" PRIx64 "\n", w, h, depth, type, hash);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return 0;
}
