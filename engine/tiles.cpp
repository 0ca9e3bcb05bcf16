// The tiles of a render: per tile, coverage of its list, the attributes of what shows, and the
// resolve into dst; tiles run in parallel on the engine's workers.
#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/abort_p.h"
#include "engine/kernels_p.h"
#include "engine/memory_p.h"
#include "engine/thread_pool_p.h"
#include "engine/tile_p.h"

namespace vitrelle {
namespace {

// Long lists of faces (the fill modes, and the faces of "Wire") are drawn nearest first, this
// many at a time (sorted by a bound of each one's depth): what lies nearest hides the most, and
// once the nearest depth the next one can have lies behind everything stored in the tile, all
// the rest of them are hidden. The order changes no pixel: of two samples at the same depth the
// one listed first wins, whichever is drawn first.
constexpr size_t kOrderWindow = 2048;
// After how many samples written (in blocks not read since) every block is read again, to
// learn whether the rest of the window is hidden.
constexpr int kRefreshWrites = kTilePixels / 4;

// The pixels of tile tile_index, within the frame.
inline TileRect tile_rect(const Scene& scene, const TileBins& bins, int tile_index) {
    const int tx = tile_index % bins.tiles_x, ty = tile_index / bins.tiles_x;
    return TileRect{tx * kTileSize, ty * kTileSize,
                    std::min(scene.width, (tx + 1) * kTileSize) - 1,
                    std::min(scene.height, (ty + 1) * kTileSize) - 1};
}

// A float as a key that sorts the nearest first (descending), NaN never occurring.
inline uint32_t nearest_first_key(float z) {
    uint32_t bits;
    std::memcpy(&bits, &z, sizeof bits);
    const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return ~ascending;
}
inline float key_depth(uint32_t key) {
    const uint32_t ascending = ~key;
    const uint32_t bits = (ascending & 0x80000000u) != 0 ? ascending & 0x7FFFFFFFu : ~ascending;
    float z;
    std::memcpy(&z, &bits, sizeof z);
    return z;
}

// Sorts entries[0, n) by their upper 32 bits, ascending, entries of equal keys kept in their
// order (so by the whole 64 bits, the lower ones ascending as they come): a byte at a time from
// the lowest, through spare (room for n).
inline void sort_by_key(uint64_t* entries, uint64_t* spare, size_t n) {
    uint64_t* from = entries;
    uint64_t* to = spare;
    for (int shift = 32; shift < 64; shift += 8) {
        uint32_t count[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++count[(from[i] >> shift) & 0xFF];
        if (n == 0 || count[(from[0] >> shift) & 0xFF] == n) continue;  // one byte value for all
        uint32_t start = 0;
        for (uint32_t& c : count) {
            const uint32_t k = c;
            c = start;
            start += k;
        }
        for (size_t i = 0; i < n; ++i)
            to[count[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries) std::copy(from, from + n, entries);
}

// The local number a primitive at `position` in the tile's list is drawn with: "Wire" faces
// need none (their triangle decides equal depths, ascending along the list too).
template <RasterOp Op>
inline int32_t list_local(int32_t position) {
    return Op == RasterOp::face_depth ? 0 : position;
}

// Draws the primitives of sc.order[0, n) (keys from depth bounds above list positions)
// nearest first, until the rest is hidden.
template <int S, RasterOp Op>
void draw_nearest_first(const Scene& scene, const std::vector<ScreenTri>& prims,
                        const uint32_t* list, size_t n, const TileRect& tile, TileScratch& sc) {
    const SamplePattern& pat = sample_pattern(S);
    sort_by_key(sc.order.data(), sc.order_spare.data(), n);
    for (size_t j = 0; j < n; ++j) {
        const float bound = key_depth(static_cast<uint32_t>(sc.order[j] >> 32));
        if (!(bound > sc.tile_far)) return;
        int written = 0;
        for (int b = 0; b < kDepthBlocks; ++b)
            written += sc.block_writes[b];
        if (sc.depth_dirty != 0 && written >= kRefreshWrites * S &&
            !(bound > refresh_tile_far<S>(tile, sc))) {
            return;
        }
        if (j + kLookAhead < n)
            __builtin_prefetch(&prims[list[static_cast<uint32_t>(sc.order[j + kLookAhead])]]);
        const int32_t position = static_cast<int32_t>(static_cast<uint32_t>(sc.order[j]));
        const ScreenTri& t = prims[list[position]];
        raster_primitive<S, Op>(t, list_local<Op>(position),
                                static_cast<int32_t>(t.source & kSourceMask), tile, pat,
                                scene.width, scene.height, sc);
    }
}

// Draws the faces at positions [begin, end) of a long list (RasterOp nearest or face_depth)
// nearest first, a window of them at a time.
template <int S, RasterOp Op>
void raster_long_face_list(const Scene& scene, const std::vector<ScreenTri>& prims,
                           const uint32_t* list, uint32_t begin, uint32_t end, const TileRect& tile,
                           TileScratch& sc) {
    const SamplePattern& pat = sample_pattern(S);
    size_t n = 0;
    for (uint32_t i = begin; i < end; ++i) {
        if (i + kLookAhead < end) __builtin_prefetch(&prims[list[i + kLookAhead]]);
        const ScreenTri& t = prims[list[i]];
        const PixelRange r = tile_pixel_range(t, tile, pat, scene.width, scene.height);
        if (r.x0 > r.x1 || r.y0 > r.y1) continue;
        // A face over the whole tile gets its bound over the tile (its plane, clipped), a smaller
        // one that of its nearest corner, which costs nothing. Hidden already behind everything
        // stored: dropped before it costs a sort.
        const bool whole = r.x0 == tile.x0 && r.y0 == tile.y0 && r.x1 == tile.x1 && r.y1 == tile.y1;
        const float bound = whole ? depth_bound(t, r, pat, sc.tile_far) : nearest_depth(t);
        if (!(bound > sc.tile_far)) continue;
        sc.order[n++] = (uint64_t{nearest_first_key(bound)} << 32) | i;
        if (n == sc.order.size()) {
            draw_nearest_first<S, Op>(scene, prims, list, n, tile, sc);
            n = 0;
            // The next window is sorted against what is stored now.
            if (sc.depth_dirty != 0) refresh_tile_far<S>(tile, sc);
        }
    }
    draw_nearest_first<S, Op>(scene, prims, list, n, tile, sc);
}

// Empties sc's buffers for drawing into the tile.
template <int S>
void clear_tile(const TileRect& tile, TileScratch& sc) {
    const int count = kTilePixels * S;
    std::fill_n(sc.depth.begin(), count, -std::numeric_limits<float>::infinity());
    std::fill_n(sc.id.begin(), count, kEmpty);
    std::fill_n(sc.block_far, kDepthBlocks, -std::numeric_limits<float>::infinity());
    std::fill_n(sc.block_written_far, kDepthBlocks, std::numeric_limits<float>::infinity());
    std::fill_n(sc.block_writes, kDepthBlocks, 0);
    std::fill_n(sc.block_empty, kDepthBlocks, kDepthBlock * kDepthBlock * S);
    for (int b = 0; b < kDepthBlocks; ++b) {  // every pixel is empty
        const int x0 = (b % kDepthBlocksX) * kDepthBlock, y0 = (b / kDepthBlocksX) * kDepthBlock;
        int8_t* box = sc.empty_box[b];
        if (tile.x0 + x0 > tile.x1 || tile.y0 + y0 > tile.y1) {
            // A block wholly past the frame's edge holds no sample: nothing it stores can be
            // nearer than what is drawn, so it never holds the tile's farthest depth down.
            sc.block_far[b] = std::numeric_limits<float>::infinity();
            sc.block_empty[b] = 0;
            box[0] = box[1] = kDepthBlock * kDepthBlocksX;
            box[2] = box[3] = -1;
            continue;
        }
        box[0] = static_cast<int8_t>(x0), box[1] = static_cast<int8_t>(y0);
        box[2] = static_cast<int8_t>(x0 + kDepthBlock - 1), box[3] = static_cast<int8_t>(y0 + kDepthBlock - 1);
    }
    sc.tile_far = -std::numeric_limits<float>::infinity();
    sc.reject_score = kRejectTrusted;
    sc.reject_quiet = 0;
    sc.reject_rest = 1;
    sc.depth_dirty = 0;
    sc.rows_y0 = kTileSize;
    sc.rows_y1 = -1;
}

// Draws the faces ("nearest") at positions [begin, end) of the tile's list: a long list
// nearest first, with hidden-block tests; a short one as listed.
template <int S>
void draw_face_list(const Scene& scene, const std::vector<ScreenTri>& prims, const uint32_t* list,
                    uint32_t begin, uint32_t end, const TileRect& tile, TileScratch& sc) {
    sc.reject_hidden = depth_rejection_on() && end - begin >= kRejectMinList;
    if (sc.reject_hidden) {
        raster_long_face_list<S, RasterOp::nearest>(scene, prims, list, begin, end, tile, sc);
        return;
    }
    const SamplePattern& pat = sample_pattern(S);
    for (uint32_t i = begin; i < end; ++i) {
        // The list is sparse in a large array: fetch ahead of use.
        if (i + kLookAhead < end) __builtin_prefetch(&prims[list[i + kLookAhead]]);
        const ScreenTri& t = prims[list[i]];
        raster_primitive<S, RasterOp::nearest>(t, static_cast<int32_t>(i),
                                               static_cast<int32_t>(t.source & kSourceMask), tile,
                                               pat, scene.width, scene.height, sc);
    }
}

template <int S>
void raster_tile(const Scene& scene, const Geometry& g, const TileRect& tile, int tile_index,
                 TileScratch& sc) {
    const SamplePattern& pat = sample_pattern(S);
    const int count = kTilePixels * S;
    clear_tile<S>(tile, sc);
    const bool line_prims = scene.shading == Shading::lines || scene.shading == Shading::wire;
    if (scene.shading == Shading::wire) {
        std::fill_n(sc.face.begin(), count, kEmpty);
        const TileBins& fb = g.face_bins;
        const uint32_t faces_begin = fb.offsets[tile_index], faces_end = fb.offsets[tile_index + 1];
        sc.reject_hidden = depth_rejection_on() && faces_end - faces_begin >= kRejectMinList;
        if (sc.reject_hidden) {
            raster_long_face_list<S, RasterOp::face_depth>(scene, g.faces,
                                                           fb.indices.data() + faces_begin, 0,
                                                           faces_end - faces_begin, tile, sc);
        } else {
            for (uint32_t i = faces_begin; i < faces_end; ++i) {
                const ScreenTri& t = g.faces[fb.indices[i]];
                raster_primitive<S, RasterOp::face_depth>(
                    t, 0, static_cast<int32_t>(t.source & kSourceMask), tile, pat, scene.width,
                    scene.height, sc);
            }
        }
    }
    const TileBins& bins = line_prims ? g.line_bins : g.face_bins;
    const std::vector<ScreenTri>& prims = line_prims ? g.lines : g.faces;
    const uint32_t list_begin = bins.offsets[tile_index], list_end = bins.offsets[tile_index + 1];
    const uint32_t* list = bins.indices.data() + list_begin;
    if (!line_prims) {
        draw_face_list<S>(scene, prims, list, 0, list_end - list_begin, tile, sc);
    } else {
        sc.reject_hidden = depth_rejection_on() && list_end - list_begin >= kRejectMinList;
        for (uint32_t i = list_begin; i < list_end; ++i) {
            // The list is sparse in a large array: fetch ahead of use.
            if (i + kLookAhead < list_end) __builtin_prefetch(&prims[bins.indices[i + kLookAhead]]);
            const ScreenTri& t = prims[bins.indices[i]];
            const int32_t local = static_cast<int32_t>(i - list_begin);
            const int32_t triangle = static_cast<int32_t>(t.source & kSourceMask);
            if (scene.shading == Shading::lines) {
                raster_primitive<S, RasterOp::overwrite>(t, local, triangle, tile, pat, scene.width,
                                                         scene.height, sc);
            } else {
                raster_primitive<S, RasterOp::wire_edge>(t, local, triangle, tile, pat, scene.width,
                                                         scene.height, sc);
            }
        }
    }
    gather_attrs<S>(scene, prims, list, tile, sc);
    resolve_tile<S>(scene, prims, line_prims, tile, sc);
}

inline bool eight_lanes_on() {
#if VITRELLE_AVX2
    return avx2_available() && eight_lanes_allowed();
#else
    return false;
#endif
}

// Sizes sc's buffers for drawing into a tile: per sample, and the nearest-first order.
void size_drawing_buffers(TileScratch& sc, size_t samples, size_t ordered) {
    if (sc.depth.size() < samples + kLanePad) {
        // Padded: four lanes starting at the last sample stay inside.
        sc.depth.resize(samples + kLanePad);
        sc.id.resize(samples + kLanePad);
        sc.bary.resize((samples + kLanePad) * 2);
    }
    if (sc.order.size() < ordered) {
        sc.order.resize(ordered);
        sc.order_spare.resize(ordered);
    }
    sc.eight_lanes = eight_lanes_on();
}

// Scratch of every worker, kept between renders so that a render does not fault in fresh pages.
std::vector<TileScratch> g_scratch;

// A frame of few tiles (a preview, a small layer) would leave most workers idle while one draws
// a long list whole. There the fill modes' long lists are cut into parts, each drawn into
// buffers of its own, side by side; then each tile's parts are merged sample by sample. The
// merge takes the nearest depth, and of equal depths the part listed first, just as one list
// drawn whole keeps the nearest sample, and of equal ones that listed first.
constexpr uint32_t kMinPart = 2 * kOrderWindow;  // list entries a part holds at least
constexpr int kMaxParts = 16;                    // parts a tile's list is cut into at most

struct TilePart {
    int tile;
    uint32_t begin, end;  // positions in the tile's list
};

// Buffers of the parts, kept between renders like the workers' scratch.
std::vector<TileScratch> g_parts;

// The parts of the tiles' lists, longest first, for a frame with fewer tiles holding primitives
// than two per thread; empty when every list is best drawn whole.
std::vector<TilePart> plan_parts(const Scene& scene, const TileBins& bins, int threads) {
    std::vector<TilePart> parts;
    const bool fill = scene.shading != Shading::lines && scene.shading != Shading::wire;
    if (!fill || threads < 2 || !depth_rejection_on()) return parts;
    const int tiles = bins.tiles_x * bins.tiles_y;
    const size_t target = static_cast<size_t>(threads) * 2;
    size_t occupied = 0, total = 0;
    for (int t = 0; t < tiles; ++t) {
        const uint32_t n = bins.offsets[t + 1] - bins.offsets[t];
        occupied += n != 0;
        total += n;
    }
    if (occupied >= target) return parts;
    const size_t chunk = std::max<size_t>(kMinPart, (total + target - 1) / target);
    bool cut = false;
    for (int t = 0; t < tiles; ++t) {
        const uint32_t n = bins.offsets[t + 1] - bins.offsets[t];
        if (n == 0) continue;
        const size_t k =
            n < 2 * kMinPart ? 1 : std::min<size_t>(kMaxParts, (n + chunk - 1) / chunk);
        cut |= k > 1;
        for (size_t i = 0; i < k; ++i) {
            parts.push_back(
                {t, static_cast<uint32_t>(n * i / k), static_cast<uint32_t>(n * (i + 1) / k)});
        }
    }
    if (!cut) return {};
    std::stable_sort(parts.begin(), parts.end(), [](const TilePart& a, const TilePart& b) {
        return a.end - a.begin > b.end - b.begin;
    });
    return parts;
}

// Merges the buffers of a tile's parts (in the order of their places in the list) into sc.
template <int S>
void merge_parts(const TileScratch* const* parts, size_t n, TileScratch& sc) {
    int y0 = kTileSize, y1 = -1;
    for (size_t p = 0; p < n; ++p) {
        y0 = std::min(y0, parts[p]->rows_y0);
        y1 = std::max(y1, parts[p]->rows_y1);
    }
    sc.rows_y0 = y0;
    sc.rows_y1 = y1;
    if (y1 < y0) return;
    const size_t first = static_cast<size_t>(y0) * kTileSize * S;
    const size_t end = static_cast<size_t>(y1 + 1) * kTileSize * S;
    float* const depth = sc.depth.data();
    int32_t* const id = sc.id.data();
    float* const bary = sc.bary.data();
    std::copy(parts[0]->depth.begin() + first, parts[0]->depth.begin() + end, depth + first);
    std::copy(parts[0]->id.begin() + first, parts[0]->id.begin() + end, id + first);
    std::copy(parts[0]->bary.begin() + first * 2, parts[0]->bary.begin() + end * 2,
              bary + first * 2);
    for (size_t p = 1; p < n; ++p) {
        const float* const pd = parts[p]->depth.data();
        const int32_t* const pi = parts[p]->id.data();
        const float* const pb = parts[p]->bary.data();
        for (size_t i = first; i < end; ++i) {
            // Strictly nearer only: of equal depths the earlier part's sample stays.
            if (pd[i] > depth[i]) {
                depth[i] = pd[i];
                id[i] = pi[i];
                bary[i * 2] = pb[i * 2];
                bary[i * 2 + 1] = pb[i * 2 + 1];
            }
        }
    }
}

template <int S>
void render_parts(const Scene& scene, const Geometry& g, const std::vector<TilePart>& parts) {
    const TileBins& bins = g.face_bins;
    run_tasks(static_cast<int>(parts.size()), [&](int i, int) {
        if (render_abort_poll()) return;
        const TilePart& part = parts[static_cast<size_t>(i)];
        const TileRect rect = tile_rect(scene, bins, part.tile);
        TileScratch& sc = g_parts[static_cast<size_t>(i)];
        clear_tile<S>(rect, sc);
        draw_face_list<S>(scene, g.faces, bins.indices.data() + bins.offsets[part.tile],
                          part.begin, part.end, rect, sc);
    });
    if (render_aborted()) return;
    // Each tile's parts in list order.
    std::vector<uint32_t> order(parts.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return parts[a].tile != parts[b].tile ? parts[a].tile < parts[b].tile
                                              : parts[a].begin < parts[b].begin;
    });
    std::vector<size_t> starts;  // where each tile's parts start in `order`
    for (size_t i = 0; i < order.size(); ++i) {
        if (i == 0 || parts[order[i]].tile != parts[order[i - 1]].tile) starts.push_back(i);
    }
    starts.push_back(order.size());
    run_tasks(static_cast<int>(starts.size()) - 1, [&](int k, int worker) {
        if (render_abort_poll()) return;
        const TileScratch* merged[kMaxParts];
        const size_t n = starts[static_cast<size_t>(k) + 1] - starts[static_cast<size_t>(k)];
        for (size_t j = 0; j < n; ++j)
            merged[j] = &g_parts[order[starts[static_cast<size_t>(k)] + j]];
        const int tile_index = parts[order[starts[static_cast<size_t>(k)]]].tile;
        const TileRect rect = tile_rect(scene, bins, tile_index);
        TileScratch& sc = g_scratch[static_cast<size_t>(worker)];
        merge_parts<S>(merged, n, sc);
        const uint32_t* list = bins.indices.data() + bins.offsets[tile_index];
        gather_attrs<S>(scene, g.faces, list, rect, sc);
        resolve_tile<S>(scene, g.faces, false, rect, sc);
        report_tile_done();
    });
}

}  // namespace

void render_tiles(const Scene& scene, const Geometry& g) {
    const bool line_prims = scene.shading == Shading::lines || scene.shading == Shading::wire;
    const TileBins& bins = line_prims ? g.line_bins : g.face_bins;
    const int tiles = bins.tiles_x * bins.tiles_y;
    const int workers = std::max(1, std::min(thread_count(), tiles));
    const size_t samples = static_cast<size_t>(kTilePixels) * scene.samples;
    // At most one primitive shows per sample, and no more than a tile lists.
    size_t longest = 0;
    int occupied = 0;
    for (int t = 0; t < tiles; ++t) {
        longest = std::max<size_t>(longest, bins.offsets[t + 1] - bins.offsets[t]);
        occupied += bins.offsets[t + 1] != bins.offsets[t];
    }
    begin_tile_progress(occupied);
    // Entries of the nearest-first order: the face lists of the fill modes and "Wire".
    size_t ordered = 0;
    if (scene.shading != Shading::lines) {
        const TileBins& fb = g.face_bins;
        for (int t = 0; t < tiles; ++t)
            ordered = std::max<size_t>(ordered, fb.offsets[t + 1] - fb.offsets[t]);
        ordered = std::min(ordered, kOrderWindow);
    }
    const size_t shown = std::min(samples, longest);
    size_t table = 1;
    while (table < samples * 2)
        table *= 2;
    // What every worker's scratch needs: a fixed amount per tile sample.
    const size_t per_worker =
        (samples + kLanePad) *
            (sizeof(float) * 3 + sizeof(int32_t) * (scene.shading == Shading::wire ? 2 : 1)) +
        shown * (sizeof(uint32_t) * 3 + sizeof(TriAttrs) +
                 (needs_extras(scene) ? sizeof(TriExtras) : 0)) +
        ordered * sizeof(uint64_t) * 2 +
        table * sizeof(int32_t) * 2;
    // A frame of few tiles cuts long lists into parts, each with buffers of its own.
    const std::vector<TilePart> parts = plan_parts(scene, bins, thread_count());
    const size_t per_part = (samples + kLanePad) * (sizeof(float) * 3 + sizeof(int32_t)) +
                            ordered * sizeof(uint64_t) * 2;
    claim_memory(per_worker * static_cast<size_t>(workers) + per_part * parts.size());
    if (g_scratch.size() < static_cast<size_t>(workers)) g_scratch.resize(workers);
    for (int w = 0; w < workers; ++w) {
        TileScratch& sc = g_scratch[static_cast<size_t>(w)];
        size_drawing_buffers(sc, samples, ordered);
        if (sc.local.size() < shown) {
            sc.local.resize(shown);
            sc.attrs.resize(shown);
            sc.visible.reserve(shown);
            sc.hash_used.resize(shown);
        }
        if (sc.hash_key.size() < table) {
            sc.hash_key.assign(table, kEmpty);
            sc.hash_slot.assign(table, 0);
        }
        if (scene.shading == Shading::wire && sc.face.size() < samples) sc.face.resize(samples);
        if (needs_extras(scene) && sc.extras.size() < shown) sc.extras.resize(shown);
    }
    if (!parts.empty()) {
        if (g_parts.size() < parts.size()) g_parts.resize(parts.size());
        for (size_t i = 0; i < parts.size(); ++i)
            size_drawing_buffers(g_parts[i], samples, ordered);
        if (scene.samples >= 4) {
            render_parts<4>(scene, g, parts);
        } else {
            render_parts<1>(scene, g, parts);
        }
        return;
    }
    run_tasks(tiles, [&](int tile_index, int worker) {
        const TileRect rect = tile_rect(scene, bins, tile_index);
        if (bins.offsets[tile_index] == bins.offsets[tile_index + 1]) return;
        if (render_abort_poll()) return;  // the caller asked the render to stop
        TileScratch& sc = g_scratch[static_cast<size_t>(worker)];
        if (scene.samples >= 4) {
            raster_tile<4>(scene, g, rect, tile_index, sc);
        } else {
            raster_tile<1>(scene, g, rect, tile_index, sc);
        }
        report_tile_done();
    });
}

}  // namespace vitrelle
