// The subcommand table of `tessaline`.
//
// Extension point: a subcommand is one file host/cli/command_<name>.cpp defining
// `SubcommandAction define_<name>_command(CLI::App& sub)`, which adds its options to `sub` and
// returns the action that runs once they are parsed; plus one row in subcommands() and one
// source line in host/CMakeLists.txt. Shared steps live in host/cli/cli_support.h.
#pragma once

#include <functional>
#include <ostream>
#include <vector>

namespace CLI {
class App;
}

struct CliStreams {
    std::ostream& out;
    std::ostream& err;
};

using SubcommandAction = std::function<int(CliStreams&)>;

struct Subcommand {
    const char* name;
    const char* help;
    SubcommandAction (*define)(CLI::App& sub);
};

const std::vector<Subcommand>& subcommands();

SubcommandAction define_info_command(CLI::App& sub);
SubcommandAction define_params_command(CLI::App& sub);
SubcommandAction define_ui_command(CLI::App& sub);
SubcommandAction define_panel_command(CLI::App& sub);
SubcommandAction define_about_command(CLI::App& sub);
SubcommandAction define_preview_command(CLI::App& sub);
SubcommandAction define_render_command(CLI::App& sub);
SubcommandAction define_sequence_command(CLI::App& sub);
SubcommandAction define_demo_command(CLI::App& sub);
