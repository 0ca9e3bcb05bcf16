// The filters' one coupling to the host core library: a RenderSession of host/render.h over a
// layer of the frame's size, values through the host's text reader, the frame handed over as
// the input layer in the host's pixel order.
#include "frei0r/module_session.h"

#include <map>
#include <memory>

#include "host/effect_instance.h"
#include "host/io/image.h"
#include "host/io/param_text.h"
#include "host/io/png_io.h"
#include "host/masks.h"
#include "host/module_loader.h"
#include "host/param_store.h"
#include "host/render.h"
#include "host/render_images.h"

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
    std::unique_ptr<LoadedModule> module = load_module(path, error);
    if (!module) {
        if (error.find(path) == std::string::npos) error = path + ": " + error;
        return nullptr;
    }
    std::shared_ptr<LoadedModule> shared(std::move(module));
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
            d.choices = split_choices(p.registered.u.pd.namesptr);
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

}  // namespace

struct ModuleSession::State {
    std::shared_ptr<LoadedModule> module;
    RenderSession session;
    // The value of each parameter as the session opened, for "no image" / "no mask".
    std::map<PF_ParamIndex, PF_ParamDef> opening_values;

    ~State() { close_render(session); }  // the session goes before the module
};

bool describe_module(const std::string& path, std::vector<ParamDescription>& params,
                     std::string& error) {
    std::shared_ptr<LoadedModule> module = acquire_module(path, error);
    if (!module) return false;
    std::unique_ptr<EffectInstance> effect =
        create_effect(*module, kDescribeWidth, kDescribeHeight);
    if (PF_Err err = start_effect(*effect)) {
        error = path + ": parameter or sequence setup failed with error " + pf_error_text(err);
        return false;
    }
    params.clear();
    for (PF_ParamIndex i = 1; i <= stored_param_count(effect->params); ++i) {
        ParamDescription d;
        if (describe_param(*stored_param(effect->params, i), kDescribeWidth, kDescribeHeight, d))
            params.push_back(std::move(d));
    }
    finish_effect(*effect);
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
    RenderOptions options;  // the built-in background until the first frame replaces it
    options.width = width;
    options.height = height;
    RenderStatus opened = open_render(*state->module, options, state->session);
    if (!opened.ok()) {
        error = opened.message;
        return nullptr;
    }
    EffectInstance& effect = *state->session.effect;
    for (PF_ParamIndex i = 1; i <= stored_param_count(effect.params); ++i)
        state->opening_values[i] = stored_param(effect.params, i)->value;
    return std::unique_ptr<ModuleSession>(new ModuleSession(std::move(state)));
}

bool ModuleSession::set(const std::string& label, const std::string& text, std::string& error) {
    RenderSession& s = state_->session;
    EffectInstance& effect = *s.effect;
    host_io::Result<size_t> found = host_io::find_label(param_labels(effect), label);
    if (!found.ok()) {
        error = found.error;
        return false;
    }
    const PF_ParamIndex index = static_cast<PF_ParamIndex>(found.value);
    StoredParam* p = stored_param(effect.params, index);
    const std::string quoted = "\"" + label + "\": ";
    switch (p->value.param_type) {
        case PF_Param_LAYER: {
            if (text.empty()) {
                effect.layer_params.erase(index);
                s.layer_images.erase(index);
                return true;
            }
            host_io::PngReadOptions eight;
            eight.depth = host_io::PngDepth::eight;
            host_io::Result<host_io::Image> full = host_io::read_png(text, eight);
            if (!full.ok()) {
                error = quoted + full.error;
                return false;
            }
            host_io::Result<host_io::Image> layer = padded_image(full.value);
            if (!layer.ok()) {
                error = quoted + layer.error;
                return false;
            }
            s.layer_images[index] = std::move(layer.value);
            effect.layer_params[index] = host_io::layer_view(s.layer_images[index]);
            return true;
        }
        case PF_Param_PATH:
            if (text.empty()) {
                p->value = state_->opening_values[index];
                return true;
            }
            return apply_mask_options(effect, {label + "=" + text}, error);
        default: {
            host_io::Status status =
                host_io::set_param_from_text(p->value, text, s.layer_width, s.layer_height);
            if (!status.ok()) error = status.error;
            return status.ok();
        }
    }
}

bool ModuleSession::render(int32_t frame, const uint8_t* rgba_in, uint8_t* rgba_out,
                           std::string& error) {
    RenderSession& s = state_->session;
    const int32_t w = s.layer_width, h = s.layer_height;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* from = rgba_in + static_cast<size_t>(y) * w * 4;
        PF_Pixel* to = s.input.row8(y);
        for (int32_t x = 0; x < w; ++x, from += 4)
            to[x] = PF_Pixel{from[3], from[0], from[1], from[2]};
    }
    host_io::Image output;
    RenderStatus rendered = render_frame(s, frame, output);
    if (!rendered.ok()) {
        error = rendered.message;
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
