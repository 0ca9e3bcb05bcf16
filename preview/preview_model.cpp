/*
 * Holds one loaded module open in two render sessions, full size and draft, and answers the page's
 * requests from them as JSON, PNG bytes or text. open builds it all; set_values writes each value
 * to both sessions so that they stay alike. The controls, the panel, the dialogs and the preset
 * come from the full session's effect, while the draft serves quick renders. Public calls take
 * lock_ and run one at a time; only gate_ is asked during a render, to drop it once a newer
 * request has come. Pictures pass through files in the scratch directory.
 */
#include "preview/preview_model.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "host/io/param_text.h"
#include "host/io/param_types.h"
#include "host/io/png_io.h"
#include "host/module_names.h"
#include "host/param_store.h"
#include "host/param_utils_suite.h"
#include "host/preset.h"

namespace preview {

namespace {

using Json = nlohmann::ordered_json;
using host_io::Result;
using host_io::Status;

// A message of the command line's shape ("--set: ...") as the page shows it, beside a control.
std::string page_reason(std::string message) {
    // Only the first prefix that matches is cut off; a message with neither comes back as it is.
    // compare clips at the message's end, so one shorter than the prefix is no problem.
    for (const char* prefix : {"--set: ", "--set "}) {
        const std::string p = prefix;
        if (message.compare(0, p.size(), p) == 0) return message.substr(p.size());
    }
    return message;
}

// An empty string means the type has no text form. command_line relies on this to leave such
// parameters out.
std::string value_text(const PF_ParamDef& def) {
    const host_io::ParamType* type = host_io::find_param_type(def.param_type);
    if (!type || !type->format) return "";
    return type->format(def);
}

// PF_Fixed has 16 fraction bits: 98304 / 65536 is 1.5.
double fixed_value(PF_Fixed v) {
    return static_cast<double>(v) / 65536.0;
}

}  // namespace

// Quotes for a POSIX shell, leaving plain words bare for readability. Empty text must become '' or
// the argument would vanish.
std::string shell_quote(const std::string& text) {
    bool plain = !text.empty();
    for (char c : text) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
                          c == '/' || c == ',' || c == '%' || c == '=' || c == '#' || c == ':';
        if (!safe) plain = false;
    }
    // '#' is harmless inside a word but starts a comment at its beginning, so a leading one forces
    // quotes.
    if (plain && text[0] != '#') return text;
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped ' added
        // and the quote opened again: it's becomes 'it'\''s'.
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

Result<std::unique_ptr<PreviewModel>> PreviewModel::open(const PreviewOptions& options) {
    using R = Result<std::unique_ptr<PreviewModel>>;
    // Owned from the start, so each early return below destroys a partly built model; the
    // destructor therefore tests its sessions for null.
    std::unique_ptr<PreviewModel> m(new PreviewModel());
    m->options_ = options;
    m->module_arg_ = options.module;

    Result<std::string> path = resolve_module(options.module);
    if (!path.ok()) return R::failure(path);
    Result<std::unique_ptr<LoadedModule>> loaded = load_module(path.value);
    if (!loaded.ok()) return R::failure(loaded);
    m->module_ = std::move(loaded.value);
    m->module_name_ = m->module_->identity.name;

    host_io::Image input;
    SessionOptions session;
    session.width = options.width;
    session.height = options.height;
    // An input picture decides the layer size; the width and height of the options count only
    // without one.
    if (!options.input_path.empty()) {
        host_io::PngReadOptions read;
        read.depth = host_io::PngDepth::eight;
        Result<host_io::Image> image = host_io::read_png(options.input_path, read);
        if (!image.ok()) return R::failure(image);
        input = std::move(image.value);
        session.width = input.width;
        session.height = input.height;
    }
    if (Status s = check_session_options(session); !s.ok()) return R::failure(s);
    const host_io::Image* in = options.input_path.empty() ? nullptr : &input;

    auto full = RenderSession::open(*m->module_, session, in);
    if (!full.ok()) return R::failure(full);
    m->full_ = std::move(full.value);
    SessionOptions reduced = session;
    // The draft differs from the full session in nothing but this, so the same values and input
    // give the same picture at lower resolution.
    reduced.downsample = kDraftDownsample;
    auto draft = RenderSession::open(*m->module_, reduced, in);
    if (!draft.ok()) return R::failure(draft);
    m->draft_ = std::move(draft.value);

    EffectInstance& effect = *m->full_->effect();
    const int32_t count = stored_param_count(effect.params);
    // Parameter indices start at 1, so slot 0 stays empty and the list has count + 1 entries. The
    // texts are taken before any set_values, which makes them the defaults command_line compares
    // with.
    m->default_text_.assign(static_cast<size_t>(count) + 1, "");
    for (PF_ParamIndex i = 1; i <= count; ++i)
        m->default_text_[static_cast<size_t>(i)] = value_text(stored_param(effect.params, i)->value);

    // The Effect Controls window: the "Information" control area at the size it was registered.
    int32_t panel_w = kPanelDefaultWidth, panel_h = kPanelDefaultHeight;
    // The first control area with a positive size wins; without one the panel keeps its default
    // size.
    for (PF_ParamIndex i = 1; i <= count; ++i) {
        const PF_ParamDef& d = stored_param(effect.params, i)->registered;
        if (d.param_type == PF_Param_NO_DATA && (d.ui_flags & PF_PUI_CONTROL) && d.ui_width > 0 &&
            d.ui_height > 0) {
            panel_w = d.ui_width;
            panel_h = d.ui_height;
            break;
        }
    }
    m->panel_ = create_host_panel(kPanelDefaultLeft, kPanelDefaultTop, panel_w, panel_h);
    if (!m->panel_) return R::failure("the Effect Controls panel cannot be made");
    m->window_ = std::make_unique<HostMainWindow>();
    attach_panel(effect, *m->panel_);
    attach_main_window(effect, *m->window_);
    // Run once here so that what the module greys for its starting values is settled before the
    // page first asks for the controls.
    if (Status s = m->update_ui(); !s.ok()) return R::failure(s);
    return R::success(std::move(m));
}

// The panel is detached while the full session still has its effect, and only then are the
// sessions closed. Either may be missing when open failed midway.
PreviewModel::~PreviewModel() {
    if (full_ && full_->effect()) detach_panel(*full_->effect());
    if (draft_) draft_->close();
    if (full_) full_->close();
}

// Expects lock_ to be held, except in open, where nobody else has the model yet. Only the full
// session's effect gets the command, as the enabled states are read from there.
Status PreviewModel::update_ui() {
    if (PF_Err err = run_command(*full_->effect(), PF_Cmd_UPDATE_PARAMS_UI))
        return Status::module_failure("the update-UI command", err);
    return Status::success();
}

Json PreviewModel::controls() {
    std::lock_guard<std::mutex> hold(lock_);
    EffectInstance& effect = *full_->effect();
    Json list = Json::array();
    const int32_t count = stored_param_count(effect.params);
    for (PF_ParamIndex i = 1; i <= count; ++i) {
        const StoredParam& p = *stored_param(effect.params, i);
        // Type, label and ranges come from the definition as registered; the value comes from the
        // current one, p.value.
        const PF_ParamDef& d = p.registered;
        Json c = {{"index", i},
                  {"label", host_io::param_label(d)},
                  {"type", host_io::param_type_name(d.param_type)},
                  {"enabled", param_enabled(effect, i)},
                  {"value", value_text(p.value)}};
        switch (d.param_type) {
            case PF_Param_SLIDER:
                c["valid"] = {d.u.sd.valid_min, d.u.sd.valid_max};
                c["slider"] = {d.u.sd.slider_min, d.u.sd.slider_max};
                c["precision"] = 0;
                break;
            case PF_Param_FIX_SLIDER:
                c["valid"] = {fixed_value(d.u.fd.valid_min), fixed_value(d.u.fd.valid_max)};
                c["slider"] = {fixed_value(d.u.fd.slider_min), fixed_value(d.u.fd.slider_max)};
                c["precision"] = d.u.fd.precision;
                break;
            case PF_Param_ANGLE:
                // Equal bounds, such as 0 and 0, mean the angle has no range, and the "valid" key
                // is left out.
                if (d.u.ad.valid_min < d.u.ad.valid_max)
                    c["valid"] = {fixed_value(d.u.ad.valid_min), fixed_value(d.u.ad.valid_max)};
                break;
            case PF_Param_POPUP:
                c["choices"] = host_io::popup_choices(d.u.pd);
                break;
            case PF_Param_CHECKBOX:
                c["text"] = p.checkbox_text;
                break;
            case PF_Param_NO_DATA:
                c["custom_ui"] = (d.ui_flags & PF_PUI_CONTROL) != 0;
                c["ui_size"] = {d.ui_width, d.ui_height};
                break;
            default:
                break;
        }
        list.push_back(std::move(c));
    }
    return Json{{"module", module_name_},
                {"module_arg", module_arg_},
                {"layer", {full_->layer_width(), full_->layer_height()}},
                {"draft_downsample", kDraftDownsample},
                {"params", std::move(list)}};
}

// The caller must hold lock_. std::mutex is not recursive, so a method that already holds it has
// to use this and not state().
Json PreviewModel::state_locked() {
    EffectInstance& effect = *full_->effect();
    Json values = Json::object(), enabled = Json::object();
    const int32_t count = stored_param_count(effect.params);
    for (PF_ParamIndex i = 1; i <= count; ++i) {
        const StoredParam& p = *stored_param(effect.params, i);
        const std::string label = host_io::param_label(p.registered);
        // The label is the key here, so a parameter without one cannot be listed, and of two with
        // the same label the later one's value stands.
        if (label.empty()) continue;
        values[label] = value_text(p.value);
        enabled[label] = param_enabled(effect, i);
    }
    return Json{{"values", std::move(values)}, {"enabled", std::move(enabled)}};
}

Json PreviewModel::state() {
    std::lock_guard<std::mutex> hold(lock_);
    return state_locked();
}

// Takes all fields or none: the first refused one puts back what the earlier ones changed, in both
// sessions, and `refusal` (may be null) says which it was.
Status PreviewModel::set_values(const std::vector<FormField>& fields, SetRefusal* refusal) {
    std::lock_guard<std::mutex> hold(lock_);
    // What each parameter held before, to put back when a value is refused.
    std::vector<std::pair<PF_ParamIndex, std::pair<PF_ParamDef, PF_ParamDef>>> before;
    auto restore = [&] {
        // Backwards, because a name may come twice. If a value went from 1 to 2 to 3, the saved
        // values are 1 and 2; undoing the last first ends at 1.
        for (auto it = before.rbegin(); it != before.rend(); ++it) {
            full_->value(it->first) = it->second.first;
            draft_->value(it->first) = it->second.second;
        }
    };
    for (const FormField& f : fields) {
        Result<PF_ParamIndex> index = full_->find(f.name);
        Status s = index;
        if (index.ok()) {
            // Saved before either session is written, so a value the full session took and the
            // draft refused is undone as well.
            before.push_back({index.value, {full_->value(index.value), draft_->value(index.value)}});
            s = full_->set(f.name, f.value);
            if (s.ok()) s = draft_->set(f.name, f.value);
        }
        if (!s.ok()) {
            restore();
            // The name stays empty when no such parameter was found, as there is then no control
            // to show the reason beside.
            if (refusal) *refusal = SetRefusal{index.ok() ? f.name : "", page_reason(s.error)};
            return s;
        }
    }
    // Sent once after the last field, so the module judges the finished set of values and not a
    // half-changed one.
    return update_ui();
}

// Goes through a file because write_png writes to a path. Names are reused and overwritten, so the
// caller must hold lock_ until the bytes are read back.
Result<std::string> PreviewModel::encode(const host_io::Image& image, const std::string& name) {
    const std::string path = options_.scratch_dir + "/" + name;
    if (Status s = host_io::write_png(path, image); !s.ok()) return Result<std::string>::failure(s);
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened also ends up here, with no bytes read.
    if (bytes.empty()) return Result<std::string>::failure(Status::io_failure(path + ": not read back"));
    return Result<std::string>::success(std::move(bytes));
}

// An outdated request is a success with an empty Frame and *stale set, so the caller has to look
// at *stale before using the frame.
Result<Frame> PreviewModel::render(bool draft, uint64_t number, bool* stale) {
    std::lock_guard<std::mutex> hold(lock_);
    *stale = gate_.stale(number);
    // A newer request may have come while this one waited for lock_; it is then dropped without
    // starting the module.
    if (*stale) return Result<Frame>::success(Frame{});
    RenderSession& s = draft ? *draft_ : *full_;
    host_io::Image output;
    FrameStats stats;
    // A newer request stops this render midway: the module asks, and gives everything back.
    s.set_stop_request([this, number] { return gate_.stale(number); });
    in_flight_ = true;
    const Status r = s.render(0, output, &stats);
    in_flight_ = false;
    // The callback holds this request's number. Left in place, it would judge the session's next
    // render by an old number, so it is removed before any of the returns below.
    s.set_stop_request({});
    // Both conditions are needed: a cancel while this request is still the newest was the module's
    // own doing and is reported as a failure. stopped_ counts only renders cut off midway, not
    // those dropped before they began.
    if (r.code == PF_Interrupt_CANCEL && gate_.stale(number)) {
        ++stopped_;
        *stale = true;
        return Result<Frame>::success(Frame{});
    }
    if (!r.ok()) return Result<Frame>::failure(r);
    Frame f;
    f.width = output.width;
    f.height = output.height;
    f.downsample = s.options().downsample;
    f.render_ms = stats.render_call_ms;
    Result<std::string> png = encode(output, draft ? "draft.png" : "frame.png");
    if (!png.ok()) return Result<Frame>::failure(png);
    f.png = std::move(png.value);
    return Result<Frame>::success(std::move(f));
}

Result<std::string> PreviewModel::panel_png() {
    std::lock_guard<std::mutex> hold(lock_);
    if (PF_Err err = send_panel_draw(*full_->effect(), *panel_))
        return Result<std::string>::failure(Status::module_failure("the draw event", err));
    return encode(panel_image(*panel_), "panel.png");
}

Result<std::string> PreviewModel::hover_png(int32_t x, int32_t y) {
    std::lock_guard<std::mutex> hold(lock_);
    // x and y count from the panel's corner, while the event wants window coordinates: with the
    // panel's left edge at 10, x = 5 is sent as 15.
    if (PF_Err err = send_panel_hover(*full_->effect(), *panel_, panel_->left + x, panel_->top + y))
        return Result<std::string>::failure(Status::module_failure("the hover event", err));
    return encode(panel_image(*panel_), "panel.png");
}

// Clears what an earlier click or About left in the window, so the caller finds only what its own
// command opened or showed. Call it with lock_ held, before sending the command.
HostMainWindow& PreviewModel::fresh_window() {
    HostMainWindow& w = *window_;
    w.opened.clear();
    w.shown.clear();
    w.next_input = 0;
    w.script = {press_escape()};  // a dialog the module shows is closed as the user would
    return w;
}

Result<PreviewModel::Click> PreviewModel::click(int32_t x, int32_t y) {
    std::lock_guard<std::mutex> hold(lock_);
    HostMainWindow& w = fresh_window();
    if (PF_Err err = send_panel_click(*full_->effect(), *panel_, panel_->left + x, panel_->top + y))
        return Result<Click>::failure(Status::module_failure("the click event", err));
    Click c;
    c.opened = w.opened;
    // A click need not show a dialog; caption and picture then stay empty. If several were shown,
    // only the first is reported.
    if (!w.shown.empty() && w.shown.front().image.width > 0) {
        c.dialog_caption = w.shown.front().caption;
        Result<std::string> png = encode(w.shown.front().image, "dialog.png");
        if (!png.ok()) return Result<Click>::failure(png);
        c.dialog_png = std::move(png.value);
    }
    // Encoded after the event, so the picture shows the panel as the click left it.
    Result<std::string> panel = encode(panel_image(*panel_), "panel.png");
    if (!panel.ok()) return Result<Click>::failure(panel);
    c.panel_png = std::move(panel.value);
    return Result<Click>::success(std::move(c));
}

Result<std::string> PreviewModel::about_png() {
    std::lock_guard<std::mutex> hold(lock_);
    HostMainWindow& w = fresh_window();
    if (PF_Err err = run_command(*full_->effect(), PF_Cmd_ABOUT))
        return Result<std::string>::failure(Status::module_failure("the About command", err));
    // Unlike a click, About has to show a dialog. The command itself reported no error here, hence
    // the code 0.
    if (w.shown.empty() || w.shown.front().image.width == 0)
        return Result<std::string>::failure(Status::module_failure("the About command", 0));
    return encode(w.shown.front().image, "about.png");
}

Json PreviewModel::preset() {
    std::lock_guard<std::mutex> hold(lock_);
    return preset_values(*full_->effect());
}

// Builds the command that renders the current values at full size, naming only what differs from
// the defaults.
std::string PreviewModel::command_line(const std::string& program) {
    std::lock_guard<std::mutex> hold(lock_);
    std::string line = program + " render " + shell_quote(module_arg_) + " -o frame.png";
    // --size is left out beside an input picture, which sets the size itself, and for 1920x1080;
    // 1280 by 720 adds "--size 1280x720".
    if (!options_.input_path.empty()) line += " -i " + shell_quote(options_.input_path);
    else if (options_.width != 1920 || options_.height != 1080)
        line += " --size " + std::to_string(options_.width) + "x" + std::to_string(options_.height);
    EffectInstance& effect = *full_->effect();
    const int32_t count = stored_param_count(effect.params);
    for (PF_ParamIndex i = 1; i <= count; ++i) {
        const StoredParam& p = *stored_param(effect.params, i);
        const std::string text = value_text(p.value);
        // Compared as text, so a change too small to show in the text form counts as the default.
        if (text.empty() || text == default_text_[static_cast<size_t>(i)]) continue;
        // Label and value are quoted as one word, so a label with a space still arrives as a
        // single argument: 'Grid Size=12'.
        line += " --set " + shell_quote(host_io::param_label(p.registered) + "=" + text);
    }
    return line;
}

}  // namespace preview
