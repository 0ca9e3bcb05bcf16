// Masks of an effect instance: the mask files chosen with --mask "Label=MASK.json", each kept
// under a non-zero path id that is the value of its path parameter, and served to the module by
// the path suites (host/path_suites.h).
#pragma once

#include <string>
#include <vector>

#include "host/effect_instance.h"
#include "host/io/mask_file.h"
#include "host/io/status.h"
#include "sdk/pf_params.h"

// Reads every "Label=MASK.json" of `mask_args` in order: the mask file (host_io::read_mask),
// the path parameter of that label (host_io::find_label over the instance's labels), and stores
// a fresh non-zero path id as the parameter's value (PF_PathDef::path_id), keeping the mask for
// the path suites. A later mask for the same label replaces the earlier one.
//
// Refused as bad input: an argument without '=', an unknown label, a label that is not a path
// parameter, a file that cannot be read or is not a valid mask, and a mask without any vertex
// ("a mask needs at least one vertex": an open path of no vertex would have the module ask for
// vertex 0 of nothing).
host_io::Status apply_mask_options(EffectInstance& effect,
                                   const std::vector<std::string>& mask_args);

// One mask: the file at `path` for the path parameter called `label`, checked as above.
host_io::Status set_mask_by_label(EffectInstance& effect, const std::string& label,
                                  const std::string& path);

// Keeps `mask` for `effect` and returns its path id (never 0). The mask must have a vertex.
PF_PathID attach_mask(EffectInstance& effect, host_io::Mask mask);

// The mask of `path_id` on `effect`, or null (0, unknown ids).
const host_io::Mask* find_mask(const EffectInstance& effect, PF_PathID path_id);
