// What the preview page shows of one effect, kept in the host core: the effect applied to one
// layer (a render session at full resolution, and a second one over the same module at
// 1/kDraftDownsample resolution for the frames shown while a slider moves, given every value
// the first one is given), the Effect Controls surface around the "Information" panel, and the
// host's main window for the panel's Help and About.
//
// Every call takes the model's lock, so the module is called from one thread at a time whatever
// thread of the server asks. Nothing here throws.
#pragma once

#include <cstdint>
#include <memory>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/effect_controls.h"
#include "host/io/image.h"
#include "host/io/status.h"
#include "host/main_window.h"
#include "host/module_loader.h"
#include "host/render_session.h"
#include "preview/form_query.h"
#include "preview/render_gate.h"

namespace preview {

constexpr int32_t kDraftDownsample = 4;

struct PreviewOptions {
    std::string module;      // a module path, or basement, up or single
    std::string input_path;  // the input layer (PNG); empty: the built-in background
    int32_t width = 1920;    // the background's size (without an input)
    int32_t height = 1080;
    std::string scratch_dir;  // where frames are encoded (a folder the caller owns)
};

struct Frame {
    std::string png;  // the PNG file's bytes
    int32_t width = 0, height = 0;
    int32_t downsample = 1;
    double render_ms = 0;  // the module's render command, as the host timed it
};

// A refused set: the label whose value was refused ("" when the request itself was wrong) and
// why.
struct SetRefusal {
    std::string label;
    std::string reason;
};

class PreviewModel {
  public:
    static host_io::Result<std::unique_ptr<PreviewModel>> open(const PreviewOptions& options);
    ~PreviewModel();

    // Every parameter as registered, in order (group starts and ends included): index, label,
    // type, ranges, choices, its value as text and whether it is enabled; plus the module's
    // name, the layer's size and the draft factor.
    nlohmann::ordered_json controls();
    // Values as text and enabled flags, by label.
    nlohmann::ordered_json state();

    // Sets every field "Label=value text" (as --set takes it), all or none: the first refused
    // value leaves every parameter as it was. Afterwards runs the update-UI command.
    host_io::Status set_values(const std::vector<FormField>& fields, SetRefusal* refusal);

    // Renders frame 0 at full resolution or as a draft, when `number` is still the newest
    // render request (gate()); `*stale` tells that it was dropped: before it started, or
    // stopped midway (the module's abort callback) once a newer request was noted.
    host_io::Result<Frame> render(bool draft, uint64_t number, bool* stale);
    LatestRequestGate& gate() { return gate_; }
    // Whether a render is in flight, and how many were stopped midway by a newer request.
    bool render_in_flight() const { return in_flight_.load(); }
    uint64_t stopped_renders() const { return stopped_.load(); }

    // The "Information" control area as the module drew it (PNG), after a draw event, a hover
    // at (x, y) of the panel, or a click there; a click's outcome goes into `*opened` (targets
    // the module opened) and `*dialog` (the dialog it showed, PNG, or empty).
    host_io::Result<std::string> panel_png();
    host_io::Result<std::string> hover_png(int32_t x, int32_t y);
    struct Click {
        std::vector<OpenedTarget> opened;
        std::string dialog_png;
        std::string dialog_caption;
        std::string panel_png;
    };
    host_io::Result<Click> click(int32_t x, int32_t y);
    // The About box as the About command shows it (closed with Escape), PNG.
    host_io::Result<std::string> about_png();

    // The current values as a preset (host/preset.h), and as a `tessaline render` command line.
    nlohmann::ordered_json preset();
    std::string command_line(const std::string& program = "tessaline");

    const std::string& module_name() const { return module_name_; }

  private:
    PreviewModel() = default;
    host_io::Status update_ui();
    host_io::Result<std::string> encode(const host_io::Image& image, const std::string& name);
    nlohmann::ordered_json state_locked();
    // The main window with no record of earlier opens and dialogs, answering Escape.
    HostMainWindow& fresh_window();

    std::mutex lock_;
    LatestRequestGate gate_;
    std::atomic<bool> in_flight_{false};
    std::atomic<uint64_t> stopped_{0};
    PreviewOptions options_;
    std::string module_arg_;  // as the command line names it
    std::string module_name_;
    std::unique_ptr<LoadedModule> module_;
    std::unique_ptr<RenderSession> full_;
    std::unique_ptr<RenderSession> draft_;
    std::unique_ptr<HostPanel> panel_;
    std::unique_ptr<HostMainWindow> window_;
    std::vector<std::string> default_text_;  // by index: each value's text when opened
};

// `text` quoted for a POSIX shell when it needs it.
std::string shell_quote(const std::string& text);

}  // namespace preview
