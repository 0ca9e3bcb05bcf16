#include "host/io/param_text.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace host_io {

namespace {

constexpr size_t kEchoLimit = 80;

std::string_view trim(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// User text quoted for a message: one line, not too long.
std::string echo(std::string_view text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size() && i < kEchoLimit; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    }
    if (text.size() > kEchoLimit) out += "...";
    return out + "\"";
}

// The same text unquoted (for numbers shown in range messages).
std::string bare(std::string_view text) {
    std::string quoted = echo(text);
    return quoted.substr(1, quoted.size() - 2);
}

std::string label_prefix(const PF_ParamDef& def) {
    return "\"" + param_label(def) + "\": ";
}

// A whole number: optional sign, then decimal digits only.
enum class Parse { ok, malformed, too_large };

Parse parse_whole(std::string_view text, int64_t* value) {
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-') return Parse::malformed;
    }
    if (text.empty()) return Parse::malformed;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    if (ptr != end) return Parse::malformed;
    if (ec == std::errc::result_out_of_range) return Parse::too_large;
    return ec == std::errc() ? Parse::ok : Parse::malformed;
}

// A finite decimal: optional sign, digits with an optional point, optional exponent.
Parse parse_decimal(std::string_view text, double* value) {
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-') return Parse::malformed;
    }
    if (text.empty()) return Parse::malformed;
    // from_chars also reads "inf", "nan" and friends: only digits, '.', 'e', signs may appear.
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+')) {
            return Parse::malformed;
        }
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value, std::chars_format::general);
    if (ptr != end) return Parse::malformed;
    if (ec == std::errc::result_out_of_range) {
        // Underflow (1e-999, a negative exponent) is a tiny number; overflow a huge one.
        const size_t exponent = text.find_first_of("eE");
        const bool huge = exponent != std::string_view::npos &&
                          text.substr(exponent + 1).find('-') == std::string_view::npos;
        if (!huge) {
            *value = 0.0;
            return Parse::ok;
        }
        return Parse::too_large;
    }
    if (ec != std::errc() || !std::isfinite(*value)) return Parse::malformed;
    return Parse::ok;
}

std::string fixed_text(PF_Fixed fixed, int min_places) {
    char buffer[64];
    for (int places = std::max(0, min_places); places <= 8; ++places) {
        std::snprintf(buffer, sizeof buffer, "%.*f", places, fixed / 65536.0);
        double back = 0.0;
        PF_Fixed again = 0;
        if (parse_decimal(buffer, &back) == Parse::ok && fixed_from_decimal(back, &again) &&
            again == fixed) {
            break;
        }
    }
    return buffer;
}

std::string range_text(PF_Fixed low, PF_Fixed high) {
    return fixed_text(low, 0) + " to " + fixed_text(high, 0);
}

std::vector<std::string> popup_names(const PF_PopupDef& popup) {
    std::vector<std::string> names;
    if (popup.namesptr == nullptr) return names;
    std::string_view all(popup.namesptr);
    while (static_cast<int32_t>(names.size()) < popup.num_choices) {
        const size_t bar = all.find('|');
        names.emplace_back(all.substr(0, bar));
        if (bar == std::string_view::npos) break;
        all.remove_prefix(bar + 1);
    }
    return names;
}

std::vector<std::string_view> split_commas(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t comma = text.find(',');
        parts.push_back(trim(text.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return parts;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// ---- one setter per type -------------------------------------------------------------------

Status set_slider(PF_ParamDef& def, std::string_view text) {
    PF_SliderDef& sd = def.u.sd;
    const std::string allowed = "a whole number from " + std::to_string(sd.valid_min) + " to " +
                                std::to_string(sd.valid_max);
    int64_t value = 0;
    const Parse parsed = parse_whole(text, &value);
    if (parsed == Parse::malformed) {
        return Status::failure(label_prefix(def) + echo(text) + " is not a whole number; " +
                               "expected " + allowed);
    }
    if (parsed == Parse::too_large || value < sd.valid_min || value > sd.valid_max) {
        return Status::failure(label_prefix(def) + bare(text) + " is outside the valid range " +
                               std::to_string(sd.valid_min) + " to " +
                               std::to_string(sd.valid_max));
    }
    sd.value = static_cast<int32_t>(value);
    return Status::success();
}

// Shared by fixed sliders and angles: a decimal stored 16.16, checked against [low, high].
Status parse_fixed_in_range(const PF_ParamDef& def, std::string_view text, const char* what,
                            PF_Fixed low, PF_Fixed high, PF_Fixed* out) {
    double value = 0.0;
    const Parse parsed = parse_decimal(text, &value);
    if (parsed == Parse::malformed) {
        return Status::failure(label_prefix(def) + echo(text) + " is not " + what +
                               "; expected a decimal from " + range_text(low, high));
    }
    PF_Fixed fixed = 0;
    if (parsed == Parse::too_large || !fixed_from_decimal(value, &fixed) || fixed < low ||
        fixed > high) {
        return Status::failure(label_prefix(def) + bare(text) + " is outside the valid range " +
                               range_text(low, high));
    }
    *out = fixed;
    return Status::success();
}

Status set_fixed(PF_ParamDef& def, std::string_view text) {
    PF_FixedSliderDef& fd = def.u.fd;
    return parse_fixed_in_range(def, text, "a decimal number", fd.valid_min, fd.valid_max,
                                &fd.value);
}

Status set_angle(PF_ParamDef& def, std::string_view text) {
    PF_AngleDef& ad = def.u.ad;
    const bool ranged = ad.valid_min < ad.valid_max;
    return parse_fixed_in_range(def, text, "a number of degrees", ranged ? ad.valid_min : INT32_MIN,
                                ranged ? ad.valid_max : INT32_MAX, &ad.value);
}

Status set_popup(PF_ParamDef& def, std::string_view text) {
    PF_PopupDef& pd = def.u.pd;
    const std::vector<std::string> names = popup_names(pd);
    if (pd.num_choices < 1) return Status::failure(label_prefix(def) + "the popup has no choices");
    for (size_t i = 0; i < names.size(); ++i) {
        if (equal_ignoring_case(names[i], text)) {
            pd.value = static_cast<int32_t>(i) + 1;
            return Status::success();
        }
    }
    int64_t number = 0;
    if (parse_whole(text, &number) == Parse::ok && number >= 1 && number <= pd.num_choices) {
        pd.value = static_cast<int32_t>(number);
        return Status::success();
    }
    std::string choices;
    for (size_t i = 0; i < names.size(); ++i) {
        choices += (i == 0 ? "\"" : ", \"") + names[i] + "\"";
    }
    return Status::failure(label_prefix(def) + echo(text) + " is not a choice; expected one of " +
                           choices + " or a number from 1 to " + std::to_string(pd.num_choices));
}

Status set_checkbox(PF_ParamDef& def, std::string_view text) {
    static const char* const kOn[] = {"on", "1", "true"};
    static const char* const kOff[] = {"off", "0", "false"};
    for (const char* word : kOn) {
        if (equal_ignoring_case(text, word)) {
            def.u.bd.value = 1;
            return Status::success();
        }
    }
    for (const char* word : kOff) {
        if (equal_ignoring_case(text, word)) {
            def.u.bd.value = 0;
            return Status::success();
        }
    }
    return Status::failure(label_prefix(def) + echo(text) +
                           " is not a checkbox value; expected on or off (or 1/0, true/false)");
}

Status set_color(PF_ParamDef& def, std::string_view text) {
    uint8_t rgb[3] = {0, 0, 0};
    bool good = false;
    if (!text.empty() && text[0] == '#') {
        if (text.size() == 7) {
            good = true;
            for (int c = 0; c < 3 && good; ++c) {
                const int high = hex_digit(text[1 + 2 * c]), low = hex_digit(text[2 + 2 * c]);
                good = high >= 0 && low >= 0;
                rgb[c] = static_cast<uint8_t>(high * 16 + low);
            }
        }
    } else {
        const std::vector<std::string_view> parts = split_commas(text);
        if (parts.size() == 3) {
            good = true;
            for (int c = 0; c < 3 && good; ++c) {
                int64_t v = 0;
                good = !parts[c].empty() && parts[c][0] != '+' && parts[c][0] != '-' &&
                       parse_whole(parts[c], &v) == Parse::ok && v <= 255;
                rgb[c] = static_cast<uint8_t>(v);
            }
        }
    }
    if (!good) {
        return Status::failure(label_prefix(def) + echo(text) +
                               " is not a colour; expected #RRGGBB or R,G,B with each channel 0 "
                               "to 255");
    }
    def.u.cd.value.red = rgb[0];
    def.u.cd.value.green = rgb[1];
    def.u.cd.value.blue = rgb[2];
    return Status::success();
}

Status set_point(PF_ParamDef& def, std::string_view text, int32_t layer_width,
                 int32_t layer_height) {
    const std::string expected =
        "; expected X,Y in layer pixels or X%,Y% of the layer's width and height";
    const std::vector<std::string_view> parts = split_commas(text);
    if (parts.size() != 2) {
        return Status::failure(label_prefix(def) + echo(text) + " is not a point" + expected);
    }
    PF_Fixed fixed[2] = {0, 0};
    const int32_t sizes[2] = {layer_width, layer_height};
    for (int i = 0; i < 2; ++i) {
        std::string_view part = parts[i];
        const bool percent = !part.empty() && part.back() == '%';
        if (percent) part = trim(part.substr(0, part.size() - 1));
        double value = 0.0;
        const Parse parsed = parse_decimal(part, &value);
        if (parsed == Parse::malformed) {
            return Status::failure(label_prefix(def) + echo(text) + " is not a point" + expected);
        }
        if (percent) {
            if (sizes[i] < 1) {
                return Status::failure(label_prefix(def) +
                                       "a percentage needs the layer size, which is not known");
            }
            value = value / 100.0 * sizes[i];
        }
        if (parsed == Parse::too_large || !fixed_from_decimal(value, &fixed[i])) {
            return Status::failure(label_prefix(def) + echo(text) +
                                   " is outside what a point holds (-32768 to 32767.99 pixels)");
        }
    }
    def.u.td.x_value = fixed[0];
    def.u.td.y_value = fixed[1];
    return Status::success();
}

// ---- label distance ------------------------------------------------------------------------

// Edit distance ignoring case, an adjacent swap counting as one edit.
size_t edit_distance(std::string_view a, std::string_view b) {
    const size_t n = a.size(), m = b.size();
    std::vector<size_t> d((n + 1) * (m + 1));
    auto at = [&](size_t i, size_t j) -> size_t& { return d[i * (m + 1) + j]; };
    for (size_t i = 0; i <= n; ++i)
        at(i, 0) = i;
    for (size_t j = 0; j <= m; ++j)
        at(0, j) = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            size_t best = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) &&
                lower(a[i - 2]) == lower(b[j - 1])) {
                best = std::min(best, at(i - 2, j - 2) + 1);
            }
            at(i, j) = best;
        }
    }
    return at(n, m);
}

// How far `label` is from what was typed; a label that starts like it counts as near.
size_t label_distance(std::string_view wanted, std::string_view label) {
    size_t distance = edit_distance(wanted, label);
    if (label.size() > wanted.size()) {
        distance = std::min(distance, edit_distance(wanted, label.substr(0, wanted.size())) + 1);
    }
    return distance;
}

}  // namespace

bool fixed_from_decimal(double value, PF_Fixed* fixed) {
    if (!std::isfinite(value)) return false;
    const double scaled = std::round(value * 65536.0);  // std::round: halves away from zero
    if (scaled < static_cast<double>(INT32_MIN) || scaled > static_cast<double>(INT32_MAX)) {
        return false;
    }
    *fixed = static_cast<PF_Fixed>(scaled);
    return true;
}

std::string param_label(const PF_ParamDef& def) {
    return std::string(def.name, strnlen(def.name, sizeof def.name));
}

Status set_param_from_text(PF_ParamDef& def, std::string_view text, int32_t layer_width,
                           int32_t layer_height) {
    text = trim(text);
    switch (def.param_type) {
        case PF_Param_LAYER:
            return Status::failure(label_prefix(def) +
                                   "is a layer parameter; it takes an image, not a value");
        case PF_Param_PATH:
            return Status::failure(label_prefix(def) +
                                   "is a mask path parameter; it takes a mask file, not a value");
        case PF_Param_NO_DATA:
        case PF_Param_GROUP_START:
        case PF_Param_GROUP_END:
            return Status::failure(label_prefix(def) + "holds no value");
        default:
            break;
    }
    if (text.empty()) return Status::failure(label_prefix(def) + "the value is empty");
    switch (def.param_type) {
        case PF_Param_SLIDER:
            return set_slider(def, text);
        case PF_Param_FIX_SLIDER:
            return set_fixed(def, text);
        case PF_Param_ANGLE:
            return set_angle(def, text);
        case PF_Param_POPUP:
            return set_popup(def, text);
        case PF_Param_CHECKBOX:
            return set_checkbox(def, text);
        case PF_Param_COLOR:
            return set_color(def, text);
        case PF_Param_POINT:
            return set_point(def, text, layer_width, layer_height);
        default:
            return Status::failure(label_prefix(def) + "has a parameter type (" +
                                   std::to_string(def.param_type) + ") that takes no value");
    }
}

std::string param_value_text(const PF_ParamDef& def) {
    switch (def.param_type) {
        case PF_Param_SLIDER:
            return std::to_string(def.u.sd.value);
        case PF_Param_FIX_SLIDER:
            return fixed_text(def.u.fd.value, def.u.fd.precision);
        case PF_Param_ANGLE:
            return fixed_text(def.u.ad.value, 0);
        case PF_Param_POPUP: {
            const std::vector<std::string> names = popup_names(def.u.pd);
            const int32_t v = def.u.pd.value;
            if (v >= 1 && v <= static_cast<int32_t>(names.size())) return names[v - 1];
            return std::to_string(v);
        }
        case PF_Param_CHECKBOX:
            return def.u.bd.value != 0 ? "on" : "off";
        case PF_Param_COLOR: {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", def.u.cd.value.red,
                          def.u.cd.value.green, def.u.cd.value.blue);
            return buffer;
        }
        case PF_Param_POINT:
            return fixed_text(def.u.td.x_value, 0) + "," + fixed_text(def.u.td.y_value, 0);
        default:
            return "";
    }
}

Result<Assignment> parse_assignment(std::string_view argument) {
    const size_t equals = argument.find('=');
    if (equals == std::string_view::npos || equals == 0) {
        return Result<Assignment>::failure("expected \"Label=value\", got " + echo(argument));
    }
    Assignment a;
    a.label = std::string(argument.substr(0, equals));
    a.value = std::string(argument.substr(equals + 1));
    return Result<Assignment>::success(std::move(a));
}

Result<KeyAssignment> parse_key_assignment(std::string_view argument) {
    const size_t equals = argument.find('=');
    const size_t at =
        equals == std::string_view::npos ? std::string_view::npos : argument.rfind('@', equals);
    if (at == std::string_view::npos || at == 0) {
        return Result<KeyAssignment>::failure("expected \"Label@FRAME=value\", got " +
                                              echo(argument));
    }
    const std::string_view frame_text = argument.substr(at + 1, equals - at - 1);
    int64_t frame = -1;
    if (frame_text.empty() || frame_text[0] == '+' || frame_text[0] == '-' ||
        parse_whole(frame_text, &frame) != Parse::ok || frame > INT32_MAX) {
        return Result<KeyAssignment>::failure(
            "in " + echo(argument) + " the frame " + echo(frame_text) +
            " is not a whole number from 0 to " + std::to_string(INT32_MAX));
    }
    KeyAssignment k;
    k.label = std::string(argument.substr(0, at));
    k.frame = static_cast<int32_t>(frame);
    k.value = std::string(argument.substr(equals + 1));
    return Result<KeyAssignment>::success(std::move(k));
}

Result<size_t> find_label(const std::vector<std::string>& labels, std::string_view wanted) {
    for (size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i].empty() && labels[i] == wanted) return Result<size_t>::success(i);
    }
    struct Near {
        size_t distance, index;
    };
    std::vector<Near> near;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (!labels[i].empty()) near.push_back({label_distance(wanted, labels[i]), i});
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const Near& a, const Near& b) { return a.distance < b.distance; });
    std::string message = "unknown parameter " + echo(wanted);
    if (near.empty()) return Result<size_t>::failure(message + "; the effect has no parameters");
    // The nearest three, as long as they are not much farther than the nearest one.
    const size_t limit = std::max(near[0].distance + 3, wanted.size() / 2);
    message += "; nearest: ";
    for (size_t k = 0; k < near.size() && k < 3 && near[k].distance <= limit; ++k) {
        message += (k == 0 ? "\"" : ", \"") + labels[near[k].index] + "\"";
    }
    return Result<size_t>::failure(message);
}

}  // namespace host_io
