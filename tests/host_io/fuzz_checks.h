// The promises each reader of outside input keeps, checked on any input: besides "no crash,
// no leak", a failure carries a message, an accepted image is consistent, an accepted mask is
// finite, an accepted value reads back unchanged from its own text. The fuzz targets (one per
// reader in tests/fuzz/, and the combined one here) call these; a broken promise aborts.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "host/io/mask_file.h"
#include "host/io/param_text.h"
#include "host/io/png_io.h"
#include "tests/host_io/param_defs.h"

namespace fuzz_checks {

inline void require(bool condition) {
    if (!condition) std::abort();
}

// Each check returns whether the reader accepted the input.
inline bool fuzz_mask(std::string_view text) {
    const host_io::Result<host_io::Mask> mask = host_io::parse_mask(text, "fuzz.json");
    require(mask.ok() != !mask.error.empty());
    if (!mask.ok()) return false;
    for (const host_io::MaskVertex& v : mask.value.vertices) {
        require(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.in_x) &&
                std::isfinite(v.in_y) && std::isfinite(v.out_x) && std::isfinite(v.out_y));
    }
    const int32_t segments = host_io::mask_segment_count(mask.value);
    require(segments >= 0);
    PF_PathVertex vertex{};
    require(!host_io::mask_vertex_info(mask.value, static_cast<int32_t>(mask.value.vertices.size()),
                                       &vertex));
    return true;
}

inline bool fuzz_png(const uint8_t* data, size_t size, host_io::PngDepth depth) {
    host_io::PngReadOptions options;
    options.depth = depth;
    options.max_pixels = int64_t{1} << 20;
    const host_io::Result<host_io::Image> image =
        host_io::decode_png(data, size, "fuzz.png", options);
    require(image.ok() != !image.error.empty());
    if (!image.ok()) return false;
    require(host_io::check_image(image.value).ok());
    if (image.value.deep) {
        for (int32_t y = 0; y < image.value.height; ++y) {
            for (int32_t x = 0; x < image.value.width; ++x) {
                const PF_Pixel16 p = image.value.row16(y)[x];
                require(p.alpha <= 32768 && p.red <= 32768 && p.green <= 32768 && p.blue <= 32768);
            }
        }
    }
    return true;
}

inline PF_ParamDef fuzz_definition(uint8_t which) {
    using namespace host_io_test;
    switch (which % 8) {
        case 0:
            return slider("Max Triangles", 5, 1000, 15);
        case 1:
            return fixed("Width", 0, k100, 19661, 3);
        case 2:
            return fixed("Refraction", -k1000, k1000, -50 * 65536, 2);
        case 3:
            return popup("Mask Kind", kMaskKindNames, 7, 5);
        case 4:
            return checkbox("Glass", 1);
        case 5:
            return color("Diffuse", 192, 192, 192);
        case 6:
            return angle("Angle", 0);
        default:
            return point("Position");
    }
}

inline bool fuzz_value(uint8_t which, std::string_view text) {
    PF_ParamDef def = fuzz_definition(which);
    const host_io::Status status = host_io::set_param_from_text(def, text, 1920, 1080);
    require(status.ok() != !status.error.empty());
    if (status.ok()) {
        PF_ParamDef again = fuzz_definition(which);
        require(
            host_io::set_param_from_text(again, host_io::param_value_text(def), 1920, 1080).ok());
        require(std::memcmp(&again.u, &def.u, sizeof def.u) == 0);
    }
    // The same text as a whole --set / --key argument and as a label to look up.
    auto assignment = host_io::parse_assignment(text);
    require(assignment.ok() != !assignment.error.empty());
    auto key = host_io::parse_key_assignment(text);
    require(key.ok() != !key.error.empty());
    if (key.ok()) require(key.value.frame >= 0);
    auto found = host_io::find_label({"Width", "", "Max Triangles", "Glass"}, text);
    require(found.ok() != !found.error.empty());
    return status.ok();
}

}  // namespace fuzz_checks
