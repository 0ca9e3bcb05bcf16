/*
 * Converts between an effect's parameter values and a JSON object keyed by label. For writing,
 * preset_values formats each stored value as text and value_of turns numbers and checkboxes into
 * their JSON types. For reading, apply_preset_file parses the file and apply_preset turns each
 * value back into text for the session setter that fits the parameter's type. Entries are applied
 * one at a time, and nothing here undoes those that came before a refused one.
 */
#include "host/preset.h"

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "host/io/param_types.h"
#include "host/render_session.h"

namespace {

constexpr size_t kMaxPresetBytes = 1 << 20;

// The preset's JSON value for a stored value whose text is `text`.
nlohmann::ordered_json value_of(const PF_ParamDef& def, const std::string& text) {
    switch (def.param_type) {
        case PF_Param_SLIDER:
            return def.u.sd.value;
        case PF_Param_FIX_SLIDER:
        case PF_Param_ANGLE:
            // stod throws on text that is not a number, so the formatter of these types must give
            // a plain decimal.
            return std::stod(text);  // the shortest decimal that stores as the value again
        case PF_Param_CHECKBOX:
            return def.u.bd.value != 0;
        default:
            return text;
    }
}

// A preset value as the text `--set` takes, or false for a value of no such form.
bool text_of(const nlohmann::ordered_json& value, std::string* text) {
    if (value.is_string()) {
        *text = value.get<std::string>();
    } else if (value.is_boolean()) {
        *text = value.get<bool>() ? "on" : "off";
    } else if (value.is_number_integer() || value.is_number_unsigned()) {
        *text = value.dump();
    } else if (value.is_number_float()) {
        std::ostringstream out;
        // 17 significant digits bring any double back exactly: 0.3 is written as
        // 0.29999999999999999, which reads as the same value.
        out.precision(17);
        out << value.get<double>();
        *text = out.str();
    } else {
        return false;
    }
    return true;
}

}  // namespace

nlohmann::ordered_json preset_values(const EffectInstance& effect) {
    nlohmann::ordered_json preset = nlohmann::ordered_json::object();
    const int32_t count = stored_param_count(effect.params);
    // Starts at 1 because parameter 0 is the input layer.
    for (PF_ParamIndex i = 1; i <= count; ++i) {
        const StoredParam* p = stored_param(effect.params, i);
        if (!p) continue;
        const host_io::ParamType* type = host_io::find_param_type(p->registered.param_type);
        // Types without a formatter have no text form and are left out of the preset.
        if (!type || !type->format) continue;
        preset[p->registered.name] = value_of(p->value, type->format(p->value));
    }
    return preset;
}

host_io::Status apply_preset(RenderSession& session, const nlohmann::ordered_json& preset,
                             const std::string& source) {
    const std::string where = "--preset " + source + ": ";
    if (!preset.is_object()) {
        return host_io::Status::failure(where + "a preset is a JSON object of values by label");
    }
    std::set<std::string> seen;
    for (auto it = preset.begin(); it != preset.end(); ++it) {
        const std::string& label = it.key();
        if (!seen.insert(label).second) {
            return host_io::Status::failure(where + "\"" + label + "\" is given twice");
        }
        std::string text;
        if (!text_of(it.value(), &text)) {
            return host_io::Status::failure(where + "\"" + label +
                                            "\" must be a string, a number or true/false");
        }
        // The session gets the preset's name for its own message, so this failure is returned as
        // it is, while setter failures get the prefix added below.
        host_io::Result<PF_ParamIndex> index = session.find(label, "--preset " + source);
        if (!index.ok()) return index;
        const PF_ParamType type = session.value(index.value).param_type;
        host_io::Status set;
        if (type == PF_Param_LAYER) {
            set = session.set_layer(label, text);
        } else if (type == PF_Param_PATH) {
            set = session.set_mask(label, text);
        } else {
            set = session.set(label, text);
        }
        if (!set.ok()) {
            set.error = where + set.error;
            return set;
        }
    }
    return host_io::Status::success();
}

host_io::Status apply_preset_file(RenderSession& session, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return host_io::Status::failure("--preset " + path + ": cannot be read");
    std::string bytes;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The limit is inclusive: a file of exactly 1048576 bytes is still read.
    if (bytes.size() > kMaxPresetBytes) {
        return host_io::Status::failure("--preset " + path + ": larger than 1 MB");
    }
    // Duplicate keys are lost by the parser's object, so they are found while parsing.
    std::string duplicate;
    // One set of keys for each object that is open at the moment, pushed at its start and popped
    // at its end.
    std::vector<std::set<std::string>> keys;
    const auto note_keys = [&](int depth, nlohmann::ordered_json::parse_event_t event,
                               nlohmann::ordered_json& parsed) {
        using E = nlohmann::ordered_json::parse_event_t;
        if (event == E::object_start) keys.emplace_back();
        if (event == E::object_end && !keys.empty()) keys.pop_back();
        // Depth 1 means the keys of the outermost object; nested objects need no check because
        // text_of refuses them later. For {"A": 1, "A": 2} the second insert fails and "A" is
        // noted. Only the first repeated key is kept for the message.
        if (event == E::key && !keys.empty() && depth == 1 &&
            !keys.back().insert(parsed.get<std::string>()).second && duplicate.empty()) {
            duplicate = parsed.get<std::string>();
        }
        return true;
    };
    nlohmann::ordered_json preset =
        nlohmann::ordered_json::parse(bytes, note_keys, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error shows up as a discarded value. It is tested before the
    // duplicate, so a broken file is reported as broken.
    if (preset.is_discarded()) {
        return host_io::Status::failure("--preset " + path + ": not valid JSON");
    }
    if (!duplicate.empty()) {
        return host_io::Status::failure("--preset " + path + ": \"" + duplicate +
                                        "\" is given twice");
    }
    return apply_preset(session, preset, path);
}
