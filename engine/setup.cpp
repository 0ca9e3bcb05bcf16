// Triangle setup and tile binning.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/abort_p.h"
#include "engine/kernels_p.h"
#include "engine/memory_p.h"
#include "engine/raster_p.h"
#include "engine/thread_pool_p.h"

namespace vitrelle {
namespace {

// Makes the area positive by exchanging corners 1 and 2; false when the area is zero.
inline bool orient(ScreenTri& t) {
    int64_t a = area2(t);
    if (a == 0) return false;
    if (a < 0) {
        std::swap(t.x[1], t.x[2]);
        std::swap(t.y[1], t.y[2]);
        std::swap(t.z[1], t.z[2]);
        t.source ^= kSwappedCorners;
    }
    return true;
}

constexpr TileRange kDropped{1, 0, 0, 0};

TileRange tile_range(const ScreenTri& t, const Scene& scene, const SamplePattern& pattern) {
    PixelRange p = pixel_range(t, pattern, scene.width, scene.height);
    if (p.x0 > p.x1 || p.y0 > p.y1) return kDropped;
    // (Pixels inside the frame: no sign to round.)
    auto tile = [](int pixel) {
        return static_cast<uint16_t>(static_cast<unsigned>(pixel) / kTileSize);
    };
    return TileRange{tile(p.x0), tile(p.y0), tile(p.x1), tile(p.y1)};
}

// Fills `t` from input triangle i; false when the triangle cannot be drawn.
bool face_of(const Scene& scene, int i, ScreenTri& t) {
    const __Triangle3ds& tri = scene.triangles[i];
    const int index[3] = {tri.index0, tri.index1, tri.index2};
    t.source = static_cast<uint32_t>(i);
    const __Point3ds* p[3];
    for (int k = 0; k < 3; ++k) {
        if (index[k] < 0 || index[k] >= scene.point_count) return false;
        p[k] = &scene.points[index[k]];
    }
    return screen_corners(p, scene.center_x, scene.center_y, t) && orient(t);
}

// Number of chunks the triangle list is cut into for the parallel passes.
int chunk_count(size_t items) {
    int workers = thread_count();
    if (items < 4096 || workers == 1) return 1;
    return static_cast<int>(std::min<size_t>(static_cast<size_t>(workers) * 4, items / 1024));
}

}  // namespace

const SamplePattern& sample_pattern(int samples) noexcept {
    // One sample at the centre, or four on a rotated grid (offsets in 1/16 pixel from the
    // centre: (-2,-6), (6,-2), (-6,2), (2,6)), so that near-horizontal and near-vertical edges
    // both get four coverage levels.
    static const SamplePattern one{1, {128, 0, 0, 0}, {128, 0, 0, 0}, 128, 128, 128, 128};
    static const SamplePattern four{4, {96, 224, 32, 160}, {32, 96, 160, 224}, 32, 224, 32, 224};
    return samples >= 4 ? four : one;
}

void build_faces(const Scene& scene, Geometry& g) {
    const int n = scene.triangle_count;
    claimed_resize(g.faces, static_cast<size_t>(n));
    claimed_resize(g.face_ranges, static_cast<size_t>(n));
    const SamplePattern& pattern = sample_pattern(scene.samples);
    const int chunks = chunk_count(static_cast<size_t>(n));
    claimed_resize(g.kept_faces.index, static_cast<size_t>(n));
    claimed_resize(g.kept_faces.count, static_cast<size_t>(chunks));
    run_tasks(chunks, [&](int c, int) {
        int begin = static_cast<int>(static_cast<int64_t>(n) * c / chunks);
        int end = static_cast<int>(static_cast<int64_t>(n) * (c + 1) / chunks);
        uint32_t* kept = &g.kept_faces.index[static_cast<size_t>(begin)];
        uint32_t count = 0;
        for (int i = begin; i < end; ++i) {
            if (poll_point(static_cast<size_t>(i - begin)) && render_abort_poll()) break;
            ScreenTri& t = g.faces[static_cast<size_t>(i)];
            TileRange r = kDropped;
            if (face_of(scene, i, t)) {
                r = tile_range(t, scene, pattern);
            } else {
                t = ScreenTri{};  // zero area: marks the triangle unusable for the line modes
            }
            g.face_ranges[static_cast<size_t>(i)] = r;
            kept[count] = static_cast<uint32_t>(i);
            count += r.x0 <= r.x1;
        }
        g.kept_faces.count[static_cast<size_t>(c)] = count;
    });
}

void build_lines(const Scene& scene, Geometry& g) {
    const int n = scene.triangle_count;
    claimed_resize(g.lines, static_cast<size_t>(n) * 6);
    claimed_resize(g.line_ranges, static_cast<size_t>(n) * 6);
    const SamplePattern& pattern = sample_pattern(scene.samples);
    const int chunks = chunk_count(static_cast<size_t>(n));
    run_tasks(chunks, [&](int c, int) {
        int begin = static_cast<int>(static_cast<int64_t>(n) * c / chunks);
        int end = static_cast<int>(static_cast<int64_t>(n) * (c + 1) / chunks);
        for (int i = begin; i < end; ++i) {
            if (poll_point(static_cast<size_t>(i - begin)) && render_abort_poll()) return;
            const size_t base = static_cast<size_t>(i) * 6;
            const ScreenTri& f = g.faces[static_cast<size_t>(i)];
            const bool face_ok = area2(f) != 0;
            for (int e = 0; e < 3; ++e) {
                ScreenTri* q = &g.lines[base + 2 * e];
                TileRange* qr = &g.line_ranges[base + 2 * e];
                qr[0] = qr[1] = kDropped;
                if (!face_ok) continue;
                // Edge a -> b as a quad one pixel wide, reaching half a pixel past each end.
                const int a = e, b = (e + 1) % 3;
                double ax = f.x[a], ay = f.y[a], bx = f.x[b], by = f.y[b];
                double dx = bx - ax, dy = by - ay;
                double len = std::sqrt(dx * dx + dy * dy);
                if (len < 1.0) continue;
                const double half = 0.5 * kSubpixel;
                dx *= half / len;
                dy *= half / len;
                const double cx[4] = {ax - dx - dy, bx + dx - dy, bx + dx + dy, ax - dx + dy};
                const double cy[4] = {ay - dy + dx, by + dy + dx, by + dy - dx, ay - dy - dx};
                const float cz[4] = {f.z[a], f.z[b], f.z[b], f.z[a]};
                const int corner[2][3] = {{0, 1, 2}, {0, 2, 3}};
                for (int h = 0; h < 2; ++h) {
                    ScreenTri& t = q[h];
                    t.source = f.source & kSourceMask;
                    bool ok = true;
                    for (int k = 0; k < 3; ++k) {
                        double vx = std::nearbyint(cx[corner[h][k]]);
                        double vy = std::nearbyint(cy[corner[h][k]]);
                        if (std::fabs(vx) > kGuardFixed || std::fabs(vy) > kGuardFixed) ok = false;
                        t.x[k] = ok ? static_cast<int32_t>(vx) : 0;
                        t.y[k] = ok ? static_cast<int32_t>(vy) : 0;
                        t.z[k] = cz[corner[h][k]];
                    }
                    if (ok && orient(t)) {
                        t.source &= kSourceMask;  // line quads need no corner bookkeeping
                        qr[h] = tile_range(t, scene, pattern);
                    }
                }
            }
        }
    });
}

namespace {

// Whether some sample point of tile (tx, ty) may lie inside t: false when one edge has the
// whole of the tile's sample box on its outer side. Exact (64-bit edge values at the box
// corner the edge favours most), so a tile it rules out holds no sample of t.
class TileOverlap {
public:
    TileOverlap(const ScreenTri& t, const Scene& scene, const SamplePattern& pat)
        : width_(scene.width), height_(scene.height), pat_(pat) {
        for (int k = 0; k < 3; ++k) {
            const int i = (k + 1) % 3, j = (k + 2) % 3;
            a_[k] = -static_cast<int64_t>(t.y[j] - t.y[i]);
            b_[k] = static_cast<int64_t>(t.x[j]) - t.x[i];
            c_[k] = -a_[k] * t.x[i] - b_[k] * t.y[i];
        }
    }
    bool operator()(int tx, int ty) const {
        const int64_t x0 = int64_t{tx} * kTileSize * kSubpixel + pat_.min_x;
        const int64_t y0 = int64_t{ty} * kTileSize * kSubpixel + pat_.min_y;
        const int64_t x1 =
            int64_t{std::min((tx + 1) * kTileSize, width_) - 1} * kSubpixel + pat_.max_x;
        const int64_t y1 =
            int64_t{std::min((ty + 1) * kTileSize, height_) - 1} * kSubpixel + pat_.max_y;
        for (int k = 0; k < 3; ++k) {
            const int64_t e = a_[k] * (a_[k] > 0 ? x1 : x0) + b_[k] * (b_[k] > 0 ? y1 : y0) + c_[k];
            if (e < 0) return false;
        }
        return true;
    }

private:
    int64_t a_[3], b_[3], c_[3];
    int width_, height_;
    const SamplePattern& pat_;
};

// Ranges of more tiles than this are listed only in the tiles the primitive reaches: a small
// range is listed whole (its few tiles are cheaper to walk than to test).
constexpr int kTestedRange = 2;

// Calls f(tile) for every tile of r that primitive t may cover.
template <typename F>
void for_tiles_of(const ScreenTri& t, const TileRange& r, const Scene& scene,
                  const SamplePattern& pat, int tiles_x, F&& f) {
    if ((r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) <= kTestedRange) {
        for (int ty = r.y0; ty <= r.y1; ++ty) {
            for (int tx = r.x0; tx <= r.x1; ++tx)
                f(ty * tiles_x + tx);
        }
        return;
    }
    const TileOverlap overlaps(t, scene, pat);
    for (int ty = r.y0; ty <= r.y1; ++ty) {
        for (int tx = r.x0; tx <= r.x1; ++tx) {
            if (overlaps(tx, ty)) f(ty * tiles_x + tx);
        }
    }
}

// Whether the tiles of range r are found as a mask (a bit per tile of the range): for ranges
// of at most 64 tiles.
inline bool masked(const TileRange& r) {
    return (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1) <= 64;
}

// The tiles of range r (masked) that primitive t may cover, those for_tiles_of calls its
// function for: tile (r.x0 + u, r.y0 + v) at bit v w + u, w being the range's width.
inline uint64_t tile_mask(const ScreenTri& t, const TileRange& r, const Scene& scene,
                          const SamplePattern& pat) {
    const int tiles = (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
    if (tiles <= kTestedRange) return (uint64_t{1} << tiles) - 1;
    const TileOverlap overlaps(t, scene, pat);
    uint64_t mask = 0, bit = 1;
    for (int ty = r.y0; ty <= r.y1; ++ty) {
        for (int tx = r.x0; tx <= r.x1; ++tx, bit <<= 1) {
            if (overlaps(tx, ty)) mask |= bit;
        }
    }
    return mask;
}

// Calls f(tile) for the tiles of range r set in mask (see tile_mask), in for_tiles_of's order.
template <typename F>
void for_masked_tiles(uint64_t mask, const TileRange& r, int tiles_x, F&& f) {
    const int w = r.x1 - r.x0 + 1;
    const uint64_t row = w < 64 ? (uint64_t{1} << w) - 1 : ~uint64_t{0};
    for (int tile = r.y0 * tiles_x + r.x0; mask != 0; tile += tiles_x) {
        for (uint64_t m = mask & row; m != 0; m &= m - 1)
            f(tile + __builtin_ctzll(m));
        mask = w < 64 ? mask >> w : 0;
    }
}

}  // namespace

void bin_primitives(const Scene& scene, const std::vector<ScreenTri>& prims,
                    const std::vector<TileRange>& ranges, KeptFaces* kept, TileBins& bins) {
    bins.tiles_x = (scene.width + kTileSize - 1) / kTileSize;
    bins.tiles_y = (scene.height + kTileSize - 1) / kTileSize;
    const int tiles = bins.tiles_x * bins.tiles_y;
    const size_t n = ranges.size();
    const int chunks = chunk_count(n);
    const SamplePattern& pattern = sample_pattern(scene.samples);
    // Count per chunk and tile, then give every (tile, chunk) pair its slice so that a tile
    // lists chunk 0's primitives, then chunk 1's, ...: ascending order whatever the chunking.
    std::vector<uint32_t> counts;
    claimed_assign(counts, static_cast<size_t>(chunks) * tiles, 0u);
    auto chunk_begin = [&](int c) { return n * static_cast<size_t>(c) / chunks; };
    // (The kept faces are of the build's chunks: the same as these, for the same count and
    // thread count. Were they not, every face is looked at.)
    if (kept != nullptr && kept->count.size() != static_cast<size_t>(chunks)) kept = nullptr;
    // Calls f(i, k) for the primitives i of chunk c in ascending order, until the render is
    // stopped: with kept, only those that reach a tile, k being i's place in it; without, all.
    auto for_chunk = [&](int c, auto&& f) {
        const size_t first = chunk_begin(c);
        if (kept != nullptr) {
            const uint32_t* index = &kept->index[first];
            for (uint32_t j = 0, m = kept->count[static_cast<size_t>(c)]; j < m; ++j) {
                if (poll_point(j) && render_abort_poll()) return;
                f(index[j], first + j);
            }
            return;
        }
        for (size_t i = first, end = chunk_begin(c + 1); i < end; ++i) {
            if (poll_point(i - first) && render_abort_poll()) return;
            f(i, i);
        }
    };
    // With kept faces of the fill modes, the count finds the tiles of each face once, and the
    // listing reads them back. ("Wire" faces are counted twice: its line quads take most of
    // what a triangle is charged, and the masks would not fit beside them.)
    const bool masks = kept != nullptr && scene.shading != Shading::wire;
    if (masks) claimed_resize(kept->mask, n);
    run_tasks(chunks, [&](int c, int) {
        uint32_t* count = &counts[static_cast<size_t>(c) * tiles];
        auto counted = [count](int tile) { ++count[tile]; };
        for_chunk(c, [&](size_t i, size_t k) {
            const TileRange& r = ranges[i];
            if (!masks || !masked(r)) {
                for_tiles_of(prims[i], r, scene, pattern, bins.tiles_x, counted);
                return;
            }
            const uint64_t mask = tile_mask(prims[i], r, scene, pattern);
            kept->mask[k] = mask;
            for_masked_tiles(mask, r, bins.tiles_x, counted);
        });
    });
    if (render_aborted()) return;  // the counts are partial: nothing is listed
    claimed_assign(bins.offsets, static_cast<size_t>(tiles) + 1, 0u);
    std::vector<uint32_t> cursor;
    claimed_resize(cursor, static_cast<size_t>(chunks) * tiles);
    uint64_t total = 0;
    for (int t = 0; t < tiles; ++t) {
        bins.offsets[static_cast<size_t>(t)] = static_cast<uint32_t>(total);
        for (int c = 0; c < chunks; ++c) {
            cursor[static_cast<size_t>(c) * tiles + t] = static_cast<uint32_t>(total);
            total += counts[static_cast<size_t>(c) * tiles + t];
        }
    }
    if (total > 0xFFFFFFFFull) throw std::bad_alloc();
    bins.offsets[static_cast<size_t>(tiles)] = static_cast<uint32_t>(total);
    claimed_resize(bins.indices, static_cast<size_t>(total));
    run_tasks(chunks, [&](int c, int) {
        uint32_t* slot = &cursor[static_cast<size_t>(c) * tiles];
        for_chunk(c, [&](size_t i, size_t k) {
            auto list = [&, i](int tile) { bins.indices[slot[tile]++] = static_cast<uint32_t>(i); };
            const TileRange& r = ranges[i];
            if (masks && masked(r)) {
                for_masked_tiles(kept->mask[k], r, bins.tiles_x, list);
            } else {
                for_tiles_of(prims[i], r, scene, pattern, bins.tiles_x, list);
            }
        });
    });
}

}  // namespace vitrelle
