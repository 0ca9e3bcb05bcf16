// The background is evaluated pixel by pixel as a stack of layers, each a colour and a
// coverage in 0..1 painted over what lies beneath. Shape edges come from signed distances in
// pixels (coverage = 0.5 - distance, clamped), the checker and stripes from the exact share of
// the pixel's box that falls on each colour, so every edge is crisp and nothing shimmers.
#include "host/io/background.h"
#include "host/io/background_p.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace host_io {

namespace {

struct Rgb {
    float r, g, b;
};

struct Vec {
    float x, y;
};

Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y};
}
float length(Vec v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}
float dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y;
}

Rgb mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void paint(Rgb& under, Rgb colour, float coverage) {
    if (coverage > 0.0f) under = mix(under, colour, std::min(coverage, 1.0f));
}

float edge_coverage(float distance) {
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

// Distance to a regular star with `points` tips of outer radius r and inner radius r * inner.
float star_distance(Vec p, float r, int points, float inner) {
    const float sector = 3.14159265f / static_cast<float>(points);
    float angle = std::atan2(p.x, -p.y);  // 0 = tip straight up
    float radius = length(p);
    angle = std::fmod(std::fabs(angle), 2.0f * sector);
    if (angle > sector) angle = 2.0f * sector - angle;
    const Vec q{radius * std::sin(angle), radius * std::cos(angle)};
    const Vec tip{0.0f, r};
    const Vec valley{r * inner * std::sin(sector), r * inner * std::cos(sector)};
    const Vec edge = valley - tip;
    const float t = std::clamp(dot(q - tip, edge) / dot(edge, edge), 0.0f, 1.0f);
    const Vec nearest{tip.x + edge.x * t, tip.y + edge.y * t};
    const float d = length(q - nearest);
    // Inside when q lies on the centre's side of the tip-valley edge.
    const float side = (q.x - tip.x) * edge.y - (q.y - tip.y) * edge.x;
    return side > 0.0f ? -d : d;
}

// Distance to the triangle a, b, c (any winding).
float triangle_distance(Vec p, Vec a, Vec b, Vec c) {
    const Vec corners[3] = {a, b, c};
    float best = 1e30f;
    int positive = 0;
    for (int i = 0; i < 3; ++i) {
        const Vec s = corners[i];
        const Vec e = corners[(i + 1) % 3] - s;
        const Vec w = p - s;
        const float t = std::clamp(dot(w, e) / dot(e, e), 0.0f, 1.0f);
        best = std::min(best, length(Vec{w.x - e.x * t, w.y - e.y * t}));
        if (e.x * w.y - e.y * w.x > 0.0f) ++positive;
    }
    const bool inside = positive == 0 || positive == 3;
    return inside ? -best : best;
}

float rounded_box_distance(Vec p, Vec centre, Vec half, float corner) {
    const Vec q{std::fabs(p.x - centre.x) - half.x + corner,
                std::fabs(p.y - centre.y) - half.y + corner};
    const Vec outside{std::max(q.x, 0.0f), std::max(q.y, 0.0f)};
    return length(outside) + std::min(std::max(q.x, q.y), 0.0f) - corner;
}

// Share of [a, b] on which floor(t / half_period) is even: the box filter of a square wave.
float square_wave_share(float a, float b, float half_period) {
    auto integral = [half_period](float t) {
        const float period = 2.0f * half_period;
        const float whole = std::floor(t / period);
        return whole * half_period + std::min(t - whole * period, half_period);
    };
    return (integral(b) - integral(a)) / (b - a);
}

// The diagonal gradient: indigo, teal, gold, coral, violet from top left to bottom right.
Rgb gradient(float t) {
    static const Rgb stops[] = {{0.10f, 0.12f, 0.38f},
                                {0.05f, 0.55f, 0.58f},
                                {0.96f, 0.72f, 0.22f},
                                {0.90f, 0.34f, 0.20f},
                                {0.52f, 0.16f, 0.55f}};
    constexpr int last = static_cast<int>(sizeof(stops) / sizeof(stops[0])) - 1;
    const float s = std::clamp(t, 0.0f, 1.0f) * last;
    const int i = std::min(static_cast<int>(s), last - 1);
    const float f = s - static_cast<float>(i);
    const float smooth = f * f * (3.0f - 2.0f * f);
    return mix(stops[i], stops[i + 1], smooth);
}

struct Layout {
    float w, h;  // the image size in pixels
    float unit;  // line widths and fine periods: 1 at 1920x1080, in proportion at other sizes
    int grid;    // grid line spacing in pixels
};

Rgb shade(const Layout& L, int32_t px, int32_t py) {
    const float x = static_cast<float>(px) + 0.5f;
    const float y = static_cast<float>(py) + 0.5f;
    const Vec p{x, y};
    const float u = L.unit;

    // Base: the diagonal gradient, a soft glow above the centre and a darker lower edge.
    Rgb c = gradient((x / L.w) * 0.6f + (y / L.h) * 0.4f);
    const float glow = std::exp(
        -length(Vec{(x - 0.5f * L.w) / (0.45f * L.w), (y - 0.32f * L.h) / (0.40f * L.h)}) * 2.0f);
    paint(c, Rgb{1.0f, 0.97f, 0.90f}, 0.22f * glow);
    paint(c, Rgb{0.02f, 0.02f, 0.06f}, 0.35f * std::clamp((y / L.h - 0.80f) * 5.0f, 0.0f, 1.0f));

    // Fine grid of single-pixel lines, every `grid` pixels.
    if (px % L.grid == 0 || py % L.grid == 0) paint(c, Rgb{1.0f, 1.0f, 1.0f}, 0.18f);

    // Checker band across the lower part.
    const float band_top = std::round(0.64f * L.h), band_bottom = std::round(0.76f * L.h);
    const float band = std::clamp(std::min(y - band_top, band_bottom - y) + 0.5f, 0.0f, 1.0f);
    if (band > 0.0f) {
        const float square = std::max(2.0f, std::round(0.03f * L.h));
        const float cx = square_wave_share(x - 0.5f, x + 0.5f, square);
        const float cy = square_wave_share(y - 0.5f - band_top, y + 0.5f - band_top, square);
        const float white = cx * cy + (1.0f - cx) * (1.0f - cy);
        paint(c, mix(Rgb{0.04f, 0.04f, 0.07f}, Rgb{0.96f, 0.96f, 0.94f}, white), 0.9f * band);
    }

    // Stripes on the right that narrow from wide bars to single pixels, top to bottom.
    const float stripes_left = std::round(0.83f * L.w), stripes_right = std::round(0.97f * L.w);
    const float stripes_top = std::round(0.06f * L.h), stripes_bottom = std::round(0.58f * L.h);
    if (x > stripes_left - 1.0f && x < stripes_right + 1.0f && y > stripes_top - 1.0f &&
        y < stripes_bottom + 1.0f) {
        const float inside = std::clamp(std::min(std::min(x - stripes_left, stripes_right - x),
                                                 std::min(y - stripes_top, stripes_bottom - y)) +
                                            0.5f,
                                        0.0f, 1.0f);
        // Five rows with half periods of 16, 8, 4, 2 and 1 pixels (times the unit).
        const float rows = 5.0f;
        const float row = std::clamp(
            std::floor((y - stripes_top) * rows / (stripes_bottom - stripes_top)), 0.0f, rows - 1);
        const float half = std::max(1.0f, std::round(16.0f * u / std::exp2(row)));
        const float share =
            square_wave_share(x - 0.5f - stripes_left, x + 0.5f - stripes_left, half);
        paint(c, mix(Rgb{0.08f, 0.06f, 0.10f}, Rgb{1.0f, 0.98f, 0.92f}, share), 0.92f * inside);
    }

    // Concentric rings, left.
    const Vec rings_centre{0.22f * L.w, 0.36f * L.h};
    const float r = length(p - rings_centre);
    const float rings_radius = 0.26f * L.h;
    if (r < rings_radius + 1.0f) {
        const float ring_width = rings_radius / 9.0f;
        const int index = static_cast<int>(r / ring_width);
        const float to_edge = std::min(r - index * ring_width, (index + 1) * ring_width - r);
        static const Rgb ring_colours[] = {{0.98f, 0.95f, 0.85f},
                                           {0.85f, 0.12f, 0.18f},
                                           {0.98f, 0.95f, 0.85f},
                                           {0.10f, 0.20f, 0.55f}};
        Rgb ring = ring_colours[index % 4];
        // Blend across the boundary to the neighbouring ring for a clean edge.
        if (to_edge < 0.5f) {
            const int other = (r - index * ring_width < 0.5f * ring_width) ? index - 1 : index + 1;
            if (other >= 0) ring = mix(ring_colours[other % 4], ring, 0.5f + to_edge);
        }
        paint(c, ring, edge_coverage(r - rings_radius));
    }

    // A cyan disc with a white rim, upper middle, and a violet one overlapping it.
    const Vec disc_centre{0.56f * L.w, 0.26f * L.h};
    const float disc = length(p - disc_centre) - 0.13f * L.h;
    paint(c, Rgb{0.10f, 0.78f, 0.92f}, edge_coverage(disc));
    paint(c, Rgb{1.0f, 1.0f, 1.0f}, edge_coverage(std::fabs(disc) - 3.0f * u));
    const float disc2 = length(p - Vec{0.65f * L.w, 0.40f * L.h}) - 0.08f * L.h;
    paint(c, Rgb{0.45f, 0.18f, 0.75f}, 0.85f * edge_coverage(disc2));

    // A row of dots along the top.
    const float dot_spacing = 0.05f * L.w;
    const float dots_y = 0.08f * L.h;
    if (std::fabs(y - dots_y) < 0.03f * L.h && x > 0.36f * L.w && x < 0.78f * L.w) {
        const float k = std::round(x / dot_spacing);
        const float d = length(p - Vec{k * dot_spacing, dots_y}) -
                        0.012f * L.h * (1.0f + 0.15f * std::fmod(k, 4.0f));
        paint(c, Rgb{1.0f, 1.0f, 1.0f}, 0.9f * edge_coverage(d));
    }

    // Bold shapes: a yellow triangle, a white star, a red rounded box.
    // (Each shape is evaluated only near its bounds, which keeps large frames quick.)
    const float margin = 4.0f * u + 1.0f;
    if (x > 0.30f * L.w - margin && x < 0.50f * L.w + margin && y > 0.42f * L.h - margin &&
        y < 0.60f * L.h + margin) {
        const float tri =
            triangle_distance(p, Vec{0.40f * L.w, 0.42f * L.h}, Vec{0.50f * L.w, 0.60f * L.h},
                              Vec{0.30f * L.w, 0.60f * L.h});
        paint(c, Rgb{0.99f, 0.84f, 0.10f}, edge_coverage(tri));
        paint(c, Rgb{0.10f, 0.08f, 0.05f}, edge_coverage(std::fabs(tri) - 2.0f * u));
    }

    const Vec star_centre{0.72f * L.w, 0.56f * L.h};
    const float star_radius = 0.15f * L.h;
    if (std::fabs(x - star_centre.x) < star_radius + margin &&
        std::fabs(y - star_centre.y) < star_radius + margin) {
        const float star = star_distance(p - star_centre, star_radius, 5, 0.45f);
        paint(c, Rgb{0.98f, 0.98f, 0.98f}, edge_coverage(star));
        paint(c, Rgb{0.05f, 0.05f, 0.10f}, edge_coverage(std::fabs(star) - 1.5f * u));
    }

    const float box = rounded_box_distance(p, Vec{0.16f * L.w, 0.86f * L.h},
                                           Vec{0.11f * L.w, 0.07f * L.h}, 0.03f * L.h);
    paint(c, Rgb{0.80f, 0.10f, 0.16f}, edge_coverage(box));

    // Thin diagonal hatching inside a box on the lower right: fine slanted detail.
    const float hatch_box = rounded_box_distance(p, Vec{0.62f * L.w, 0.88f * L.h},
                                                 Vec{0.20f * L.w, 0.05f * L.h}, 0.01f * L.h);
    if (hatch_box < 1.0f) {
        const float period = std::max(4.0f, 9.0f * u);
        const float t = std::fmod(x + y, period);
        const float line = edge_coverage(std::fabs(t - 0.5f * period) - std::max(0.6f, u));
        paint(c, Rgb{0.05f, 0.05f, 0.08f}, 0.75f * edge_coverage(hatch_box));
        paint(c, Rgb{0.95f, 0.85f, 0.55f}, line * edge_coverage(hatch_box));
    }
    return c;
}

// Rows first_row, first_row + step, ... of the image.
void shade_rows(const Layout& layout, Image& image, int32_t first_row, int32_t step) {
    const float top = image.deep ? 32768.0f : 255.0f;
    auto channel = [top](float v) {
        return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * top));
    };
    for (int32_t y = first_row; y < image.height; y += step) {
        for (int32_t x = 0; x < image.width; ++x) {
            const Rgb c = shade(layout, x, y);
            if (image.deep) {
                image.row16(y)[x] =
                    PF_Pixel16{PF_MAX_CHAN16, channel(c.r), channel(c.g), channel(c.b)};
            } else {
                image.row8(y)[x] = PF_Pixel{255, static_cast<uint8_t>(channel(c.r)),
                                            static_cast<uint8_t>(channel(c.g)),
                                            static_cast<uint8_t>(channel(c.b))};
            }
        }
    }
}

// The backgrounds made so far in this process, the most recent last.
struct Made {
    int32_t width, height;
    bool deep;
    std::shared_ptr<const Image> image;
};

}  // namespace

// Every pixel depends on its position alone, so the rows are shaded on several threads
// (interleaved, which spreads the costly shapes evenly) and the bytes are the same whatever the
// split.
Result<Image> shade_background(int32_t width, int32_t height, bool deep, int thread_count) {
    Result<Image> made = make_image(width, height, deep);
    if (!made.ok()) return made;
    Image& image = made.value;
    Layout layout{};
    layout.w = static_cast<float>(width);
    layout.h = static_cast<float>(height);
    layout.unit = std::max(0.25f, std::min(layout.w / 1920.0f, layout.h / 1080.0f));
    layout.grid = std::max(4, static_cast<int>(std::lround(48.0f * layout.unit)));

    constexpr int64_t kPixelsPerThread = 65536;
    const int64_t pixels = int64_t{width} * height;
    int threads = thread_count > 0
                      ? thread_count
                      : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    if (thread_count <= 0) {
        threads = static_cast<int>(
            std::min<int64_t>(threads, (pixels + kPixelsPerThread - 1) / kPixelsPerThread));
    }
    threads = std::max(1, std::min(threads, static_cast<int>(height)));
    std::vector<std::thread> workers;
    int step = threads;
    try {
        for (int t = 1; t < threads; ++t)
            workers.emplace_back(shade_rows, std::cref(layout), std::ref(image), t, step);
    } catch (...) {
        // Fewer threads could start: this one shades the rows of those that did not.
        for (int t = static_cast<int>(workers.size()) + 1; t < threads; ++t)
            shade_rows(layout, image, t, step);
    }
    shade_rows(layout, image, 0, step);
    for (std::thread& w : workers)
        w.join();
    return made;
}

Result<Image> make_background(int32_t width, int32_t height, bool deep) {
    constexpr size_t kKept = 4;
    static std::mutex mutex;
    static std::vector<Made> made;
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < made.size(); ++i) {
        if (made[i].width == width && made[i].height == height && made[i].deep == deep) {
            std::rotate(made.begin() + static_cast<std::ptrdiff_t>(i),
                        made.begin() + static_cast<std::ptrdiff_t>(i) + 1, made.end());
            return Result<Image>::success(Image(*made.back().image));
        }
    }
    Result<Image> fresh = shade_background(width, height, deep, 0);
    if (!fresh.ok()) return fresh;
    if (made.size() == kKept) made.erase(made.begin());
    made.push_back(Made{width, height, deep, std::make_shared<const Image>(fresh.value)});
    return fresh;
}

}  // namespace host_io
