// Tile rendering: rasterise a tile's primitives into per-sample buffers, then shade and blend.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/raster_p.h"
#include "engine/shading_p.h"
#include "engine/thread_pool_p.h"

namespace vitrelle {
namespace {

constexpr int kTilePixels = kTileSize * kTileSize;
constexpr int32_t kEmpty = -1;

// How a primitive's samples meet the buffers.
enum class RasterOp {
    nearest,     // depth test (larger z wins), writes depth, primitive and barycentrics
    face_depth,  // "Wire" faces: depth test, writes depth and the face's triangle only
    wire_edge,   // "Wire" edges: shown unless a nearer other face hides them
    overwrite,   // "Line": every later edge covers earlier ones
};

// Per-worker buffers for one tile. Sized once per render, before any pixel is written.
struct TileScratch {
    std::vector<float> depth;     // per sample
    std::vector<int32_t> id;      // per sample: local primitive number or kEmpty
    std::vector<float> bary;      // per sample: barycentric weights of corners 1 and 2
    std::vector<int32_t> face;    // per sample ("Wire"): triangle of the nearest face
    std::vector<uint32_t> local;  // local primitive number -> primitive index
    std::vector<TriAttrs> attrs;  // local primitive number -> shading attributes
    std::vector<uint8_t> ready;   // attrs[l] filled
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
    const int64_t area = static_cast<int64_t>(t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) -
                         static_cast<int64_t>(t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
    const float inv_area = static_cast<float>(1.0 / static_cast<double>(area));
    const float z0 = t.z[0], dz1 = t.z[1] - t.z[0], dz2 = t.z[2] - t.z[0];
    const int64_t step[3] = {e.a[0] * kSubpixel, e.a[1] * kSubpixel, e.a[2] * kSubpixel};

    for (int py = r.y0; py <= r.y1; ++py) {
        int64_t row[3][S];
        for (int s = 0; s < S; ++s) {
            const int64_t sx = static_cast<int64_t>(r.x0) * kSubpixel + pat.ox[s];
            const int64_t sy = static_cast<int64_t>(py) * kSubpixel + pat.oy[s];
            for (int k = 0; k < 3; ++k) {
                row[k][s] = e.a[k] * (sx - e.ox[k]) + e.b[k] * (sy - e.oy[k]) + e.bias[k];
            }
        }
        const int pix_row = (py - tile.y0) * kTileSize - tile.x0;
        for (int px = r.x0; px <= r.x1; ++px) {
            for (int s = 0; s < S; ++s) {
                const int64_t e0 = row[0][s], e1 = row[1][s], e2 = row[2][s];
                if ((e0 | e1 | e2) < 0) continue;
                const int idx = (pix_row + px) * S + s;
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
                row[0][s] += step[0];
                row[1][s] += step[1];
                row[2][s] += step[2];
            }
        }
    }
}

inline const TriAttrs& attrs_of(const Scene& scene, TileScratch& sc, int32_t local,
                                uint32_t triangle) {
    if (!sc.ready[static_cast<size_t>(local)]) {
        triangle_attrs(scene, triangle, sc.attrs[static_cast<size_t>(local)]);
        sc.ready[static_cast<size_t>(local)] = 1;
    }
    return sc.attrs[static_cast<size_t>(local)];
}

template <typename T>
inline T quantize(float v) {
    v = clamp01(v) * ChannelDepth<T>::max + 0.5f;
    return static_cast<T>(v);
}

// Shades every covered pixel of the tile once per visible primitive and blends into dst.
template <int S, typename T>
void shade_tile(const Scene& scene, const std::vector<ScreenTri>& prims, bool line_prims,
                const TileRect& tile, const SamplePattern& pat, TileScratch& sc) {
    T* dst = static_cast<T*>(scene.dst);
    constexpr float max = ChannelDepth<T>::max;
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
                // Gather this primitive's samples in the pixel.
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
                const ScreenTri& prim = prims[sc.local[static_cast<size_t>(l)]];
                const uint32_t triangle = prim.source & kSourceMask;
                Shade shade;
                if (line_prims) {
                    shade = scene.shading == Shading::wire
                                ? shade_line(scene, attrs_of(scene, sc, l, triangle))
                                : shade_line(scene, TriAttrs{});
                } else {
                    // Weights at the centroid of the covered samples, which lies inside the
                    // triangle; back to the input corner order.
                    b1 *= inv_n;
                    b2 *= inv_n;
                    float b[3];
                    b[0] = std::max(0.0f, 1.0f - b1 - b2);
                    if (prim.source & kSwappedCorners) {
                        b[1] = b2;
                        b[2] = b1;
                    } else {
                        b[1] = b1;
                        b[2] = b2;
                    }
                    const float sx = static_cast<float>(px) + ox * inv_n * (1.0f / kSubpixel);
                    const float sy = static_cast<float>(py) + oy * inv_n * (1.0f / kSubpixel);
                    shade = shade_fragment<T>(scene, attrs_of(scene, sc, l, triangle), sx, sy, b);
                }
                const float w = static_cast<float>(n) * (1.0f / S) * shade.alpha;
                acc[0] += shade.rgb.x * w;
                acc[1] += shade.rgb.y * w;
                acc[2] += shade.rgb.z * w;
                cover += w;
            }
            if (cover <= 0) continue;
            T* out = out_row + px * 4;
            const float keep = 1.0f - cover;
            for (int c = 0; c < 3; ++c) {
                out[c] = quantize<T>(static_cast<float>(out[c]) * (1.0f / max) * keep + acc[c]);
            }
            const float a = static_cast<float>(out[3]) * (1.0f / max);
            out[3] = quantize<T>(a + cover * (1.0f - a));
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
    for (uint32_t i = bins.offsets[tile_index]; i < bins.offsets[tile_index + 1]; ++i) {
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
    std::fill_n(sc.ready.begin(), sc.local.size(), 0);
    if (scene.deep) {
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
