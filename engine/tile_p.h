// One tile's work (private to the engine): the per-worker buffers, the coverage of one
// primitive over a tile, the gathering of shading attributes and the resolve of the tile's
// samples into dst. Each step lives in a file of its own:
//   coverage.cpp — which samples of the tile a primitive covers, and the depth test;
//   attrs.cpp    — the shading attributes of every primitive that shows;
//   resolve.cpp  — shading each pixel once per visible primitive and blending into dst;
//   tiles.cpp    — the order of the steps for one tile, and the tiles of a render.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/raster_p.h"
#include "engine/shading_p.h"

namespace vitrelle {

constexpr int kTilePixels = kTileSize * kTileSize;
constexpr int32_t kEmpty = -1;
// Depth blocks: the tile is cut into kDepthBlock-pixel squares, each with (a lower bound of)
// the farthest depth stored in it, for the hierarchical rejection of hidden primitives.
constexpr int kDepthBlockShift = 4;
constexpr int kDepthBlock = 1 << kDepthBlockShift;
constexpr int kDepthBlocksX = kTileSize / kDepthBlock;
constexpr int kDepthBlocks = kDepthBlocksX * kDepthBlocksX;
static_assert(kDepthBlocks <= 32, "a block set is a 32-bit mask");
// Samples past the end of the per-sample buffers, for four-lane reads that start at the last.
constexpr size_t kLanePad = 4;
// Tiles listing fewer primitives than this draw every one without hidden-block tests.
constexpr uint32_t kRejectMinList = kTilePixels / 16;
// The running average of the share of blocks the hidden-block tests pass over keeps
// 1 - 2^-kRejectScoreShift of itself per test; kRejectTrusted is its start (all of them).
constexpr int kRejectScoreShift = 3;
constexpr int kRejectTrusted = 256 << kRejectScoreShift;
// How many list entries ahead the scattered reads are fetched.
constexpr size_t kLookAhead = 16;

// How a primitive's samples meet the buffers.
enum class RasterOp {
    nearest,     // depth test (larger z wins), writes depth, primitive and barycentrics
    face_depth,  // "Wire" faces: depth test, writes depth and the face's triangle only
    wire_edge,   // "Wire" edges: shown unless a nearer other face hides them
    overwrite,   // "Line": every later edge covers earlier ones
};

// Per-worker buffers for one tile, sized by the tile alone (never by the triangle count): a
// tile's samples show at most one primitive each. Sized once per render, before any pixel is
// written.
struct TileScratch {
    std::vector<float> depth;   // per sample
    // Per depth block: at most the farthest depth stored in it (exactly that unless the block
    // is in depth_dirty: written since); tile_far at most the least of them.
    float block_far[kDepthBlocks];
    // Per depth block, as it was when last read (so only for blocks not in depth_dirty): the
    // farthest depth of its written samples (+inf when none is), and the box of its pixels with
    // an empty sample (tile pixels x0, y0, x1, y1; x0 > x1 when there is none).
    float block_written_far[kDepthBlocks];
    int8_t empty_box[kDepthBlocks][4];
    int block_writes[kDepthBlocks];  // sample depths written since the block was last read
    int block_empty[kDepthBlocks];   // its empty samples when last read
    float tile_far;
    uint32_t depth_dirty;
    int rows_y0, rows_y1;  // the tile rows (from the tile's top) that primitives reached
    // Whether hidden blocks are looked for in this tile: only where its list is long enough
    // for much to lie hidden (a short list hides too little to pay for the tests).
    bool reject_hidden;
    // The block tests' running average of the share of blocks they pass over (1/256, times
    // 2^kRejectScoreShift), how many primitives they rest for now and for next time.
    int reject_score, reject_quiet, reject_rest;
    bool eight_lanes;           // whether this render draws with the eight-lane kernels
    std::vector<int32_t> id;    // per sample: while rasterising the primitive's position in the
                                // tile's list, then its visible number; or kEmpty
    std::vector<float> bary;    // per sample: barycentric weights of corners 1 and 2
    std::vector<int32_t> face;  // per sample ("Wire"): triangle of the nearest face
    // Long face lists (the fill modes, "Wire") are drawn nearest first: per entry its depth
    // bound (as a key that sorts the nearest first) above its list position.
    std::vector<uint64_t> order, order_spare;  // (the spare: room for sorting order)
    // Per visible number (at most one per sample):
    std::vector<uint32_t> local;    // the primitive's index
    std::vector<TriAttrs> attrs;    // its shading attributes
    std::vector<TriExtras> extras;  // the same, for the modes that need more
    std::vector<uint32_t> visible;  // the list positions that show, ascending
    // List position -> visible number: open addressing, twice the samples, kEmpty when free.
    std::vector<int32_t> hash_key, hash_slot;
    std::vector<uint32_t> hash_used;  // the table entries in use, to free them after the tile
    // "Phong": the fragments of one row, shaded together, and the pixel and sample count of
    // each.
    PhongBatch batch;
    int pixel[kPhongBatch], covered[kPhongBatch];
};

struct TileRect {
    int x0, y0, x1, y1;  // inclusive pixel bounds, inside the frame
};

// Rasterises primitive t (local number `local`, input triangle `triangle`) over the tile into
// sc's per-sample buffers as Op says. S is the number of samples per pixel (1 or 4).
template <int S, RasterOp Op>
void raster_primitive(const ScreenTri& t, int32_t local, int32_t triangle, const TileRect& tile,
                      const SamplePattern& pat, int width, int height, TileScratch& sc);

// The part of t's pixel range inside the tile (empty when x0 > x1 or y0 > y1).
inline PixelRange tile_pixel_range(const ScreenTri& t, const TileRect& tile,
                                   const SamplePattern& pat, int width, int height) {
    PixelRange r = pixel_range(t, pat, width, height);
    r.x0 = std::max(r.x0, tile.x0);
    r.y0 = std::max(r.y0, tile.y0);
    r.x1 = std::min(r.x1, tile.x1);
    r.y1 = std::min(r.y1, tile.y1);
    return r;
}
// An upper bound of the depths t's samples can get anywhere: its nearest corner, widened by
// depth_margin, more than the rounding of the z the raster loop computes.
inline float depth_margin(const ScreenTri& t) {
    return (std::fabs(t.z[0]) + std::fabs(t.z[1] - t.z[0]) + std::fabs(t.z[2] - t.z[0])) *
               0x1p-18f +
           0x1p-100f;
}
inline float nearest_depth(const ScreenTri& t) {
    return std::max(t.z[0], std::max(t.z[1], t.z[2])) + depth_margin(t);
}
// An upper bound of the depths t's samples over the (non-empty) pixel range r can get,
// strictly above every z the raster loop computes there (+inf when none is known, -inf when t
// has no sample there). Once a cheaper bound is found not above `floor`, that one is returned.
float depth_bound(const ScreenTri& t, const PixelRange& r, const SamplePattern& pat, float floor);
// Brings every block's farthest depth up to date and returns the tile's (the least of them).
template <int S>
float refresh_tile_far(const TileRect& tile, TileScratch& sc);

inline bool needs_extras(const Scene& scene) {
    return scene.shading != Shading::phong && scene.shading != Shading::lines;
}

// Numbers the primitives that show in the tile (list: the tile's list of primitive indices)
// and gathers their shading attributes (sc.local, sc.attrs, sc.extras).
template <int S>
void gather_attrs(const Scene& scene, const std::vector<ScreenTri>& prims, const uint32_t* list,
                  const TileRect& tile, TileScratch& sc);

// Shades every covered pixel of the tile once per visible primitive and blends into dst.
template <int S>
void resolve_tile(const Scene& scene, const std::vector<ScreenTri>& prims, bool line_prims,
                  const TileRect& tile, TileScratch& sc);

}  // namespace vitrelle
