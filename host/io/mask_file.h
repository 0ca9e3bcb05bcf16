// Mask files: the mask paths that the host's path suites serve to a module.
//
// Format (JSON), in layer pixels, tangent points absolute (not relative to their vertex):
//   {"closed": true, "inverted": false,
//    "vertices": [[x, y, in_x, in_y, out_x, out_y], ...]}
// All three keys are required and no other key is allowed; every number must be finite.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/io/status.h"
#include "sdk/pf_suites.h"

namespace host_io {

struct MaskVertex {
    double x, y;          // the vertex
    double in_x, in_y;    // the tangent point on the side of the previous vertex
    double out_x, out_y;  // the tangent point on the side of the next vertex
};

struct Mask {
    bool closed = false;
    bool inverted = false;
    std::vector<MaskVertex> vertices;
};

// Parses mask JSON text; `name` is how messages call the file (its path).
Result<Mask> parse_mask(std::string_view text, const std::string& name);

// Reads and parses the mask file at `path`.
Result<Mask> read_mask(const std::string& path);

// The path suites' answers. Segments: V - 1 for an open path of V vertices, V for a closed
// one, 0 when there is no vertex.
int32_t mask_segment_count(const Mask& mask);
inline bool mask_is_open(const Mask& mask) {
    return !mask.closed;
}
inline bool mask_is_inverted(const Mask& mask) {
    return mask.inverted;
}

// Vertex `which` (0 .. V - 1) as the path data suite hands it out; false (and `vertex`
// untouched) for any other index.
bool mask_vertex_info(const Mask& mask, int32_t which, PF_PathVertex* vertex);

}  // namespace host_io
