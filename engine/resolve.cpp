// Resolve: every covered pixel of a tile is shaded once per visible primitive (at the centroid
// of the samples it kept) and blended into dst.
#include <algorithm>
#include <cstddef>

#include "engine/kernels_p.h"
#include "engine/tile_p.h"

namespace vitrelle {
namespace {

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
    // Rows no primitive reached hold nothing.
    const int row0 = tile.y0 + std::max(sc.rows_y0, 0);
    const int row1 = std::min(tile.y1, tile.y0 + sc.rows_y1);
    for (int py = row0; py <= row1; ++py) {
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
    // Rows no primitive reached hold nothing.
    const int row0 = tile.y0 + std::max(sc.rows_y0, 0);
    const int row1 = std::min(tile.y1, tile.y0 + sc.rows_y1);
    for (int py = row0; py <= row1; ++py) {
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
        shade_phong_batch<T>(scene, f, sc.eight_lanes);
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

}  // namespace

template <int S>
void resolve_tile(const Scene& scene, const std::vector<ScreenTri>& prims, bool line_prims,
                  const TileRect& tile, TileScratch& sc) {
    const SamplePattern& pat = sample_pattern(S);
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

template void resolve_tile<1>(const Scene&, const std::vector<ScreenTri>&, bool, const TileRect&,
                              TileScratch&);
template void resolve_tile<4>(const Scene&, const std::vector<ScreenTri>&, bool, const TileRect&,
                              TileScratch&);

}  // namespace vitrelle
