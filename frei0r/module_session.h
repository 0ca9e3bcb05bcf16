// A module hosted for a video filter: load it, learn its parameters, set values by label as
// the text `tessaline render --set` takes, and render frames handed over as RGBA8888 (straight
// alpha, rows of width × 4 bytes, top row first).
//
// module_session.cpp is the only file of this folder that talks to the host core library;
// everything above it sees labels, text and RGBA bytes.
//
// Nothing here is thread-safe: the caller serialises every call (the engine's settings are
// process-wide, so renders of different modules must not overlap either).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaline_frei0r {

// How a module parameter takes its value.
enum class ParamKind { checkbox, integer, decimal, angle, popup, colour, point, image, mask };

struct ParamDescription {
    std::string label;
    ParamKind kind = ParamKind::decimal;
    // integer and decimal: the valid and slider ranges in the module's units; angle: the valid
    // range when the module gives one (has_range).
    bool has_range = false;
    double valid_min = 0, valid_max = 0, slider_min = 0, slider_max = 0;
    int precision = 0;                 // decimal places the module shows (decimal)
    std::vector<std::string> choices;  // popup names, in order
    // The default: as a number (checkbox 0/1, integer, decimal, angle in degrees, popup choice
    // number from 1), a colour (0..255 each), a point as a fraction of the layer.
    double default_number = 0;
    uint8_t default_rgb[3] = {0, 0, 0};
    double default_x = 0, default_y = 0;
    // The default as set() takes it back; "" for image and mask (none chosen).
    std::string default_text;
};

// The parameters of the module at `path`, in the module's order (without the input layer,
// information areas and group marks). False with one line in `error` when the module cannot be
// loaded or set up.
bool describe_module(const std::string& path, std::vector<ParamDescription>& params,
                     std::string& error);

class ModuleSession {
  public:
    // Loads the module (once per process and path, shared by the sessions of that path) and
    // runs parameter and sequence setup over a layer of width × height. Null with one line in
    // `error` on failure.
    static std::unique_ptr<ModuleSession> open(const std::string& module_path, int32_t width,
                                               int32_t height, std::string& error);
    // Sequence setdown; the last session of a module unloads it (global setdown).
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    // Sets the parameter `label` from text as `--set "Label=text"` takes it; an image path for
    // a layer parameter and a mask file for a path parameter ("" for none). False with one line
    // naming the label and the reason; the value is then unchanged.
    bool set(const std::string& label, const std::string& text, std::string& error);

    // Renders frame `frame` of the input `rgba_in` into `rgba_out` (both width × height × 4
    // bytes). False with one line on a module error; `rgba_out` is then not written.
    bool render(int32_t frame, const uint8_t* rgba_in, uint8_t* rgba_out, std::string& error);

  private:
    struct State;
    explicit ModuleSession(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace tessaline_frei0r
