// Generates the modules' artwork as 24-bit BMP files:
//   shared/resources/bitmap_999.bmp    40 x 40   grey rays (the bump texture source)
//   shared/resources/bitmap_780.bmp    47 x 46   About button, lit (gold)
//   shared/resources/bitmap_781.bmp    47 x 45   About button, plain (blue-grey)
//   shared/resources/bitmap_782.bmp    47 x 46   Help button, lit (gold)
//   shared/resources/bitmap_783.bmp    47 x 45   Help button, plain (blue-grey)
//   shared/resources/bitmap_1047.bmp  479 x 338  About picture
//   <plug-in>/resources/bitmap_779.bmp 360 x 63  banner with the plain buttons painted in
// Everything is drawn with cairo from fixed numbers and a private generator, so a run on the
// same cairo and fonts reproduces the files byte for byte.
//
// Usage: tessaline_make_resources --out PLUGINS_DIR [--preview DIR]
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small linear congruential generator of our own, so the art does not depend on the C
// library's rand().
struct Rng {
    uint32_t state;
    double next() {  // in [0, 1)
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    }
    double range(double lo, double hi) { return lo + (hi - lo) * next(); }
};

struct Rgb {
    double r, g, b;
};

// The image of an RGB24 / ARGB32 cairo surface (alpha ignored).
RgbImage surface_to_image(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface);
    const int h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    RgbImage image = make_rgb_image(w, h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &image.rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(row[x] >> 16);
            p[1] = static_cast<uint8_t>(row[x] >> 8);
            p[2] = static_cast<uint8_t>(row[x]);
        }
    }
    return image;
}

// A cairo surface holding the image (for drawing over it or writing a preview).
cairo_surface_t* image_to_surface(const RgbImage& image) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    const int stride = cairo_image_surface_get_stride(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < image.height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            row[x] = 0xFF000000u | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
        }
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

RgbImage crop(const RgbImage& src, int x0, int y0, int w, int h) {
    RgbImage out = make_rgb_image(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(&out.rgb[static_cast<size_t>(y) * w * 3],
                    &src.rgb[(static_cast<size_t>(y0 + y) * src.width + x0) * 3],
                    static_cast<size_t>(w) * 3);
    return out;
}

void paste(RgbImage& dst, const RgbImage& src, int x0, int y0) {
    for (int y = 0; y < src.height; ++y)
        std::memcpy(&dst.rgb[(static_cast<size_t>(y0 + y) * dst.width + x0) * 3],
                    &src.rgb[static_cast<size_t>(y) * src.width * 3],
                    static_cast<size_t>(src.width) * 3);
}

// ---------------------------------------------------------------------------------------------
// 999: bright rays fanning upward from the middle of the bottom edge, on black, grey levels
// scaled so that the brightest pixel is exactly 246.

RgbImage draw_rays() {
    const int size = 40;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_ADD);

    const double ox = 20.0, oy = 40.0;  // the middle of the bottom edge
    const int rays = 11;
    for (int i = 0; i < rays; ++i) {
        // the fan spans 18 to 162 degrees above the horizontal, ray lengths alternate
        const double a = (18.0 + 144.0 * i / (rays - 1)) * kPi / 180.0;
        const double length = (i % 2 == 0) ? 42.0 : 31.0;
        const double half_width = 2.6 * kPi / 180.0;
        cairo_pattern_t* fade = cairo_pattern_create_radial(ox, oy, 0.0, ox, oy, length);
        cairo_pattern_add_color_stop_rgb(fade, 0.0, 1.0, 1.0, 1.0);
        cairo_pattern_add_color_stop_rgb(fade, 0.55, 0.72, 0.72, 0.72);
        cairo_pattern_add_color_stop_rgb(fade, 1.0, 0.10, 0.10, 0.10);
        cairo_set_source(cr, fade);
        cairo_move_to(cr, ox, oy);
        cairo_line_to(cr, ox + length * std::cos(a - half_width),
                      oy - length * std::sin(a - half_width));
        cairo_line_to(cr, ox + length * std::cos(a + half_width),
                      oy - length * std::sin(a + half_width));
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_pattern_destroy(fade);
    }
    cairo_destroy(cr);
    RgbImage image = surface_to_image(surface);
    cairo_surface_destroy(surface);

    int top = 0;
    for (size_t i = 0; i < image.rgb.size(); i += 3)
        top = std::max<int>(top, image.rgb[i]);
    for (size_t i = 0; i < image.rgb.size(); i += 3) {
        // grey throughout; scale so the maximum becomes 246 (0 stays 0)
        const int g = top > 0 ? (image.rgb[i] * 246 + top / 2) / top : 0;
        image.rgb[i] = image.rgb[i + 1] = image.rgb[i + 2] = static_cast<uint8_t>(g);
    }
    return image;
}

// ---------------------------------------------------------------------------------------------
// Output

bool g_failed = false;

void save(const std::string& dir, const std::string& name, const RgbImage& image,
          const std::string& preview_dir) {
    const std::string path = dir + "/" + name + ".bmp";
    if (!write_bmp(path, image)) {
        std::fprintf(stderr, "make_resources: cannot write %s\n", path.c_str());
        g_failed = true;
        return;
    }
    std::printf("wrote %s (%d x %d)\n", path.c_str(), image.width, image.height);
    if (!preview_dir.empty()) {
        cairo_surface_t* surface = image_to_surface(image);
        std::string png = preview_dir + "/" + name + ".png";
        if (cairo_surface_write_to_png(surface, png.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "make_resources: cannot write %s\n", png.c_str());
            g_failed = true;
        }
        cairo_surface_destroy(surface);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, preview;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) {
            preview = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s --out PLUGINS_DIR [--preview DIR]\n", argv[0]);
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: %s --out PLUGINS_DIR [--preview DIR]\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    if (!preview.empty()) std::filesystem::create_directories(preview, ec);
    const std::string shared = out + "/shared/resources";
    std::filesystem::create_directories(shared, ec);
    save(shared, "bitmap_999", draw_rays(), preview);
    return g_failed ? 1 : 0;
}
