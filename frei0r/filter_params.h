// The filters' parameters as frei0r sees them: the `settings` string first, then every module
// parameter under its own label, each with a frei0r type and an explanation; and the text a
// frei0r value becomes for the module (the `--set` syntax of `tessaline render`).
//
//   module parameter            frei0r type   value
//   checkbox                    bool          >= 0.5 on, else off
//   integer slider              double        the module's units, rounded to the nearest whole
//                                             number (halves away from zero)
//   fixed slider                double        the module's units
//   angle                       double        degrees
//   popup                       string        choice name or number
//   colour                      colour        0..1 per channel, times 255 rounded
//   point                       position      a fraction of the layer's width and height
//   layer ("Texture Reflection") string       path of a PNG image, "" for none
//   path ("Custom Contour")     string        path of a mask file, "" for none
//
// Values beyond the nominal 0..1 of frei0r are the module's own: nothing is clamped here, and
// what the module does not allow is refused when the value is applied.
#pragma once

#include <string>
#include <vector>

#include "frei0r/module_session.h"

namespace tessaline_frei0r {

// Separates the Label=value pairs of `settings`: no character the shell, ffmpeg's filter-graph
// and option parsers (':' ',' ';' '[' ']' '\'' '\\' '=') or its frei0r parameter list ('|')
// treat as special.
constexpr char kSettingsSeparator = '&';

// frei0r's parameter types (the values of frei0r.h).
enum class FrameParamType { boolean = 0, number = 1, colour = 2, position = 3, string = 4 };

struct FilterParam {
    std::string name;  // the module's label; "settings" for the first
    FrameParamType type = FrameParamType::string;
    std::string explanation;
    bool settings = false;
    ParamDescription module;  // when not settings
};

// `settings` and then one entry per module parameter, in the module's order.
std::vector<FilterParam> filter_params(const std::vector<ParamDescription>& module_params);

struct Assignment {
    std::string label;
    std::string text;
};

// The pairs of a settings string, in order; spaces around pairs and labels are dropped, empty
// pairs skipped. False with one line in `error` for a pair without '=' or without a label.
bool parse_settings(const std::string& settings, std::vector<Assignment>& pairs,
                    std::string& error);

// The text for ModuleSession::set of a number, colour or position value of `param`.
// `layer_width` and `layer_height` turn position fractions into layer pixels.
std::string number_text(const ParamDescription& param, double value);
std::string colour_text(float r, float g, float b);
std::string position_text(double x, double y, int layer_width, int layer_height);

}  // namespace tessaline_frei0r
