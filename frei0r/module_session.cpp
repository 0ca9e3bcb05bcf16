// The filters' one coupling to the host core library: a render session (host/render_session.h)
// over a layer of the frame's size, values set by label as --set text, the frame handed over as
// the input layer in the host's pixel order (alpha, red, green, blue; straight alpha).
#include "frei0r/module_session.h"

#include <map>
#include <memory>

#include "host/effect_instance.h"
#include "host/io/image.h"
#include "host/io/param_text.h"
#include "host/io/param_types.h"
#include "host/module_loader.h"
#include "host/param_store.h"
#include "host/render_session.h"

namespace tessaline_frei0r {

namespace {

// The size of the layer the parameter list is read over (point defaults are percentages, so
// the size does not show in the description).
constexpr int32_t kDescribeWidth = 640;
constexpr int32_t kDescribeHeight = 360;

// Loaded modules by path, shared by the sessions of one path: a module is loaded (global
// setup) once however many instances use it, and unloaded with the last of them.
std::map<std::string, std::weak_ptr<LoadedModule>>& loaded_modules() {
    static std::map<std::string, std::weak_ptr<LoadedModule>> modules;
    return modules;
}

std::shared_ptr<LoadedModule> acquire_module(const std::string& path, std::string& error) {
    std::weak_ptr<LoadedModule>& slot = loaded_modules()[path];
    if (std::shared_ptr<LoadedModule> held = slot.lock()) return held;
    host_io::Result<std::unique_ptr<LoadedModule>> loaded = load_module(path);
    if (!loaded.ok()) {
        error = loaded.error;
        if (error.find(path) == std::string::npos) error = path + ": " + error;
        return nullptr;
    }
    std::shared_ptr<LoadedModule> shared(std::move(loaded.value));
    slot = shared;
    return shared;
}

double fixed_value(PF_Fixed v) {
    return static_cast<double>(v) / 65536.0;
}

bool describe_param(const StoredParam& p, int32_t width, int32_t height,
                    ParamDescription& d) {
    const PF_ParamDef& v = p.value;
    d.label = host_io::param_label(p.registered);
    d.default_text = host_io::param_value_text(v);
    switch (v.param_type) {
        case PF_Param_CHECKBOX:
            d.kind = ParamKind::checkbox;
            d.default_number = v.u.bd.value ? 1 : 0;
            return true;
        case PF_Param_SLIDER:
            d.kind = ParamKind::integer;
            d.has_range = true;
            d.valid_min = v.u.sd.valid_min;
            d.valid_max = v.u.sd.valid_max;
            d.slider_min = v.u.sd.slider_min;
            d.slider_max = v.u.sd.slider_max;
            d.default_number = v.u.sd.value;
            return true;
        case PF_Param_FIX_SLIDER:
            d.kind = ParamKind::decimal;
            d.has_range = true;
            d.valid_min = fixed_value(v.u.fd.valid_min);
            d.valid_max = fixed_value(v.u.fd.valid_max);
            d.slider_min = fixed_value(v.u.fd.slider_min);
            d.slider_max = fixed_value(v.u.fd.slider_max);
            d.precision = v.u.fd.precision;
            d.default_number = fixed_value(v.u.fd.value);
            return true;
        case PF_Param_ANGLE:
            d.kind = ParamKind::angle;
            d.has_range = v.u.ad.valid_min < v.u.ad.valid_max;
            d.valid_min = fixed_value(v.u.ad.valid_min);
            d.valid_max = fixed_value(v.u.ad.valid_max);
            d.default_number = fixed_value(v.u.ad.value);
            return true;
        case PF_Param_POPUP:
            d.kind = ParamKind::popup;
            d.choices = host_io::split_popup_names(p.registered.u.pd.namesptr);
            d.default_number = v.u.pd.value;
            return true;
        case PF_Param_COLOR:
            d.kind = ParamKind::colour;
            d.default_rgb[0] = v.u.cd.value.red;
            d.default_rgb[1] = v.u.cd.value.green;
            d.default_rgb[2] = v.u.cd.value.blue;
            return true;
        case PF_Param_POINT:
            d.kind = ParamKind::point;
            d.default_x = fixed_value(v.u.td.x_value) / width;
            d.default_y = fixed_value(v.u.td.y_value) / height;
            return true;
        case PF_Param_LAYER:
            d.kind = ParamKind::image;
            d.default_text.clear();
            return true;
        case PF_Param_PATH:
            d.kind = ParamKind::mask;
            d.default_text.clear();
            return true;
        default:
            return false;  // information areas, group marks: no value
    }
}

// The session's messages name the command line's options ("--set: ..."); a filter has none.
std::string without_option(const std::string& error) {
    if (error.rfind("--", 0) != 0) return error;
    const size_t colon = error.find(": ");
    return colon == std::string::npos ? error : error.substr(colon + 2);
}

SessionOptions session_options(int32_t width, int32_t height) {
    SessionOptions options;  // 8-bit worlds, high quality, full resolution, as `render` has it
    options.width = width;
    options.height = height;
    return options;
}

}  // namespace

struct ModuleSession::State {
    std::shared_ptr<LoadedModule> module;
    std::unique_ptr<RenderSession> session;  // declared after the module: destroyed first
    // The value of each parameter as the session opened, for "no mask".
    std::map<PF_ParamIndex, PF_ParamDef> opening_values;
    host_io::Image frame;  // the frame in the host's pixel order, before the session pads it

    ~State() {
        if (session) session->close();
    }
};

bool describe_module(const std::string& path, std::vector<ParamDescription>& params,
                     std::string& error) {
    std::shared_ptr<LoadedModule> module = acquire_module(path, error);
    if (!module) return false;
    host_io::Result<std::unique_ptr<RenderSession>> opened =
        RenderSession::open(*module, session_options(kDescribeWidth, kDescribeHeight));
    if (!opened.ok()) {
        error = path + ": " + opened.error;
        return false;
    }
    const ParamStore& store = opened.value->effect()->params;
    params.clear();
    for (PF_ParamIndex i = 1; i <= stored_param_count(store); ++i) {
        ParamDescription d;
        if (describe_param(*stored_param(store, i), kDescribeWidth, kDescribeHeight, d))
            params.push_back(std::move(d));
    }
    opened.value->close();
    return true;
}

ModuleSession::ModuleSession(std::unique_ptr<State> state) : state_(std::move(state)) {}
ModuleSession::~ModuleSession() = default;

std::unique_ptr<ModuleSession> ModuleSession::open(const std::string& module_path,
                                                   int32_t width, int32_t height,
                                                   std::string& error) {
    auto state = std::make_unique<State>();
    state->module = acquire_module(module_path, error);
    if (!state->module) return nullptr;
    host_io::Result<host_io::Image> frame = host_io::make_image(width, height, false);
    if (!frame.ok()) {
        error = frame.error;
        return nullptr;
    }
    state->frame = std::move(frame.value);
    // The built-in background is the input until the first frame replaces it.
    host_io::Result<std::unique_ptr<RenderSession>> opened =
        RenderSession::open(*state->module, session_options(width, height));
    if (!opened.ok()) {
        error = without_option(opened.error);
        return nullptr;
    }
    state->session = std::move(opened.value);
    const ParamStore& store = state->session->effect()->params;
    for (PF_ParamIndex i = 1; i <= stored_param_count(store); ++i)
        state->opening_values[i] = stored_param(store, i)->value;
    return std::unique_ptr<ModuleSession>(new ModuleSession(std::move(state)));
}

bool ModuleSession::set(const std::string& label, const std::string& text, std::string& error) {
    RenderSession& s = *state_->session;
    host_io::Result<PF_ParamIndex> found = s.find(label);
    if (!found.ok()) {
        error = without_option(found.error);
        return false;
    }
    const PF_ParamIndex index = found.value;
    host_io::Status status;
    switch (s.value(index).param_type) {
        case PF_Param_LAYER:
            if (text.empty()) {
                s.effect()->layer_params.erase(index);  // no layer chosen, as at the start
                return true;
            }
            status = s.set_layer(label, text);
            break;
        case PF_Param_PATH:
            if (text.empty()) {
                s.value(index) = state_->opening_values[index];  // no mask chosen
                return true;
            }
            status = s.set_mask(label, text);
            break;
        default:
            status = s.set(label, text);
            break;
    }
    if (status.ok()) return true;
    error = without_option(status.error);
    // A file's message names the file; the line names the parameter too.
    const std::string quoted = "\"" + label + "\"";
    if (error.find(quoted) == std::string::npos) error = quoted + ": " + error;
    return false;
}

bool ModuleSession::render(int32_t frame, const uint8_t* rgba_in, uint8_t* rgba_out,
                           std::string& error) {
    RenderSession& s = *state_->session;
    host_io::Image& input = state_->frame;
    const int32_t w = input.width, h = input.height;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* from = rgba_in + static_cast<size_t>(y) * w * 4;
        PF_Pixel* to = input.row8(y);
        for (int32_t x = 0; x < w; ++x, from += 4)
            to[x] = PF_Pixel{from[3], from[0], from[1], from[2]};
    }
    if (host_io::Status given = s.set_input(input); !given.ok()) {
        error = without_option(given.error);
        return false;
    }
    host_io::Image output;
    if (host_io::Status rendered = s.render(frame, output); !rendered.ok()) {
        error = without_option(rendered.error);
        return false;
    }
    for (int32_t y = 0; y < h; ++y) {
        const PF_Pixel* from = output.row8(y);
        uint8_t* to = rgba_out + static_cast<size_t>(y) * w * 4;
        for (int32_t x = 0; x < w; ++x, to += 4) {
            to[0] = from[x].red;
            to[1] = from[x].green;
            to[2] = from[x].blue;
            to[3] = from[x].alpha;
        }
    }
    return true;
}

}  // namespace tessaline_frei0r
