// Parameter values by label, as the user names them (--set, --key, --layer, --mask, `ui`).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/effect_instance.h"
#include "host/io/status.h"

// The labels of the instance's parameters by host index: "" for index 0 (the input layer) and
// for group ends, for host_io::find_label.
std::vector<std::string> param_labels(const EffectInstance& effect);

// The index of the parameter called `label`, or bad input naming the nearest labels. `what` is
// the option the label came from ("--set"), put before the message.
host_io::Result<PF_ParamIndex> find_param(const EffectInstance& effect, const std::string& what,
                                          const std::string& label);

// Sets the parameter called `label` from `text` (host/io/param_types.h says what each type
// takes; points in percent are of the full-resolution layer). Bad input, with `what` before
// the message, when the label is unknown or the text does not fit the parameter.
host_io::Status set_param_by_label(EffectInstance& effect, const std::string& what,
                                   const std::string& label, std::string_view text);
