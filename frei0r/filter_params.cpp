/*
 * Builds the parameter list a host sees and turns frei0r values into the text a module session
 * takes. The list is made once from the module's descriptions, and its order fixes the indices by
 * which values are later set and read. Incoming numbers, colours and positions each become one
 * string, while a settings string is split into label and text pairs. The functions share no
 * state, and number formatting never depends on the locale, so equal values give equal text, which
 * callers rely on to skip values that have not changed.
 */
#include "frei0r/filter_params.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tessaline_frei0r {

namespace {

// Shortest text that reads back as the same double, independent of the locale.
std::string decimal(double value) {
    // Fixed spellings for values without digits; a NaN loses its sign here, so every NaN gives the
    // same text.
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    char text[64];
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code is not checked. No terminating zero is written, hence the string is built
    // from the end pointer.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// A number as the module shows it: `precision` decimal places.
std::string shown(double value, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", precision, value);
    std::string s = text;
    for (char& c : s)
        if (c == ',') c = '.';  // whatever the process's locale
    return s;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The value must be finite and fit a long
// long, otherwise the result is unspecified; number_text and colour_text check this before
// calling.
std::string whole(double value) {
    return std::to_string(static_cast<long long>(std::llround(value)));
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Blank text has to leave here, since substr would throw on a start of npos.
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string range_text(const ParamDescription& p, int precision) {
    return shown(p.valid_min, precision) + " to " + shown(p.valid_max, precision) + " (slider " +
           shown(p.slider_min, precision) + " to " + shown(p.slider_max, precision) + ")";
}

std::string explanation(const ParamDescription& p) {
    switch (p.kind) {
        case ParamKind::checkbox:
            return std::string("on or off (0 or 1; y or n in ffmpeg); default ") +
                   (p.default_number != 0 ? "on" : "off");
        case ParamKind::integer:
            return "whole number, " + range_text(p, 0) + "; default " + whole(p.default_number) +
                   "; fractions round to the nearest";
        case ParamKind::decimal:
            return "decimal in the module's units, " + range_text(p, p.precision) +
                   "; default " + shown(p.default_number, p.precision);
        case ParamKind::angle:
            // The limits appear only when the module declares a range.
            return "degrees" +
                   (p.has_range ? ", " + decimal(p.valid_min) + " to " + decimal(p.valid_max)
                                : std::string()) +
                   "; default " + decimal(p.default_number);
        // Numbers start at 1, not 0: choices A and B read "1 A, 2 B".
        case ParamKind::popup: {
            std::string text = "choice name or number:";
            for (size_t i = 0; i < p.choices.size(); ++i)
                text += (i ? ", " : " ") + std::to_string(i + 1) + " " + p.choices[i];
            return text + "; default " + p.default_text;
        }
        case ParamKind::colour: {
            std::string text = "colour, red, green, blue 0 to 1; default ";
            for (int i = 0; i < 3; ++i)
                text += (i ? "," : "") + shown(p.default_rgb[i] / 255.0, 3);
            return text + " (" + p.default_text + ")";
        }
        case ParamKind::point:
            return "position as a fraction of the layer's width and height (beyond 0 to 1 is "
                   "outside the layer); default " +
                   decimal(p.default_x) + "," + decimal(p.default_y);
        case ParamKind::image:
            return "path of a PNG image for this layer; default none";
        case ParamKind::mask:
            return "path of a mask file (JSON: closed, inverted, vertices in layer pixels); "
                   "default none";
    }
    return {};
}

// The type chosen here also decides how filter_set_param and filter_get_param cast the host's
// untyped pointer, so a kind moved to another type changes what memory is read and written.
FrameParamType frame_type(ParamKind kind) {
    switch (kind) {
        case ParamKind::checkbox:
            return FrameParamType::boolean;
        case ParamKind::integer:
        case ParamKind::decimal:
        case ParamKind::angle:
            return FrameParamType::number;
        case ParamKind::colour:
            return FrameParamType::colour;
        case ParamKind::point:
            return FrameParamType::position;
        case ParamKind::popup:
        case ParamKind::image:
        case ParamKind::mask:
            return FrameParamType::string;
    }
    return FrameParamType::string;
}

}  // namespace

// Entry 0 is the settings string, so module parameter k, counted from 0, lands at index k + 1.
// Callers loop from 1 for this reason. With no module parameters the list still holds settings.
std::vector<FilterParam> filter_params(const std::vector<ParamDescription>& module_params) {
    std::vector<FilterParam> params;
    FilterParam settings;
    settings.name = "settings";
    settings.type = FrameParamType::string;
    settings.settings = true;
    settings.explanation =
        std::string("several Label=value pairs separated by '") + kSettingsSeparator +
        "', values as tessaline render --set takes them, e.g. \"Glass=on" + kSettingsSeparator +
        "Rendering Mode=Flat\"; where a label is also set as its own parameter, the later "
        "setting wins";
    params.push_back(settings);
    for (const ParamDescription& d : module_params) {
        FilterParam p;
        p.name = d.label;
        p.type = frame_type(d.kind);
        p.explanation = explanation(d);
        p.module = d;
        params.push_back(std::move(p));
    }
    return params;
}

bool parse_settings(const std::string& settings, std::vector<Assignment>& pairs,
                    std::string& error) {
    pairs.clear();
    size_t start = 0;
    // The bound is inclusive so that an empty string or a trailing separator gives one last empty
    // piece, which is skipped; start then passes the size and the loop ends.
    while (start <= settings.size()) {
        size_t end = settings.find(kSettingsSeparator, start);
        if (end == std::string::npos) end = settings.size();
        const std::string pair = trim(settings.substr(start, end - start));
        start = end + 1;
        if (pair.empty()) continue;
        // Only the first '=' splits, so "a=b=c" gives label a and text "b=c". An empty text after
        // '=' is accepted, an empty label is not.
        const size_t eq = pair.find('=');
        if (eq == std::string::npos) {
            error = "\"" + pair + "\" is not Label=value; pairs are separated by '" +
                    kSettingsSeparator + "'";
            // One malformed pair drops those already collected, so a caller never applies half a
            // string.
            pairs.clear();
            return false;
        }
        Assignment a{trim(pair.substr(0, eq)), trim(pair.substr(eq + 1))};
        if (a.label.empty()) {
            error = "\"" + pair + "\" has no label before '='";
            pairs.clear();
            return false;
        }
        pairs.push_back(std::move(a));
    }
    return true;
}

std::string number_text(const ParamDescription& param, double value) {
    switch (param.kind) {
        case ParamKind::checkbox:
            // NaN fails the comparison and gives "off".
            return value >= 0.5 ? "on" : "off";
        case ParamKind::integer:
            // Beyond what a whole number of the module can hold the decimal text is refused
            // with the parameter's range.
            return std::isfinite(value) && std::fabs(value) < 1e15 ? whole(value) : decimal(value);
        default:
            return decimal(value);
    }
}

// Gives "r,g,b" in module levels: 0.5 is 127.5 and becomes 128. Nothing is clamped, so 2.0 gives
// 510.
std::string colour_text(float r, float g, float b) {
    std::string text;
    for (float c : {r, g, b}) {
        if (!text.empty()) text += ",";
        const double v = static_cast<double>(c) * 255.0;
        text += std::isfinite(v) && std::fabs(v) < 1e15 ? whole(v) : decimal(v);
    }
    return text;
}

// Fractions of a pixel are kept: (0.5, 0.25) on a 1920 x 1081 layer gives "960,270.25".
std::string position_text(double x, double y, int layer_width, int layer_height) {
    return decimal(x * layer_width) + "," + decimal(y * layer_height);
}

}  // namespace tessaline_frei0r
