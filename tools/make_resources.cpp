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
    // the source of the rays glows where they meet
    cairo_pattern_t* glow = cairo_pattern_create_radial(ox, oy, 0.0, ox, oy, 7.0);
    cairo_pattern_add_color_stop_rgb(glow, 0.0, 0.85, 0.85, 0.85);
    cairo_pattern_add_color_stop_rgb(glow, 1.0, 0.0, 0.0, 0.0);
    cairo_set_source(cr, glow);
    cairo_arc(cr, ox, oy, 7.0, kPi, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);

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
// Frost motif: spiral curls and fronds, drawn as a soft ice glow under a thin bright core.

struct Stroke {
    std::vector<double> xs, ys;
    double width0, width1;  // line width at the start and at the end
};

// A curl: a stem that bends gently, then winds into a spiral at its end. The heading at the
// fraction t of the way is heading + bend t + turn t^3.2, and the steps shrink towards the end.
Stroke make_curl(double x, double y, double heading, double length, double bend, double turn,
                 double width) {
    Stroke stroke{{x}, {y}, width, width * 0.3};
    const int steps = 200;
    const double ds = length / steps;
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double h = heading + bend * t + turn * std::pow(t, 3.2);
        const double step = ds * (1.0 - 0.72 * t);
        x += step * std::cos(h);
        y += step * std::sin(h);
        stroke.xs.push_back(x);
        stroke.ys.push_back(y);
    }
    return stroke;
}

void draw_stroke(cairo_t* cr, const Stroke& s, Rgb glow, double glow_alpha, Rgb core,
                 double core_alpha) {
    const size_t n = s.xs.size();
    if (n < 2) return;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // a faint dark shadow keeps the stroke clear on light ground
    cairo_move_to(cr, s.xs[0] + 0.7, s.ys[0] + 0.9);
    for (size_t i = 1; i < n; ++i)
        cairo_line_to(cr, s.xs[i] + 0.7, s.ys[i] + 0.9);
    cairo_set_source_rgba(cr, 0.0, 0.05, 0.15, 0.22);
    cairo_set_line_width(cr, s.width0 * 1.6);
    cairo_stroke(cr);
    // glow: the whole path at once, wide and faint
    cairo_move_to(cr, s.xs[0], s.ys[0]);
    for (size_t i = 1; i < n; ++i)
        cairo_line_to(cr, s.xs[i], s.ys[i]);
    cairo_set_source_rgba(cr, glow.r, glow.g, glow.b, glow_alpha);
    cairo_set_line_width(cr, s.width0 * 3.5);
    cairo_stroke(cr);
    // core: tapering, in short runs
    const size_t run = 8;
    for (size_t i = 0; i + 1 < n; i += run) {
        const size_t end = std::min(n - 1, i + run);
        const double t = static_cast<double>(i + end) * 0.5 / (n - 1);
        cairo_move_to(cr, s.xs[i], s.ys[i]);
        for (size_t j = i + 1; j <= end; ++j)
            cairo_line_to(cr, s.xs[j], s.ys[j]);
        cairo_set_source_rgba(cr, core.r, core.g, core.b, core_alpha);
        cairo_set_line_width(cr, s.width0 + (s.width1 - s.width0) * t);
        cairo_stroke(cr);
    }
}

struct FrostStyle {
    Rgb glow{0.55, 0.80, 1.0};
    double glow_alpha = 0.10;
    Rgb core{0.93, 0.98, 1.0};
    double core_alpha = 0.80;
};

// A frond: a stem ending in a curl, with side fronds alternating left and right that curl away
// from the stem, each smaller, down to `depth` levels.
void draw_frond(cairo_t* cr, Rng& rng, double x, double y, double heading, double length,
                double width, int depth, double wind, const FrostStyle& style) {
    const double bend = rng.range(-0.3, 0.3);
    Stroke stem = make_curl(x, y, heading, length, bend, wind * rng.range(6.5, 8.0), width);
    draw_stroke(cr, stem, style.glow, style.glow_alpha, style.core, style.core_alpha);
    if (depth <= 0) return;
    const int sides = 4 + static_cast<int>(rng.next() * 3);
    for (int k = 0; k < sides; ++k) {
        // side fronds leave the first 65 % of the stem, shorter further up
        const double t = 0.10 + 0.55 * (k + rng.range(0.0, 0.5)) / sides;
        const size_t i = static_cast<size_t>(t * (stem.xs.size() - 1));
        const double dx = stem.xs[i + 1] - stem.xs[i], dy = stem.ys[i + 1] - stem.ys[i];
        const double h = std::atan2(dy, dx);
        const double side = (k % 2 == 0) ? 1.0 : -1.0;
        draw_frond(cr, rng, stem.xs[i], stem.ys[i], h + side * rng.range(0.6, 0.9),
                   length * (0.56 - 0.28 * t) * rng.range(0.85, 1.1), width * 0.72, depth - 1, side,
                   style);
    }
}

// An S-scroll: two curls leaving one point in opposite directions, winding opposite ways.
void draw_scroll(cairo_t* cr, double x, double y, double heading, double length, double width,
                 const FrostStyle& style) {
    draw_stroke(cr, make_curl(x, y, heading, length, 0.2, 5.6, width), style.glow, style.glow_alpha,
                style.core, style.core_alpha);
    draw_stroke(cr, make_curl(x, y, heading + kPi, length * 0.8, 0.2, 5.6, width), style.glow,
                style.glow_alpha, style.core, style.core_alpha);
}

// Small four-pointed glints.
void draw_glints(cairo_t* cr, Rng& rng, int count, double w, double h, double size) {
    for (int i = 0; i < count; ++i) {
        const double x = rng.range(0, w), y = rng.range(0, h), r = size * rng.range(0.4, 1.0);
        cairo_pattern_t* p = cairo_pattern_create_radial(x, y, 0, x, y, r);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.85);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.7, 0.9, 1, 0);
        cairo_set_source(cr, p);
        cairo_move_to(cr, x - r, y);
        cairo_line_to(cr, x, y - r * 0.12);
        cairo_line_to(cr, x + r, y);
        cairo_line_to(cr, x, y + r * 0.12);
        cairo_close_path(cr);
        cairo_move_to(cr, x, y - r);
        cairo_line_to(cr, x + r * 0.12, y);
        cairo_line_to(cr, x, y + r);
        cairo_line_to(cr, x - r * 0.12, y);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
}

// Fixed font settings, so text comes out the same on every run.
void set_font(cairo_t* cr, const char* family, cairo_font_weight_t weight, double size) {
    cairo_select_font_face(cr, family, CAIRO_FONT_SLANT_NORMAL, weight);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// Text whose left end of the baseline is at (x, y), with letter spacing, as a path.
void text_path_spaced(cairo_t* cr, const char* text, double x, double y, double spacing) {
    char one[2] = {0, 0};
    for (const char* c = text; *c; ++c) {
        one[0] = *c;
        cairo_move_to(cr, x, y);
        cairo_text_path(cr, one);
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        x += e.x_advance + spacing;
    }
}

double text_width_spaced(cairo_t* cr, const char* text, double spacing) {
    double w = 0;
    char one[2] = {0, 0};
    for (const char* c = text; *c; ++c) {
        one[0] = *c;
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        w += e.x_advance + (c[1] ? spacing : 0);
    }
    return w;
}

// Fills the current path with a vertical white-to-ice gradient over a soft dark shadow.
void fill_text_path(cairo_t* cr, double top, double bottom, double shadow) {
    cairo_path_t* path = cairo_copy_path(cr);
    cairo_new_path(cr);
    // shadow
    cairo_save(cr);
    cairo_translate(cr, shadow * 0.6, shadow);
    cairo_append_path(cr, path);
    cairo_set_source_rgba(cr, 0.0, 0.03, 0.10, 0.55);
    cairo_fill(cr);
    cairo_restore(cr);
    // glow
    cairo_append_path(cr, path);
    cairo_set_source_rgba(cr, 0.6, 0.85, 1.0, 0.18);
    cairo_set_line_width(cr, shadow * 1.6);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, top, 0, bottom);
    cairo_pattern_add_color_stop_rgb(p, 0.0, 1.0, 1.0, 1.0);
    cairo_pattern_add_color_stop_rgb(p, 1.0, 0.74, 0.88, 0.98);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_path_destroy(path);
}

// ---------------------------------------------------------------------------------------------
// The banner's ground: dark navy at the left, through steel blue, to ice at the right edge, with
// a faint gloss on the upper half and frost at the right. The part behind the buttons (x < 120)
// carries no text, so it is the same in the three banners.

constexpr int kBannerW = 360, kBannerH = 63;

RgbImage draw_banner_ground() {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kBannerW, kBannerH);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, kBannerW, kBannerH * 0.6);
    cairo_pattern_add_color_stop_rgb(g, 0.00, 0.020, 0.045, 0.120);
    cairo_pattern_add_color_stop_rgb(g, 0.45, 0.050, 0.150, 0.300);
    cairo_pattern_add_color_stop_rgb(g, 0.78, 0.180, 0.400, 0.600);
    cairo_pattern_add_color_stop_rgb(g, 1.00, 0.600, 0.800, 0.920);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);

    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, 0, 0, kBannerH);
    cairo_pattern_add_color_stop_rgba(gloss, 0.0, 1, 1, 1, 0.10);
    cairo_pattern_add_color_stop_rgba(gloss, 0.5, 1, 1, 1, 0.03);
    cairo_pattern_add_color_stop_rgba(gloss, 0.5, 1, 1, 1, 0.0);
    cairo_pattern_add_color_stop_rgba(gloss, 1.0, 0, 0, 0, 0.12);
    cairo_set_source(cr, gloss);
    cairo_paint(cr);
    cairo_pattern_destroy(gloss);

    // frost growing in from the right edge and up from the bottom right
    cairo_rectangle(cr, 120, 0, kBannerW - 120, kBannerH);
    cairo_clip(cr);
    Rng rng{779};
    FrostStyle style;
    style.glow_alpha = 0.12;
    style.core_alpha = 0.55;
    draw_frond(cr, rng, 362, 60, -2.6, 78, 1.3, 2, 1.0, style);
    draw_frond(cr, rng, 322, 66, -1.9, 46, 1.1, 1, -1.0, style);
    draw_scroll(cr, 300, 12, 0.25, 24, 1.0, style);
    cairo_reset_clip(cr);

    // a hairline at the bottom
    cairo_set_source_rgba(cr, 0.7, 0.9, 1.0, 0.35);
    cairo_rectangle(cr, 0, kBannerH - 1, kBannerW, 1);
    cairo_fill(cr);

    cairo_destroy(cr);
    RgbImage image = surface_to_image(surface);
    cairo_surface_destroy(surface);
    return image;
}

// ---------------------------------------------------------------------------------------------
// Buttons: a round glass button with a glyph, the same drawing in two colours. The visible part
// lies in the top-left 46 x 45 pixels (all that is ever copied); the rest is banner ground.

enum class Glyph { kHelp, kAbout };

struct ButtonColours {
    Rgb light, base, dark;
};

const ButtonColours kGold{{1.00, 0.93, 0.62}, {0.88, 0.64, 0.16}, {0.45, 0.28, 0.04}};
const ButtonColours kBlueGrey{{0.80, 0.86, 0.92}, {0.46, 0.55, 0.65}, {0.20, 0.26, 0.35}};

RgbImage draw_button(const RgbImage& ground, Glyph glyph, const ButtonColours& c, int height) {
    cairo_surface_t* surface = image_to_surface(ground);
    cairo_t* cr = cairo_create(surface);
    const double cx = 23.0, cy = 22.5, r = 19.0;

    // drop shadow
    cairo_pattern_t* shadow =
        cairo_pattern_create_radial(cx + 1, cy + 2, r * 0.8, cx + 1, cy + 2, r + 3);
    cairo_pattern_add_color_stop_rgba(shadow, 0, 0, 0, 0.05, 0.55);
    cairo_pattern_add_color_stop_rgba(shadow, 1, 0, 0, 0.05, 0.0);
    cairo_set_source(cr, shadow);
    cairo_arc(cr, cx + 1, cy + 2, r + 3, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);

    // rim
    cairo_pattern_t* rim = cairo_pattern_create_linear(0, cy - r, 0, cy + r);
    cairo_pattern_add_color_stop_rgb(rim, 0, c.light.r, c.light.g, c.light.b);
    cairo_pattern_add_color_stop_rgb(rim, 1, c.dark.r, c.dark.g, c.dark.b);
    cairo_set_source(cr, rim);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_fill(cr);

    // face: lit from the top left
    cairo_pattern_t* face = cairo_pattern_create_radial(cx - 6, cy - 8, 2, cx, cy, r - 2);
    cairo_pattern_add_color_stop_rgb(face, 0.0, c.light.r, c.light.g, c.light.b);
    cairo_pattern_add_color_stop_rgb(face, 0.55, c.base.r, c.base.g, c.base.b);
    cairo_pattern_add_color_stop_rgb(face, 1.0, c.dark.r, c.dark.g, c.dark.b);
    cairo_set_source(cr, face);
    cairo_arc(cr, cx, cy, r - 2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(face);

    // gloss on the upper half
    cairo_save(cr);
    cairo_translate(cr, cx, cy - 7.5);
    cairo_scale(cr, 1.0, 0.62);
    cairo_arc(cr, 0, 0, r - 5.5, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, cy - r + 2, 0, cy);
    cairo_pattern_add_color_stop_rgba(gloss, 0, 1, 1, 1, 0.55);
    cairo_pattern_add_color_stop_rgba(gloss, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, gloss);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);

    // glyph
    set_font(cr, glyph == Glyph::kHelp ? "DejaVu Sans" : "DejaVu Serif", CAIRO_FONT_WEIGHT_BOLD,
             glyph == Glyph::kHelp ? 25 : 26);
    const char* text = glyph == Glyph::kHelp ? "?" : "i";
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    const double tx = cx - e.width / 2 - e.x_bearing, ty = cy - e.height / 2 - e.y_bearing;
    cairo_move_to(cr, tx + 0.8, ty + 1.2);
    cairo_text_path(cr, text);
    cairo_set_source_rgba(cr, c.dark.r * 0.5, c.dark.g * 0.5, c.dark.b * 0.5, 0.75);
    cairo_fill(cr);
    cairo_move_to(cr, tx, ty);
    cairo_text_path(cr, text);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_fill(cr);

    cairo_destroy(cr);
    RgbImage image = surface_to_image(surface);
    cairo_surface_destroy(surface);
    return crop(image, 0, 0, image.width, height);
}

constexpr int kHelpX = 13, kAboutX = 64, kButtonY = 10, kButtonW = 47;

// ---------------------------------------------------------------------------------------------
// 779: the banner of one plug-in: ground, the plain buttons pasted in, the plug-in's name.

RgbImage draw_banner(const RgbImage& ground, const RgbImage& help_plain,
                     const RgbImage& about_plain, const char* variant) {
    RgbImage base = ground;
    paste(base, help_plain, kHelpX, kButtonY);
    paste(base, about_plain, kAboutX, kButtonY);
    cairo_surface_t* surface = image_to_surface(base);
    cairo_t* cr = cairo_create(surface);
    // "Tessaline <variant>" on one line, the family name bold; all text stays right of
    // x = 122, clear of the buttons, and the size shrinks if the line would run past x = 340
    const double x0 = 126, baseline = 35;
    double size = 21;
    double w_family = 0, w_variant = 0;
    for (;; size -= 0.5) {
        set_font(cr, "DejaVu Sans", CAIRO_FONT_WEIGHT_BOLD, size);
        w_family = text_width_spaced(cr, "Tessaline ", 0.4);
        set_font(cr, "DejaVu Sans", CAIRO_FONT_WEIGHT_NORMAL, size);
        w_variant = text_width_spaced(cr, variant, 0.4);
        if (x0 + w_family + w_variant <= 340 || size <= 12) break;
    }
    set_font(cr, "DejaVu Sans", CAIRO_FONT_WEIGHT_BOLD, size);
    text_path_spaced(cr, "Tessaline ", x0, baseline, 0.4);
    set_font(cr, "DejaVu Sans", CAIRO_FONT_WEIGHT_NORMAL, size);
    text_path_spaced(cr, variant, x0 + w_family, baseline, 0.4);
    fill_text_path(cr, baseline - size * 0.75, baseline, 1.3);
    set_font(cr, "DejaVu Sans", CAIRO_FONT_WEIGHT_NORMAL, 9);
    text_path_spaced(cr, "FROST ORNAMENTS IN GLASS", x0 + 1, 51, 1.6);
    cairo_set_source_rgba(cr, 0.72, 0.87, 0.98, 0.85);
    cairo_fill(cr);
    cairo_destroy(cr);
    RgbImage image = surface_to_image(surface);
    cairo_surface_destroy(surface);
    // the buttons' pixels stay exactly those of the plain bitmaps
    paste(image, help_plain, kHelpX, kButtonY);
    paste(image, about_plain, kAboutX, kButtonY);
    return image;
}

// ---------------------------------------------------------------------------------------------
// 1047: the About picture: frost ornaments on a deep blue to ice ground, the product's name and
// the maker's.

RgbImage draw_about_picture() {
    const int w = 479, h = 338;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    // deep blue at the top to ice at the bottom, eased through many stops
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, w * 0.18, h);
    for (int i = 0; i <= 16; ++i) {
        const double t = i / 16.0, e = t * t * (3 - 2 * t) * 0.6 + t * t * 0.4;
        cairo_pattern_add_color_stop_rgb(g, t, 0.015 + 0.42 * e, 0.035 + 0.64 * e,
                                         0.100 + 0.74 * e);
    }
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);

    // a soft light behind the title
    cairo_pattern_t* halo = cairo_pattern_create_radial(w / 2.0, 112, 10, w / 2.0, 112, 220);
    cairo_pattern_add_color_stop_rgba(halo, 0, 0.55, 0.80, 1.0, 0.20);
    cairo_pattern_add_color_stop_rgba(halo, 1, 0.55, 0.80, 1.0, 0.0);
    cairo_set_source(cr, halo);
    cairo_paint(cr);
    cairo_pattern_destroy(halo);

    Rng rng{1047};
    FrostStyle style;
    style.core_alpha = 0.85;
    // fronds rising from the bottom edge, as frost grows up a window pane
    for (int i = 0; i < 6; ++i) {
        const double x = 30 + i * 84 + rng.range(-10, 10);
        const double heading = -kPi / 2 + rng.range(-0.35, 0.35);
        draw_frond(cr, rng, x, h + 4, heading, rng.range(110, 150), 2.0, 2, i % 2 ? 1 : -1, style);
    }
    // fronds reaching in from the two upper corners
    style.core_alpha = 0.70;
    draw_frond(cr, rng, -4, 4, 0.45, 140, 1.7, 2, 1.0, style);
    draw_frond(cr, rng, w + 4, 6, kPi - 0.45, 135, 1.7, 2, -1.0, style);
    // scrolls beside the title
    style.core_alpha = 0.60;
    draw_scroll(cr, 50, 146, -0.35, 44, 1.4, style);
    draw_scroll(cr, w - 50, 146, kPi + 0.35, 44, 1.4, style);
    draw_glints(cr, rng, 14, w, h * 0.7, 8);

    // the product's name
    set_font(cr, "DejaVu Serif", CAIRO_FONT_WEIGHT_NORMAL, 58);
    const char* title = "Tessaline";
    double tw = text_width_spaced(cr, title, 3.0);
    text_path_spaced(cr, title, (w - tw) / 2, 128, 3.0);
    fill_text_path(cr, 80, 128, 2.6);
    // a thin rule with a diamond
    cairo_set_source_rgba(cr, 0.80, 0.93, 1.0, 0.70);
    cairo_rectangle(cr, w / 2.0 - 120, 146, 108, 1);
    cairo_rectangle(cr, w / 2.0 + 12, 146, 108, 1);
    cairo_fill(cr);
    cairo_move_to(cr, w / 2.0, 142.5);
    cairo_line_to(cr, w / 2.0 + 4, 146.5);
    cairo_line_to(cr, w / 2.0, 150.5);
    cairo_line_to(cr, w / 2.0 - 4, 146.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    set_font(cr, "DejaVu Sans", CAIRO_FONT_WEIGHT_NORMAL, 13);
    const char* tagline = "FROST ORNAMENTS IN GLASS";
    tw = text_width_spaced(cr, tagline, 3.2);
    text_path_spaced(cr, tagline, (w - tw) / 2, 172, 3.2);
    fill_text_path(cr, 160, 172, 1.0);
    // the maker's name
    set_font(cr, "DejaVu Sans", CAIRO_FONT_WEIGHT_BOLD, 15);
    const char* maker = "Quillmoor";
    tw = text_width_spaced(cr, maker, 2.0);
    text_path_spaced(cr, maker, (w - tw) / 2, 40, 2.0);
    fill_text_path(cr, 28, 40, 1.2);

    cairo_destroy(cr);
    RgbImage image = surface_to_image(surface);
    cairo_surface_destroy(surface);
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
        if (image.width < 100) {  // small images also get a 6x enlarged copy to look at
            const int k = 6;
            cairo_surface_t* big =
                cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width * k, image.height * k);
            cairo_t* cr = cairo_create(big);
            cairo_scale(cr, k, k);
            cairo_set_source_surface(cr, surface, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_paint(cr);
            cairo_destroy(cr);
            png = preview_dir + "/" + name + "_x6.png";
            if (cairo_surface_write_to_png(big, png.c_str()) != CAIRO_STATUS_SUCCESS)
                g_failed = true;
            cairo_surface_destroy(big);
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

    const RgbImage ground = draw_banner_ground();
    const RgbImage help_ground = crop(ground, kHelpX, kButtonY, kButtonW, 46);
    const RgbImage about_ground = crop(ground, kAboutX, kButtonY, kButtonW, 46);
    const RgbImage about_lit = draw_button(about_ground, Glyph::kAbout, kGold, 46);
    const RgbImage about_plain = draw_button(about_ground, Glyph::kAbout, kBlueGrey, 45);
    const RgbImage help_lit = draw_button(help_ground, Glyph::kHelp, kGold, 46);
    const RgbImage help_plain = draw_button(help_ground, Glyph::kHelp, kBlueGrey, 45);
    save(shared, "bitmap_780", about_lit, preview);
    save(shared, "bitmap_781", about_plain, preview);
    save(shared, "bitmap_782", help_lit, preview);
    save(shared, "bitmap_783", help_plain, preview);
    save(shared, "bitmap_1047", draw_about_picture(), preview);

    struct Variant {
        const char* folder;
        const char* name;
    };
    const Variant variants[] = {{"basement", "Basement"}, {"up", "Up"}, {"single", "Single"}};
    for (const Variant& v : variants) {
        const std::string dir = out + "/" + v.folder + "/resources";
        std::filesystem::create_directories(dir, ec);
        const std::string banner_preview = preview.empty() ? preview : preview + "/" + v.folder;
        if (!preview.empty()) std::filesystem::create_directories(banner_preview, ec);
        save(dir, "bitmap_779", draw_banner(ground, help_plain, about_plain, v.name),
             banner_preview);
    }
    return g_failed ? 1 : 0;
}
