// Coverage: which samples of a tile a primitive covers, by exact edge functions and the
// top-left rule, and what each covered sample does to the tile's buffers (depth test, ids).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/tile_p.h"

namespace vitrelle {
namespace {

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
template <int S, RasterOp Op, bool Columns>
void raster_lines(const ScreenTri& t, const EdgeSetup& e, const PixelRange& r, int32_t local,
                  int32_t triangle, const TileRect& tile, const SamplePattern& pat,
                  TileScratch& sc) {
    const int64_t area = static_cast<int64_t>(t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) -
                         static_cast<int64_t>(t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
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
            if (c < 0 && bo[k] <= 0) return;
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

    for (int o = o0; o <= o1; ++o) {
        const double l = std::max(std::max(std::max(lower[0], lower[1]), lower[2]), first);
        const double h = std::min(std::min(std::min(upper[0], upper[1]), upper[2]), last);
        for (int k = 0; k < 3; ++k) {
            lower[k] += dlower[k];
            upper[k] += dupper[k];
        }
        const int lo = static_cast<int>(l);
        const int hi = h < l ? lo - 1 : static_cast<int>(h);
        if (lo > hi) {
            for (int k = 0; k < 3; ++k) {
                for (int s = 0; s < S; ++s)
                    base[k][s] += dline[k];
            }
            continue;
        }
        int64_t edge[3][S];
        for (int k = 0; k < 3; ++k) {
            const int64_t start = step[k] * lo;
            for (int s = 0; s < S; ++s) {
                edge[k][s] = base[k][s] + start;
                base[k][s] += dline[k];
            }
        }
        int idx_pixel = idx0 + o * outer_stride + lo * inner_stride;
        for (int i = lo; i <= hi; ++i, idx_pixel += inner_stride) {
            for (int s = 0; s < S; ++s) {
                const int64_t e0 = edge[0][s], e1 = edge[1][s], e2 = edge[2][s];
                if ((e0 | e1 | e2) < 0) continue;
                const int idx = idx_pixel + s;
                const float b1 = static_cast<float>(e1 - e.bias[1]) * inv_area;
                const float b2 = static_cast<float>(e2 - e.bias[2]) * inv_area;
                const float z = z0 + b1 * dz1 + b2 * dz2;
                if constexpr (Op == RasterOp::nearest) {
                    if (z > sc.depth[idx]) {
                        sc.depth[idx] = z;
                        sc.id[idx] = local;
                        sc.bary[idx * 2] = b1;
                        sc.bary[idx * 2 + 1] = b2;
                    }
                } else if constexpr (Op == RasterOp::face_depth) {
                    if (z > sc.depth[idx]) {
                        sc.depth[idx] = z;
                        sc.face[idx] = triangle;
                    }
                } else if constexpr (Op == RasterOp::wire_edge) {
                    // Half a depth unit of slack keeps an edge on top of the face it lies on.
                    if (sc.face[idx] == triangle || z >= sc.depth[idx] - 0.5f) sc.id[idx] = local;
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
    }
}

}  // namespace

template <int S, RasterOp Op>
void raster_primitive(const ScreenTri& t, int32_t local, int32_t triangle, const TileRect& tile,
                      const SamplePattern& pat, int width, int height, TileScratch& sc) {
    PixelRange r = pixel_range(t, pat, width, height);
    r.x0 = std::max(r.x0, tile.x0);
    r.y0 = std::max(r.y0, tile.y0);
    r.x1 = std::min(r.x1, tile.x1);
    r.y1 = std::min(r.y1, tile.y1);
    if (r.x0 > r.x1 || r.y0 > r.y1) return;
    const EdgeSetup e = edge_setup(t);
    if (r.y1 - r.y0 > r.x1 - r.x0) {
        raster_lines<S, Op, true>(t, e, r, local, triangle, tile, pat, sc);
    } else {
        raster_lines<S, Op, false>(t, e, r, local, triangle, tile, pat, sc);
    }
}

#define VITRELLE_COVERAGE(S)                                                                    \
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
