// Presets: a look saved as a JSON object of parameter values by label, the form that
// `tessaline params MODULE --values --json` writes and `--preset FILE.json` reads:
//
//   {"Rendering Mode": "Phong", "Width": 0.3, "Glass": true, "Diffuse": "#C0C0C0",
//    "Position": "960,540", "Rotate UV": 0, ...}
//
// Written: every parameter that holds a value, in the module's order: sliders, fixed sliders
// and angles as JSON numbers, checkboxes as true/false, popups by choice name, colours as
// #RRGGBB, points as "X,Y" in full-resolution layer pixels. Read: each value as `--set` takes
// it (host/io/param_types.h); a number or true/false is turned into that text first. A layer
// parameter takes an image path and a path parameter a mask file path (strings). Nested values,
// null, unknown labels and labels given twice are refused.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "host/effect_instance.h"
#include "host/io/status.h"

class RenderSession;

// The current values of `effect` as a preset object.
nlohmann::ordered_json preset_values(const EffectInstance& effect);

// The preset object `preset` applied to `session` value by value, in the object's order; the
// first refused value stops it (bad input naming the label and `source`, e.g. the file name).
host_io::Status apply_preset(RenderSession& session, const nlohmann::ordered_json& preset,
                             const std::string& source);

// The preset file at `path` read and applied as above.
host_io::Status apply_preset_file(RenderSession& session, const std::string& path);
