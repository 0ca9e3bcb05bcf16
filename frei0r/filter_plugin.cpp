#include "frei0r/filter_plugin.h"

extern "C" {
#include <frei0r.h>
}
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frei0r/filter_params.h"
#include "frei0r/module_session.h"

namespace tessaline_frei0r {

namespace {

std::mutex& process_lock() {
    static std::mutex lock;
    return lock;
}

// One line on stderr, prefixed with the filter's name.
void report(const char* filter_name, const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(stderr, "%s: %s\n", filter_name, line.c_str());
    std::fflush(stderr);
}

// The folder this library was loaded from: the modules lie beside it.
std::string private_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&private_folder), &info) == 0 || !info.dli_fname)
        return ".";
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// What a filter's host may ask before any instance: the parameter list, read from the module
// once per process.
struct Plugin {
    bool described = false;
    bool usable = false;
    std::string module_path;
    std::vector<FilterParam> params;
    // The last line reported for an instance: MLT may construct an instance per frame, and a
    // value refused once is not reported again for each of them (until a render succeeds).
    std::string last_report;
};

// One line, unless it repeats the plugin's last one.
void report(const FilterIdentity& id, Plugin& p, const std::string& message) {
    if (message == p.last_report) return;
    p.last_report = message;
    report(id.filter_name, message);
}

Plugin& plugin(const FilterIdentity& id) {
    static std::map<std::string, Plugin> plugins;
    Plugin& p = plugins[id.module_file];
    if (!p.described) {
        p.described = true;
        p.module_path = private_folder() + "/" + id.module_file;
        std::vector<ParamDescription> module_params;
        std::string error;
        p.usable = describe_module(p.module_path, module_params, error);
        if (!p.usable) report(id, p, "cannot load its module: " + error);
        p.params = filter_params(module_params);
    }
    return p;
}

// What the host last set one frei0r parameter to.
struct FrameValue {
    double number = 0;
    f0r_param_color_t colour{0, 0, 0};
    f0r_param_position_t position{0, 0};
    std::string text;
};

// One assignment source of a label: its text and when it was set (0: never).
struct Stamped {
    std::string text;
    uint64_t stamp = 0;
};

struct Instance {
    const FilterIdentity* id = nullptr;
    Plugin* plugin = nullptr;
    int width = 0, height = 0;
    std::unique_ptr<ModuleSession> session;
    int32_t frame = 0;  // frames rendered: the time the module sees

    std::vector<FrameValue> values;  // by frei0r index
    uint64_t clock = 0;
    std::vector<Stamped> own;  // by frei0r index (0, settings, unused)
    std::vector<Assignment> settings_pairs;
    std::string settings_error;  // a settings string that did not parse
    uint64_t settings_stamp = 0;

    bool dirty = true;
    bool bad = false;                  // a value is refused: frames pass through
    std::vector<std::string> applied;  // the text each module parameter last took
};

void set_own(Instance& in, int index, std::string text) {
    Stamped& s = in.own[static_cast<size_t>(index)];
    if (s.stamp != 0 && s.text == text) return;  // the same value again (MLT sets every frame)
    s.text = std::move(text);
    s.stamp = ++in.clock;
    in.dirty = true;
}

void set_settings(Instance& in, const std::string& text) {
    if (in.settings_stamp != 0 && in.values[0].text == text) return;
    in.values[0].text = text;
    in.settings_stamp = ++in.clock;
    in.settings_error.clear();
    if (!parse_settings(text, in.settings_pairs, in.settings_error)) in.settings_pairs.clear();
    in.dirty = true;
}

void report(Instance& in, const std::string& message) {
    report(*in.id, *in.plugin, message);
}

// Brings the module's values up to what was set; each refused value gives one line.
void apply_values(Instance& in) {
    in.dirty = false;
    in.bad = false;
    if (!in.settings_error.empty()) {
        report(in, "settings: " + in.settings_error + "; frames pass through unchanged");
        in.bad = true;
    }
    // The settings text of each label (the later of repeated pairs), and labels the module does
    // not have, which the module session refuses with the nearest labels.
    std::map<std::string, const std::string*> from_settings;
    for (const Assignment& a : in.settings_pairs) from_settings[a.label] = &a.text;
    std::map<std::string, size_t> index_of;
    for (size_t i = 1; i < in.plugin->params.size(); ++i) index_of[in.plugin->params[i].name] = i;
    for (const Assignment& a : in.settings_pairs) {
        if (index_of.count(a.label)) continue;
        std::string error;
        if (!in.session->set(a.label, a.text, error)) {
            report(in, "settings: " + error + "; frames pass through unchanged");
            in.bad = true;
        }
    }
    for (size_t i = 1; i < in.plugin->params.size(); ++i) {
        const FilterParam& p = in.plugin->params[i];
        const Stamped& own = in.own[i];
        auto s = from_settings.find(p.name);
        const std::string* text = &p.module.default_text;
        const char* source = "";
        if (s != from_settings.end() && in.settings_stamp > own.stamp) {
            text = s->second;
            source = "settings: ";
        } else if (own.stamp != 0) {
            text = &own.text;
        }
        if (*text == in.applied[i]) continue;
        std::string error;
        if (in.session->set(p.name, *text, error)) {
            in.applied[i] = *text;
        } else {
            report(in, source + error + "; frames pass through unchanged");
            in.bad = true;
        }
    }
}

void pass_through(const Instance& in, const uint32_t* inframe, uint32_t* outframe) {
    if (inframe != outframe)
        std::memcpy(outframe, inframe, static_cast<size_t>(in.width) * in.height * 4);
}

Instance* live(void* instance) {
    return static_cast<Instance*>(instance);
}

}  // namespace

// The parameter list is read from the module when a host first asks for it and kept while the
// library is loaded (ffmpeg calls init and deinit once per filter of a graph, MLT may ask for
// the list before init); modules are loaded by the instances, so there is nothing to set up or
// down here.
int filter_init(const FilterIdentity&) {
    return 1;
}

void filter_deinit(const FilterIdentity&) {}

void filter_plugin_info(const FilterIdentity& id, void* out) {
    auto* info = static_cast<f0r_plugin_info_t*>(out);
    if (!info) return;
    int count = 1;
    try {
        std::lock_guard<std::mutex> lock(process_lock());
        count = static_cast<int>(plugin(id).params.size());
    } catch (...) {
    }
    info->name = id.plugin_name;
    info->author = "Tessaline";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 1;
    info->minor_version = 0;
    info->num_params = count;
    info->explanation =
        "Frost ornaments grown along the edges of the frame, drawn as lit, refracting glass";
}

void filter_param_info(const FilterIdentity& id, void* out, int index) {
    auto* info = static_cast<f0r_param_info_t*>(out);
    if (!info) return;
    try {
        std::lock_guard<std::mutex> lock(process_lock());
        const Plugin& p = plugin(id);
        if (index < 0 || static_cast<size_t>(index) >= p.params.size()) {
            info->name = "";
            info->type = F0R_PARAM_STRING;
            info->explanation = "no such parameter";
            return;
        }
        // The table lives as long as the library: the strings stay valid.
        const FilterParam& param = p.params[static_cast<size_t>(index)];
        info->name = param.name.c_str();
        info->type = static_cast<int>(param.type);
        info->explanation = param.explanation.c_str();
    } catch (...) {
        info->name = "";
        info->type = F0R_PARAM_STRING;
        info->explanation = "";
    }
}

void* filter_construct(const FilterIdentity& id, unsigned width, unsigned height) {
    try {
        std::lock_guard<std::mutex> lock(process_lock());
        Plugin& p = plugin(id);
        if (!p.usable) return nullptr;  // reported when the module was looked for
        auto in = std::make_unique<Instance>();
        in->id = &id;
        in->plugin = &p;
        in->width = static_cast<int>(width);
        in->height = static_cast<int>(height);
        if (width == 0 || height == 0 || width > 30000 || height > 30000) {
            report(id, p, "no instance for a frame of " + std::to_string(width) + "x" +
                              std::to_string(height));
            return nullptr;
        }
        std::string error;
        in->session = ModuleSession::open(p.module_path, in->width, in->height, error);
        if (!in->session) {
            report(id, p, "no instance: " + error);
            return nullptr;
        }
        const size_t n = p.params.size();
        in->values.resize(n);
        in->own.resize(n);
        in->applied.resize(n);
        for (size_t i = 1; i < n; ++i) {
            const ParamDescription& d = p.params[i].module;
            FrameValue& v = in->values[i];
            v.number = d.default_number;
            v.colour = {d.default_rgb[0] / 255.0f, d.default_rgb[1] / 255.0f,
                        d.default_rgb[2] / 255.0f};
            v.position = {d.default_x, d.default_y};
            v.text = d.default_text;
            in->applied[i] = d.default_text;  // the session starts at the defaults
        }
        in->dirty = false;
        return in.release();
    } catch (...) {
        report(id.filter_name, "no instance: out of memory");
        return nullptr;
    }
}

void filter_destruct(void* instance) {
    try {
        std::lock_guard<std::mutex> lock(process_lock());
        delete live(instance);
    } catch (...) {
    }
}

void filter_set_param(void* instance, void* param, int index) {
    Instance* in = live(instance);
    if (!in || !param || index < 0 || static_cast<size_t>(index) >= in->values.size()) return;
    try {
        std::lock_guard<std::mutex> lock(process_lock());
        const FilterParam& p = in->plugin->params[static_cast<size_t>(index)];
        FrameValue& v = in->values[static_cast<size_t>(index)];
        switch (p.type) {
            case FrameParamType::string: {
                const char* text = *static_cast<f0r_param_string*>(param);
                const std::string s = text ? text : "";
                if (p.settings) {
                    set_settings(*in, s);
                } else {
                    v.text = s;
                    set_own(*in, index, s);
                }
                break;
            }
            case FrameParamType::boolean:
            case FrameParamType::number:
                v.number = *static_cast<double*>(param);
                set_own(*in, index, number_text(p.module, v.number));
                break;
            case FrameParamType::colour:
                v.colour = *static_cast<f0r_param_color_t*>(param);
                set_own(*in, index, colour_text(v.colour.r, v.colour.g, v.colour.b));
                break;
            case FrameParamType::position:
                v.position = *static_cast<f0r_param_position_t*>(param);
                set_own(*in, index,
                        position_text(v.position.x, v.position.y, in->width, in->height));
                break;
        }
    } catch (...) {
        report(in->id->filter_name, "a parameter could not be stored: out of memory");
    }
}

void filter_get_param(void* instance, void* param, int index) {
    Instance* in = live(instance);
    if (!in || !param || index < 0 || static_cast<size_t>(index) >= in->values.size()) return;
    std::lock_guard<std::mutex> lock(process_lock());
    const FilterParam& p = in->plugin->params[static_cast<size_t>(index)];
    FrameValue& v = in->values[static_cast<size_t>(index)];
    switch (p.type) {
        case FrameParamType::string:
            *static_cast<f0r_param_string*>(param) = const_cast<char*>(v.text.c_str());
            break;
        case FrameParamType::boolean:
        case FrameParamType::number:
            *static_cast<double*>(param) = v.number;
            break;
        case FrameParamType::colour:
            *static_cast<f0r_param_color_t*>(param) = v.colour;
            break;
        case FrameParamType::position:
            *static_cast<f0r_param_position_t*>(param) = v.position;
            break;
    }
}

void filter_update(void* instance, double /*time*/, const uint32_t* inframe,
                   uint32_t* outframe) {
    // The host's time is not used: MLT passes seconds, ffmpeg milliseconds or a "no
    // timestamp" value, and nothing the modules draw depends on it. The module sees the
    // frames numbered as they come.
    Instance* in = live(instance);
    if (!in || !inframe || !outframe) return;
    try {
        std::lock_guard<std::mutex> lock(process_lock());
        if (in->dirty) apply_values(*in);
        if (in->bad) {
            pass_through(*in, inframe, outframe);
            return;
        }
        std::string error;
        const bool rendered =
            in->session->render(in->frame, reinterpret_cast<const uint8_t*>(inframe),
                                reinterpret_cast<uint8_t*>(outframe), error);
        ++in->frame;
        if (rendered) {
            in->plugin->last_report.clear();
            return;
        }
        // One line for a run of frames failing alike.
        report(*in, error + "; frames pass through unchanged");
        pass_through(*in, inframe, outframe);
    } catch (...) {
        report(in->id->filter_name, "out of memory; the frame passes through unchanged");
        pass_through(*in, inframe, outframe);
    }
}

}  // namespace tessaline_frei0r
