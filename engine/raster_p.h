// Triangle setup, tile binning and tile rendering (private to the engine).
//
// The pipeline of one render:
//   1. setup   — every input triangle becomes a ScreenTri (fixed-point corners, counter-
//                clockwise in the edge-function sense, i.e. positive area) or is dropped:
//                bad indices, non-finite or far-away coordinates, zero area, or no sample
//                point inside the frame; the faces kept are noted, so that binning passes
//                over the dropped ones. Line modes turn each kept triangle's edges into
//                one-pixel-wide quads (two ScreenTris each).
//   2. binning — each ScreenTri is listed in every tile of its sample bounding box that its
//                edges do not rule out, in ascending order of its index: counted per tile,
//                then listed (in the fill modes a kept face's tiles are found once, as a mask).
//   3. tiles   — in parallel, one tile per task: rasterise the tile's list into per-sample
//                depth / primitive buffers, then shade each pixel once per visible triangle
//                and blend the result into dst. In long lists, blocks of the tile that lie
//                wholly behind a primitive's depth bound are passed over, and the faces are
//                drawn nearest first until the rest is hidden (of equal depths the one listed
//                first wins, so the order changes no pixel).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/scene_p.h"

namespace vitrelle {

// One primitive in screen space. Corners are screen pixels x 256 (pixel centres at +128).
struct ScreenTri {
    int32_t x[3], y[3];
    float z[3];
    uint32_t source;  // input triangle index; kSwappedCorners: corners 1 and 2 were exchanged
};
static_assert(sizeof(ScreenTri) == 40, "ScreenTri stays compact");
// Twice t's signed area, in (1/256 pixel)^2: positive for the corner order the engine keeps.
inline int64_t area2(const ScreenTri& t) {
    return static_cast<int64_t>(t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) -
           static_cast<int64_t>(t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
}
constexpr uint32_t kSwappedCorners = 0x80000000u;
constexpr uint32_t kSourceMask = 0x7FFFFFFFu;

// Tiles a primitive touches, inclusive; x0 > x1 marks a dropped primitive.
struct TileRange {
    uint16_t x0, y0, x1, y1;
};

// Coverage sample positions inside a pixel, in 1/256 pixel from its top-left corner.
struct SamplePattern {
    int count;
    int ox[4], oy[4];
    int min_x, max_x, min_y, max_y;
};
const SamplePattern& sample_pattern(int samples) noexcept;

// Primitives listed per tile: tile t holds indices[offsets[t] .. offsets[t + 1]).
struct TileBins {
    int tiles_x = 0, tiles_y = 0;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> indices;
};

// The faces build_faces kept (those that reach a tile), per chunk of its parallel pass: chunk
// c's, ascending, at the start of its own stretch of `index` (from its first triangle on).
struct KeptFaces {
    std::vector<uint32_t> index;
    // Beside each index, binning's own: the tiles of the face's range it lists it in, as bits.
    std::vector<uint64_t> mask;
    std::vector<uint32_t> count;  // per chunk
};

struct Geometry {
    std::vector<ScreenTri> faces;  // one per input triangle (dropped ones carry an empty range)
    std::vector<TileRange> face_ranges;
    KeptFaces kept_faces;
    std::vector<ScreenTri> lines;  // six per input triangle: two per edge
    std::vector<TileRange> line_ranges;
    TileBins face_bins, line_bins;
};

// Steps 1 and 2. Throws std::bad_alloc when memory runs out.
void build_faces(const Scene& scene, Geometry& geometry);
void build_lines(const Scene& scene, Geometry& geometry);
// kept: the primitives of each chunk that reach a tile, when build_faces made them (the faces);
// null to look at every primitive.
void bin_primitives(const Scene& scene, const std::vector<ScreenTri>& prims,
                    const std::vector<TileRange>& ranges, KeptFaces* kept, TileBins& bins);

// Pixel range [x0, x1] x [y0, y1] whose sample points may fall inside t, clipped to the frame.
// t's corners lie within the guard band (2^28 in size), so every value here fits in 32 bits.
struct PixelRange {
    int x0, y0, x1, y1;
};
inline PixelRange pixel_range(const ScreenTri& t, const SamplePattern& pattern, int width,
                              int height) noexcept {
    // floor(a / 256): an arithmetic shift (signed values shift with their sign).
    static_assert((int32_t{-1} >> 1) == -1, "signed values shift with their sign");
    const int32_t min_x = std::min(t.x[0], std::min(t.x[1], t.x[2]));
    const int32_t max_x = std::max(t.x[0], std::max(t.x[1], t.x[2]));
    const int32_t min_y = std::min(t.y[0], std::min(t.y[1], t.y[2]));
    const int32_t max_y = std::max(t.y[0], std::max(t.y[1], t.y[2]));
    // Pixel p has samples at p * 256 + offset: keep the pixels one of whose samples lies in
    // the corners' bounding box (ceil(a / 256) = -floor(-a / 256)).
    PixelRange r;
    r.x0 = std::max(-((pattern.max_x - min_x) >> kSubpixelBits), 0);
    r.y0 = std::max(-((pattern.max_y - min_y) >> kSubpixelBits), 0);
    r.x1 = std::min((max_x - pattern.min_x) >> kSubpixelBits, width - 1);
    r.y1 = std::min((max_y - pattern.min_y) >> kSubpixelBits, height - 1);
    return r;
}

// Step 3 for every tile. Throws std::bad_alloc when scratch memory runs out (before any
// pixel of dst has been written).
void render_tiles(const Scene& scene, const Geometry& geometry);

}  // namespace vitrelle
