// The span walk of the coverage step (private to engine/coverage.cpp, which includes it once
// per kernel width, after the names of coverage.cpp it uses, inside a namespace that defines
// the kernel's steps: at four samples a pixel draw_pixels, the pixels along one line, and
// draw_pixel_pairs, those of two neighbouring lines at once; at one sample a pixel kRowGroup,
// RowGroup, first_group, next_group and cover_group, a row's groups of pixels, and kPairGroup,
// PairGroup, first_pair, and next_group and cover_group for it, four pixels of two rows at
// once, kQuadGroup, QuadGroup, QuadSteps, quad_steps, first_quad, and next_group and
// cover_group for it, two pixels of four rows at once; and GroupConstants and group_constants,
// the primitive's constants as every kernel above takes them, set once per primitive). No
// include guard: each inclusion is a copy of its own.

// The groups g of one line (or of two or four rows) at one sample a pixel, `width` pixels each,
// from pixel x to pixel `last`, in band `band` of blocks: those in the blocks of `skip` are passed
// over, the others drawn with their lanes cut at the tile's last pixel (past it lies the edge
// of the frame). idx: g's first buffer index. The blocks in which some sample's depth was
// written go into *written.
template <typename Group>
inline void draw_groups(Group g, int width, int x, int last, int band, int idx,
                        const TileRect& tile, const GroupConstants& cc, uint32_t skip,
                        TileScratch& sc, uint32_t* written) {
    // (The buffers' starts in locals: the kernels' stores could alias sc's own.)
    float* const depth = sc.depth.data();
    int32_t* const id = sc.id.data();
    float* const bary = sc.bary.data();
    for (; x <= last; x += width, idx += width) {
        const int b = band * kDepthBlocksX + ((x - tile.x0) >> kDepthBlockShift);
        if (((skip >> b) & 1u) == 0) {
            if (const int wrote = x + width - 1 <= tile.x1
                                      ? cover_group(g, cc, depth + idx, id + idx, bary + idx * 2)
                                      : cover_group(g, tile.x1 - x + 1, cc, depth + idx, id + idx,
                                                    bary + idx * 2)) {
                *written |= 1u << b;
                sc.block_writes[b] += wrote;
            }
        }
        next_group(g);
    }
}

// Small primitives at one sample a pixel ("nearest"): every row of r in the kernel's groups of
// pixels aligned to the tile, so that a group lies in one depth block, with no spans to find;
// what a primitive this small costs is mostly setting up its lines. Lanes left and right of r
// lie outside t's box and fail the edge tests. The edge values are those of the span walk below
// (32 bits, wrapping, every value in the groups' box below 2^30 in size); false, with nothing
// drawn, when they do not fit. The blocks in `skip` are passed over; *written gets the blocks in
// which some sample's depth was written. (At four samples a pixel the spans cost no more than
// the box's empty half.)
inline bool raster_small_rows(const ScreenTri& t, const EdgeSetup& e, const PixelRange& r,
                              int32_t local, const TileRect& tile, const SamplePattern& pat,
                              uint32_t skip, TileScratch& sc, uint32_t* written) {
    const int gx0 = tile.x0 + ((r.x0 - tile.x0) & ~(kRowGroup - 1));
    const int gx1 = gx0 + ((r.x1 - gx0) / kRowGroup + 1) * kRowGroup - 1;
    const int64_t xs[2] = {int64_t{gx0} * kSubpixel + pat.ox[0],
                           int64_t{gx1} * kSubpixel + pat.ox[0]};
    const int64_t ys[2] = {int64_t{r.y0} * kSubpixel + pat.oy[0],
                           int64_t{r.y1} * kSubpixel + pat.oy[0]};
    if (!fits_by_size(t) && !edges_fit(e, xs, ys, int64_t{1} << 30, int64_t{1} << 21)) return false;
    __m128i row[3], per_row[3];  // pixels 0 to 3 of the row
    uint32_t st[3];
    for (int k = 0; k < 3; ++k) {
        const uint32_t e0 = static_cast<uint32_t>(e.a[k] * (pat.ox[0] - e.ox[k]) +
                                                  e.b[k] * (ys[0] - e.oy[k]) + e.bias[k]);
        st[k] = static_cast<uint32_t>(e.a[k] * kSubpixel);
        row[k] = four_pixels(e0, st[k]);
        per_row[k] =
            _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(e.b[k] * kSubpixel)));
    }
    const GroupConstants cc = group_constants(cover_constants(t, e, local));
    uint32_t wrote_in = 0;
    for (int y = r.y0; y <= r.y1; ++y) {
        const int by = (y - tile.y0) >> kDepthBlockShift;
        draw_groups(first_group(row, st, gx0), kRowGroup, gx0, r.x1, by,
                    (y - tile.y0) * kTileSize + (gx0 - tile.x0), tile, cc, skip, sc, &wrote_in);
        for (int k = 0; k < 3; ++k)
            row[k] = _mm_add_epi32(row[k], per_row[k]);
    }
    *written = wrote_in;
    return true;
}
// The spans of lines the walks below take, for the edges of t over the pixel range r: for
// edge k the pixels of a line where some sample may pass lie on one side of
// inner = -c_k / (ai_k 256), c_k being E_k at inner = 0 for the sample the edge favours most.
// The edges whose value rises along a line give lower bounds, those whose value falls upper
// ones: two of each at most (the three steps along a line sum to zero: the corners' differences
// go round the triangle), in two lanes each.
// The bounds step linearly from line to line and are widened a little; every sample in a
// span is still tested exactly, so spans only save work.
struct LineSpans {
    __m128d lower, upper, dlower, dupper;
    double first, last;
};

// The spans from r's first line on; false when no line of r can hold a sample of t.
template <bool Columns>
bool line_spans(const EdgeSetup& e, const PixelRange& r, const SamplePattern& pat, LineSpans* out) {
    const int o0 = Columns ? r.x0 : r.y0;
    const int inner_min = Columns ? pat.min_y : pat.min_x,
              inner_max = Columns ? pat.max_y : pat.max_x;
    const int outer_min = Columns ? pat.min_x : pat.min_y,
              outer_max = Columns ? pat.max_x : pat.max_y;
    double lower[2] = {-1e9, -1e9}, upper[2] = {1e9, 1e9}, dlower[2] = {0, 0}, dupper[2] = {0, 0};
    int lowers = 0, uppers = 0;  // (at most two each)
    for (int k = 0; k < 3; ++k) {
        const int64_t ai = Columns ? e.b[k] : e.a[k], bo = Columns ? e.a[k] : e.b[k];
        const int64_t oi = Columns ? e.oy[k] : e.ox[k], oo = Columns ? e.ox[k] : e.oy[k];
        const int64_t fi = (ai > 0 ? inner_max : inner_min) - oi;
        const int64_t fo = (bo > 0 ? outer_max : outer_min) - oo;
        const int64_t c = ai * fi + bo * (static_cast<int64_t>(o0) * kSubpixel + fo) + e.bias[k];
        if (ai == 0) {
            // Parallel to the lines: it passes a whole line or none, and only lines on its
            // inner side after its own.
            if (c < 0 && bo <= 0) return false;
            continue;
        }
        const double inv = -1.0 / static_cast<double>(ai * kSubpixel);
        const double bound = static_cast<double>(c) * inv;
        const double dbound = static_cast<double>(bo * kSubpixel) * inv;
        if (ai > 0) {
            lower[lowers] = bound - 0.01, dlower[lowers++] = dbound;
        } else {
            upper[uppers] = bound + 0.01, dupper[uppers++] = dbound;
        }
    }
    out->lower = _mm_loadu_pd(lower), out->upper = _mm_loadu_pd(upper);
    out->dlower = _mm_loadu_pd(dlower), out->dupper = _mm_loadu_pd(dupper);
    out->first = Columns ? r.y0 : r.x0;
    out->last = Columns ? r.y1 : r.x1;
    return true;
}

// The span [*lo, *hi] between the bounds lower and upper (two lanes each) within s's range of
// pixels (empty when *hi < *lo).
inline void span_between(__m128d lower, __m128d upper, const LineSpans& s, int* lo, int* hi) {
    const double l =
        std::max(_mm_cvtsd_f64(_mm_max_sd(lower, _mm_unpackhi_pd(lower, lower))), s.first);
    const double h =
        std::min(_mm_cvtsd_f64(_mm_min_sd(upper, _mm_unpackhi_pd(upper, upper))), s.last);
    *lo = static_cast<int>(l);
    *hi = h < l ? *lo - 1 : static_cast<int>(h);
}

// The current line's span [*lo, *hi] (empty when *hi < *lo); the spans move to the next line.
inline void next_line_span(LineSpans& s, int* lo, int* hi) {
    span_between(s.lower, s.upper, s, lo, hi);
    s.lower = _mm_add_pd(s.lower, s.dlower);
    s.upper = _mm_add_pd(s.upper, s.dupper);
}

// The spans moved n lines on.
inline void skip_line_spans(LineSpans& s, int n) {
    const __m128d lines = _mm_set1_pd(n);
    s.lower = _mm_add_pd(s.lower, _mm_mul_pd(s.dlower, lines));
    s.upper = _mm_add_pd(s.upper, _mm_mul_pd(s.dupper, lines));
}

// A span [*lo, *hi] that holds those of the current line and the three after it (empty when
// they all are); the spans move four lines on. Each bound is linear from line to line, so over
// four lines it is least (or largest) at the first or the fourth: each line's span starts at or
// after the largest of the lower bounds' least values and ends at or before the least of the
// upper bounds' largest.
inline void next_quad_span(LineSpans& s, int* lo, int* hi) {
    const __m128d three = _mm_set1_pd(3.0);
    const __m128d lower = _mm_min_pd(s.lower, _mm_add_pd(s.lower, _mm_mul_pd(s.dlower, three)));
    const __m128d upper = _mm_max_pd(s.upper, _mm_add_pd(s.upper, _mm_mul_pd(s.dupper, three)));
    span_between(lower, upper, s, lo, hi);
    skip_line_spans(s, 4);
}

// "nearest" a kernel's lanes at a time, line by line over the spans, where every edge value the
// walk tests fits in 32 bits (checked by the caller over the samples' box of r, and at one
// sample a pixel over that box widened to the tile's eight-pixel groups that hold it). At four
// samples a pixel the lanes are one pixel's samples, along rows or (Columns) columns; at one sample
// a pixel they are a group of kRowGroup pixels of a row aligned to the tile, so that a group lies
// in one depth block: lanes outside the span fail the edge tests. A line that starts a pair in its
// band is drawn with the next one, over the two spans together: a thin primitive pays for half as
// many lines. At one sample a pixel, lines go in fours wherever the four lie in one band, over
// one span that holds all four, in groups of two pixels of each row; pairs (groups of four
// pixels of each row) and single lines take what is left at a band's end. The edge values
// wrap in 32 bits, which keeps them exact for every value tested. The blocks in `skip` are passed
// over. Returns the blocks in which some sample's depth was written.
template <int S, bool Columns>
uint32_t raster_spans(const ScreenTri& t, const EdgeSetup& e, const PixelRange& r, int32_t local,
                      const TileRect& tile, const SamplePattern& pat, uint32_t skip,
                      TileScratch& sc) {
    static_assert(S == 4 || !Columns, "one sample a pixel walks rows");
    LineSpans spans;
    if (!line_spans<Columns>(e, r, pat, &spans)) return 0;
    const int o0 = Columns ? r.x0 : r.y0, o1 = Columns ? r.x1 : r.y1;
    const int tile_o0 = Columns ? tile.x0 : tile.y0, tile_i0 = Columns ? tile.y0 : tile.x0;
    const int inner_stride = Columns ? kTileSize * S : S;
    const int outer_stride = Columns ? S : kTileSize * S;
    const int idx0 = -(tile.y0 * kTileSize + tile.x0) * S;
    // E_k of each sample at inner = 0 of line o0 (at one sample a pixel, of pixels 0 to 3 of
    // the row), its step along a line per pixel (stepped per pixel at four samples a pixel),
    // and per line.
    __m128i line[3], per_line[3], along[3];
    uint32_t st[3], dl[3];
    for (int k = 0; k < 3; ++k) {
        const int64_t ai = Columns ? e.b[k] : e.a[k], bo = Columns ? e.a[k] : e.b[k];
        const int64_t oi = Columns ? e.oy[k] : e.ox[k], oo = Columns ? e.ox[k] : e.oy[k];
        st[k] = static_cast<uint32_t>(ai * kSubpixel);
        dl[k] = static_cast<uint32_t>(bo * kSubpixel);
        alignas(16) uint32_t lanes[4] = {};
        for (int s = 0; s < S; ++s) {
            const int64_t si = Columns ? pat.oy[s] : pat.ox[s],
                          so = Columns ? pat.ox[s] : pat.oy[s];
            lanes[s] = static_cast<uint32_t>(
                ai * (si - oi) + bo * (static_cast<int64_t>(o0) * kSubpixel + so - oo) + e.bias[k]);
        }
        if (S == 1) {  // four neighbouring pixels of the row, from pixel 0 on
            for (uint32_t j = 1; j < 4; ++j)
                lanes[j] = lanes[0] + j * st[k];
        }
        line[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
        per_line[k] = _mm_set1_epi32(static_cast<int32_t>(dl[k]));
        along[k] = _mm_set1_epi32(static_cast<int32_t>(st[k]));
    }
    const CoverConstants cc = cover_constants(t, e, local);
    const GroupConstants groups = group_constants(cc);
    // At one sample a pixel, lines in fours: two pixels of four rows cover a thin primitive's
    // spans with less to spare than four of two rows, for a quarter of the lines' cost.
    const QuadSteps quad = S == 1 ? quad_steps(st, dl) : QuadSteps{};
    __m128i per_quad[3];
    for (int k = 0; k < 3; ++k)
        per_quad[k] = _mm_set1_epi32(static_cast<int32_t>(4 * dl[k]));
    const uint32_t drawn = blocks_of(r, tile) & ~skip;
    uint32_t written = 0;
    for (int o = o0; o <= o1; ++o) {
        const int band = (o - tile_o0) >> kDepthBlockShift;
        if (skip != 0 && (drawn & band_blocks<Columns>(band)) == 0) {
            // No block of this band is drawn: on to the next band.
            const int n = after_band(o, o1, tile_o0) - o;
            skip_line_spans(spans, n);
            for (int k = 0; k < 3; ++k) {
                line[k] = _mm_add_epi32(
                    line[k],
                    _mm_set1_epi32(static_cast<int32_t>(dl[k] * static_cast<uint32_t>(n))));
            }
            o += n - 1;
            continue;
        }
        // Lines in pairs where both lie in this band (bands start on even lines), or in fours
        // where all four do: this line and the next ones, over all their spans, drawn together.
        const bool four =
            S == 1 && ((o - tile_o0) & (kDepthBlock - 1)) <= kDepthBlock - 4 && o + 3 <= o1;
        const bool pair = !four && ((o - tile_o0) & 1) == 0 && o < o1;
        const int at = o;  // the (first) line drawn
        __m128i here[3];
        for (int k = 0; k < 3; ++k)
            here[k] = line[k];
        int lo, hi;
        if (four) {
            next_quad_span(spans, &lo, &hi);
            for (int k = 0; k < 3; ++k)
                line[k] = _mm_add_epi32(line[k], per_quad[k]);
            o += 3;
        } else {
            next_line_span(spans, &lo, &hi);
            for (int k = 0; k < 3; ++k)
                line[k] = _mm_add_epi32(line[k], per_line[k]);
            if (pair) {
                int lo2, hi2;
                next_line_span(spans, &lo2, &hi2);
                for (int k = 0; k < 3; ++k)
                    line[k] = _mm_add_epi32(line[k], per_line[k]);
                if (lo > hi) {
                    lo = lo2, hi = hi2;
                } else if (lo2 <= hi2) {
                    lo = std::min(lo, lo2), hi = std::max(hi, hi2);
                }
                ++o;
            }
        }
        if (lo > hi) continue;
        if constexpr (S == 1) {
            if (four) {
                // Two pixels of each of the four rows at a time.
                const int gx = tile.x0 + ((lo - tile.x0) & ~(kQuadGroup - 1));
                draw_groups(first_quad(here, st, quad, gx), kQuadGroup, gx, hi, band,
                            idx0 + at * outer_stride + gx, tile, groups, skip, sc, &written);
                continue;
            }
            if (pair) {
                // Four pixels of each row at a time.
                const int gx = tile.x0 + ((lo - tile.x0) & ~(kPairGroup - 1));
                draw_groups(first_pair(here, per_line, st, gx), kPairGroup, gx, hi, band,
                            idx0 + at * outer_stride + gx, tile, groups, skip, sc, &written);
                continue;
            }
            const int gx = tile.x0 + ((lo - tile.x0) & ~(kRowGroup - 1));
            draw_groups(first_group(here, st, gx), kRowGroup, gx, hi, band,
                        idx0 + at * outer_stride + gx, tile, groups, skip, sc, &written);
        } else {
            // The part of the span in one block at a time.
            for (int seg = lo; seg <= hi;) {
                const int cell = (seg - tile_i0) >> kDepthBlockShift;
                const int end = std::min(hi, tile_i0 + ((cell + 1) << kDepthBlockShift) - 1);
                const int b = Columns ? cell * kDepthBlocksX + band : band * kDepthBlocksX + cell;
                if (((skip >> b) & 1u) == 0) {
                    const __m128i v[3] = {moved(here[0], st[0], seg), moved(here[1], st[1], seg),
                                          moved(here[2], st[2], seg)};
                    const int idx = idx0 + at * outer_stride + seg * inner_stride;
                    const int n = end - seg + 1;
                    const int wrote =
                        pair ? draw_pixel_pairs(v, per_line, along, n, inner_stride, outer_stride,
                                                cc, groups, &sc.depth[idx], &sc.id[idx],
                                                &sc.bary[idx * 2])
                             : draw_pixels(v, along, n, inner_stride, cc, groups, &sc.depth[idx],
                                           &sc.id[idx], &sc.bary[idx * 2]);
                    if (wrote != 0) {
                        written |= 1u << b;
                        sc.block_writes[b] += wrote;
                    }
                }
                seg = end + 1;
            }
        }
    }
    return written;
}

// raster_spans along rows, or along columns where `columns` (at four samples a pixel only).
template <int S>
uint32_t raster_spans_along(bool columns, const ScreenTri& t, const EdgeSetup& e,
                            const PixelRange& r, int32_t local, const TileRect& tile,
                            const SamplePattern& pat, uint32_t skip, TileScratch& sc) {
    if constexpr (S == 4) {
        if (columns) return raster_spans<S, true>(t, e, r, local, tile, pat, skip, sc);
    }
    return raster_spans<S, false>(t, e, r, local, tile, pat, skip, sc);
}
