// Tile rendering: rasterise a tile's primitives into per-sample buffers, then shade and blend.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/raster_p.h"
#include "engine/shading_p.h"
#include "engine/thread_pool_p.h"

namespace vitrelle {
namespace {

constexpr int kTilePixels = kTileSize * kTileSize;
constexpr int32_t kEmpty = -1;
// How many list entries ahead the scattered reads are fetched.
constexpr size_t kLookAhead = 16;

// How a primitive's samples meet the buffers.
enum class RasterOp {
    nearest,     // depth test (larger z wins), writes depth, primitive and barycentrics
    face_depth,  // "Wire" faces: depth test, writes depth and the face's triangle only
    wire_edge,   // "Wire" edges: shown unless a nearer other face hides them
    overwrite,   // "Line": every later edge covers earlier ones
};

// Per-worker buffers for one tile. Sized once per render, before any pixel is written.
struct TileScratch {
    std::vector<float> depth;       // per sample
    std::vector<int32_t> id;        // per sample: local primitive number or kEmpty
    std::vector<float> bary;        // per sample: barycentric weights of corners 1 and 2
    std::vector<int32_t> face;      // per sample ("Wire"): triangle of the nearest face
    std::vector<uint32_t> local;    // local primitive number -> primitive index
    std::vector<TriAttrs> attrs;    // local primitive number -> shading attributes
    std::vector<TriExtras> extras;  // the same, for the modes that need more
    std::vector<uint8_t> ready;     // l shows in the tile
    std::vector<uint32_t> visible;  // the local numbers that show, ascending
    // "Phong": the fragments of one row, shaded together, and the pixel and sample count of
    // each.
    PhongBatch batch;
    int pixel[kPhongBatch], covered[kPhongBatch];
};

struct TileRect {
    int x0, y0, x1, y1;  // inclusive pixel bounds, inside the frame
};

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

inline bool needs_extras(const Scene& scene) {
    return scene.shading != Shading::phong && scene.shading != Shading::lines;
}

// Shading attributes of every primitive that shows in the tile, gathered in list order so
// that the scattered reads of the triangle and point arrays can be fetched ahead.
template <int S>
void gather_attrs(const Scene& scene, const std::vector<ScreenTri>& prims, const TileRect& tile,
                  TileScratch& sc) {
    const int bounds[4] = {tile.x0, tile.y0, tile.x1, tile.y1};
    const size_t count = sc.local.size();
    std::fill_n(sc.ready.begin(), count, 0);
    // Large triangles leave long runs of one number: mark each run once.
    int32_t last = kEmpty;
    for (size_t i = 0, n = static_cast<size_t>(kTilePixels) * S; i < n; ++i) {
        const int32_t id = sc.id[i];
        if (id == last) continue;
        last = id;
        if (id != kEmpty) sc.ready[static_cast<size_t>(id)] = 1;
    }
    sc.visible.clear();
    for (size_t l = 0; l < count; ++l) {
        if (sc.ready[l]) sc.visible.push_back(static_cast<uint32_t>(l));
    }
    auto triangle_of = [&](uint32_t local) { return prims[sc.local[local]].source & kSourceMask; };
    const size_t n = sc.visible.size();
    for (size_t j = 0; j < n; ++j) {
        if (j + 2 * kLookAhead < n) {
            __builtin_prefetch(&scene.triangles[triangle_of(sc.visible[j + 2 * kLookAhead])]);
        }
        if (j + kLookAhead < n) {
            const __Triangle3ds& t = scene.triangles[triangle_of(sc.visible[j + kLookAhead])];
            __builtin_prefetch(&scene.points[t.index0]);
            __builtin_prefetch(&scene.points[t.index1]);
            __builtin_prefetch(&scene.points[t.index2]);
            __builtin_prefetch(reinterpret_cast<const char*>(&scene.points[t.index2]) + 39);
        }
        const uint32_t l = sc.visible[j];
        triangle_attrs(scene, triangle_of(l), bounds, sc.attrs[l],
                       needs_extras(scene) ? &sc.extras[l] : nullptr);
    }
}

template <typename T>
inline T quantize(float v) {
    v = clamp01(v) * ChannelDepth<T>::max + 0.5f;
    return static_cast<T>(v);
}

// out.rgb = out.rgb (1 - cover) + acc, out.alpha = alpha + cover (1 - alpha), as in shade_tile:
// the four channels at once, with the same operations in the same order.
template <typename T>
inline void blend_pixel(T* out, const float acc[3], float cover) {
    constexpr float max = ChannelDepth<T>::max;
#if defined(__SSE2__)
    __m128i raw;
    if constexpr (sizeof(T) == 1) {
        int32_t word;
        std::memcpy(&word, out, 4);
        raw = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
    } else {
        raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(out));
    }
    const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(raw, _mm_setzero_si128())),
                                _mm_set1_ps(1.0f / max));
    const __m128 cov = _mm_set1_ps(cover);
    const __m128 colour = _mm_add_ps(_mm_mul_ps(x, _mm_set1_ps(1.0f - cover)),
                                     _mm_setr_ps(acc[0], acc[1], acc[2], 0));
    const __m128 alpha = _mm_add_ps(x, _mm_mul_ps(cov, _mm_sub_ps(_mm_set1_ps(1.0f), x)));
    const __m128 last = _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1));
    __m128 v = _mm_or_ps(_mm_and_ps(last, alpha), _mm_andnot_ps(last, colour));
    // quantize: clamp01 (NaN passing), scale, round half up by truncation.
    const __m128 one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
    const __m128 above = _mm_cmpgt_ps(v, one), below = _mm_cmplt_ps(v, zero);
    v = _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, v));
    v = _mm_andnot_ps(below, v);
    const __m128i q =
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(max)), _mm_set1_ps(0.5f)));
    if constexpr (sizeof(T) == 1) {
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, q), _mm_setzero_si128());
        const int32_t word = _mm_cvtsi128_si32(packed);
        std::memcpy(out, &word, 4);
    } else {
        alignas(16) int32_t level[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(level), q);
        for (int c = 0; c < 4; ++c)
            out[c] = static_cast<T>(level[c]);
    }
#else
    const float keep = 1.0f - cover;
    for (int c = 0; c < 3; ++c) {
        out[c] = quantize<T>(static_cast<float>(out[c]) * (1.0f / max) * keep + acc[c]);
    }
    const float a = static_cast<float>(out[3]) * (1.0f / max);
    out[3] = quantize<T>(a + cover * (1.0f - a));
#endif
}

// Shades every covered pixel of the tile once per visible primitive and blends into dst.
// The samples of one pixel that one primitive covers, from sample s on: how many, and the means
// of their barycentric weights (b1, b2, in the primitive's own corner order) and of their
// offsets from the pixel's corner (ox, oy, in pixels). Marks them in `done`.
struct SampleGroup {
    int n;
    float b1, b2, ox, oy;
};

template <int S>
inline SampleGroup gather_samples(const int32_t* ids, int s, int base, const TileScratch& sc,
                                  const SamplePattern& pat, uint32_t& done) {
    const int32_t l = ids[s];
    int n = 0;
    float b1 = 0, b2 = 0, ox = 0, oy = 0;
    for (int q = s; q < S; ++q) {
        if (ids[q] != l) continue;
        done |= 1u << q;
        ++n;
        b1 += sc.bary[static_cast<size_t>(base + q) * 2];
        b2 += sc.bary[static_cast<size_t>(base + q) * 2 + 1];
        ox += static_cast<float>(pat.ox[q]);
        oy += static_cast<float>(pat.oy[q]);
    }
    const float inv_n = 1.0f / static_cast<float>(n);
    return {n, b1 * inv_n, b2 * inv_n, ox * inv_n * (1.0f / kSubpixel),
            oy * inv_n * (1.0f / kSubpixel)};
}

template <int S, typename T>
void shade_tile(const Scene& scene, const std::vector<ScreenTri>& prims, bool line_prims,
                const TileRect& tile, const SamplePattern& pat, TileScratch& sc) {
    T* dst = static_cast<T*>(scene.dst);
    for (int py = tile.y0; py <= tile.y1; ++py) {
        T* out_row = dst + static_cast<ptrdiff_t>(py) * scene.stride;
        for (int px = tile.x0; px <= tile.x1; ++px) {
            const int base = ((py - tile.y0) * kTileSize + (px - tile.x0)) * S;
            const int32_t* ids = &sc.id[static_cast<size_t>(base)];
            bool any = false;
            for (int s = 0; s < S; ++s)
                any |= ids[s] != kEmpty;
            if (!any) continue;

            float acc[3] = {0, 0, 0}, cover = 0;
            uint32_t done = 0;  // samples already shaded
            for (int s = 0; s < S; ++s) {
                const int32_t l = ids[s];
                if (l == kEmpty || (done >> s) & 1u) continue;
                const SampleGroup g = gather_samples<S>(ids, s, base, sc, pat, done);
                const ScreenTri& prim = prims[sc.local[static_cast<size_t>(l)]];
                Shade shade;
                if (line_prims) {
                    shade = scene.shading == Shading::wire
                                ? shade_line(scene, sc.attrs[static_cast<size_t>(l)])
                                : shade_line(scene, TriAttrs{});
                } else {
                    // Weights at the centroid of the covered samples, which lies inside the
                    // triangle; back to the input corner order.
                    float b[3];
                    b[0] = std::max(0.0f, 1.0f - g.b1 - g.b2);
                    if (prim.source & kSwappedCorners) {
                        b[1] = g.b2;
                        b[2] = g.b1;
                    } else {
                        b[1] = g.b1;
                        b[2] = g.b2;
                    }
                    const float sx = static_cast<float>(px) + g.ox;
                    const float sy = static_cast<float>(py) + g.oy;
                    shade = shade_fragment<T>(scene, sc.attrs[static_cast<size_t>(l)], sx, sy, b);
                }
                const float w = static_cast<float>(g.n) * (1.0f / S) * shade.alpha;
                acc[0] += shade.rgb.x * w;
                acc[1] += shade.rgb.y * w;
                acc[2] += shade.rgb.z * w;
                cover += w;
            }
            if (cover <= 0) continue;
            blend_pixel<T>(out_row + px * 4, acc, cover);
        }
    }
}

// "Phong": the same as shade_tile, but each row's fragments are first gathered and then shaded
// several at a time; they are blended in the same order, so the pixels come out the same.
template <int S, typename T>
void shade_tile_phong(const Scene& scene, const std::vector<ScreenTri>& prims, const TileRect& tile,
                      const SamplePattern& pat, TileScratch& sc) {
    T* dst = static_cast<T*>(scene.dst);
    PhongBatch& f = sc.batch;
    const float alpha = scene.material.opacity;
    for (int py = tile.y0; py <= tile.y1; ++py) {
        f.count = 0;
        for (int px = tile.x0; px <= tile.x1; ++px) {
            const int base = ((py - tile.y0) * kTileSize + (px - tile.x0)) * S;
            const int32_t* ids = &sc.id[static_cast<size_t>(base)];
            uint32_t done = 0;  // samples already gathered
            for (int s = 0; s < S; ++s) {
                const int32_t l = ids[s];
                if (l == kEmpty || (done >> s) & 1u) continue;
                const SampleGroup g = gather_samples<S>(ids, s, base, sc, pat, done);
                const ScreenTri& prim = prims[sc.local[static_cast<size_t>(l)]];
                const int k = f.count++;
                f.attrs[k] = &sc.attrs[static_cast<size_t>(l)];
                f.b0[k] = std::max(0.0f, 1.0f - g.b1 - g.b2);
                if (prim.source & kSwappedCorners) {
                    f.b1[k] = g.b2;
                    f.b2[k] = g.b1;
                } else {
                    f.b1[k] = g.b1;
                    f.b2[k] = g.b2;
                }
                f.sx[k] = static_cast<float>(px) + g.ox;
                f.sy[k] = static_cast<float>(py) + g.oy;
                sc.pixel[k] = px;
                sc.covered[k] = g.n;
            }
        }
        if (f.count == 0) continue;
        shade_phong_batch<T>(scene, f);
        T* out_row = dst + static_cast<ptrdiff_t>(py) * scene.stride;
        for (int k = 0; k < f.count;) {
            const int px = sc.pixel[k];
            float acc[3] = {0, 0, 0}, cover = 0;
            for (; k < f.count && sc.pixel[k] == px; ++k) {
                const float w = static_cast<float>(sc.covered[k]) * (1.0f / S) * alpha;
                acc[0] += f.r[k] * w;
                acc[1] += f.g[k] * w;
                acc[2] += f.b[k] * w;
                cover += w;
            }
            if (cover <= 0) continue;
            blend_pixel<T>(out_row + px * 4, acc, cover);
        }
    }
}

template <int S>
void raster_tile(const Scene& scene, const Geometry& g, const TileRect& tile, int tile_index,
                 TileScratch& sc) {
    const SamplePattern& pat = sample_pattern(S);
    const int count = kTilePixels * S;
    std::fill_n(sc.depth.begin(), count, -std::numeric_limits<float>::infinity());
    std::fill_n(sc.id.begin(), count, kEmpty);
    sc.local.clear();

    const bool line_prims = scene.shading == Shading::lines || scene.shading == Shading::wire;
    if (scene.shading == Shading::wire) {
        std::fill_n(sc.face.begin(), count, kEmpty);
        const TileBins& fb = g.face_bins;
        for (uint32_t i = fb.offsets[tile_index]; i < fb.offsets[tile_index + 1]; ++i) {
            const ScreenTri& t = g.faces[fb.indices[i]];
            raster_primitive<S, RasterOp::face_depth>(t, 0,
                                                      static_cast<int32_t>(t.source & kSourceMask),
                                                      tile, pat, scene.width, scene.height, sc);
        }
    }
    const TileBins& bins = line_prims ? g.line_bins : g.face_bins;
    const std::vector<ScreenTri>& prims = line_prims ? g.lines : g.faces;
    const uint32_t list_end = bins.offsets[tile_index + 1];
    for (uint32_t i = bins.offsets[tile_index]; i < list_end; ++i) {
        // The list is sparse in a large array: fetch ahead of use.
        if (i + kLookAhead < list_end) __builtin_prefetch(&prims[bins.indices[i + kLookAhead]]);
        const uint32_t index = bins.indices[i];
        const ScreenTri& t = prims[index];
        const int32_t local = static_cast<int32_t>(sc.local.size());
        sc.local.push_back(index);  // capacity reserved up front: never reallocates here
        const int32_t triangle = static_cast<int32_t>(t.source & kSourceMask);
        switch (scene.shading) {
            case Shading::lines:
                raster_primitive<S, RasterOp::overwrite>(t, local, triangle, tile, pat, scene.width,
                                                         scene.height, sc);
                break;
            case Shading::wire:
                raster_primitive<S, RasterOp::wire_edge>(t, local, triangle, tile, pat, scene.width,
                                                         scene.height, sc);
                break;
            default:
                raster_primitive<S, RasterOp::nearest>(t, local, triangle, tile, pat, scene.width,
                                                       scene.height, sc);
        }
    }
    if (scene.shading != Shading::lines) gather_attrs<S>(scene, prims, tile, sc);
    if (scene.shading == Shading::phong) {
        if (scene.deep) {
            shade_tile_phong<S, uint16_t>(scene, prims, tile, pat, sc);
        } else {
            shade_tile_phong<S, uint8_t>(scene, prims, tile, pat, sc);
        }
    } else if (scene.deep) {
        shade_tile<S, uint16_t>(scene, prims, line_prims, tile, pat, sc);
    } else {
        shade_tile<S, uint8_t>(scene, prims, line_prims, tile, pat, sc);
    }
}

// Scratch of every worker, kept between renders so that a render does not fault in fresh pages.
std::vector<TileScratch> g_scratch;

}  // namespace

void render_tiles(const Scene& scene, const Geometry& g) {
    const bool line_prims = scene.shading == Shading::lines || scene.shading == Shading::wire;
    const TileBins& bins = line_prims ? g.line_bins : g.face_bins;
    const int tiles = bins.tiles_x * bins.tiles_y;
    size_t longest = 0;
    for (int t = 0; t < tiles; ++t) {
        longest = std::max<size_t>(longest, bins.offsets[t + 1] - bins.offsets[t]);
    }
    const int workers = thread_count();
    const size_t samples = static_cast<size_t>(kTilePixels) * scene.samples;
    if (g_scratch.size() < static_cast<size_t>(workers)) g_scratch.resize(workers);
    for (int w = 0; w < workers; ++w) {
        TileScratch& sc = g_scratch[static_cast<size_t>(w)];
        if (sc.depth.size() < samples) {
            sc.depth.resize(samples);
            sc.id.resize(samples);
            sc.bary.resize(samples * 2);
        }
        if (scene.shading == Shading::wire && sc.face.size() < samples) sc.face.resize(samples);
        sc.local.reserve(longest);
        if (sc.attrs.size() < longest) {
            sc.attrs.resize(longest);
            sc.ready.resize(longest);
        }
        if (needs_extras(scene) && sc.extras.size() < longest) sc.extras.resize(longest);
        sc.visible.reserve(longest);
    }
    run_tasks(tiles, [&](int tile_index, int worker) {
        const int tx = tile_index % bins.tiles_x, ty = tile_index / bins.tiles_x;
        TileRect rect{tx * kTileSize, ty * kTileSize,
                      std::min(scene.width, (tx + 1) * kTileSize) - 1,
                      std::min(scene.height, (ty + 1) * kTileSize) - 1};
        if (bins.offsets[tile_index] == bins.offsets[tile_index + 1]) return;
        TileScratch& sc = g_scratch[static_cast<size_t>(worker)];
        if (scene.samples >= 4) {
            raster_tile<4>(scene, g, rect, tile_index, sc);
        } else {
            raster_tile<1>(scene, g, rect, tile_index, sc);
        }
    });
}

}  // namespace vitrelle
