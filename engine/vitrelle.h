// libVitrelle, the raster engine: what it draws and how. The functions are those of
// engine/engine_api.h; this header is their engine-side description.
//
// Geometry
//   A mesh point (x, y, z) lands on screen at (center_x + x, center_y + y), orthographic, x to
//   the right, y down, snapped to 1/256 pixel. Pixel (i, j) covers [i, i+1) x [j, j+1); its
//   centre is (i + 0.5, j + 0.5). Coverage is decided at sample points by exact 64-bit edge
//   functions with the top-left rule: a sample exactly on an edge belongs to the triangle
//   whose edge there is a left edge or a top edge, so triangles sharing an edge cover every
//   sample once.
//     quality 0: one sample, the pixel centre;
//     quality 1: four samples at (0.375, 0.125), (0.875, 0.375), (0.125, 0.625) and
//                (0.625, 0.875) of the pixel (a rotated grid).
//   z is interpolated linearly over the screen; the viewer is on the +z side, so the larger z
//   wins a sample; on equal z the earlier triangle keeps it.
//   A triangle is skipped, without effect, when an index lies outside [0, point_count), a
//   coordinate is not finite or lies more than 2^20 pixels from the frame, its snapped area is
//   zero, or no sample inside the frame lies in its bounding box. Nothing is drawn (dst is left
//   as it was) when dst is null, width or height is not in 1..32768, stride < width * 4, or
//   there are no triangles or points.
//   vitrelle_last_status tells what the calling thread's last render came to: drawn, refused
//   (the frame or arrays above) or out of memory. A render whose memory runs out draws
//   nothing: every allocation is made before the first pixel of dst is written.
//
// Fragments
//   In each pixel every triangle that kept some of its samples is shaded once, at the centroid
//   of those samples (which lies inside it), with weights b0, b1, b2 of its corners, and counts
//   with w = (its samples / samples per pixel) x alpha, alpha = clamp(1 + transparency, 0, 1).
//   With A = sum w and C = sum w colour:
//     out.rgb = dst.rgb (1 - A) + C,   out.alpha = dst.alpha + A (1 - dst.alpha),
//   so where frost covers a pixel alpha rises to at least coverage x opacity, and uncovered
//   pixels are not touched. Channels are 0..255 (8-bit) or 0..32768 (16-bit, __SetDeep(1));
//   values are computed in floating point on 0..1 and rounded to the nearest level.
//
// Normals
//   Face normal f = normalize((p1 - p0) x (p2 - p0)), turned so that f.z >= 0.
//   Corner normal n_k = (nx, ny, nz) when has_normal is set and finite, else f. Vertex normals
//   are not unit length; when their z components sum below 0 the triangle's given normals are
//   all turned round, so that every triangle faces the viewer.
//   Phong: N = normalize(b0 n0 + b1 n1 + b2 n2), per pixel.
//   Bump map (texture entry 2 present with pixels, map slot 3 named, percent != 0):
//     h = first texture channel (blue) / channel maximum, the height; (h_u, h_v) its slope per
//     unit of u and v (central differences, bilinear between texel centres); the point's
//     (u, v) = sum b_k (u_k, v_k), times (scale_u, scale_v) plus (offset_u, offset_v), wrapped;
//     U, V = unit screen directions in which u and v grow over the triangle;
//     N <- normalize(N - percent (h_u U + h_v V)).
//   With the store's corner coordinates (0.5, 0.98), (0.01, 0.01), (0.98, 0.01) the whole 40 x
//   40 ray image spans each sliver, rays fanning from corner 0: striations along the sliver.
//
// Lights (up to 4; c_l = color x multiplier; positions in mesh coordinates, +z the viewer's)
//   L_l = normalize(position_l - P), H_l = normalize(L_l + V), V = (0, 0, 1), P the point.
//   When the part of a triangle a tile shows lies within 1/30 of its distance to every light
//   (at most two lights), L_l and H_l are taken once, at that part's centre: across it they
//   turn by under 2 degrees.
//   D = sum_l c_l max(N.L_l, 0)
//   S = sum_l [N.L_l > 0] c_l (N.H_l)^e,  e = 1 + 16 max(shininess, 0); x^e is read from a
//       table over [c, 1] (1025 values, linear between them), c = 1e-6^(1/e): terms under
//       1e-6 are left out
//   With __SetDubleSide(1), |N.L_l| and |N.H_l| instead: light reaches both faces.
//   lit  = 0.08 ambient + diffuse (si + (1 - si) D),  si = clamp(self_illum, 0, 1)
//           (self illumination lifts the side no light reaches)
//   highlight_sum = specular S max(shin_strength, 0) / 10
//
// Glass (glass_on)
//   T = clamp(|optical_coefficient| / 10, 0, 1): the share of the frame seen through.
//   d = refraction N.xy pixels (negated when optical_coefficient < 0; doubled with
//   __SetUseMultyRefract(1), light crossing two faces); a = max(aberration, 0) / 100.
//   refr = (src.red at p + (1 - a) d, src.green at p + d, src.blue at p + (1 + a) d), p the
//   fragment's screen position, bilinear, clamped to the frame; black without src.
//   body = T refr + (1 - T) lit.            Without glass: body = lit.
//   Reflection map (texture entry 3 present with pixels, slot 7 named, percent != 0): the
//   layer box-filtered to at most 64 x 64 texels (a soft environment), read bilinear and
//   wrapping at the sphere-map point (0.5 + N.x / 2, 0.5 + N.y / 2) x (scale_u, scale_v) +
//   (offset_u, offset_v): the mirror direction of the view ray about N;
//     body = lerp(body, env, clamp(percent (0.15 + 0.6 (1 - |N.z|)^2), 0, 1)).
//   colour = clamp(body + highlight_sum, 0, 1): highlights on top of what is seen through.
//
// Draw modes (__SetDrawMode)
//   0 "Rough"   unlit fill: the diffuse colour; with glass T refr(f) + (1 - T) diffuse.
//               No lights, no highlights, no maps.
//   1 "Line"    every triangle's three edges as lines one pixel wide (reaching half a pixel
//               past the corners), in the diffuse colour, no depth test (later over earlier).
//   2 "Wire"    the same edges, hidden where a nearer face covers them (faces are not drawn);
//               each edge lit flat by its face normal: clamp(lit + highlight_sum).
//   3 "Flat"    the face normal f and lighting at the face centre: one colour per face, glass
//               and reflection by f. No bump map.
//   6 "Phong"   per-pixel normals, bump map, lights, glass and reflection as above.
//   8 "Patches" lighting computed at the corners (normalize(n_k), P = p_k) and interpolated:
//               lit = sum b_k lit_k, highlight_sum = sum b_k spec_k; glass and reflection use the
//               interpolated normal. Soft, patchy shading, no bump map.
//   9 "Bezier"  a quadratic normal patch: N = normalize(sum b_k^2 n^_k + b0 b1 m01 + b1 b2 m12
//               + b2 b0 m20), n^_k = normalize(n_k), m_ij = 2 normalize(s - 2 (d.s) / (d.d) d)
//               with s = n^_i + n^_j, d = p_j - p_i; then as Phong (bump, lights, glass).
//   Any other value draws as Phong.
//   __RasterSolid draws the triangles, depth tested, in the colour (r, g, b) with opacity a.
//
// Work and threads
//   Triangles are set up and listed per 64 x 64 tile, then tiles are rasterised and shaded in
//   parallel on the engine's own worker threads (vitrelle_set_threads; the machine's cores
//   by default). A tile is one worker's alone and nothing read depends on another tile, so
//   the picture is identical for any thread count. Renders run one at a time. The workers
//   stay parked between renders and end at vitrelle_stop_threads (the modules call it at
//   global setdown) or on their own after two seconds without a render; nothing is joined
//   while the library is unloaded, and while workers exist they hold a reference to it.
//   Per worker the engine needs memory by the tile alone, never by the triangle count.
//   Inside a tile, primitives are passed over where the depths already stored hide them
//   (per 16 x 16 block and per tile, conservatively, in tiles listing 256 primitives or
//   more): this saves work, never a pixel.
//
// Capture (vitrelle_capture(dir))
//   Each __RasterScene then writes dir/points.bin and dir/triangles.bin (the arrays as given)
//   and dir/scene.json (width, height, stride, center_x, center_y, point_count,
//   triangle_count, draw_mode, quality, deep, multi_refract, double_side, material, textures,
//   light_count, lights, glass; the records' own field names).
#pragma once

#include "engine/engine_api.h"
