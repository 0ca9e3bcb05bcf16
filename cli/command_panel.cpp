// tessaline panel MODULE -o PANEL.png [--hover X,Y] [--click X,Y] [--size WxH]: the
// "Information" panel as the Effect Controls window shows it.
//
// The control area (385 x 88 unless --size says otherwise) lies at (24, 32) of the Effect
// Controls window (host/effect_controls.h). The host sends a draw event for the whole area, then the
// hover (PF_Event_ADJUST_CURSOR) and the click (PF_Event_DO_CLICK) when asked, and writes the
// control area as a PNG. X,Y are panel pixels: (0, 0) is the control area's top-left corner.
// A click prints what the module opened: the help file (with its path, and whether it exists)
// or the About box (which the host then closes with Escape).
#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "host/io/png_io.h"
#include "host/effect_controls.h"
#include "host/main_window.h"

namespace {

struct PanelOptions {
    std::string module;
    std::string output;
    std::string hover;
    std::string click;
    std::string size;
};

// "X,Y" of whole numbers (spaces around them allowed).
bool parse_pair(const std::string& text, char separator, int32_t& a, int32_t& b) {
    const size_t at = text.find(separator);
    if (at == std::string::npos) return false;
    auto number = [](std::string part, int32_t& out) {
        const size_t first = part.find_first_not_of(" \t");
        const size_t last = part.find_last_not_of(" \t");
        if (first == std::string::npos) return false;
        part = part.substr(first, last - first + 1);
        size_t used = 0;
        long v = 0;
        try {
            v = std::stol(part, &used);
        } catch (...) {
            return false;
        }
        if (used != part.size() || v < -30000 || v > 30000) return false;
        out = static_cast<int32_t>(v);
        return true;
    };
    return number(text.substr(0, at), a) && number(text.substr(at + 1), b);
}

std::string point_text(int32_t x, int32_t y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

int run_panel(CliStreams& io, const PanelOptions& options) {
    int32_t width = kPanelDefaultWidth, height = kPanelDefaultHeight;
    if (!options.size.empty() && (!parse_pair(options.size, 'x', width, height) || width < 1 ||
                                  height < 1 || width > 4096 || height > 4096))
        return report_bad_input(
            io, "--size: '" + options.size + "' is not WxH with each side 1 to 4096, e.g. 385x88");
    int32_t hover_x = 0, hover_y = 0, click_x = 0, click_y = 0;
    if (!options.hover.empty() && !parse_pair(options.hover, ',', hover_x, hover_y))
        return report_bad_input(
            io, "--hover: '" + options.hover + "' is not X,Y in panel pixels, e.g. 30,25");
    if (!options.click.empty() && !parse_pair(options.click, ',', click_x, click_y))
        return report_bad_input(
            io, "--click: '" + options.click + "' is not X,Y in panel pixels, e.g. 30,25");

    std::unique_ptr<LoadedModule> module = open_module(io, options.module);
    if (!module) return kExitBadInput;
    std::unique_ptr<HostPanel> panel =
        create_host_panel(kPanelDefaultLeft, kPanelDefaultTop, width, height);
    if (!panel) return report_bad_input(io, "--size: no panel of " + options.size + " can be made");
    HostMainWindow window;
    window.script = {press_escape()};
    std::unique_ptr<EffectInstance> effect =
        create_effect(*module, kDefaultLayerWidth, kDefaultLayerHeight);
    attach_panel(*effect, *panel);
    attach_main_window(*effect, window);
    if (PF_Err err = start_effect(*effect)) return report_module_error(io, "parameter setup", err);

    const int32_t left = panel->left, top = panel->top;
    if (PF_Err err = send_panel_draw(*effect, *panel))
        return report_module_error(io, "the draw event", err);
    io.out << "panel: " << width << "x" << height << " control area at " << point_text(left, top)
           << " of the Effect Controls window, drawn\n";
    if (!options.hover.empty()) {
        if (PF_Err err = send_panel_hover(*effect, *panel, left + hover_x, top + hover_y))
            return report_module_error(io, "the hover event", err);
        io.out << "hover: pointer at " << point_text(hover_x, hover_y) << " of the panel\n";
    }
    if (!options.click.empty()) {
        if (PF_Err err = send_panel_click(*effect, *panel, left + click_x, top + click_y))
            return report_module_error(io, "the click event", err);
        io.out << "click: at " << point_text(click_x, click_y) << " of the panel: ";
        if (window.opened.empty() && window.shown.empty()) io.out << "nothing opened\n";
        if (!window.shown.empty()) {
            const ShownDialog& d = window.shown.front();
            io.out << "about: dialog " << d.dialog_id << " \"" << d.caption
                   << "\" shown (closed with Escape)\n";
        }
        for (const OpenedTarget& t : window.opened)
            io.out << "opened " << t.target << (t.taken ? "" : " (not found)") << "\n";
    }
    detach_panel(*effect);
    if (PF_Err err = finish_effect(*effect))
        return report_module_error(io, "sequence setdown", err);

    host_io::Status written = host_io::write_png(options.output, panel_image(*panel));
    if (!written.ok()) return report_bad_input(io, written.error);
    io.out << "wrote " << options.output << "\n";
    return kExitOk;
}

}  // namespace

SubcommandAction define_panel_command(CLI::App& sub) {
    auto options = std::make_shared<PanelOptions>();
    sub.add_option("MODULE", options->module, "module path, or basement, up or single")->required();
    sub.add_option("-o,--output", options->output, "the panel image (PNG)")->required();
    sub.add_option("--hover", options->hover, "pointer position X,Y in panel pixels");
    sub.add_option("--click", options->click, "click position X,Y in panel pixels");
    sub.add_option("--size", options->size, "the control area WxH (default 385x88)");
    return [options](CliStreams& io) { return run_panel(io, *options); };
}
