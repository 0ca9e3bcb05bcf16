// tessaline about MODULE -o ABOUT.png [--input INPUT]...: sends PF_Cmd_ABOUT and writes the
// About box as the host's main window draws it (host/main_window.h) when the module first waits for
// the user. The inputs are then given in order (default: escape):
//   enter, escape, close (the close box), web (a click on the web button 7774), press:ID
// Prints what the dialog was, each input, whether the dialog ended on them (else the host closed
// it once they were used up) and every target the module asked to open.
#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_support.h"
#include "cli/subcommands.h"
#include "host/io/image_file.h"
#include "host/io/output_file.h"
#include "host/main_window.h"

namespace {

struct AboutOptions {
    std::string module;
    std::string output;
    std::vector<std::string> inputs;
};

bool parse_input(const std::string& text, DialogInput& input) {
    if (text == "enter") return input = press_enter(), true;
    if (text == "escape") return input = press_escape(), true;
    if (text == "close") return input = close_box(), true;
    if (text == "web") return input = press_button(7774), true;
    if (text.rfind("press:", 0) == 0) {
        const std::string id = text.substr(6);
        size_t used = 0;
        try {
            const long v = std::stol(id, &used);
            if (used != id.size() || v < 0 || v > 65535) return false;
            input = press_button(static_cast<int32_t>(v));
            return true;
        } catch (...) {
            return false;
        }
    }
    return false;
}

int run_about(CliStreams& io, const AboutOptions& options) {
    // Refused before anything runs: an unknown extension, or standard output, which carries
    // the command's report.
    if (host_io::is_standard_stream(options.output))
        return report_bad_input(io, "-o -: about prints its report on stdout; give a file name");
    if (auto format = host_io::output_format(options.output); !format.ok())
        return report(io, format);
    HostMainWindow window;
    const std::vector<std::string> inputs =
        options.inputs.empty() ? std::vector<std::string>{"escape"} : options.inputs;
    for (const std::string& text : inputs) {
        DialogInput input{};
        if (!parse_input(text, input))
            return report_bad_input(
                io, "--input: '" + text + "' is none of enter, escape, close, web, press:ID");
        window.script.push_back(input);
    }

#if defined(_WIN32)
    if (!window.window) {
        io.err << "tessaline: no main window can be made (the About box needs a display)\n";
        return kExitModuleError;
    }
#endif
    std::unique_ptr<LoadedModule> module = open_module(io, options.module);
    if (!module) return kExitBadInput;
    std::unique_ptr<EffectInstance> effect =
        create_effect(*module, kDefaultLayerWidth, kDefaultLayerHeight);
    attach_main_window(*effect, window);
    if (PF_Err err = run_command(*effect, PF_Cmd_ABOUT))
        return report_module_error(io, "the About command", err);

    if (window.shown.empty()) {
        io.err << "tessaline: the module showed no dialog for the About command\n";
        return kExitModuleError;
    }
    const ShownDialog& first = window.shown.front();
    if (first.image.width == 0) {
        io.err << "tessaline: the About box could not be drawn: " << first.error << "\n";
        return kExitModuleError;
    }
    io.out << "about: dialog " << first.dialog_id << " \"" << first.caption << "\" shown, "
           << first.image.width << "x" << first.image.height << "\n";
    for (size_t i = 0; i < window.next_input; ++i)
        io.out << "input: " << inputs[i] << "\n";
    // Every request took one input; one request more means the inputs ran out first.
    if (window.shown.size() == window.next_input)
        io.out << "the dialog ended after input " << window.next_input << "\n";
    else
        io.out << "the dialog stayed open after every input; the host closed it\n";
    for (const OpenedTarget& t : window.opened)
        io.out << "opened " << t.target << (t.taken ? "" : " (not found)") << "\n";

    host_io::Status written = host_io::write_image(options.output, first.image);
    if (!written.ok()) return report(io, written);
    io.out << "wrote " << options.output << "\n";
    return kExitOk;
}

}  // namespace

SubcommandAction define_about_command(CLI::App& sub) {
    auto options = std::make_shared<AboutOptions>();
    sub.add_option("MODULE", options->module, "module path, or basement, up or single")->required();
    sub.add_option("-o,--output", options->output, "the About box image (.png, .tif, .jpg, .exr)")->required();
    sub.add_option("--input", options->inputs,
                   "the user's inputs in the dialog, in order: enter, escape, close, web, "
                   "press:ID (default: escape)")
        ->allow_extra_args(false);
    return [options](CliStreams& io) { return run_about(io, *options); };
}
