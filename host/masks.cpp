// Placeholder until the path suites serve mask files: no mask is accepted.
#include "host/masks.h"

host_io::Status apply_mask_options(EffectInstance&, const std::vector<std::string>& arguments) {
    if (arguments.empty()) return host_io::Status::success();
    return host_io::Status::failure("mask paths are not supported yet (--mask \"" +
                                    arguments.front() + "\")");
}
