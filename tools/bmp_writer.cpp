/*
 * Builds a whole BMP file in memory, headers first and then the pixel rows, and writes it with one
 * fwrite. Header fields go through two helpers that emit the low byte first, so the result does
 * not depend on the machine's byte order.
 */
#include "bmp_writer.h"

#include <cstdio>

namespace {

// Bits above the low 16 are dropped.
void put_u16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    put_u16(out, v & 0xFFFF);
    put_u16(out, v >> 16);
}

}  // namespace

RgbImage make_rgb_image(int width, int height) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    return image;
}

bool write_bmp(const std::string& path, const RgbImage& image) {
    // Rounds up to a multiple of 4: a width of 47 gives 141 bytes, padded to 144.
    const uint32_t row_bytes = (static_cast<uint32_t>(image.width) * 3 + 3) & ~3u;
    const uint32_t pixel_bytes = row_bytes * static_cast<uint32_t>(image.height);
    std::vector<uint8_t> out;
    out.reserve(54 + pixel_bytes);
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put_u32(out, 54 + pixel_bytes);
    put_u32(out, 0);
    put_u32(out, 54);
    // BITMAPINFOHEADER
    put_u32(out, 40);
    put_u32(out, static_cast<uint32_t>(image.width));
    put_u32(out, static_cast<uint32_t>(image.height));  // positive: bottom-up
    put_u16(out, 1);                                    // planes
    put_u16(out, 24);                                   // bits per pixel
    put_u32(out, 0);                                    // BI_RGB
    put_u32(out, pixel_bytes);
    put_u32(out, 2835);  // 72 dpi
    put_u32(out, 2835);
    put_u32(out, 0);
    put_u32(out, 0);
    for (int y = image.height - 1; y >= 0; --y) {
        const uint8_t* row = &image.rgb[static_cast<size_t>(y) * image.width * 3];
        for (int x = 0; x < image.width; ++x) {
            out.push_back(row[3 * x + 2]);  // blue
            out.push_back(row[3 * x + 1]);  // green
            out.push_back(row[3 * x + 0]);  // red
        }
        for (uint32_t pad = static_cast<uint32_t>(image.width) * 3; pad < row_bytes; ++pad)
            out.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose stands first so that it runs even after a short write; it can also fail itself, when
    // buffered data cannot be flushed.
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}
