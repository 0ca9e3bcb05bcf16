// Coverage: which samples of a tile a primitive covers, by exact edge functions and the
// top-left rule, and what each covered sample does to the tile's buffers (depth test, ids).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/kernels_p.h"
#include "engine/memory_p.h"
#include "engine/tile_p.h"

namespace vitrelle {
namespace {

// At one sample a pixel, full blocks are tested against the plane clipped to a block only for
// primitives that fill at least 1 / (2 kClipFill) of their box.
constexpr double kClipFill = 4;
// At one sample a pixel, primitives at most this many pixels wide are walked by columns (but for
// the span walk of "nearest").
constexpr int kThinColumn = 4;
// At one sample a pixel, primitives at most this many pixels wide and high are drawn row by row
// over their whole box.
constexpr int kSmallRows = 8;

struct EdgeSetup {
    int64_t a[3], b[3];  // E_k(p) = a_k (p.x - o_k.x) + b_k (p.y - o_k.y) + bias_k
    int32_t ox[3], oy[3];
    int64_t bias[3];
};

// Edge k runs from corner k+1 to corner k+2, so E_k / area is the weight of corner k.
// Top-left rule (y down, positive area): an edge that goes up, or is horizontal and goes
// right, owns the samples exactly on it; the other edges do not (bias -1).
inline EdgeSetup edge_setup(const ScreenTri& t) {
    EdgeSetup e;
    for (int k = 0; k < 3; ++k) {
        int i = (k + 1) % 3, j = (k + 2) % 3;
        int32_t dx = t.x[j] - t.x[i], dy = t.y[j] - t.y[i];
        e.a[k] = -static_cast<int64_t>(dy);
        e.b[k] = dx;
        e.ox[k] = t.x[i];
        e.oy[k] = t.y[i];
        bool top_left = dy < 0 || (dy == 0 && dx > 0);
        e.bias[k] = top_left ? 0 : -1;
    }
    return e;
}

// Whether every edge value over the box [x0, x1] x [y0, y1] of sample positions (1/256 pixel)
// is below `limit` in size (largest at the box's corners: the values are linear), and, when
// `step_limit` is not 0, every edge's step per 1/256 pixel below that.
inline bool edges_fit(const EdgeSetup& e, const int64_t xs[2], const int64_t ys[2], int64_t limit,
                      int64_t step_limit = 0) {
    for (int k = 0; k < 3; ++k) {
        if (step_limit != 0 && (std::llabs(e.a[k]) >= step_limit || std::llabs(e.b[k]) >= step_limit))
            return false;
        // The largest value is at the corner the edge favours most, the least at the opposite one.
        const int hx = e.a[k] > 0, hy = e.b[k] > 0;
        const int64_t top = e.a[k] * (xs[hx] - e.ox[k]) + e.b[k] * (ys[hy] - e.oy[k]) + e.bias[k];
        const int64_t bottom =
            e.a[k] * (xs[1 - hx] - e.ox[k]) + e.b[k] * (ys[1 - hy] - e.oy[k]) + e.bias[k];
        if (top >= limit || bottom <= -limit) return false;
    }
    return true;
}

// Whether t's box is at most a tile each way. Then every edge value the 32-bit walks test fits:
// they test sample positions within eight pixels of t's box (the tile's groups of eight pixels
// that hold its pixel range, whose samples lie within a pixel of the box), so each term
// a_k (x - o_k.x) of an edge value is below 2^14 (2^14 + 2^11) in size, each value below 2^30
// and each step below 2^21: what edges_fit finds over those boxes, known without it.
inline bool fits_by_size(const ScreenTri& t) {
    constexpr int32_t kSize = kTileSize * kSubpixel;
    static_assert(int64_t{kSize} * (kSize + 8 * kSubpixel) * 2 + 1 < (int64_t{1} << 30),
                  "a tile-sized primitive's edge values fit in 32 bits");
    const int32_t w =
        std::max(t.x[0], std::max(t.x[1], t.x[2])) - std::min(t.x[0], std::min(t.x[1], t.x[2]));
    const int32_t h =
        std::max(t.y[0], std::max(t.y[1], t.y[2])) - std::min(t.y[0], std::min(t.y[1], t.y[2]));
    return w <= kSize && h <= kSize;
}

// What the cover kernels need of t beside its edge values.
inline CoverConstants cover_constants(const ScreenTri& t, const EdgeSetup& e, int32_t local) {
    return CoverConstants{static_cast<int32_t>(e.bias[1]),
                          static_cast<int32_t>(e.bias[2]),
                          1.0f / static_cast<float>(area2(t)),
                          t.z[0],
                          t.z[1] - t.z[0],
                          t.z[2] - t.z[0],
                          local};
}

#if VITRELLE_SSE2
// The edge values of four neighbouring pixels of a row (one sample each), from the first
// one's and the step per pixel; 32 bits, wrapping.
inline __m128i four_pixels(uint32_t first, uint32_t step) {
    return _mm_setr_epi32(static_cast<int32_t>(first), static_cast<int32_t>(first + step),
                          static_cast<int32_t>(first + 2 * step),
                          static_cast<int32_t>(first + 3 * step));
}
// Edge values v moved n steps of `step` on; 32 bits, wrapping.
inline __m128i moved(__m128i v, uint32_t step, int n) {
    return _mm_add_epi32(v, _mm_set1_epi32(static_cast<int32_t>(step * static_cast<uint32_t>(n))));
}
// Lane 0 of v moved n steps of `step` on.
inline uint32_t lane0_moved(__m128i v, uint32_t step, int n) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(v)) + step * static_cast<uint32_t>(n);
}
#endif

// The blocks of band `band` of lines: a row of blocks, or with Columns a column of them.
template <bool Columns>
constexpr uint32_t band_blocks_of(int band) {
    uint32_t m = 0;
    for (int c = 0; c < kDepthBlocksX; ++c)
        m |= 1u << (Columns ? c * kDepthBlocksX + band : band * kDepthBlocksX + c);
    return m;
}
// (Band 0's blocks moved over to band `band`: a shift, not a loop per line.)
template <bool Columns>
constexpr uint32_t band_blocks(int band) {
    return band_blocks_of<Columns>(0) << (Columns ? band : band * kDepthBlocksX);
}
static_assert(band_blocks<false>(kDepthBlocksX - 1) == band_blocks_of<false>(kDepthBlocksX - 1) &&
                  band_blocks<true>(kDepthBlocksX - 1) == band_blocks_of<true>(kDepthBlocksX - 1),
              "a band's blocks are band 0's shifted");

// The blocks of the tile that the pixel range r touches.
inline uint32_t blocks_of(const PixelRange& r, const TileRect& tile) {
    const int bx0 = (r.x0 - tile.x0) >> kDepthBlockShift,
              bx1 = (r.x1 - tile.x0) >> kDepthBlockShift;
    const int by0 = (r.y0 - tile.y0) >> kDepthBlockShift,
              by1 = (r.y1 - tile.y0) >> kDepthBlockShift;
    // Columns bx0 .. bx1 of one row of blocks, repeated on rows by0 .. by1 (a product: the row
    // is narrower than the distance between the rows' bits).
    const uint64_t row = (uint64_t{1} << (bx1 + 1)) - (uint64_t{1} << bx0);
    const uint64_t rows = band_blocks_of<true>(0) & ((uint64_t{2} << (by1 * kDepthBlocksX)) -
                                                     (uint64_t{1} << (by0 * kDepthBlocksX)));
    return static_cast<uint32_t>(row * rows);
}

// The first line after the band of blocks that line o lies in (tile_o0: the tile's first line),
// or o1 + 1 when that comes first.
inline int after_band(int o, int o1, int tile_o0) {
    const int band = (o - tile_o0) >> kDepthBlockShift;
    return std::min(o1 + 1, tile_o0 + ((band + 1) << kDepthBlockShift));
}

// Rasterises t over the pixel range r line by line. A line is a row (Columns false) or a
// column (Columns true): thin triangles are walked along their long side, so that a sliver
// costs one line per pixel of its short side. "inner" is the coordinate along a line,
// "outer" the one across lines.
//
// Spans: for edge k the pixels of a line where some sample may pass lie on one side of
// inner = -c_k / (ai_k 256), c_k being E_k at inner = 0 for the sample the edge favours
// most: at or after it when ai_k > 0, at or before it when ai_k < 0. The bounds are found in
// floating point, step linearly from line to line and are widened a little; every sample in
// the span is still tested exactly, so spans only save work.
//
// Lines are cut where they cross from one depth block into the next: the blocks in `skip` are
// passed over. Returns the blocks in which some sample's depth was written.
template <int S, RasterOp Op, bool Columns>
uint32_t raster_lines(const ScreenTri& t, const EdgeSetup& e, const PixelRange& r, int32_t local,
                      int32_t triangle, const TileRect& tile, const SamplePattern& pat,
                      uint32_t skip, TileScratch& sc) {
    const int64_t area = area2(t);
    const float inv_area = 1.0f / static_cast<float>(area);
    const float z0 = t.z[0], dz1 = t.z[1] - t.z[0], dz2 = t.z[2] - t.z[0];

    const int o0 = Columns ? r.x0 : r.y0, o1 = Columns ? r.x1 : r.y1;
    const int i0 = Columns ? r.y0 : r.x0, i1 = Columns ? r.y1 : r.x1;
    const int inner_min = Columns ? pat.min_y : pat.min_x,
              inner_max = Columns ? pat.max_y : pat.max_x;
    const int outer_min = Columns ? pat.min_x : pat.min_y,
              outer_max = Columns ? pat.max_x : pat.max_y;
    // Buffer index of (outer, inner, sample): idx0 + outer * outer_stride + inner * inner_stride.
    const int inner_stride = Columns ? kTileSize * S : S;
    const int outer_stride = Columns ? S : kTileSize * S;
    const int idx0 = -(tile.y0 * kTileSize + tile.x0) * S;

    int64_t ai[3], bo[3], step[3], dline[3];
    double lower[3], upper[3], dlower[3], dupper[3];
    int64_t base[3][S];  // E_k of sample s at inner = 0 of the current line
    for (int k = 0; k < 3; ++k) {
        ai[k] = Columns ? e.b[k] : e.a[k];
        bo[k] = Columns ? e.a[k] : e.b[k];
        const int64_t oi = Columns ? e.oy[k] : e.ox[k], oo = Columns ? e.ox[k] : e.oy[k];
        step[k] = ai[k] * kSubpixel;
        dline[k] = bo[k] * kSubpixel;
        const int64_t fi = (ai[k] > 0 ? inner_max : inner_min) - oi;
        const int64_t fo = (bo[k] > 0 ? outer_max : outer_min) - oo;
        const int64_t c =
            ai[k] * fi + bo[k] * (static_cast<int64_t>(o0) * kSubpixel + fo) + e.bias[k];
        lower[k] = -1e9, upper[k] = 1e9, dlower[k] = 0, dupper[k] = 0;
        if (ai[k] == 0) {
            // Parallel to the lines: it passes a whole line or none, and only lines on its
            // inner side after its own.
            if (c < 0 && bo[k] <= 0) return 0;
        } else {
            const double inv = -1.0 / static_cast<double>(step[k]);
            const double bound = static_cast<double>(c) * inv;
            const double dbound = static_cast<double>(dline[k]) * inv;
            if (ai[k] > 0) {
                lower[k] = bound - 0.01;
                dlower[k] = dbound;
            } else {
                upper[k] = bound + 0.01;
                dupper[k] = dbound;
            }
        }
        for (int s = 0; s < S; ++s) {
            const int64_t si = Columns ? pat.oy[s] : pat.ox[s],
                          so = Columns ? pat.ox[s] : pat.oy[s];
            base[k][s] = ai[k] * (si - oi) +
                         bo[k] * (static_cast<int64_t>(o0) * kSubpixel + so - oo) + e.bias[k];
        }
    }
    const double first = i0, last = i1;
    const int tile_o0 = Columns ? tile.x0 : tile.y0, tile_i0 = Columns ? tile.y0 : tile.x0;
    uint32_t written = 0;
    // The blocks of r not passed over, and of those, the ones of band b of lines: lines of a
    // band with none are stepped over at once (their spans and edge values advanced by as
    // many lines; the spans stay widened far beyond the rounding of one product).
    const uint32_t drawn = blocks_of(r, tile) & ~skip;
    // The first line after o's band, when no block of that band is drawn; else o.
    auto past_hidden_band = [&](int o) {
        if (skip == 0) return o;
        const int band = (o - tile_o0) >> kDepthBlockShift;
        if ((drawn & band_blocks<Columns>(band)) != 0) return o;
        return after_band(o, o1, tile_o0);
    };

    // The segment of a line that starts at `seg` (up to `hi`): with hidden blocks, the part in
    // one block; without, the whole rest of the line. Its last position, its block in band
    // `band`, and the blocks it crosses (up to the line's last cell when it is the whole line).
    struct Segment {
        int end, block;
        uint32_t crossed;
    };
    auto segment_at = [&](int seg, int hi, int band, int last_cell) {
        const int cell = (seg - tile_i0) >> kDepthBlockShift;
        Segment g;
        g.end = skip != 0 ? std::min(hi, tile_i0 + ((cell + 1) << kDepthBlockShift) - 1) : hi;
        g.block = Columns ? cell * kDepthBlocksX + band : band * kDepthBlocksX + cell;
        g.crossed = 0;
        for (int c = cell, end = skip != 0 ? cell : last_cell; c <= end; ++c)
            g.crossed |= 1u << (Columns ? c * kDepthBlocksX + band : band * kDepthBlocksX + c);
        return g;
    };

    // The span [lo, hi] of the current line (empty when hi < lo), the spans moved to the next.
    auto next_span = [&](int* lo, int* hi) {
        const double l = std::max(std::max(std::max(lower[0], lower[1]), lower[2]), first);
        const double h = std::min(std::min(std::min(upper[0], upper[1]), upper[2]), last);
        for (int k = 0; k < 3; ++k) {
            lower[k] += dlower[k];
            upper[k] += dupper[k];
        }
        *lo = static_cast<int>(l);
        *hi = h < l ? *lo - 1 : static_cast<int>(h);
    };

    // The walk both loops below share: hidden bands stepped over (skip_lines(n) moves the edge
    // values n lines on), each line's span (begin_line() takes the line's edge values and
    // moves them one line on, empty span or not), and each segment not passed over drawn by
    // draw(o, seg_lo, seg_end), which returns how many sample depths it wrote.
    auto walk = [&](auto&& skip_lines, auto&& begin_line, auto&& draw) {
        for (int o = o0; o <= o1; ++o) {
            if (const int next = past_hidden_band(o); next != o) {
                const int n = next - o;
                for (int k = 0; k < 3; ++k) {
                    lower[k] += dlower[k] * n;
                    upper[k] += dupper[k] * n;
                }
                skip_lines(n);
                o = next - 1;
                continue;
            }
            int lo, hi;
            next_span(&lo, &hi);
            begin_line();
            if (lo > hi) continue;
            const int band = (o - tile_o0) >> kDepthBlockShift;
            // Without hidden blocks the line is one segment; the blocks it crosses are then all
            // marked written when it writes (their write counts only steer re-reading).
            const int last_cell = (hi - tile_i0) >> kDepthBlockShift;
            for (int seg = lo; seg <= hi;) {
                const Segment g = segment_at(seg, hi, band, last_cell);
                const int seg_lo = seg;
                seg = g.end + 1;
                if ((skip >> g.block) & 1u) continue;
                if (const int wrote = draw(o, seg_lo, g.end)) {
                    written |= g.crossed;
                    sc.block_writes[g.block] += wrote;
                }
            }
        }
        return written;
    };

#if VITRELLE_SSE2
    // Four samples at a time in 64-bit lanes (`wide`) where every edge value over r is below
    // 2^50 in size: the same tests and arithmetic as the loop below, per lane. At four samples a
    // pixel they are one pixel's; at one, four neighbouring pixels of a row (a row's samples are
    // contiguous). (Where the values fit in 32 bits, raster_spans draws t instead.)
    constexpr bool kLanes = Op == RasterOp::nearest && (S == 4 || !Columns);
    bool wide = false;
    CoverConstants cc{};
    if constexpr (kLanes) {
        const int64_t xs[2] = {int64_t{r.x0} * kSubpixel + pat.min_x,
                               int64_t{r.x1} * kSubpixel + pat.max_x};
        const int64_t ys[2] = {int64_t{r.y0} * kSubpixel + pat.min_y,
                               int64_t{r.y1} * kSubpixel + pat.max_y};
        wide = edges_fit(e, xs, ys, int64_t{1} << 50);
        cc = cover_constants(t, e, local);
    }
#endif

    int64_t line[3][S];  // E_k of sample s at inner = 0 of this line
    auto skip_lines = [&](int n) {
        for (int k = 0; k < 3; ++k) {
            for (int s = 0; s < S; ++s)
                base[k][s] += dline[k] * n;
        }
    };
    auto begin_line = [&] {
        for (int k = 0; k < 3; ++k) {
            for (int s = 0; s < S; ++s) {
                line[k][s] = base[k][s];
                base[k][s] += dline[k];
            }
        }
    };
    auto draw = [&](int o, int seg_lo, int seg_end) {
        int64_t edge[3][S];
        for (int k = 0; k < 3; ++k) {
            const int64_t start = step[k] * seg_lo;
            for (int s = 0; s < S; ++s)
                edge[k][s] = line[k][s] + start;
        }
        int wrote = 0;  // samples whose depth was written
        int idx_pixel = idx0 + o * outer_stride + seg_lo * inner_stride;
#if VITRELLE_SSE2
        if constexpr (kLanes) {
            if (wide) {
                __m128i v[3][2], d[3];
                for (int k = 0; k < 3; ++k) {
                    const int64_t* l = edge[k];
                    if constexpr (S == 4) {
                        v[k][0] = _mm_set_epi64x(l[1], l[0]);
                        v[k][1] = _mm_set_epi64x(l[3 % S], l[2 % S]);
                        d[k] = _mm_set1_epi64x(step[k]);
                    } else {  // lane j: pixel seg_lo + j + 4 n of the row
                        v[k][0] = _mm_set_epi64x(l[0] + step[k], l[0]);
                        v[k][1] = _mm_set_epi64x(l[0] + 3 * step[k], l[0] + 2 * step[k]);
                        d[k] = _mm_set1_epi64x(4 * step[k]);
                    }
                }
                constexpr int kPixels = S == 4 ? 1 : 4;  // a step
                for (int i = seg_lo; i <= seg_end;
                     i += kPixels, idx_pixel += kPixels * inner_stride) {
                    wrote += cover4_wide_sse2(v[0], v[1], v[2], std::min(4, (seg_end - i + 1) * S),
                                              cc, &sc.depth[idx_pixel], &sc.id[idx_pixel],
                                              &sc.bary[idx_pixel * 2]);
                    for (int k = 0; k < 3; ++k) {
                        v[k][0] = _mm_add_epi64(v[k][0], d[k]);
                        v[k][1] = _mm_add_epi64(v[k][1], d[k]);
                    }
                }
                return wrote;
            }
        }
#endif
        for (int i = seg_lo; i <= seg_end; ++i, idx_pixel += inner_stride) {
            for (int s = 0; s < S; ++s) {
                const int64_t e0 = edge[0][s], e1 = edge[1][s], e2 = edge[2][s];
                if ((e0 | e1 | e2) < 0) continue;
                const int idx = idx_pixel + s;
                const float b1 = static_cast<float>(e1 - e.bias[1]) * inv_area;
                const float b2 = static_cast<float>(e2 - e.bias[2]) * inv_area;
                const float z = z0 + b1 * dz1 + b2 * dz2;
                if constexpr (Op == RasterOp::nearest) {
                    if (nearer(z, local, sc.depth[idx], sc.id[idx])) {
                        sc.depth[idx] = z;
                        sc.id[idx] = local;
                        sc.bary[idx * 2] = b1;
                        sc.bary[idx * 2 + 1] = b2;
                        ++wrote;
                    }
                } else if constexpr (Op == RasterOp::face_depth) {
                    if (nearer(z, triangle, sc.depth[idx], sc.face[idx])) {
                        sc.depth[idx] = z;
                        sc.face[idx] = triangle;
                        ++wrote;
                    }
                } else if constexpr (Op == RasterOp::wire_edge) {
                    // Half a depth unit of slack keeps an edge on top of the face it lies on.
                    if (sc.face[idx] == triangle || z >= sc.depth[idx] - 0.5f) {
                        sc.id[idx] = local;
                    }
                } else {
                    sc.id[idx] = local;
                }
            }
            for (int s = 0; s < S; ++s) {
                edge[0][s] += step[0];
                edge[1][s] += step[1];
                edge[2][s] += step[2];
            }
        }
        return wrote;
    };
    return walk(skip_lines, begin_line, draw);
}

// The span walk, four lanes at a time; with eight-lane kernels, once more for processors that
// have them (every function of the second copy is built for them; it runs only there).
namespace four_lanes {
#if VITRELLE_SSE2
// n pixels along a line at four samples a pixel, `stride` samples apart, the first one's edge
// values v and their step per pixel `along`: how many samples were taken.
inline int draw_pixels(const __m128i v0[3], const __m128i along[3], int n, int stride,
                       const CoverConstants& cc, const CoverConstants& /*lanes: cc itself*/,
                       float* depth, int32_t* id, float* bary) {
    __m128i v[3] = {v0[0], v0[1], v0[2]};
    int wrote = 0;
    for (int i = 0; i < n; ++i, depth += stride, id += stride, bary += 2 * stride) {
        wrote += cover4_sse2(v[0], v[1], v[2], 4, cc, depth, id, bary);
        for (int k = 0; k < 3; ++k)
            v[k] = _mm_add_epi32(v[k], along[k]);
    }
    return wrote;
}
// The same along two neighbouring lines at once, `line_stride` samples apart (next_line: the
// step of the edge values from the first line to the second).
inline int draw_pixel_pairs(const __m128i v0[3], const __m128i next_line[3], const __m128i along[3],
                            int n, int stride, int line_stride, const CoverConstants& cc,
                            const CoverConstants& lanes, float* depth, int32_t* id, float* bary) {
    const __m128i w0[3] = {_mm_add_epi32(v0[0], next_line[0]), _mm_add_epi32(v0[1], next_line[1]),
                           _mm_add_epi32(v0[2], next_line[2])};
    return draw_pixels(v0, along, n, stride, cc, lanes, depth, id, bary) +
           draw_pixels(w0, along, n, stride, cc, lanes, depth + line_stride, id + line_stride,
                       bary + 2 * line_stride);
}
// At one sample a pixel, a row is walked in groups of four pixels aligned to the tile.
constexpr int kRowGroup = 4;
struct RowGroup {
    __m128i v[3], along[3];  // the group's edge values, their step to the next group
};
// The group at pixel gx of a row whose four pixels from 0 on have edge values `here`.
inline RowGroup first_group(const __m128i here[3], const uint32_t st[3], int gx) {
    RowGroup g;
    for (int k = 0; k < 3; ++k) {
        g.v[k] = moved(here[k], st[k], gx);
        g.along[k] = _mm_set1_epi32(static_cast<int32_t>(4 * st[k]));
    }
    return g;
}
inline void next_group(RowGroup& g) {
    for (int k = 0; k < 3; ++k)
        g.v[k] = _mm_add_epi32(g.v[k], g.along[k]);
}
// A group's constants: those of the primitive as they are.
using GroupConstants = CoverConstants;
inline const CoverConstants& group_constants(const CoverConstants& cc) {
    return cc;
}
inline int cover_group(const RowGroup& g, int lanes, const CoverConstants& cc, float* depth,
                       int32_t* id, float* bary) {
    return cover4_sse2(g.v[0], g.v[1], g.v[2], lanes, cc, depth, id, bary);
}
inline int cover_group(const RowGroup& g, const CoverConstants& cc, float* depth, int32_t* id,
                       float* bary) {
    return cover_group(g, kRowGroup, cc, depth, id, bary);
}
// Two rows at a time: four pixels of a row and the same four of the row below it.
constexpr int kPairGroup = 4;
struct PairGroup {
    RowGroup row, below;
};
// The pair at pixel gx of a row whose four pixels from 0 on have edge values `here` (per_line:
// their step to the row below).
inline PairGroup first_pair(const __m128i here[3], const __m128i per_line[3], const uint32_t st[3],
                            int gx) {
    const __m128i next[3] = {_mm_add_epi32(here[0], per_line[0]),
                             _mm_add_epi32(here[1], per_line[1]),
                             _mm_add_epi32(here[2], per_line[2])};
    return PairGroup{first_group(here, st, gx), first_group(next, st, gx)};
}
inline void next_group(PairGroup& g) {
    next_group(g.row);
    next_group(g.below);
}
inline int cover_group(const PairGroup& g, int lanes, const CoverConstants& cc, float* depth,
                       int32_t* id, float* bary) {
    return cover_group(g.row, lanes, cc, depth, id, bary) +
           cover_group(g.below, lanes, cc, depth + kTileSize, id + kTileSize, bary + 2 * kTileSize);
}
inline int cover_group(const PairGroup& g, const CoverConstants& cc, float* depth, int32_t* id,
                       float* bary) {
    return cover_group(g, kPairGroup, cc, depth, id, bary);
}
// Four rows at a time: two pixels of each, lane 2 y + x of `top` holding pixel x of row y, and
// the same of rows 2 and 3 in `bottom`.
constexpr int kQuadGroup = 2;  // pixels of each row
struct QuadGroup {
    __m128i top[3], bottom[3], along[3];
};
// Per edge, the offsets of top's lanes from lane 0, the step from top to bottom and to the next
// quad of the rows.
struct QuadSteps {
    __m128i offsets[3], two_rows[3], along[3];
};
inline QuadSteps quad_steps(const uint32_t st[3], const uint32_t dl[3]) {
    QuadSteps q;
    for (int k = 0; k < 3; ++k) {
        q.offsets[k] = _mm_setr_epi32(0, static_cast<int32_t>(st[k]), static_cast<int32_t>(dl[k]),
                                      static_cast<int32_t>(st[k] + dl[k]));
        q.two_rows[k] = _mm_set1_epi32(static_cast<int32_t>(2 * dl[k]));
        q.along[k] = _mm_set1_epi32(static_cast<int32_t>(kQuadGroup * st[k]));
    }
    return q;
}
// The quad at pixel gx of a line whose pixel 0 has the edge values in lane 0 of `here`.
inline QuadGroup first_quad(const __m128i here[3], const uint32_t st[3], const QuadSteps& q,
                            int gx) {
    QuadGroup g;
    for (int k = 0; k < 3; ++k) {
        const uint32_t at = lane0_moved(here[k], st[k], gx);
        g.top[k] = _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(at)), q.offsets[k]);
        g.bottom[k] = _mm_add_epi32(g.top[k], q.two_rows[k]);
        g.along[k] = q.along[k];
    }
    return g;
}
inline void next_group(QuadGroup& g) {
    for (int k = 0; k < 3; ++k) {
        g.top[k] = _mm_add_epi32(g.top[k], g.along[k]);
        g.bottom[k] = _mm_add_epi32(g.bottom[k], g.along[k]);
    }
}
inline int cover_group(const QuadGroup& g, int lanes, const CoverConstants& cc, float* depth,
                       int32_t* id, float* bary) {
    constexpr int kTwoRows = 2 * kTileSize;
    const bool both = lanes >= 2;
    return cover4_rows2_sse2(g.top[0], g.top[1], g.top[2], both, cc, depth, id, bary, kTileSize) +
           cover4_rows2_sse2(g.bottom[0], g.bottom[1], g.bottom[2], both, cc, depth + kTwoRows,
                             id + kTwoRows, bary + 2 * kTwoRows, kTileSize);
}
inline int cover_group(const QuadGroup& g, const CoverConstants& cc, float* depth, int32_t* id,
                       float* bary) {
    return cover_group(g, kQuadGroup, cc, depth, id, bary);
}
#include "engine/span_walk_p.h"
#endif
}  // namespace four_lanes

#if VITRELLE_AVX2
#pragma GCC push_options
#pragma GCC target("avx2")
namespace eight_lanes {
// The same, two pixels at a time.
inline int draw_pixels(const __m128i v0[3], const __m128i along[3], int n, int stride,
                       const CoverConstants& cc, const CoverLanes& lanes, float* depth, int32_t* id,
                       float* bary) {
    __m256i v[3], along2[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(v0[k]),
                                       _mm_add_epi32(v0[k], along[k]), 1);
        const __m128i two = _mm_add_epi32(along[k], along[k]);
        along2[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(two), two, 1);
    }
    int wrote = 0;
    int i = 0;
    for (; i + 1 < n; i += 2, depth += 2 * stride, id += 2 * stride, bary += 4 * stride) {
        wrote +=
            cover8_lanes(v[0], v[1], v[2], _mm256_set1_epi32(-1), lanes, depth, id, bary, stride);
        for (int k = 0; k < 3; ++k)
            v[k] = _mm256_add_epi32(v[k], along2[k]);
    }
    // A last pixel alone: the one after it may lie past the tile's buffer (a column's, below
    // the tile's last row), so it is not touched at all.
    if (i < n) {
        wrote += cover4_sse2(_mm256_castsi256_si128(v[0]), _mm256_castsi256_si128(v[1]),
                             _mm256_castsi256_si128(v[2]), 4, cc, depth, id, bary);
    }
    return wrote;
}
// The same along two neighbouring lines at once: a pixel of each per call.
inline int draw_pixel_pairs(const __m128i v0[3], const __m128i next_line[3], const __m128i along[3],
                            int n, int stride, int line_stride, const CoverConstants& /*cc*/,
                            const CoverLanes& lanes, float* depth, int32_t* id, float* bary) {
    __m256i v[3], along2[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(v0[k]),
                                       _mm_add_epi32(v0[k], next_line[k]), 1);
        along2[k] = _mm256_broadcastsi128_si256(along[k]);
    }
    int wrote = 0;
    for (int i = 0; i < n; ++i, depth += stride, id += stride, bary += 2 * stride) {
        wrote += cover8_lanes(v[0], v[1], v[2], _mm256_set1_epi32(-1), lanes, depth, id, bary,
                              line_stride);
        for (int k = 0; k < 3; ++k)
            v[k] = _mm256_add_epi32(v[k], along2[k]);
    }
    return wrote;
}
// Groups of eight pixels, aligned to the tile (so still in one depth block).
constexpr int kRowGroup = 8;
struct RowGroup {
    __m256i v[3], along[3];
};
inline RowGroup first_group(const __m128i here[3], const uint32_t st[3], int gx) {
    RowGroup g;
    for (int k = 0; k < 3; ++k) {
        const __m128i lo = moved(here[k], st[k], gx);
        const __m128i hi = moved(lo, st[k], 4);
        g.v[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
        g.along[k] = _mm256_set1_epi32(static_cast<int32_t>(8 * st[k]));
    }
    return g;
}
inline void next_group(RowGroup& g) {
    for (int k = 0; k < 3; ++k)
        g.v[k] = _mm256_add_epi32(g.v[k], g.along[k]);
}
// A group's constants: the primitive's in eight lanes, set once for all its groups.
using GroupConstants = CoverLanes;
inline CoverLanes group_constants(const CoverConstants& cc) {
    return cover_lanes(cc);
}
inline int cover_group(const RowGroup& g, int lanes, const CoverLanes& cc, float* depth,
                       int32_t* id, float* bary) {
    return cover8_lanes(g.v[0], g.v[1], g.v[2],
                        cover8_allowed(std::min(lanes, 4), std::max(lanes - 4, 0)), cc, depth, id,
                        bary, 4);
}
inline int cover_group(const RowGroup& g, const CoverLanes& cc, float* depth, int32_t* id,
                       float* bary) {
    return cover8_lanes(g.v[0], g.v[1], g.v[2], _mm256_set1_epi32(-1), cc, depth, id, bary, 4);
}
// Two rows at a time: four pixels of a row in the lower lanes, the same four of the row below in
// the upper ones.
constexpr int kPairGroup = 4;  // pixels of each row
struct PairGroup {
    __m256i v[3], along[3];
};
inline PairGroup first_pair(const __m128i here[3], const __m128i per_line[3], const uint32_t st[3],
                            int gx) {
    PairGroup g;
    for (int k = 0; k < 3; ++k) {
        const __m128i row = moved(here[k], st[k], gx);
        g.v[k] = _mm256_inserti128_si256(_mm256_castsi128_si256(row),
                                         _mm_add_epi32(row, per_line[k]), 1);
        g.along[k] = _mm256_set1_epi32(static_cast<int32_t>(4 * st[k]));
    }
    return g;
}
inline void next_group(PairGroup& g) {
    for (int k = 0; k < 3; ++k)
        g.v[k] = _mm256_add_epi32(g.v[k], g.along[k]);
}
inline int cover_group(const PairGroup& g, int lanes, const CoverLanes& cc, float* depth,
                       int32_t* id, float* bary) {
    return cover8_lanes(g.v[0], g.v[1], g.v[2], cover8_allowed(lanes, lanes), cc, depth, id, bary,
                        kTileSize);
}
inline int cover_group(const PairGroup& g, const CoverLanes& cc, float* depth, int32_t* id,
                       float* bary) {
    return cover8_lanes(g.v[0], g.v[1], g.v[2], _mm256_set1_epi32(-1), cc, depth, id, bary,
                        kTileSize);
}
// Four rows at a time: two pixels of each row, lane 2 y + x holding pixel x of row y.
constexpr int kQuadGroup = 2;  // pixels of each row
struct QuadGroup {
    __m256i v[3], along[3];
};
// What every quad of a primitive shares: per edge, its lanes' offsets from lane 0, and the step to
// the next quad of the rows.
struct QuadSteps {
    __m256i offsets[3], along[3];
};
inline QuadSteps quad_steps(const uint32_t st[3], const uint32_t dl[3]) {
    QuadSteps q;
    for (int k = 0; k < 3; ++k) {
        const __m256i x = _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1),
                      y = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
        q.offsets[k] =
            _mm256_add_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(static_cast<int32_t>(st[k]))),
                             _mm256_mullo_epi32(y, _mm256_set1_epi32(static_cast<int32_t>(dl[k]))));
        q.along[k] = _mm256_set1_epi32(static_cast<int32_t>(kQuadGroup * st[k]));
    }
    return q;
}
// The quad at pixel gx of a line whose pixel 0 has the edge values in lane 0 of `here`.
inline QuadGroup first_quad(const __m128i here[3], const uint32_t st[3], const QuadSteps& q,
                            int gx) {
    QuadGroup g;
    for (int k = 0; k < 3; ++k) {
        const uint32_t at = lane0_moved(here[k], st[k], gx);
        g.v[k] = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(at)), q.offsets[k]);
        g.along[k] = q.along[k];
    }
    return g;
}
inline void next_group(QuadGroup& g) {
    for (int k = 0; k < 3; ++k)
        g.v[k] = _mm256_add_epi32(g.v[k], g.along[k]);
}
inline int cover_group(const QuadGroup& g, int lanes, const CoverLanes& cc, float* depth,
                       int32_t* id, float* bary) {
    // (lanes is 1 here: the quad's second pixel lies past the tile.)
    const __m256i first = _mm256_setr_epi32(-1, 0, -1, 0, -1, 0, -1, 0);
    return cover8_quad(g.v[0], g.v[1], g.v[2], lanes >= 2 ? _mm256_set1_epi32(-1) : first, cc,
                       depth, id, bary, kTileSize);
}
inline int cover_group(const QuadGroup& g, const CoverLanes& cc, float* depth, int32_t* id,
                       float* bary) {
    return cover8_quad(g.v[0], g.v[1], g.v[2], _mm256_set1_epi32(-1), cc, depth, id, bary,
                       kTileSize);
}
#include "engine/span_walk_p.h"
}  // namespace eight_lanes
#pragma GCC pop_options
#endif

// The farthest depth stored in block b (a lower bound of it is kept in sc.block_far), that
// of its written samples and the box of its pixels with an empty sample.
template <int S>
void refresh_block(const TileRect& tile, int b, TileScratch& sc) {
    const int bx0 = (b % kDepthBlocksX) * kDepthBlock, by0 = (b / kDepthBlocksX) * kDepthBlock;
    const int w = std::min(kDepthBlock, tile.x1 - tile.x0 + 1 - bx0);
    const int h = std::min(kDepthBlock, tile.y1 - tile.y0 + 1 - by0);
    const float* depth = &sc.depth[static_cast<size_t>((by0 * kTileSize + bx0) * S)];
#if VITRELLE_AVX2
    const BlockDepths d = !sc.eight_lanes ? block_depths<S>(depth, kTileSize * S, w, h)
                          : S == 4        ? block_depths4_avx2(depth, kTileSize * S, w, h)
                                          : block_depths1_avx2(depth, kTileSize * S, w, h);
#else
    const BlockDepths d = block_depths<S>(depth, kTileSize * S, w, h);
#endif
    sc.block_far[b] = d.far;
    sc.block_written_far[b] = d.written_far;
    sc.block_empty[b] = d.empty;
    int8_t* box = sc.empty_box[b];
    if (d.x0 > d.x1) {
        box[0] = box[1] = kDepthBlock * kDepthBlocksX;
        box[2] = box[3] = -1;
    } else {
        box[0] = static_cast<int8_t>(bx0 + d.x0), box[1] = static_cast<int8_t>(by0 + d.y0);
        box[2] = static_cast<int8_t>(bx0 + d.x1), box[3] = static_cast<int8_t>(by0 + d.y1);
    }
}


// An upper bound of the depth t's samples get over the pixel range [px0, px1] x [py0, py1]:
// its plane at the corners of those samples' box (within t's own box), never above its nearest
// corner, widened by more than the rounding of the z the raster loop computes, so that every
// sample's z lies strictly below it. gx, gy: the plane's slope per 1/256 pixel.
struct DepthPlane {
    double gx, gy;
    float z0, zmax, margin;
    int64_t tx0, tx1, ty0, ty1;  // t's box
};

inline DepthPlane depth_plane(const ScreenTri& t, const EdgeSetup& e) {
    DepthPlane p;
    const float dz1 = t.z[1] - t.z[0], dz2 = t.z[2] - t.z[0];
    const double area = static_cast<double>(area2(t));
    p.gx = (static_cast<double>(e.a[1]) * dz1 + static_cast<double>(e.a[2]) * dz2) / area;
    p.gy = (static_cast<double>(e.b[1]) * dz1 + static_cast<double>(e.b[2]) * dz2) / area;
    p.z0 = t.z[0];
    p.zmax = std::max(t.z[0], std::max(t.z[1], t.z[2]));
    p.margin = depth_margin(t);
    p.tx0 = std::min(t.x[0], std::min(t.x[1], t.x[2]));
    p.tx1 = std::max(t.x[0], std::max(t.x[1], t.x[2]));
    p.ty0 = std::min(t.y[0], std::min(t.y[1], t.y[2]));
    p.ty1 = std::max(t.y[0], std::max(t.y[1], t.y[2]));
    return p;
}

// The plane's largest rise from corner 0 over the columns [px0, px1] of samples (within t's box),
// and over the rows [py0, py1].
inline double plane_rise_x(const DepthPlane& p, const ScreenTri& t, const SamplePattern& pat,
                           int px0, int px1) {
    const int64_t sx0 = std::max<int64_t>(int64_t{px0} * kSubpixel + pat.min_x, p.tx0) - t.x[0];
    const int64_t sx1 = std::min<int64_t>(int64_t{px1} * kSubpixel + pat.max_x, p.tx1) - t.x[0];
    return std::max(p.gx * static_cast<double>(sx0), p.gx * static_cast<double>(sx1));
}
inline double plane_rise_y(const DepthPlane& p, const ScreenTri& t, const SamplePattern& pat,
                           int py0, int py1) {
    const int64_t sy0 = std::max<int64_t>(int64_t{py0} * kSubpixel + pat.min_y, p.ty0) - t.y[0];
    const int64_t sy1 = std::min<int64_t>(int64_t{py1} * kSubpixel + pat.max_y, p.ty1) - t.y[0];
    return std::max(p.gy * static_cast<double>(sy0), p.gy * static_cast<double>(sy1));
}
// The bound from the rises over a range's columns (ux) and rows (uy).
inline double plane_bound_of(const DepthPlane& p, double ux, double uy) {
    const double slack = (std::fabs(ux) + std::fabs(uy)) * 1e-12;
    const double plane = static_cast<double>(p.z0) + ux + uy + slack;
    return std::min(plane, static_cast<double>(p.zmax)) + p.margin;
}
inline double plane_bound(const DepthPlane& p, const ScreenTri& t, const SamplePattern& pat,
                          int px0, int px1, int py0, int py1) {
    return plane_bound_of(p, plane_rise_x(p, t, pat, px0, px1), plane_rise_y(p, t, pat, py0, py1));
}

// The same bound over only the part of t inside that range, which is much lower for a large
// slanted t that crosses a corner of it: the plane's largest value over t clipped to the
// samples' box (widened by one unit, so that the clipped polygon holds every sample of t in the
// box despite the rounding of the cuts), widened for the rounding. The clipped polygon's
// corners are where t's edges enter and leave the box, and the box corners inside t. -inf when
// t has no sample position in the box.
inline double clipped_plane_bound(const DepthPlane& p, const ScreenTri& t,
                                  const SamplePattern& pat, int px0, int px1, int py0, int py1) {
    // Positions relative to corner 0, in 1/256 pixel.
    const int64_t lo_x = int64_t{px0} * kSubpixel + pat.min_x - t.x[0] - 1;
    const int64_t lo_y = int64_t{py0} * kSubpixel + pat.min_y - t.y[0] - 1;
    const int64_t hi_x = int64_t{px1} * kSubpixel + pat.max_x - t.x[0] + 1;
    const int64_t hi_y = int64_t{py1} * kSubpixel + pat.max_y - t.y[0] + 1;
    int64_t cx[3], cy[3];
    for (int k = 0; k < 3; ++k) {
        cx[k] = int64_t{t.x[k]} - t.x[0];
        cy[k] = int64_t{t.y[k]} - t.y[0];
    }
    double top = -std::numeric_limits<double>::infinity(), size = 0;
    auto take = [&](double x, double y) {
        top = std::max(top, p.gx * x + p.gy * y);
        size = std::max(size, std::fabs(p.gx * x) + std::fabs(p.gy * y));
    };
    const double lo[2] = {static_cast<double>(lo_x), static_cast<double>(lo_y)};
    const double hi[2] = {static_cast<double>(hi_x), static_cast<double>(hi_y)};
    for (int k = 0; k < 3; ++k) {
        // The part [t0, t1] of edge k -> k + 1 inside the box.
        const int j = k == 2 ? 0 : k + 1;
        const double from[2] = {static_cast<double>(cx[k]), static_cast<double>(cy[k])};
        const double d[2] = {static_cast<double>(cx[j] - cx[k]), static_cast<double>(cy[j] - cy[k])};
        double t0 = 0, t1 = 1;
        bool inside = true;
        for (int axis = 0; axis < 2 && inside; ++axis) {
            if (d[axis] == 0) {
                inside = from[axis] >= lo[axis] && from[axis] <= hi[axis];
                continue;
            }
            const double inv = 1.0 / d[axis];
            const double a = (lo[axis] - from[axis]) * inv, b = (hi[axis] - from[axis]) * inv;
            t0 = std::max(t0, std::min(a, b));
            t1 = std::min(t1, std::max(a, b));
            inside = t0 <= t1;
        }
        if (!inside) continue;
        take(from[0] + t0 * d[0], from[1] + t0 * d[1]);
        take(from[0] + t1 * d[0], from[1] + t1 * d[1]);
    }
    // Box corners inside t (edges included), by exact edge functions.
    for (int c = 0; c < 4; ++c) {
        const int64_t x = c & 1 ? hi_x : lo_x, y = c & 2 ? hi_y : lo_y;
        bool in = true;
        for (int k = 0; k < 3 && in; ++k) {
            const int j = k == 2 ? 0 : k + 1;
            in = (cx[j] - cx[k]) * (y - cy[k]) - (cy[j] - cy[k]) * (x - cx[k]) >= 0;
        }
        if (in) take(static_cast<double>(x), static_cast<double>(y));
    }
    if (top == -std::numeric_limits<double>::infinity()) return top;
    // The rounding of the products and of the cut positions (a unit of position at most).
    const double slack = size * 1e-12 + std::fabs(p.gx) + std::fabs(p.gy);
    const double plane = static_cast<double>(p.z0) + top + slack;
    return std::min(plane, static_cast<double>(p.zmax)) + p.margin;
}

// Whether some edge of t has every sample position of the pixel range [px0, px1] x [py0, py1]
// outside it: then t has no sample there (the edge function is largest at one corner of the
// samples' box).
inline bool misses_box(const EdgeSetup& e, const SamplePattern& pat, int px0, int px1, int py0,
                       int py1) {
    const int64_t x0 = int64_t{px0} * kSubpixel + pat.min_x, x1 = int64_t{px1} * kSubpixel + pat.max_x;
    const int64_t y0 = int64_t{py0} * kSubpixel + pat.min_y, y1 = int64_t{py1} * kSubpixel + pat.max_y;
    for (int k = 0; k < 3; ++k) {
        const int64_t top = e.a[k] * ((e.a[k] > 0 ? x1 : x0) - e.ox[k]) +
                            e.b[k] * ((e.b[k] > 0 ? y1 : y0) - e.oy[k]) + e.bias[k];
        if (top < 0) return true;
    }
    return false;
}

// The blocks of `blocks` (those of the pixel range r) in which t has no sample position: some
// edge has the whole of the block's samples on its outer side. Exact, like misses_box, over
// each block's whole box of samples (a block cut by r is tested over more samples than r
// holds, which can only keep it).
inline uint32_t missed_blocks(const EdgeSetup& e, const SamplePattern& pat, const PixelRange& r,
                              uint32_t blocks, const TileRect& tile) {
    const int bx0 = (r.x0 - tile.x0) >> kDepthBlockShift,
              bx1 = (r.x1 - tile.x0) >> kDepthBlockShift;
    const int by0 = (r.y0 - tile.y0) >> kDepthBlockShift,
              by1 = (r.y1 - tile.y0) >> kDepthBlockShift;
    constexpr int64_t kBlockSpan = int64_t{kDepthBlock} * kSubpixel;
    // Per edge: its value at the corner of block (bx0, by0)'s samples it favours most, and its
    // steps from block to block.
    int64_t first[3], sx[3], sy[3];
    for (int k = 0; k < 3; ++k) {
        const int64_t x =
            (int64_t{tile.x0 + bx0 * kDepthBlock} + (e.a[k] > 0 ? kDepthBlock - 1 : 0)) *
                kSubpixel +
            (e.a[k] > 0 ? pat.max_x : pat.min_x);
        const int64_t y =
            (int64_t{tile.y0 + by0 * kDepthBlock} + (e.b[k] > 0 ? kDepthBlock - 1 : 0)) *
                kSubpixel +
            (e.b[k] > 0 ? pat.max_y : pat.min_y);
        first[k] = e.a[k] * (x - e.ox[k]) + e.b[k] * (y - e.oy[k]) + e.bias[k];
        sx[k] = e.a[k] * kBlockSpan;
        sy[k] = e.b[k] * kBlockSpan;
    }
    uint32_t missed = 0;
    for (int by = by0; by <= by1; ++by) {
        int64_t v[3] = {first[0], first[1], first[2]};
        for (int bx = bx0; bx <= bx1; ++bx) {
            if ((v[0] | v[1] | v[2]) < 0) missed |= 1u << (by * kDepthBlocksX + bx);
            for (int k = 0; k < 3; ++k)
                v[k] += sx[k];
        }
        for (int k = 0; k < 3; ++k)
            first[k] += sy[k];
    }
    return missed & blocks;
}

// Whether t reaches past the pixel range [px0, px1] x [py0, py1] on both axes by more than a
// block: only then can clipping lower the bound much.
inline bool reaches_past(const DepthPlane& p, int px0, int px1, int py0, int py1) {
    constexpr int64_t kReach = int64_t{kDepthBlock} * kSubpixel;
    return p.tx1 - p.tx0 > int64_t{px1 - px0} * kSubpixel + kReach &&
           p.ty1 - p.ty0 > int64_t{py1 - py0} * kSubpixel + kReach;
}

// Hierarchical depth rejection: the part of t over the pixel range r (inside the tile) that
// could pass the depth test, as the blocks to pass over. A sample passes only when its z is
// above the depth stored there, and every stored depth of a block is at least the block's
// farthest, so a block where t's nearest z is not above that farthest is passed over whole;
// t's nearest z over a block is bounded from above by its plane at the corners of the block's
// samples (never above its nearest corner), or, for a large t, at the corners of its part
// inside the block, widened by more than the rounding of the z that the raster loop computes.
// blocks: the blocks r touches; all of them are returned when nothing of t can show. *missed
// gets those of them that t's box holds but t never reaches (as far as they were looked for).
// The caller has found t's nearest depth in front of the tile's farthest.
template <int S>
uint32_t hidden_blocks(const ScreenTri& t, const EdgeSetup& e, const PixelRange& r, uint32_t blocks,
                       const TileRect& tile, const SamplePattern& pat, TileScratch& sc,
                       uint32_t* missed_out) {
    const int bx0 = (r.x0 - tile.x0) >> kDepthBlockShift, bx1 = (r.x1 - tile.x0) >> kDepthBlockShift;
    const int by0 = (r.y0 - tile.y0) >> kDepthBlockShift, by1 = (r.y1 - tile.y0) >> kDepthBlockShift;
    const float nearest = nearest_depth(t);
    // The blocks t boxes but never reaches (a sliver's box holds many) are passed over without
    // more tests. They are looked for only where r spans more than one row and more than one
    // column of blocks: t crosses its own box, so it passes through every block of a single row
    // or column of them, and seldom misses all of such a block's samples. Then, before any
    // block is read again, t is hidden where it lies behind the farthest depth of every block
    // it reaches, as last read.
    const uint32_t missed = by1 > by0 && bx1 > bx0 ? missed_blocks(e, pat, r, blocks, tile) : 0;
    *missed_out = missed;
    const uint32_t reached = blocks & ~missed;
    if (reached == 0) return blocks;
    bool behind = true;
    for (uint32_t m = reached; m != 0 && behind; m &= m - 1)
        behind = !(nearest > sc.block_far[__builtin_ctz(m)]);
    if (behind) return blocks;
    // Stale blocks under t first: their farthest depth may have moved nearer. Only where an
    // eighth of the block's samples have been written since: the farthest rises only once
    // every sample at it is covered, and reading a block costs as much as drawing a sliver.
    // A large t is tested against blocks with an empty sample too (below), which needs them
    // read: reading one costs less than drawing a large t over it.
    constexpr int64_t kLarge = 2 * int64_t{kDepthBlock} * kSubpixel;
    const bool large =
        std::max(t.x[0], std::max(t.x[1], t.x[2])) - std::min(t.x[0], std::min(t.x[1], t.x[2])) > kLarge &&
        std::max(t.y[0], std::max(t.y[1], t.y[2])) - std::min(t.y[0], std::min(t.y[1], t.y[2])) > kLarge;
    uint32_t stale = sc.depth_dirty & reached;
    uint32_t refreshed = 0;
    while (stale != 0) {
        const int b = __builtin_ctz(stale);
        stale &= stale - 1;
        const bool had_empty = sc.block_far[b] == -std::numeric_limits<float>::infinity();
        if (sc.block_writes[b] < kDepthBlock * kDepthBlock * S / 8 && !(large && had_empty) &&
            !(had_empty && sc.block_writes[b] >= sc.block_empty[b])) {
            continue;
        }
        refresh_block<S>(tile, b, sc);
        sc.block_writes[b] = 0;
        refreshed |= 1u << b;
    }
    if (refreshed != 0) {
        sc.depth_dirty &= ~refreshed;
        float far = sc.block_far[0];
        for (int b = 1; b < kDepthBlocks; ++b)
            far = std::min(far, sc.block_far[b]);
        sc.tile_far = far;
        if (nearest <= sc.tile_far) return blocks;
    }
    // Blocks with an empty sample hide nothing from a small t.
    bool any_full = large;
    for (uint32_t m = reached; m != 0 && !any_full; m &= m - 1)
        any_full = sc.block_far[__builtin_ctz(m)] != -std::numeric_limits<float>::infinity();
    if (!any_full) return missed;
    const DepthPlane plane = depth_plane(t, e);
    // The clipped bound costs several times the plane's, and for a primitive that fills little
    // of its box (a sliver) it seldom rejects a block the plane keeps: at one sample a pixel,
    // where drawing a block costs a quarter as much, it is tried only where t fills at least an
    // eighth of its box (area2 is twice its area).
    const bool clip_worth = S == 4 || kClipFill * static_cast<double>(area2(t)) >=
                                          static_cast<double>(plane.tx1 - plane.tx0) *
                                              static_cast<double>(plane.ty1 - plane.ty0);
    // The block's sample positions (within the triangle's box) are those of its column and its
    // row of blocks: the plane's rise over each column and each row, once.
    auto column_x0 = [&](int bx) { return std::max(tile.x0 + bx * kDepthBlock, r.x0); };
    auto column_x1 = [&](int bx) {
        return std::min(tile.x0 + bx * kDepthBlock + kDepthBlock - 1, r.x1);
    };
    auto row_y0 = [&](int by) { return std::max(tile.y0 + by * kDepthBlock, r.y0); };
    auto row_y1 = [&](int by) {
        return std::min(tile.y0 + by * kDepthBlock + kDepthBlock - 1, r.y1);
    };
    double rise_x[kDepthBlocksX], rise_y[kDepthBlocksX];
    for (int bx = bx0; bx <= bx1; ++bx)
        rise_x[bx] = plane_rise_x(plane, t, pat, column_x0(bx), column_x1(bx));
    for (int by = by0; by <= by1; ++by)
        rise_y[by] = plane_rise_y(plane, t, pat, row_y0(by), row_y1(by));
    // First every block's cheap tests, without branches (their outcomes are hard to foresee):
    // behind the block's farthest depth at t's nearest, or at the plane over the block. The
    // blocks these leave that may still be hidden (an empty sample, for a large t; the plane
    // clipped to t, where that is worth trying) get their slower tests after.
    uint32_t skip = missed, slower = 0;
    for (int by = by0; by <= by1; ++by) {
        for (int bx = bx0; bx <= bx1; ++bx) {
            const int b = by * kDepthBlocksX + bx;
            const float far = sc.block_far[b];
            const bool behind_far = !(nearest > far);
            const bool empty = far == -std::numeric_limits<float>::infinity();
            const bool behind_plane =
                !(plane_bound_of(plane, rise_x[bx], rise_y[by]) > static_cast<double>(far));
            skip |= static_cast<uint32_t>(behind_far | (!empty & behind_plane)) << b;
            slower |= static_cast<uint32_t>(empty ? large : clip_worth) << b;
        }
    }
    for (uint32_t m = slower & ~skip; m != 0; m &= m - 1) {
        const int b = __builtin_ctz(m);
        const int bx = b % kDepthBlocksX, by = b / kDepthBlocksX;
        const float far = sc.block_far[b];
        const int px0 = column_x0(bx), px1 = column_x1(bx);
        const int py0 = row_y0(by), py1 = row_y1(by);
        if (far == -std::numeric_limits<float>::infinity()) {
            // An empty sample. A large t is still hidden where it lies behind every written
            // sample and reaches none of the empty ones (as last read: a block written since may
            // have fewer empty samples, but also a farther written one). (The plane over the
            // block's box first: it costs less than clipping.)
            const double written_far = static_cast<double>(sc.block_written_far[b]);
            if (((sc.depth_dirty >> b) & 1u) != 0 ||
                (plane_bound_of(plane, rise_x[bx], rise_y[by]) > written_far &&
                 clipped_plane_bound(plane, t, pat, px0, px1, py0, py1) > written_far)) {
                continue;
            }
            const int8_t* box = sc.empty_box[b];
            const int ex0 = std::max(tile.x0 + box[0], px0), ex1 = std::min(tile.x0 + box[2], px1);
            const int ey0 = std::max(tile.y0 + box[1], py0), ey1 = std::min(tile.y0 + box[3], py1);
            if (ex0 > ex1 || ey0 > ey1 || misses_box(e, pat, ex0, ex1, ey0, ey1) ||
                clipped_plane_bound(plane, t, pat, ex0, ex1, ey0, ey1) ==
                    -std::numeric_limits<double>::infinity()) {
                skip |= 1u << b;
            }
            continue;
        }
        if (reaches_past(plane, px0, px1, py0, py1) &&
            !(clipped_plane_bound(plane, t, pat, px0, px1, py0, py1) > static_cast<double>(far))) {
            skip |= 1u << b;
        }
    }
    return skip;
}

}  // namespace

float depth_bound(const ScreenTri& t, const PixelRange& r, const SamplePattern& pat,
                  float floor) {
    const float nearest = nearest_depth(t);
    if (!(nearest > floor)) return nearest;
    const DepthPlane plane = depth_plane(t, edge_setup(t));
    double bound = plane_bound(plane, t, pat, r.x0, r.x1, r.y0, r.y1);
    if (bound > static_cast<double>(floor) && reaches_past(plane, r.x0, r.x1, r.y0, r.y1))
        bound = clipped_plane_bound(plane, t, pat, r.x0, r.x1, r.y0, r.y1);
    if (!(bound < static_cast<double>(std::numeric_limits<float>::max())))
        return std::numeric_limits<float>::infinity();  // also NaN: no bound is known
    float f = static_cast<float>(bound);
    if (static_cast<double>(f) < bound) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

template <int S>
float refresh_tile_far(const TileRect& tile, TileScratch& sc) {
    for (uint32_t stale = sc.depth_dirty; stale != 0; stale &= stale - 1) {
        const int b = __builtin_ctz(stale);
        refresh_block<S>(tile, b, sc);
        sc.block_writes[b] = 0;
    }
    sc.depth_dirty = 0;
    float far = sc.block_far[0];
    for (int b = 1; b < kDepthBlocks; ++b)
        far = std::min(far, sc.block_far[b]);
    sc.tile_far = far;
    return far;
}

// At one sample a pixel, where drawing a block costs a quarter of what it costs at four, the
// hidden-block tests of a tile whose frost is seen through gaps down to far frost seldom pass a
// block over: every block's farthest depth stays far. There they cost more than they save, so
// a tile whose tests pass over less than half of the blocks they are asked about (on a running
// average) rests them for a while, for one primitive first and then twice as many each time
// they still do not pay, up to kRejectRestMost; the tile's own farthest depth is still tested.
// Whether a block is tested changes no pixel, only how much is drawn.
constexpr int kRejectWorth = 128 << kRejectScoreShift;  // half the blocks, in 1/256
constexpr int kRejectRestMost = 64;

inline void learn_rejection(uint32_t blocks, uint32_t skip, uint32_t missed, TileScratch& sc) {
    const uint32_t live = blocks & ~missed;
    const int n = __builtin_popcount(live);
    const int passed = skip == blocks ? 256
                       : n != 0       ? __builtin_popcount(skip & live) * 256 / n
                                      : 0;
    sc.reject_score += passed - (sc.reject_score >> kRejectScoreShift);
    if (sc.reject_score < kRejectWorth) {
        sc.reject_quiet = sc.reject_rest;
        sc.reject_rest = std::min(sc.reject_rest * 2, kRejectRestMost);
    } else {
        sc.reject_rest = 1;
    }
}

template <int S, RasterOp Op>
void raster_primitive(const ScreenTri& t, int32_t local, int32_t triangle, const TileRect& tile,
                      const SamplePattern& pat, int width, int height, TileScratch& sc) {
    const PixelRange r = tile_pixel_range(t, tile, pat, width, height);
    if (r.x0 > r.x1 || r.y0 > r.y1) return;
    sc.rows_y0 = std::min(sc.rows_y0, r.y0 - tile.y0);
    sc.rows_y1 = std::max(sc.rows_y1, r.y1 - tile.y0);
    const EdgeSetup e = edge_setup(t);
    constexpr bool depth_tested = Op == RasterOp::nearest || Op == RasterOp::face_depth;
    uint32_t skip = 0;
    if constexpr (depth_tested) {
        if (sc.reject_hidden) {
            const uint32_t blocks = blocks_of(r, tile);
            if (!(nearest_depth(t) > sc.tile_far)) return;  // behind everything in the tile
            if (S == 1 && sc.reject_quiet > 0) {
                --sc.reject_quiet;  // the block tests rest
            } else {
                uint32_t missed;
                skip = hidden_blocks<S>(t, e, r, blocks, tile, pat, sc, &missed);
                if constexpr (S == 1) learn_rejection(blocks, skip, missed, sc);
                if (skip == blocks) return;
            }
        }
    }
    // Tall primitives are walked by columns, so that a sliver costs a line per pixel of its
    // width; at one sample a pixel a row is walked four pixels at a time, so columns pay only
    // for primitives a few pixels wide, and not at all where "nearest" takes rows four at a
    // time (raster_spans).
    const int w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
    constexpr bool kRowsInFours = S == 1 && Op == RasterOp::nearest && VITRELLE_SSE2;
    const bool columns = S == 1 ? !kRowsInFours && h > w && w <= kThinColumn : h > w;
#if VITRELLE_SSE2
    if constexpr (S == 1 && Op == RasterOp::nearest) {
        if (w <= kSmallRows && h <= kSmallRows) {
            uint32_t written = 0;
#if VITRELLE_AVX2
            const bool drawn =
                sc.eight_lanes
                    ? eight_lanes::raster_small_rows(t, e, r, local, tile, pat, skip, sc, &written)
                    : four_lanes::raster_small_rows(t, e, r, local, tile, pat, skip, sc, &written);
#else
            const bool drawn =
                four_lanes::raster_small_rows(t, e, r, local, tile, pat, skip, sc, &written);
#endif
            if (drawn) {
                sc.depth_dirty |= written;
                return;
            }
        }
    }
    if constexpr (Op == RasterOp::nearest) {
        // Every edge value the span walk tests fits in 32 bits: that of raster_spans (at one
        // sample a pixel, over the groups of eight pixels that hold r, within the tile).
        const int gx0 = S == 1 ? tile.x0 + ((r.x0 - tile.x0) & ~7) : r.x0;
        const int gx1 = S == 1 ? std::min(tile.x0 + ((r.x1 - tile.x0) | 7), tile.x1) : r.x1;
        const int64_t xs[2] = {int64_t{gx0} * kSubpixel + pat.min_x,
                               int64_t{gx1} * kSubpixel + pat.max_x};
        const int64_t ys[2] = {int64_t{r.y0} * kSubpixel + pat.min_y,
                               int64_t{r.y1} * kSubpixel + pat.max_y};
        if ((S == 4 || !columns) &&
            (fits_by_size(t) || edges_fit(e, xs, ys, int64_t{1} << 30, int64_t{1} << 21))) {
#if VITRELLE_AVX2
            if (sc.eight_lanes) {
                sc.depth_dirty |= eight_lanes::raster_spans_along<S>(columns, t, e, r, local, tile,
                                                                     pat, skip, sc);
                return;
            }
#endif
            sc.depth_dirty |=
                four_lanes::raster_spans_along<S>(columns, t, e, r, local, tile, pat, skip, sc);
            return;
        }
    }
#endif
    const uint32_t written =
        columns
            ? raster_lines<S, Op, true>(t, e, r, local, triangle, tile, pat, skip, sc)
            : raster_lines<S, Op, false>(t, e, r, local, triangle, tile, pat, skip, sc);
    if constexpr (depth_tested) sc.depth_dirty |= written;
}

#define VITRELLE_COVERAGE(S)                                                                    \
    template float refresh_tile_far<S>(const TileRect&, TileScratch&);                          \
    template void raster_primitive<S, RasterOp::nearest>(const ScreenTri&, int32_t, int32_t,    \
                                                         const TileRect&, const SamplePattern&, \
                                                         int, int, TileScratch&);               \
    template void raster_primitive<S, RasterOp::face_depth>(                                    \
        const ScreenTri&, int32_t, int32_t, const TileRect&, const SamplePattern&, int, int,    \
        TileScratch&);                                                                          \
    template void raster_primitive<S, RasterOp::wire_edge>(                                     \
        const ScreenTri&, int32_t, int32_t, const TileRect&, const SamplePattern&, int, int,    \
        TileScratch&);                                                                          \
    template void raster_primitive<S, RasterOp::overwrite>(                                     \
        const ScreenTri&, int32_t, int32_t, const TileRect&, const SamplePattern&, int, int,    \
        TileScratch&);
VITRELLE_COVERAGE(1)
VITRELLE_COVERAGE(4)
#undef VITRELLE_COVERAGE

}  // namespace vitrelle
