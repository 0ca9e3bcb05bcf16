// Mask paths for `tessaline render/sequence --mask "Label=MASK.json"`: the files are read and
// attached to the effect's path parameters so that the host's path suites can serve them.
//
// The render path (host/render.cpp) calls apply_mask_options once per effect, after parameter
// setup and the --set values and before the first render. Whatever the masks need lives with
// the effect until it is destroyed.
#pragma once

#include <string>
#include <vector>

#include "host/effect_instance.h"
#include "host/io/io_result.h"

// `arguments` are the --mask arguments as given ("Label=MASK.json"). On failure the message is
// one line naming what was wrong and what is allowed (the command exits with status 2).
host_io::Status apply_mask_options(EffectInstance& effect,
                                   const std::vector<std::string>& arguments);
